// @NAME@: a small lander. One thruster under it (the pilot's main throttle), a fuel tank, and
// landing legs that key G retracts and extends (animation 0: 0 out, 1 in).
#include <algorithm>

#include "host/host.h"

namespace {

const double kEmptyMass = 400;  // kg
const double kFuelMass = 100;   // kg, a full tank
const double kThrust = 9000;    // N at full throttle: lifts the full lander (4.9 kN) with room
const double kIsp = 3000;       // m/s
const double kLegRate = 0.5;    // leg animation state per second: 2 s to retract or extend

// The legs' mesh group (index 1 of the mesh) moves up by 0.4 m when retracted.
UINT legGroups[] = {1};
MGROUP_TRANSLATE legsIn(0, legGroups, 1, _V(0, 0.4, 0));

class Lander : public VESSEL2 {
public:
    Lander(OBJHANDLE hVessel, int flightModel) : VESSEL2(hVessel, flightModel) {}

    void clbkSetClassCaps(FILEHANDLE) override {
        SetSize(2);
        SetEmptyMass(kEmptyMass);
        SetPMI(_V(0.8, 0.8, 0.8));
        SetCrossSections(_V(2.8, 4, 2.8));
        SetTouchdownPoints(_V(0, -1, 1), _V(-1.3, -1, -0.7), _V(1.3, -1, -0.7));
        PROPELLANT_HANDLE tank = CreatePropellantResource(kFuelMass);
        THRUSTER_HANDLE engine = CreateThruster(_V(0, -0.5, 0), _V(0, 1, 0), kThrust, tank, kIsp);
        CreateThrusterGroup(&engine, 1, THGROUP_MAIN);
        AddMesh(oapiLoadMeshGlobal("@NAME@"));
        legs_ = CreateAnimation(0);
        AddAnimationComponent(legs_, 0, 1, &legsIn);
    }

    int clbkConsumeBufferedKey(DWORD key, bool down, char*) override {
        if (!down || key != OAPI_KEY_G) return 0;
        legsTarget_ = legsTarget_ > 0.5 ? 0 : 1;
        return 1;
    }

    void clbkPostStep(double, double simdt, double) override {
        const double step = kLegRate * simdt;
        legsState_ = std::clamp(legsTarget_, legsState_ - step, legsState_ + step);
        SetAnimation(legs_, legsState_);
    }

private:
    UINT legs_ = 0;
    double legsState_ = 0, legsTarget_ = 0;
};

}  // namespace

extern "C" DLLEXPORT VESSEL* ovcInit(OBJHANDLE hVessel, int flightModel) {
    return new Lander(hVessel, flightModel);
}

extern "C" DLLEXPORT void ovcExit(VESSEL* vessel) {
    delete static_cast<Lander*>(vessel);
}
