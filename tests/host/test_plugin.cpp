// A plugin as the host loads them from the root: it reports the steps and deletions it sees.
#include <string>

#include "host/host.h"
#include "sim/plugin_api.h"

extern "C" DLLEXPORT void opcPostStep(double simt, double, double) {
    simEmit(("plugin step " + std::to_string(oapiGetVesselCount()) + " " +
             std::to_string(static_cast<int>(simt * 1000 + 0.5)))
                .c_str());
}

extern "C" DLLEXPORT void opcDeleteVessel(OBJHANDLE vessel) {
    char name[64];
    oapiGetObjectName(vessel, name, sizeof name);
    simEmit((std::string("plugin delete ") + name).c_str());
}
