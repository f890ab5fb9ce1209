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

}  // namespace
}  // namespace runner
