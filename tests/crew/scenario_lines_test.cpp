// The crew's scenario lines: reading single lines, the roster reset and seat limit of a
// vessel's block, the weights of members read back, and saving and loading the crew.
#include <strings.h>

#include <string>
#include <vector>

#include "crew_world.h"

namespace crewtest {
namespace {

// Checks the text form of the crew in both directions: lines of the shape
// tag-name-age-pulse-weight after the keyword "UMMUCREW" go into a client, and a vessel's roster
// comes out as such lines. The first line a client is handed, of whatever kind, clears its roster
// once, and later lines then fill the slots in order. Single lines are tried on bare probes, while
// saving and whole blocks go through a vehicle that starts with a default crew of two. A row of
// this table holds one line and the slot contents expected after it.
struct LineCase {
    const char* line;
    int result;
    const char* name;
    const char* miscId;
    int age, pulse;
    double weight;
};

// Unlike AddMember, the reader refuses numbers out of range instead of correcting them: age
// 1..140, pulse 1..180, weight 5..300. A refused crew line leaves an empty slot and changes
// neither count nor mass.
TEST(ScenarioLoad, SingleLines) {
    // Pieces are split at "-". In "Ab-Cd-Ivan-41-65-74" the name is therefore "Cd" and "Ivan"
    // stands where the age belongs, which fails. A number is read from at most five characters:
    // "000041" gives "00004", so the age is 4, while "00041" still gives 41. An underscore becomes
    // a blank in both tag and name.
    const LineCase cases[] = {
        {"UMMUCREW Capt-Ivan_Selby-41-65-74", 1, "Ivan Selby", "Capt", 41, 65, 74},
        {"UMMUCREW -Ivan_Selby-41-65-74", 1, "Ivan Selby", "", 41, 65, 74},
        {"ummucrew Capt-Ivan_Selby-41-65-74", 1, "Ivan Selby", "Capt", 41, 65, 74},
        {"UmmuCrew  \t Eng-Oskar-27-67-55 and more", 1, "Oskar", "Eng", 27, 67, 55},
        {"UMMUCREWCapt-Ivan-41-65-74", 1, "Ivan", "Capt", 41, 65, 74},
        {"UMMUCREW C_pt-Ivan-41-65-74", 1, "Ivan", "C pt", 41, 65, 74},
        {"UMMUCREW Captain-Ivan-41-65-74", 1, "Ivan", "Capt", 41, 65, 74},
        {"UMMUCREW Ab-Cd-Ivan-41-65-74", 0, "", "", 0, 0, 0},  // a "-" in the tag
        {"UMMUCREW J.P_O'Neil-30-60-70", 0, "", "", 0, 0, 0},  // no tag piece
        {"UMMUCREW X-J.P_O'Neil-30-60-70", 1, "J P O Neil", "X", 30, 60, 70},
        {"UMMUCREW X-Abcdefghijklmnopqrstuvwxyz0123-30-60-70", 1, "Abcdefghijklmnopqrstuvwxy", "X",
         30, 60, 70},
        {"UMMUCREW", 0, "", "", 0, 0, 0},
        {"UMMUCREW   ", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt--41-65-74", 1, "", "Capt", 41, 65, 74},  // empty name
        {"UMMUCREW Capt-Ivan", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt-Ivan-41", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt-Ivan-41-65", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt-Ivan-0-65-74", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt-Ivan-141-65-74", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt-Ivan-1-65-74", 1, "Ivan", "Capt", 1, 65, 74},
        {"UMMUCREW Capt-Ivan-140-65-74", 1, "Ivan", "Capt", 140, 65, 74},
        {"UMMUCREW Capt-Ivan-41-0-74", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt-Ivan-41-181-74", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt-Ivan-41-1-74", 1, "Ivan", "Capt", 41, 1, 74},
        {"UMMUCREW Capt-Ivan-41-180-74", 1, "Ivan", "Capt", 41, 180, 74},
        {"UMMUCREW Capt-Ivan-41-65-4", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt-Ivan-41-65-301", 0, "", "", 0, 0, 0},
        {"UMMUCREW Capt-Ivan-41-65-5", 1, "Ivan", "Capt", 41, 65, 5},
        {"UMMUCREW Capt-Ivan-41-65-300", 1, "Ivan", "Capt", 41, 65, 300},
        {"UMMUCREW Capt-Ivan-00041-+65-00074", 1, "Ivan", "Capt", 41, 65, 74},
        {"UMMUCREW Capt-Ivan-41-65-100000", 0, "", "", 0, 0, 0},  // read as 10000
        {"UMMUCREW Capt-Ivan-000041-65-74", 1, "Ivan", "Capt", 4, 65, 74},
        {"UMMUCREW Capt-Ivan-41-65-74.9", 1, "Ivan", "Capt", 41, 65, 74},
        {"UMMUCREW Capt-Ivan-x41-65-74", 0, "", "", 0, 0, 0},
        {"STATUS Landed", 0, "", "", 0, 0, 0},
        {"UMMU", 0, "", "", 0, 0, 0},
        {"", 0, "", "", 0, 0, 0},
    };
    CrewWorld w;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        OBJHANDLE probe = w.FreshProbe();
        CrewManager crew;
        MakeReady(crew, probe, 4);
        char reset[] = "STATUS Landed";
        // Uses up the one-time reset, which would otherwise wipe the leftovers planted below
        // before the line under test is read.
        ASSERT_EQ(crew.LoadScenarioLine(reset), 0);
        // Leftovers in the slot must not leak into the member read, nor stay after a failure.
        if (strncasecmp(c.line, "UMMUCREW", 8) == 0)
            std::memset(&crew.members[0], 0x5A, sizeof crew.members[0]);
        // LoadScenarioLine takes a writable text, so the literal is copied together with its
        // ending zero; the + 1 also gives the empty line its one byte.
        std::vector<char> line(c.line, c.line + std::strlen(c.line) + 1);
        EXPECT_EQ(crew.LoadScenarioLine(line.data()), c.result);
        const CrewMember& m = crew.members[0];
        EXPECT_STREQ(m.name, c.name);
        EXPECT_STREQ(m.miscId, c.miscId);
        EXPECT_EQ(m.age, c.age);
        EXPECT_EQ(m.pulse, c.pulse);
        EXPECT_DOUBLE_EQ(m.weight, c.weight);
        EXPECT_EQ(crew.GetCrewCount(), c.result);
        // The load counter counts accepted lines only, so a refused one uses up no slot.
        EXPECT_EQ(crew.loadCounter, c.result);
        EXPECT_DOUBLE_EQ(crew.crewWeight, c.weight);
        EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), 100.0 + c.weight);
        ExpectVector(w.ReadChannel(probe).rot, 0, 0, 4 - c.result);
        // A later good line is still read, into the next free slot.
        char good[] = "UMMUCREW Doc-Rolf_Dearing-45-70-45";
        // The result doubles as the slot number: 0 after a refused line, 1 after an accepted one.
        EXPECT_EQ(crew.LoadScenarioLine(good), 1);
        EXPECT_STREQ(crew.GetNameBySlot(c.result), "Rolf Dearing");
    }
}

// Starts from a client that already has a crew, 100 + 70 + 50 = 220 kg, so that the reset has
// something to clear.
TEST(ScenarioLoad, FirstLineResetsTheRosterAndWeights) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    CrewManager crew;
    MakeReady(crew, probe, 2);
    ASSERT_EQ(crew.AddMember("Ann", 30, 60, 70, "One"), 1);
    ASSERT_EQ(crew.AddMember("Bob", 40, 60, 50, "Two"), 1);
    ASSERT_DOUBLE_EQ(oapiGetEmptyMass(probe), 220.0);

    char notCrew[] = "POS 1 2";
    // The answer 0 only says that this was no crew line; the reset happens all the same.
    EXPECT_EQ(crew.LoadScenarioLine(notCrew), 0);
    EXPECT_EQ(crew.GetCrewCount(), 0);
    // The record itself is cleared, not just the count.
    EXPECT_STREQ(crew.members[1].name, "");
    EXPECT_DOUBLE_EQ(crew.crewWeight, 0.0);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), 100.0);
    ExpectVector(w.ReadChannel(probe).rot, 0, 0, 2);

    std::vector<std::string> lines = {"UMMUCREW A-Al-30-60-80", "UMMUCREW B-Bo-30-60-90",
                                      "UMMUCREW C-Cy-30-60-60"};
    std::vector<int> results;
    for (std::string& line : lines) results.push_back(crew.LoadScenarioLine(line.data()));
    // The weights of the first two lines give 80 + 90 = 170, and the third finds no seat and adds
    // nothing.
    EXPECT_EQ(results, (std::vector<int>{1, 1, 0}));  // two seats
    EXPECT_EQ(crew.GetCrewCount(), 2);
    EXPECT_EQ(crew.loadCounter, 2);
    EXPECT_DOUBLE_EQ(crew.crewWeight, 170.0);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), 270.0);
    ExpectVector(w.ReadChannel(probe).rot, 0, 0, 0);

    // The reset is done once: later lines of any kind keep the crew read so far.
    EXPECT_EQ(crew.LoadScenarioLine(notCrew), 0);
    EXPECT_EQ(crew.GetCrewCount(), 2);
    // Members read back weigh as much as any other when they leave.
    ASSERT_EQ(crew.RemoveMember("Al"), 1);
    ASSERT_EQ(crew.RemoveMember("Bo"), 1);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(probe), 100.0);
    EXPECT_DOUBLE_EQ(crew.crewWeight, 0.0);
    EXPECT_EQ(crew.LoadScenarioLine(nullptr), 0);
}

// The values of the saved "UMMUCREW" lines, in order; other lines are the host's.
std::vector<std::string> CrewValues(const std::vector<std::string>& saved) {
    std::vector<std::string> values;
    for (const std::string& line : saved) {
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix. The keyword and its blank are 9 characters long.
        if (line.rfind("UMMUCREW ", 0) == 0) values.push_back(line.substr(9));
    }
    return values;
}

// The vehicle is saved through the host, which puts its own lines first and the crew after them.
TEST(ScenarioSave, WritesOneWordPerMemberAfterTheHostLines) {
    CrewWorld w;
    OBJHANDLE h = w.Kestrex("K1");
    KESTREX1* k = w.Vehicle(h);
    std::vector<std::string> saved = w.world->SaveLines(h);
    EXPECT_EQ(CrewValues(saved),
              (std::vector<std::string>{"Capt-Ivan_Selby-41-65-74", "Eng-Oskar_Brent-27-67-55"}));
    // Guards the index below: two crew lines and at least one host line are needed.
    ASSERT_GE(saved.size(), 3u);
    EXPECT_EQ(saved[saved.size() - 2].rfind("UMMUCREW ", 0), 0u);
    EXPECT_NE(saved[0].rfind("UMMUCREW", 0), 0u);

    // Tags and names with white space or control characters still give one word each.
    ASSERT_EQ(k->crew.RemoveMember("Oskar Brent"), 1);
    // The tag is stored as given, so its tab and control character reach the saving code, which
    // has to turn them into underscores.
    ASSERT_EQ(k->crew.AddMember("Ned", 45, 70, 45, "S\tc\x7f"), 1);
    // Written straight into the record because AddMember would already have blanked these
    // characters. The carriage return and the blank after it give two underscores, as in
    // "an__Sel".
    std::strcpy(k->crew.members[0].name, "Iv\nan\r Sel\x01");
    // The weight is cut to a whole number, not rounded: 74.9 is saved as 74.
    k->crew.members[0].weight = 74.9;
    // A pulse of 0 is written out like any other, although the reader refuses such a line.
    k->crew.members[0].pulse = 0;
    EXPECT_EQ(CrewValues(w.world->SaveLines(h)),
              (std::vector<std::string>{"Capt-Iv_an__Sel_-41-0-74", "S_c_-Ned-45-70-45"}));

    while (k->crew.GetCrewCount() > 0) k->crew.RemoveMember(k->crew.GetNameBySlot(0));
    EXPECT_TRUE(CrewValues(w.world->SaveLines(h)).empty());
    EXPECT_EQ(k->crew.SaveToScenario(nullptr), 0);
}

// Whatever a roster holds (but the dead, pulse 0) is saved as lines that load back as the same
// roster: names, tags, numbers, slots and the empty mass. An empty name comes from an astronaut
// named "UMmu_Capt-", a tag with a blank from one named "UMmu_C_p-...".
TEST(ScenarioSave, EveryRosterComesBackAsItWas) {
    struct Member {
        const char* name;
        const char* miscId;
        int age, pulse, weight;
    };
    struct Case {
        const char* what;
        std::vector<Member> crew;
    };
    // Blanks are saved as underscores and read back as blanks, so "C p" travels as "C_p" and a
    // name of three blanks as "___". The last case uses the longest name and tag, 25 and 4
    // characters, with the outermost numbers the reader takes.
    const Case cases[] = {
        {"the default crew",
         {{"Ivan Selby", "Capt", 41, 65, 74}, {"Oskar Brent", "Eng", 27, 67, 55}}},
        {"an empty name", {{"", "Capt", 41, 65, 74}, {"", nullptr, 30, 60, 70}}},
        {"blanks in tag and name", {{"Iv an", "C p", 41, 65, 74}, {"   ", " ", 30, 60, 70}}},
        {"the limits",
         {{"Zed Q", nullptr, 140, 180, 300}, {"Abcdefghijklmnopqrstuvwxy", "Tech", 1, 1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, since the vessel names K1 and K2 are used again.
        CrewWorld w;
        OBJHANDLE h = w.Kestrex("K1");
        KESTREX1* k = w.Vehicle(h);
        while (k->crew.GetCrewCount() > 0) k->crew.RemoveMember(k->crew.GetNameBySlot(0));
        for (const Member& m : c.crew)
            ASSERT_EQ(k->crew.AddMember(m.name, m.age, m.pulse, m.weight, m.miscId), 1);
        std::vector<std::string> saved = w.world->SaveLines(h);

        // The copy gets the complete saved block, host lines included, and its own default crew
        // has to give way to the one read.
        OBJHANDLE copy = w.Kestrex("K2", &saved);
        KESTREX1* l = w.Vehicle(copy);
        ASSERT_EQ(l->crew.GetCrewCount(), static_cast<int>(c.crew.size()));
        for (int slot = 0; slot < l->crew.GetCrewCount(); ++slot) {
            SCOPED_TRACE(slot);
            EXPECT_STREQ(l->crew.GetNameBySlot(slot), k->crew.GetNameBySlot(slot));
            EXPECT_STREQ(l->crew.GetMiscIdBySlot(slot), k->crew.GetMiscIdBySlot(slot));
            EXPECT_EQ(l->crew.GetAgeBySlot(slot), k->crew.GetAgeBySlot(slot));
            EXPECT_EQ(l->crew.members[slot].pulse, k->crew.members[slot].pulse);
            EXPECT_DOUBLE_EQ(l->crew.members[slot].weight, k->crew.members[slot].weight);
        }
        EXPECT_DOUBLE_EQ(oapiGetEmptyMass(copy), oapiGetEmptyMass(h));
        // Saving the copy must give the same lines again, the host's among them.
        EXPECT_EQ(w.world->SaveLines(copy), saved);
    }
}

// The vehicle's default crew goes as soon as its block has a line, even one with no crew in it, so
// "no crew lines" ends with an empty vehicle of 100 kg.
TEST(ScenarioLoad, VesselBlockReplacesTheDefaultCrew) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> names;
        double mass;
    };
    // The expected mass is 100 plus the members accepted. In the last case Bo's pulse of 0 is
    // refused, Cy takes the next slot, and the mass is 100 + 80 + 60 = 240.
    const Case cases[] = {
        {"no crew lines", {"STATUS Landed", "POS 0 0"}, {}, 100.0},
        {"one member",
         {"STATUS Landed", "UMMUCREW Doc-Rolf_Dearing-45-70-45"},
         {"Rolf Dearing"},
         145.0},
        {"beyond the seats",
         {"UMMUCREW A-Al-30-60-80", "UMMUCREW B-Bo-30-60-90", "UMMUCREW C-Cy-30-60-60"},
         {"Al", "Bo"},
         270.0},
        {"a broken line in between",
         {"UMMUCREW A-Al-30-60-80", "UMMUCREW B-Bo-30-0-90", "UMMUCREW C-Cy-30-60-60"},
         {"Al", "Cy"},
         240.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrewWorld w;
        OBJHANDLE h = w.Kestrex("K1", &c.lines);
        KESTREX1* k = w.Vehicle(h);
        // Stops the case on a wrong count, before names are compared slot by slot.
        ASSERT_EQ(k->crew.GetCrewCount(), static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(k->crew.GetNameBySlot(static_cast<int>(i)), c.names[i]);
        EXPECT_DOUBLE_EQ(oapiGetEmptyMass(h), c.mass);
        // The vehicle has two seats, so the free ones are 2 less the members read.
        ExpectVector(w.ReadChannel(h).rot, 0, 0, 2.0 - static_cast<double>(c.names.size()));
    }
}

}  // namespace
}  // namespace crewtest
