// The kestrex-sim command line: `init`, `run`, `test` and `--help`.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "sim/runner/output.h"

namespace runner {

// The usage text that --help prints.
const char* UsageText();

// Runs the command line (arguments after the program name). `programPath` is the program's
// own file, which `test` runs for each case; its folder holds the modules/ and assets/ that
// `init` copies. A run shows its progress as `progress` says. Returns the exit status.
int Main(const std::vector<std::string>& args, const std::string& programPath, std::ostream& out,
         std::ostream& err, const ProgressOptions& progress = ProgressOptions());

}  // namespace runner
