// The animation set as the host moves the mesh: poses at states 0.5 and 1, and the gun and beam
// carried by the turret and the gun.
#include <cmath>

#include "tests/vessel/vessel_world.h"

namespace vesseltest {
namespace {

const double kDeg = 3.14159265358979 / 180;

// Where a point ends up after a turn by `degrees` about `axis` through `ref`, in the host's
// sense of rotation.
VECTOR3 Turned(const VECTOR3& p, const VECTOR3& ref, const VECTOR3& axis, double degrees) {
    using namespace sim::detail;
    return Add(ref, Mul(AxisRotation(axis, degrees * kDeg), Sub(p, ref)));
}

void ExpectNear(const VECTOR3& a, const VECTOR3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

class Poses : public ::testing::Test {
protected:
    Poses() {
        h = w.Create("Rover1");
        k = w.Vehicle(h);
    }
    VECTOR3 Point(UINT group, const VECTOR3& p) { return sim::GroupPoint(h, 0, group, p); }
    void Reset() {
        for (UINT id = 0; id < 10; ++id) k->SetAnimation(id, 0);
    }

    VesselWorld w;
    OBJHANDLE h;
    KESTREX1* k;
};

TEST_F(Poses, HalfAndFullStates) {
    const VECTOR3 x = _V(1, 0, 0), y = _V(0, 1, 0);
    struct Part {
        const char* name;
        UINT KESTREX1::*anim;
        UINT groups[2];
        VECTOR3 ref, axis;
        double degrees;  // at state 1
    };
    const Part parts[] = {
        {"turret", &KESTREX1::animTurret, {15, 116}, {0, 1.976, -0.837}, y, 360},
        {"gun", &KESTREX1::animGun, {11, 138}, {0, 2.503, -0.837}, x, -50},
        {"left lever", &KESTREX1::animLeverLeft, {81, 147}, {-0.702, -0.605, 2.904}, x, 30},
        {"right lever", &KESTREX1::animLeverRight, {82, 148}, {-0.412, -0.605, 2.904}, x, 30},
        {"hatch", &KESTREX1::animHatch, {153, 152}, {0, 0.911, 1.248}, x, -40},
    };
    for (const Part& part : parts) {
        for (double state : {0.5, 1.0}) {
            SCOPED_TRACE(::testing::Message() << part.name << " at " << state);
            Reset();
            k->SetAnimation(k->*part.anim, state);
            for (UINT group : part.groups) {
                const VECTOR3 p = _V(part.ref.x + 0.3, part.ref.y + 0.7, part.ref.z + 1.1);
                ExpectNear(Point(group, p), Turned(p, part.ref, part.axis, part.degrees * state));
            }
        }
    }
    // A half turn of the turret puts a point on the other side of its axis; a full one back.
    Reset();
    k->SetAnimation(k->animTurret, 0.5);
    ExpectNear(Point(15, _V(1, 1.976, -0.837)), _V(-1, 1.976, -0.837));
    k->SetAnimation(k->animTurret, 1);
    ExpectNear(Point(15, _V(1, 1.976, -0.837)), _V(1, 1.976, -0.837));
}

TEST_F(Poses, WheelsTurnAboutTheirHubs) {
    const double hubY[8] = {-1.382, -1.413, -1.965, -1.965, -1.965, -1.965, -1.965, -1.967};
    const double hubZ[8] = {-3.904, 4.531, 3.434, 2.282, 1.02, -0.238, -1.476, -2.667};
    const UINT right[8] = {93, 115, 114, 113, 112, 111, 110, 109};
    const UINT left[8] = {95, 102, 108, 107, 106, 105, 104, 103};
    struct Set {
        const char* name;
        UINT KESTREX1::*anim;
        const UINT* groups;
        double degrees;
    };
    const Set sets[] = {
        {"right", &KESTREX1::animWheelsRight, right, 360},
        {"left", &KESTREX1::animWheelsLeft, left, 360},
        {"right reverse", &KESTREX1::animWheelsRightReverse, right, -360},
        {"left reverse", &KESTREX1::animWheelsLeftReverse, left, -360},
    };
    for (const Set& set : sets) {
        for (double state : {0.25, 0.5, 1.0}) {
            SCOPED_TRACE(::testing::Message() << set.name << " at " << state);
            Reset();
            k->SetAnimation(k->*set.anim, state);
            for (int i = 0; i < 8; ++i) {
                const VECTOR3 hub = _V(1.5, hubY[i], hubZ[i]);
                const VECTOR3 rim = _V(1.5, hubY[i] + 0.5, hubZ[i]);
                ExpectNear(Point(set.groups[i], hub), hub);
                ExpectNear(Point(set.groups[i], rim),
                           Turned(rim, hub, _V(1, 0, 0), set.degrees * state));
            }
        }
    }
}

// The gun turns with the turret, the beam with the gun, and the beam's shift follows the gun.
TEST_F(Poses, TurretCarriesGunAndBeam) {
    const VECTOR3 turretRef = _V(0, 1.976, -0.837), gunRef = _V(0, 2.503, -0.837);
    const VECTOR3 muzzle = _V(0, 2.503, 3.2);

    k->SetAnimation(k->animTurret, 0.25);
    const VECTOR3 turned = Turned(muzzle, turretRef, _V(0, 1, 0), 90);
    ExpectNear(Point(11, muzzle), turned);
    ExpectNear(Point(146, muzzle), turned);

    Reset();
    k->SetAnimation(k->animGun, 1);
    const VECTOR3 raised = Turned(muzzle, gunRef, _V(1, 0, 0), -50);
    ExpectNear(Point(146, muzzle), raised);
    ExpectNear(Point(15, muzzle), muzzle);  // the turret stays

    k->SetAnimation(k->animLaserBeam, 1);
    const VECTOR3 shifted = _V(muzzle.x, muzzle.y, muzzle.z + 2);
    ExpectNear(Point(146, muzzle), Turned(shifted, gunRef, _V(1, 0, 0), -50));

    k->SetAnimation(k->animTurret, 0.5);
    ExpectNear(Point(146, muzzle),
               Turned(Turned(shifted, gunRef, _V(1, 0, 0), -50), turretRef, _V(0, 1, 0), 180));
}

}  // namespace
}  // namespace vesseltest
