// The sound add-on stand-in, loaded as the root's plugin and reached through the sound client:
// ids per vessel, wave loading, one-shot and looping waves, and the output lines they give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound_client.h"
#include "sound_world.h"

using soundtest::SoundWorld;
using soundtest::WorldSetup;

namespace {

const char* const kEngine = "Sound\\Vessel\\KESTREX\\Tank-go.wav";
const char* const kLaser = "Sound\\Vessel\\KESTREX\\LASER.wav";

WorldSetup WithStandin() {
    return WorldSetup{KESTREX_SOUND_STANDIN, true};
}

TEST(SoundStandin, EachLiveVesselHasItsOwnIdUntilSixtyAreTaken) {
    SoundWorld w(WithStandin());
    OBJHANDLE a = w.CreateProbe("A");
    OBJHANDLE b = w.CreateProbe("B");
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(a), 0);
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(b), 1);
    // Connecting again returns the id the vessel already holds and uses up no new one.
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(a), 0);

    // Each id carries its own vessel's waves, reported under its name.
    ASSERT_EQ(LoadWave(0, 4, kLaser, 4), 1);
    ASSERT_EQ(LoadWave(1, 1, kEngine, 4), 1);
    EXPECT_EQ(PlayWave(0, 4, 0, 255, 0), 1);
    EXPECT_EQ(PlayWave(1, 1, 1, 190, 11025), 1);
    // Wave 4 was loaded and started under id 0, so the same number under id 1 is silent.
    EXPECT_EQ(IsPlaying(1, 4), 0);
    EXPECT_EQ(w.SoundLines(),
              (std::vector<std::string>{
                  "sound A play Sound\\Vessel\\KESTREX\\LASER.wav mode=0 vol=255 freq=0",
                  "sound B play Sound\\Vessel\\KESTREX\\Tank-go.wav mode=1 vol=190 "
                  "freq=11025",
              }));

    // A deleted vessel's waves stop, each saying so before the vessel's deleted line, and its
    // id goes to the next vessel, clean.
    ASSERT_TRUE(w.world->DeleteVessel(b));
    const std::vector<std::string>& events = w.sink.events;
    // Guards the index below: with fewer than two events, size() - 2 would wrap round to a huge
    // value.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "sound B stop Sound\\Vessel\\KESTREX\\Tank-go.wav");
    EXPECT_EQ(events.back(), "deleted B");
    w.world->Step();
    OBJHANDLE c = w.CreateProbe("C");
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(c), 1);
    EXPECT_EQ(IsPlaying(1, 1), 0);
    // The id is reused but the old vessel's wave 1 is not, so playing it is refused until C loads
    // its own. The count stays at 3: two plays and B's stop.
    EXPECT_EQ(PlayWave(1, 1, 1, 190, 11025), 0);
    EXPECT_EQ(w.SoundLines().size(), 3u);

    // A holds id 0 and C holds id 1, so these 58 vessels take 2 to 59 and fill the table.
    for (int id = 2; id < 60; ++id) {
        EXPECT_EQ(ConnectToOrbiterSoundDLL3(w.CreateProbe("V" + std::to_string(id))), id);
    }
    EXPECT_TRUE(w.sink.warnings.empty());
    // The 61st vessel gets no sound, and is told why.
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(w.CreateProbe("Extra")), -1);
    EXPECT_EQ(w.sink.warnings,
              std::vector<std::string>{"sound: Extra gets no sound: all 60 sound ids are taken"});
    // A full table does not affect a vessel that already has an id.
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(c), 1);
}

// Steps until the laser wave of id 0 has stopped; the simulation time at which it stopped.
double StepUntilSilent(SoundWorld& w, double replayAt) {
    bool replayed = false;
    // The bound keeps a wave that never stops from hanging the test. The -1 returned then matches
    // no expected stop time.
    for (int step = 0; step < 200; ++step) {
        // Simulation time is a floating-point value that may land just under replayAt, and the
        // small tolerance keeps the replay from slipping a whole step.
        if (!replayed && w.world->SimTime() >= replayAt - 1e-9) {
            // Volume 200 differs from the first request's 255, so the replay can be recognised in
            // the output lines.
            EXPECT_EQ(PlayWave(0, 4, 0, 200, 0), 1);
            replayed = true;
        }
        w.world->Step();
        if (!IsPlaying(0, 4)) return w.world->SimTime();
    }
    return -1;
}

// The laser wave lasts 0.4 s. Left alone it stops at 0.4, and replayed at 0.2 it starts over and
// stops at 0.2 + 0.4 = 0.6. A replayAt of 1e9 lies beyond the steps taken, so it means never.
struct ShotCase {
    double replayAt;  // a second request while it plays, or never
    double stopsAt;
    size_t plays;
};

void PrintTo(const ShotCase& c, std::ostream* os) {
    *os << "replay at " << c.replayAt;
}

// One world per process: each case is its own test.
class SoundStandinShot : public ::testing::TestWithParam<ShotCase> {};

TEST_P(SoundStandinShot, LastsItsFileDurationFromItsLatestStart) {
    const ShotCase& c = GetParam();
    SoundWorld w(WithStandin());
    ASSERT_EQ(ConnectToOrbiterSoundDLL3(w.CreateProbe("A")), 0);
    ASSERT_EQ(LoadWave(0, 4, kLaser, 4), 1);
    ASSERT_EQ(PlayWave(0, 4, 0, 255, 0), 1);
    EXPECT_EQ(IsPlaying(0, 4), 1);

    EXPECT_NEAR(StepUntilSilent(w, c.replayAt), c.stopsAt, 1e-9);
    std::vector<std::string> lines = w.SoundLines();
    // One line for each play and a single stop: a replay restarts the wave without reporting a
    // stop in between.
    ASSERT_EQ(lines.size(), c.plays + 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), "sound A stop Sound\\Vessel\\KESTREX\\LASER.wav");
    if (c.plays == 2) {
        EXPECT_EQ(lines[1], "sound A play Sound\\Vessel\\KESTREX\\LASER.wav mode=0 vol=200 freq=0");
    }
}

INSTANTIATE_TEST_SUITE_P(Shots, SoundStandinShot,
                         ::testing::Values(ShotCase{1e9, 0.4, 1}, ShotCase{0.2, 0.6, 2}),
                         [](const ::testing::TestParamInfo<ShotCase>& param) {
                             return param.param.plays == 1 ? std::string("Once")
                                                           : std::string("ReplayedWhilePlaying");
                         });

TEST(SoundStandin, LoopPlaysUntilStoppedAndReportsOnlyItsStart) {
    SoundWorld w(WithStandin());
    ASSERT_EQ(ConnectToOrbiterSoundDLL3(w.CreateProbe("A")), 0);
    ASSERT_EQ(LoadWave(0, 1, kEngine, 4), 1);
    EXPECT_EQ(PlayWave(0, 1, 1, 190, 11025), 1);
    for (int step = 0; step < 150; ++step) {  // three times the file's length
        w.world->Step();
        // Volume runs through 200 to 224 and frequency climbs from 11025 to 11174. Each request
        // succeeds, yet none adds a line while the loop is playing.
        EXPECT_EQ(PlayWave(0, 1, 1, 200 + step % 25, 11025 + step), 1);
    }
    EXPECT_EQ(IsPlaying(0, 1), 1);
    EXPECT_EQ(StopWave(0, 1), 1);
    EXPECT_EQ(IsPlaying(0, 1), 0);
    // Stopping a silent wave adds no line, and the next play is reported as a fresh start.
    StopWave(0, 1);
    EXPECT_EQ(PlayWave(0, 1, 1, 190, 0), 1);
    EXPECT_EQ(w.SoundLines(),
              (std::vector<std::string>{
                  "sound A play Sound\\Vessel\\KESTREX\\Tank-go.wav mode=1 vol=190 freq=11025",
                  "sound A stop Sound\\Vessel\\KESTREX\\Tank-go.wav",
                  "sound A play Sound\\Vessel\\KESTREX\\Tank-go.wav mode=1 vol=190 freq=0",
              }));
}

// A wave file's bytes: a RIFF header, a format chunk unless `fmtSize` is 0, and a data chunk
// claiming `claimed` bytes of which `present` follow.
std::string WaveBytes(uint16_t format, uint32_t fmtSize, uint32_t claimed, uint32_t present) {
    // `fmtSize` must be 0 or at least 16, since the fields written below take 16 bytes and the
    // padding length is fmtSize - 16 in unsigned arithmetic.
    std::string bytes;
    auto put32 = [&bytes](uint32_t v) {
        // Lowest byte first, as RIFF requires: 11025 is 0x2B11 and becomes 11 2B 00 00.
        for (int i = 0; i < 4; ++i) bytes += char(v >> (8 * i));
    };
    auto put16 = [&bytes](uint16_t v) {
        bytes += char(v & 0xff);
        bytes += char(v >> 8);
    };
    bytes += "RIFF";
    // The RIFF size stays 0 even in the files expected to load, so loading must not depend on it.
    put32(0);
    bytes += "WAVE";
    if (fmtSize) {
        bytes += "fmt ";
        put32(fmtSize);
        put16(format);
        // One channel at 11025 samples a second with 2 bytes per sample, hence 22050 bytes a
        // second. The 2205 data bytes used below then last 0.1 s.
        put16(1);
        put32(11025);
        put32(22050);
        put16(2);
        put16(16);
        bytes.append(fmtSize - 16, '\0');
    }
    bytes += "data";
    put32(claimed);
    bytes.append(present, '\0');
    return bytes;
}

TEST(SoundStandin, LoadingRefusesMissingAndMalformedFiles) {
    struct Case {
        const char* what;
        bool exists;
        std::string bytes;
        // Serves three checks: the result of loading, the result of playing, and the number of
        // output lines the play adds.
        int loaded;
        const char* warning;  // what the refusal says after the file's name
    };
    const char* const kMissing = " is not in the root";
    const char* const kNotPcm = " is not a PCM wave file";
    const Case cases[] = {
        {"valid", true, WaveBytes(1, 16, 2205, 2205), 1, nullptr},
        {"valid, longer format chunk", true, WaveBytes(1, 18, 2205, 2205), 1, nullptr},
        {"missing", false, "", 0, kMissing},
        {"empty", true, "", 0, kNotPcm},
        {"not a wave file", true, "this is plain text, not sound data", 0, kNotPcm},
        {"no format chunk", true, WaveBytes(1, 0, 2205, 2205), 0, kNotPcm},
        {"not PCM", true, WaveBytes(3, 16, 2205, 2205), 0, kNotPcm},
        {"data cut short", true, WaveBytes(1, 16, 2205, 2000), 0, kNotPcm},
    };
    SoundWorld w(WorldSetup{KESTREX_SOUND_STANDIN, false});
    ASSERT_EQ(ConnectToOrbiterSoundDLL3(w.CreateProbe("A")), 0);
    int wave = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own wave number and file, so an earlier load cannot make a later one
        // appear to work. Counting up first starts at 1, the lowest wave number the client
        // accepts.
        ++wave;
        std::string file = "Sound/Test/probe" + std::to_string(wave) + ".wav";
        if (c.exists) w.WriteFile(file, c.bytes);
        // The same file as above, spelled with backslashes as vessels name their waves. The
        // warning repeats this spelling.
        std::string name = "Sound\\Test\\probe" + std::to_string(wave) + ".wav";
        size_t before = w.SoundLines().size();
        w.sink.warnings.clear();
        EXPECT_EQ(LoadWave(0, wave, name.c_str(), 4), c.loaded);
        EXPECT_EQ(PlayWave(0, wave, 0, 255, 0), c.loaded);
        EXPECT_EQ(w.SoundLines().size(), before + size_t(c.loaded));
        if (c.warning) {
            // The third case, for instance, warns that A gets no wave 3 and names probe3.wav. The
            // list must hold exactly one entry, so playing the refused wave adds no second
            // warning.
            EXPECT_EQ(w.sink.warnings, std::vector<std::string>{"sound: A gets no wave " +
                                                                std::to_string(wave) + ": " +
                                                                name + c.warning});
        } else {
            EXPECT_TRUE(w.sink.warnings.empty());
        }
    }
}

}  // namespace
