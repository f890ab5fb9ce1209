// The module's exported entry points: vessel creation and destruction, and the module version.
#include <new>

#include "vessel/kestrex1.h"

extern "C" {

DLLEXPORT VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    KESTREX1* vessel = new (std::nothrow) KESTREX1(hvessel, flightmodel);
    return vessel;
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
