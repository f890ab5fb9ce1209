// A vessel module built against a host that offers one operation more than this one: loading
// it must fail, naming that operation.
#include "host/host.h"

// Declared here only; no host library defines it.
OBJHANDLE oapiGetStationByName(const char* name);

namespace {
class Lacking : public VESSEL2 {
public:
    Lacking(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkPostCreation() override { oapiSetFocusObject(oapiGetStationByName("Alpha")); }
};
}  // namespace

extern "C" DLLEXPORT VESSEL* ovcInit(OBJHANDLE h, int fmodel) {
    return new Lacking(h, fmodel);
}
extern "C" DLLEXPORT void ovcExit(VESSEL* v) {
    delete static_cast<Lacking*>(v);
}
