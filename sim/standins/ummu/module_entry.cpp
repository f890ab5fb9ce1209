// Entry points of the module UMmu.so: the host creates and destroys the class's vessels here.
#include "sim/standins/ummu/astronaut.h"

extern "C" {

DLLEXPORT VESSEL* ovcInit(OBJHANDLE vessel, int flightModel) {
    return ummu_standin::CreateAstronaut(vessel, flightModel);
}

DLLEXPORT void ovcExit(VESSEL* vessel) {
    ummu_standin::DestroyAstronaut(vessel);
}

}  // extern "C"
