// Creating a vehicle when memory runs out: each allocation made while the module builds a
// vessel fails in turn, and the host gets null instead of an exception.
#include <new>
#include <string>

#include "tests/support/allocation_hook.h"
#include "tests/vessel/vessel_world.h"

namespace {

// Allocations still allowed before the next one fails; -1: none fails.
int allocationsBeforeFailure = -1;
bool allocationFailed = false;

void FailInTurn(std::size_t) {
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        allocationFailed = true;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
}

}  // namespace

namespace vesseltest {
namespace {

// The module's entry point with the n-th allocation made inside it failing.
int failAt = -1;
VESSEL* FailingInit(OBJHANDLE h, int flightModel) {
    allocationFailed = false;
    allocationsBeforeFailure = failAt;
    kestrex::test::allocationHook = FailInTurn;
    VESSEL* vessel = ovcInit(h, flightModel);
    kestrex::test::allocationHook = nullptr;
    allocationsBeforeFailure = -1;
    return vessel;
}

TEST(Allocation, EveryFailureWhileCreatingAVesselGivesTheHostNull) {
    VesselWorld w;
    // The first vehicle builds the transforms that every vehicle shares.
    OBJHANDLE first = w.Create("Rover1");
    w.world->RegisterClass("KESTREX1F", FailingInit, ovcExit);

    bool created = false;
    int failures = 0;
    for (failAt = 0; failAt < 10000 && !created; ++failAt) {
        SCOPED_TRACE(failAt);
        const std::string name = "Rover" + std::to_string(failAt + 2);
        std::string error;
        OBJHANDLE h = w.world->CreateVessel(name, "KESTREX1F", nullptr, nullptr, false, &error);
        if (allocationFailed) {
            ++failures;
            EXPECT_EQ(h, nullptr);
            EXPECT_NE(error.find("did not create"), std::string::npos) << error;
            EXPECT_EQ(w.Find(name), nullptr);
        } else {
            ASSERT_NE(h, nullptr) << error;
            EXPECT_EQ(w.world->State(h).animations.size(), 10u);
            created = true;
        }
    }
    EXPECT_TRUE(created);
    EXPECT_GT(failures, 2);  // the vessel itself and its gun and beam transforms at least

    // The vehicles that exist go on as before.
    KESTREX1* k = w.Vehicle(first);
    k->turretCmd = 0;
    w.world->Step();
    EXPECT_GT(k->turretPos, 0);
}

}  // namespace
}  // namespace vesseltest
