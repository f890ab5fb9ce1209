#include "sim/runner/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "sim/crash_report.h"

#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>

#include <cstdio>

// <windows.h> as the whole project includes it; <psapi.h> needs it first.
// clang-format off
#include "host/os.h"
#include <psapi.h>
// clang-format on

namespace runner {

namespace {

// A handle closed when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // No longer closed here: the caller keeps it.
    HANDLE Release() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE h_;
};

std::string SystemError(DWORD code) {
    char text[256] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
    return n > 0 ? std::string(text, n) : "error " + std::to_string(code);
}

// A file for the child, by a handle that it inherits.
HANDLE ForChild(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One word of a command line, written so that the child's C library splits it back as it is:
// quoted when it holds a blank, a tab or a quote, with the backslashes before a quote doubled.
std::string Quoted(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

// A process ended by an exception that nothing handled exits with its code, 0xC0000000 and up.
const DWORD kFirstExceptionCode = 0xC0000000;

std::string ExceptionText(DWORD code) {
    static const struct {
        DWORD code;
        const char* name;
    } kNames[] = {{0xC0000005, "access violation"},
                  {0xC000001D, "illegal instruction"},
                  {0xC0000094, "integer division by zero"},
                  {0xC00000FD, "stack overflow"},
                  {0xC0000409, "fail fast"}};
    char text[64];
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    for (const auto& known : kNames) {
        if (known.code == code) return std::string(text) + ", " + known.name;
    }
    return text;
}

// Ends the process with the code of the exception that nothing handled.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* crash) {
    TerminateProcess(GetCurrentProcess(), crash->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

std::string ProgramPath() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        if (n < path.size()) return std::string(path.data(), n);
        path.resize(path.size() * 2);
    }
}

long long PeakMemoryKiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long long>(counters.PeakWorkingSetSize / 1024);
}

void CatchStopSignals(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
}

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void SetUpProcess() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
    sim::ReportModuleCrashes();  // said first, then ended by EndOnCrash
}

ChildProcess::~ChildProcess() {
    if (id_ != -1) {
        HANDLE process = reinterpret_cast<HANDLE>(id_);
        Kill();
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    if (job_ != -1) CloseHandle(reinterpret_cast<HANDLE>(job_));
    CloseOutput();
}

void ChildProcess::CloseOutput() {
    if (out_ != -1) CloseHandle(reinterpret_cast<HANDLE>(out_));
    if (err_ != -1) CloseHandle(reinterpret_cast<HANDLE>(err_));
    out_ = err_ = -1;
}

namespace {

// A pipe whose writing end the child inherits and whose reading end stays here.
bool MakePipe(HANDLE* read, HANDLE* write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(read, write, &inherit, 0)) return false;
    SetHandleInformation(*read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

}  // namespace

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir, std::string* error) {
    auto fail = [&](const std::string& what, DWORD code) {
        *error = what + ": " + SystemError(code);
        return false;
    };
    CloseOutput();
    Handle in(ForChild("NUL", GENERIC_READ, OPEN_EXISTING));
    if (!in.valid()) return fail("cannot open NUL", GetLastError());
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!MakePipe(&outRead, &outWrite)) return fail("cannot make a pipe", GetLastError());
    Handle outR(outRead), outW(outWrite);
    if (!MakePipe(&errRead, &errWrite)) return fail("cannot make a pipe", GetLastError());
    Handle errR(errRead), errW(errWrite);

    // The job ends whatever the child starts along with it, and when its last handle closes.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    std::string command = Quoted(program);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = outW.get();
    startup.hStdError = errW.get();
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, so that nothing it starts escapes it.
    if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                        nullptr, dir.c_str(), &startup, &info)) {
        const DWORD code = GetLastError();
        if (job) CloseHandle(job);
        return fail("cannot start " + program + " in " + dir, code);
    }
    if (job && !AssignProcessToJobObject(job, info.hProcess)) {
        // A system that allows no job here: the child alone is ended.
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    id_ = reinterpret_cast<std::intptr_t>(info.hProcess);
    job_ = job ? reinterpret_cast<std::intptr_t>(job) : -1;
    killed_ = false;
    out_ = reinterpret_cast<std::intptr_t>(outR.Release());
    err_ = reinterpret_cast<std::intptr_t>(errR.Release());
    return true;
}

namespace {

// What a pipe holds now, at most `limit` bytes of it; whether there was any. The pipe is closed
// (-1) at its end.
bool Drain(std::intptr_t* pipe, std::string* to, size_t limit) {
    bool any = false;
    char buf[1 << 16];
    for (size_t taken = 0; *pipe != -1 && taken < limit;) {
        HANDLE h = reinterpret_cast<HANDLE>(*pipe);
        DWORD ready = 0;
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &ready, nullptr)) {
            CloseHandle(h);
            *pipe = -1;
            break;
        }
        if (ready == 0) break;
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>({sizeof buf, limit - taken, ready}));
        if (!ReadFile(h, buf, want, &got, nullptr) || got == 0) {
            CloseHandle(h);
            *pipe = -1;
            break;
        }
        to->append(buf, got);
        taken += got;
        any = true;
    }
    return any;
}

}  // namespace

bool ChildProcess::ReadOutput(std::string* out, std::string* err) {
    const bool any = Drain(&out_, out, kOutputChunk);
    return Drain(&err_, err, kOutputChunk) || any;
}

bool ChildProcess::Ended(ChildEnd* end) {
    if (id_ == -1) return false;
    HANDLE process = reinterpret_cast<HANDLE>(id_);
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return false;
    DWORD status = 0;
    const bool known = GetExitCodeProcess(process, &status);
    const DWORD why = GetLastError();
    CloseHandle(process);
    id_ = -1;
    // What the child started and left behind goes with it.
    if (job_ != -1) {
        TerminateJobObject(reinterpret_cast<HANDLE>(job_), 1);
        CloseHandle(reinterpret_cast<HANDLE>(job_));
        job_ = -1;
    }
    *end = ChildEnd();
    if (killed_) {
        end->crash = "killed";
    } else if (!known) {
        end->crash = "lost: " + SystemError(why);
    } else if (status >= kFirstExceptionCode) {
        end->crash = ExceptionText(status);
    } else {
        end->exited = true;
        end->status = static_cast<int>(status);
    }
    return true;
}

void ChildProcess::Kill() {
    if (id_ != -1) {
        if (job_ != -1) TerminateJobObject(reinterpret_cast<HANDLE>(job_), 1);
        TerminateProcess(reinterpret_cast<HANDLE>(id_), 1);
        killed_ = true;
    }
}

}  // namespace runner

#else  // POSIX

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // No longer closed here: the caller keeps it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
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

long long PeakMemoryKiB() {
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return usage.ru_maxrss;  // Linux gives it in KiB
}

void SetUpProcess() {
    sim::ReportModuleCrashes();
}

void CatchStopSignals(void (*handler)(int)) {
    struct sigaction stop {};
    stop.sa_handler = handler;
    sigemptyset(&stop.sa_mask);
    // The handler stays: `timeout` sends its signal to the process and then to its group.
    stop.sa_flags = 0;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Past the limit on a file's size (ulimit -f) a write fails, and the run says so and ends
    // with its lines whole, rather than being killed half way through one.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

ChildProcess::~ChildProcess() {
    if (id_ > 0) {
        Kill();
        int status = 0;
        while (waitpid(static_cast<pid_t>(id_), &status, 0) < 0 && errno == EINTR) {
        }
    }
    CloseOutput();
}

void ChildProcess::CloseOutput() {
    if (out_ >= 0) close(static_cast<int>(out_));
    if (err_ >= 0) close(static_cast<int>(err_));
    out_ = err_ = -1;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir, std::string* error) {
    auto fail = [&](const std::string& what) {
        *error = what + ": " + std::strerror(errno);
        return false;
    };
    CloseOutput();
    Fd in(OpenNoInherit("/dev/null", O_RDONLY));
    if (in.get() < 0) return fail("cannot open /dev/null");
    int outFds[2], errFds[2];
    if (pipe2(outFds, O_CLOEXEC) != 0) return fail("cannot make a pipe");
    Fd outRead(outFds[0]), outWrite(outFds[1]);
    if (pipe2(errFds, O_CLOEXEC) != 0) return fail("cannot make a pipe");
    Fd errRead(errFds[0]), errWrite(errFds[1]);
    // The child reports a failed exec through this pipe, which a successful exec closes.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return fail("cannot make a pipe");
    Fd report(pipeFds[0]), reportEnd(pipeFds[1]);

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
        // A group of its own, led by the child, which the terminal's Ctrl-C does not reach: the
        // runner ends it.
        if (setpgid(0, 0) != 0 || chdir(dir.c_str()) != 0 || dup2(in.get(), 0) < 0 ||
            dup2(outWrite.get(), 1) < 0 || dup2(errWrite.get(), 2) < 0) {
            code = errno;
        } else {
            execv(program.c_str(), argv.data());
            code = errno;
        }
        const ssize_t written = write(reportEnd.get(), &code, sizeof code);
        (void)written;
        _exit(127);
    }
    // Also here, so that the group is there before Kill could be called.
    setpgid(pid, pid);
    reportEnd.Close();
    outWrite.Close();
    errWrite.Close();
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
    fcntl(outRead.get(), F_SETFL, O_NONBLOCK);
    fcntl(errRead.get(), F_SETFL, O_NONBLOCK);
    out_ = outRead.Release();
    err_ = errRead.Release();
    return true;
}

namespace {

// What a pipe holds now, at most `limit` bytes of it; whether there was any. The pipe is closed
// (-1) at its end.
bool Drain(std::intptr_t* fd, std::string* to, size_t limit) {
    bool any = false;
    char buf[1 << 16];
    for (size_t taken = 0; *fd >= 0 && taken < limit;) {
        const ssize_t n = read(static_cast<int>(*fd), buf, std::min(sizeof buf, limit - taken));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            close(static_cast<int>(*fd));
            *fd = -1;
        }
        if (n <= 0) break;
        to->append(buf, static_cast<size_t>(n));
        taken += static_cast<size_t>(n);
        any = true;
    }
    return any;
}

}  // namespace

bool ChildProcess::ReadOutput(std::string* out, std::string* err) {
    const bool any = Drain(&out_, out, kOutputChunk);
    return Drain(&err_, err, kOutputChunk) || any;
}

bool ChildProcess::Ended(ChildEnd* end) {
    if (id_ <= 0) return false;
    int status = 0;
    const pid_t got = waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR)) return false;
    // What the child started and left behind goes with it.
    kill(-static_cast<pid_t>(id_), SIGKILL);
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
    if (id_ > 0) {
        kill(-static_cast<pid_t>(id_), SIGKILL);
        kill(static_cast<pid_t>(id_), SIGKILL);
    }
}

}  // namespace runner

#endif
