#include "sim/runner/stop.h"

#include <atomic>

namespace runner {

namespace {

// The signal that asked to stop, 0 while none did. Lock-free, so a signal handler may set it,
// and atomic, since the handler may run on another thread than the run's.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a stop request must be signal-safe");

}  // namespace

void RequestStop(int signal) {
    g_stopSignal = signal;
}

int TakeStopRequest() {
    // Asked at every step: while none came, a load tells (an exchange would wait for every store
    // made before it, such as a recording's, to reach the cache).
    if (g_stopSignal.load(std::memory_order_relaxed) == 0) return 0;
    return g_stopSignal.exchange(0);
}

int StopRequested() {
    return g_stopSignal.load();
}

}  // namespace runner
