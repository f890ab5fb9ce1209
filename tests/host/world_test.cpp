// The world's vessel list: creation order, deletion at a safe point, handles, focus, keys and
// the random generator.
#include <cmath>
#include <cstring>
#include <set>

#include "sim/core/fault_injector.h"
#include "tests/host/probe.h"
#include "tests/support/host_fixture.h"

namespace {

using probe::Log;

// Drives a simulated world through its own methods and through the oapi functions, and expects
// both to report the same vessels, focus and clock. Before each test the fixture registers a
// vessel class named Probe, whose callbacks append lines to a shared log. A test then creates,
// deletes or steps vessels and compares the log, the recorded events and the handles it gets back.
// The log and the post-step hook live outside the fixture object, so they are reset for each test.
class WorldTest : public kestrex::test::HostTest {
protected:
    void SetUp() override {
        Log().clear();
        probe::PostStepHook() = nullptr;
        world->RegisterClass("Probe", probe::Init, probe::Exit);
    }
    // Hooks set in a test body capture its locals by reference, so the hook must not outlive the
    // test.
    void TearDown() override { probe::PostStepHook() = nullptr; }
};

TEST_F(WorldTest, CreationFollowsTheHostOrderOfCalls) {
    std::vector<std::string> lines = {"STATUS Landed", "POS 5 6"};
    Create("a", "Probe", &lines);
    // The whole log is compared, so a missing, extra or reordered callback fails here.
    EXPECT_EQ(Log(), (std::vector<std::string>{"init a", "caps a", "load a", "postcreation a",
                                               "visual a"}));
    EXPECT_TRUE(HasEvent("created a Probe"));
    VESSELSTATUS st;
    Iface("a")->GetStatus(st);
    EXPECT_EQ(st.rpos.x, 5);
    EXPECT_EQ(st.rpos.z, 6);
    EXPECT_EQ(st.status, 1);
}

TEST_F(WorldTest, CreationFailuresGiveNullWithAReason) {
    Create("a", "Probe");
    struct Case {
        const char* name;
        const char* cls;
        const char* reason;
    } cases[] = {
        {"a", "Probe", "exists"},
        {"b", "NoSuchClass", "NoSuchClass"},
        {"", "Probe", "name"},
        {"two words", "Probe", "name"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(world->CreateVessel(c.name, c.cls, nullptr, nullptr, false, &error), nullptr)
            << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(world->VesselCount(), 1u);

    VESSELSTATUS st;
    Iface("a")->GetStatus(st);
    EXPECT_EQ(oapiCreateVessel("a", "Probe", st), nullptr);
    EXPECT_EQ(oapiCreateVessel("c", "Nope", st), nullptr);
    // The name c was just refused with an unknown class, so this also shows that a failed creation
    // does not use up the name.
    EXPECT_NE(oapiCreateVessel("c", "Probe", st), nullptr);
}

TEST_F(WorldTest, InjectedCreationFailure) {
    struct FailCreation : sim::FaultInjector {
        bool FailCreateVessel(const std::string& name, const std::string&) override {
            return name == "bad";
        }
    } injector;
    sim::SetFaultInjector(&injector);
    VESSELSTATUS st{};
    EXPECT_EQ(oapiCreateVessel("bad", "Probe", st), nullptr);
    EXPECT_NE(oapiCreateVessel("good", "Probe", st), nullptr);
    // The injector is a local object, so it must be uninstalled before the test returns. An ASSERT
    // above that returned early would skip this and leave a dangling pointer.
    sim::SetFaultInjector(nullptr);
    EXPECT_EQ(oapiGetVesselCount(), 1u);
    // No init line means the injected failure takes effect before the module's init is called.
    EXPECT_TRUE(Log().end() == std::find(Log().begin(), Log().end(), "init bad"));
}

TEST_F(WorldTest, DeletedHandleIsRejectedEverywhere) {
    OBJHANDLE a = Create("a", "Probe");
    OBJHANDLE b = Create("b", "Probe");
    ASSERT_TRUE(oapiDeleteVessel(a));
    EXPECT_TRUE(HasEvent("deleted a"));
    EXPECT_EQ(oapiGetVesselInterface(a), nullptr);
    EXPECT_EQ(world->Interface(a), nullptr);
    EXPECT_FALSE(oapiDeleteVessel(a));
    EXPECT_EQ(oapiGetEmptyMass(a), 0.0);
    oapiSetEmptyMass(a, 5);  // ignored, not followed
    // Starts non-empty, so the empty result below proves that the call wrote a terminator.
    char name[16] = "x";
    oapiGetObjectName(a, name, sizeof name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(oapiGetVesselCount(), 1u);
    EXPECT_EQ(oapiGetVesselByIndex(0), b);
    EXPECT_EQ(oapiGetVesselByIndex(1), nullptr);
    EXPECT_EQ(oapiGetVesselByIndex(-1), nullptr);
    EXPECT_EQ(world->FindVessel("a"), nullptr);
}

TEST_F(WorldTest, DeletionInsidePostStepIsDeferredButImmediatelyVisible) {
    Create("a", "Probe");
    Create("b", "Probe");
    Create("c", "Probe");
    OBJHANDLE c = Find("c");
    std::vector<UINT> countsSeen;
    probe::PostStepHook() = [&](VESSEL* v) {
        if (std::strcmp(v->GetName(), "a") == 0) {
            // a deletes itself and c: both vanish from the list at once, c is not stepped.
            EXPECT_TRUE(oapiDeleteVessel(v->GetHandle()));
            EXPECT_TRUE(oapiDeleteVessel(c));
            countsSeen.push_back(oapiGetVesselCount());
            EXPECT_EQ(oapiGetVesselInterface(c), nullptr);
            EXPECT_STREQ(v->GetName(), "a");  // still usable until the callback returns
        }
    };
    world->Step();
    // Three vessels less two deletions gives 1. The single entry also shows that the hook ran
    // exactly once for a.
    EXPECT_EQ(countsSeen, std::vector<UINT>{1});
    EXPECT_EQ(static_cast<probe::Probe*>(Iface("b"))->steps, 1);
    // Destroyed after the loop, through the module's exit.
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "exit a"), 1);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "exit c"), 1);
}

TEST_F(WorldTest, VesselCreatedDuringAStepWaitsForTheNext) {
    Create("a", "Probe");
    probe::PostStepHook() = [&](VESSEL* v) {
        // The hook runs for a again in the second step. Without the Find test it would ask for
        // another kid, get null for the duplicate name and fail the check below.
        if (std::strcmp(v->GetName(), "a") == 0 && !Find("kid")) {
            VESSELSTATUS st;
            v->GetStatus(st);
            EXPECT_NE(oapiCreateVessel("kid", "Probe", st), nullptr);
        }
    };
    world->Step();
    auto* kid = static_cast<probe::Probe*>(Iface("kid"));
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(kid->steps, 0);
    world->Step();
    EXPECT_EQ(kid->steps, 1);
}

TEST_F(WorldTest, FocusCallbacksEventsAndHandOverOnDeletion) {
    OBJHANDLE a = Create("a", "Probe");
    OBJHANDLE b = Create("b", "Probe");
    OBJHANDLE c = Create("c", "Probe");
    Log().clear();
    world->SetFocus(a);
    EXPECT_EQ(oapiSetFocusObject(b), a);
    EXPECT_EQ(oapiGetFocusObject(), b);
    EXPECT_EQ(Log(), (std::vector<std::string>{"focus+ a", "focus- a", "focus+ b"}));
    EXPECT_TRUE(HasEvent("focus a"));
    EXPECT_TRUE(HasEvent("focus b"));
    // Focusing the focused vessel again changes nothing and announces nothing.
    const size_t events = sink.events.size();
    Log().clear();
    world->SetFocus(b);
    EXPECT_EQ(oapiSetFocusObject(b), b);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(sink.events.size(), events);

    oapiDeleteVessel(b, c);  // the alternative takes the focus
    EXPECT_EQ(world->Focus(), c);
    EXPECT_TRUE(HasEvent("focus c"));
    oapiDeleteVessel(c);  // no alternative: the first remaining vessel
    EXPECT_EQ(world->Focus(), a);
    // Looks at the last event because focus a was already announced at the start of the test, so
    // HasEvent would pass without a new announcement.
    EXPECT_EQ(sink.events.back(), "focus a");
    oapiDeleteVessel(a);
    EXPECT_EQ(world->Focus(), nullptr);
    VECTOR3 v{1, 2, 3};
    EXPECT_FALSE(oapiGetFocusShipAirspeedVector(&v));
}

TEST_F(WorldTest, KeyPressIsDownThenUpWithAZeroedState) {
    EXPECT_EQ(world->PressKey(OAPI_KEY_K), 0);  // no focus: nothing to press on
    world->SetFocus(Create("a", "Probe"));
    Log().clear();
    EXPECT_EQ(world->PressKey(OAPI_KEY_K), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"down 37 a", "up 37 a"}));
}

TEST_F(WorldTest, ObjectNameIsCutToTheBuffer) {
    OBJHANDLE h = Create("LongVesselName", "Probe");
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // A size of 5 holds four characters and the terminator, filling buf[0] to buf[4]; buf[5] is
    // the first byte past it and must keep its x.
    oapiGetObjectName(h, buf, 5);
    EXPECT_STREQ(buf, "Long");
    EXPECT_EQ(buf[5], 'x');
    oapiGetObjectName(h, buf, 1);
    EXPECT_STREQ(buf, "");
    std::memset(buf, 'x', sizeof buf);
    oapiGetObjectName(h, buf, 0);  // no room at all: nothing written
    // The buffer holds no terminator here, so it is compared by explicit length; a C string
    // comparison would read past its end.
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 'x'));
}

TEST_F(WorldTest, RandomSequenceIsSeededAndInRange) {
    auto draw = [&](uint64_t seed) {
        sim::WorldOptions o;
        o.seed = seed;
        MakeWorld(o);
        std::vector<double> v;
        for (int i = 0; i < 1000; ++i) v.push_back(oapiRand());
        return v;
    };
    std::vector<double> a = draw(7), b = draw(7), c = draw(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    double lo = 1, hi = 0, sum = 0;
    for (double x : a) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        sum += x;
    }
    EXPECT_GE(lo, 0.0);
    EXPECT_LE(hi, 1.0);
    // The mean of 1000 uniform draws has a standard deviation of about 0.009, so 0.05 leaves ample
    // room, and the fixed seed keeps the result the same from run to run.
    EXPECT_NEAR(sum / 1000, 0.5, 0.05);
    EXPECT_EQ(std::set<double>(a.begin(), a.end()).size(), a.size());
}

TEST_F(WorldTest, ClockDebugLineAndStep) {
    sim::WorldOptions o;
    o.dt = 0.05;
    MakeWorld(o);
    EXPECT_STREQ(oapiDebugString(), "");
    EXPECT_EQ(oapiDebugString(), world->DebugLine());
    for (int i = 0; i < 30; ++i) world->Step();
    EXPECT_EQ(world->StepCount(), 30);
    // Compared exactly: adding 0.05 thirty times can gather rounding error, while the count times
    // the step is rounded once.
    EXPECT_EQ(world->SimTime(), 30 * 0.05);
    EXPECT_EQ(oapiGetSimStep(), 0.05);
}

// A step that is not a positive finite number falls back to the default 0.02 s.
TEST_F(WorldTest, StepThatIsNoPositiveNumberFallsBackToTheDefault) {
    // NaN fails every ordered comparison, so a test for dt <= 0 alone would let it through, and
    // infinity would pass a test for dt > 0.
    const double steps[] = {0.0, -0.5, std::nan(""), HUGE_VAL};
    for (double dt : steps) {
        sim::WorldOptions o;
        o.dt = dt;
        MakeWorld(o);
        EXPECT_EQ(world->Dt(), 0.02) << dt;
        EXPECT_EQ(oapiGetSimStep(), 0.02) << dt;
        world->Step();
        EXPECT_EQ(world->SimTime(), 0.02) << dt;
    }
}

TEST(Date2IntTest, BuildDates) {
    // The result is (year - 2000) * 10000 + month * 100 + day, here 6 * 10000 + 4 * 100 + 25 =
    // 60425. An unknown month gives 0.
    EXPECT_EQ(Date2Int("Apr 25 2006"), 60425);
    EXPECT_EQ(Date2Int("Dec  1 2010"), 101201);
    EXPECT_EQ(Date2Int("Xyz 1 2010"), 0);
}

}  // namespace
