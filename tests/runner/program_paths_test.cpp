// Paths with letters beyond ASCII, as users have them, in every place a path reaches the
// program: the folder the program lies in, the arguments of init, run and test, a script's save,
// and the system's temporary folder. Each runs kestrex-sim as a process, as a user would (on
// Windows the arguments and the temporary folder then come through the system).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sim/path_text.h"
#include "sim/runner/process.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace runner {
namespace {

using sim::PathOf;
using sim::TextOf;

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs `program` with `args` in `dir` to its end.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir) {
    Outcome o;
    ChildProcess child;
    std::string why;
    if (!child.Start(program, args, dir, &why)) {
        o.err = "cannot start " + program + ": " + why;
        return o;
    }
    ChildEnd end;
    while (!child.Ended(&end)) {
        if (!child.ReadOutput(&o.out, &o.err)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    while (child.ReadOutput(&o.out, &o.err)) {
    }
    o.status = end.exited ? end.status : -1;
    o.err += end.crash;
    return o;
}

// A copy of kestrex-sim with what lies beside it (its modules, assets and, on Windows, the host
// library) in `folder`; the copy's path.
std::string CopyOfTheProgram(const fs::path& folder) {
    const fs::path program = PathOf(KESTREX_SIM);
    const fs::path from = program.parent_path();
    fs::create_directories(folder);
    fs::copy_file(program, folder / program.filename());
    for (const char* dir : {"modules", "assets"}) {
        fs::copy(from / dir, folder / dir, fs::copy_options::recursive);
    }
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.path().extension() == ".dll")
            fs::copy_file(entry.path(), folder / entry.path().filename());
    }
    return TextOf(folder / program.filename());
}

const char* const kRover =
    "BEGIN_SHIPS\nRover1:KESTREX1\n  STATUS Landed\n  POS 0 0\n  HEADING 0\nEND\nEND_SHIPS\n";

// A Latin, a Cyrillic and a Japanese name, each in every place.
class UnicodePaths : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        scratch_ = PathOf(temp_.path());
        const std::string name = GetParam();
        program_ = CopyOfTheProgram(scratch_ / PathOf("inställ-" + name));
    }
    std::string At(const std::string& relative) const {
        return TextOf(scratch_ / PathOf(relative));
    }
    void Write(const std::string& relative, const std::string& text) {
        ASSERT_TRUE(kestrex::test::WriteText(scratch_ / PathOf(relative), text)) << relative;
    }
    bool Exists(const std::string& relative) const {
        return fs::is_regular_file(scratch_ / PathOf(relative));
    }

    kestrex::test::TempRoot temp_;
    fs::path scratch_;
    std::string program_;
};

TEST_P(UnicodePaths, InitRunSaveAndTest) {
    const std::string name = GetParam();
    const std::string root = "acc/" + name;
    Outcome init = RunProgram(program_, {"init", root}, TextOf(scratch_));
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(init.err, "");
    EXPECT_TRUE(Exists(root + "/Modules/kestrex-build.txt"));
    EXPECT_TRUE(Exists(root + "/Config/Vessels/KESTREX1.cfg"));

    // A scenario and a script in a folder of that name, on the root by that name, saving into a
    // folder named in the script (its line is UTF-8 whatever the system's code page).
    Write("scn " + name + "/Rövér.scn", kRover);
    Write("scn " + name + "/Rövér.script", "0 key K\n0.1 save sävédir-" + name + "/x.scn\n");
    fs::create_directories(scratch_ / PathOf("sävédir-" + name));
    Outcome run = RunProgram(program_,
                             {"run", "scn " + name + "/Rövér.scn", "--script",
                              "scn " + name + "/Rövér.script", "--root", root},
                             TextOf(scratch_));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("0.100 saved sävédir-" + name + "/x.scn\n"), std::string::npos)
        << run.out;
    EXPECT_NE(kestrex::test::ReadText(scratch_ / PathOf("sävédir-" + name + "/x.scn"))
                  .find("Rover1:KESTREX1"),
              std::string::npos);

    // The test command's cases by that name, its workspace in a temporary folder of a user
    // named so.
    Write("cäses-" + name + "/drive.scn", kRover);
    Write("cäses-" + name + "/drive.script", "0.5 expect exists Rover1\n");
    fs::create_directories(scratch_ / PathOf("José-" + name));
    kestrex::test::TempFolderOverride temp(At("José-" + name));
    Outcome test = RunProgram(program_, {"test", "cäses-" + name}, TextOf(scratch_));
    ASSERT_EQ(test.status, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("ok cäses-" + name + "/drive ("), std::string::npos) << test.out;
    EXPECT_NE(test.out.find("\n1 passed, 0 failed\n"), std::string::npos) << test.out;
}

const char* const kNames[] = {"café", "Привет", "日本語"};
std::string ScriptOf(const ::testing::TestParamInfo<const char*>& name) {
    const char* const scripts[] = {"Latin", "Cyrillic", "Japanese"};
    return scripts[name.index];
}
INSTANTIATE_TEST_SUITE_P(Names, UnicodePaths, ::testing::ValuesIn(kNames), ScriptOf);

}  // namespace
}  // namespace runner
