// The "UMmu" airlock channel: its encoding, every refusal, reading a docked vessel's free
// seats, the installation mark and the version file.
#include "crew/ummu_link.h"

#include <cmath>

#include "crew_world.h"

namespace crewtest {
namespace {

// Tests drive a UmmuLink on a probe vessel in a fresh CrewWorld, then compare return codes, link
// fields and the attachment point read back from the vessel. Init has to succeed first and
// DefineAirlock second, because the seat and mark setters return -1 until a point exists. In the
// point, pos holds x min, x max and y min, dir holds y max, z min and z max, and rot holds airlock
// state, change mark and free seats. A docked vessel is read through the same layout, and the last
// test covers the version text separately.
TEST(UmmuLinkInit, ResultsAndResetFields) {
    {
        CrewWorld w;
        OBJHANDLE probe = w.Probe("P");
        UmmuLink link;
        // Both fields start away from 60 and 1000, so the checks below prove that Init writes
        // them.
        link.arrivedWeight = 7;
        link.freeSeats = 3;
        EXPECT_EQ(link.Init(probe), 1);
        EXPECT_EQ(link.vessel, w.Iface(probe));
        EXPECT_EQ(link.vesselHandle, probe);
        EXPECT_EQ(link.arrivedWeight, 60);
        EXPECT_EQ(link.freeSeats, 1000);
        EXPECT_EQ(link.changeMark, 1000);
        // Only a range is promised for the timer after Init, so a test that needs a poll at a
        // known moment has to set pollTimer itself.
        EXPECT_GE(link.pollTimer, 0.0);
        EXPECT_LE(link.pollTimer, 1.0);
        // A failed Init on a link that was working must drop the old vessel; otherwise
        // DefineAirlock would still publish on it instead of returning -1.
        EXPECT_EQ(link.Init(nullptr), -1);
        EXPECT_EQ(link.vessel, nullptr);
        EXPECT_EQ(link.DefineAirlock(0, -2, 2, -3, 0, 0, 7), -1);
    }
    {
        // No installation mark and no version file: Init then passes on the -999 of
        // IsUmmuInstalled.
        CrewWorld w(RootSetup{false, nullptr});
        OBJHANDLE probe = w.Probe("P");
        EXPECT_EQ(IsUmmuInstalled(), -999);
        UmmuLink link;
        EXPECT_EQ(link.Init(probe), -999);
        EXPECT_EQ(link.vessel, nullptr);
        // The handle is stored even though Init failed, so a non-null vesselHandle does not mean
        // that the link works; vessel stays null.
        EXPECT_EQ(link.vesselHandle, probe);
        EXPECT_EQ(link.DefineAirlock(0, -2, 2, -3, 0, 0, 7), -1);
        EXPECT_EQ(w.ChannelCount(probe), 0);
    }
}

TEST(UmmuLinkChannel, FirstDefinitionCreatesThePointWithTheEncoding) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    UmmuLink link;
    ASSERT_EQ(link.Init(probe), 1);
    EXPECT_EQ(link.GetAirlockState(), -1);  // no point yet
    // A refused setter must leave its field alone, or the link would later publish a value whose
    // caller was told -1.
    EXPECT_EQ(link.SetFreeSeats(3), -1);
    EXPECT_EQ(link.freeSeats, 1000);
    EXPECT_EQ(link.SetChangeMark(0), -1);
    EXPECT_EQ(link.changeMark, 1000);

    // The box is passed as min and max per axis, x, y, z. Cut into two triples it gives pos (-2.5,
    // 2, -3) and dir (0.25, 0, 7), and rot starts with state 1 and the two 1000s from Init.
    ASSERT_EQ(link.DefineAirlock(1, -2.5f, 2, -3, 0.25f, 0, 7), 1);
    ASSERT_EQ(w.ChannelCount(probe), 1);
    Channel c = w.ReadChannel(probe);
    ExpectVector(c.pos, -2.5, 2, -3);
    ExpectVector(c.dir, 0.25, 0, 7);
    ExpectVector(c.rot, 1, 1000, 1000);
    EXPECT_EQ(link.GetAirlockState(), 1);

    // Once the point exists the setters publish at once: mark 0 lands in rot.y and 3 seats in
    // rot.z.
    EXPECT_EQ(link.SetFreeSeats(3), 1);
    EXPECT_EQ(link.SetChangeMark(0), 1);
    ExpectVector(w.ReadChannel(probe).rot, 1, 0, 3);
}

TEST(UmmuLinkChannel, SecondDefinitionUpdatesTheOnePoint) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    UmmuLink link;
    ASSERT_EQ(link.Init(probe), 1);
    ASSERT_EQ(link.DefineAirlock(0, -2, 2, -3, 0, 0, 7), 1);
    // The 2 seats set here must survive the redefinition, which replaces the box and the state but
    // leaves seats and mark: rot goes from (0, 1000, 2) to (1, 1000, 2).
    ASSERT_EQ(link.SetFreeSeats(2), 1);
    ASSERT_EQ(link.DefineAirlock(1, -1, 1, 0, 1, 2, 3), 1);
    ASSERT_EQ(w.ChannelCount(probe), 1);
    Channel c = w.ReadChannel(probe);
    ExpectVector(c.pos, -1, 1, 0);
    ExpectVector(c.dir, 1, 2, 3);
    ExpectVector(c.rot, 1, 1000, 2);
}

TEST(UmmuLinkChannel, DefineAirlockRefusals) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        int state;
        float box[6];
        int result;
    };
    // A minimum equal to its maximum is accepted; only a reversed pair is refused. Not-a-number
    // has a row for each of the six places because it compares false with everything, so a plain
    // "min > max" test would let it through.
    const Case cases[] = {
        {"flat box", 0, {1, 1, 0, 0, 0, 0}, 1},
        {"open", 1, {-2, 2, -3, 0, 0, 7}, 1},
        {"x reversed", 0, {2, -2, -3, 0, 0, 7}, -1},
        {"y reversed", 0, {-2, 2, 0, -3, 0, 7}, -1},
        {"z reversed", 0, {-2, 2, -3, 0, 7, 0}, -1},
        {"state 2", 2, {-2, 2, -3, 0, 0, 7}, -1},
        {"state -1", -1, {-2, 2, -3, 0, 0, 7}, -1},
        {"x min not a number", 0, {nan, 2, -3, 0, 0, 7}, -1},
        {"x max not a number", 0, {-2, nan, -3, 0, 0, 7}, -1},
        {"y min not a number", 0, {-2, 2, nan, 0, 0, 7}, -1},
        {"y max not a number", 0, {-2, 2, -3, nan, 0, 7}, -1},
        {"z min not a number", 0, {-2, 2, -3, 0, nan, 7}, -1},
        {"z max not a number", 0, {-2, 2, -3, 0, 0, nan}, -1},
    };
    CrewWorld w;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own vessel, since a point left by an accepted case would spoil the
        // count of 0 expected after a refusal.
        OBJHANDLE probe = w.Probe("P" + std::to_string(n++));
        UmmuLink link;
        ASSERT_EQ(link.Init(probe), 1);
        const float* b = c.box;
        EXPECT_EQ(link.DefineAirlock(c.state, b[0], b[1], b[2], b[3], b[4], b[5]), c.result);
        EXPECT_EQ(w.ChannelCount(probe), c.result == 1 ? 1 : 0);
        EXPECT_EQ(link.airlockDefined, c.result == 1 ? 1 : 0);
        if (c.result != 1) continue;
        // A refused redefinition leaves the published box as it was.
        EXPECT_EQ(link.DefineAirlock(0, 5, -5, 0, 0, 0, 0), -1);
        EXPECT_EQ(link.DefineAirlock(0, nan, 1, 0, 0, 0, 0), -1);
        Channel ch = w.ReadChannel(probe);
        ExpectVector(ch.pos, b[0], b[1], b[2]);
        ExpectVector(ch.dir, b[3], b[4], b[5]);
    }
}

TEST(UmmuLinkChannel, AirlockStateChangesPublishOnlyChanges) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    UmmuLink link;
    ASSERT_EQ(link.Init(probe), 1);
    ASSERT_EQ(link.DefineAirlock(0, -2, 2, -3, 0, 0, 7), 1);
    VESSEL* v = w.Iface(probe);
    ATTACHMENTHANDLE point = v->GetAttachmentHandle(false, 0);
    // A marker on the point shows whether anything was published since.
    v->SetAttachmentParams(point, _V(9, 9, 9), _V(9, 9, 9), _V(9, 9, 9));

    // Setting the state it already has succeeds without writing, so the 9s stay. State 2 is
    // refused and changes neither the link nor the point.
    EXPECT_EQ(link.SetAirlockState(0), 1);
    ExpectVector(w.ReadChannel(probe).rot, 9, 9, 9);
    EXPECT_EQ(link.SetAirlockState(2), -1);
    EXPECT_EQ(link.GetAirlockState(), 0);
    ExpectVector(w.ReadChannel(probe).rot, 9, 9, 9);

    // A real change writes the box again along with the state, which is why the 9s vanish from pos
    // as well as from rot.
    EXPECT_EQ(link.SetAirlockState(1), 1);
    EXPECT_EQ(link.GetAirlockState(), 1);
    Channel c = w.ReadChannel(probe);
    ExpectVector(c.pos, -2, 2, -3);
    ExpectVector(c.rot, 1, 1000, 1000);
}

// A probe docked to the link's vessel, publishing its own points.
struct DockedCase {
    const char* what;
    bool toParent;
    const char* id;  // null: the docked vessel has no point at all
    // Goes into rot.z of the docked vessel's point as a double and is read back as an int.
    double seats;
    int expected;
};

TEST(UmmuLinkDockedSeats, ReadsTheDockedVesselsChannel) {
    // Here -1 means that no seat count could be read, while 0 is a valid answer for a full vessel.
    // The identifier has to match in case and length, and a number too large for an int is held at
    // 2147483647.
    const DockedCase cases[] = {
        {"whole number", false, "UMmu", 2.0, 2},
        {"truncated", false, "UMmu", 2.9, 2},
        {"negative truncated toward zero", false, "UMmu", -2.9, -2},
        {"full", false, "UMmu", 0.0, 0},
        {"other letter case", false, "umMU", 5.0, -1},
        {"longer identifier", false, "UMmu2", 5.0, -1},
        {"point of the other kind", true, "UMmu", 5.0, -1},
        {"no point", false, nullptr, 5.0, -1},
        {"not a number", false, "UMmu", std::nan(""), -1},
        {"beyond an int", false, "UMmu", 1e12, 2147483647},
    };
    for (const DockedCase& c : cases) {
        SCOPED_TRACE(c.what);
        CrewWorld w;
        OBJHANDLE self = w.Probe("Self");
        OBJHANDLE other = w.Probe("Other");
        UmmuLink link;
        ASSERT_EQ(link.Init(self), 1);
        // Without a channel of its own the link answers -1, and the rows that expect -1 would pass
        // for the wrong reason.
        ASSERT_EQ(link.DefineAirlock(0, -2, 2, -3, 0, 0, 7), 1);
        VESSEL* ov = w.Iface(other);
        // A point of another name in front shows that the walk goes past it.
        ov->CreateAttachment(false, _V(0, 0, 0), _V(0, 0, 1), _V(0, 0, 77), "Cargo");
        // The row without an id still has the "Cargo" point, so a read that ignored names would
        // return 77 instead of -1.
        if (c.id)
            ov->CreateAttachment(c.toParent, _V(0, 0, 0), _V(0, 0, 1), _V(1, 0, c.seats), c.id);
        std::string error;
        ASSERT_TRUE(w.world->Dock(self, 0, other, 0, &error)) << error;
        EXPECT_EQ(link.ReadDockedFreeSeats(0), c.expected);
    }
}

// The other vessel publishes 4 seats from start to end, so each -1 comes from the link's missing
// channel or from the port asked for.
TEST(UmmuLinkDockedSeats, NothingToRead) {
    CrewWorld w;
    OBJHANDLE self = w.Probe("Self");
    OBJHANDLE other = w.Probe("Other");
    w.Iface(other)->CreateAttachment(false, _V(0, 0, 0), _V(0, 0, 1), _V(1, 0, 4), "UMmu");
    UmmuLink link;
    ASSERT_EQ(link.Init(self), 1);
    std::string error;
    ASSERT_TRUE(w.world->Dock(self, 0, other, 0, &error)) << error;
    EXPECT_EQ(link.ReadDockedFreeSeats(0), -1);  // own channel not defined yet
    ASSERT_EQ(link.DefineAirlock(0, -2, 2, -3, 0, 0, 7), 1);
    EXPECT_EQ(link.ReadDockedFreeSeats(0), 4);
    EXPECT_EQ(link.ReadDockedFreeSeats(1), -1);   // no such port
    EXPECT_EQ(link.ReadDockedFreeSeats(-1), -1);  // no such port
    ASSERT_TRUE(w.world->Undock(self, 0));
    EXPECT_EQ(link.ReadDockedFreeSeats(0), -1);  // nothing docked
}

// The numbers before and after the point are read as separate integers with C prefixes, then
// joined as major plus minor tenths: "-1.5" gives -1 + 0.5 = -0.5. A minor of 12 makes the whole
// result 0, not 1. Text without a point gives -1, as does a missing file.
TEST(UmmuVersion, VersionTexts) {
    struct Case {
        const char* text;  // null: no version file
        float version;
    };
    const Case cases[] = {
        {"1.5", 1.5f},
        {"2.0", 2.0f},
        {"1", -1.0f},
        {"1.12", 0.0f},  // minor 12 has no tenths
        {"1.05", 1.5f},  // a leading 0 reads as octal
        {"1.08", 1.0f},  // 8 is no octal digit: minor 0
        {".7", 0.7f},
        {"0x2.0x3", 2.3f},
        {" +3.4\n", 3.4f},
        {"-1.5", -0.5f},
        {"v1.5", 0.5f},                // nothing readable before the point: major 0
        {"0000000000001.5", 1.5f},     // 15 bytes: all kept
        {"00000000000001.5", 1.0f},    // the 16th byte, the minor, is cut off
        {"000000000000001.5", -1.0f},  // the point is the 16th byte: cut off
        {"", -1.0f},
        {nullptr, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        // The installation mark is present in every row, so a -1 comes from the text or the
        // missing file.
        CrewWorld w(RootSetup{true, c.text});
        EXPECT_FLOAT_EQ(GetInstalledUmmuVersion(), c.version);
    }
}

}  // namespace
}  // namespace crewtest
