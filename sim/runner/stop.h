// The stop a signal asks for (SIGINT, SIGTERM): set by the program's handler, taken by the run
// and the test runner, and watched by readers and writers that wait.
#pragma once

namespace runner {

// Asks the run going on to stop at its next event or step, the world taken down as at any
// end; safe to call from a signal handler (kestrex-sim's SIGINT and SIGTERM call it). The test
// runner stops its cases on it too.
void RequestStop(int signal);
// The signal of the stop asked for and not yet taken, 0 when none was; it is taken (cleared).
int TakeStopRequest();
// The same, left for its taker: readers and writers that wait give up on it.
int StopRequested();

}  // namespace runner
