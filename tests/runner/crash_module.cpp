// A vessel module that misbehaves on request, for the test runner's tests: key C crashes the
// process, key H never returns, key E writes a blank line on standard error and ends the process
// with status 1, key P writes 3 MiB on standard output and then "the last line"; after key V
// its next clbkPostStep writes through a null pointer, after key X its next clbkPreStep throws.
// On POSIX systems key F starts a process that sleeps for good and writes its id to the file
// that KESTREX_LEFTOVER_FILE names; key G does the same and then hangs as H does.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "host/host.h"

namespace {
// abort() raises SIGABRT; on Windows it only exits with status 3, so there the crash is an
// exception that nothing handles.
[[noreturn]] void Crash() {
#if defined(_WIN32)
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#endif
    std::abort();
}

#if !defined(_WIN32)
void LeaveAProcess() {
    const pid_t pid = fork();
    if (pid == 0) {
        for (;;) pause();
    }
    const char* file = std::getenv("KESTREX_LEFTOVER_FILE");
    if (FILE* f = file ? std::fopen(file, "w") : nullptr) {
        std::fprintf(f, "%d\n", static_cast<int>(pid));
        std::fclose(f);
    }
}
#endif

class Crasher : public VESSEL2 {
public:
    Crasher(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override { SetEmptyMass(100); }
    void clbkPreStep(double, double, double) override {
        if (throwNext_) throw std::runtime_error("gear jammed");
    }
    void clbkPostStep(double, double, double) override {
        if (faultNext_) {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
    }
    int clbkConsumeBufferedKey(DWORD key, bool down, char*) override {
        if (down && key == OAPI_KEY_V) faultNext_ = true;
        if (down && key == OAPI_KEY_X) throwNext_ = true;
        if (down && key == OAPI_KEY_C) Crash();
        if (down && key == OAPI_KEY_E) {
            std::fputs("\n", stderr);
            std::exit(1);
        }
        if (down && key == OAPI_KEY_P) {
            const std::string line(1023, 'p');
            for (int i = 0; i < 3 * 1024; ++i) std::printf("%s\n", line.c_str());
            std::printf("the last line\n");
            std::fflush(stdout);
        }
#if !defined(_WIN32)
        if (down && (key == OAPI_KEY_F || key == OAPI_KEY_G)) LeaveAProcess();
#endif
        if (down && (key == OAPI_KEY_H || key == OAPI_KEY_G)) {
            for (volatile bool spinning = true; spinning;) {
            }
        }
        return 0;
    }

private:
    bool faultNext_ = false, throwNext_ = false;
};
}  // namespace

extern "C" DLLEXPORT VESSEL* ovcInit(OBJHANDLE h, int fmodel) {
    return new Crasher(h, fmodel);
}
extern "C" DLLEXPORT void ovcExit(VESSEL* v) {
    delete static_cast<Crasher*>(v);
}
