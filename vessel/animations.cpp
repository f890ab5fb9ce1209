// The mesh animations of KESTREX1: turret, gun, laser beam, drive levers, hatch and the sixteen
// wheels of the running gear. Transforms without a parent are shared by every vessel of the
// module; the gun and the beam hang below a parent and belong to their vessel.
#include "vessel/kestrex1.h"

namespace {

// Mesh group lists; the host keeps pointers into them.
UINT turretGroups[] = {15, 116};
UINT gunGroups[] = {11, 138};
UINT beamGroups[] = {146};
UINT leverLeftGroups[] = {81, 147};
UINT leverRightGroups[] = {82, 148};
UINT hatchGroups[] = {153, 152};
UINT wheelRightGroups[8] = {93, 115, 114, 113, 112, 111, 110, 109};
UINT wheelLeftGroups[8] = {95, 102, 108, 107, 106, 105, 104, 103};

// Hub height and position along the vehicle of wheels 1 to 8 (both sides).
const double wheelY[8] = {-1.382, -1.413, -1.965, -1.965, -1.965, -1.965, -1.965, -1.967};
const double wheelZ[8] = {-3.904, 4.531, 3.434, 2.282, 1.02, -0.238, -1.476, -2.667};

float Angle(double degrees) {
    return static_cast<float>(degrees * KESTREX_RAD);
}

// Built on the first construction of a vessel, each part by its own flag; freed when the
// module is unloaded.
struct SharedStore {
    KestrexSharedTransforms transforms{};
    bool turretBuilt = false;
    bool leversBuilt = false;
    bool hatchBuilt = false;
    bool wheelsBuilt = false;

    ~SharedStore() {
        delete transforms.turret;
        delete transforms.leverLeft;
        delete transforms.leverRight;
        delete transforms.hatch;
        for (MGROUP_ROTATE* wheel : transforms.wheels) {
            delete wheel;
        }
    }
};

SharedStore store;

void BuildTurret() {
    store.transforms.turret =
        new MGROUP_ROTATE(0, turretGroups, 2, _V(0, 1.976, -0.837), _V(0, 1, 0), Angle(360));
    store.turretBuilt = true;
}

void BuildLevers() {
    store.transforms.leverLeft =
        new MGROUP_ROTATE(0, leverLeftGroups, 2, _V(-0.702, -0.605, 2.904), _V(1, 0, 0), Angle(30));
    store.transforms.leverRight = new MGROUP_ROTATE(
        0, leverRightGroups, 2, _V(-0.412, -0.605, 2.904), _V(1, 0, 0), Angle(30));
    store.leversBuilt = true;
}

void BuildHatch() {
    store.transforms.hatch =
        new MGROUP_ROTATE(0, hatchGroups, 2, _V(0, 0.911, 1.248), _V(1, 0, 0), Angle(-40));
    store.hatchBuilt = true;
}

// Wheels of one animation: groups of one side, one angle, the reference x of each wheel.
void BuildWheelSet(MGROUP_ROTATE** out, UINT* groups, double degrees, const double refX[8]) {
    for (int i = 0; i < 8; ++i) {
        out[i] = new MGROUP_ROTATE(0, &groups[i], 1, _V(refX[i], wheelY[i], wheelZ[i]), _V(1, 0, 0),
                                   Angle(degrees));
    }
}

void BuildWheels() {
    const double right[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    const double left[8] = {-5, -5, -5, -5, -5, -5, -5, -5};
    const double leftReverse[8] = {5, -5, -5, -5, -5, -5, -5, -5};
    MGROUP_ROTATE** wheels = store.transforms.wheels;
    BuildWheelSet(wheels + 0, wheelRightGroups, 360, right);
    BuildWheelSet(wheels + 8, wheelLeftGroups, 360, left);
    BuildWheelSet(wheels + 16, wheelRightGroups, -360, left);
    BuildWheelSet(wheels + 24, wheelLeftGroups, -360, leftReverse);
    store.wheelsBuilt = true;
}

}  // namespace

const KestrexSharedTransforms& KestrexSharedAnimationTransforms() {
    return store.transforms;
}

void KESTREX1::DefineAnimations() {
    if (!store.turretBuilt) {
        BuildTurret();
    }

    gunTransform.reset(
        new MGROUP_ROTATE(0, gunGroups, 2, _V(0, 2.503, -0.837), _V(1, 0, 0), Angle(-50)));
    beamTransform.reset(new MGROUP_TRANSLATE(0, beamGroups, 1, _V(0, 0, 2)));

    animTurret = CreateAnimation(0);
    ANIMATIONCOMPONENT_HANDLE turret =
        AddAnimationComponent(animTurret, 0, 1, store.transforms.turret);
    animGun = CreateAnimation(0);
    animLaserBeam = CreateAnimation(0);
    ANIMATIONCOMPONENT_HANDLE gun =
        AddAnimationComponent(animGun, 0, 1, gunTransform.get(), turret);
    AddAnimationComponent(animLaserBeam, 0, 1, beamTransform.get(), gun);

    if (!store.leversBuilt) {
        BuildLevers();
    }
    animLeverLeft = CreateAnimation(0);
    AddAnimationComponent(animLeverLeft, 0, 1, store.transforms.leverLeft);
    animLeverRight = CreateAnimation(0);
    AddAnimationComponent(animLeverRight, 0, 1, store.transforms.leverRight);

    if (!store.hatchBuilt) {
        BuildHatch();
    }
    animHatch = CreateAnimation(0);
    AddAnimationComponent(animHatch, 0, 1, store.transforms.hatch);

    if (!store.wheelsBuilt) {
        BuildWheels();
    }
    UINT* const wheelAnims[4] = {&animWheelsRight, &animWheelsLeft, &animWheelsRightReverse,
                                 &animWheelsLeftReverse};
    for (int set = 0; set < 4; ++set) {
        *wheelAnims[set] = CreateAnimation(0);
        for (int i = 0; i < 8; ++i) {
            AddAnimationComponent(*wheelAnims[set], 0, 1, store.transforms.wheels[set * 8 + i]);
        }
    }
}
