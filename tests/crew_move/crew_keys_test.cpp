// The crew keys: selection, EVA or transfer, ejection, hatch and airlock, ship information and
// the EVA mesh, with the texts they leave on the message line.
#include "vessel/crew_keys.h"

#include <cstdio>
#include <functional>
#include <string>

#include "tests/crew_move/crew_move_world.h"

namespace crewmove {
namespace {

// Held as a std::string so that the expected texts below can be built with + around it.
const std::string kAddress = KESTREX_UMMU_DOWNLOAD_ADDRESS;

// The helpers are public because the setup lambdas in the case tables reach them through a
// CrewKeys reference, and a test body, being in a class derived from this one, could not use
// protected members that way.
class CrewKeys : public CrewMoveTest {
public:
    // Rover1 with the focus, carrying Ivan Selby (Capt) and Oskar Brent (Eng).
    KESTREX1* FocusRover() {
        // Press names no vessel, so the rover has to hold the focus before a key is sent.
        KESTREX1* r = MakeRover("Rover1");
        world->SetFocus(r->GetHandle());
        return r;
    }
    int Press(DWORD key) { return world->PressKey(key); }
    // Joins port 0 of r to port 0 of a new Rover2 whose airlock is set here; r's own airlock is
    // left to the caller. A refused docking is reported with EXPECT_TRUE, since the ASSERT macros
    // cannot be used in a function that returns a value.
    KESTREX1* Docked(KESTREX1* r, const std::vector<std::string>& crew, bool open) {
        KESTREX1* other = MakeRoverWith("Rover2", 30, 0, crew);
        other->crew.SetAirlockState(open ? 1 : 0);
        std::string error;
        EXPECT_TRUE(world->Dock(r->GetHandle(), 0, other->GetHandle(), 0, &error)) << error;
        return other;
    }
};

// Begins with a space because it is appended directly to the member's description.
const char* const kSelectTail =
    " Selected for EVA or Transfer, please press \"E\" to EVA \"ESC\" to eject";

TEST_F(CrewKeys, SelectionMovesWithinTheRoster) {
    KESTREX1* r = FocusRover();
    struct Step {
        DWORD key;
        int slot;
        std::string text;
    };
    // The rows are pressed in order on one rover, so each starts from the slot the row before
    // left. Key 1 goes up and key 2 goes down, and both stop at the ends: with two members, a
    // second press of key 1 stays at slot 1 and a second press of key 2 stays at slot 0.
    const Step steps[] = {
        {OAPI_KEY_1, 1, std::string("Slot 1  Eng \"Oskar Brent\" aged 27") + kSelectTail},
        {OAPI_KEY_1, 1, std::string("Slot 1  Eng \"Oskar Brent\" aged 27") + kSelectTail},
        {OAPI_KEY_2, 0, std::string("Slot 0 Capt \"Ivan Selby\" aged 41") + kSelectTail},
        {OAPI_KEY_2, 0, std::string("Slot 0 Capt \"Ivan Selby\" aged 41") + kSelectTail},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Press(s.key), 1);
        EXPECT_EQ(r->selectedSlot, s.slot);
        EXPECT_EQ(std::string(r->message), s.text);
    }
    // After one step the debug line carries the rover's message, still the text of the last key
    // pressed.
    Steps(1);
    EXPECT_EQ(std::string(world->DebugLine()), steps[3].text);

    r->crew.RemoveMember("Ivan Selby");
    r->crew.RemoveMember("Oskar Brent");
    for (DWORD key : {OAPI_KEY_1, OAPI_KEY_2}) {
        // Cleared for each key, otherwise the second key could pass on the text left by the first.
        r->message[0] = '\0';
        EXPECT_EQ(Press(key), 1);
        EXPECT_STREQ(r->message, "Sorry no one aboard unable to select");
    }
}

// Key E's texts by the EVA's result; the slot goes back to 0 only when the member left.
TEST_F(CrewKeys, EvaTexts) {
    struct Case {
        const char* what;
        // A plain function pointer, so the setups capture nothing and get the fixture as an
        // argument.
        void (*setup)(CrewKeys&, KESTREX1*);
        int slot;  // selected before the key
        std::string text;
        int slotAfter;
    };
    const Case cases[] = {
        {"EVA", [](CrewKeys&, KESTREX1* r) { r->crew.SetAirlockState(1); }, 0,
         "EVA OK - Ivan Selby left the ship", 0},
        {"EVA of slot 1", [](CrewKeys&, KESTREX1* r) { r->crew.SetAirlockState(1); }, 1,
         "EVA OK - Oskar Brent left the ship", 0},
        {"transfer",
         [](CrewKeys& t, KESTREX1* r) {
             r->crew.SetAirlockState(1);
             // Rover2 has two seats and one is taken, so there is room for Oskar Brent. With two
             // members aboard, as in the full case further down, the same key is refused.
             t.Docked(r, {"-A-30-60-70"}, true);
         },
         1, "Transfer to docked ship Ok - Oskar Brent transfered", 0},
        {"nobody aboard",
         [](CrewKeys&, KESTREX1* r) {
             // The airlock is opened so that the empty roster is the only thing in the way of the
             // EVA.
             r->crew.SetAirlockState(1);
             r->crew.RemoveMember("Ivan Selby");
             r->crew.RemoveMember("Oskar Brent");
         },
         1, "Error, no one on board, unable to EVA", 1},
        {"airlock closed", [](CrewKeys&, KESTREX1*) {}, 1,
         "Error, airlock is closed, unable to EVA", 1},
        {"docked airlock closed",
         [](CrewKeys& t, KESTREX1* r) {
             r->crew.SetAirlockState(1);
             t.Docked(r, {"-A-30-60-70"}, false);
         },
         1, "Error, docked ship's airlock is closed, unable to transfer", 1},
        {"docked vessel full",
         [](CrewKeys& t, KESTREX1* r) {
             r->crew.SetAirlockState(1);
             t.Docked(r, {"-A-30-60-70", "-B-30-60-70"}, true);
         },
         1, "Error, docked ship is already full transfer failed", 1},
        {"no member in the slot", [](CrewKeys&, KESTREX1* r) { r->crew.SetAirlockState(1); }, 5,
         "Error, no crew by this name in ship", 5},
        {"docked vessel without channel",
         [](CrewKeys& t, KESTREX1* r) {
             r->crew.SetAirlockState(1);
             std::string error;
             // A failed ASSERT here returns from the lambda only; the loop would still press the
             // key for this case.
             ASSERT_TRUE(t.world->Dock(r->GetHandle(), 0, t.Create("Probe1", "Probe"), 0, &error));
         },
         1, "Error, docked ship do not use UMmu 1.5, ask author to add it See " + kAddress, 1},
        {"astronaut not created",
         [](CrewKeys&, KESTREX1* r) {
             r->crew.SetAirlockState(1);
             // Static because the injector keeps a pointer to it, and the key is pressed only
             // after this lambda has returned.
             static Faults faults;
             faults.createClass = "UMmu";
             sim::SetFaultInjector(&faults);
         },
         1, "Misc error with UMMU See " + kAddress + " to install it again", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs a fresh start: the setups remove members, open airlocks and create
        // Rover2 again under the same name.
        Restart();
        KESTREX1* r = FocusRover();
        c.setup(*this, r);
        r->selectedSlot = c.slot;
        EXPECT_EQ(Press(OAPI_KEY_E), 1);
        // Cleared straight after the key, so the fault set by the last case cannot reach vessels
        // made later.
        sim::SetFaultInjector(nullptr);
        EXPECT_EQ(std::string(r->message), c.text);
        EXPECT_EQ(r->selectedSlot, c.slotAfter);
    }
}

// A departure the crew client refuses for a reason of its own says what the reason is; the
// member stays aboard and the add-on is not blamed. Two vehicles made with the same default
// crew both carry Ivan Selby: the second cannot send him out while the first one's is outside.
TEST_F(CrewKeys, FailuresSayWhatFailed) {
    // One character over the limit of 33 that the expected text names.
    const std::string longName(34, 'L');
    struct Case {
        const char* what;
        // std::function rather than a function pointer, because the long name case captures its
        // string.
        std::function<void(CrewKeys&, KESTREX1*)> setup;
        DWORD key;
        std::string text;
    };
    // The astronaut's vessel is named from role and name, with the space turned into an
    // underscore: Capt and Ivan Selby give UMmu_Capt-Ivan_Selby. The twin's crew client is called
    // directly, so the focus stays on Rover1 and the key under test still goes there.
    const auto ivanOutside = [](CrewKeys& t, KESTREX1* r) {
        r->crew.SetAirlockState(1);
        KESTREX1* twin = t.Vehicle(t.Kestrex("Twin", nullptr));
        twin->crew.SetAirlockState(1);
        ASSERT_EQ(twin->crew.EvaMember("Ivan Selby"), 1);
    };
    const Case cases[] = {
        {"EVA, a vessel of the astronaut's name outside", ivanOutside, OAPI_KEY_E,
         "Error, a vessel named UMmu_Capt-Ivan_Selby is outside already, unable to EVA"},
        {"ejection, a vessel of the astronaut's name outside", ivanOutside, OAPI_KEY_ESCAPE,
         "Error, a vessel named UMmu_Capt-Ivan_Selby is outside already, unable to eject"},
        {"transfer, a vessel of the transfer vessel's name outside",
         [](CrewKeys& t, KESTREX1* r) {
             r->crew.SetAirlockState(1);
             t.Docked(r, {}, true);
             // A transfer vessel is called UMmuT plus the docked vessel's name, so this probe
             // occupies the name that a transfer to Rover2 needs.
             t.Create("UMmuTRover2", "Probe");
         },
         OAPI_KEY_E, "Error, a vessel named UMmuTRover2 is outside already, transfer failed"},
        {"transfer, another transfer still waiting",
         [](CrewKeys& t, KESTREX1* r) {
             r->crew.SetAirlockState(1);
             t.Docked(r, {}, true);
             t.Create("Station9", "Probe");
             // Read by the same naming, this is a transfer bound for Station9. It blocks the one
             // to Rover2 although the names differ, and the message names Station9.
             t.TagAstronaut(t.MakeProbe("UMmuTStation9", "UMmuProbe", "Rover1", _V(0, 0, 40)), 41,
                            65, 74);
         },
         OAPI_KEY_E,
         "Error, a transfer to Station9 is still waiting to be taken aboard, transfer failed"},
        {"transfer, docked vessel's name too long",
         [longName](CrewKeys& t, KESTREX1* r) {
             r->crew.SetAirlockState(1);
             KESTREX1* other = t.MakeRoverWith(longName, 30, 0, {});
             other->crew.SetAirlockState(1);
             std::string error;
             ASSERT_TRUE(t.world->Dock(r->GetHandle(), 0, other->GetHandle(), 0, &error)) << error;
         },
         OAPI_KEY_E, "Error, docked ship's name is longer than 33 characters, transfer failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // Has to come after Restart and before the setup, which may create a probe of this class.
        world->RegisterClass("UMmuProbe", kestrex::test::StandingProbeInit,
                             kestrex::test::StandingProbeExit);
        KESTREX1* r = FocusRover();
        c.setup(*this, r);
        // Counted after the setup, which creates vessels of its own, so that equality below shows
        // the key made none.
        int made = CreatedCount();
        EXPECT_EQ(Press(c.key), 1);
        EXPECT_EQ(std::string(r->message), c.text);
        EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Ivan Selby", "Oskar Brent"}));
        EXPECT_EQ(CreatedCount(), made);
        EXPECT_FALSE(FileExists("config/UMmutmp.cfg"));
    }
}

TEST_F(CrewKeys, EjectionWithTheAirlockClosed) {
    KESTREX1* r = FocusRover();
    // The airlock is never opened in this test: ejection works without it, while key E is refused.
    r->selectedSlot = 1;
    EXPECT_EQ(Press(OAPI_KEY_ESCAPE), 1);
    EXPECT_STREQ(r->message, "Oskar Brent EJECTED");
    EXPECT_EQ(r->selectedSlot, 0);
    EXPECT_TRUE(Exists("UMmu_Eng-Oskar_Brent"));

    // A failed ejection writes nothing and still resets the slot.
    r->selectedSlot = 3;
    // Only Ivan Selby is left, in slot 0, so slot 3 holds nobody and the earlier message stands.
    EXPECT_EQ(Press(OAPI_KEY_ESCAPE), 1);
    EXPECT_STREQ(r->message, "Oskar Brent EJECTED");
    EXPECT_EQ(r->selectedSlot, 0);
    // Now the roster is empty, and the key still leaves the old message alone.
    r->crew.RemoveMember("Ivan Selby");
    EXPECT_EQ(Press(OAPI_KEY_ESCAPE), 1);
    EXPECT_STREQ(r->message, "Oskar Brent EJECTED");
}

TEST_F(CrewKeys, HatchAndAirlockToggleTogether) {
    KESTREX1* r = FocusRover();
    struct Case {
        int hatch, hatchAfter;
        const char* text;
    };
    // The airlock starts closed and changes with every press.
    const Case cases[] = {
        {0, 3, "Airlock is now open"},
        {3, 2, "Airlock is now closed"},
        {2, 3, "Airlock is now open"},
        {1, 2, "Airlock is now closed"},
    };
    // One rover serves all rows. The hatch is overwritten each time but the airlock carries over,
    // so the rows must keep alternating between open and closed. The hatch goes to 3 from 0 or 2,
    // and to 2 from 1 or 3.
    for (const Case& c : cases) {
        r->hatchState = c.hatch;
        EXPECT_EQ(Press(OAPI_KEY_A), 1);
        EXPECT_EQ(r->hatchState, c.hatchAfter);
        EXPECT_STREQ(r->message, c.text);
        EXPECT_EQ(r->crew.GetAirlockState(), std::string(c.text) == "Airlock is now open");
    }
}

TEST_F(CrewKeys, ShipInformationAndMesh) {
    // The record file is read back after the key, so it has to be kept on disk.
    KeepHandOverRecords();
    KESTREX1* r = FocusRover();
    EXPECT_EQ(Press(OAPI_KEY_S), 1);
    EXPECT_STREQ(r->message, "2 souls aboard ship Rover1, 0 seats available");
    r->crew.RemoveMember("Oskar Brent");
    EXPECT_EQ(Press(OAPI_KEY_S), 1);
    EXPECT_STREQ(r->message, "1 souls aboard ship Rover1, 1 seats available");

    EXPECT_EQ(Press(OAPI_KEY_C), 1);
    EXPECT_STREQ(r->message, "Mesh changed");
    EXPECT_STREQ(r->crew.evaMesh, "mmu");
    // Key Esc takes the mesh set last.
    EXPECT_EQ(Press(OAPI_KEY_ESCAPE), 1);
    HandOverRecord rec;
    std::string bytes = ReadFile("config/UMmutmp.cfg");
    // DecodeRecord gets a pointer without a length, so the size must be right before it is called.
    ASSERT_EQ(bytes.size(), 104u);
    DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data()), rec);
    EXPECT_STREQ(rec.mesh, "mmu");
}

// Without the astronaut add-on the crew client is never ready.
TEST_F(CrewKeys, WithoutTheAddOn) {
    // Removed before the rover is created, so its crew client finds no add-on and the roster stays
    // empty.
    std::remove(Path("Modules/UMmu.dll").c_str());
    KESTREX1* r = FocusRover();
    ASSERT_EQ(r->crew.GetCrewCount(), 0);
    struct Case {
        DWORD key;
        std::string text;
    };
    // Order matters for the last two rows: Esc writes no message here, so its expected text is the
    // one key S has just left.
    const Case cases[] = {
        {OAPI_KEY_E, "Misc error with UMMU See " + kAddress + " to install it again"},
        {OAPI_KEY_1, "Sorry no one aboard unable to select"},
        {OAPI_KEY_2, "Sorry no one aboard unable to select"},
        {OAPI_KEY_A, "Airlock is now closed"},
        {OAPI_KEY_S, "0 souls aboard ship Rover1, 2 seats available"},
        {OAPI_KEY_ESCAPE, "0 souls aboard ship Rover1, 2 seats available"},  // unchanged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Press(c.key), 1);
        EXPECT_EQ(std::string(r->message), c.text);
    }
    // Key A moves the hatch even without a working crew client, although the airlock is reported
    // as closed.
    EXPECT_EQ(r->hatchState, 3);
}

// The spacesuit follows the member's role, matched exactly; unknown roles get the plain one.
TEST_F(CrewKeys, RoleMeshes) {
    KeepHandOverRecords();
    struct Case {
        const char* role;
        const char* mesh;
    };
    const Case cases[] = {
        {"Capt", "ummu/ummup"},   {"capt", "ummu/ummu"},    {"", "ummu/ummu"},
        {"Zzz", "ummu/ummu"},     {"Doc", "ummu/ummuMED"},  {"Sec", "ummu/ummuSEC"},
        {"Vip", "ummu/ummuVIP"},  {"APhy", "ummu/ummuSCI"}, {"Spe", "ummu/ummuTECH"},
        {"Eng", "ummu/ummuTECH"}, {"Ast", "ummu/ummu"},
    };
    KESTREX1* r = FocusRover();  // airlock closed: nobody leaves
    // Frees one of the two seats for the member that each row adds.
    r->crew.RemoveMember("Oskar Brent");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        ASSERT_EQ(r->crew.AddMember("Role Player", 30, 60, 70, c.role), 1);
        // A marker that no row expects. Neighbouring rows can share a mesh, as "capt" and the
        // empty role do, and a value left from the row before would otherwise pass.
        r->crew.SetEvaMesh("before");
        // The mesh is chosen before the closed airlock refuses the EVA, so the result is -1 and
        // the mesh is set all the same. The member stays aboard and is removed below to free the
        // seat.
        EXPECT_EQ(r->EvaWithRoleMesh("Role Player"), -1);
        EXPECT_STREQ(r->crew.evaMesh, c.mesh);
        ASSERT_EQ(r->crew.RemoveMember("Role Player"), 1);
    }
    EXPECT_STREQ(roleMeshTable[0].role, "");

    // The mesh travels in the astronaut's record.
    r->crew.SetAirlockState(1);
    // The last row left "ummu/ummu" as the EVA mesh. Key E sends out Ivan Selby, a Capt, and the
    // record holds "ummu/ummup", so the key picks the mesh by role and does not use the one set
    // earlier, unlike Esc.
    EXPECT_EQ(Press(OAPI_KEY_E), 1);
    HandOverRecord rec;
    std::string bytes = ReadFile("config/UMmutmp.cfg");
    ASSERT_EQ(bytes.size(), 104u);
    DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data()), rec);
    EXPECT_STREQ(rec.mesh, "ummu/ummup");
}

}  // namespace
}  // namespace crewmove
