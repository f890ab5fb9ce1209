// The world's motion: rest, fall and touchdown, thrust, turning on the spot, docked pairs,
// the attitude convention, and the tracked vehicle's figures.
#include <cmath>

#include "tests/host/probe.h"
#include "tests/support/host_fixture.h"

namespace {

const double kPi = 3.14159265358979323846;

// The tracked vehicle's definition, as far as the world's motion depends on it, with its
// speed brake: 9000 N against the motion above 13 m/s on the ground.
class Tank : public VESSEL2 {
public:
    Tank(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(229);
        SetCW(0.3, 0.3, 0.6, 0.9);
        SetCrossSections(_V(35.24, 47.96, 14.88));
        SetRotDrag(_V(0.1, 0.1, 0.1));
        SetPMI(_V(8.87, 9.06, 3.07));
        SetTouchdownPoints(_V(0, -2.58, 1.0), _V(-1.6, -2.58, -1.0), _V(1.6, -2.58, -1.0));
        PROPELLANT_HANDLE tank = CreatePropellantResource(300);
        th[0] = CreateThruster(_V(0, 0, -4.3), _V(0, 0, 1), 9000, tank, 1.1e13);
        th[1] = CreateThruster(_V(0, 0, 4.3), _V(0, 0, -1), 9000, tank, 1.1e13);
        CreateThrusterGroup(&th[0], 1, THGROUP_MAIN);
        CreateThrusterGroup(&th[1], 1, THGROUP_RETRO);
        th[2] = CreateThruster(_V(1, 0, 1), _V(0, 0, 1), 90000, tank, 1.1e13);
        th[3] = CreateThruster(_V(-1, 0, 1), _V(0, 0, 1), 90000, tank, 1.1e13);
        th[4] = CreateThruster(_V(1, 0, -1), _V(0, 0, -1), 90000, tank, 1.1e13);
        th[5] = CreateThruster(_V(-1, 0, -1), _V(0, 0, -1), 90000, tank, 1.1e13);
        THRUSTER_HANDLE left[2] = {th[2], th[5]}, right[2] = {th[3], th[4]};
        CreateThrusterGroup(left, 2, THGROUP_ATT_YAWLEFT);
        CreateThrusterGroup(right, 2, THGROUP_ATT_YAWRIGHT);
    }
    void clbkPostStep(double, double, double) override {
        VECTOR3 w;
        GetHorizonAirspeedVector(w);
        VECTOR3 own;
        oapiGetFocusShipAirspeedVector(&own);
        if (GroundContact() && GetAirspeed() > 13 && own.z > 0)
            AddForce(_V(0, 0, -9000), _V(0, 0, 0));
        if (GroundContact() && GetAirspeed() > 13 && own.z < 0)
            AddForce(_V(0, 0, 9000), _V(0, 0, 0));
    }
    THRUSTER_HANDLE th[6];
};

class PhysicsTest : public kestrex::test::HostTest {
protected:
    void SetUp() override {
        probe::PostStepHook() = nullptr;
        world->RegisterClass("Probe", probe::Init, probe::Exit);
        world->RegisterClass(
            "Tank", [](OBJHANDLE h, int f) -> VESSEL* { return new Tank(h, f); },
            [](VESSEL* v) { delete static_cast<Tank*>(v); });
    }
    void TearDown() override { probe::PostStepHook() = nullptr; }

    OBJHANDLE Landed(const std::string& name, const std::string& cls, double x, double z,
                     double heading) {
        std::vector<std::string> lines = {"STATUS Landed",
                                          "POS " + std::to_string(x) + " " + std::to_string(z),
                                          "HEADING " + std::to_string(heading)};
        return Create(name, cls, &lines);
    }
    OBJHANDLE Flying(const std::string& name, const std::string& cls, VECTOR3 pos,
                     VECTOR3 arot = {0, 0, 0}) {
        VESSELSTATUS st{};
        st.rpos = pos;
        st.arot = arot;
        st.fuel = 1;
        st.status = 0;
        return Create(name, cls, nullptr, &st);
    }
    sim::VesselState S(const std::string& name) { return world->State(Find(name)); }
};

TEST_F(PhysicsTest, LandedVesselAtRestStaysExactlyPutUnderSmallForces) {
    Landed("a", "Probe", 3.25, -4.5, 30);
    sim::VesselState before = S("a");
    EXPECT_EQ(before.pos.y, 1.0);  // resting on its touchdown points
    // Within static friction: rolling 0.02 * 1100 kg * g = 216 N along z, yaw a little.
    probe::PostStepHook() = [](VESSEL* v) { v->AddForce(_V(0, 0, 200), _V(0.5, 0, 0)); };
    Steps(500);
    sim::VesselState after = S("a");
    EXPECT_EQ(after.pos.x, before.pos.x);
    EXPECT_EQ(after.pos.y, before.pos.y);
    EXPECT_EQ(after.pos.z, before.pos.z);
    EXPECT_EQ(after.heading, before.heading);
    EXPECT_TRUE(after.groundContact);
    EXPECT_EQ(after.airspeed, 0.0);
}

TEST_F(PhysicsTest, DroppedVesselShowsItsFallingSpeedInTheStepItTouches) {
    Flying("a", "Probe", {0, 1 + 3, 0});  // touchdown points 3 m above the ground
    VESSEL* v = Iface("a");
    EXPECT_FALSE(v->GroundContact());
    int steps = 0;
    while (!v->GroundContact() && steps < 1000) {
        world->Step();
        ++steps;
    }
    ASSERT_TRUE(v->GroundContact());
    VECTOR3 h;
    v->GetHorizonAirspeedVector(h);
    EXPECT_NEAR(h.y, -std::sqrt(2 * 9.81 * 3), 0.25);  // no drag defined on the probe
    EXPECT_NEAR(steps * world->Dt(), std::sqrt(2 * 3 / 9.81), 0.03);
    EXPECT_EQ(S("a").pos.y, 1.0);
    world->Step();
    v->GetHorizonAirspeedVector(h);
    EXPECT_EQ(h.y, 0.0);
    EXPECT_TRUE(v->GroundContact());
    EXPECT_EQ(S("a").pos.y, 1.0);
}

TEST_F(PhysicsTest, ThrustAcceleratesAlongTheHeadingAndMoreUpwardLiftsOff) {
    world->SetFocus(Landed("a", "Probe", 0, 0, 90));
    world->SetMainThrottle(1);
    RunFor(1.0);
    sim::VesselState s = S("a");
    // 2000 N on 1100 kg less rolling friction 0.02 g.
    EXPECT_NEAR(s.vel.x, 2000.0 / 1100 - 0.02 * 9.81, 0.01);
    EXPECT_NEAR(s.vel.z, 0.0, 1e-9);
    EXPECT_NEAR(s.pos.x, 0.5 * (2000.0 / 1100 - 0.02 * 9.81), 0.02);
    world->SetMainThrottle(0);
    RunFor(20);
    EXPECT_EQ(S("a").airspeed, 0.0);  // rolled to a stop, not backwards

    // An upward push beyond the weight takes it off the ground.
    probe::PostStepHook() = [](VESSEL* v) { v->AddForce(_V(0, 1100 * 9.81 * 2, 0), _V(0, 0, 0)); };
    Steps(10);
    EXPECT_FALSE(Iface("a")->GroundContact());
    EXPECT_GT(S("a").pos.y, 1.0);
}

// A tilted vessel touches down when its lowest touchdown point reaches the ground: rolled 30
// degrees, the probe's lowest point is 1.5 sin 30 + cos 30 below its origin, not 1.
TEST_F(PhysicsTest, TiltedVesselTouchesDownOnItsLowestPoint) {
    const double roll = 30 * kPi / 180;
    const double reach = 1.5 * std::sin(roll) + std::cos(roll);
    const double drop = 0.5;
    Flying("a", "Probe", {0, reach + drop, 0}, {0, 0, roll});
    VESSEL* v = Iface("a");
    int steps = 0;
    while (!v->GroundContact() && steps < 1000) {
        world->Step();
        ++steps;
    }
    ASSERT_TRUE(v->GroundContact());
    EXPECT_NEAR(steps * world->Dt(), std::sqrt(2 * drop / 9.81), 0.03);
    EXPECT_EQ(S("a").pos.y, 1.0);  // then set level on its points
}

// Fuel burnt by a thruster of finite impulse: F / isp each second from its tank, down to empty;
// one without a specific impulse burns nothing.
TEST_F(PhysicsTest, ThrusterBurnsItsTankByThrustOverImpulse) {
    const struct {
        double isp;
        double left;  // kg after 1 s at full thrust
    } cases[] = {{100, 50 - 1000.0 / 100}, {400, 50 - 1000.0 / 400}, {0, 50}, {7, 0}};
    for (const auto& c : cases) {
        MakeWorld();
        SetUp();
        Flying("a", "Probe", {0, 1000, 0});
        VESSEL* v = Iface("a");
        ASSERT_EQ(S("a").mass, 1100);
        PROPELLANT_HANDLE tank = v->CreatePropellantResource(50);
        THRUSTER_HANDLE th = v->CreateThruster(_V(0, 0, 0), _V(0, 1, 0), 1000, tank, c.isp);
        v->SetThrusterLevel(th, 1);
        RunFor(1.0);
        // The probe's 1000 kg and its own full 100 kg tank, which nothing burns, with this one.
        EXPECT_NEAR(S("a").mass, 1100 + c.left, 1e-6) << c.isp;
    }
}

TEST_F(PhysicsTest, AddedForceActsInTheNextStepOnlyAndPilotInputsPersist) {
    Flying("a", "Probe", {0, 1000, 0});
    int calls = 0;
    probe::PostStepHook() = [&](VESSEL* v) {
        if (calls++ == 0) v->AddForce(_V(1100, 0, 0), _V(0, 0, 0));
        // The module takes the main thrust away after every step...
        v->SetThrusterGroupLevel(THGROUP_MAIN, 0);
    };
    world->SetFocus(Find("a"));
    world->SetMainThrottle(0.5);
    Steps(5);
    sim::VesselState s = S("a");
    EXPECT_NEAR(s.vel.x, 1100.0 / 1100 * world->Dt(), 1e-9);  // one step's worth, once
    // ...and the pilot's setting is back before each step: 1000 N on 1100 kg for five steps.
    EXPECT_NEAR(s.vel.z, 5 * 1000.0 / 1100 * world->Dt(), 1e-9);
}

// Coasting on the ground, forward or backward: the rolling friction (0.02 of the load) takes
// the same speed off every step, and stops the vessel without turning it round.
TEST_F(PhysicsTest, CoastingLosesTheRollingFrictionEveryStepAndStops) {
    for (double push : {1100.0, -1100.0}) {
        MakeWorld();
        SetUp();
        Landed("a", "Probe", 0, 0, 0);
        int pushing = 25;
        probe::PostStepHook() = [&](VESSEL* v) {
            if (pushing-- > 0) v->AddForce(_V(0, 0, push), _V(0, 0, 0));
        };
        RunFor(1.0);
        const double before = S("a").vel.z;
        ASSERT_GT(push > 0 ? before : -before, 0.2) << push;  // rolling the way it was pushed
        Steps(10);
        EXPECT_NEAR(std::fabs(before) - std::fabs(S("a").vel.z), 10 * 0.02 * 9.81 * world->Dt(),
                    1e-12)
            << push;
        RunFor(5.0);
        EXPECT_EQ(S("a").vel.z, 0.0) << push;
        EXPECT_EQ(S("a").airspeed, 0.0) << push;
    }
}

// Held up by exactly its weight a vessel still stands: it keeps ground contact, and its
// velocity turns with it as it yaws. Beyond its weight it lifts off.
TEST_F(PhysicsTest, LiftOffOnlyBeyondTheWeight) {
    const double weight = 1100 * 9.81;  // as the host reckons the probe's load
    struct Case {
        double up;
        bool lifts;
    } cases[] = {{weight, false}, {weight * 1.01, true}};
    for (const Case& c : cases) {
        MakeWorld();
        SetUp();
        Landed("a", "Probe", 0, 0, 0);
        int steps = 0;
        probe::PostStepHook() = [&](VESSEL* v) {
            // Half a second forward, then held up and turned by a couple about y.
            if (steps++ < 25) {
                v->AddForce(_V(0, 0, 2200), _V(0, 0, 0));
                return;
            }
            v->AddForce(_V(0, c.up, 0), _V(0, 0, 0));
            v->AddForce(_V(500, 0, 0), _V(0, 0, 1));
            v->AddForce(_V(-500, 0, 0), _V(0, 0, -1));
        };
        RunFor(2.0);
        sim::VesselState s = S("a");
        EXPECT_EQ(Iface("a")->GroundContact(), !c.lifts) << c.up;
        if (c.lifts) {
            EXPECT_GT(s.pos.y, 1.0);
            continue;
        }
        EXPECT_EQ(s.pos.y, 1.0);
        ASSERT_GT(s.heading, 10.0);
        ASSERT_LT(s.heading, 80.0);
        const double along = std::atan2(s.vel.x, s.vel.z) * 180 / kPi;
        EXPECT_NEAR(along, s.heading, 1e-9);
    }
}

// The pilot's main throttle above 0 holds the retro group at 0 before every step, and the retro
// throttle the main group, whatever the module set in between.
TEST_F(PhysicsTest, OneDriveThrottleHoldsTheOtherGroupAtZeroEveryStep) {
    struct Case {
        bool main;
        THGROUP_TYPE other;
        int otherThruster;  // index in the state
    } cases[] = {{true, THGROUP_RETRO, 1}, {false, THGROUP_MAIN, 0}};
    for (const Case& c : cases) {
        MakeWorld();
        SetUp();
        world->SetFocus(Landed("t", "Tank", 0, 0, 0));
        if (c.main) {
            world->SetMainThrottle(0.5);
        } else {
            world->SetRetroThrottle(0.5);
        }
        for (int i = 0; i < 3; ++i) {
            Iface("t")->SetThrusterGroupLevel(c.other, 1);
            world->Step();
            EXPECT_EQ(S("t").thrusters[static_cast<size_t>(c.otherThruster)].level, 0.0)
                << c.main << " step " << i;
            EXPECT_EQ(S("t").thrusters[static_cast<size_t>(1 - c.otherThruster)].level, 0.5);
        }
    }
}

// The status gives the drive as one number, main above 0 and retro below; a vessel made from
// another's status drives the same way.
TEST_F(PhysicsTest, StatusCarriesTheDriveToAVesselMadeFromIt) {
    struct Case {
        bool main;
        double engMain;
    } cases[] = {{true, 0.75}, {false, -0.75}};
    for (const Case& c : cases) {
        MakeWorld();
        SetUp();
        world->SetFocus(Landed("t", "Tank", 0, 0, 0));
        if (c.main) {
            world->SetMainThrottle(0.75);
        } else {
            world->SetRetroThrottle(0.75);
        }
        VESSELSTATUS st;
        Iface("t")->GetStatus(st);
        EXPECT_EQ(st.eng_main, c.engMain);
        st.rpos.x += 20;
        OBJHANDLE copy = Create("copy", "Tank", nullptr, &st);
        const sim::VesselState s = world->State(copy);
        EXPECT_EQ(s.thrusters[0].level, c.main ? 0.75 : 0.0) << c.engMain;
        EXPECT_EQ(s.thrusters[1].level, c.main ? 0.0 : 0.75) << c.engMain;
    }
}

// A positive rudder turns right, the heading rising, as the vehicle's tracks show a right turn.
TEST_F(PhysicsTest, YawTurnsOnTheSpotInThePilotsSense) {
    struct Case {
        double yaw;
        double sense;  // sign of the heading change
    } cases[] = {{1, +1}, {-1, -1}};
    for (const Case& c : cases) {
        MakeWorld();
        SetUp();
        world->SetFocus(Landed("a", "Probe", 2, 3, 180));
        world->SetYaw(3 * c.yaw);  // beyond full: held at full
        EXPECT_EQ(Iface("a")->GetControlSurfaceLevel(AIRCTRL_RUDDER), c.yaw);
        RunFor(2.0);
        sim::VesselState s = S("a");
        EXPECT_EQ(s.pos.x, 2.0);
        EXPECT_EQ(s.pos.z, 3.0);
        EXPECT_GT((s.heading - 180) * c.sense, 5.0) << c.yaw;
        world->SetYaw(0);
        RunFor(2.0);
        VECTOR3 w;
        Iface("a")->GetAngularVel(w);
        EXPECT_EQ(w.y, 0.0);  // scrub stops the turn
    }
}

// Turning left through north wraps the heading into 0..360.
TEST_F(PhysicsTest, HeadingTurnedBelowZeroOnTheGroundWrapsAround) {
    world->SetFocus(Landed("t", "Tank", 0, 0, 0));
    world->SetYaw(-1);
    RunFor(1.0);
    double heading = S("t").heading;
    EXPECT_GT(heading, 300.0);
    EXPECT_LT(heading, 360.0);
    EXPECT_NEAR(heading, 317.17, 0.01);
}

TEST_F(PhysicsTest, TrackedVehicleFigures) {
    OBJHANDLE tank = Landed("t", "Tank", 0, 0, 0);
    world->SetFocus(tank);
    VESSEL* v = Iface("t");

    // Standing still without thrust.
    RunFor(2);
    EXPECT_EQ(S("t").airspeed, 0.0);

    // Full yaw turns it on the spot at a vehicle-like rate.
    world->SetYaw(1);
    RunFor(2);
    VECTOR3 w;
    v->GetAngularVel(w);
    double rate = std::fabs(w.y) * 180 / kPi;
    EXPECT_GT(rate, 30);
    EXPECT_LT(rate, 60);
    EXPECT_EQ(S("t").pos.x, 0.0);
    world->SetYaw(0);
    RunFor(1);

    // Forward drive against the speed brake settles near 13 m/s.
    world->SetMainThrottle(1);
    RunFor(10);
    EXPECT_NEAR(S("t").airspeed, 13, 0.6);
    // Reverse drives it backwards.
    world->SetMainThrottle(0);
    world->SetRetroThrottle(1);
    RunFor(10);
    VECTOR3 own;
    ASSERT_TRUE(oapiGetFocusShipAirspeedVector(&own));
    EXPECT_LT(own.z, -10);

    // Dropped from 3 m, it meets the ground at about 7 m/s (air drag on its large underside).
    MakeWorld();
    SetUp();
    Flying("t", "Tank", {0, 2.58 + 3, 0});
    v = Iface("t");
    while (!v->GroundContact()) world->Step();
    VECTOR3 h;
    v->GetHorizonAirspeedVector(h);
    EXPECT_LT(h.y, -6.5);
    EXPECT_GT(h.y, -7.7);
}

TEST_F(PhysicsTest, DockedPairMovesAsOneBody) {
    OBJHANDLE a = Landed("a", "Probe", 0, 0, 0);
    OBJHANDLE b = Flying("b", "Probe", {10, 5, 0});
    std::string error;
    ASSERT_TRUE(world->Dock(a, 0, b, 0, &error)) << error;
    VESSEL* va = Iface("a");
    VESSEL* vb = Iface("b");
    EXPECT_EQ(va->GetDockStatus(va->GetDockHandle(0)), b);
    EXPECT_EQ(vb->GetDockStatus(vb->GetDockHandle(0)), a);
    EXPECT_EQ(va->GetDockHandle(1), nullptr);
    // b sits on a's port, upside down, its port on a's.
    VECTOR3 portA, portB;
    va->Local2Rel(_V(0, 1, 0), portA);
    vb->Local2Rel(_V(0, 1, 0), portB);
    EXPECT_NEAR(portA.y, portB.y, 1e-12);
    EXPECT_NEAR(S("b").pos.y, 3.0, 1e-12);

    world->SetFocus(a);
    world->SetMainThrottle(1);
    RunFor(1.0);
    VECTOR3 rel;
    va->Global2Local(S("b").pos, rel);
    EXPECT_NEAR(rel.x, 0, 1e-9);
    EXPECT_NEAR(rel.y, 2, 1e-9);
    EXPECT_NEAR(rel.z, 0, 1e-9);
    // The thrust moves both masses.
    EXPECT_NEAR(S("a").vel.z, 2000.0 / 2200 - 0.02 * 9.81, 0.01);
    EXPECT_NEAR(S("b").vel.z, S("a").vel.z, 1e-9);

    EXPECT_FALSE(world->Dock(a, 0, b, 0, &error));  // ports in use
    EXPECT_FALSE(world->Dock(a, 3, b, 0, &error));
    EXPECT_NE(error.find("port 3"), std::string::npos);
    EXPECT_FALSE(world->Dock(a, -1, b, 0, &error));
    EXPECT_FALSE(world->Dock(a, 0, b, -1, &error));
    EXPECT_TRUE(vb->GroundContact());  // through a, which rests on the ground
    EXPECT_TRUE(S("b").groundContact);
    ASSERT_TRUE(world->Undock(a, 0));
    world->Step();
    EXPECT_FALSE(vb->GroundContact());  // a free body again, left above the ground
    EXPECT_FALSE(S("b").groundContact);
    EXPECT_TRUE(va->GroundContact());
    EXPECT_EQ(va->GetDockStatus(va->GetDockHandle(0)), nullptr);
    EXPECT_EQ(vb->GetDockStatus(vb->GetDockHandle(0)), nullptr);
    EXPECT_FALSE(world->Undock(a, 0, &error));
    EXPECT_NE(error.find("not docked"), std::string::npos);

    // Placed at ground height or below, a vessel is landed; above it, it flies.
    const struct {
        double up;  // of b's origin above a's, where both would rest level
        bool landed;
    } places[] = {{0, true}, {-3, true}, {0.5, false}};
    for (const auto& p : places) {
        ASSERT_TRUE(world->Place(b, a, _V(5, p.up, 0), &error)) << error;
        EXPECT_EQ(S("b").groundContact, p.landed) << p.up;
        EXPECT_EQ(S("b").pos.y, p.landed ? 1.0 : 1.0 + p.up) << p.up;
    }

    // A docked vessel is not placed; deleting one side frees the other's port at once.
    ASSERT_TRUE(world->Dock(a, 0, b, 0, &error));
    EXPECT_FALSE(world->Place(b, a, _V(5, 0, 0), &error));
    EXPECT_NE(error.find("docked"), std::string::npos);
    oapiDeleteVessel(b);
    EXPECT_EQ(va->GetDockStatus(va->GetDockHandle(0)), nullptr);
}

TEST_F(PhysicsTest, AttitudeAnglesAndMatrixRoundTrip) {
    const VECTOR3 cases[] = {{0, 0, 0},        {0.3, 0, 0},      {0, 0.7, 0},      {0, 0, -1.2},
                             {0.5, -0.4, 2.5}, {-2.9, 1.2, 0.1}, {3.0, -1.5, -3.0}};
    int i = 0;
    for (const VECTOR3& arot : cases) {
        std::string name = "v" + std::to_string(i++);
        Flying(name, "Probe", {0, 100, 0}, arot);
        VESSEL* v = Iface(name);
        VESSELSTATUS st;
        v->GetStatus(st);
        MATRIX3 R;
        v->GetRotationMatrix(R);
        // The matrix is orthonormal, and the angles come back.
        VECTOR3 x, y, z;
        v->GlobalRot(_V(1, 0, 0), x);
        v->GlobalRot(_V(0, 1, 0), y);
        v->GlobalRot(_V(0, 0, 1), z);
        EXPECT_NEAR(x.x * y.x + x.y * y.y + x.z * y.z, 0, 1e-12);
        EXPECT_NEAR(z.x * z.x + z.y * z.y + z.z * z.z, 1, 1e-12);
        EXPECT_NEAR(st.arot.x, arot.x, 1e-12) << name;
        EXPECT_NEAR(st.arot.y, arot.y, 1e-12) << name;
        EXPECT_NEAR(st.arot.z, arot.z, 1e-12) << name;
        // Global2Local undoes Local2Rel.
        VECTOR3 p{1.5, -2, 3}, g, back;
        v->Local2Rel(p, g);
        v->Global2Local(g, back);
        EXPECT_NEAR(back.x, p.x, 1e-12);
        EXPECT_NEAR(back.y, p.y, 1e-12);
        EXPECT_NEAR(back.z, p.z, 1e-12);
        // Setting the matrix read gives the same angles.
        v->SetRotationMatrix(R);
        v->GetStatus(st);
        EXPECT_NEAR(st.arot.y, arot.y, 1e-12);
    }
    // A turn about y alone is a heading: 90 degrees faces +x.
    Flying("h", "Probe", {0, 100, 0}, {0, kPi / 2, 0});
    VECTOR3 fwd;
    Iface("h")->GlobalRot(_V(0, 0, 1), fwd);
    EXPECT_NEAR(fwd.x, 1, 1e-12);
    EXPECT_NEAR(S("h").heading, 90, 1e-9);
}

TEST_F(PhysicsTest, HorizonAirspeedIsTheVelocityTurnedByTheHeading) {
    world->SetFocus(Landed("a", "Probe", 0, 0, 90));
    world->SetMainThrottle(1);
    RunFor(1);
    VESSEL* v = Iface("a");
    VECTOR3 h, own;
    v->GetHorizonAirspeedVector(h);
    ASSERT_TRUE(oapiGetFocusShipAirspeedVector(&own));
    EXPECT_NEAR(h.z, v->GetAirspeed(), 1e-9);  // forward, though the motion is along +x
    EXPECT_NEAR(h.x, 0, 1e-9);
    EXPECT_NEAR(own.z, v->GetAirspeed(), 1e-9);
}

}  // namespace
