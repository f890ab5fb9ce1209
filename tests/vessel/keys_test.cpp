// The vehicle keys: command transitions, engine start and laser fire.
#include <string>

#include "tests/vessel/vessel_world.h"

namespace vesseltest {
namespace {

class Keys : public FocusedRover {
protected:
    int Press(DWORD key) { return k->clbkConsumeBufferedKey(key, true, kstate); }

    char kstate[256] = {};
};

TEST_F(Keys, CommandTransitions) {
    struct Case {
        DWORD key;
        bool turret;  // the key commands the turret, else the gun
        int from, to;
    };
    const Case cases[] = {
        {OAPI_KEY_7, true, 0, 2},  {OAPI_KEY_7, true, 1, 2},   {OAPI_KEY_7, true, 2, 1},
        {OAPI_KEY_7, true, 5, 5},  {OAPI_KEY_8, true, 0, 1},   {OAPI_KEY_8, true, 1, 0},
        {OAPI_KEY_8, true, 2, 0},  {OAPI_KEY_8, true, -1, -1}, {OAPI_KEY_5, false, 0, 1},
        {OAPI_KEY_5, false, 1, 0}, {OAPI_KEY_5, false, 2, 1},  {OAPI_KEY_5, false, 3, 3},
        {OAPI_KEY_6, false, 0, 2}, {OAPI_KEY_6, false, 1, 2},  {OAPI_KEY_6, false, 2, 0},
        {OAPI_KEY_6, false, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " from " << c.from);
        k->turretCmd = 1;
        k->gunCmd = 0;
        if (c.turret) {
            k->turretCmd = c.from;
        } else {
            k->gunCmd = c.from;
        }
        EXPECT_EQ(Press(c.key), 1);
        EXPECT_EQ(c.turret ? k->turretCmd : k->gunCmd, c.to);
        EXPECT_EQ(c.turret ? k->gunCmd : k->turretCmd, c.turret ? 0 : 1);
    }
}

// From rest, key 7 turns the turret with falling state, again stops it; key 8 while it turns
// that way reverses it at once.
TEST_F(Keys, TurretSequence) {
    EXPECT_EQ(k->turretCmd, 1);
    Press(OAPI_KEY_7);
    EXPECT_EQ(k->turretCmd, 2);
    Press(OAPI_KEY_7);
    EXPECT_EQ(k->turretCmd, 1);
    Press(OAPI_KEY_7);
    Press(OAPI_KEY_8);
    EXPECT_EQ(k->turretCmd, 0);
}

TEST_F(Keys, ReleasesAndUnlistedKeysAreNotConsumed) {
    const DWORD listed[] = {OAPI_KEY_5, OAPI_KEY_6, OAPI_KEY_7, OAPI_KEY_8, OAPI_KEY_W, OAPI_KEY_K};
    for (DWORD key : listed) {
        SCOPED_TRACE(key);
        EXPECT_EQ(k->clbkConsumeBufferedKey(key, false, kstate), 0);
    }
    EXPECT_EQ(k->turretCmd, 1);
    EXPECT_EQ(k->gunCmd, 0);
    EXPECT_EQ(k->engineOff, 1);
    EXPECT_EQ(k->laserFiring, 0);
    EXPECT_EQ(w.SoundCalls(), "");

    EXPECT_EQ(Press(OAPI_KEY_D), 0);
    EXPECT_EQ(Press(OAPI_KEY_Z), 0);

    // Modifier keys held make no difference.
    kstate[0x2A] = static_cast<char>(0x80);
    EXPECT_EQ(Press(OAPI_KEY_7), 1);
    EXPECT_EQ(k->turretCmd, 2);
}

TEST_F(Keys, EngineStartsOnceWithItsSound) {
    EXPECT_EQ(Press(OAPI_KEY_K), 1);
    EXPECT_EQ(k->engineOff, 0);
    EXPECT_EQ(Press(OAPI_KEY_K), 1);
    EXPECT_EQ(k->engineOff, 0);
    EXPECT_EQ(w.SoundCalls(), "play 3 2 0 255 22100\n");
}

// Fire during a shot replays the sound but keeps the timer, so the shot is not lengthened.
TEST_F(Keys, FireDuringAShotKeepsItsTimer) {
    EXPECT_EQ(Press(OAPI_KEY_W), 1);
    EXPECT_EQ(k->laserFiring, 1);
    for (int i = 0; i < 10; ++i) k->clbkPostStep(0, 0.02, 0);
    const double timer = k->laserTimer;
    EXPECT_GT(timer, 0);
    EXPECT_EQ(Press(OAPI_KEY_W), 1);
    EXPECT_EQ(k->laserTimer, timer);
    EXPECT_EQ(k->laserFiring, 1);
    EXPECT_EQ(CountLines(w.SoundCalls(), "play 3 4 0 255 0"), 2);
}

// Through the host: a key's effect is carried out by the next step.
TEST_F(Keys, HostKeyPressTurnsTheTurretAtTheNextStep) {
    EXPECT_EQ(w.world->PressKey(OAPI_KEY_8), 1);
    EXPECT_EQ(k->turretPos, 0);
    w.world->Step();
    EXPECT_NEAR(k->turretPos, 0.25 * w.world->Dt(), 1e-12);
}

}  // namespace
}  // namespace vesseltest
