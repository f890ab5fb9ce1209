// kestrex-sim: lays out roots, runs scenarios on the headless host, and runs them as tests.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "sim/app/cli.h"
#include "sim/runner/process.h"
#include "sim/runner/run.h"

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
    const int status = runner::Main(args, runner::ProgramPath(), std::cout, std::cerr, progress);
    // What a run writes it checks itself; this catches the other commands' output.
    std::cout.flush();
    if (std::cout && std::cerr) return status;
    if (!std::cout && status == runner::kExitOk) {
        std::cerr << "kestrex-sim: cannot write the output: " << std::strerror(errno) << "\n";
    }
    return status == runner::kExitOk ? runner::kExitOutput : status;
}
