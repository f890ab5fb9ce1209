// The module callback running now and the crash report that names it. The report is made in a
// signal handler, so it is formatted by hand into a fixed buffer and written with one call.
#include "sim/crash_report.h"

#include <cxxabi.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "sim/core/internal.h"

#if defined(_WIN32)
#include <io.h>

#include "host/os.h"  // <windows.h>
#else
#include <unistd.h>
#endif

namespace sim {

namespace {

// A text built in place, cut at its capacity.
class Text {
public:
    void Add(const char* s) {
        while (s && *s && size_ + 1 < sizeof buffer_) buffer_[size_++] = *s++;
        buffer_[size_] = '\0';
    }
    void Add(const std::string* s) { Add(s ? s->c_str() : "?"); }
    void AddNumber(unsigned long long n) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        char s[2] = {0, 0};
        while (count > 0) {
            s[0] = digits[--count];
            Add(s);
        }
    }
    // Seconds with three decimals, as the output prints its times.
    void AddTime(double t) {
        if (!(t >= 0) || t > 1e15) {
            Add("?");
            return;
        }
        const unsigned long long ms = static_cast<unsigned long long>(t * 1000.0 + 0.5);
        AddNumber(ms / 1000);
        Add(".");
        const unsigned long long frac = ms % 1000;
        if (frac < 100) Add("0");
        if (frac < 10) Add("0");
        AddNumber(frac);
    }
    const char* c_str() const { return buffer_; }
    size_t size() const { return size_; }

private:
    char buffer_[1024] = {};
    size_t size_ = 0;
};

void AddContext(Text& t) {
    World::Impl* w = detail::CurrentImpl();
    const detail::CallbackFrame* f = w ? w->callbackTop : nullptr;
    if (!f) {
        t.Add("the host");
    } else {
        if (f->vessel) {
            t.Add("vessel ");
            t.Add(&f->vessel->name);
            t.Add(" (class ");
            t.Add(&f->vessel->className);
            t.Add(")");
        } else {
            t.Add(f->who);
        }
        t.Add(", callback ");
        t.Add(f->callback);
    }
    t.Add(", at ");
    t.AddTime(w ? static_cast<double>(w->steps) * w->options.dt : 0.0);
    t.Add(" s");
}

// Set once a report has been written, so that the abort after an exception's report does not
// make a second one.
volatile std::sig_atomic_t g_reported = 0;

void WriteReport(const char* cause, const char* detail = nullptr) {
    if (g_reported) return;
    g_reported = 1;
    Text t;
    t.Add(kCrashReportPrefix);
    AddContext(t);
    t.Add(": ");
    t.Add(cause);
    if (detail) t.Add(detail);
    t.Add("\n");
#if defined(_WIN32)
    const int written = _write(2, t.c_str(), static_cast<unsigned>(t.size()));
#else
    const ssize_t written = write(STDERR_FILENO, t.c_str(), t.size());
#endif
    (void)written;
}

std::terminate_handler g_previousTerminate = nullptr;

// An exception that nothing catches: with no handler found the stack is not unwound, so the
// callback it escaped from is still the current one.
[[noreturn]] void OnTerminate() {
    std::string what = "uncaught exception";
    if (std::exception_ptr e = std::current_exception()) {
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            int status = 0;
            char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            what += std::string(" ") + (status == 0 && name ? name : type->name());
            std::free(name);
        }
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            what += std::string(": ") + x.what();
        } catch (...) {
        }
    }
    WriteReport(what.c_str());
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

#if defined(_WIN32)
void (*g_previousAbort)(int) = nullptr;

// abort() raises SIGABRT, then ends the process with status 3.
void OnAbort(int signal) {
    WriteReport("abort()");
    std::signal(signal, g_previousAbort ? g_previousAbort : SIG_DFL);
}

LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

LONG WINAPI OnException(EXCEPTION_POINTERS* crash) {
    static const char kHex[] = "0123456789ABCDEF";
    const unsigned long code = crash->ExceptionRecord->ExceptionCode;
    char text[] = "exception 0x00000000";
    for (int i = 0; i < 8; ++i) text[sizeof text - 2 - i] = kHex[(code >> (4 * i)) & 0xF];
    WriteReport(text);
    return g_previousFilter ? g_previousFilter(crash) : EXCEPTION_CONTINUE_SEARCH;
}

void InstallSignals() {
    g_previousAbort = std::signal(SIGABRT, OnAbort);
    if (g_previousAbort == SIG_ERR) g_previousAbort = nullptr;
    g_previousFilter = SetUnhandledExceptionFilter(OnException);
}
#else
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction g_previous[kSignalCount];

// The texts strsignal gives, which is not safe to call here.
const char* SignalText(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "signal 11, Segmentation fault";
        case SIGBUS:
            return "signal 7, Bus error";
        case SIGFPE:
            return "signal 8, Floating point exception";
        case SIGILL:
            return "signal 4, Illegal instruction";
        case SIGABRT:
            return "signal 6, Aborted";
        default:
            return "fatal signal";
    }
}

// Reports, then gives the signal back to whoever handled it before (the system's default, or a
// sanitizer's report): raised again, it is delivered when this handler returns.
void OnSignal(int signal) {
    WriteReport(SignalText(signal));
    for (int i = 0; i < kSignalCount; ++i) {
        if (kFatalSignals[i] == signal) sigaction(signal, &g_previous[i], nullptr);
    }
    raise(signal);
}

void InstallSignals() {
    // A stack of its own, so that a module's runaway recursion is reported too.
    static char stack[64 * 1024];
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = sizeof stack;
    sigaltstack(&alt, nullptr);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &action, &g_previous[i]);
}
#endif

}  // namespace

void ReportModuleCrashes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_previousTerminate = std::set_terminate(OnTerminate);
    InstallSignals();
}

std::string DescribeCrashContext() {
    Text t;
    AddContext(t);
    return t.c_str();
}

}  // namespace sim
