// The pace of a live world: when each step is due in real time, at a chosen time acceleration,
// and how well the world keeps up. Pure arithmetic on the times it is given, so that tests
// drive it with a clock of their own.
#pragma once

#include <chrono>
#include <string>

namespace live {

class Pacer {
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;

    // A world that falls further behind than this makes up none of it: its schedule starts
    // again from where it stands, so that it never races through a backlog.
    static constexpr std::chrono::milliseconds kMaxLag{250};
    // The window over which the rate of the world is measured.
    static constexpr std::chrono::milliseconds kWindow{500};
    // Behind: the world ran at less than this share of the wanted rate over the last window.
    static constexpr double kBehindShare = 0.9;
    // The longest step it paces, in seconds: its schedule is kept in nanoseconds of the
    // steady clock, which a step much longer (some 292 years in all) would overflow.
    static constexpr double kMaxStep = 1e6;
    // How far ahead of its anchor the schedule reaches (some 32 years); a step due later is
    // due then.
    static constexpr double kMaxAhead = 1e9;

    // Whether a step of `dt` seconds can be paced; false with the reason.
    static bool Holds(double dt, std::string* why);

    // Steps are counted as the run counts them: the world at count n stands at simulation
    // time n * dt, and is due at the wall time that matches it.
    Pacer(double dt, Time now, long long count);

    // The clock stops and starts again; a change of speed starts the schedule anew from now.
    void Pause(Time now, long long count);
    void Resume(Time now, long long count);
    void SetSpeed(int speed, Time now, long long count);
    bool Paused() const { return paused_; }
    int Speed() const { return speed_; }

    // When the world is due to reach `count`: the step that takes it there may run from then
    // on. Meaningless while paused.
    Time Due(long long count) const;
    // A step that took `took` brought the world to `count` at `now`.
    void Ran(long long count, Time now, std::chrono::nanoseconds took);
    // No step ran, and the world stands at `count` at `now`: a world whose next step is
    // overdue by more than a window is measured up to now, so that what it shows stays true
    // while it stalls.
    void Tick(long long count, Time now);

    // The simulated seconds per second of wall time over the last window, as a share of the
    // speed wanted (1 keeps up), and whether it fell short; the longest step of the window.
    double Rate() const { return rate_; }
    bool Behind() const { return !paused_ && rate_ < kBehindShare; }
    std::chrono::nanoseconds LongestStep() const { return longestShown_; }

private:
    void Anchor(Time now, long long count);
    void StartWindow(Time now, long long count);
    void Measure(long long count, Time now);

    double dt_;
    int speed_ = 1;
    bool paused_ = false;
    Time anchor_;            // when the world is due at anchorCount_
    long long anchorCount_;  // the count the schedule starts from
    Time windowStart_;
    long long windowCount_;
    double rate_ = 1;
    std::chrono::nanoseconds longest_{0}, longestShown_{0};
};

}  // namespace live
