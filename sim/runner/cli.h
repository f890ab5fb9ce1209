// The kestrex-sim command line: `init`, `run` and `--help`.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace runner {

// The usage text that --help prints.
const char* UsageText();

// Runs the command line (arguments after the program name). `programDir` is the folder of
// the program, which holds the modules/ and assets/ that `init` copies. Returns the exit status.
int Main(const std::vector<std::string>& args, const std::string& programDir, std::ostream& out,
         std::ostream& err);

}  // namespace runner
