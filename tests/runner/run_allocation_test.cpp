// The run loop in the steady state allocates nothing on its thread: ten KESTREX1 driving in
// circles with their engine sounds, each step's moment watched, plain and recorded. Every
// allocation of this program goes through the allocation hook, which counts the ones made on
// the thread that asks (the recorder's own thread writes the file on its own account).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "vessel/kestrex1.h"
#include "sim/platform.h"
#include "sim/record/recorder.h"
#include "sim/runner/run.h"
#include "tests/support/allocation_hook.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"

namespace {

thread_local long long allocations = 0;

void Count(std::size_t) {
    ++allocations;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

const int kVehicles = 10;
// The steady state: every vehicle at speed, turning, its engine loop changing pitch.
const long long kFrom = 500, kTo = 1500;

// The allocations of the run's thread between two moments.
class Counter : public runner::RunObserver {
public:
    void Moment(long long step, sim::World&) override {
        if (step == kFrom) from_ = allocations;
        if (step == kTo) to_ = allocations;
    }
    long long Made() const { return to_ - from_; }
    long long Before() const { return from_; }
    bool Reached() const { return to_ >= 0; }

private:
    long long from_ = -1, to_ = -1;
};

TEST(RunAllocation, TheSteadyStateAllocatesNothingPerStep) {
    kestrex::test::allocationHook = Count;
    kestrex::test::TempRoot root;
    std::error_code ec;
    const fs::path plugin =
        fs::path(root.path()) / (std::string("Modules/Plugin/OrbiterSound") + sim::kModuleSuffix);
    fs::create_directories(plugin.parent_path(), ec);
    fs::copy_file(KESTREX_SOUND_STANDIN, plugin, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The mesh and the waves, and the astronaut add-on's files, as a root laid out for a run.
    fs::copy(KESTREX_ASSET_DIR, root.path(), fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(kestrex::test::WriteText(root.path() + "/Modules/UMmu.dll", "installation mark"));
    ASSERT_TRUE(kestrex::test::WriteText(root.path() + "/Meshes/UMmu/ver.dtf", "1.5"));
    std::ostringstream scn, script;
    scn << "BEGIN_SHIPS\n";
    for (int i = 0; i < kVehicles; ++i) {
        scn << "Rover" << i << ":KESTREX1\n  STATUS Landed\n  POS " << 40 * i << " 0\nEND\n";
        script << "0 focus Rover" << i << "\n0 key K\n0 throttle main 1\n0 yaw 0.5\n";
    }
    scn << "END_SHIPS\n";
    script << (kTo + 10) * 0.02 << " end\n";
    const std::string scenario = root.path() + "/fleet.scn", scriptFile = root.path() + "/fleet.script";
    ASSERT_TRUE(kestrex::test::WriteText(scenario, scn.str()));
    ASSERT_TRUE(kestrex::test::WriteText(scriptFile, script.str()));

    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded" : "plain");
        runner::RunOptions options;
        options.scenario = scenario;
        options.script = scriptFile;
        options.root = root.path();
        options.classes.push_back({"KESTREX1", ovcInit, ovcExit});
        record::RecorderSettings settings;
        settings.path = root.path() + "/fleet.kxr";
        settings.root = root.path();
        record::Recorder recorder(settings);
        std::string why;
        if (recorded) {
            ASSERT_TRUE(recorder.Open(&why)) << why;
            options.observers.push_back(&recorder);
        }
        Counter counter;
        options.observers.push_back(&counter);
        std::ostringstream out, err;
        ASSERT_EQ(runner::Run(options, out, err), 0) << err.str();
        ASSERT_TRUE(counter.Reached());
        // Loading allocates: a counter that saw none would count nothing at all.
        EXPECT_GT(counter.Before(), 0);
        // The engines' loops are heard, so the sound path is on the way.
        EXPECT_NE(out.str().find("Tank-go.wav"), std::string::npos) << err.str();
        EXPECT_EQ(counter.Made(), 0) << "allocations in " << kTo - kFrom << " steps";
    }
}

}  // namespace
