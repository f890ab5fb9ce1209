// The crew roster: readiness, adding with its clamps and seat limit, look-ups by name and by
// slot, removal order, the seat limit, the airlock through the client, and the link records
// that every crewed vessel owns.
#include <filesystem>
#include <string>
#include <vector>

#include "crew_world.h"

namespace crewtest {
namespace {

// Drives crew clients directly on 100 kg probes and compares three views after a call: its return
// code, the client's own fields, and what the vessel shows outside, namely its empty mass and the
// third vector of its "UMmu" point. A client has to pass Init and then DefineAirlock before the
// roster calls take effect, and MakeReady bundles that order for the later tests. The link table
// and its counter are globals shared by the clients, so expected indices rely on earlier clients
// having released their records. Clients are declared after the world and are therefore destroyed
// before it.
TEST(RosterReadiness, EveryOperationRefusesUntilReady) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    CrewManager crew;
    char line[] = "UMMUCREW Capt-Ivan_Selby-41-65-74";
    // Runs unchanged in three states short of ready. Refused actions answer 0, refused look-ups -1
    // or an empty text, and the mass of 100 shows that the refused 70 kg member added no weight.
    auto expectRefusals = [&]() {
        EXPECT_FALSE(crew.Ready());
        EXPECT_EQ(crew.AddMember("Ivan", 40, 60, 70, "Capt"), 0);
        EXPECT_EQ(crew.RemoveMember("Ivan"), 0);
        EXPECT_EQ(crew.SetMaxSeats(2), 0);
        EXPECT_EQ(crew.SetEvaMesh("mesh"), 0);
        EXPECT_EQ(crew.SetEvaPlacement(_V(1, 2, 3), _V(0, 0, 0)), 0);
        EXPECT_EQ(crew.GetCrewCount(), 0);
        EXPECT_STREQ(crew.GetNameBySlot(0), "");
        EXPECT_EQ(crew.GetAgeBySlot(0), -1);
        EXPECT_EQ(crew.SetPulseBySlot(0, 50), -1);
        EXPECT_STREQ(crew.GetMiscIdBySlot(0), "");
        EXPECT_EQ(crew.GetAgeByName("Ivan"), -1);
        EXPECT_STREQ(crew.GetMiscIdByName("Ivan"), "");
        EXPECT_EQ(crew.SetAirlockState(1), -1);
        EXPECT_EQ(crew.GetAirlockState(), -1);
        EXPECT_EQ(crew.LoadScenarioLine(line), 0);
        EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), 100.0);
    };
    {
        SCOPED_TRACE("constructed");
        // This stays outside the shared checks because the same call succeeds once Init has
        // passed.
        EXPECT_EQ(crew.DefineAirlock(0, -2, 2, -3, 0, 0, 7), 0);
        EXPECT_EQ(w.ChannelCount(probe), 0);
        expectRefusals();
    }
    // A null vessel is refused with -1, and the same client can still be initialised afterwards.
    EXPECT_EQ(crew.Init(nullptr), -1);
    ASSERT_EQ(crew.Init(probe), 1);
    // Init alone sets the flags to 1, which is not yet enough for Ready.
    EXPECT_EQ(crew.readyFlags, 1);
    {
        SCOPED_TRACE("initialised, no airlock");
        expectRefusals();
    }
    // The first pair of box limits is reversed, 2 before -2. The refusal must not count as a
    // definition, so the client stays unready.
    EXPECT_EQ(crew.DefineAirlock(0, 2, -2, -3, 0, 0, 7), 0);
    {
        SCOPED_TRACE("airlock refused");
        expectRefusals();
    }
    ASSERT_EQ(crew.DefineAirlock(0, -2, 2, -3, 0, 0, 7), 1);
    EXPECT_TRUE(crew.Ready());
    // The definition publishes the whole seat limit.
    ExpectVector(w.ReadChannel(probe).rot, 0, 1000, 8);
}

// Without the installation mark Init answers -999, distinct from the -1 for a null vessel, and
// leaves the flags at 0 so that even a valid airlock is refused.
TEST(RosterReadiness, MissingAddOnRefusesInit) {
    CrewWorld w(RootSetup{false, nullptr});
    OBJHANDLE probe = w.Probe("P");
    CrewManager crew;
    EXPECT_EQ(crew.Init(probe), -999);
    EXPECT_EQ(crew.readyFlags, 0);
    EXPECT_EQ(crew.DefineAirlock(0, -2, 2, -3, 0, 0, 7), 0);
    EXPECT_EQ(crew.AddMember("Ivan", 40, 60, 70, "Capt"), 0);
    EXPECT_EQ(w.ChannelCount(probe), 0);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), 100.0);
    // The counter gives the index of the lowest free link record, so 0 means that the failed Init
    // claimed none.
    EXPECT_EQ(instanceCounter, 0);
}

// Exactly the ASCII digits and letters are kept, up to the last of each range; their neighbours
// become blanks.
TEST(SanitizeName, KeepsExactlyAsciiLettersAndDigits) {
    // The array is writable because the text is changed in place. Each range is bracketed by its
    // neighbours: "/" and ":" around the digits, "@" and "[" around the capitals, "`" and "{"
    // around the small letters.
    char text[] = "/09:@AZ[`az{\x7f";
    SanitizeName(text);
    EXPECT_STREQ(text, " 09  AZ  az  ");
    SanitizeName(nullptr);
}

// AddMember corrects odd values instead of refusing them: age to 1..140, pulse to 0..180, weight
// to 5..300, the name to 25 characters and the tag to 4.
TEST(RosterAdd, StoresClampedAndSanitizedValues) {
    struct Case {
        const char* name;
        int age, pulse, weight;
        const char* miscId;
        const char* storedName;
        int storedAge, storedPulse;
        double storedWeight;
        const char* storedMiscId;
    };
    // In "Low", age 0 becomes 1, pulse 200 becomes 180, weight 2 becomes 5 and "Captain" becomes
    // "Capt". Blanking works byte by byte, so the two bytes C3 9C give two blanks. The tag is only
    // cut, not sanitized: "A b-" keeps its dash. A null tag is stored as an empty text.
    const Case cases[] = {
        {"Ivan Selby", 41, 65, 74, "Capt", "Ivan Selby", 41, 65, 74.0, "Capt"},
        {"J.-P. O'Neil", 30, 60, 70, "Eng", "J  P  O Neil", 30, 60, 70.0, "Eng"},
        {"Abcdefghijklmnopqrstuvwxyz0123", 30, 60, 70, "", "Abcdefghijklmnopqrstuvwxy", 30, 60,
         70.0, ""},
        {"\xC3\x9cnal_T\tx", 30, 60, 70, nullptr, "  nal T x", 30, 60, 70.0, ""},
        {"", 30, 60, 70, "Doc", "", 30, 60, 70.0, "Doc"},
        {"Low", 0, 200, 2, "Captain", "Low", 1, 180, 5.0, "Capt"},
        {"High", 141, -1, 301, "A b-", "High", 140, 0, 300.0, "A b-"},
        {"Edges", 1, 0, 5, "Sci", "Edges", 1, 0, 5.0, "Sci"},
        {"Upper edges", 140, 180, 300, "Sci", "Upper edges", 140, 180, 300.0, "Sci"},
    };
    CrewWorld w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJHANDLE probe = w.FreshProbe();
        CrewManager crew;
        MakeReady(crew, probe, 3);
        double before = oapiGetEmptyMass(probe);
        // A leftover record in the slot must not show through a shorter text.
        std::memset(crew.members[0].name, 'Z', NAME_FIELD - 1);
        std::memset(crew.members[0].miscId, 'Z', MISCID_FIELD - 1);
        ASSERT_EQ(crew.AddMember(c.name, c.age, c.pulse, c.weight, c.miscId), 1);
        EXPECT_EQ(crew.GetCrewCount(), 1);
        EXPECT_STREQ(crew.GetNameBySlot(0), c.storedName);
        EXPECT_EQ(crew.GetAgeBySlot(0), c.storedAge);
        EXPECT_EQ(crew.members[0].pulse, c.storedPulse);
        EXPECT_DOUBLE_EQ(crew.members[0].weight, c.storedWeight);
        EXPECT_STREQ(crew.GetMiscIdBySlot(0), c.storedMiscId);
        EXPECT_DOUBLE_EQ(crew.crewWeight, c.storedWeight);
        EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), before + c.storedWeight);
        // One of three seats is taken, so the point offers 2.
        ExpectVector(w.ReadChannel(probe).rot, 0, 0, 2);
        // Removal uses the stored name, which differs from the given one where it was cut or
        // blanked. The case with an empty name shows that such a member can still be removed.
        ASSERT_EQ(crew.RemoveMember(c.storedName), 1);
        EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), before);
    }
}

// Two members of 50 kg fill both seats, so the probe weighs 100 + 2 * 50 = 200 and the four later
// adds must leave count, weight and mass alone.
TEST(RosterAdd, SeatLimitRefusesWithoutChange) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    CrewManager crew;
    MakeReady(crew, probe, 2);
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    // Collecting the codes checks the whole sequence, including that the refusals go on after the
    // first one.
    std::vector<int> results;
    for (const char* name : names) results.push_back(crew.AddMember(name, 30, 60, 50, "X"));
    EXPECT_EQ(results, (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(crew.GetCrewCount(), 2);
    EXPECT_STREQ(crew.GetNameBySlot(1), "B");
    EXPECT_DOUBLE_EQ(crew.crewWeight, 100.0);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), 200.0);
    ExpectVector(w.ReadChannel(probe).rot, 0, 0, 0);
    EXPECT_EQ(crew.AddMember(nullptr, 30, 60, 50, "X"), 0);

    // A hundred seats hold a hundred members and no more.
    CrewManager big;
    // This second client shares the probe but has a roster of its own, so the two members aboard
    // the first take none of its hundred seats. Equal names are accepted.
    MakeReady(big, probe, 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(big.AddMember("M", 30, 60, 5, nullptr), 1);
    EXPECT_EQ(big.AddMember("M", 30, 60, 5, nullptr), 0);
    EXPECT_EQ(big.GetCrewCount(), 100);
}

TEST(RosterLookup, ByNameIgnoresCaseAndTakesTheLowestSlot) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    CrewManager crew;
    // Before set-up the look-up gives the same -1 as for an unknown name.
    EXPECT_EQ(crew.GetAgeByName("Ann"), -1);
    MakeReady(crew, probe, 8);
    EXPECT_EQ(crew.GetAgeByName("Ann"), -1);  // empty roster
    ASSERT_EQ(crew.AddMember("Ann Lee", 30, 60, 50, "Capt"), 1);
    ASSERT_EQ(crew.AddMember("Bob", 40, 60, 50, "Eng"), 1);
    ASSERT_EQ(crew.AddMember("ANN LEE", 50, 60, 50, "Doc"), 1);
    ASSERT_EQ(crew.AddMember("Abcdefghijklmnopqrstuvwxyz", 60, 60, 50, "Sci"), 1);
    // A name that fills its field; no member added normally has one this long.
    std::string longest(LOOKUP_NAME_LIMIT - 1, 'q');
    // Written straight into the slot because AddMember would cut the name to 25 characters. The
    // age 60 and the tag "Sci" still come from the member added there.
    std::strcpy(crew.members[3].name, longest.c_str());

    struct Case {
        const char* name;
        int age;
        const char* miscId;
    };
    // "ann lee" fits slots 0 and 2 and must give 30, not 50. Apart from case the whole text has to
    // agree: a mere beginning such as "Ann" or one extra blank at the end finds nobody.
    const Case cases[] = {
        {"ann lee", 30, "Capt"},
        {"Ann Lee", 30, "Capt"},
        {"BOB", 40, "Eng"},
        {"Ann", -1, ""},
        {"Ann Lee ", -1, ""},
        {"Ann.Lee", -1, ""},  // a given name is not sanitized
        {"", -1, ""},
        {"QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ", 60, "Sci"},  // 39 characters
        {"QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ", -1, ""},    // 40 characters
        {"Ann Lee                                 x", -1, ""},
    };
    for (const Case& c : cases) {
        // The quotes make trailing blanks and the empty name visible in a failure message.
        SCOPED_TRACE(std::string("\"") + c.name + "\"");
        EXPECT_EQ(crew.GetAgeByName(c.name), c.age);
        EXPECT_STREQ(crew.GetMiscIdByName(c.name), c.miscId);
    }
    EXPECT_EQ(crew.GetAgeByName(nullptr), -1);
    EXPECT_STREQ(crew.GetMiscIdByName(nullptr), "");
}

TEST(RosterLookup, SlotsOutOfRangeAndPulseClamp) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    CrewManager crew;
    MakeReady(crew, probe, 8);
    EXPECT_STREQ(crew.GetNameBySlot(0), "");  // empty roster
    ASSERT_EQ(crew.AddMember("Ann", 30, 60, 50, "Capt"), 1);
    ASSERT_EQ(crew.AddMember("Bob", 40, 60, 50, "Eng"), 1);
    // With two members the valid slots are 0 and 1, so 2 is the first one past the end.
    for (int slot : {-1, 2, 101}) {
        SCOPED_TRACE(slot);
        EXPECT_STREQ(crew.GetNameBySlot(slot), "");
        EXPECT_STREQ(crew.GetMiscIdBySlot(slot), "");
        EXPECT_EQ(crew.GetAgeBySlot(slot), -1);
        EXPECT_EQ(crew.SetPulseBySlot(slot, 50), -1);
    }
    EXPECT_EQ(crew.GetAgeBySlot(1), 40);
    struct Case {
        int given, stored;
    };
    // The upper limit here is 130, lower than the 180 that AddMember accepts, so a member added
    // with a pulse of 150 could not be given that value again through this call.
    for (Case c :
         {Case{200, 130}, Case{131, 130}, Case{130, 130}, Case{-5, 0}, Case{0, 0}, Case{77, 77}}) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(crew.SetPulseBySlot(1, c.given), 1);
        EXPECT_EQ(crew.members[1].pulse, c.stored);
    }
    // The changes to slot 1 must not reach its neighbour.
    EXPECT_EQ(crew.members[0].pulse, 60);
}

// Removal does not shift the roster: the last member moves into the freed slot, so slot numbers
// held by a caller can change. Removing A from A, B, C leaves C, B.
TEST(RosterRemove, LastMemberFillsTheHole) {
    struct Case {
        const char* remove;
        int result;
        std::vector<std::string> after;
        double mass;  // of the probe afterwards
    };
    // A weighs 10, B 20, C 40.
    const Case cases[] = {
        {"A", 1, {"C", "B"}, 160},      {"b", 1, {"A", "C"}, 150},     {"C", 1, {"A", "B"}, 130},
        {"D", 0, {"A", "B", "C"}, 170}, {"", 0, {"A", "B", "C"}, 170},
    };
    CrewWorld w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remove);
        OBJHANDLE probe = w.FreshProbe();
        CrewManager crew;
        MakeReady(crew, probe, 3);
        // Age, pulse and tag follow from the letter of the name, so the loop below can work out
        // from a name what its slot must hold. For C that is 31 + 2 = 33, 61 + 2 = 63 and "c".
        ASSERT_EQ(crew.AddMember("A", 31, 61, 10, "a"), 1);
        ASSERT_EQ(crew.AddMember("B", 32, 62, 20, "b"), 1);
        ASSERT_EQ(crew.AddMember("C", 33, 63, 40, "c"), 1);
        EXPECT_EQ(crew.RemoveMember(c.remove), c.result);
        ASSERT_EQ(crew.GetCrewCount(), static_cast<int>(c.after.size()));
        for (size_t i = 0; i < c.after.size(); ++i) {
            const std::string& name = c.after[i];
            EXPECT_EQ(crew.GetNameBySlot(static_cast<int>(i)), name);
            // Every field travels with the member.
            char lower[2] = {static_cast<char>(name[0] - 'A' + 'a'), 0};
            EXPECT_STREQ(crew.GetMiscIdBySlot(static_cast<int>(i)), lower);
            EXPECT_EQ(crew.GetAgeBySlot(static_cast<int>(i)), 31 + (name[0] - 'A'));
            EXPECT_EQ(crew.members[i].pulse, 61 + (name[0] - 'A'));
        }
        EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), c.mass);
        EXPECT_DOUBLE_EQ(crew.crewWeight, c.mass - 100);
        ExpectVector(w.ReadChannel(probe).rot, 0, 0, 3 - static_cast<double>(c.after.size()));
        while (crew.GetCrewCount() > 0) crew.RemoveMember(crew.GetNameBySlot(0));
        // Emptying the roster one by one must bring the mass back to the bare 100, whatever was
        // removed before.
        EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), 100.0);
        EXPECT_EQ(crew.RemoveMember("A"), 0);
    }
}

// "Ann" and "ann" count as the same name. Removing "ANN" takes slot 0 with its 50 kg, the 70 kg
// namesake moves there from slot 2, and the mass is 100 + 50 + 70 = 220.
TEST(RosterRemove, DuplicateNamesActOnTheLowestSlot) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    CrewManager crew;
    MakeReady(crew, probe, 8);
    ASSERT_EQ(crew.AddMember("Ann", 30, 60, 50, "One"), 1);
    ASSERT_EQ(crew.AddMember("Bob", 40, 60, 50, "Two"), 1);
    ASSERT_EQ(crew.AddMember("ann", 50, 60, 70, "Thr"), 1);
    EXPECT_EQ(crew.GetAgeByName("ANN"), 30);
    ASSERT_EQ(crew.RemoveMember("ANN"), 1);
    EXPECT_STREQ(crew.GetMiscIdBySlot(0), "Thr");
    EXPECT_EQ(crew.GetAgeByName("Ann"), 50);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), 220.0);
}

// A refused limit leaves both the stored limit and the published free seats as they were. The
// published value is the limit less the two aboard: 100 - 2 = 98, and 2 - 2 = 0 when the limit
// just fits the crew.
TEST(RosterSeats, SeatLimitRange) {
    struct Case {
        int seats;
        int result;
        int stored;
        double published;
    };
    // Two members aboard, limit 8 before each case.
    const Case cases[] = {
        {0, 0, 8, 6},      {101, 0, 8, 6}, {-1, 0, 8, 6},
        {100, 1, 100, 98}, {2, 1, 2, 0},   {1, 0, 8, 6},  // below the crew aboard
    };
    CrewWorld w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seats);
        OBJHANDLE probe = w.FreshProbe();
        CrewManager crew;
        MakeReady(crew, probe, 8);
        ASSERT_EQ(crew.AddMember("Ann", 30, 60, 50, "One"), 1);
        ASSERT_EQ(crew.AddMember("Bob", 40, 60, 50, "Two"), 1);
        EXPECT_EQ(crew.SetMaxSeats(c.seats), c.result);
        EXPECT_EQ(crew.maxSeats, c.stored);
        ExpectVector(w.ReadChannel(probe).rot, 0, 0, c.published);
    }
}

TEST(RosterSettings, AirlockEvaMeshAndPlacement) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    CrewManager crew;
    MakeReady(crew, probe, 2);
    EXPECT_EQ(crew.GetAirlockState(), 0);
    // State 2 is answered with 1 yet changes nothing, so the return code alone does not tell that
    // the state moved.
    EXPECT_EQ(crew.SetAirlockState(2), 1);
    EXPECT_EQ(crew.GetAirlockState(), 0);
    EXPECT_EQ(crew.airlockState, 0);
    EXPECT_EQ(crew.SetAirlockState(1), 1);
    EXPECT_EQ(crew.airlockState, 1);
    EXPECT_EQ(crew.GetAirlockState(), 1);
    // The x component of the point's third vector carries the airlock state.
    EXPECT_DOUBLE_EQ(w.ReadChannel(probe).rot.x, 1);
    EXPECT_EQ(crew.SetAirlockState(0), 1);
    EXPECT_DOUBLE_EQ(w.ReadChannel(probe).rot.x, 0);
    // Redefining the airlock keeps the one point and takes the new state.
    ASSERT_EQ(crew.DefineAirlock(1, -1, 1, -1, 1, -1, 1), 1);
    EXPECT_EQ(crew.airlockState, 1);
    EXPECT_EQ(w.ChannelCount(probe), 1);
    // State 3 is refused, and the earlier definition stays in force, so the client is still ready.
    EXPECT_EQ(crew.DefineAirlock(3, -1, 1, -1, 1, -1, 1), 0);
    EXPECT_TRUE(crew.Ready());

    EXPECT_STREQ(crew.evaMesh, "UMmu\\UMMu");
    EXPECT_EQ(crew.SetEvaMesh(nullptr), 0);
    // An overlong mesh name is accepted but cut to EVA_MESH_MAX characters.
    std::string longMesh(200, 'm');
    EXPECT_EQ(crew.SetEvaMesh(longMesh.c_str()), 1);
    EXPECT_EQ(std::string(crew.evaMesh), longMesh.substr(0, EVA_MESH_MAX));
    // A shorter name after the long one must leave none of the old text behind.
    EXPECT_EQ(crew.SetEvaMesh("UMmu\\Eng"), 1);
    EXPECT_STREQ(crew.evaMesh, "UMmu\\Eng");

    EXPECT_EQ(crew.SetEvaPlacement(_V(1, 2, 3), _V(0.1, 0.2, 0.3)), 1);
    ExpectVector(crew.evaPosition, 1, 2, 3);
    ExpectVector(crew.evaRotation, 0.1, 0.2, 0.3);
}

// The clients are held by pointers so that the test can choose when one is destroyed; the probes
// themselves stay in the world throughout.
TEST(LinkRecords, DestroyedVesselsReleaseTheirRecords) {
    CrewWorld w;
    OBJHANDLE p1 = w.Probe("P1");
    OBJHANDLE p2 = w.Probe("P2");
    OBJHANDLE p3 = w.Probe("P3");
    auto a = std::make_unique<CrewManager>();
    auto b = std::make_unique<CrewManager>();
    MakeReady(*a, p1, 2);
    MakeReady(*b, p2, 2);
    EXPECT_EQ(a->linkIndex, 0);
    EXPECT_EQ(b->linkIndex, 1);
    EXPECT_EQ(instanceCounter, 2);
    a.reset();
    EXPECT_FALSE(linkInUse[0]);
    // Record 1 is still in use, but the lowest free index is now 0.
    EXPECT_EQ(instanceCounter, 0);
    auto c = std::make_unique<CrewManager>();
    MakeReady(*c, p3, 2);
    EXPECT_EQ(c->linkIndex, 0);
    // The new client filled the hole at 0, so the counter skips the used record 1 and lands on 2.
    EXPECT_EQ(instanceCounter, 2);
    // Each keeps publishing on its own vessel.
    ASSERT_EQ(b->AddMember("Bob", 40, 60, 50, nullptr), 1);
    ExpectVector(w.ReadChannel(p2).rot, 0, 0, 1);
    // This client has only been through MakeReady, so both its seats are free.
    ExpectVector(w.ReadChannel(p3).rot, 0, 0, 2);

    // Set up again: the old record is given back, not kept as a second one.
    ASSERT_EQ(b->Init(p2), 1);
    EXPECT_EQ(b->linkIndex, 1);
    EXPECT_EQ(b->GetCrewCount(), 0);
    int inUse = 0;
    for (bool used : linkInUse) inUse += used ? 1 : 0;
    EXPECT_EQ(inUse, 2);
    // A failed set-up gives its old record back too and leaves no record behind.
    EXPECT_EQ(b->Init(nullptr), -1);
    // After the null vessel the client still has index 1; it is the failure below that leaves it
    // at -1.
    EXPECT_EQ(b->linkIndex, 1);
    // Deleting the mark while the world runs shows that Init looks for it at each call.
    std::filesystem::remove(w.Path(CrewWorld::kUmmuMark));
    EXPECT_EQ(b->Init(p2), -999);
    EXPECT_EQ(b->linkIndex, -1);
    EXPECT_FALSE(linkInUse[1]);
    // A client without a record still gets a link object, one with no vessel that answers -1.
    EXPECT_EQ(b->Link().vessel, nullptr);
    EXPECT_EQ(b->Link().SetFreeSeats(1), -1);
    // Record 0 still belongs to the third client, so 1 is the lowest free index.
    EXPECT_EQ(instanceCounter, 1);
}

TEST(LinkRecords, AHundredInUseRefuseTheNext) {
    CrewWorld w;
    OBJHANDLE first = w.Probe("First");
    OBJHANDLE late = w.Probe("Late");
    std::vector<std::unique_ptr<CrewManager>> crews;
    // Init alone claims a record, even when the clients share one vessel, and they are handed out
    // in rising order.
    for (int i = 0; i < LINK_TABLE_SIZE; ++i) {
        crews.push_back(std::make_unique<CrewManager>());
        ASSERT_EQ(crews.back()->Init(first), 1);
        EXPECT_EQ(crews.back()->linkIndex, i);
    }
    // With the table full the counter rests on the last index, 99, so that value alone does not
    // show whether record 99 is free.
    EXPECT_EQ(instanceCounter, 99);

    CrewManager refused;
    EXPECT_EQ(refused.Init(late), -1);
    EXPECT_EQ(refused.linkIndex, -1);
    EXPECT_EQ(refused.readyFlags, 0);
    EXPECT_EQ(refused.DefineAirlock(0, -2, 2, -3, 0, 0, 7), 0);
    EXPECT_EQ(refused.AddMember("Ann", 30, 60, 50, nullptr), 0);
    EXPECT_EQ(w.ChannelCount(late), 0);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(late), 100.0);
    // The last vessel's record is untouched.
    EXPECT_EQ(linkTable[99].vesselHandle, first);
    EXPECT_EQ(crews[99]->DefineAirlock(0, -2, 2, -3, 0, 0, 7), 1);
    // The hundred Init calls created no point; the single airlock definition did.
    EXPECT_EQ(w.ChannelCount(first), 1);
    EXPECT_EQ(instanceCounter, 99);

    crews[50].reset();
    EXPECT_EQ(instanceCounter, 50);
    // A client that was refused can be set up later, once a record is free.
    ASSERT_EQ(refused.Init(late), 1);
    EXPECT_EQ(refused.linkIndex, 50);
    EXPECT_EQ(instanceCounter, 99);
    // MakeReady calls Init again while the table is full, which works only because the client's
    // own record is given back before a new one is sought.
    MakeReady(refused, late, 2);
    EXPECT_EQ(w.ChannelCount(late), 1);
}

}  // namespace
}  // namespace crewtest
