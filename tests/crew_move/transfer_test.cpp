// A transfer on its way: what becomes of its member when the receiver goes, and when the world is
// saved and loaded before the receiver takes it.
#include <string>
#include <vector>

#include "tests/crew_move/crew_move_world.h"
#include "tests/support/scenario_text.h"

namespace crewmove {
namespace {

class Transfer : public CrewMoveTest {
public:
    // Rover1 (Ivan Selby, Oskar Brent) docked to Station1 (nobody aboard); Ivan Selby is sent
    // across and Station1 closes its airlock before it takes him: the transfer waits.
    void SendIvanAcross() {
        KESTREX1* r = MakeRover("Rover1");
        r->crew.SetAirlockState(1);
        KESTREX1* station = MakeRoverWith("Station1", 0, 20, {});
        station->crew.SetAirlockState(1);
        Dock("Rover1", "Station1");
        ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 2);
        station->crew.SetAirlockState(0);
        RunFor(1.0);
        ASSERT_TRUE(Exists("UMmuTStation1"));
    }
    void Dock(const std::string& a, const std::string& b) {
        std::string error;
        ASSERT_TRUE(world->Dock(Find(a), 0, Find(b), 0, &error)) << error;
    }
    // An astronaut walks out onto the ground beside Rover1 and back into its open airlock.
    void WalkIntoRover1(const std::string& astronaut) {
        ASSERT_TRUE(world->Place(Find(astronaut), Find("Rover1"), _V(0, -1.68, 15)));
        Steps(1);
        ASSERT_TRUE(world->Place(Find(astronaut), Find("Rover1"), _V(0, -1.68, 3)));
        Rover("Rover1")->crew.SetAirlockState(1);
        RunFor(0.5);
    }
};

// The receiver deleted, the member stands outside as an ordinary astronaut, whom any vehicle
// with a seat takes aboard, and a later transfer goes ahead.
TEST_F(Transfer, ReceiverGoneLeavesTheMemberOutside) {
    SendIvanAcross();
    KESTREX1* r = Rover("Rover1");
    world->DeleteVessel(Find("Station1"));
    Steps(1);
    EXPECT_FALSE(Exists("UMmuTStation1"));
    VESSEL* ivan = Iface("UMmu_Capt-Ivan_Selby");
    ASSERT_NE(ivan, nullptr);
    EXPECT_EQ(ivan->GetEmptyMass(), 74.0);

    MakeRoverWith("Station2", 0, -20, {});
    Rover("Station2")->crew.SetAirlockState(1);
    Dock("Rover1", "Station2");
    EXPECT_EQ(r->crew.EvaMember("Oskar Brent"), 2);
    world->Undock(r->GetHandle(), 0);

    WalkIntoRover1("UMmu_Capt-Ivan_Selby");
    EXPECT_FALSE(Exists("UMmu_Capt-Ivan_Selby"));
    EXPECT_EQ(RosterOf("Rover1"), std::vector<std::string>{"Ivan Selby"});
    EXPECT_EQ(r->crew.GetAgeBySlot(0), 41);
    EXPECT_EQ(r->crew.members[0].pulse, 65);
    EXPECT_STREQ(r->message, "Capt \"Ivan Selby\" aged 41 entered into our ship");
}

// While another astronaut of the member's name is outside, the member waits in the transfer
// vessel; once that one has gone aboard, the member steps out.
TEST_F(Transfer, MemberWaitsWhileTheirNameIsTaken) {
    SendIvanAcross();
    KESTREX1* twin = Vehicle(Kestrex("Twin", nullptr));  // the default crew: Ivan Selby too
    ASSERT_TRUE(world->Place(twin->GetHandle(), Find("Rover1"), _V(40, 0, 0)));
    twin->crew.SetAirlockState(1);
    ASSERT_EQ(twin->crew.EvaMember("Ivan Selby"), 1);
    twin->crew.SetAirlockState(0);
    world->DeleteVessel(Find("Station1"));
    RunFor(0.5);
    EXPECT_TRUE(Exists("UMmuTStation1"));

    Rover("Rover1")->crew.RemoveMember("Oskar Brent");
    WalkIntoRover1("UMmu_Capt-Ivan_Selby");
    ASSERT_EQ(RosterOf("Rover1"), std::vector<std::string>{"Ivan Selby"});
    Steps(1);
    EXPECT_FALSE(Exists("UMmuTStation1"));
    EXPECT_TRUE(Exists("UMmu_Capt-Ivan_Selby"));
}

// Saved and loaded on the way, on a root without the hand-over files, the transfer vessel still
// carries its member: the receiver takes them once its airlock opens, or, gone, they stand
// outside.
TEST_F(Transfer, SavedAndLoadedOnTheWay) {
    for (bool receiverStays : {true, false}) {
        SCOPED_TRACE(receiverStays ? "receiver stays" : "receiver gone");
        Restart();
        SendIvanAcross();
        const std::string saved = kestrex::test::SaveScenarioText(*world);
        EXPECT_NE(saved.find("\n  TRANSFER 554d6d755f436170742d4976616e2053656c6279"),
                  std::string::npos);  // UMmu_Capt-Ivan Selby
        Restart();
        ASSERT_FALSE(FileExists("config/UMmutmpT.cfg"));
        std::string error;
        ASSERT_TRUE(kestrex::test::LoadScenarioText(*world, saved, &error)) << error;

        if (receiverStays) {
            KESTREX1* station = Rover("Station1");
            station->crew.SetAirlockState(1);
            RunFor(0.5);
            EXPECT_FALSE(Exists("UMmuTStation1"));
            EXPECT_EQ(RosterOf("Station1"), std::vector<std::string>{"Ivan Selby"});
            EXPECT_STREQ(station->message,
                         "Capt \"Ivan Selby\" aged 41 was transfered to our ship");
        } else {
            world->DeleteVessel(Find("Station1"));
            Steps(1);
            EXPECT_FALSE(Exists("UMmuTStation1"));
            EXPECT_TRUE(Exists("UMmu_Capt-Ivan_Selby"));
        }
        EXPECT_EQ(RosterOf("Rover1"), std::vector<std::string>{"Oskar Brent"});
    }
}

}  // namespace
}  // namespace crewmove
