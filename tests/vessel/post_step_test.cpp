// The per-step update, called directly on a vehicle whose host state (speed, ground contact,
// rudder, thruster levels) is set exactly beforehand.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vessel/vessel_world.h"

namespace vesseltest {
namespace {

const double kSentinel = -7;  // an animation state the update never sets by itself
const double kJustAbove015 = std::nextafter(0.15, 1.0);  // the least speed that rolls

class PostStep : public FocusedRover {
protected:
    sim::detail::Vessel& Host() { return VesselWorld::Host(h); }
    void SetSpeed(double vx, double vy, double vz, bool landed = true) {
        Host().vel = _V(vx, vy, vz);
        Host().landed = landed;
    }
    void SetDrive(double l0, double l1) {
        k->SetThrusterMax0(k->thrusters[0], 9000);
        k->SetThrusterMax0(k->thrusters[1], 9000);
        k->SetThrusterLevel(k->thrusters[0], l0);
        k->SetThrusterLevel(k->thrusters[1], l1);
    }
    void MarkAnimations() {
        for (UINT id = 0; id < 10; ++id) k->SetAnimation(id, kSentinel);
    }
    double Anim(UINT id) { return Host().animationStates[id]; }
    void Step(double dt = 0.02) {
        Host().addedForce = _V(0, 0, 0);
        k->clbkPostStep(0, dt, 0);
    }
};

// Running gear and straight-driving levers by speed S, rudder R and drive levels L0, L1.
TEST_F(PostStep, RunningGear) {
    enum { kRight = 1, kLeft = 2, kRightRev = 4, kLeftRev = 8 };
    struct Case {
        const char* name;
        double speed, rudder, l0, l1;
        double track, lastForward, lastBackward, leverDrive;
        double trackAfter, forwardAfter, backwardAfter, leverDriveAfter;
        int wheels;  // the wheel animations set, each to trackAfter
    };
    const Case cases[] = {
        {"forward", 3, 0, 1, 0, 0.5, 0, 0, 0.5, 0.51, 1, 0, 0.49, kRight | kLeft},
        {"forward wraps above 1", 3, 0, 1, 0, 1.2, 0, 0, 0.5, 0.01, 1, 0, 0.49, kRight | kLeft},
        {"forward at exactly 0.15", 0.15, 0, 1, 0, 1.2, 0, 1, 0.5, 0, 0, 1, 0.49, 0},
        {"forward just above 0.15", kJustAbove015, 0, 1, 0, 0.5, 0, 1, 0.5,
         0.5 + kJustAbove015 / 300, 1, 0, 0.49, kRight | kLeft},
        {"reverse wraps below 0", 3, 0, 0, 1, -0.1, 1, 0, 0.5, 0.99, 0, 1, 0.51, kRight | kLeft},
        {"reverse just above 0.15", kJustAbove015, 0, 0, 1, 0.5, 1, 0, 0.5,
         0.5 - kJustAbove015 / 300, 0, 1, 0.51, kRight | kLeft},
        {"both drive thrusters", 6, 0, 1, 1, 0.5, 1, 0, 0.5, 0.5, 0, 1, 0.5, kRight | kLeft},
        {"above 55 as at 55", 80, 0, 1, 0, 0, 0, 0, 0.5, 55.0 / 300, 1, 0, 0.49, kRight | kLeft},
        {"coasting forward", 3, 0, 0, 0, 0.5, 1, 0, 0.5, 0.51, 1, 0, 0.5, kRight | kLeft},
        {"coasting backward", 3, 0, 0, 0, 0.5, 0, 1, 0.5, 0.49, 0, 1, 0.5, kRight | kLeft},
        {"coasting without memory", 3, 0, 0, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0},
        {"coasting at exactly 0.15", 0.15, 0, 0, 0, 0.5, 1, 0, 0.5, 0.5, 1, 0, 0.5, 0},
        {"coasting just above 0.15", kJustAbove015, 0, 0, 0, 0.5, 0, 1, 0.5,
         0.5 - kJustAbove015 / 300, 0, 1, 0.5, kRight | kLeft},
        {"still, steering left", 0, -0.5, 0, 0, 0.3, 0, 0, 0.3, 1, 0, 0, 0.5, kRightRev | kLeft},
        {"still, steering right", 0, 0.5, 0, 0, 0.3, 0, 0, 0.3, 1, 0, 0, 0.5, kRight | kLeftRev},
        {"moving, steering left", 10, -1, 0, 0, 0.5, 1, 0, 0.5, 0.39, 1, 0, 0.5, kRightRev | kLeft},
        {"steering wraps below 0", 10, 1, 0, 0, -0.2, 1, 0, 0.5, 0.89, 1, 0, 0.5,
         kRight | kLeftRev},
        {"small rudder while driving", 5, 0.1, 1, 0, 0.3, 0, 0, 0.4, 0.3, 0, 0, 0.5, 0},
        {"rudder exactly -0.15", 5, -0.15, 1, 0, 0.3, 0, 0, 0.4, 0.3, 0, 0, 0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpeed(0, 0, c.speed);
        Host().rudder = c.rudder;
        SetDrive(c.l0, c.l1);
        k->trackPos = c.track;
        k->lastDriveForward = c.lastForward;
        k->lastDriveBackward = c.lastBackward;
        k->leverDrivePos = c.leverDrive;
        k->leverLeftPos = k->leverRightPos = 0.5;
        MarkAnimations();

        Step();

        EXPECT_NEAR(k->trackPos, c.trackAfter, 1e-12);
        EXPECT_EQ(k->lastDriveForward, c.forwardAfter);
        EXPECT_EQ(k->lastDriveBackward, c.backwardAfter);
        EXPECT_NEAR(k->leverDrivePos, c.leverDriveAfter, 1e-12);
        const UINT ids[4] = {k->animWheelsRight, k->animWheelsLeft, k->animWheelsRightReverse,
                             k->animWheelsLeftReverse};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Anim(ids[i]), (c.wheels & (1 << i)) ? k->trackPos : kSentinel);
        }
    }
}

// Lever states: both together while driving straight, apart while steering, and back.
TEST_F(PostStep, DriveLevers) {
    struct Case {
        const char* name;
        double rudder, l0, l1;
        double drive, left, right;
        double driveAfter, leftAfter, rightAfter;
        double leftAnim, rightAnim;  // the lever animations after the step
    };
    const Case cases[] = {
        {"forward stops at 0.25", 0, 1, 0, 0.255, 0.5, 0.5, 0.25, 0.5, 0.5, 0.25, 0.25},
        {"reverse stops at 0.75", 0, 0, 1, 0.745, 0.5, 0.5, 0.75, 0.5, 0.5, 0.75, 0.75},
        {"released from forward", 0, 0, 0, 0.3, 0.5, 0.5, 0.31, 0.5, 0.5, 0.31, 0.31},
        {"released from reverse", 0, 0, 0, 0.7, 0.5, 0.5, 0.69, 0.5, 0.5, 0.69, 0.69},
        {"released near neutral", 0, 0, 0, 0.495, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
        {"steering right", 0.1, 0, 0, 0.3, 0.5, 0.5, 0.5, 0.45, 0.55, 0.45, 0.55},
        {"steering left", -1, 1, 0, 0.3, 0.5, 0.5, 0.5, 0.55, 0.45, 0.55, 0.45},
        {"steering right at the stops", 1, 0, 0, 0.5, 0.02, 0.98, 0.5, 0, 1, 0, 1},
        {"steering left at the stops", -1, 0, 0, 0.5, 0.98, 0.02, 0.5, 1, 0, 1, 0},
        {"back from right", 0, 0, 0, 0.5, 0.3, 0.7, 0.5, 0.35, 0.65, 0.35, 0.65},
        {"back from left", 0, 0, 0, 0.5, 0.7, 0.3, 0.5, 0.65, 0.35, 0.65, 0.35},
        {"back to neutral", 0, 0, 0, 0.5, 0.48, 0.52, 0.5, 0.5, 0.5, 0.5, 0.5},
        // While the levers come back, the steering states are the last ones set in the step.
        {"back while driving", 0, 1, 0, 0.5, 0.3, 0.7, 0.49, 0.35, 0.65, 0.35, 0.65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpeed(0, 0, 0);
        Host().rudder = c.rudder;
        SetDrive(c.l0, c.l1);
        k->leverDrivePos = c.drive;
        k->leverLeftPos = c.left;
        k->leverRightPos = c.right;
        MarkAnimations();

        Step();

        EXPECT_NEAR(k->leverDrivePos, c.driveAfter, 1e-12);
        EXPECT_NEAR(k->leverLeftPos, c.leftAfter, 1e-12);
        EXPECT_NEAR(k->leverRightPos, c.rightAfter, 1e-12);
        EXPECT_NEAR(Anim(k->animLeverLeft), c.leftAnim, 1e-12);
        EXPECT_NEAR(Anim(k->animLeverRight), c.rightAnim, 1e-12);
    }
}

// The speed brake reads the focus vessel's airspeed along its own z.
TEST_F(PostStep, SpeedBrake) {
    struct Case {
        const char* name;
        VECTOR3 vel;
        bool landed;
        double forceZ;
    };
    const Case cases[] = {
        {"exactly 13", {0, 0, 13}, true, 0},
        {"forward above 13", {0, 0, 13.5}, true, -9000},
        {"backward above 13", {0, 0, -13.5}, true, 9000},
        {"sideways", {20, 0, 0}, true, 0},
        {"in the air", {0, 0, 20}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpeed(c.vel.x, c.vel.y, c.vel.z, c.landed);
        Step();
        EXPECT_EQ(Host().addedForce.x, 0);
        EXPECT_EQ(Host().addedForce.y, 0);
        EXPECT_EQ(Host().addedForce.z, c.forceZ);
    }
}

// With another vessel focused, the braking direction follows that vessel's airspeed, and this
// vehicle's message is not copied.
TEST_F(PostStep, AnotherVesselFocused) {
    OBJHANDLE other = w.Create("Rover2");
    w.world->SetFocus(other);
    std::strcpy(k->MessageBuffer(), "not shown");
    struct Case {
        double otherVz, forceZ;
    };
    for (const Case& c : {Case{-1, 9000}, Case{1, -9000}, Case{0, 0}}) {
        SCOPED_TRACE(c.otherVz);
        VesselWorld::Host(other).vel = _V(0, 0, c.otherVz);
        SetSpeed(0, 0, 20);
        Step();
        EXPECT_EQ(Host().addedForce.z, c.forceZ);
        EXPECT_STREQ(w.world->DebugLine(), "");
    }
}

TEST_F(PostStep, CrashOnlyBelowMinusThreeOnTheGround) {
    const char* const crash = "Oooh no ! Crash - All crew aboard killed";
    struct Case {
        double vy;
        bool landed, crashed;
    };
    for (const Case& c :
         {Case{-3, true, false}, Case{-3.01, true, true}, Case{-10, false, false}}) {
        SCOPED_TRACE(c.vy);
        std::strcpy(k->MessageBuffer(), "before");
        SetSpeed(0, c.vy, 0, c.landed);
        Step();
        EXPECT_STREQ(k->message, c.crashed ? crash : "before");
        // The text shows in the same step.
        EXPECT_STREQ(w.world->DebugLine(), k->message);
    }
}

TEST_F(PostStep, HatchMovesAndReportsItsEndOneStepLater) {
    struct Case {
        const char* name;
        int state;
        double pos;
        int stateAfter;
        double posAfter;
    };
    const Case cases[] = {
        {"closing at 0", 2, 0, 0, 0},    {"closing", 2, 0.5, 2, 0.475},
        {"closing to 0", 2, 0.01, 2, 0}, {"opening", 3, 0.5, 3, 0.525},
        {"opening to 1", 3, 0.99, 3, 1}, {"opening at 1", 3, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k->hatchState = c.state;
        k->hatchPos = c.pos;
        MarkAnimations();
        Step(0.1);  // d = 0.025
        EXPECT_EQ(k->hatchState, c.stateAfter);
        EXPECT_NEAR(k->hatchPos, c.posAfter, 1e-12);
        EXPECT_EQ(Anim(k->animHatch), k->hatchPos);
    }
    // Closed and open hatches are left alone.
    for (int state : {0, 1}) {
        k->hatchState = state;
        MarkAnimations();
        Step(0.1);
        EXPECT_EQ(Anim(k->animHatch), kSentinel);
    }
}

// The turret wraps and the gun stops before moving, so the state set may lie one step beyond.
TEST_F(PostStep, TurretWrapsAndGunStopsBeforeMoving) {
    struct Case {
        const char* name;
        int turretCmd;
        double turret, turretAfter;
        double gunCmd, gun, gunAfter;
    };
    const Case cases[] = {
        {"rising past 1", 0, 1.0, 1.025, 1, 1.0, 1.025},
        {"wrapped, then rising", 0, 1.02, 0.045, 1, 1.02, 1.025},
        {"falling past 0", 2, 0.0, -0.025, 2, 0.0, -0.025},
        {"wrapped, then falling", 2, -0.02, 0.955, 2, -0.02, -0.025},
        {"holding", 1, 0.3, 0.3, 0, 0.3, 0.3},
        {"other commands hold", 7, 0.3, 0.3, 7, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k->turretCmd = c.turretCmd;
        k->turretPos = c.turret;
        k->gunCmd = c.gunCmd;
        k->gunPos = c.gun;
        Step(0.1);
        EXPECT_NEAR(k->turretPos, c.turretAfter, 1e-12);
        EXPECT_NEAR(k->gunPos, c.gunAfter, 1e-12);
        EXPECT_EQ(Anim(k->animTurret), k->turretPos);
        EXPECT_EQ(Anim(k->animGun), k->gunPos);
    }
}

// A shot lasts 1.6 s, shows the beam eight times, starts hidden and leaves the timer at 0.
TEST_F(PostStep, LaserShot) {
    k->laserFiring = 1;
    int steps = 0, flashes = 0;
    double previous = 0;
    while (k->laserFiring == 1 && steps < 1000) {
        Step(0.02);
        ++steps;
        if (steps == 1) {
            EXPECT_EQ(k->laserBeamOn, 0);
        }
        const double beam = Anim(k->animLaserBeam);
        if (beam == 1 && previous == 0) ++flashes;
        previous = beam;
    }
    EXPECT_NEAR(steps * 0.02, 1.62, 0.021);
    EXPECT_EQ(flashes, 8);
    EXPECT_EQ(k->laserTimer, 0);
    EXPECT_EQ(k->laserBeamOn, 0);
    EXPECT_EQ(Anim(k->animLaserBeam), 0);

    // Idle: the beam is not touched.
    MarkAnimations();
    Step(0.02);
    EXPECT_EQ(Anim(k->animLaserBeam), kSentinel);
}

// With steps of a quarter second a shot ends in a step that shows the beam; the next shot
// still starts with it hidden.
TEST_F(PostStep, NextShotWithLongStepsStartsHidden) {
    for (int shot = 1; shot <= 2; ++shot) {
        SCOPED_TRACE(shot);
        k->laserFiring = 1;
        MarkAnimations();
        Step(0.25);
        EXPECT_EQ(Anim(k->animLaserBeam), 0);
        std::vector<double> beam;
        while (k->laserFiring == 1 && beam.size() < 100) {
            Step(0.25);
            beam.push_back(Anim(k->animLaserBeam));
        }
        // Timer 0.0625 to 0.375 at the steps' starts; the last step ends the shot.
        EXPECT_EQ(beam, (std::vector<double>{1, 1, 0, 0, 1, 0}));
        EXPECT_EQ(k->laserBeamOn, 0);
    }
}

// The engine wave follows the step's speed value, lowered to 55 only where the wheels are.
TEST_F(PostStep, EngineSound) {
    struct Case {
        const char* name;
        double speed, rudder, l0;
        int playing;
        std::string calls;
    };
    const Case cases[] = {
        {"at rest", 0, 0, 0, 1, "play 3 1 1 190 11025\n"},
        {"driving", 2, 0, 1, 1, "play 3 1 1 200 11625\n"},
        {"above 55", 80, 0, 1, 1, "play 3 1 1 225 27525\n"},
        {"above 55, small rudder", 80, 0.1, 1, 1, "play 3 1 1 225 35025\n"},
        {"not playing", 2, 0, 1, 0, "play 3 1 1 200 11625\nplay 3 1 1 190 0\n"},
    };
    k->engineOff = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpeed(0, 0, c.speed);
        Host().rudder = c.rudder;
        SetDrive(c.l0, 0);
        w.SetSoundPlaying(c.playing);
        w.ClearSoundCalls();
        Step();
        EXPECT_EQ(w.SoundCalls(), c.calls);
    }
}

// With the engine off the vehicle still rolls in the remembered direction, silently, and every
// thruster is held at zero; once started, the maximum thrusts are restored every step.
TEST_F(PostStep, EngineOffCoastsSilentlyWithoutThrust) {
    SetSpeed(0, 0, 3);
    SetDrive(0, 0);
    k->lastDriveForward = 1;
    k->trackPos = 0.5;
    w.SetSoundPlaying(0);
    Step();
    EXPECT_EQ(w.SoundCalls(), "");
    EXPECT_NEAR(k->trackPos, 0.51, 1e-12);

    for (int i = 0; i < 6; ++i) {
        k->SetThrusterMax0(k->thrusters[i], 1000);
        k->SetThrusterLevel(k->thrusters[i], 1);
    }
    Step();
    for (const sim::ThrusterState& t : w.world->State(h).thrusters) {
        EXPECT_EQ(t.max, 0);
        EXPECT_EQ(t.level, 0);
    }
    // The pilot's throttle has no effect.
    w.world->SetMainThrottle(1);
    w.world->Step();
    EXPECT_EQ(k->GetThrusterLevel(k->thrusters[0]), 0);

    k->engineOff = 0;
    Step();
    const sim::VesselState s = w.world->State(h);
    EXPECT_EQ(s.thrusters[0].max, 9000);
    EXPECT_EQ(s.thrusters[1].max, 9000);
    for (int i = 2; i < 6; ++i) EXPECT_EQ(s.thrusters[i].max, 90000);
}

// The engine-off limits hold from creation: full throttle and yaw before the first step move a
// vehicle whose engine was never started not at all.
TEST_F(PostStep, NoMotionWithoutTheEngineFromTheFirstStep) {
    const sim::VesselState before = w.world->State(h);
    w.world->SetMainThrottle(1);
    w.world->SetYaw(1);
    w.RunFor(1.0);
    const sim::VesselState after = w.world->State(h);
    EXPECT_EQ(after.pos.x, before.pos.x);
    EXPECT_EQ(after.pos.z, before.pos.z);
    EXPECT_EQ(after.heading, before.heading);
    EXPECT_EQ(after.airspeed, 0);
}

}  // namespace
}  // namespace vesseltest
