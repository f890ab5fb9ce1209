#include "sim/runner/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace runner {

namespace {

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

int OpenNoInherit(const std::string& path, int flags) {
    return open(path.c_str(), flags | O_CLOEXEC, 0644);
}

}  // namespace

std::string ProgramPath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

ChildProcess::~ChildProcess() {
    if (id_ > 0) {
        kill(static_cast<pid_t>(id_), SIGKILL);
        int status = 0;
        while (waitpid(static_cast<pid_t>(id_), &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir, const std::string& outFile,
                         const std::string& errFile, std::string* error) {
    auto fail = [&](const std::string& what) {
        *error = what + ": " + std::strerror(errno);
        return false;
    };
    Fd in(OpenNoInherit("/dev/null", O_RDONLY));
    if (in.get() < 0) return fail("cannot open /dev/null");
    Fd out(OpenNoInherit(outFile, O_WRONLY | O_CREAT | O_TRUNC));
    if (out.get() < 0) return fail("cannot write " + outFile);
    Fd err(OpenNoInherit(errFile, O_WRONLY | O_CREAT | O_TRUNC));
    if (err.get() < 0) return fail("cannot write " + errFile);
    // The child reports a failed exec through this pipe, which a successful exec closes.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return fail("cannot make a pipe");
    Fd report(pipeFds[0]), reportEnd(pipeFds[1]);
    fcntl(report.get(), F_SETFD, FD_CLOEXEC);
    fcntl(reportEnd.get(), F_SETFD, FD_CLOEXEC);

    // Everything the child needs is made before it forks: after fork it only calls what is safe
    // there.
    std::vector<std::string> words = args;
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) return fail("cannot start " + program);
    if (pid == 0) {
        int code = 0;
        if (chdir(dir.c_str()) != 0 || dup2(in.get(), 0) < 0 || dup2(out.get(), 1) < 0 ||
            dup2(err.get(), 2) < 0) {
            code = errno;
        } else {
            execv(program.c_str(), argv.data());
            code = errno;
        }
        const ssize_t written = write(reportEnd.get(), &code, sizeof code);
        (void)written;
        _exit(127);
    }
    reportEnd.Close();
    int code = 0;
    ssize_t got;
    while ((got = read(report.get(), &code, sizeof code)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof code)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        errno = code;
        return fail("cannot start " + program + " in " + dir);
    }
    id_ = pid;
    return true;
}

bool ChildProcess::Ended(ChildEnd* end) {
    if (id_ <= 0) return false;
    int status = 0;
    const pid_t got = waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR)) return false;
    id_ = -1;
    *end = ChildEnd();
    if (got > 0 && WIFEXITED(status)) {
        end->exited = true;
        end->status = WEXITSTATUS(status);
    } else if (got > 0 && WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        end->crash = "signal " + std::to_string(signal) + ", " + strsignal(signal);
    } else {
        end->crash = std::string("lost: ") + std::strerror(errno);
    }
    return true;
}

void ChildProcess::Kill() {
    if (id_ > 0) kill(static_cast<pid_t>(id_), SIGKILL);
}

}  // namespace runner
