// A vessel module built like a real one: a library of its own, not linked against the host,
// whose host references resolve against the host library of the process when it is loaded.
#include "host/host.h"

namespace {
class Dummy : public VESSEL2 {
public:
    Dummy(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(42);
        CreateAttachment(true, _V(0, 0, 0), _V(0, 1, 0), _V(0, 0, 1), "dummy");
    }
};
}  // namespace

extern "C" DLLEXPORT VESSEL* ovcInit(OBJHANDLE h, int fmodel) {
    return new Dummy(h, fmodel);
}
extern "C" DLLEXPORT void ovcExit(VESSEL* v) {
    delete static_cast<Dummy*>(v);
}
