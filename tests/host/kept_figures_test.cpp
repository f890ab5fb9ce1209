// What the host keeps between calls instead of computing it again: the live handle set, the
// horizon of an attitude and the figures of the touchdown points. Each must follow every change
// of what it was made from.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "sim/core/internal.h"
#include "tests/host/probe.h"
#include "tests/support/host_fixture.h"

namespace {

const double kPi = 3.14159265358979323846;

TEST(HandleSet, AgreesWithAnOrderedSetThroughInsertsAndErases) {
    // Addresses 16 bytes apart, as the allocator hands them out, crowd the table's probe runs;
    // erasing from the middle of a run must leave every other handle findable.
    std::vector<char> block(16 * 4096);
    std::vector<const void*> handles;
    for (size_t i = 0; i < 4096; ++i) handles.push_back(block.data() + 16 * i);
    sim::detail::HandleSet set;
    std::set<const void*> expected;
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        const void* h = handles[rng() % handles.size()];
        if (rng() % 3 == 0) {
            set.erase(h);
            expected.erase(h);
        } else {
            set.insert(h);
            expected.insert(h);
        }
        if (round % 997 == 0) {
            for (const void* p : handles) ASSERT_EQ(set.count(p), expected.count(p)) << round;
        }
    }
    EXPECT_EQ(set.size(), expected.size());
    for (const void* p : handles) EXPECT_EQ(set.count(p), expected.count(p));
    EXPECT_EQ(set.count(nullptr), 0u);
    for (const void* p : handles) set.erase(p);
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(set.count(handles[5]), 0u);
}

class KeptFiguresTest : public kestrex::test::HostTest {
protected:
    void SetUp() override {
        probe::PostStepHook() = nullptr;
        world->RegisterClass("Probe", probe::Init, probe::Exit);
    }
    void TearDown() override { probe::PostStepHook() = nullptr; }
};

TEST_F(KeptFiguresTest, HorizonAirspeedFollowsEveryNewAttitude) {
    VESSELSTATUS st{};
    st.rpos = _V(0, 50, 0);
    st.status = 0;
    OBJHANDLE h = Create("a", "Probe", nullptr, &st);
    VESSEL* v = world->Interface(h);
    sim::detail::V(h)->vel = _V(3, -2, 5);
    // Headings asked one after the other, back and forth, on the same vessel.
    for (double deg : {0.0, 30.0, 200.0, 30.0, 359.0, 90.0}) {
        const double a = deg * kPi / 180;
        MATRIX3 R = {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)};
        v->SetRotationMatrix(R);
        VECTOR3 hz;
        v->GetHorizonAirspeedVector(hz);
        EXPECT_NEAR(hz.x, 3 * std::cos(a) - 5 * std::sin(a), 1e-9) << deg;
        EXPECT_NEAR(hz.y, -2, 1e-12) << deg;
        EXPECT_NEAR(hz.z, 3 * std::sin(a) + 5 * std::cos(a), 1e-9) << deg;
    }
}

TEST_F(KeptFiguresTest, NewTouchdownPointsSetTheRestingHeightAndTheTurning) {
    OBJHANDLE h = Create("a", "Probe");
    VESSEL* v = world->Interface(h);
    EXPECT_EQ(world->State(h).pos.y, 1.0);
    v->SetTouchdownPoints(_V(0, -2.5, 3), _V(-3, -2.5, -2), _V(3, -2.5, -2));
    EXPECT_EQ(world->State(h).pos.y, 2.5);
    // Driven and turned, it keeps resting on the new points, and the wider stance damps the
    // turn more than the narrow one did.
    world->SetFocus(h);
    world->SetMainThrottle(1);
    world->SetYaw(1);
    RunFor(1);
    EXPECT_EQ(world->State(h).pos.y, 2.5);
    const double wide = world->State(h).heading;

    OBJHANDLE n = Create("b", "Probe");
    world->SetFocus(n);
    world->SetMainThrottle(1);
    world->SetYaw(1);
    RunFor(1);
    const double narrow = world->State(n).heading;
    EXPECT_EQ(world->State(n).pos.y, 1.0);
    auto turned = [](double heading) { return std::min(heading, 360 - heading); };
    EXPECT_GT(turned(narrow), 0.0);
    EXPECT_LT(turned(wide), turned(narrow));
}

}  // namespace
