// The vessel operations: thrusters and groups, attachments, animations, meshes and the host's
// own scenario lines.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "tests/host/probe.h"
#include "tests/support/host_fixture.h"

namespace {

class VesselApiTest : public kestrex::test::HostTest {
protected:
    void SetUp() override {
        probe::PostStepHook() = nullptr;
        world->RegisterClass("Probe", probe::Init, probe::Exit);
    }
    probe::Probe* P(const std::string& name) { return static_cast<probe::Probe*>(Iface(name)); }
};

bool SameBits(const VECTOR3& a, const VECTOR3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Same(const VECTOR3& a, const VECTOR3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

TEST_F(VesselApiTest, ThrusterLevelsClampAndForeignHandlesAreIgnored) {
    Create("a", "Probe");
    Create("b", "Probe");
    probe::Probe* a = P("a");
    probe::Probe* b = P("b");
    const double levels[][2] = {{0.5, 0.5}, {1.7, 1.0}, {-0.2, 0.0}};
    for (const auto& l : levels) {
        a->SetThrusterLevel(a->forward, l[0]);
        EXPECT_EQ(a->GetThrusterLevel(a->forward), l[1]);
    }
    // b's thruster through a's interface: not a's, so nothing happens.
    b->SetThrusterLevel(b->forward, 0.25);
    a->SetThrusterLevel(b->forward, 1.0);
    a->SetThrusterMax0(b->forward, 0);
    EXPECT_EQ(b->GetThrusterLevel(b->forward), 0.25);
    EXPECT_EQ(a->GetThrusterLevel(b->forward), 0.0);
    EXPECT_EQ(world->State(Find("b")).thrusters[0].max, 2000);

    a->SetThrusterGroupLevel(THGROUP_ATT_YAWLEFT, 2.0);
    sim::VesselState s = world->State(Find("a"));
    ASSERT_EQ(s.thrusters.size(), 5u);
    EXPECT_EQ(s.thrusters[0].level, 0.0);  // forward is not a yaw thruster
    EXPECT_EQ(s.thrusters[1].level, 1.0);
    EXPECT_EQ(s.thrusters[2].level, 1.0);
    EXPECT_EQ(s.thrusters[3].level, 0.0);
}

TEST_F(VesselApiTest, AttachmentsKeepIdsAndVectorsExactlyAlsoForOtherModules) {
    Create("a", "Probe");
    VESSEL* a = Iface("a");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const VECTOR3 pos{-0.0, 1e-310, 0.1 + 0.2}, dir{nan, -1e308, 3}, rot{1.0 / 3, 7, -2.5e-17};
    const char* oddId = "U-Mm \t\x7f\xc3\xa9 a rather long identifier of many characters";
    ATTACHMENTHANDLE c0 = a->CreateAttachment(false, pos, dir, rot, "UMmu");
    ATTACHMENTHANDLE p0 = a->CreateAttachment(true, _V(0, 0, 0), _V(0, 1, 0), _V(0, 0, 1), oddId);
    ATTACHMENTHANDLE c1 = a->CreateAttachment(false, _V(1, 1, 1), _V(0, 1, 0), _V(0, 0, 1), "");
    EXPECT_EQ(a->AttachmentCount(false), 2u);
    EXPECT_EQ(a->AttachmentCount(true), 1u);
    EXPECT_EQ(a->GetAttachmentHandle(false, 0), c0);
    EXPECT_EQ(a->GetAttachmentHandle(false, 1), c1);
    EXPECT_EQ(a->GetAttachmentHandle(true, 0), p0);
    EXPECT_EQ(a->GetAttachmentHandle(true, 1), nullptr);

    // Another module reads them through the vessel list.
    VESSEL* other = oapiGetVesselInterface(oapiGetVesselByIndex(0));
    ASSERT_EQ(other, a);
    VECTOR3 p, d, r;
    other->GetAttachmentParams(other->GetAttachmentHandle(false, 0), p, d, r);
    EXPECT_TRUE(SameBits(p, pos));
    EXPECT_TRUE(SameBits(d, dir));
    EXPECT_TRUE(SameBits(r, rot));
    EXPECT_STREQ(other->GetAttachmentId(other->GetAttachmentHandle(true, 0)), oddId);
    EXPECT_STREQ(other->GetAttachmentId(c1), "");

    a->SetAttachmentParams(c0, rot, pos, dir);
    other->GetAttachmentParams(c0, p, d, r);
    EXPECT_TRUE(SameBits(p, rot));
    EXPECT_TRUE(SameBits(d, pos));
    EXPECT_TRUE(SameBits(r, dir));

    // The state lists both kinds in creation order.
    sim::VesselState s = world->State(Find("a"));
    ASSERT_EQ(s.attachments.size(), 3u);
    EXPECT_FALSE(s.attachments[0].toParent);
    EXPECT_TRUE(s.attachments[1].toParent);
    EXPECT_EQ(s.attachments[2].id, 2);
}

// Shared like a module's transforms: the host keeps the pointers.
const double kPi = 3.14159265358979323846;
UINT turretGroups[] = {1};
UINT gunGroups[] = {2};
UINT beamGroups[] = {3};
MGROUP_ROTATE turret(0, turretGroups, 1, _V(0, 0, 0), _V(0, 1, 0), static_cast<float>(2 * kPi));
MGROUP_ROTATE gun(0, gunGroups, 1, _V(0, 1, 0), _V(1, 0, 0), static_cast<float>(kPi / 2));
MGROUP_TRANSLATE beam(0, beamGroups, 1, _V(0, 0, 2));

TEST_F(VesselApiTest, AnimationChildrenAreCarriedByTheirParents) {
    OBJHANDLE h = Create("a", "Probe");
    VESSEL* v = Iface("a");
    UINT aTurret = v->CreateAnimation(0);
    UINT aGun = v->CreateAnimation(0);
    UINT aBeam = v->CreateAnimation(0);
    EXPECT_EQ(aTurret, 0u);
    EXPECT_EQ(aBeam, 2u);
    ANIMATIONCOMPONENT_HANDLE ct = v->AddAnimationComponent(aTurret, 0, 1, &turret);
    ANIMATIONCOMPONENT_HANDLE cg = v->AddAnimationComponent(aGun, 0, 1, &gun, ct);
    ASSERT_NE(v->AddAnimationComponent(aBeam, 0, 1, &beam, cg), nullptr);
    EXPECT_EQ(v->AddAnimationComponent(7, 0, 1, &beam), nullptr);  // no such animation

    struct Case {
        double turret, gun, beam;
        UINT group;
        VECTOR3 point, expected;
    } cases[] = {
        // At rest everything is as modelled.
        {0, 0, 0, 3, {0, 1, 1}, {0, 1, 1}},
        // The beam slides forward along z.
        {0, 0, 1, 3, {0, 1, 1}, {0, 1, 3}},
        // The gun raises the (slid) beam: a quarter turn about x through (0, 1, 0).
        {0, 1, 1, 3, {0, 1, 1}, {0, -2, 0}},
        // Half a turn of the turret carries gun and beam round.
        {0.5, 0, 0, 2, {1, 1, 1}, {-1, 1, -1}},
        {0.5, 0, 1, 3, {0, 1, 1}, {0, 1, -3}},
        {1, 0, 1, 3, {0, 1, 1}, {0, 1, 3}},
        // Fractions clamp to the component's range.
        {0, 2, 0, 2, {0, 1, 1}, {0, 0, 0}},
        {0, -1, 0, 2, {0, 1, 1}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(v->SetAnimation(aTurret, c.turret));
        v->SetAnimation(aGun, c.gun);
        v->SetAnimation(aBeam, c.beam);
        VECTOR3 p = sim::GroupPoint(h, 0, c.group, c.point);
        EXPECT_NEAR(p.x, c.expected.x, 1e-6) << c.turret << " " << c.gun << " " << c.beam;
        EXPECT_NEAR(p.y, c.expected.y, 1e-6) << c.turret << " " << c.gun << " " << c.beam;
        EXPECT_NEAR(p.z, c.expected.z, 1e-6) << c.turret << " " << c.gun << " " << c.beam;
    }
    EXPECT_FALSE(v->SetAnimation(3, 0.5));
    v->SetAnimation(aGun, 1.25);  // kept as given
    EXPECT_EQ(world->State(h).animations[aGun], 1.25);
}

TEST_F(VesselApiTest, MeshesAreSharedByNameAndAMissingOneIsAWarning) {
    WriteFile("Meshes/Box.msh", "MSHX1\n");
    Create("a", "Probe");
    VESSEL* v = Iface("a");
    MESHHANDLE box = oapiLoadMeshGlobal("Box");
    EXPECT_EQ(oapiLoadMeshGlobal("Box"), box);
    EXPECT_TRUE(sink.warnings.empty());
    MESHHANDLE missing = oapiLoadMeshGlobal("Nothing");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(HasWarningContaining("Nothing"));
    EXPECT_EQ(v->AddMesh(box), 0u);
    EXPECT_EQ(v->AddMesh(missing), 1u);
    v->SetMeshVisibilityMode(1, MESHVIS_ALWAYS);
}

// Every number saved reads back as the number the host holds, in its shortest form: a number
// read in goes out as it came (an angle or a level too, which the host keeps in other units),
// and loading the saved lines and saving again gives the same lines.
TEST_F(VesselApiTest, HostLinesSaveAsExactlyTheNumbersTheyHold) {
    struct Case {
        std::vector<std::string> lines, saved;
    };
    const Case cases[] = {
        {{"STATUS Landed", "POS 12.5 -3.25", "HEADING 359.9999999", "PRPLEVEL 0:0.3"},
         {"STATUS Landed", "POS 12.5 -3.25", "HEADING 359.9999999", "PRPLEVEL 0:0.3"}},
        {{"STATUS Landed", "POS -2.5e-7 -98765.4321098765", "HEADING 84.077132"},
         {"STATUS Landed", "POS -2.5e-07 -98765.4321098765", "HEADING 84.077132", "PRPLEVEL 0:1"}},
        {{"STATUS Flying", "RPOS 0.000000123456789 2.58 -98765.4321098765", "RVEL 0.1 -2 0.3",
          "AROT 10 -20 170", "VROT 0 5 -0.000001", "PRPLEVEL 0:0"},
         {"STATUS Flying", "RPOS 1.23456789e-07 2.58 -98765.4321098765", "RVEL 0.1 -2 0.3",
          "AROT 10 -20 170", "VROT 0 5 -1e-06", "PRPLEVEL 0:0"}},
        // An attitude given by a heading alone is saved as the angles of that attitude.
        {{"STATUS Flying", "RPOS 0 50 0", "HEADING 90"},
         {"STATUS Flying", "RPOS 0 50 0", "RVEL 0 0 0", "AROT 0 90 0", "VROT 0 0 0",
          "PRPLEVEL 0:1"}},
        // A force the module added for the next step, pending at the save.
        {{"STATUS Landed", "POS 0 0", "ADDFORCE 0 0 -9000 0 1e-3 0"},
         {"STATUS Landed", "POS 0 0", "HEADING 0", "ADDFORCE 0 0 -9000 0 0.001 0", "PRPLEVEL 0:1"}},
        {{"STATUS Landed", "POS 1e300 -1234567890123.25", "HEADING 0"},
         {"STATUS Landed", "POS 1e+300 -1234567890123.25", "HEADING 0", "PRPLEVEL 0:1"}},
        {{"STATUS Flying", "RPOS 999999999.9999996 1e15 -7", "RVEL 1e308 -1e308 -0", "AROT 0 0 0",
          "VROT 1234567890123.4 -3e300 1.7976931348623157e308"},
         {"STATUS Flying", "RPOS 999999999.9999996 1e+15 -7", "RVEL 1e+308 -1e+308 0",
          // Two numbers give the same host value here: the one nearest the quotient.
          "AROT 0 0 0", "VROT 1234567890123.4 -3e+300 1.7976931348623155e+308", "PRPLEVEL 0:1"}},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "v" + std::to_string(i++);
        OBJHANDLE h = Create(name, "Probe", &c.lines);
        EXPECT_EQ(world->SaveLines(h), c.saved) << name;
        OBJHANDLE again = Create(name + "b", "Probe", &c.saved);
        EXPECT_EQ(world->SaveLines(again), c.saved) << name;
        const sim::VesselState first = world->State(h), second = world->State(again);
        EXPECT_TRUE(Same(first.pos, second.pos) && Same(first.vel, second.vel)) << name;
        EXPECT_EQ(first.heading, second.heading) << name;
    }
    EXPECT_TRUE(sink.warnings.empty());
}

// A vessel moving on the ground saves its velocity and rotation beside its place and heading,
// and its copy loaded from those lines goes on exactly as it does: driving ahead, turning,
// coasting, and in the step it touched down in (the fall's speed and rotation still in it,
// which the next step takes out). At rest it saves its place and heading only.
TEST_F(VesselApiTest, AVesselMovingOnTheGroundGoesOnFromItsSave) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::function<void(probe::Probe*)> drive;  // before the steps up to the save
        int steps;
    };
    const Case cases[] = {
        {"driving",
         {"STATUS Landed", "POS 3 4", "HEADING 30"},
         [](probe::Probe* p) { p->SetThrusterLevel(p->forward, 1); },
         40},
        {"turning",
         {"STATUS Landed", "POS 3 4", "HEADING 300"},
         [](probe::Probe* p) {
             p->SetThrusterLevel(p->forward, 1);
             p->SetThrusterGroupLevel(THGROUP_ATT_YAWLEFT, 1);
         },
         30},
        {"touching down",
         {"STATUS Flying", "RPOS 0 1.9 0", "RVEL 2 -3 1", "AROT 3 40 -2", "VROT 10 20 -15"},
         {},
         -1},
    };
    for (const Case& c : cases) {
        MakeWorld();
        SetUp();
        OBJHANDLE h = Create("a", "Probe", &c.lines);
        if (c.drive) c.drive(P("a"));
        if (c.steps > 0) {
            Steps(c.steps);
        } else {
            while (!world->State(h).groundContact) Steps(1);
        }
        P("a")->SetThrusterLevel(P("a")->forward, 0);
        P("a")->SetThrusterGroupLevel(THGROUP_ATT_YAWLEFT, 0);
        const std::vector<std::string> saved = world->SaveLines(h);
        ASSERT_EQ(saved[0], "STATUS Landed") << c.what;
        ASSERT_TRUE(saved[3].rfind("RVEL ", 0) == 0 && saved[4].rfind("VROT ", 0) == 0)
            << c.what << ": " << saved[3];
        OBJHANDLE copy = Create("b", "Probe", &saved);
        EXPECT_EQ(world->SaveLines(copy), saved) << c.what;
        for (int step = 0; step < 100; ++step) {
            const sim::VesselState s = world->State(h), t = world->State(copy);
            ASSERT_TRUE(SameBits(s.pos, t.pos) && SameBits(s.vel, t.vel) &&
                        s.heading == t.heading && s.groundContact == t.groundContact)
                << c.what << " at step " << step << ": " << s.pos.x << " " << t.pos.x;
            Steps(1);
        }
        ASSERT_LT(world->State(h).pos.x, 1e9);
    }
    // Come to rest: no motion lines, as before.
    for (int step = 0; step < 2000 && world->SaveLines(Find("a")).size() != 4; ++step) Steps(1);
    const std::vector<std::string> rest = world->SaveLines(Find("a"));
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest[3].rfind("PRPLEVEL ", 0), 0u);
}

TEST_F(VesselApiTest, DockInfoIsSavedAndAppliedOnceEveryVesselExists) {
    // The flying one comes first in the list; the landed one stays where it stands.
    std::vector<std::string> b = {"STATUS Flying", "RPOS 0 9 0", "DOCKINFO 0:0,a"};
    std::vector<std::string> a = {"STATUS Landed", "POS 4 5", "DOCKINFO 0:0,b"};
    OBJHANDLE hb = Create("b", "Probe", &b);
    OBJHANDLE ha = Create("a", "Probe", &a);
    std::string error;
    ASSERT_TRUE(world->ApplyPendingDocks(&error)) << error;
    EXPECT_EQ(world->State(ha).pos.x, 4);
    EXPECT_EQ(world->State(ha).pos.y, 1);
    EXPECT_TRUE(world->State(ha).groundContact);
    EXPECT_NEAR(world->State(hb).pos.y, 3, 1e-12);
    Steps(50);
    EXPECT_NEAR(world->State(hb).pos.y, 3, 1e-9);  // held up there by a
    EXPECT_EQ(world->State(ha).docks, std::vector<std::string>{"b"});
    EXPECT_EQ(world->State(hb).docks, std::vector<std::string>{"a"});
    std::vector<std::string> saved = world->SaveLines(ha);
    EXPECT_EQ(saved.back(), "DOCKINFO 0:0,b");

    std::vector<std::string> c = {"DOCKINFO 0:0,nobody"};
    Create("c", "Probe", &c);
    EXPECT_FALSE(world->ApplyPendingDocks(&error));
    EXPECT_NE(error.find("nobody"), std::string::npos);
}

// A docked pair turns as one body: each saves the motion it really has (the same after a step
// as before it), and reading that back and saving again gives the same lines, whichever of the
// two comes first in the list (and so is the one placed onto the other's port when loaded).
TEST_F(VesselApiTest, DockedPairSavesTheMotionItHasAndReadsItBack) {
    const std::vector<std::string> spinning = {"STATUS Flying", "RPOS 0 100 0", "VROT 5 0 0",
                                               "DOCKINFO 0:0,b"};
    const std::vector<std::string> still = {"STATUS Flying", "RPOS 0 100 20"};
    for (bool spinningFirst : {true, false}) {
        // Creates the pair from their lines in the given order, docked; their saved lines.
        auto load = [&](const std::vector<std::string>& a, const std::vector<std::string>& b) {
            MakeWorld();
            SetUp();
            if (spinningFirst) Create("a", "Probe", &a);
            Create("b", "Probe", &b);
            if (!spinningFirst) Create("a", "Probe", &a);
            std::string error;
            EXPECT_TRUE(world->ApplyPendingDocks(&error)) << error;
            return std::vector<std::vector<std::string>>{world->SaveLines(Find("a")),
                                                         world->SaveLines(Find("b"))};
        };
        auto vrot = [](const std::vector<std::string>& lines) {
            for (const std::string& l : lines) {
                if (l.compare(0, 5, "VROT ") == 0) return l;
            }
            return std::string();
        };
        const auto first = load(spinning, still);
        EXPECT_EQ(vrot(first[0]), "VROT 5 0 0") << spinningFirst;
        EXPECT_EQ(vrot(first[1]), "VROT -5 0 0") << spinningFirst;
        Steps(1);
        EXPECT_EQ(vrot(world->SaveLines(Find("a"))), vrot(first[0])) << spinningFirst;
        EXPECT_EQ(vrot(world->SaveLines(Find("b"))), vrot(first[1])) << spinningFirst;
        EXPECT_EQ(load(first[0], first[1]), first) << spinningFirst;
    }
}

TEST_F(VesselApiTest, UnknownAndMalformedLinesAreWarnedAndSkipped) {
    // Numbers by the script's rule: plain decimals, no hexadecimal, inf or nan.
    std::vector<std::string> lines = {"STATUS Landed", "POS 4 5",           "WIBBLE 1 2",
                                      "POS x y",       "AROT 1 2",          "PRPLEVEL 0-1",
                                      "POS 0x10 0",    "HEADING inf",       "PRPLEVEL +0:0.5",
                                      "POS 1e999 0",   "STATUS Flying junk"};
    OBJHANDLE h = Create("a", "Probe", &lines);
    EXPECT_TRUE(HasWarningContaining("a: unknown scenario line: WIBBLE 1 2"));
    for (size_t i = 3; i < lines.size(); ++i) {
        EXPECT_TRUE(HasWarningContaining("malformed scenario line: " + lines[i])) << lines[i];
    }
    EXPECT_EQ(world->State(h).pos.x, 4);  // the good lines still count
    EXPECT_EQ(world->State(h).heading, 0);
    EXPECT_TRUE(world->State(h).groundContact);  // still landed: the status line was skipped
}

// The saved heading of a landed vessel is written within 0..360, however it was given.
TEST_F(VesselApiTest, SavedHeadingStaysWithinAFullTurn) {
    const struct {
        const char* given;
        double saved;
    } cases[] = {{"270", 270}, {"-90", 270}, {"360", 0}, {"725.5", 5.5}, {"0", 0}};
    int i = 0;
    for (const auto& c : cases) {
        std::vector<std::string> lines = {"STATUS Landed", "POS 0 0",
                                          std::string("HEADING ") + c.given};
        OBJHANDLE h = Create("h" + std::to_string(i++), "Probe", &lines);
        std::vector<std::string> saved = world->SaveLines(h);
        ASSERT_GE(saved.size(), 3u);
        ASSERT_EQ(saved[2].rfind("HEADING ", 0), 0u) << saved[2];
        const double heading = std::atof(saved[2].c_str() + 8);
        EXPECT_GE(heading, 0.0) << c.given << ": " << saved[2];
        EXPECT_LT(heading, 360.0) << c.given << ": " << saved[2];
        EXPECT_NEAR(heading, c.saved, 1e-9) << c.given << ": " << saved[2];
    }
}

TEST_F(VesselApiTest, DefinitionValuesAndEmptyMass) {
    OBJHANDLE h = Create("a", "Probe");
    VESSEL* v = Iface("a");
    EXPECT_EQ(v->GetEmptyMass(), 1000);
    EXPECT_EQ(world->State(h).mass, 1100);  // with a full tank (-1 means full)
    oapiSetEmptyMass(h, oapiGetEmptyMass(h) + 74);
    EXPECT_EQ(v->GetEmptyMass(), 1074);
    EXPECT_STREQ(v->GetClassNameA(), "Probe");
    EXPECT_EQ(v->GetFlightModel(), 1);
    PROPELLANT_HANDLE half = v->CreatePropellantResource(50, 20);
    EXPECT_NE(half, nullptr);
    EXPECT_EQ(world->State(h).mass, 1074 + 100 + 20);
}

}  // namespace

// Handles and indices a vessel does not have are ignored and warned of, once per vessel and
// operation, naming both.
TEST_F(VesselApiTest, WhatAVesselDoesNotHaveIsWarnedOfOncePerVesselAndOperation) {
    Create("a", "Probe");
    Create("b", "Probe");
    probe::Probe* a = P("a");
    probe::Probe* b = P("b");
    ASSERT_TRUE(sink.warnings.empty());
    MGROUP_TRANSLATE shift(0, nullptr, 0, _V(0, 1, 0));
    VECTOR3 p{}, d{}, r{};
    struct Row {
        std::function<void(probe::Probe*)> call;
        std::string warning;  // after "vessel NAME: "
    } rows[] = {
        {[](probe::Probe* v) { v->SetAnimation(7, 1); },
         "SetAnimation: no animation 7 (it has 0); ignored"},
        {[&](probe::Probe* v) { v->AddAnimationComponent(3, 0, 1, &shift); },
         "AddAnimationComponent: no animation 3 (it has 0); ignored"},
        {[](probe::Probe* v) { v->SetThrusterLevel(nullptr, 1); },
         "SetThrusterLevel: a null thruster handle; ignored"},
        {[&](probe::Probe* v) { v->SetThrusterMax0(v == a ? b->forward : a->forward, 1); },
         "SetThrusterMax0: a thruster handle that is not its own; ignored"},
        {[](probe::Probe* v) { v->GetThrusterLevel(nullptr); },
         "GetThrusterLevel: a null thruster handle; ignored"},
        {[](probe::Probe* v) { v->SetThrusterGroupLevel(THGROUP_HOVER, 1); },
         "SetThrusterGroupLevel: no thruster group of type 2; ignored"},
        {[](probe::Probe* v) { v->SetMeshVisibilityMode(4, MESHVIS_ALWAYS); },
         "SetMeshVisibilityMode: no mesh 4 (it has 0); ignored"},
        {[](probe::Probe* v) { v->EnableIDS(nullptr, true); },
         "EnableIDS: a null docking port handle; ignored"},
        {[&](probe::Probe* v) { v->GetAttachmentParams(nullptr, p, d, r); },
         "GetAttachmentParams: a null attachment handle; ignored"},
    };
    for (const Row& row : rows) {
        sink.warnings.clear();
        row.call(a);
        row.call(a);  // the same operation again: said already
        row.call(b);  // another vessel: said for it too
        EXPECT_EQ(sink.warnings, (std::vector<std::string>{"vessel a: " + row.warning,
                                                           "vessel b: " + row.warning}));
    }
    // What the vessel has stays untouched, and is not warned of.
    sink.warnings.clear();
    a->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    a->SetThrusterLevel(a->forward, 0.5);
    EXPECT_EQ(world->State(Find("a")).thrusters[0].level, 0.5);
    EXPECT_EQ(world->State(Find("b")).thrusters[0].max, 2000);
    EXPECT_TRUE(sink.warnings.empty());
}

// The host's own inputs go only to the groups a vessel made: a vessel without a retro or
// hover group is not warned of them.
TEST_F(VesselApiTest, ThePilotsInputsWarnOfNothingTheVesselDidNotAskFor) {
    VESSELSTATUS status{};
    status.status = 1;
    status.eng_main = -0.5;  // retro, which a Probe has not
    status.eng_hovr = 0.5;
    OBJHANDLE h = Create("a", "Probe", nullptr, &status);
    world->SetFocus(h);
    world->SetRetroThrottle(1);
    world->SetMainThrottle(1);
    world->Step();
    EXPECT_TRUE(sink.warnings.empty()) << sink.warnings[0];
}

class Massless : public VESSEL2 {
public:
    Massless(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
};
// Its mass comes only from oapiSetEmptyMass, as the crew client's members add theirs.
class MassByHandle : public VESSEL2 {
public:
    MassByHandle(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkPostCreation() override { oapiSetEmptyMass(GetHandle(), 80); }
};

// A vessel that never sets its empty mass has none, which the host warns of once it is made;
// one whose mass comes from oapiSetEmptyMass (as the crew client adds its members) is not.
TEST_F(VesselApiTest, AVesselThatSetsNoMassIsWarnedOf) {
    world->RegisterClass(
        "Massless", [](OBJHANDLE h, int f) -> VESSEL* { return new Massless(h, f); },
        [](VESSEL* v) { delete v; });
    Create("m", "Massless");
    EXPECT_EQ(sink.warnings, (std::vector<std::string>{
                                 "vessel m (class Massless) sets no empty mass (SetEmptyMass): "
                                 "it is 0 kg"}));
    sink.warnings.clear();
    world->RegisterClass(
        "MassByHandle", [](OBJHANDLE h, int f) -> VESSEL* { return new MassByHandle(h, f); },
        [](VESSEL* v) { delete v; });
    Create("p", "Probe");
    Create("h", "MassByHandle");
    EXPECT_TRUE(sink.warnings.empty());
}
