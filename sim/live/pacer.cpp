/*
 * Derives when each step is due from an anchor, a wall time paired with a step count, and measures
 * the rate reached over windows that have a start of their own. Ran and Tick feed the measurement,
 * while Resume and SetSpeed restart both schedule and window. Callers pass in the time and count.
 */
#include "sim/live/pacer.h"

#include <algorithm>

#include "sim/runner/text.h"

namespace live {

bool Pacer::Holds(double dt, std::string* why) {
    // A NaN step fails both comparisons and is refused too.
    if (dt > 0 && dt <= kMaxStep) return true;
    *why = "a step of " + runner::FormatNumber(dt) + " s cannot be paced in real time: at most " +
           runner::FormatNumber(kMaxStep) + " s";
    return false;
}

Pacer::Pacer(double dt, Time now, long long count) : dt_(dt) {
    Anchor(now, count);
    StartWindow(now, count);
}

void Pacer::Anchor(Time now, long long count) {
    anchor_ = now;
    anchorCount_ = count;
}

void Pacer::StartWindow(Time now, long long count) {
    windowStart_ = now;
    windowCount_ = count;
    longest_ = std::chrono::nanoseconds(0);
}

void Pacer::Pause(Time now, long long count) {
    paused_ = true;
    rate_ = 1;
    longestShown_ = std::chrono::nanoseconds(0);
    StartWindow(now, count);
}

void Pacer::Resume(Time now, long long count) {
    // Anchoring a running world again would forgive its lag.
    if (!paused_) return;
    paused_ = false;
    Anchor(now, count);
    StartWindow(now, count);
}

void Pacer::SetSpeed(int speed, Time now, long long count) {
    // Due and Measure divide by the speed, so it stays at least 1.
    speed_ = speed < 1 ? 1 : speed;
    Anchor(now, count);
    StartWindow(now, count);
}

Pacer::Time Pacer::Due(long long count) const {
    // Within what the clock can hold, however long the world has run since its anchor.
    const double seconds =
        std::min(static_cast<double>(count - anchorCount_) * dt_ / speed_, kMaxAhead);
    return anchor_ +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void Pacer::Ran(long long count, Time now, std::chrono::nanoseconds took) {
    if (took > longest_) longest_ = took;
    if (now - Due(count + 1) > kMaxLag) Anchor(now, count);
    Measure(count, now);
}

void Pacer::Tick(long long count, Time now) {
    // A step not yet due, however long, does not count as a stall.
    if (paused_ || now - Due(count + 1) <= kWindow) return;
    Measure(count, now);
}

void Pacer::Measure(long long count, Time now) {
    const auto elapsed = now - windowStart_;
    if (elapsed < kWindow) return;
    const double wall = std::chrono::duration<double>(elapsed).count();
    // At speed 1, 40 steps of 0.01 s in 0.5 s give 0.8, which Behind reports.
    rate_ = static_cast<double>(count - windowCount_) * dt_ / speed_ / wall;
    longestShown_ = longest_;
    StartWindow(now, count);
}

}  // namespace live
