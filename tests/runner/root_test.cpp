#include "sim/runner/root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/platform.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace runner {
namespace {

// The modules' file names on this system.
const std::string kKestrexModule = std::string("KESTREX1") + sim::kModuleSuffix;
const std::string kUmmuModule = std::string(sim::kUmmuModuleName) + sim::kModuleSuffix;
const std::string kSoundModule = std::string("OrbiterSound") + sim::kModuleSuffix;

// `found` names the very file at `expected`. Where the file system itself ignores letter case
// (Windows) the name found keeps the letters as asked.
bool SameFile(const std::string& found, const fs::path& expected) {
    std::error_code ec;
    return !found.empty() && fs::equivalent(found, expected, ec);
}

// A scratch folder per test holding a fake program folder (modules/ and assets/) and roots.
class RootTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = kestrex::test::MakeTempFolder("kestrex-root");
        ASSERT_FALSE(base_.empty()) << "cannot make a temporary folder";
        program_ = base_ / "bin";
        for (const std::string& f :
             {"modules/" + kKestrexModule, "modules/" + kUmmuModule, "modules/" + kSoundModule,
              std::string("assets/Meshes/VORLIX1.msh"),
              std::string("assets/Meshes/UMmuAstronaut.msh"),
              std::string("assets/Sound/Vessel/KESTREX/Tank-go.wav"),
              std::string("assets/Sound/Vessel/KESTREX/Tank-start.wav"),
              std::string("assets/Sound/Vessel/KESTREX/LASER.wav")}) {
            Write(program_ / f, "content of " + f);
        }
    }
    void TearDown() override {
        if (!base_.empty()) fs::remove_all(base_);
    }

    static void Write(const fs::path& path, const std::string& text) {
        ASSERT_TRUE(kestrex::test::WriteText(path, text)) << path;
    }
    static std::string Read(const fs::path& path) { return kestrex::test::ReadText(path); }

    bool Init(const fs::path& dir, bool ummu, bool sound, std::string* errors = nullptr) {
        std::ostringstream err;
        const bool ok = InitRoot({dir.string(), program_.string(), ummu, sound}, err);
        if (errors) *errors = err.str();
        return ok;
    }

    fs::path base_, program_;
};

// The root says how its modules were built; a run of a program built otherwise refuses it,
// naming the root and the mend, instead of failing in the loader.
TEST_F(RootTest, TheBuildMarkTellsARootOfAnotherBuild) {
    const fs::path root = base_ / "root";
    ASSERT_TRUE(Init(root, true, true));
    EXPECT_EQ(Read(root / kBuildMarkFile), std::string("built with: ") + BuildOptions() + "\n");
    std::string reason;
    EXPECT_TRUE(RootBuiltAlike(root.string(), &reason));
    EXPECT_TRUE(RootBuiltAlike((base_ / "bin").string(), &reason));  // no mark: no check

    Write(root / kBuildMarkFile, "built with: other sanitizers\n");
    EXPECT_FALSE(RootBuiltAlike(root.string(), &reason));
    EXPECT_EQ(reason,
              "the modules of the root " + root.string() +
                  " were built with other sanitizers, this kestrex-sim with " + BuildOptions() +
                  "; lay the root out again with this one: kestrex-sim init " + root.string());
}

// A root laid out by the other system's build (its modules' suffix) says so, with the mend.
TEST_F(RootTest, ARootOfTheOtherSystemSaysSo) {
    const fs::path root = base_ / "root";
    ASSERT_TRUE(Init(root, true, true));
    const std::string other = sim::kModuleSuffix == std::string(".so") ? ".dll" : ".so";
    fs::rename(root / "Modules" / kKestrexModule, root / "Modules" / ("KESTREX1" + other));
    std::string reason;
    EXPECT_FALSE(RootBuiltAlike(root.string(), &reason));
    EXPECT_EQ(reason, "the modules of the root " + root.string() +
                          " were built for another system (Modules/KESTREX1" + other +
                          ", where this kestrex-sim loads Modules/" + kKestrexModule +
                          "); lay the root out again with this one: kestrex-sim init " +
                          root.string());
    // Both systems' modules side by side: this system's is loaded.
    ASSERT_TRUE(Init(root, true, true));
    EXPECT_TRUE(RootBuiltAlike(root.string(), &reason)) << reason;
}

TEST_F(RootTest, LaysOutAFullRoot) {
    const fs::path root = base_ / "root";
    ASSERT_TRUE(Init(root, true, true));
    EXPECT_EQ(Read(root / "Modules" / kKestrexModule), "content of modules/" + kKestrexModule);
    EXPECT_EQ(Read(root / "Modules" / kUmmuModule), "content of modules/" + kUmmuModule);
    EXPECT_EQ(Read(root / "Modules/Plugin" / kSoundModule), "content of modules/" + kSoundModule);
    EXPECT_EQ(Read(root / "Meshes/VORLIX1.msh"), "content of assets/Meshes/VORLIX1.msh");
    EXPECT_EQ(Read(root / "Meshes/UMmuAstronaut.msh"),
              "content of assets/Meshes/UMmuAstronaut.msh");
    EXPECT_EQ(Read(root / "Sound/Vessel/KESTREX/LASER.wav"),
              "content of assets/Sound/Vessel/KESTREX/LASER.wav");
    EXPECT_TRUE(fs::is_regular_file(root / "Sound/Vessel/KESTREX/Tank-go.wav"));
    EXPECT_TRUE(fs::is_regular_file(root / "Sound/Vessel/KESTREX/Tank-start.wav"));
    EXPECT_NE(Read(root / "Config/Vessels/KESTREX1.cfg").find("Module = KESTREX1\n"),
              std::string::npos);
    const std::string ummuModuleLine = "Module = " + std::string(sim::kUmmuModuleName) + "\n";
    EXPECT_NE(Read(root / "Config/Vessels/UMmu.cfg").find(ummuModuleLine), std::string::npos);
    EXPECT_FALSE(Read(root / "Modules/UMmu.dll").empty());
    EXPECT_EQ(Read(root / "Meshes/UMmu/ver.dtf"), "1.5");
    // One Config folder, as on the original platform: the modules' config\ files land in it.
    EXPECT_TRUE(SameFile(FindInRoot(root.string(), "config"), root / "Config"));
    EXPECT_TRUE(RootHasClass(root.string(), "KESTREX1"));
    EXPECT_TRUE(RootHasClass(root.string(), "ummu"));  // as the platform matches names
    EXPECT_FALSE(RootHasClass(root.string(), "Glider"));
    EXPECT_FALSE(RootHasClass(root.string(), "../Vessels/KESTREX1"));
}

TEST_F(RootTest, WithoutAddOnsAndLayingOutAgain) {
    const fs::path root = base_ / "root";
    ASSERT_TRUE(Init(root, true, true));
    Write(root / "Config/UMmutmp.cfg", "kept");
    ASSERT_TRUE(Init(root, false, false));
    EXPECT_FALSE(fs::exists(root / "Modules/UMmu.dll"));
    EXPECT_FALSE(fs::exists(root / "Meshes/UMmu/ver.dtf"));
    EXPECT_FALSE(fs::exists(root / "Modules/Plugin" / kSoundModule));
    EXPECT_TRUE(fs::is_regular_file(root / "Modules" / kUmmuModule));
    EXPECT_EQ(Read(root / "Config/UMmutmp.cfg"), "kept");

    // Without sound the stand-in need not have been built.
    fs::remove(program_ / "modules" / kSoundModule);
    EXPECT_TRUE(Init(base_ / "quiet", true, false));
}

TEST_F(RootTest, MissingSourceNamesItAndLaysOutNothing) {
    fs::remove(program_ / "assets/Sound/Vessel/KESTREX/LASER.wav");
    fs::remove(program_ / "modules" / kSoundModule);
    std::string errors;
    EXPECT_FALSE(Init(base_ / "root", true, true, &errors));
    EXPECT_NE(errors.find("LASER.wav"), std::string::npos) << errors;
    EXPECT_NE(errors.find(kSoundModule), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(base_ / "root"));
}

TEST_F(RootTest, FindsComponentsWithoutRegardToCase) {
    Write(base_ / "r/Config/Vessels/UMmu.cfg", "x");
    EXPECT_TRUE(SameFile(FindInRoot((base_ / "r").string(), "config\\VESSELS\\ummu.CFG"),
                         base_ / "r/Config/Vessels/UMmu.cfg"));
    EXPECT_EQ(FindInRoot((base_ / "r").string(), "Config/Vessels/Other.cfg"), "");
    EXPECT_EQ(FindInRoot((base_ / "r").string(), "Config/../Config/Vessels/UMmu.cfg"), "");
}

}  // namespace
}  // namespace runner
