// Members leaving a vehicle: EVA, ejection and transfer, their results, the astronaut's name and
// hand-over record, its placement, and the failures that keep the member aboard.
#include <cmath>
#include <functional>
#include <string>

#include "crew/spawn_results.h"
#include "tests/crew_move/crew_move_world.h"

namespace crewmove {
namespace {

// Both strings live at file scope because the case table stores their c_str() pointers, which must
// stay valid while the cases run.
const std::string kLongName39(39, 'x');
const std::string kLongName40(40, 'x');

// An own fixture type rather than an alias, so that these tests form their own suite and the setup
// functions in the case table can name it.
class Eva : public CrewMoveTest {};

// A second rover docked to Rover1's port, carrying these members; its airlock as asked.
KESTREX1* DockPartner(CrewMoveTest& t, KESTREX1* rover1, const std::string& name,
                      const std::vector<std::string>& crew, bool open);

// One row of the result table. The same row is run once through EvaMember and once through
// EjectMember, each time in a new world, so eva and eject hold the expected code for each route.
struct ResultCase {
    const char* what;
    std::function<void(Eva&, KESTREX1*)> setup;  // Rover1 with Ivan Selby and Oskar Brent
    // Passed on as it is, so nullptr tests the missing name.
    const char* name;
    int eva;
    int eject;
};

// The two routes differ in what can refuse them. EVA looks at the airlock and at the docked
// vessel, giving -1, -2, -3 or -5, or 2 for a transfer. Ejection gives 1 in every one of those
// situations. Both share -4 for a name that is missing or matches nobody aboard, and both ignore
// letter case.
TEST_F(Eva, ResultCodesOfEvaAndEjection) {
    const ResultCase cases[] = {
        {"no name", [](Eva&, KESTREX1*) {}, nullptr, -4, -4},
        {"name of 40 characters", [](Eva&, KESTREX1*) {}, kLongName40.c_str(), -4, -4},
        {"name of 39 characters, absent", [](Eva&, KESTREX1*) {}, kLongName39.c_str(), -4, -4},
        {"unknown name", [](Eva&, KESTREX1*) {}, "Nobody Here", -4, -4},
        {"other letter case", [](Eva&, KESTREX1*) {}, "ivan selby", 1, 1},
        {"airlock closed", [](Eva&, KESTREX1* r) { r->crew.SetAirlockState(0); }, "Ivan Selby", -1,
         1},
        {"docked vessel full",
         [](Eva& t, KESTREX1* r) {
             // Two members fill the partner, so the transfer is refused with -3. The last row
             // docks the same kind of vessel with one member and gets 2.
             DockPartner(t, r, "Rover2", {"-A-30-60-70", "-B-30-60-70"}, true);
         },
         "Ivan Selby", -3, 1},
        {"docked airlock closed",
         [](Eva& t, KESTREX1* r) { DockPartner(t, r, "Rover2", {"-A-30-60-70"}, false); },
         "Ivan Selby", -2, 1},
        {"docked vessel without channel",
         [](Eva& t, KESTREX1* r) {
             // A Probe can be docked but is no KESTREX1, so the member has no crew channel to move
             // into. EVA answers -5 and does not put the member outside instead.
             OBJHANDLE p = t.Create("Probe1", "Probe");
             std::string error;
             // ASSERT works here because the lambda returns void. It leaves the lambda alone, so
             // the case goes on and its result check runs as well.
             ASSERT_TRUE(t.world->Dock(r->GetHandle(), 0, p, 0, &error)) << error;
         },
         "Ivan Selby", -5, 1},
        {"docked vessel with seat and open airlock",
         [](Eva& t, KESTREX1* r) { DockPartner(t, r, "Rover2", {"-A-30-60-70"}, true); },
         "Ivan Selby", 2, 1},
    };
    for (const ResultCase& c : cases) {
        for (bool eject : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (eject ? " (ejection)" : " (EVA)"));
            // A new world for each run, since a successful run takes Ivan Selby off the roster and
            // leaves a vessel or a hand-over file behind.
            Restart();
            KESTREX1* r = MakeRover("Rover1");
            // The airlock is opened before the setup runs, so that a setup can close it again, as
            // the "airlock closed" row does.
            r->crew.SetAirlockState(1);
            c.setup(*this, r);
            int got = eject ? r->crew.EjectMember(c.name) : r->crew.EvaMember(c.name);
            int want = eject ? c.eject : c.eva;
            EXPECT_EQ(got, want);
            // Code 1 puts the member outside as an astronaut vessel, and code 2 sends them to the
            // docked vessel. Both take them off the roster; the other codes must leave both
            // members aboard.
            bool left = want == 1 || want == 2;
            EXPECT_EQ(r->crew.GetCrewCount(), left ? 1 : 2);
            // The departed name is in the roster's spelling: the row that asks for "ivan selby"
            // also expects "Ivan Selby".
            EXPECT_STREQ(r->crew.GetLastDepartedName(), left ? "Ivan Selby" : "");
            // True for code 1 alone. After code 2 the member travels in a vessel named after the
            // target, here UMmuTRover2.
            EXPECT_EQ(Exists("UMmu_Capt-Ivan_Selby"), want == 1);
            // Both request flags must be back at 0 after refusals as well as successes, or a later
            // attempt would start with a stale request.
            EXPECT_EQ(r->crew.Link().forceEva, 0);
            EXPECT_EQ(r->crew.Link().ejectFlag, 0);
        }
    }
}

// The partner starts at (30, 0), clear of a Rover1 at the origin, and is then joined port 0 to
// port 0. Its airlock is set before docking, so the caller's next EvaMember already sees the
// wanted state.
KESTREX1* DockPartner(CrewMoveTest& t, KESTREX1* rover1, const std::string& name,
                      const std::vector<std::string>& crew, bool open) {
    std::vector<std::string> lines = {"STATUS Landed", "POS 30 0", "HEADING 0"};
    for (const std::string& c : crew) lines.push_back("UMMUCREW " + c);
    OBJHANDLE h = t.Create(name, "KESTREX1", &lines);
    KESTREX1* partner = dynamic_cast<KESTREX1*>(t.world->Interface(h));
    partner->crew.SetAirlockState(open ? 1 : 0);
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void and this one
    // returns the partner.
    EXPECT_TRUE(t.world->Dock(rover1->GetHandle(), 0, h, 0, &error)) << error;
    return partner;
}

// These codes show the order of the checks. A manager that was never initialised gives -6 before
// anything else. With nobody aboard, a plausible name gives 0 rather than the -4 of an unknown
// name, yet a 40-character name still gives -4, so the length is checked before the roster.
TEST_F(Eva, NotReadyAndEmptyRoster) {
    CrewManager never;  // constructed, never initialised
    EXPECT_EQ(never.EvaMember("Ivan Selby"), -6);
    EXPECT_EQ(never.EjectMember("Ivan Selby"), -6);

    KESTREX1* r = MakeRoverWith("Rover1", 0, 0, {});
    r->crew.SetAirlockState(1);
    EXPECT_EQ(r->crew.EvaMember("Never Aboard"), 0);
    EXPECT_EQ(r->crew.EjectMember("Never Aboard"), 0);
    EXPECT_EQ(r->crew.EvaMember(kLongName40.c_str()), -4);
}

// The last departed name is cleared by an attempt that got past the name and roster checks,
// and only by such an attempt.
TEST_F(Eva, LastDepartedNameClearedOnlyOnceTheRosterIsChecked) {
    // Ivan's EVA sets the name. The two -4 attempts stop at the name check and leave it alone. The
    // attempt for Oskar passes that check, clears the name and then fails with -1 at the closed
    // airlock, so the name ends empty although nobody left.
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 1);
    EXPECT_EQ(r->crew.EvaMember(kLongName40.c_str()), -4);
    EXPECT_EQ(r->crew.EjectMember(nullptr), -4);
    EXPECT_STREQ(r->crew.GetLastDepartedName(), "Ivan Selby");
    r->crew.SetAirlockState(0);
    EXPECT_EQ(r->crew.EvaMember("Oskar Brent"), -1);
    EXPECT_STREQ(r->crew.GetLastDepartedName(), "");
}

TEST_F(Eva, AstronautRecordForIvanSelby) {
    KeepHandOverRecords();
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 1);
    EXPECT_TRUE(HasEvent("created UMmu_Capt-Ivan_Selby UMmu"));

    // The record is 104 bytes: a 40-byte name, a 40-byte mesh name, both padded with zeros, and
    // six little-endian 32-bit integers. The numbers start at byte 80, the first one of the sixth
    // row, where 29 00 00 00 is 0x29 = 41.
    std::string want;
    want += "55 4d 6d 75 5f 43 61 70 74 2d 49 76 61 6e 20 53\n";  // UMmu_Capt-Ivan S
    want += "65 6c 62 79 00 00 00 00 00 00 00 00 00 00 00 00\n";  // elby
    want += "00 00 00 00 00 00 00 00 55 4d 6d 75 5c 55 4d 4d\n";  // mesh: UMmu\UMM
    want += "75 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";  // u
    want += "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    want += "29 00 00 00 41 00 00 00 64 00 00 00 4a 00 00 00\n";  // 41, 65, level 100, 74 kg
    // The last row has eight bytes, so it ends in the separator space that HexDump adds after a
    // byte and not in a line break.
    want += "00 00 00 00 00 00 00 00 ";                           // zero, not ejected
    EXPECT_EQ(HexDump("config/UMmutmp.cfg"), want);

    // Ejected, the record says so; the record is rewritten whole.
    ASSERT_EQ(r->crew.EjectMember("Oskar Brent"), 1);
    // The second record goes to the same file. Its size must still be 104, which rules out
    // appending, and its name must be free of remains of the first one.
    HandOverRecord rec;
    std::string bytes = ReadFile("config/UMmutmp.cfg");
    ASSERT_EQ(bytes.size(), 104u);
    DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data()), rec);
    EXPECT_STREQ(rec.name, "UMmu_Eng-Oskar Brent");
    EXPECT_EQ(rec.ejected, 1);
    EXPECT_EQ(rec.age, 27);
}

// A space in a name becomes an underscore in the vessel name but stays a space in the record. An
// empty rank drops its dash too, so "-Ivan_Selby" gives UMmu_Ivan_Selby. Age 130 and pulse 180 are
// out of range and become 41 and 60, while 120 and 140 are the upper bounds and pass unchanged.
TEST_F(Eva, NamesAndClampsOfTheHandOver) {
    struct Case {
        const char* crew;
        const char* vessel;
        const char* record;
        int age, pulse, weight;
    };
    const Case cases[] = {
        {"Capt-Ivan_Selby-41-65-74", "UMmu_Capt-Ivan_Selby", "UMmu_Capt-Ivan Selby", 41, 65, 74},
        {"-Ivan_Selby-41-65-74", "UMmu_Ivan_Selby", "UMmu_Ivan Selby", 41, 65, 74},
        {"Doc-Old_Timer-130-180-80", "UMmu_Doc-Old_Timer", "UMmu_Doc-Old Timer", 41, 60, 80},
        {"Doc-Edge_Case-120-140-80", "UMmu_Doc-Edge_Case", "UMmu_Doc-Edge Case", 120, 140, 80},
    };
    for (const Case& c : cases) {
        for (bool transfer : {false, true}) {
            SCOPED_TRACE(std::string(c.crew) + (transfer ? " transfer" : " EVA"));
            Restart();
            if (!transfer) KeepHandOverRecords();
            KESTREX1* r = MakeRoverWith("Rover1", 0, 0, {c.crew});
            r->crew.SetAirlockState(1);
            if (transfer) DockPartner(*this, r, "Station1", {}, true);
            // The member is asked for by roster name, without rank and numbers. The copy is taken
            // while they are still aboard.
            std::string name = r->crew.GetNameBySlot(0);
            ASSERT_EQ(r->crew.EvaMember(name.c_str()), transfer ? 2 : 1);

            // EVA and transfer write to separate files, so one kind of hand-over does not
            // overwrite the record of the other.
            const char* file = transfer ? "config/UMmutmpT.cfg" : "config/UMmutmp.cfg";
            std::string bytes = ReadFile(file);
            ASSERT_EQ(bytes.size(), 104u);
            HandOverRecord rec;
            DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data()), rec);
            EXPECT_STREQ(rec.name, c.record);
            EXPECT_EQ(rec.age, c.age);
            EXPECT_EQ(rec.pulse, c.pulse);
            EXPECT_EQ(rec.weight, c.weight);
            EXPECT_EQ(rec.zero, 0);
            EXPECT_EQ(rec.ejected, 0);

            // An astronaut is named after the member, a transfer vessel after its target, so the
            // arriving member's name is found in the record alone.
            VESSEL* carrier = Iface(transfer ? "UMmuTStation1" : c.vessel);
            ASSERT_NE(carrier, nullptr);
            if (transfer) {
                ASSERT_EQ(carrier->AttachmentCount(true), 2u);
                // The sender tags the transfer vessel with the member's clamped numbers.
                ATTACHMENTHANDLE tag = carrier->GetAttachmentHandle(true, 1);
                EXPECT_STREQ(carrier->GetAttachmentId(tag), "U-Mm");
                VECTOR3 pos, dir, rot;
                carrier->GetAttachmentParams(tag, pos, dir, rot);
                // The tag carries numbers in place of a position: x is the age, y the pulse and z
                // the weight. Small whole numbers are exact in a double, so they can be compared
                // without a tolerance.
                EXPECT_EQ(pos.x, c.age);
                EXPECT_EQ(pos.y, c.pulse);
                EXPECT_EQ(pos.z, rec.weight);
            }
        }
    }
}

// Age, level and pulse outside their ranges (bounds included in them) fall back to 41, 100 and
// 60; the weight is passed as it is.
TEST_F(Eva, SpawnClampsEachNumberToItsRange) {
    struct Case {
        const char* label;
        int age, level, pulse, weight;
        int wantAge, wantLevel, wantPulse;
    };
    // The labels differ because all four astronauts are made in one world and the label becomes
    // part of the vessel name. The weights -5 and 1000 show that this number has no range.
    const Case cases[] = {
        {"Low Bounds", 0, 0, 0, -5, 0, 0, 0},
        {"Below Bounds", -1, -1, -1, 1000, 41, 100, 60},
        {"High Bounds", 120, 4000, 140, 74, 120, 4000, 140},
        {"Above Bounds", 121, 4001, 141, 74, 41, 100, 60},
    };
    KeepHandOverRecords();
    KESTREX1* r = MakeRover("Rover1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(r->crew.Link().SpawnAstronaut(c.label, c.age, c.level, c.pulse, c.weight, "m",
                                                nullptr, nullptr, nullptr),
                  SPAWN_EVA);
        std::string bytes = ReadFile("config/UMmutmp.cfg");
        ASSERT_EQ(bytes.size(), 104u);
        HandOverRecord rec;
        DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data()), rec);
        EXPECT_EQ(rec.name, "UMmu_" + std::string(c.label));
        EXPECT_EQ(rec.age, c.wantAge);
        EXPECT_EQ(rec.level, c.wantLevel);
        EXPECT_EQ(rec.pulse, c.wantPulse);
        EXPECT_EQ(rec.weight, c.weight);
    }
}

// The station already has one member, so this also covers a transfer into the last free seat.
TEST_F(Eva, TransferVesselStandsInTheDockedAirlock) {
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    KESTREX1* station = DockPartner(*this, r, "Station1", {"-A-30-60-70"}, true);
    ASSERT_EQ(r->crew.EvaMember("Oskar Brent"), 2);
    VESSEL* t = Iface("UMmuTStation1");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->GetClassNameA(), "UMmu");
    // Centre of the box x -2..2, y -3..0, z 0..7 in the station's frame.
    VECTOR3 at, want, g;
    // The position is compared in the station's frame, where the expected point stays the same
    // wherever docking has put the two vessels.
    oapiGetGlobalPos(t->GetHandle(), &g);
    station->Global2Local(g, at);
    want = _V(0, -1.5, 3.5);
    EXPECT_NEAR(at.x, want.x, 1e-9);
    EXPECT_NEAR(at.y, want.y, 1e-9);
    EXPECT_NEAR(at.z, want.z, 1e-9);
    EXPECT_EQ(RosterOf("Rover1"), std::vector<std::string>{"Ivan Selby"});
}

// Rotation angles turn the new astronaut from the vessel's orientation R to R·Rx·Ry·Rz.
TEST_F(Eva, SpawnRotationIsTheProductInOrder) {
    std::vector<std::string> lines = {"STATUS Landed", "POS 0 0", "HEADING 30",
                                      "UMMUCREW Capt-Ivan_Selby-41-65-74"};
    Create("Rover1", "KESTREX1", &lines);
    KESTREX1* r = Rover("Rover1");
    r->crew.SetAirlockState(1);
    const VECTOR3 angles{0.3, -0.5, 1.1};
    // The point is the usual EVA point, so the rotation is what this call changes.
    r->crew.SetEvaPlacement(_V(0, 0, 6.5), angles);
    ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 1);

    // The output c is cleared and filled while a and b are still being read, so it must be a
    // different array from both. That is why a and b serve as intermediate results below.
    auto mul = [](const double a[3][3], const double b[3][3], double c[3][3]) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                c[i][j] = 0;
                for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
            }
    };
    MATRIX3 m;
    r->GetRotationMatrix(m);
    double R[3][3] = {{m.m11, m.m12, m.m13}, {m.m21, m.m22, m.m23}, {m.m31, m.m32, m.m33}};
    const double cx = std::cos(angles.x), sx = std::sin(angles.x);
    const double cy = std::cos(angles.y), sy = std::sin(angles.y);
    const double cz = std::cos(angles.z), sz = std::sin(angles.z);
    // All three matrices have the plus sine above the diagonal and the minus sine below it.
    // Changing the sign in one of them turns that axis the other way.
    const double Rx[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
    const double Ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double Rz[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
    double a[3][3], b[3][3], want[3][3];
    mul(R, Rx, a);
    mul(a, Ry, b);
    mul(b, Rz, want);

    MATRIX3 got;
    Iface("UMmu_Capt-Ivan_Selby")->GetRotationMatrix(got);
    const double g[3][3] = {
        {got.m11, got.m12, got.m13}, {got.m21, got.m22, got.m23}, {got.m31, got.m32, got.m33}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(g[i][j], want[i][j], 1e-9) << i << "," << j;
}

// The astronaut leaves at the EVA point with the vessel's velocity plus 5 × (|ωx| + |ωy|)
// along the vessel's forward axis; an ejected one also gets the ejection velocity.
TEST_F(Eva, SpinAddsForwardSpeed) {
    std::vector<std::string> lines = {"STATUS Flying",
                                      "RPOS 0 100 0",
                                      "RVEL 1 0 0",
                                      "AROT 10 20 30",
                                      "VROT 3 -4 50",
                                      "UMMUCREW Capt-Ivan_Selby-41-65-74",
                                      "UMMUCREW Eng-Oskar_Brent-27-67-55"};
    Create("Rover1", "KESTREX1", &lines);
    KESTREX1* r = Rover("Rover1");
    r->crew.SetAirlockState(1);
    VECTOR3 w, own, fwd, up;
    r->GetAngularVel(w);
    // With either component at zero, its term in the formula would go untested.
    ASSERT_NE(w.x, 0);
    ASSERT_NE(w.y, 0);
    VESSELSTATUS s;
    r->GetStatus(s);
    // The velocity is read before anybody leaves, and no step runs until the comparison, so motion
    // over time does not enter the result.
    own = s.rvel;
    const double k = 5.0 * (std::fabs(w.x) + std::fabs(w.y));
    r->GlobalRot(_V(0, 0, 1), fwd);
    r->GlobalRot(_V(0, 1, 0), up);

    ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 1);
    ASSERT_EQ(r->crew.EjectMember("Oskar Brent"), 1);
    struct Case {
        const char* name;
        double upSpeed;
        VECTOR3 local;
    };
    // Ivan starts at the EVA point, 6.5 ahead, with no upward speed. Oskar is ejected from the
    // vessel's origin with 2.0 along the vessel's own up axis, on top of the same forward push.
    for (const Case& c : {Case{"UMmu_Capt-Ivan_Selby", 0, {0, 0, 6.5}},
                          Case{"UMmu_Eng-Oskar_Brent", 2.0, {0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        VESSEL* a = Iface(c.name);
        ASSERT_NE(a, nullptr);
        VESSELSTATUS as;
        a->GetStatus(as);
        EXPECT_NEAR(as.rvel.x, own.x + k * fwd.x + c.upSpeed * up.x, 1e-9);
        EXPECT_NEAR(as.rvel.y, own.y + k * fwd.y + c.upSpeed * up.y, 1e-9);
        EXPECT_NEAR(as.rvel.z, own.z + k * fwd.z + c.upSpeed * up.z, 1e-9);
        VECTOR3 g, local;
        oapiGetGlobalPos(a->GetHandle(), &g);
        r->Global2Local(g, local);
        EXPECT_NEAR(local.x, c.local.x, 1e-9);
        EXPECT_NEAR(local.y, c.local.y, 1e-9);
        EXPECT_NEAR(local.z, c.local.z, 1e-9);
    }
}

// A member leaves only when the vessel that carries them exists: a hand-over file that cannot
// be written, or a vessel the host does not create, keeps the member aboard.
TEST_F(Eva, FailedHandOverKeepsTheMemberAboard) {
    struct Case {
        const char* what;
        bool transfer, eject;
        std::string openPath, writePath, createClass;
    };
    // The fault matches by substring, and "UMmutmp.cfg" does not occur in "UMmutmpT.cfg", so a row
    // hits one file alone. Astronauts and transfer vessels share the class UMmu, so the same class
    // name serves for all three creation rows.
    const Case cases[] = {
        {"EVA file cannot be opened", false, false, "UMmutmp.cfg", "", ""},
        {"EVA file cannot be written", false, false, "", "UMmutmp.cfg", ""},
        {"ejection file cannot be written", false, true, "", "UMmutmp.cfg", ""},
        {"transfer file cannot be opened", true, false, "UMmutmpT.cfg", "", ""},
        {"transfer file cannot be written", true, false, "", "UMmutmpT.cfg", ""},
        {"astronaut not created", false, false, "", "", "UMmu"},
        {"ejected astronaut not created", false, true, "", "", "UMmu"},
        {"transfer vessel not created", true, false, "", "", "UMmu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        KESTREX1* r = MakeRover("Rover1");
        r->crew.SetAirlockState(1);
        if (c.transfer) DockPartner(*this, r, "Station1", {}, true);
        // Mass and vessel count are taken after docking, so that the partner's own creation does
        // not count as a change.
        double mass = r->GetEmptyMass();
        int before = CreatedCount();
        Faults faults;
        faults.openPath = c.openPath;
        faults.writePath = c.writePath;
        faults.createClass = c.createClass;
        {
            // The injector is held by pointer, so faults must outlive this object. The block ends
            // before the checks, which then read files and vessels without injected failures.
            InjectedFaults installed(&faults);
            int got = c.eject ? r->crew.EjectMember("Ivan Selby") : r->crew.EvaMember("Ivan Selby");
            EXPECT_EQ(got, -6);
        }
        EXPECT_EQ(CreatedCount(), before);
        EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Ivan Selby", "Oskar Brent"}));
        EXPECT_EQ(r->GetEmptyMass(), mass);
        EXPECT_STREQ(r->crew.GetLastDepartedName(), "");
        // This matters most when the vessel could not be created: by then the record has been
        // written and has to be removed again.
        EXPECT_FALSE(FileExists("config/UMmutmpT.cfg"));
        EXPECT_EQ(r->crew.Link().ejectFlag, 0);
        EXPECT_EQ(r->crew.Link().forceEva, 0);
    }
}

// A transfer vessel that gives no interface cannot be tagged: it is removed again with its
// record, and the member stays.
TEST_F(Eva, UntaggedTransferVesselIsRemoved) {
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    DockPartner(*this, r, "Station1", {}, true);
    Faults faults;
    faults.interfaceOf = "UMmuTStation1";
    {
        InjectedFaults installed(&faults);
        EXPECT_EQ(r->crew.Link().SpawnAstronaut("Capt-Ivan Selby", 41, 100, 65, 74, "m", nullptr,
                                                nullptr, nullptr),
                  SPAWN_TRANSFER_UNTAGGED);
        EXPECT_EQ(r->crew.EvaMember("Ivan Selby"), -6);
    }
    // Two creations and two deletions, one pair per attempt. EvaMember would also return -6 if it
    // were refused because of a leftover from the first attempt, so the count is what proves that
    // it got as far as creating the vessel.
    EXPECT_EQ(CountEvents("created UMmuTStation1 UMmu"), 2);
    EXPECT_EQ(CountEvents("deleted UMmuTStation1"), 2);
    EXPECT_FALSE(Exists("UMmuTStation1"));
    EXPECT_FALSE(FileExists("config/UMmutmpT.cfg"));
    EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Ivan Selby", "Oskar Brent"}));
    EXPECT_STREQ(r->crew.GetLastDepartedName(), "");
}

// A second transfer while the first waits to be taken aboard would overwrite its record; it is
// refused until the first is picked up.
TEST_F(Eva, TransferWaitsForThePendingOne) {
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    KESTREX1* station = DockPartner(*this, r, "Station1", {}, true);
    ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 2);
    std::string record = ReadFile("config/UMmutmpT.cfg");
    // The station is empty and open, so neither -3 nor -2 applies; the waiting transfer is the
    // sole reason for the refusal.
    EXPECT_EQ(r->crew.EvaMember("Oskar Brent"), -6);
    EXPECT_EQ(ReadFile("config/UMmutmpT.cfg"), record);
    EXPECT_EQ(RosterOf("Rover1"), std::vector<std::string>{"Oskar Brent"});

    // The airlock is already open from docking. What the station needs is the due poll timer, so
    // that this one call to ProcessArrivals takes Ivan aboard without running the simulation.
    OpenAndArm(station);
    ASSERT_EQ(station->crew.ProcessArrivals(), 2);
    // Ivan now has one of the station's two seats, so Oskar still fits and the same request that
    // failed before succeeds.
    EXPECT_EQ(r->crew.EvaMember("Oskar Brent"), 2);
}

// The transfer vessel's name must hold "UMmuT" and the whole target name in 38 characters.
TEST_F(Eva, TransferToAVesselWhoseNameDoesNotFit) {
    // The prefix has 5 characters: 5 + 33 = 38 just fits, 5 + 34 = 39 does not. The longer name
    // must be refused and not cut short, since the transfer vessel's name tells which vessel it is
    // meant for.
    for (int length : {33, 34}) {
        SCOPED_TRACE(length);
        Restart();
        KESTREX1* r = MakeRover("Rover1");
        r->crew.SetAirlockState(1);
        std::string target(static_cast<size_t>(length), 'S');
        DockPartner(*this, r, target, {}, true);
        int got = r->crew.EvaMember("Ivan Selby");
        EXPECT_EQ(got, length == 33 ? 2 : -6);
        EXPECT_EQ(Exists("UMmuT" + target), length == 33);
    }
}

}  // namespace
}  // namespace crewmove
