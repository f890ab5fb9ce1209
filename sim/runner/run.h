// A run: a scenario on a fresh world, driven by a script, reported line by line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/module.h"

namespace runner {

// A vessel class linked into the program (tests), registered with the world before loading.
struct ClassRegistration {
    std::string name;
    OvcInitFn init;
    OvcExitFn exit;
};

struct RunOptions {
    std::string scenario;  // file to load
    std::string script;    // empty: none
    std::string root = ".";
    double dt = 0.02;
    bool hasUntil = false;
    double until = 0;
    uint64_t seed = 1;
    std::vector<ClassRegistration> classes;
    // At the end, on the error stream: the steps run, their rate and the peak memory.
    bool stats = false;
};

// Exit statuses of a run.
enum : int { kExitOk = 0, kExitExpectFailed = 1, kExitUsage = 2 };

// Loads the scenario, runs the script and writes the output lines to `out`, the errors and
// warnings to `err`. Returns the exit status: 0 when the run ends normally, 1 when an
// expectation failed, 2 for a scenario or script error (nothing runs when the files are
// malformed) or a script naming a vessel that does not exist when its event comes.
int Run(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace runner
