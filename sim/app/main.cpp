// kestrex-sim: lays out roots, runs scenarios on the headless host, and runs them as tests.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "sim/app/cli.h"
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
    // Writes that wait on a full pipe give up at a stop signal, as a run's steps do.
    runner::StopAwareStream out(1), err(2);
    // Errors show at once, and on a terminal the output too, as the C library's streams do.
    err.setf(std::ios::unitbuf);
    if (runner::StandardOutputIsTerminal()) out.setf(std::ios::unitbuf);
    const int status = runner::Main(args, runner::ProgramPath(), out, err, progress);
    // What a run writes it checks itself; this catches the other commands' output.
    out.flush();
    err.flush();
    if (out && err) return status;
    if (!out && status == runner::kExitOk) {
        err << "kestrex-sim: cannot write the output: " << std::strerror(errno) << "\n";
        err.flush();
    }
    return status == runner::kExitOk ? runner::kExitOutput : status;
}
