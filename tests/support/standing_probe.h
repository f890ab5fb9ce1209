// A plain vessel of 70 kg with a docking port, standing on three points 0.9 m below its origin:
// something to stand beside a vehicle, dock to it or carry the attachment points a test adds.
// Only host headers, so that programs without the test framework can use it too.
#pragma once

#include "host/host.h"

namespace kestrex {
namespace test {

class StandingProbe : public VESSEL2 {
public:
    StandingProbe(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        SetSize(1.0);
        SetEmptyMass(70.0);
        SetPMI(_V(0.3, 0.1, 0.3));
        SetTouchdownPoints(_V(0, -0.9, 0.15), _V(-0.2, -0.9, -0.1), _V(0.2, -0.9, -0.1));
        CreateDock(_V(0, 1, 0), _V(0, 1, 0), _V(0, 0, -1));
    }
};

inline VESSEL* StandingProbeInit(OBJHANDLE h, int fmodel) {
    return new StandingProbe(h, fmodel);
}
inline void StandingProbeExit(VESSEL* v) {
    delete v;
}

}  // namespace test
}  // namespace kestrex
