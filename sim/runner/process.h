// Child processes, the file of the running program and its standard streams: what kestrex-sim
// needs of the operating system, kept in this one place. process.cpp has a POSIX half and a
// Windows half.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runner {

// The running program's own file; empty when the system does not say.
std::string ProgramPath();

// The process's peak resident memory so far in KiB, or -1 when the system does not tell.
long long PeakMemoryKiB();

// Called first thing: standard output and error write bytes as they are given, no line end
// translated; on Windows a crash ends the process at once with its exception's code, with no
// error dialog and no debugger to wait for, so that scripts and the test runner go on. A crash
// inside a vessel module first says which vessel, callback and time (sim/crash_report.h).
void SetUpProcess();

// From now on the signals that ask the program to stop (SIGINT, SIGTERM; Ctrl-C on Windows)
// call `handler` with their number, again for each one; and a write to a closed pipe, or past
// the limit on a file's size (ulimit -f), is a failed write that the program can report, not its
// end.
void CatchStopSignals(void (*handler)(int));

// Whether standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

// How a child process ended.
struct ChildEnd {
    bool exited = false;  // by itself, with `status`; otherwise it crashed or was killed
    int status = 0;
    // When it did not exit: what ended it, such as "signal 11, Segmentation fault" (Windows:
    // "exception 0xC0000005, access violation").
    std::string crash;
};

// A child process with the processes it starts: a process group of its own (a job object on
// Windows), so that ending it ends them too, and nothing of it outlives it.
class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is killed with its group and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args` in the folder `dir`: standard input empty, standard output
    // and error into pipes that ReadOutput empties. False with the reason.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::string& dir, std::string* error);
    // Appends to `out` and `err` what the child has written to its standard output and error
    // since the last call, at most kOutputChunk bytes of each, without waiting. Whether any
    // byte came.
    bool ReadOutput(std::string* out, std::string* err);
    // Whether the child has ended, without waiting; when it has, how. What it started and left
    // running is ended with it.
    bool Ended(ChildEnd* end);
    // Ends the child and what it started at once; Ended then reports it as not exited.
    void Kill();

    static const size_t kOutputChunk = 1 << 20;

private:
    void CloseOutput();

    std::intptr_t id_ = -1;  // while the child runs: its process id (Windows: its handle)
    std::intptr_t out_ = -1, err_ = -1;  // the pipes' reading ends (Windows: handles)
#if defined(_WIN32)
    std::intptr_t job_ = -1;  // the job object holding the child and what it starts
    bool killed_ = false;     // Kill was called: there the exit status does not say so
#endif
};

}  // namespace runner
