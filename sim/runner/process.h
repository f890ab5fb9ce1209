// Child processes, and the file of the running program: what the test runner needs of the
// operating system, kept in this one place. POSIX here; another system adds its own half of
// process.cpp.
#pragma once

#include <string>
#include <vector>

namespace runner {

// The running program's own file; empty when the system does not say.
std::string ProgramPath();

// How a child process ended.
struct ChildEnd {
    bool exited = false;  // by itself, with `status`; otherwise it crashed or was killed
    int status = 0;
    std::string
        crash;  // when it did not exit: what ended it, such as "signal 11, Segmentation fault"
};

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is killed and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args` in the folder `dir`: standard input empty, standard output
    // and error written to the files `outFile` and `errFile`. False with the reason.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::string& dir, const std::string& outFile, const std::string& errFile,
               std::string* error);
    // Whether the child has ended, without waiting; when it has, how.
    bool Ended(ChildEnd* end);
    // Ends the child at once; Ended then reports it as not exited.
    void Kill();

private:
    long id_ = -1;  // the process id while the child runs
};

}  // namespace runner
