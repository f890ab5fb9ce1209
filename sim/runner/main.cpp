// kestrex-sim: lays out roots, runs scenarios on the headless host, and runs them as tests.
#include <iostream>
#include <string>
#include <vector>

#include "sim/runner/cli.h"
#include "sim/runner/process.h"

int main(int argc, char** argv) {
    runner::SetUpProcess();
    std::vector<std::string> args(argv + 1, argv + argc);
    return runner::Main(args, runner::ProgramPath(), std::cout, std::cerr);
}
