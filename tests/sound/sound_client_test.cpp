// The sound client against recording fakes of the add-on's library and without any library:
// connection results and their log blocks, the wrappers' range checks, and the log file.
#include "sound/sound_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sim/platform.h"
#include "sound_world.h"

using soundtest::SoundWorld;
using soundtest::WorldSetup;

namespace {

// Builds a SoundWorld per test, drives the sound client through it, and compares three things:
// what each wrapper returns, the exact text of the log file, and the calls the fake library
// recorded. Expected logs are put together from kHeader and Block, so a changed character anywhere
// in the log shows up. The wrappers forward only after ConnectToOrbiterSoundDLL3 has succeeded. A
// forwarded call returns the fake's 5 and a refused one returns 0, which is how the tests tell
// them apart.
const char* const kLog = "OrbiterSound_Log.txt";
const std::string kHeader = "Orbiter Sound Log Started\n*****************************\n\n";
const std::string kSeparator = "--------------------------------------\n";
const std::string kNotInstalled =
    "ERR01= Vessel->ConnectToOrbiterSoundDLL3: Unable to connect to OrbiterSound 3.5 - not "
    "installed or activated";
const std::string kNullHandle =
    "ERR01= Vessel->ConnectToOrbiterSoundDLL3: A vessel passed a NULL handle to this function";
const std::string kMissingRoutines =
    "ERR02= ConnectToOrbiterSoundDLL3: Unable to find routines missing OrbiterSound3.5 ?";
const std::string kNoSoundId = "ERR03= unable to connect to GetMyID, Older OrbiterSound.dll ?";

// One block with a message and the empty detail the client always passes.
std::string Block(const std::string& message) {
    // The first newline ends the message and the second is the line of the empty detail. A null
    // detail would give no second line.
    return kSeparator + message + "\n\n";
}

// The variant picks the folder and never the file name, so FakeCalls can look for one module name
// whichever variant is loaded.
std::string Fake(const char* variant) {
    return std::string(KESTREX_FAKE_SOUND_DIR) + "/" + variant + "/OrbiterSound" +
           sim::kModuleSuffix;
}

// What the loaded fake has recorded so far.
std::string FakeCalls() {
    typedef const char* (*CallsFn)();
    // Looks among the modules already loaded and loads nothing itself. The bracketed texts
    // returned on failure cannot match a real record, so a comparison fails readably instead of
    // crashing on a null pointer.
    HMODULE library = GetModuleHandleA("OrbiterSound.dll");
    if (!library) return "<no library>";
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    auto calls = reinterpret_cast<CallsFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "FakeSoundCalls")));
    return calls ? calls() : "<no call record>";
}

// Must print the handle exactly as the fake's GetVesselSoundID3 records it, including the newline
// Record adds.
std::string HandleText(OBJHANDLE h) {
    char text[64];
    snprintf(text, sizeof text, "id %p\n", static_cast<void*>(h));
    return text;
}

TEST(SoundConnection, WithoutLibraryFailsOnceAndEveryCallDoesNothing) {
    SoundWorld w(WorldSetup{});
    OBJHANDLE vessel = w.CreateProbe("A");
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(vessel), -1);
    EXPECT_EQ(w.ReadFile(kLog), kHeader + Block(kNotInstalled));

    // These arguments are in range, apart from the id -1 below, so the 0 comes from the failed
    // connection and not from a range check.
    EXPECT_EQ(LoadWave(0, 1, "Sound\\Vessel\\KESTREX\\Tank-go.wav", 4), 0);
    EXPECT_EQ(PlayWave(0, 1, 1, 190, 0), 0);
    EXPECT_EQ(PlayWave(-1, 1, 1, 190, 0), 0);
    EXPECT_EQ(StopWave(0, 1), 0);
    EXPECT_EQ(IsPlaying(0, 1), 0);
    EXPECT_EQ(SetOption(0, 5, 0), 0);
    // The log is unchanged: wrappers called without a connection add no blocks.
    EXPECT_EQ(w.ReadFile(kLog), kHeader + Block(kNotInstalled));
}

TEST(SoundConnection, NullHandleIsRefusedBeforeLookingForTheLibrary) {
    SoundWorld w(WorldSetup{Fake("full")});
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(nullptr), -1);
    EXPECT_EQ(w.ReadFile(kLog), kHeader + Block(kNullHandle));
    // An empty text, rather than "<no library>", shows that the fake is loaded and yet was never
    // asked for an id.
    EXPECT_EQ(FakeCalls(), "");
    // Nothing was resolved, so nothing is forwarded either.
    EXPECT_EQ(PlayWave(0, 1, 0, 255, 0), 0);
    EXPECT_EQ(FakeCalls(), "");
}

struct ConnectionCase {
    const char* variant;
    int result;
    const char* logged;  // null: no log written
};

// Lets gtest name the variant in failure output instead of dumping the struct's bytes.
void PrintTo(const ConnectionCase& c, std::ostream* os) {
    *os << c.variant;
}

class SoundConnectionVariant : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(SoundConnectionVariant, ResultAndLog) {
    const ConnectionCase& c = GetParam();
    SoundWorld w(WorldSetup{Fake(c.variant)});
    OBJHANDLE vessel = w.CreateProbe("A");
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(vessel), c.result);
    if (c.logged) {
        EXPECT_EQ(w.ReadFile(kLog), kHeader + Block(c.logged));
    } else {
        EXPECT_FALSE(w.FileExists(kLog));
        // The whole record is one id request carrying this vessel's handle, so connecting forwards
        // nothing else.
        EXPECT_EQ(FakeCalls(), HandleText(vessel));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, SoundConnectionVariant,
    ::testing::Values(ConnectionCase{"full", 7, nullptr},  // lacks only the optional version
                      ConnectionCase{"no_set_frequency", -1, kMissingRoutines.c_str()},
                      ConnectionCase{"no_sound_id", -1, kNoSoundId.c_str()}),
    [](const ::testing::TestParamInfo<ConnectionCase>& param) {
        // gtest allows only letters, digits and underscores here, so variant names must keep to
        // those.
        return std::string(param.param.variant);
    });

TEST(SoundWrappers, ForwardInRangeAndRefuseOutOfRange) {
    SoundWorld w(WorldSetup{Fake("full")});
    // Stops the test on failure, because without a connection every row would return 0.
    ASSERT_EQ(ConnectToOrbiterSoundDLL3(w.CreateProbe("A")), 7);
    std::string before = FakeCalls();

    struct Call {
        int result;
        const char* forwarded;  // null: refused
    };
    const char* file = "Sound\\Vessel\\KESTREX\\LASER.wav";
    // Elements of a braced list are evaluated in order, so the calls run while the table is built
    // and the fake records them in row order. The rows probe both sides of each limit: ids 0 to
    // 59, waves 1 to 60, options 1 to 17.
    const Call calls[] = {
        {LoadWave(0, 1, file, 4), "load 0 1 Sound\\Vessel\\KESTREX\\LASER.wav 4"},
        {LoadWave(59, 60, file, 2), "load 59 60 Sound\\Vessel\\KESTREX\\LASER.wav 2"},
        {LoadWave(0, 0, file, 4), nullptr},
        {LoadWave(0, 61, file, 4), nullptr},
        {LoadWave(60, 1, file, 4), nullptr},
        {PlayWave(3, 4, 0, 255, 22100), "play 3 4 0 255 22100"},
        {PlayWave(-1, 1, 1, 190, 0), nullptr},
        {PlayWave(0, -1, 1, 190, 0), nullptr},
        {PlayWave(0, 61, 1, 190, 0), nullptr},
        {PlayWave(60, 1, 1, 190, 0), nullptr},
        {StopWave(1, 60), "stop 1 60"},
        {StopWave(1, 0), nullptr},
        {StopWave(60, 1), nullptr},
        {IsPlaying(59, 1), "playing 59 1"},
        {IsPlaying(0, 61), nullptr},
        {IsPlaying(-1, 1), nullptr},
        {SetOption(0, 1, 0), "option 0 1 0"},
        {SetOption(59, 17, 3), "option 59 17 3"},
        {SetOption(0, 0, 0), nullptr},
        {SetOption(0, 18, 0), nullptr},
        {SetOption(0, -5, 0), nullptr},
        {SetOption(60, 5, 0), nullptr},
        {SetOption(-1, 5, 0), nullptr},
    };
    // Starts from the id request recorded while connecting. Comparing the full text at the end
    // also catches a refused call that reached the library.
    std::string expected = before;
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(calls[i].result, calls[i].forwarded ? 5 : 0);
        if (calls[i].forwarded) expected += std::string(calls[i].forwarded) + "\n";
    }
    EXPECT_EQ(FakeCalls(), expected);
}

TEST(SoundLog, BlocksFollowOneHeaderAndAbsentTextsWriteNoLine) {
    SoundWorld w(WorldSetup{});
    WriteSoundLog("first", "");
    WriteSoundLog("second", "detail");
    WriteSoundLog("third", nullptr);
    WriteSoundLog(nullptr, "only detail");
    // With both texts null the block is just its separator.
    WriteSoundLog(nullptr, nullptr);
    EXPECT_EQ(w.ReadFile(kLog), kHeader + kSeparator + "first\n\n" + kSeparator +
                                    "second\ndetail\n" + kSeparator + "third\n" + kSeparator +
                                    "only detail\n" + kSeparator);
}

TEST(SoundLog, ExistingLogIsAppendedWithoutNewHeader) {
    SoundWorld w(WorldSetup{});
    const std::string earlier = kHeader + Block("from an earlier run");
    w.WriteFile(kLog, earlier);
    // The null handle is a quick way to make the client log one block without a library.
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(nullptr), -1);
    EXPECT_EQ(w.ReadFile(kLog), earlier + Block(kNullHandle));
}

TEST(SoundLog, AtMostOneHundredAndOneBlocksPerRun) {
    SoundWorld w(WorldSetup{});
    std::string expected = kHeader;
    // Blocks 1 to 101 are written and number 102 is dropped. The failed connection after it still
    // returns -1, though its block is dropped too.
    for (int i = 1; i <= 101; ++i) {
        std::string message = "event " + std::to_string(i);
        WriteSoundLog(message.c_str(), "");
        expected += Block(message);
    }
    ASSERT_EQ(w.ReadFile(kLog), expected);
    WriteSoundLog("event 102", "");
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(nullptr), -1);
    EXPECT_EQ(w.ReadFile(kLog), expected);
}

TEST(SoundLog, UnwritableLogLosesOnlyTheBlocksThatCouldNotBeWritten) {
    SoundWorld w(WorldSetup{});
    // A folder in the log's place: the log can be neither opened nor created.
    std::filesystem::create_directory(w.Path(kLog));
    // 150 is more than the 101 blocks a run may write, so "kept" would be lost if failed writes
    // counted towards the limit. The header must also still be due at the first write that
    // succeeds.
    for (int i = 0; i < 150; ++i) WriteSoundLog("lost", "");
    std::filesystem::remove(w.Path(kLog));

    WriteSoundLog("kept", "");
    EXPECT_EQ(w.ReadFile(kLog), kHeader + Block("kept"));
}

}  // namespace
