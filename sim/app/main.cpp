// kestrex-sim: lays out roots, runs scenarios on the headless host, and runs them as tests.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "sim/app/cli.h"
#include "sim/runner/line_output.h"
#include "sim/runner/process.h"
#include "sim/runner/run.h"
#include "sim/runner/stop_stream.h"

namespace {

// SIGINT and SIGTERM end a run cleanly at its next step.
void Stop(int signal) {
    runner::RequestStop(signal);
}

}  // namespace

int main(int argc, char** argv) {
    runner::SetUpProcess();
    runner::CatchStopSignals(Stop);
    std::vector<std::string> args(argv + 1, argv + argc);
    runner::ProgressOptions progress;
    progress.show = runner::StandardErrorIsTerminal();
    // Standard output in whole lines; it and standard error give up a write that waits on a full
    // pipe at a stop signal, as a run's steps do. Errors show at once.
    runner::LineOutput lines(1);
    std::ostream out(&lines);
    runner::StopAwareStream err(2);
    err.setf(std::ios::unitbuf);
    const int status = runner::Main(args, runner::ProgramPath(), out, err, progress);
    // What a run writes it checks itself; this catches the other commands' output.
    out.flush();
    if (out && err) return status;
    if (!out && status == runner::kExitOk) {
        err << "kestrex-sim: cannot write the output: " << std::strerror(errno) << "\n";
    }
    return status == runner::kExitOk ? runner::kExitOutput : status;
}
