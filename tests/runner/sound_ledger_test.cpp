// What expect sound asks: which waves play, from the sound lines of a run.
#include "sim/runner/sound_ledger.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(SoundLedger, AWavePlaysFromItsPlayLineToItsStopOrItsVesselsEnd) {
    SoundLedger ledger;
    const std::string go = "Sound\\Vessel\\KESTREX\\Tank-go.wav";
    const std::string odd = "My Waves\\a b.wav";
    EXPECT_FALSE(ledger.Playing("Rover1", go));
    ledger.Note("sound Rover1 play " + go + " mode=1 vol=255 freq=22100");
    ledger.Note("sound Rover2 play " + odd + " mode=0 vol=200 freq=0");
    ledger.Note("created Rover3 KESTREX1");
    EXPECT_TRUE(ledger.Playing("Rover1", go));
    EXPECT_FALSE(ledger.Playing("Rover2", go));
    EXPECT_TRUE(ledger.Playing("Rover2", odd));
    ledger.Note("sound Rover1 stop " + go);
    EXPECT_FALSE(ledger.Playing("Rover1", go));
    ledger.Note("sound Rover1 play " + go + " mode=1 vol=255 freq=22100");
    ledger.Note("deleted Rover1");
    EXPECT_FALSE(ledger.Playing("Rover1", go));
    EXPECT_TRUE(ledger.Playing("Rover2", odd));
    ledger.Note("deleted Rover");  // another vessel's name begins the same
    EXPECT_TRUE(ledger.Playing("Rover2", odd));
}

// A wave is the same wave however its name is written, as the host finds the same file.
TEST(SoundLedger, NamesCompareAsTheHostFindsFiles) {
    SoundLedger ledger;
    ledger.Loaded("Sound\\Vessel\\KESTREX\\Tank-go.wav");
    ledger.Note("sound Rover1 play Sound\\Vessel\\KESTREX\\Tank-go.wav mode=1 vol=255 freq=0");
    for (const char* same :
         {"sound\\vessel\\kestrex\\tank-go.wav", "Sound/Vessel/KESTREX/Tank-go.wav",
          "SOUND\\\\Vessel\\.\\KESTREX\\TANK-GO.WAV"}) {
        EXPECT_TRUE(ledger.Playing("Rover1", same)) << same;
        EXPECT_TRUE(ledger.Known(same)) << same;
    }
    // Only ASCII letters fold, as the host's comparison does; other parts stay apart.
    for (const char* other : {"Sound\\Vessel\\KESTREX\\Tank-go.wa", "Sound\\Vessel\\KESTREX",
                              "Sound\\Vessel\\KESTREX\\Tank_go.wav"}) {
        EXPECT_FALSE(ledger.Playing("Rover1", other)) << other;
        EXPECT_FALSE(ledger.Known(other)) << other;
    }
    ledger.Note("sound Rover1 stop SOUND/VESSEL/KESTREX/TANK-GO.WAV");
    EXPECT_FALSE(ledger.Playing("Rover1", "Sound\\Vessel\\KESTREX\\Tank-go.wav"));
    EXPECT_TRUE(ledger.Known("Sound\\Vessel\\KESTREX\\Tank-go.wav"));
}

}  // namespace
}  // namespace runner
