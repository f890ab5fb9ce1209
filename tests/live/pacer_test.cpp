// The live world's clock on a clock of the test's own: when steps are due at each speed, what
// pause and resume do, how a world that falls behind is caught and reported.
#include "sim/live/pacer.h"

#include <gtest/gtest.h>

namespace live {
namespace {

using std::chrono::milliseconds;
const Pacer::Time t0{std::chrono::seconds(100)};

TEST(Pacer, StepsAreDueAtTheirSimulatedTimeOverTheSpeed) {
    Pacer p(0.02, t0, 0);
    EXPECT_EQ(p.Due(0), t0);
    EXPECT_EQ(p.Due(1), t0 + milliseconds(20));
    EXPECT_EQ(p.Due(50), t0 + milliseconds(1000));
    // Four times real time from count 50, reached at 1 s.
    p.SetSpeed(4, t0 + milliseconds(1000), 50);
    EXPECT_EQ(p.Speed(), 4);
    EXPECT_EQ(p.Due(51), t0 + milliseconds(1005));
    EXPECT_EQ(p.Due(250), t0 + milliseconds(1000 + 200 * 5));
}

TEST(Pacer, PauseHoldsTheClockAndResumeStartsFromThen) {
    Pacer p(0.02, t0, 0);
    p.Pause(t0 + milliseconds(200), 10);
    EXPECT_TRUE(p.Paused());
    EXPECT_FALSE(p.Behind());
    p.Resume(t0 + milliseconds(5000), 10);
    EXPECT_FALSE(p.Paused());
    EXPECT_EQ(p.Due(11), t0 + milliseconds(5020));
    p.Resume(t0 + milliseconds(7000), 10);  // not paused: nothing changes
    EXPECT_EQ(p.Due(11), t0 + milliseconds(5020));
    p.SetSpeed(0, t0 + milliseconds(7000), 10);  // below the slowest: real time
    EXPECT_EQ(p.Speed(), 1);
    EXPECT_EQ(p.Due(11), t0 + milliseconds(7020));
}

TEST(Pacer, AWorldThatKeepsUpIsNotBehind) {
    Pacer p(0.02, t0, 0);
    for (long long n = 1; n <= 100; ++n) p.Ran(n, p.Due(n) + milliseconds(1), milliseconds(1));
    EXPECT_NEAR(p.Rate(), 1.0, 0.01);
    EXPECT_FALSE(p.Behind());
    EXPECT_EQ(p.LongestStep(), milliseconds(1));
}

// The rate is a share of the speed wanted: at four times real time, a world on schedule runs
// at 1 and one that only keeps real time at 0.25.
TEST(Pacer, RateIsAShareOfTheSpeed) {
    const struct {
        int stepsPer20ms;
        double rate;
        bool behind;
    } cases[] = {{4, 1.0, false}, {1, 0.25, true}, {2, 0.5, true}};
    for (const auto& c : cases) {
        Pacer p(0.02, t0, 0);
        p.SetSpeed(4, t0, 0);
        for (long long n = 1; n <= 100; ++n) {
            p.Ran(n * c.stepsPer20ms, t0 + milliseconds(20 * n), milliseconds(1));
        }
        EXPECT_NEAR(p.Rate(), c.rate, 0.01) << c.stepsPer20ms;
        EXPECT_EQ(p.Behind(), c.behind) << c.stepsPer20ms;
    }
}

TEST(Pacer, ASlowWorldIsBehindAndMakesUpNoLongBacklog) {
    // Each step takes 50 ms of a 20 ms step: the world runs at 0.4 of real time.
    Pacer p(0.02, t0, 0);
    Pacer::Time now = t0;
    for (long long n = 1; n <= 60; ++n) {
        now += milliseconds(50);
        p.Ran(n, now, milliseconds(50));
        // Never more than the allowed lag, plus the step, behind.
        EXPECT_LE(now - p.Due(n + 1), Pacer::kMaxLag + milliseconds(50)) << n;
    }
    EXPECT_NEAR(p.Rate(), 0.4, 0.01);
    EXPECT_TRUE(p.Behind());
    EXPECT_EQ(p.LongestStep(), milliseconds(50));
    // Paused, it is on time again: nothing is due.
    p.Pause(now, 60);
    EXPECT_EQ(p.Rate(), 1.0);
    EXPECT_FALSE(p.Behind());
}

// The rate is measured over each window as it ends: after one window of a world at 0.4.
TEST(Pacer, RateIsOfTheLastWindow) {
    Pacer p(0.02, t0, 0);
    for (long long n = 1; n <= 9; ++n) p.Ran(n, t0 + milliseconds(50 * n), milliseconds(50));
    EXPECT_EQ(p.Rate(), 1.0);  // 500 ms not yet over: nothing measured
    p.Ran(10, t0 + milliseconds(500), milliseconds(50));
    EXPECT_NEAR(p.Rate(), 0.4, 0.01);
    EXPECT_TRUE(p.Behind());
}

TEST(Pacer, AShortHiccupIsMadeUp) {
    Pacer p(0.02, t0, 0);
    p.Ran(1, t0 + milliseconds(120), milliseconds(100));
    // Still on the old schedule: the next steps are due at once, to catch up.
    EXPECT_EQ(p.Due(2), t0 + milliseconds(40));
}

// A world that stops stepping (its thread busy elsewhere) is shown as it is, once its next
// step is overdue by more than a window; one that merely waits for a long step is not.
TEST(Pacer, AStalledWorldIsBehindWithoutAStep) {
    Pacer p(0.02, t0, 0);
    for (long long n = 1; n <= 50; ++n) p.Ran(n, p.Due(n), milliseconds(1));
    p.Tick(50, t0 + milliseconds(1400));  // the step due at 1.02 s, overdue by 380 ms
    EXPECT_FALSE(p.Behind());
    p.Tick(50, t0 + milliseconds(2000));
    EXPECT_EQ(p.Rate(), 0);
    EXPECT_TRUE(p.Behind());

    Pacer slow(2, t0, 0);  // one step every 2 s
    slow.Ran(1, slow.Due(1), milliseconds(1));
    slow.Tick(1, t0 + milliseconds(3900));
    EXPECT_FALSE(slow.Behind());
    EXPECT_EQ(slow.Rate(), 1);
}

TEST(Pacer, HoldsStepsItCanSchedule) {
    const struct {
        double dt;
        bool held;
    } cases[] = {{0.02, true},   {1e6, true}, {1e6 * 1.01, false}, {1e10, false},
                 {1e300, false}, {0, false},  {-1, false}};
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(Pacer::Holds(c.dt, &why), c.held) << c.dt;
        if (!c.held) {
            EXPECT_NE(why.find("at most 1000000 s"), std::string::npos) << why;
        }
    }
    // The longest step it holds, at the slowest speed, long after its anchor: times stay
    // within the clock (no overflow, which the sanitizers would report).
    Pacer p(Pacer::kMaxStep, t0, 0);
    EXPECT_EQ(p.Due(1), t0 + std::chrono::seconds(1000000));
    EXPECT_LE(p.Due(1LL << 40), t0 + std::chrono::seconds(1000000000));
    p.Ran(1, t0 + milliseconds(1), milliseconds(1));
    p.Tick(1, t0 + milliseconds(2));
    EXPECT_FALSE(p.Behind());
}

}  // namespace
}  // namespace live
