// The astronaut stand-in: its own point from creation, its identity from the hand-over record,
// and the identity tag it shows only once it stands outside every published airlock box.
#include <string>

#include "sim/standins/ummu/astronaut.h"
#include "tests/crew_move/crew_move_world.h"

namespace crewmove {
namespace {

class Standin : public CrewMoveTest {
public:
    static std::vector<std::string> ToParentIds(VESSEL* v) {
        std::vector<std::string> ids;
        for (UINT i = 0; i < v->AttachmentCount(true); ++i)
            ids.push_back(v->GetAttachmentId(v->GetAttachmentHandle(true, i)));
        return ids;
    }
    static VECTOR3 TagPosition(VESSEL* v) {
        VECTOR3 pos{}, dir{}, rot{};
        v->GetAttachmentParams(v->GetAttachmentHandle(true, v->AttachmentCount(true) - 1), pos, dir,
                               rot);
        return pos;
    }
};

const std::vector<std::string> kOwnPoint = {ummu_standin::kHoldPointId};
const std::vector<std::string> kTagged = {ummu_standin::kHoldPointId, "U-Mm"};

TEST_F(Standin, TakesItsIdentityOutsideTheAirlock) {
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 1);
    VESSEL* a = Iface("UMmu_Capt-Ivan_Selby");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetEmptyMass(), 74.0);
    EXPECT_EQ(ToParentIds(a), kOwnPoint);

    // It leaves at (0, 0, 6.5), inside the airlock box, and shows no tag while there.
    r->crew.SetAirlockState(0);  // a closed airlock's box counts as well
    RunFor(1.0);
    EXPECT_EQ(ToParentIds(a), kOwnPoint);

    ASSERT_TRUE(world->Place(a->GetHandle(), r->GetHandle(), _V(0, -1.68, 12)));
    Steps(1);
    ASSERT_EQ(ToParentIds(a), kTagged);
    VECTOR3 tag = TagPosition(a);
    EXPECT_EQ(tag.x, 41);
    EXPECT_EQ(tag.y, 65);
    EXPECT_EQ(tag.z, 74);

    // Back in the box it keeps the tag, and the open airlock takes it aboard.
    ASSERT_TRUE(world->Place(a->GetHandle(), r->GetHandle(), _V(0, -1.68, 3)));
    Steps(1);
    EXPECT_EQ(ToParentIds(a), kTagged);
    r->crew.SetAirlockState(1);
    RunFor(0.5);
    EXPECT_FALSE(Exists("UMmu_Capt-Ivan_Selby"));
    EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Oskar Brent", "Ivan Selby"}));
    EXPECT_STREQ(r->message, "Capt \"Ivan Selby\" aged 41 entered into our ship");
}

// Outside its own vessel's box but inside another's, it still shows no tag.
TEST_F(Standin, EveryPublishedBoxCounts) {
    KESTREX1* r = MakeRover("Rover1");
    MakeRoverWith("Rover2", 0, 20, {});
    r->crew.SetAirlockState(1);
    ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 1);
    VESSEL* a = Iface("UMmu_Capt-Ivan_Selby");
    ASSERT_TRUE(world->Place(a->GetHandle(), Find("Rover2"), _V(1, -1.68, 4)));
    RunFor(0.5);
    EXPECT_EQ(ToParentIds(a), kOwnPoint);
    ASSERT_TRUE(world->Place(a->GetHandle(), Find("Rover2"), _V(0, -1.68, 9)));
    Steps(1);
    EXPECT_EQ(ToParentIds(a), kTagged);
}

// Ejected with the airlock open, the astronaut goes up out of the box and comes down into it:
// it is not taken straight back. Once it has stood outside, it boards like any other.
TEST_F(Standin, EjectedWithTheAirlockOpenIsNotTakenStraightBack) {
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    ASSERT_EQ(r->crew.EjectMember("Oskar Brent"), 1);
    RunFor(3.0);
    EXPECT_EQ(RosterOf("Rover1"), std::vector<std::string>{"Ivan Selby"});
    VESSEL* a = Iface("UMmu_Eng-Oskar_Brent");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->GroundContact());
    EXPECT_EQ(ToParentIds(a), kOwnPoint);

    ASSERT_TRUE(world->Place(a->GetHandle(), r->GetHandle(), _V(0, -1.68, 12)));
    Steps(1);
    ASSERT_EQ(ToParentIds(a), kTagged);
    ASSERT_TRUE(world->Place(a->GetHandle(), r->GetHandle(), _V(0, -1.68, 3)));
    RunFor(0.5);
    EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Ivan Selby", "Oskar Brent"}));
}

// A hand-over is taken once: the astronaut made for it removes the record, so an astronaut that
// a later scenario or script makes (in a later run on the same root, too) has no identity.
TEST_F(Standin, AHandOverIsTakenOnce) {
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 1);
    EXPECT_EQ(Iface("UMmu_Capt-Ivan_Selby")->GetEmptyMass(), 74.0);
    EXPECT_FALSE(FileExists("config/UMmutmp.cfg"));

    MakeWorld();  // the next run, on the same root
    SetUp();
    const std::vector<std::string> lines = {"STATUS Landed", "POS 0 40"};
    Create("UMmu_Capt-From_A_Scenario", "UMmu", &lines);
    Create("UMmu_Capt-From_A_Script", "UMmu");
    RunFor(0.5);
    for (const char* name : {"UMmu_Capt-From_A_Scenario", "UMmu_Capt-From_A_Script"}) {
        SCOPED_TRACE(name);
        VESSEL* a = Iface(name);
        EXPECT_EQ(a->GetEmptyMass(), 80.0);
        EXPECT_TRUE(a->GroundContact());
        EXPECT_EQ(ToParentIds(a), kOwnPoint);
    }
}

// Transfer vessels take no identity; an astronaut without a record has none.
TEST_F(Standin, VesselsWithoutIdentity) {
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 1);
    Create("UMmuTRover9", "UMmu");
    VESSEL* t = Iface("UMmuTRover9");
    world->Place(t->GetHandle(), r->GetHandle(), _V(0, -1.68, 30));
    RunFor(0.5);
    EXPECT_EQ(ToParentIds(t), kOwnPoint);
    EXPECT_NE(t->GetEmptyMass(), 74.0);

    Create("UMmu_Nobody", "UMmu");
    VESSEL* n = Iface("UMmu_Nobody");
    world->Place(n->GetHandle(), r->GetHandle(), _V(0, -1.68, 40));
    RunFor(0.5);
    EXPECT_EQ(ToParentIds(n), kOwnPoint);
}

}  // namespace
}  // namespace crewmove

namespace crewmove {
namespace {

// A saved astronaut comes back as itself, even after the hand-over file has moved on.
TEST_F(Standin, SavedIdentityOutlivesTheHandOverFile) {
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 1);
    VESSEL* a = Iface("UMmu_Capt-Ivan_Selby");
    ASSERT_TRUE(world->Place(a->GetHandle(), r->GetHandle(), _V(0, -1.68, 12)));
    Steps(1);
    ASSERT_EQ(ToParentIds(a), kTagged);
    std::vector<std::string> saved = world->SaveLines(a->GetHandle());
    EXPECT_EQ(saved.back(), "IDENTITY 41 65 74 1");

    ASSERT_EQ(r->crew.EvaMember("Oskar Brent"), 1);  // the record now holds Oskar Brent
    Create("UMmu_Capt-Ivan_Selby_again", "UMmu", &saved);
    VESSEL* again = Iface("UMmu_Capt-Ivan_Selby_again");
    EXPECT_EQ(again->GetEmptyMass(), 74.0);
    ASSERT_EQ(ToParentIds(again), kTagged);  // tagged at once, as it was saved
    VECTOR3 tag = TagPosition(again);
    EXPECT_EQ(tag.x, 41);
    EXPECT_EQ(tag.y, 65);
    EXPECT_EQ(tag.z, 74);
}

}  // namespace
}  // namespace crewmove
