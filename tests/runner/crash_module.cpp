// A vessel module that misbehaves on request, for the test runner's tests: key C crashes the
// process, key H never returns, key E writes a blank line on standard error and ends the process
// with status 1; after key V its next clbkPostStep writes through a null pointer, after key X
// its next clbkPreStep throws.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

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
        if (down && key == OAPI_KEY_H) {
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
