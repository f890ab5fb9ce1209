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

std::vector<std::string> SoundLines(const SoundWorld& w) {
    std::vector<std::string> lines;
    for (const std::string& line : w.sink.lines) {
        if (line.rfind("sound ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST(SoundStandin, EachLiveVesselHasItsOwnIdUntilSixtyAreTaken) {
    SoundWorld w(WithStandin());
    OBJHANDLE a = w.Create("A");
    OBJHANDLE b = w.Create("B");
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(a), 0);
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(b), 1);
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(a), 0);

    // Each id carries its own vessel's waves, reported under its name.
    ASSERT_EQ(LoadWave(0, 4, kLaser, 4), 1);
    ASSERT_EQ(LoadWave(1, 1, kEngine, 4), 1);
    EXPECT_EQ(PlayWave(0, 4, 0, 255, 0), 1);
    EXPECT_EQ(PlayWave(1, 1, 1, 190, 11025), 1);
    EXPECT_EQ(IsPlaying(1, 4), 0);
    EXPECT_EQ(SoundLines(w),
              (std::vector<std::string>{
                  "sound A play Sound\\Vessel\\KESTREX\\LASER.wav mode=0 vol=255 freq=0",
                  "sound B play Sound\\Vessel\\KESTREX\\Tank-go.wav mode=1 vol=190 "
                  "freq=11025",
              }));

    // A deleted vessel's waves end without a line, and its id goes to the next vessel, clean.
    ASSERT_TRUE(w.world->DeleteVessel(b));
    w.world->Step();
    OBJHANDLE c = w.Create("C");
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(c), 1);
    EXPECT_EQ(IsPlaying(1, 1), 0);
    EXPECT_EQ(PlayWave(1, 1, 1, 190, 11025), 0);
    EXPECT_EQ(SoundLines(w).size(), 2u);

    for (int id = 2; id < 60; ++id) {
        EXPECT_EQ(ConnectToOrbiterSoundDLL3(w.Create("V" + std::to_string(id))), id);
    }
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(w.Create("Extra")), -1);
    EXPECT_EQ(ConnectToOrbiterSoundDLL3(c), 1);
}

// Steps until the laser wave of id 0 has stopped; the simulation time at which it stopped.
double StepUntilSilent(SoundWorld& w, double replayAt) {
    bool replayed = false;
    for (int step = 0; step < 200; ++step) {
        if (!replayed && w.world->SimTime() >= replayAt - 1e-9) {
            EXPECT_EQ(PlayWave(0, 4, 0, 200, 0), 1);
            replayed = true;
        }
        w.world->Step();
        if (!IsPlaying(0, 4)) return w.world->SimTime();
    }
    return -1;
}

TEST(SoundStandin, OneShotLastsItsFileDurationFromItsLatestStart) {
    struct Case {
        double replayAt;  // a second request while it plays, or never
        double stopsAt;
        size_t plays;
    };
    for (const Case& c : {Case{1e9, 0.4, 1}, Case{0.2, 0.6, 2}}) {
        SCOPED_TRACE("replay at " + std::to_string(c.replayAt));
        SoundWorld w(WithStandin());
        ASSERT_EQ(ConnectToOrbiterSoundDLL3(w.Create("A")), 0);
        ASSERT_EQ(LoadWave(0, 4, kLaser, 4), 1);
        ASSERT_EQ(PlayWave(0, 4, 0, 255, 0), 1);
        EXPECT_EQ(IsPlaying(0, 4), 1);

        EXPECT_NEAR(StepUntilSilent(w, c.replayAt), c.stopsAt, 1e-9);
        std::vector<std::string> lines = SoundLines(w);
        ASSERT_EQ(lines.size(), c.plays + 1);
        EXPECT_EQ(lines.back(), "sound A stop Sound\\Vessel\\KESTREX\\LASER.wav");
        if (c.plays == 2) {
            EXPECT_EQ(lines[1],
                      "sound A play Sound\\Vessel\\KESTREX\\LASER.wav mode=0 vol=200 freq=0");
        }
    }
}

TEST(SoundStandin, LoopPlaysUntilStoppedAndReportsOnlyItsStart) {
    SoundWorld w(WithStandin());
    ASSERT_EQ(ConnectToOrbiterSoundDLL3(w.Create("A")), 0);
    ASSERT_EQ(LoadWave(0, 1, kEngine, 4), 1);
    EXPECT_EQ(PlayWave(0, 1, 1, 190, 11025), 1);
    for (int step = 0; step < 150; ++step) {  // three times the file's length
        w.world->Step();
        EXPECT_EQ(PlayWave(0, 1, 1, 200 + step % 25, 11025 + step), 1);
    }
    EXPECT_EQ(IsPlaying(0, 1), 1);
    EXPECT_EQ(StopWave(0, 1), 1);
    EXPECT_EQ(IsPlaying(0, 1), 0);
    StopWave(0, 1);
    EXPECT_EQ(PlayWave(0, 1, 1, 190, 0), 1);
    EXPECT_EQ(SoundLines(w),
              (std::vector<std::string>{
                  "sound A play Sound\\Vessel\\KESTREX\\Tank-go.wav mode=1 vol=190 freq=11025",
                  "sound A stop Sound\\Vessel\\KESTREX\\Tank-go.wav",
                  "sound A play Sound\\Vessel\\KESTREX\\Tank-go.wav mode=1 vol=190 freq=0",
              }));
}

// A wave file's bytes: a RIFF header, a format chunk unless `fmtSize` is 0, and a data chunk
// claiming `claimed` bytes of which `present` follow.
std::string WaveBytes(uint16_t format, uint32_t fmtSize, uint32_t claimed, uint32_t present) {
    std::string bytes;
    auto put32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += char(v >> (8 * i));
    };
    auto put16 = [&bytes](uint16_t v) {
        bytes += char(v & 0xff);
        bytes += char(v >> 8);
    };
    bytes += "RIFF";
    put32(0);
    bytes += "WAVE";
    if (fmtSize) {
        bytes += "fmt ";
        put32(fmtSize);
        put16(format);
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
        int loaded;
    };
    const Case cases[] = {
        {"valid", true, WaveBytes(1, 16, 2205, 2205), 1},
        {"valid, longer format chunk", true, WaveBytes(1, 18, 2205, 2205), 1},
        {"missing", false, "", 0},
        {"empty", true, "", 0},
        {"not a wave file", true, "this is plain text, not sound data", 0},
        {"no format chunk", true, WaveBytes(1, 0, 2205, 2205), 0},
        {"not PCM", true, WaveBytes(3, 16, 2205, 2205), 0},
        {"data cut short", true, WaveBytes(1, 16, 2205, 2000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundWorld w(WorldSetup{KESTREX_SOUND_STANDIN, false});
        if (c.exists) w.Write("Sound/Test/probe.wav", c.bytes);
        ASSERT_EQ(ConnectToOrbiterSoundDLL3(w.Create("A")), 0);
        EXPECT_EQ(LoadWave(0, 2, "Sound\\Test\\probe.wav", 4), c.loaded);
        EXPECT_EQ(PlayWave(0, 2, 0, 255, 0), c.loaded);
        EXPECT_EQ(SoundLines(w).size(), size_t(c.loaded));
    }
}

}  // namespace
