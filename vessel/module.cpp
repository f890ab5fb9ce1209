// The module's exported entry points: vessel creation and destruction, and the module version.
#include <new>

#include "vessel/kestrex1.h"

extern "C" {

// Any allocation of a new vessel may fail, its own animation transforms included: the host
// then gets null, and no exception reaches it.
DLLEXPORT VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    try {
        return new KESTREX1(hvessel, flightmodel);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

DLLEXPORT void ovcExit(VESSEL* vessel) {
    if (vessel != nullptr) {
        delete static_cast<KESTREX1*>(vessel);
    }
}

DLLEXPORT int GetModuleVersion() {
    static const int version = Date2Int("Apr 25 2006");
    return version;
}

}  // extern "C"
