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
    return g_stopSignal.exchange(0);
}

int StopRequested() {
    return g_stopSignal.load();
}

}  // namespace runner
