// A bucket of tokens refilled at a steady rate: what a page may do so often (send an input,
// open a socket) takes one, and a burst may use what a quiet while saved, up to its size.
#pragma once

#include <algorithm>
#include <chrono>

namespace live {

class Bucket {
public:
    using Clock = std::chrono::steady_clock;

    Bucket(double perSecond, double size, Clock::time_point now)
        : rate_(perSecond), size_(size), tokens_(size), refilled_(now) {}

    // Takes a token; false when there is none.
    bool Take(Clock::time_point now) {
        Refill(now);
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }
    // Refilled to its size: as if it had never been used.
    bool Full(Clock::time_point now) {
        Refill(now);
        return tokens_ >= size_;
    }

private:
    void Refill(Clock::time_point now) {
        if (now <= refilled_) return;
        tokens_ = std::min(
            size_, tokens_ + rate_ * std::chrono::duration<double>(now - refilled_).count());
        refilled_ = now;
    }

    double rate_, size_, tokens_;
    Clock::time_point refilled_;
};

}  // namespace live
