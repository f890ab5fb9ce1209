// Module entry points, the vehicle's physical definition, its animations' set-up, scenario
// lines, the message line and the sound set-up after creation.
#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/standing_probe.h"
#include "tests/vessel/vessel_world.h"

namespace vesseltest {
namespace {

TEST(ModuleEntry, VersionIsTheBuildDateAndStable) {
    const int first = GetModuleVersion();
    EXPECT_EQ(first, Date2Int("Apr 25 2006"));
    EXPECT_EQ(first, 60425);
    EXPECT_EQ(GetModuleVersion(), first);
}

TEST(ModuleEntry, ExitWithNullDoesNothing) {
    ovcExit(nullptr);
    SUCCEED();
}

TEST(Definition, ThrustersDockAttachmentAndAnimationsAsDefined) {
    VesselWorld w;
    OBJHANDLE h = w.Create("Rover1");
    const sim::VesselState s = w.world->State(h);

    // Six thrusters, held at zero from the start: the engine is off.
    ASSERT_EQ(s.thrusters.size(), 6u);
    for (const sim::ThrusterState& t : s.thrusters) {
        EXPECT_EQ(t.max, 0);
        EXPECT_EQ(t.level, 0);
    }
    ASSERT_EQ(s.docks.size(), 1u);
    EXPECT_EQ(s.docks[0], "");
    ASSERT_EQ(s.animations.size(), 10u);
    for (double state : s.animations) EXPECT_EQ(state, 0);

    const sim::AttachmentState* btm = nullptr;
    for (const sim::AttachmentState& a : s.attachments) {
        if (a.name == "BTM") btm = &a;
    }
    ASSERT_NE(btm, nullptr);
    EXPECT_TRUE(btm->toParent);
    EXPECT_EQ(btm->pos.y, -2.58);
    EXPECT_EQ(btm->dir.y, 1);
    EXPECT_EQ(btm->rot.z, 1);

    const sim::detail::Vessel& v = VesselWorld::Host(h);
    ASSERT_EQ(v.docks.size(), 1u);
    EXPECT_TRUE(v.docks[0]->ids);
    EXPECT_EQ(v.docks[0]->idsChannel, 8);
    EXPECT_TRUE(v.transponder);
    ASSERT_EQ(v.tanks.size(), 1u);
    EXPECT_EQ(v.tanks[0]->maxMass, 300);
    for (const auto& t : v.thrusters) EXPECT_EQ(t->tank, v.tanks[0].get());
    ASSERT_EQ(v.meshes.size(), 1u);
    EXPECT_EQ(v.meshes[0].mesh->name, "VORLIX1");
    EXPECT_EQ(v.meshes[0].visibility, 3);
}

// The two turning groups push with equal and opposite forces: no net force, a torque about the
// vertical axis only, in opposite senses; the drive groups push along +z and -z. The engine
// runs, so that the thrusters have their maximum thrusts.
TEST(Definition, ThrusterGroupsTurnWithoutNetForceAndDriveAlongZ) {
    VesselWorld w;
    OBJHANDLE h = w.Create("Rover1");
    const sim::detail::Vessel& v = VesselWorld::Host(h);
    w.Vehicle(h)->engineOff = 0;
    w.world->Step();

    struct Push {
        VECTOR3 force{0, 0, 0}, torque{0, 0, 0};
        int count = 0;
    };
    auto push = [&](THGROUP_TYPE type) {
        Push p;
        for (const auto& g : v.groups) {
            if (g->type != type) continue;
            for (const sim::detail::Thruster* t : g->thrusters) {
                const VECTOR3 f = sim::detail::Scale(t->dir, t->max0);
                p.force = sim::detail::Add(p.force, f);
                p.torque = sim::detail::Add(p.torque, sim::detail::Cross(t->pos, f));
                ++p.count;
            }
        }
        return p;
    };

    const Push left = push(THGROUP_ATT_YAWLEFT);
    const Push right = push(THGROUP_ATT_YAWRIGHT);
    for (const Push& p : {left, right}) {
        EXPECT_EQ(p.count, 2);
        EXPECT_EQ(p.force.x, 0);
        EXPECT_EQ(p.force.y, 0);
        EXPECT_EQ(p.force.z, 0);
        EXPECT_EQ(p.torque.x, 0);
        EXPECT_EQ(p.torque.z, 0);
        EXPECT_NE(p.torque.y, 0);
    }
    EXPECT_EQ(left.torque.y, -right.torque.y);

    const Push main = push(THGROUP_MAIN);
    const Push retro = push(THGROUP_RETRO);
    EXPECT_EQ(main.count, 1);
    EXPECT_GT(main.force.z, 0);
    EXPECT_EQ(retro.count, 1);
    EXPECT_LT(retro.force.z, 0);
}

TEST(Definition, MomentScalesOnlyFromFlightModelOne) {
    struct Case {
        int flightModel;
        double expected;
    };
    for (const Case& c : {Case{0, 0.0}, Case{1, 0.0001}, Case{2, 0.0001}}) {
        SCOPED_TRACE(c.flightModel);
        WorldSetup setup;
        setup.flightModel = c.flightModel;
        VesselWorld w(setup);
        const sim::detail::Vessel& v = VesselWorld::Host(w.Create("Rover1"));
        EXPECT_EQ(v.pitchMomentScale, c.expected);
        EXPECT_EQ(v.bankMomentScale, c.expected);
    }
}

TEST(Definition, ClassSetUpEmptiesTheMessageAndDefinesTenAnimationsInOrder) {
    VesselWorld w;
    KESTREX1* k = w.Vehicle(w.Create("Rover1"));
    EXPECT_STREQ(k->message, "");
    const UINT ids[] = {k->animTurret,           k->animGun,        k->animLaserBeam,
                        k->animLeverLeft,        k->animLeverRight, k->animHatch,
                        k->animWheelsRight,      k->animWheelsLeft, k->animWheelsRightReverse,
                        k->animWheelsLeftReverse};
    for (UINT i = 0; i < 10; ++i) EXPECT_EQ(ids[i], i);
}

// Shared transforms are built with the first vessel and reused; each vessel owns its gun and
// beam transforms, which hang below the turret's component.
TEST(Animations, SharedTransformsBuiltOnceAndGunAndBeamPerVessel) {
    VesselWorld w;
    KESTREX1* a = w.Vehicle(w.Create("Rover1"));
    const KestrexSharedTransforms first = KestrexSharedAnimationTransforms();
    KESTREX1* b = w.Vehicle(w.Create("Rover2"));
    const KestrexSharedTransforms& second = KestrexSharedAnimationTransforms();

    EXPECT_EQ(first.turret, second.turret);
    EXPECT_EQ(first.leverLeft, second.leverLeft);
    EXPECT_EQ(first.leverRight, second.leverRight);
    EXPECT_EQ(first.hatch, second.hatch);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(first.wheels[i], second.wheels[i]);

    EXPECT_NE(a->gunTransform.get(), b->gunTransform.get());
    EXPECT_NE(a->beamTransform.get(), b->beamTransform.get());

    // Each vessel's components use the shared turret and its own gun and beam.
    for (KESTREX1* k : {a, b}) {
        const sim::detail::Vessel& v = VesselWorld::Host(k->GetHandle());
        const auto& turret = v.animations[k->animTurret].components;
        const auto& gun = v.animations[k->animGun].components;
        const auto& beam = v.animations[k->animLaserBeam].components;
        ASSERT_EQ(turret.size(), 1u);
        ASSERT_EQ(gun.size(), 1u);
        ASSERT_EQ(beam.size(), 1u);
        EXPECT_EQ(turret[0]->transform, second.turret);
        EXPECT_EQ(gun[0]->transform, k->gunTransform.get());
        EXPECT_EQ(gun[0]->parent, turret[0]);
        EXPECT_EQ(beam[0]->transform, k->beamTransform.get());
        EXPECT_EQ(beam[0]->parent, gun[0]);
        EXPECT_EQ(v.animations[k->animWheelsLeftReverse].components.size(), 8u);
    }
}

TEST(Animations, TransformValues) {
    VesselWorld w;
    KESTREX1* k = w.Vehicle(w.Create("Rover1"));
    const KestrexSharedTransforms& s = KestrexSharedAnimationTransforms();
    EXPECT_EQ(s.turret->angle, static_cast<float>(360 * 0.017453292519943278));
    EXPECT_EQ(k->gunTransform->angle, static_cast<float>(-50 * 0.017453292519943278));
    EXPECT_EQ(s.hatch->angle, static_cast<float>(-40 * 0.017453292519943278));
    EXPECT_EQ(k->beamTransform->shift.z, 2);
    EXPECT_EQ(k->beamTransform->grp[0], 146u);
    // The left reverse wheels take their reference x from wheel 1 alone: 5, then -5.
    EXPECT_EQ(s.wheels[24]->ref.x, 5);
    EXPECT_EQ(s.wheels[25]->ref.x, -5);
    EXPECT_EQ(s.wheels[16]->ref.x, -5);
    EXPECT_EQ(s.wheels[16]->angle, static_cast<float>(-360 * 0.017453292519943278));
    EXPECT_EQ(s.wheels[15]->grp[0], 103u);
    EXPECT_EQ(s.wheels[15]->ref.z, -2.667);
}

// A deleted vessel takes its own transforms with it and leaves the shared ones to the others.
TEST(Animations, DeletingOneVesselLeavesTheOthersAnimations) {
    VesselWorld w;
    OBJHANDLE a = w.Create("Rover1");
    OBJHANDLE b = w.Create("Rover2");
    ASSERT_TRUE(w.world->DeleteVessel(a));
    w.world->Step();
    KESTREX1* k = w.Vehicle(b);
    const sim::detail::Vessel& v = VesselWorld::Host(b);
    EXPECT_EQ(v.animations[k->animTurret].components[0]->transform,
              KestrexSharedAnimationTransforms().turret);
    EXPECT_EQ(KestrexSharedAnimationTransforms().turret->grp[1], 116u);
}

// Scenario lines that the crew client does not take reach the host's parser.
TEST(ScenarioState, HostLinesReachTheHostAndNothingElseIsSaved) {
    VesselWorld w;
    const std::vector<std::string> lines = {"STATUS Landed", "POS 10 20", "HEADING 90"};
    OBJHANDLE h = w.Create("Rover1", &lines);
    const sim::VesselState s = w.world->State(h);
    EXPECT_NEAR(s.heading, 90, 1e-9);
    EXPECT_NEAR(s.pos.x, 10, 1e-9);
    EXPECT_NEAR(s.pos.z, 20, 1e-9);
    for (const std::string& warning : w.sink.warnings) {
        EXPECT_EQ(warning.find("scenario line"), std::string::npos) << warning;
    }

    // Motions and the engine are not saved: a loaded vessel starts at rest, engine off.
    KESTREX1* k = w.Vehicle(h);
    k->hatchState = 1;
    k->turretPos = 0.3;
    k->engineOff = 0;
    const std::vector<std::string> saved = w.world->SaveLines(h);
    OBJHANDLE again = w.Create("Rover2", &saved);
    KESTREX1* loaded = w.Vehicle(again);
    EXPECT_EQ(loaded->hatchState, 0);
    EXPECT_EQ(loaded->turretPos, 0);
    EXPECT_EQ(loaded->engineOff, 1);
}

// Each vessel has its own message; only the focused one's shows, and losing the focus clears
// the host line.
TEST(MessageLine, OnlyTheFocusedVesselsTextShows) {
    VesselWorld w;
    OBJHANDLE a = w.Create("Rover1");
    OBJHANDLE b = w.Create("Rover2");
    std::strcpy(w.Vehicle(a)->MessageBuffer(), "alpha");
    std::strcpy(w.Vehicle(b)->MessageBuffer(), "beta");

    w.world->SetFocus(a);
    w.world->Step();
    EXPECT_STREQ(w.world->DebugLine(), "alpha");

    w.world->SetFocus(b);
    EXPECT_STREQ(w.world->DebugLine(), "");
    w.world->Step();
    EXPECT_STREQ(w.world->DebugLine(), "beta");

    w.world->SetFocus(a);
    w.world->Step();
    EXPECT_STREQ(w.world->DebugLine(), "alpha");
    EXPECT_STREQ(w.Vehicle(b)->message, "beta");
}

// Focus moving to a vessel of another class (an astronaut, which has no message line of its
// own) clears the host line all the same.
TEST(MessageLine, FocusMovingToAnotherClassClearsTheLine) {
    VesselWorld w;
    w.world->RegisterClass("Probe", kestrex::test::StandingProbeInit,
                           kestrex::test::StandingProbeExit);
    OBJHANDLE rover = w.Create("Rover1");
    OBJHANDLE astronaut = w.MustCreate("UMmu_Ivan_Selby", "Probe");
    std::strcpy(w.Vehicle(rover)->MessageBuffer(), "alpha");
    w.world->SetFocus(rover);
    w.world->Step();
    ASSERT_STREQ(w.world->DebugLine(), "alpha");

    w.world->SetFocus(astronaut);
    EXPECT_STREQ(w.world->DebugLine(), "");
    w.world->Step();
    EXPECT_STREQ(w.world->DebugLine(), "");
}

// A message longer than the host line is cut to the line's capacity and terminated.
TEST(MessageLine, LongTextIsCutToTheHostLine) {
    VesselWorld w;
    OBJHANDLE a = w.Create("Rover1");
    KESTREX1* k = w.Vehicle(a);
    std::memset(k->message, 'x', MESSAGE_LINE_SIZE - 1);
    k->message[MESSAGE_LINE_SIZE - 1] = '\0';
    w.world->SetFocus(a);
    w.world->Step();
    EXPECT_EQ(std::strlen(w.world->DebugLine()), static_cast<size_t>(OAPI_DEBUG_CAPACITY - 1));
    EXPECT_EQ(std::string(w.world->DebugLine()), std::string(OAPI_DEBUG_CAPACITY - 1, 'x'));
}

// After creation each vehicle connects to the sound add-on, loads its three waves and sets the
// add-on's options for it to 0.
TEST(SoundSetUp, WavesLoadedAndOptionsSetAfterCreation) {
    VesselWorld w(WithSound());
    KESTREX1* k = w.Vehicle(w.Create("Rover1"));
    EXPECT_EQ(k->soundId, 3);
    HMODULE library = GetModuleHandleA("OrbiterSound.dll");
    ASSERT_NE(library, nullptr);
    auto setUp = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "FakeSoundSetUp")));
    ASSERT_NE(setUp, nullptr);
    EXPECT_EQ(std::string(setUp()),
              "load 3 1 Sound\\Vessel\\KESTREX\\Tank-go.wav 4\n"
              "load 3 2 Sound\\Vessel\\KESTREX\\Tank-start.wav 4\n"
              "load 3 4 Sound\\Vessel\\KESTREX\\LASER.wav 4\n"
              "option 3 5 0\noption 3 6 0\noption 3 7 0\noption 3 1 0\n"
              "option 3 13 0\noption 3 14 0\noption 3 16 0\noption 3 17 0\n");
}

}  // namespace
}  // namespace vesseltest
