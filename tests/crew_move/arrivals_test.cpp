// Members coming aboard: the arrival poll (airlock box, candidates it skips, transfer vessels),
// the member it adds, the arrival texts, and a full vehicle or an unreadable record that takes
// nobody.
#include <cstring>
#include <string>
#include <vector>

#include "tests/crew_move/crew_move_world.h"

namespace crewmove {
namespace {

class Arrivals : public CrewMoveTest {
public:
    void SetUp() override {
        CrewMoveTest::SetUp();
        world->RegisterClass("UMmuProbe", kestrex::test::StandingProbeInit,
                             kestrex::test::StandingProbeExit);
        world->RegisterClass("ummuProbe", kestrex::test::StandingProbeInit,
                             kestrex::test::StandingProbeExit);
    }

    // Rover1 carrying Oskar Brent only, airlock open, poll due.
    KESTREX1* RoverWithASeat() {
        KESTREX1* r = MakeRoverWith("Rover1", 0, 0, {"Eng-Oskar_Brent-27-67-55"});
        OpenAndArm(r);
        return r;
    }
    // An astronaut-like probe tagged with Ivan Selby's numbers, at a point of Rover1's frame.
    VESSEL* Walker(const std::string& name, const VECTOR3& at, const char* cls = "UMmuProbe") {
        VESSEL* v = MakeProbe(name, cls, "Rover1", at);
        TagAstronaut(v, 41, 65, 74);
        return v;
    }
    // A transfer vessel addressed by name, with its two to-parent points.
    VESSEL* TransferVessel(const std::string& target) {
        VESSEL* v = MakeProbe("UMmuT" + target, "UMmuProbe", "Rover1", _V(40, 0, 0));
        TagAstronaut(v, 41, 65, 74);
        return v;
    }
    void WriteTransferRecord(const char* name, int age, int pulse, int weight) {
        HandOverRecord rec = {};
        std::strncpy(rec.name, name, sizeof rec.name - 1);
        rec.age = age;
        rec.pulse = pulse;
        rec.level = 100;
        rec.weight = weight;
        unsigned char bytes[UMMU_RECORD_SIZE];
        EncodeRecord(rec, bytes);
        WriteFile("config/UMmutmpT.cfg", std::string(reinterpret_cast<char*>(bytes), 104));
    }
};

// The box is inclusive on every face; a millimetre beyond a face is outside.
TEST_F(Arrivals, AirlockBoxFaces) {
    KESTREX1* r = RoverWithASeat();
    VESSEL* w = Walker("UMmu_Capt-Ivan_Selby", _V(0, -1, 3));
    struct Case {
        VECTOR3 at;
        int poll;
    };
    const Case cases[] = {
        {{0, -1, 3}, 1},      {{2, -1, 3}, 1},    {{-2, -1, 3}, 1},     {{0, 0, 3}, 1},
        {{0, -1, 0}, 1},      {{0, -1, 7}, 1},    {{2, -1, 7}, 1},      {{2.001, -1, 3}, 0},
        {{-2.001, -1, 3}, 0}, {{0, 0.001, 3}, 0}, {{0, -1, -0.001}, 0}, {{0, -1, 7.001}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.y << " " << c.at.z);
        ASSERT_TRUE(world->Place(w->GetHandle(), r->GetHandle(), c.at));
        r->crew.Link().pollTimer = 1.0;
        EXPECT_EQ(r->crew.Link().PollArrivals(), c.poll);
    }
}

TEST_F(Arrivals, AstronautWalksIn) {
    KESTREX1* r = RoverWithASeat();
    Create("Other", "Probe");
    world->SetFocus(Find("Other"));
    Walker("UMmu_Capt-Ivan_Selby", _V(0, -1, 3));
    double mass = r->GetEmptyMass();

    Steps(1);
    EXPECT_FALSE(Exists("UMmu_Capt-Ivan_Selby"));
    ASSERT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Oskar Brent", "Ivan Selby"}));
    EXPECT_STREQ(r->crew.GetMiscIdBySlot(1), "Capt");
    EXPECT_EQ(r->crew.GetAgeBySlot(1), 41);
    EXPECT_EQ(r->crew.members[1].pulse, 65);
    EXPECT_EQ(r->crew.members[1].weight, 74.0);
    EXPECT_EQ(r->GetEmptyMass(), mass + 74.0);
    EXPECT_STREQ(r->crew.GetLastArrivedName(), "Ivan Selby");
    EXPECT_EQ(world->Focus(), r->GetHandle());
    EXPECT_STREQ(r->message, "Capt \"Ivan Selby\" aged 41 entered into our ship");
    EXPECT_STREQ(world->DebugLine(), "Capt \"Ivan Selby\" aged 41 entered into our ship");
}

// Which vessels the poll examines, and where it stops.
TEST_F(Arrivals, CandidatesThePollSkipsOrStopsAt) {
    struct Case {
        const char* what;
        void (*setup)(Arrivals&);
        int poll;
        const char* arrived;  // the vessel taken, when one is
    };
    const Case cases[] = {
        {"class name beginning with UMmu",
         [](Arrivals& t) { t.Walker("UMmu_Ivan_Selby", _V(0, -1, 3)); }, 1, "UMmu_Ivan_Selby"},
        {"class name beginning with lower-case ummu",
         [](Arrivals& t) { t.Walker("UMmu_Ivan_Selby", _V(0, -1, 3), "ummuProbe"); }, 0, nullptr},
        {"only one to-parent point",
         [](Arrivals& t) {
             VESSEL* v = t.MakeProbe("UMmu_Ivan_Selby", "UMmuProbe", "Rover1", _V(0, -1, 3));
             v->CreateAttachment(true, _V(41, 65, 74), _V(0, 0, 0), _V(0, 0, 0), "U-Mm", false);
         },
         0, nullptr},
        {"last to-parent point is not the tag",
         [](Arrivals& t) {
             VESSEL* v = t.MakeProbe("UMmu_Ivan_Selby", "UMmuProbe", "Rover1", _V(0, -1, 3));
             v->CreateAttachment(true, _V(41, 65, 74), _V(0, 0, 0), _V(0, 0, 0), "U-Mm", false);
             v->CreateAttachment(true, _V(0, 0, 0), _V(0, 1, 0), _V(0, 0, 1), "U-Mm2", false);
         },
         0, nullptr},
        {"astronaut outside does not stop the poll",
         [](Arrivals& t) {
             t.Walker("UMmu_Far_Away", _V(0, -1, 20));
             t.Walker("UMmu_Ivan_Selby", _V(0, -1, 3));
         },
         1, "UMmu_Ivan_Selby"},
        {"transfer vessel for another vessel is passed over",
         [](Arrivals& t) {
             t.TransferVessel("Rover2");
             t.Walker("UMmu_Ivan_Selby", _V(0, -1, 3));
         },
         1, "UMmu_Ivan_Selby"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        KESTREX1* r = RoverWithASeat();
        c.setup(*this);
        EXPECT_EQ(r->crew.Link().PollArrivals(), c.poll);
        if (c.arrived) {
            EXPECT_EQ(r->crew.Link().GetArrivedVessel(), Find(c.arrived));
        }
    }
}

// A transfer waiting for another vessel holds up no astronaut behind it, in every poll; the
// transfer itself stays for its receiver, with its record.
TEST_F(Arrivals, AstronautBehindAForeignTransferIsTaken) {
    KESTREX1* r = RoverWithASeat();
    TransferVessel("Rover2");
    WriteTransferRecord("UMmu_Sec-Ned Halvey", 45, 70, 45);
    Walker("UMmu_Ivan_Selby", _V(0, -1, 3));
    Walker("UMmu_Ann_Alpha", _V(1, -1, 3));
    EXPECT_EQ(r->crew.ProcessArrivals(), 1);
    EXPECT_STREQ(r->crew.GetLastArrivedName(), "Ivan Selby");
    r->crew.Link().pollTimer = 1.0;
    r->crew.RemoveMember("Oskar Brent");
    EXPECT_EQ(r->crew.ProcessArrivals(), 1);
    EXPECT_STREQ(r->crew.GetLastArrivedName(), "Ann Alpha");
    EXPECT_TRUE(Exists("UMmuTRover2"));
    EXPECT_TRUE(FileExists("config/UMmutmpT.cfg"));
}

// Polls are more than 0.25 s of simulation time apart and only while the airlock is open.
TEST_F(Arrivals, PollPacing) {
    sim::WorldOptions options;
    options.dt = 0.1;
    MakeWorld(options);
    SetUp();
    KESTREX1* r = RoverWithASeat();
    Walker("UMmu_Ivan_Selby", _V(0, -1, 3));

    r->crew.SetAirlockState(0);
    r->crew.Link().pollTimer = 0;
    Steps(5);
    EXPECT_EQ(r->crew.Link().pollTimer, 0);
    EXPECT_TRUE(Exists("UMmu_Ivan_Selby"));

    r->crew.SetAirlockState(1);
    Steps(2);
    EXPECT_TRUE(Exists("UMmu_Ivan_Selby"));
    Steps(1);
    EXPECT_FALSE(Exists("UMmu_Ivan_Selby"));
}

// The timer has to pass 0.25 s, reaching it is not enough; a step longer than that polls every
// time. Two astronauts stand in the box, and each poll takes one.
TEST_F(Arrivals, PollWhenTheTimerPassesAQuarterSecond) {
    struct Case {
        double dt;
        std::vector<int> arrivals;  // the steps after which a member had come aboard
    };
    const Case cases[] = {
        {0.02, {13, 26}}, {0.125, {3, 6}}, {0.13, {2, 4}}, {0.25, {2, 4}}, {0.5, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        sim::WorldOptions options;
        options.dt = c.dt;
        MakeWorld(options);
        SetUp();
        KESTREX1* r = MakeRoverWith("Rover1", 0, 0, {});
        r->crew.SetAirlockState(1);
        r->crew.Link().pollTimer = 0;
        Walker("UMmu_Ann_Alpha", _V(-1, -1, 3));
        Walker("UMmu_Bob_Beta", _V(1, -1, 3));
        std::vector<int> arrivals;
        for (int step = 1; step <= c.arrivals.back() + 1; ++step) {
            int before = r->crew.GetCrewCount();
            Steps(1);
            if (r->crew.GetCrewCount() > before) arrivals.push_back(step);
        }
        EXPECT_EQ(arrivals, c.arrivals);
    }
}

// The numbers on an astronaut's tag are truncated toward zero, not rounded.
TEST_F(Arrivals, TagNumbersAreTruncated) {
    KESTREX1* r = RoverWithASeat();
    VESSEL* v = MakeProbe("UMmu_Capt-Ivan_Selby", "UMmuProbe", "Rover1", _V(0, -1, 3));
    TagAstronaut(v, 41.9, 65.99, 74.5);
    ASSERT_EQ(r->crew.ProcessArrivals(), 1);
    EXPECT_EQ(r->crew.members[1].age, 41);
    EXPECT_EQ(r->crew.members[1].pulse, 65);
    EXPECT_EQ(r->crew.members[1].weight, 74.0);
}

TEST_F(Arrivals, TransferArrivesFromTheDockedVehicle) {
    KESTREX1* sender = MakeRover("Rover1");
    sender->crew.SetAirlockState(1);
    world->SetFocus(sender->GetHandle());
    KESTREX1* station = MakeRoverWith("Station1", 30, 0, {"-A-30-60-70"});
    station->crew.SetAirlockState(1);
    std::string error;
    ASSERT_TRUE(world->Dock(sender->GetHandle(), 0, station->GetHandle(), 0, &error)) << error;
    ASSERT_EQ(sender->crew.EvaMember("Ivan Selby"), 2);
    ASSERT_TRUE(FileExists("config/UMmutmpT.cfg"));

    station->crew.Link().pollTimer = 1.0;
    Steps(1);
    EXPECT_FALSE(Exists("UMmuTStation1"));
    EXPECT_FALSE(FileExists("config/UMmutmpT.cfg"));
    EXPECT_EQ(RosterOf("Station1"), (std::vector<std::string>{"A", "Ivan Selby"}));
    EXPECT_EQ(RosterOf("Rover1"), std::vector<std::string>{"Oskar Brent"});
    EXPECT_STREQ(station->crew.GetMiscIdBySlot(1), "Capt");
    EXPECT_STREQ(station->message, "Capt \"Ivan Selby\" aged 41 was transfered to our ship");
    EXPECT_EQ(world->Focus(), sender->GetHandle());
}

TEST_F(Arrivals, TransferRecordWithoutRole) {
    KESTREX1* r = RoverWithASeat();
    TransferVessel("Rover1");
    WriteTransferRecord("UMmu_Ivan Selby", 50, 70, 81);
    ASSERT_EQ(r->crew.ProcessArrivals(), 2);
    EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Oskar Brent", "Ivan Selby"}));
    EXPECT_STREQ(r->crew.GetMiscIdBySlot(1), "");
    EXPECT_EQ(r->crew.GetAgeBySlot(1), 50);
    EXPECT_EQ(r->crew.members[1].weight, 81.0);
}

// A full vehicle takes nobody: astronaut, transfer vessel and record wait for a free seat.
TEST_F(Arrivals, FullVehicleTakesNobodyUntilASeatIsFree) {
    for (bool transfer : {false, true}) {
        SCOPED_TRACE(transfer ? "transfer" : "astronaut");
        Restart();
        KESTREX1* r = MakeRover("Rover1");
        OpenAndArm(r);
        const char* vessel = transfer ? "UMmuTRover1" : "UMmu_Sec-Ned_Halvey";
        if (transfer) {
            TransferVessel("Rover1");
            WriteTransferRecord("UMmu_Sec-Ned Halvey", 45, 70, 45);
        } else {
            VESSEL* v = MakeProbe(vessel, "UMmuProbe", "Rover1", _V(0, -1, 3));
            TagAstronaut(v, 45, 70, 45);
        }
        EXPECT_EQ(r->crew.ProcessArrivals(), 0);
        EXPECT_TRUE(Exists(vessel));
        EXPECT_EQ(FileExists("config/UMmutmpT.cfg"), transfer);
        EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Ivan Selby", "Oskar Brent"}));

        ASSERT_EQ(r->crew.RemoveMember("Oskar Brent"), 1);
        EXPECT_EQ(r->crew.ProcessArrivals(), transfer ? 2 : 1);
        EXPECT_FALSE(Exists(vessel));
        EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Ivan Selby", "Ned Halvey"}));
    }
}

// A transfer whose record cannot be read whole brings nobody aboard: nothing is taken from an
// earlier record, and the transfer vessel goes.
TEST_F(Arrivals, UnreadableTransferRecordAddsNobody) {
    for (int size : {-1, 0, 103}) {
        SCOPED_TRACE(size);
        Restart();
        KESTREX1* r = RoverWithASeat();
        TransferVessel("Rover1");
        WriteTransferRecord("UMmu_Capt-Stale_Member", 40, 60, 70);
        std::string stale = ReadFile("config/UMmutmpT.cfg");
        HandOverRecord rec;
        DecodeRecord(reinterpret_cast<const unsigned char*>(stale.data()), handOverBuffer);
        rec = handOverBuffer;
        std::remove(Path("config/UMmutmpT.cfg").c_str());
        if (size >= 0) WriteFile("config/UMmutmpT.cfg", stale.substr(0, static_cast<size_t>(size)));

        EXPECT_EQ(r->crew.ProcessArrivals(), 0);
        EXPECT_EQ(RosterOf("Rover1"), std::vector<std::string>{"Oskar Brent"});
        EXPECT_FALSE(Exists("UMmuTRover1"));
        EXPECT_FALSE(FileExists("config/UMmutmpT.cfg"));
        EXPECT_EQ(std::memcmp(&rec, &handOverBuffer, sizeof rec), 0);
    }
}

// A transfer given up for its unreadable record holds up nobody behind it: the astronaut next
// in the vessel list is taken in the same poll.
TEST_F(Arrivals, AstronautBehindAnUnreadableTransferIsTaken) {
    KESTREX1* r = RoverWithASeat();
    TransferVessel("Rover1");
    WriteFile("config/UMmutmpT.cfg", "short");
    Walker("UMmu_Capt-Ivan_Selby", _V(0, -1, 3));
    EXPECT_EQ(r->crew.ProcessArrivals(), 1);
    EXPECT_FALSE(Exists("UMmuTRover1"));
    EXPECT_FALSE(Exists("UMmu_Capt-Ivan_Selby"));
    EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Oskar Brent", "Ivan Selby"}));
}

// Names of any length and bytes are cut to their fields: the member gets at most 25 characters,
// sanitised, and a record name without a terminator is read as its first 39 bytes.
TEST_F(Arrivals, LongAndOddNamesAreCut) {
    KESTREX1* r = MakeRoverWith("Rover1", 0, 0, {});
    OpenAndArm(r);
    std::string name = "UMmu_Capt-Jos\xe9_" + std::string(120, 'Q');
    Walker(name, _V(0, -1, 3));
    ASSERT_EQ(r->crew.ProcessArrivals(), 1);
    EXPECT_STREQ(r->crew.GetNameBySlot(0), ("Jos  " + std::string(20, 'Q')).c_str());
    EXPECT_STREQ(r->crew.GetMiscIdBySlot(0), "Capt");

    TransferVessel("Rover1");
    std::string record(104, '\0');
    for (int i = 0; i < 40; ++i)
        record[static_cast<size_t>(i)] = "UMmu_Sci-Averyveryverylongname"[i % 30];
    record[80] = 30;
    record[84] = 60;
    record[92] = 70;
    WriteFile("config/UMmutmpT.cfg", record);
    r->crew.Link().pollTimer = 1.0;
    ASSERT_EQ(r->crew.ProcessArrivals(), 2);
    EXPECT_EQ(std::strlen(r->crew.Link().arrivedName), 39u);
    EXPECT_STREQ(r->crew.GetNameBySlot(1), "AveryveryverylongnameUMmu");  // 25 characters
}

TEST_F(Arrivals, NotReadyOrClosedTakesNobody) {
    CrewManager never;
    EXPECT_EQ(never.ProcessArrivals(), -1);

    KESTREX1* r = RoverWithASeat();
    Walker("UMmu_Capt-Ivan_Selby", _V(0, -1, 3));
    r->crew.SetAirlockState(0);
    r->crew.Link().pollTimer = 1.0;
    EXPECT_EQ(r->crew.ProcessArrivals(), 0);
    EXPECT_EQ(r->crew.Link().pollTimer, 1.0);  // not even the timer moves
    EXPECT_TRUE(Exists("UMmu_Capt-Ivan_Selby"));
}

// The arrival name from its sixth character, at most 32 characters and the buffer's length; no
// terminator once the limit is reached.
TEST_F(Arrivals, ArrivedNameCopy) {
    using std::string;
    struct Case {
        string arrived;
        int length;
        string want;  // the buffer's first bytes; '#' is a byte left as it was
    };
    const Case cases[] = {
        {"UMmu Capt-Ivan Selby", 40, string("Capt-Ivan Selby\0", 16)},
        {"UMmu " + string(34, 'n'), 40, string(32, 'n') + "#"},
        {"UMmu Capt-Ivan Selby", 4, "Capt#"},
        {"UMmu", 40, string("\0", 1)},
        {"", 40, string("\0", 1)},
        {"UMmu Capt", 0, "#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrived);
        UmmuLink link;
        std::strncpy(link.arrivedName, c.arrived.c_str(), sizeof link.arrivedName - 1);
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        link.GetArrivedName(buffer, c.length);
        EXPECT_EQ(string(buffer, c.want.size()), c.want);
    }
}

}  // namespace
}  // namespace crewmove
