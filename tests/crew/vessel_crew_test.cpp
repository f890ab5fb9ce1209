// The crew aboard KESTREX1: the set-up of a new vehicle, the texts shown when its visual is
// created, the vehicle without the add-on or without a link record, and a crash.
#include <memory>
#include <string>
#include <vector>

#include "crew_world.h"

namespace crewtest {
namespace {

// Vehicles are created in a CrewWorld and checked for what the crew set-up leaves behind: status,
// roster, empty mass, published point and message. Status 1 brings two members, their weight and a
// channel; -999 and -1 leave no crew, the bare mass of 100 and no channel. The message is written
// when the visual is created, so tests that compare these texts pass true to Kestrex. Link records
// come from one table shared by all crews, which is why some tests fill it or delete vehicles.
const std::string kWelcome =
    "Welcome aboard. UMMU Keys:  E=EVA 1=&2=select member A=close/open airlock ESC=eject "
    "S=get ship info";
// The address comes from the shared macro, so only the words around it are fixed here and must
// match the vehicle's text character for character.
const std::string kMissing =
    std::string("This addon require UMMU addon wich is not installed or outdated. See ") +
    KESTREX_UMMU_DOWNLOAD_ADDRESS + " to install it";
const std::string kMiscError = std::string("Misc error with UMMU See ") +
                               KESTREX_UMMU_DOWNLOAD_ADDRESS + " to install it again";

TEST(VesselCrew, NewVehicleCarriesTheFirstTwoOfTheDefaultCrew) {
    CrewWorld w(RootSetup{true, "1.5"});
    OBJHANDLE h = w.Kestrex("K1", nullptr, true);
    KESTREX1* k = w.Vehicle(h);
    EXPECT_EQ(k->ummuStatus, 1);
    EXPECT_EQ(k->selectedSlot, 0);
    EXPECT_TRUE(k->crew.Ready());
    EXPECT_EQ(k->crew.maxSeats, 2);
    ASSERT_EQ(k->crew.GetCrewCount(), 2);
    EXPECT_STREQ(k->crew.GetNameBySlot(0), "Ivan Selby");
    EXPECT_EQ(k->crew.GetAgeBySlot(0), 41);
    EXPECT_EQ(k->crew.members[0].pulse, 65);
    EXPECT_STREQ(k->crew.GetMiscIdBySlot(0), "Capt");
    EXPECT_STREQ(k->crew.GetNameBySlot(1), "Oskar Brent");
    EXPECT_EQ(k->crew.GetAgeBySlot(1), 27);
    EXPECT_EQ(k->crew.members[1].pulse, 67);
    EXPECT_STREQ(k->crew.GetMiscIdBySlot(1), "Eng");
    // The weights are 74 and 55, together 129; on top of the bare 100 that makes an empty mass of
    // 229.
    EXPECT_DOUBLE_EQ(k->crew.crewWeight, 129.0);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(h), 229.0);
    EXPECT_EQ(k->crew.GetAirlockState(), 0);
    ExpectVector(k->crew.evaPosition, 0, 0, 6.5);
    ExpectVector(k->crew.evaRotation, 0, 0, 0);

    ASSERT_EQ(w.ChannelCount(h), 1);
    Channel c = w.ReadChannel(h);
    ExpectVector(c.pos, -2, 2, -3);
    ExpectVector(c.dir, 0, 0, 7);
    // Airlock closed, change mark 0 and no free seat, as two members fill the two seats. The 1000s
    // that a bare link starts with must be gone by now.
    ExpectVector(c.rot, 0, 0, 0);

    EXPECT_EQ(std::string(k->message), kWelcome);
    // Every creation of the visual writes the text again, over whatever stood there.
    std::strcpy(k->MessageBuffer(), "something else");
    w.world->CreateVisual(h);
    EXPECT_EQ(std::string(k->message), kWelcome);
}

TEST(VesselCrew, SetUpAgainStartsFromSlotZeroWithTheSameRecord) {
    CrewWorld w;
    OBJHANDLE h = w.Kestrex("K1");
    KESTREX1* k = w.Vehicle(h);
    k->selectedSlot = 1;
    // A second set-up has to keep the record it holds; taking another each time would use up the
    // table.
    int record = k->crew.linkIndex;
    // Back to the bare mass, so that 229 at the end shows the second set-up putting the 129 of
    // crew weight on again.
    k->SetEmptyMass(100.0);
    k->SetUpCrew();
    EXPECT_EQ(k->selectedSlot, 0);
    EXPECT_EQ(k->crew.linkIndex, record);
    EXPECT_EQ(k->crew.GetCrewCount(), 2);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(h), 229.0);
}

TEST(VesselCrew, WithoutTheAddOnTheVehicleHasNoCrew) {
    CrewWorld w(RootSetup{false, nullptr});
    OBJHANDLE h = w.Kestrex("K1", nullptr, true);
    KESTREX1* k = w.Vehicle(h);
    // This status selects the text about the missing add-on; a failure to get a link record gives
    // -1 and the other text.
    EXPECT_EQ(k->ummuStatus, -999);
    EXPECT_FALSE(k->crew.Ready());
    EXPECT_EQ(k->crew.GetCrewCount(), 0);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(h), 100.0);
    EXPECT_EQ(w.ChannelCount(h), 0);
    EXPECT_EQ(std::string(k->message), kMissing);
    EXPECT_TRUE(CrewValues(w, h).empty());
    k->KillCrew();  // nothing to kill, nothing breaks
    EXPECT_EQ(k->crew.GetCrewCount(), 0);
}

TEST(VesselCrew, WithEveryLinkRecordTakenTheVehicleHasNoCrew) {
    CrewWorld w;
    OBJHANDLE probe = w.Probe("P");
    std::vector<std::unique_ptr<CrewManager>> others;
    // Every successful Init holds one record, even with all managers on the same probe. Holding
    // them by pointer lets a single one be destroyed later, which frees just its record.
    for (int i = 0; i < LINK_TABLE_SIZE; ++i) {
        others.push_back(std::make_unique<CrewManager>());
        ASSERT_EQ(others.back()->Init(probe), 1);
    }
    OBJHANDLE h = w.Kestrex("K1", nullptr, true);
    KESTREX1* k = w.Vehicle(h);
    EXPECT_EQ(k->ummuStatus, -1);
    EXPECT_EQ(k->crew.GetCrewCount(), 0);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(h), 100.0);
    EXPECT_EQ(w.ChannelCount(h), 0);
    EXPECT_EQ(std::string(k->message), kMiscError);

    // Once a record is free again, the next vehicle gets it.
    others[7].reset();
    OBJHANDLE h2 = w.Kestrex("K2", nullptr, true);
    KESTREX1* k2 = w.Vehicle(h2);
    EXPECT_EQ(k2->ummuStatus, 1);
    // Every other record is still held, so 7 is the only one the search can find.
    EXPECT_EQ(k2->crew.linkIndex, 7);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(h2), 229.0);
    EXPECT_EQ(std::string(k2->message), kWelcome);
}

TEST(VesselCrew, DeletedVehiclesGiveTheirRecordsBack) {
    CrewWorld w;
    OBJHANDLE a = w.Kestrex("A");
    OBJHANDLE b = w.Kestrex("B");
    EXPECT_EQ(w.Vehicle(a)->crew.linkIndex, 0);
    EXPECT_EQ(w.Vehicle(b)->crew.linkIndex, 1);
    ASSERT_TRUE(w.world->DeleteVessel(a));
    OBJHANDLE c = w.Kestrex("C");
    // The search takes the lowest free record: A's 0 is free again, while B keeps 1.
    EXPECT_EQ(w.Vehicle(c)->crew.linkIndex, 0);
    // B still publishes on its own point.
    ASSERT_EQ(w.Vehicle(b)->crew.RemoveMember("Ivan Selby"), 1);
    // One of B's two seats is now free, so its rot.z becomes 1. C must still show 0, which proves
    // that reusing A's record did not mix up the two channels.
    ExpectVector(w.ReadChannel(b).rot, 0, 0, 1);
    ExpectVector(w.ReadChannel(c).rot, 0, 0, 0);
}

TEST(VesselCrew, ACrashKillsEveryMemberForGood) {
    CrewWorld w;
    VESSELSTATUS status{};
    // Free flight (status 0), 2 m up and sinking at 8 m/s, so the vehicle soon hits the ground
    // hard enough to count as a crash.
    status.rpos = _V(0, 2, 0);
    status.rvel = _V(0, -8, 0);
    status.status = 0;
    std::string error;
    OBJHANDLE h = w.world->CreateVessel("K1", "KESTREX1", nullptr, &status, false, &error);
    ASSERT_NE(h, nullptr) << error;
    KESTREX1* k = w.Vehicle(h);
    // The step limit makes a vehicle that never touches down fail the next check instead of
    // looping forever.
    for (int i = 0; i < 100 && !k->GroundContact(); ++i) w.world->Step();
    ASSERT_TRUE(k->GroundContact());
    // The dead stay on the roster with pulse 0, so the count alone does not tell how many are
    // alive.
    ASSERT_EQ(k->crew.GetCrewCount(), 2);
    EXPECT_EQ(k->crew.members[0].pulse, 0);
    EXPECT_EQ(k->crew.members[1].pulse, 0);
    EXPECT_STREQ(k->message, "Oooh no ! Crash - All crew aboard killed");

    std::vector<std::string> saved = w.world->SaveLines(h);
    // Saved values run role, name, age, pulse, weight. The victims are written with pulse 0, and
    // loading leaves such entries out, so the reloaded vehicle has no crew and weighs the bare
    // 100.
    EXPECT_EQ(CrewValues(w, h),
              (std::vector<std::string>{"Capt-Ivan_Selby-41-0-74", "Eng-Oskar_Brent-27-0-55"}));
    OBJHANDLE reloaded = w.Kestrex("K2", &saved);
    EXPECT_EQ(w.Vehicle(reloaded)->crew.GetCrewCount(), 0);
    EXPECT_DOUBLE_EQ(oapiGetEmptyMass(reloaded), 100.0);
}

}  // namespace
}  // namespace crewtest
