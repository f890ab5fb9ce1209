// `kestrex-sim test`: every scenario NAME.scn with a script NAME.script beside it is a test
// case. Each runs as `kestrex-sim run` in a process and a root of its own, up to N at once; the
// runner prints one line per case in a fixed order, then "N passed, M failed", and can write
// the outcome as a JUnit XML report for CI servers.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace runner {

struct TestCase {
    std::string name;      // the scenario's path as given, without ".scn": "examples/eva"
    std::string scenario;  // the two files, as given
    std::string script;
};

// Finds the cases of the paths, folders searched recursively, in order: path after path, and
// the cases of one folder sorted by name; a case reached twice counts once. A file given may be
// either file of a case. False with the reason for a path that does not exist, a file without
// its partner, or no case at all.
bool FindTestCases(const std::vector<std::string>& paths, std::vector<TestCase>* cases,
                   std::string* error);

struct CaseResult {
    enum class Outcome { Passed, ExpectationFailed, Error, Crashed, TimedOut };
    Outcome outcome = Outcome::Error;
    std::string reason;  // why it did not pass: "examples/eva.script:12: expectation failed: ..."
    double seconds = 0;  // wall time
    std::string output;  // what the run wrote to standard output
    std::string errors;  // and to standard error
};

struct TestOptions {
    std::vector<std::string> paths;  // none: the current folder
    std::string junit;               // the report's file; empty: none
    int jobs = 1;                    // cases at once
    std::string root;                // copied for each case; empty: a fresh layout
    double timeout = 60;             // seconds of wall time a case may take
    std::string program;             // this program, run once per case
    std::string programDir;          // the folder holding what a fresh layout copies
};

// Runs the cases and reports them. Returns 0 when every case passed, 1 when any did not, 2 for
// an error before any case ran (no case found, no root to copy) or a report that cannot be
// written. A stop asked for as a run's is (RequestStop: the program's SIGINT and SIGTERM) ends
// the cases still running and removes their files; the status is then a run's, kExitSignal plus
// the signal's number (130 for Ctrl-C).
int RunTests(const TestOptions& options, std::ostream& out, std::ostream& err);

}  // namespace runner
