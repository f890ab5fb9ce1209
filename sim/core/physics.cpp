// The world's physics: deterministic, one fixed step at a time (docs/host-api.md, its end).
//
// Frames. The global frame is the surface frame: x east, y up, z north, the ground the plane
// y = 0. A vessel's frame: x right, y up, z forward. Both are left-handed, and every cross
// product here is the plain algebraic one, so a positive rotation about y turns +z toward +x:
// heading 0 faces +z, heading 90 faces +x. R maps vessel vectors to global ones
// (global = R * local); the attitude angles (AROT) are R = Rx(a) * Ry(b) * Rz(c), each the
// rotation about that axis by that angle in the sense above; a level attitude of heading h is
// Ry(h).
//
// Forces, all evaluated at the start of a step in the vessel frame:
//   thrusters   level * max0 along the thruster's direction at its position (torque r x F);
//               a thruster whose tank is empty gives nothing; a tank loses F / isp per second
//   AddForce    what the module added since the last step, applied once
//   drag        per vessel axis: -0.5 * rho * v * |v| * cw * A (rho 1.225; cw +z/-z by the
//               sign of the forward speed; A from the cross sections)
//   rot. drag   -rotDrag_i * I_i * omega_i about each vessel axis
//   gravity     9.81 m/s^2 down; mass = empty mass + propellant, inertia = mass * PMI
// Free flight: semi-implicit Euler (velocity first, then position; angular velocity with
// Euler's equations, then the attitude turned by omega * dt and re-orthonormalised).
// Ground contact. A vessel whose lowest touchdown point reaches y = 0 is set on the ground,
// level, at its current heading, with ground contact; its velocity keeps the falling speed in
// that step (the impact is visible) and the vertical velocity is removed at the start of the
// next step. A landed vessel moves in the plane with a forward speed u (vessel z), a lateral
// speed w (vessel x) and a yaw rate r, its velocity turning with the vessel:
//   rolling     Coulomb, mu 0.02 * normal load, along z
//   lateral     Coulomb, mu 0.9 * normal load, along x
//   yaw         Coulomb (mu 0.5 * load * mean touchdown radius) after an implicit viscous
//               track-scrub damping c = 16 s * load * mean squared touchdown radius
// Coulomb friction stops a motion it would reverse, so a vessel at rest whose applied force
// and torque stay within static friction does not move at all. When the net upward force
// exceeds the weight the vessel lifts off into free flight.
// Docked vessels form one rigid body: the root (the first landed member, else the first in
// the vessel list) integrates with the summed mass and the forces of every member moved into
// its frame, inertia mass * root PMI; the others keep their pose relative to the root.
#include <cmath>
#include <cstring>

#include "sim/core/internal.h"

namespace sim {
namespace detail {

namespace {
const double kGravity = 9.81;
const double kAirDensity = 1.225;
const double kRollingMu = 0.02;
const double kLateralMu = 0.9;
const double kYawMu = 0.5;
const double kScrub = 16.0;
const double kPi = 3.14159265358979323846;

double Coulomb(double speed, double limit) {
    if (std::fabs(speed) <= limit) return 0.0;
    return speed > 0 ? speed - limit : speed + limit;
}

struct Forces {
    VECTOR3 force{0, 0, 0};   // vessel frame
    VECTOR3 torque{0, 0, 0};  // vessel frame, about the origin
};

// Sums a vessel's forces for this step and uses up the propellant they burn.
Forces VesselForces(Vessel& v, double dt) {
    Forces f;
    f.force = v.addedForce;
    f.torque = v.addedTorque;
    bool burnt = false;
    for (size_t i = 0; v.activeThrusters > 0 && i < v.thrusters.size(); ++i) {
        Thruster& t = *v.thrusters[i];
        if (t.level <= 0 || t.max0 == 0) continue;
        if (t.tank && t.tank->mass <= 0) continue;
        double thrust = t.level * t.max0;
        VECTOR3 F = Scale(t.dir, thrust);
        f.force = Add(f.force, F);
        f.torque = Add(f.torque, Cross(t.pos, F));
        if (t.tank && t.isp > 0) {
            t.tank->mass -= std::fabs(thrust) / t.isp * dt;
            if (t.tank->mass < 0) t.tank->mass = 0;
            burnt = true;
        }
    }
    if (burnt) MassChanged(v);
    VECTOR3 vl = TMul(v.R, v.vel);
    double q = 0.5 * kAirDensity;
    f.force.x -= q * vl.x * std::fabs(vl.x) * v.cw[2] * v.crossSections.x;
    f.force.y -= q * vl.y * std::fabs(vl.y) * v.cw[3] * v.crossSections.y;
    f.force.z -= q * vl.z * std::fabs(vl.z) * (vl.z > 0 ? v.cw[0] : v.cw[1]) * v.crossSections.z;
    double m = Mass(v);
    f.torque.x -= v.rotDrag.x * m * v.pmi.x * v.omega.x;
    f.torque.y -= v.rotDrag.y * m * v.pmi.y * v.omega.y;
    f.torque.z -= v.rotDrag.z * m * v.pmi.z * v.omega.z;
    return f;
}

double SafeInertia(double m, double pmi) {
    double i = m * pmi;
    return i > 1e-9 ? i : 1e-9;
}

// The touchdown points' figures, made again after the points have been set.
const Vessel::TouchdownFigures& Touchdown(const Vessel& v) {
    Vessel::TouchdownFigures& f = v.touchdownFigures;
    if (f.valid) return f;
    double lowest = v.touchdown[0].y;
    for (const VECTOR3& p : v.touchdown) lowest = std::fmin(lowest, p.y);
    f.restHeight = -lowest;
    double s = 0, s2 = 0;
    for (const VECTOR3& p : v.touchdown) {
        double r2 = p.x * p.x + p.z * p.z;
        s += std::sqrt(r2);
        s2 += r2;
    }
    f.meanRadius = std::fmax(s / 3, 0.5);
    f.meanSquareRadius = std::fmax(s2 / 3, 0.25);
    f.valid = true;
    return f;
}

void TouchdownRadii(const Vessel& v, double* mean, double* meanSquare) {
    const Vessel::TouchdownFigures& f = Touchdown(v);
    *mean = f.meanRadius;
    *meanSquare = f.meanSquareRadius;
}

void FreeFlight(Vessel& v, const Forces& f, double m, double dt) {
    VECTOR3 a = Scale(Mul(v.R, f.force), 1.0 / m);
    a.y -= kGravity;
    v.vel = Add(v.vel, Scale(a, dt));
    v.pos = Add(v.pos, Scale(v.vel, dt));

    VECTOR3 I{SafeInertia(m, v.pmi.x), SafeInertia(m, v.pmi.y), SafeInertia(m, v.pmi.z)};
    VECTOR3 L{I.x * v.omega.x, I.y * v.omega.y, I.z * v.omega.z};
    VECTOR3 gyro = Cross(v.omega, L);
    v.omega.x += (f.torque.x - gyro.x) / I.x * dt;
    v.omega.y += (f.torque.y - gyro.y) / I.y * dt;
    v.omega.z += (f.torque.z - gyro.z) / I.z * dt;
    double w = Length(v.omega);
    if (w > 0) {
        v.R = Mul(v.R, AxisRotation(Scale(v.omega, 1.0 / w), w * dt));
        Orthonormalize(v.R);
    }
    v.heading = HeadingOf(v.R);

    double lowest = 0;
    for (int i = 0; i < 3; ++i) {
        double y = v.pos.y + Mul(v.R, v.touchdown[i]).y;
        if (i == 0 || y < lowest) lowest = y;
    }
    if (lowest <= 0) {
        // Touchdown: on the ground from now on; the impact speed stays visible this step.
        v.landed = true;
        v.impactPending = true;
        v.R = HeadingMatrix(v.heading);
        v.pos.y = RestHeight(v);
    }
}

void OnGround(Vessel& v, const Forces& f, double m, double dt) {
    double load = m * kGravity - f.force.y;
    if (load < 0) {
        // Lifted off: from here on a free body.
        v.landed = false;
        v.R = HeadingMatrix(v.heading);
        FreeFlight(v, f, m, dt);
        return;
    }
    VECTOR3 vl = TMul(v.R, v.vel);
    double u = vl.z + f.force.z / m * dt;
    u = Coulomb(u, kRollingMu * load / m * dt);
    double w = vl.x + f.force.x / m * dt;
    w = Coulomb(w, kLateralMu * load / m * dt);

    double r = 0;
    if (v.omega.y != 0 || f.torque.y != 0) {
        double radius, radius2;
        TouchdownRadii(v, &radius, &radius2);
        double Iy = SafeInertia(m, v.pmi.y);
        r = v.omega.y + f.torque.y / Iy * dt;
        r /= 1.0 + kScrub * load * radius2 * dt / Iy;
        r = Coulomb(r, kYawMu * load * radius * dt / Iy);
    }
    if (r != 0) {
        v.heading = std::fmod(v.heading + r * dt, 2 * kPi);
        if (v.heading < 0) v.heading += 2 * kPi;
        v.R = HeadingMatrix(v.heading);
    }
    v.vel = Mul(v.R, VECTOR3{w, 0, u});
    v.pos.x += v.vel.x * dt;
    v.pos.z += v.vel.z * dt;
    v.pos.y = RestHeight(v);
    v.omega = VECTOR3{0, r, 0};
}

void Advance(Vessel& v, const Forces& f, double m, double dt) {
    if (v.impactPending) {
        v.impactPending = false;
        v.vel.y = 0;
        v.omega.x = 0;
        v.omega.z = 0;
    }
    if (v.landed) {
        OnGround(v, f, m, dt);
    } else {
        FreeFlight(v, f, m, dt);
    }
}

// A member's motion is the root's at its place. When joining, a member whose motion is that
// already but for round-off (a pair loaded from a save) keeps it.
void FollowMotion(Vessel& member, const Vessel& root, bool joining) {
    const VECTOR3 vel = Add(root.vel, Mul(root.R, Cross(root.omega, member.relPos)));
    const VECTOR3 omega = TMul(member.relR, root.omega);
    if (!joining || !SameButForRoundOff(member.vel, vel) ||
        !SameButForRoundOff(member.omega, omega)) {
        member.vel = vel;
        member.omega = omega;
    }
    // A member rests on nothing of its own; its ground contact is the root's.
    member.landed = false;
    member.impactPending = false;
}

void Follow(Vessel& member, const Vessel& root) {
    member.R = Mul(root.R, member.relR);
    Orthonormalize(member.R);
    member.heading = HeadingOf(member.R);
    member.pos = Add(root.pos, Mul(root.R, member.relPos));
    FollowMotion(member, root, false);
}

}  // namespace

bool SameButForRoundOff(const VECTOR3& a, const VECTOR3& b) {
    return Length(Sub(a, b)) <= kRoundOff * (1 + Length(b));
}

bool SameButForRoundOff(const MATRIX3& a, const MATRIX3& b) {
    const double d[] = {a.m11 - b.m11, a.m12 - b.m12, a.m13 - b.m13, a.m21 - b.m21, a.m22 - b.m22,
                        a.m23 - b.m23, a.m31 - b.m31, a.m32 - b.m32, a.m33 - b.m33};
    for (double x : d) {
        if (!(std::fabs(x) <= kRoundOff)) return false;
    }
    return true;
}

VECTOR3 Normalized(const VECTOR3& a) {
    double l = Length(a);
    return l > 0 ? Scale(a, 1.0 / l) : a;
}

MATRIX3 AxisRotation(const VECTOR3& k, double angle) {
    // Rodrigues: R = I + sin K + (1 - cos) K^2 with K v = k x v.
    double s = std::sin(angle), c = std::cos(angle), t = 1 - c;
    return MATRIX3{t * k.x * k.x + c,       t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y,
                   t * k.x * k.y + s * k.z, t * k.y * k.y + c,       t * k.y * k.z - s * k.x,
                   t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c};
}

MATRIX3 HeadingMatrix(double h) {
    double s = std::sin(h), c = std::cos(h);
    return MATRIX3{c, 0, s, 0, 1, 0, -s, 0, c};
}

double HeadingOf(const MATRIX3& R) {
    double h = std::atan2(R.m13, R.m33);
    if (h < 0) h += 2 * kPi;
    if (h >= 2 * kPi) h -= 2 * kPi;
    return h;
}

MATRIX3 ArotToMatrix(const VECTOR3& a) {
    return Mul(Mul(AxisRotation({1, 0, 0}, a.x), AxisRotation({0, 1, 0}, a.y)),
               AxisRotation({0, 0, 1}, a.z));
}

VECTOR3 MatrixToArot(const MATRIX3& R) {
    double sb = R.m13 > 1 ? 1 : (R.m13 < -1 ? -1 : R.m13);
    double b = std::asin(sb);
    if (std::fabs(sb) > 1 - 1e-12) {
        // Gimbal lock: only a + c is defined; put it all in a.
        return {std::atan2(R.m32, R.m22), b, 0.0};
    }
    return {std::atan2(-R.m23, R.m33), b, std::atan2(-R.m12, R.m11)};
}

void Orthonormalize(MATRIX3& R) {
    // Columns are the vessel axes in the global frame: keep z, square up y, rebuild x.
    VECTOR3 z = Normalized({R.m13, R.m23, R.m33});
    VECTOR3 y{R.m12, R.m22, R.m32};
    y = Normalized(Sub(y, Scale(z, Dot(y, z))));
    VECTOR3 x = Cross(y, z);
    if (Length(y) == 0 || Length(z) == 0) {
        R = Identity();
        return;
    }
    R = MATRIX3{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z};
}

void MassChanged(Vessel& v) {
    double m = v.emptyMass;
    for (auto& t : v.tanks) m += t->mass;
    v.mass = m > 1e-6 ? m : 1e-6;
}

double RestHeight(const Vessel& v) {
    return Touchdown(v).restHeight;
}

const MATRIX3& HorizonMatrix(const Vessel& v) {
    Vessel::HorizonFigures& f = v.horizonFigures;
    // HeadingOf reads only these two entries; the bits decide (a zero's sign is kept by atan2).
    if (!f.valid || std::memcmp(&f.m13, &v.R.m13, sizeof f.m13) != 0 ||
        std::memcmp(&f.m33, &v.R.m33, sizeof f.m33) != 0) {
        f.m13 = v.R.m13;
        f.m33 = v.R.m33;
        f.horizon = HeadingMatrix(HeadingOf(v.R));
        f.valid = true;
    }
    return f.horizon;
}

void SetLanded(Vessel& v, double x, double z, double heading) {
    v.landed = true;
    v.impactPending = false;
    v.heading = std::fmod(heading, 2 * kPi);
    if (v.heading < 0) v.heading += 2 * kPi;
    v.R = HeadingMatrix(v.heading);
    v.pos = VECTOR3{x, RestHeight(v), z};
    v.vel = VECTOR3{0, 0, 0};
    v.omega = VECTOR3{0, 0, 0};
}

void SetFlying(Vessel& v, const VECTOR3& pos, const VECTOR3& vel, const MATRIX3& R,
               const VECTOR3& omega) {
    v.landed = false;
    v.impactPending = false;
    v.pos = pos;
    v.vel = vel;
    v.R = R;
    Orthonormalize(v.R);
    v.heading = HeadingOf(v.R);
    v.omega = omega;
}

bool StepVessel(Vessel& v, double dt) {
    // A vessel at rest on the ground that nothing pushes keeps its state exactly: skip the sums.
    if (v.landed && !v.impactPending && v.activeThrusters == 0 && IsZero(v.vel) &&
        IsZero(v.omega) && IsZero(v.addedForce) && IsZero(v.addedTorque)) {
        return false;
    }
    Advance(v, VesselForces(v, dt), Mass(v), dt);
    v.addedForce = VECTOR3{0, 0, 0};
    v.addedTorque = VECTOR3{0, 0, 0};
    return true;
}

bool MotionFinite(const Vessel& v) {
    // The sum of finite numbers is finite unless it overflows, and s - s is 0 only for a
    // finite s: one sum, read straight from the vessel, settles the usual case.
    const double sum = v.pos.x + v.pos.y + v.pos.z + v.vel.x + v.vel.y + v.vel.z + v.omega.x +
                       v.omega.y + v.omega.z + v.R.m11 + v.R.m12 + v.R.m13 + v.R.m21 + v.R.m22 +
                       v.R.m23 + v.R.m31 + v.R.m32 + v.R.m33;
    if (sum - sum == 0) return true;
    // Past that, 0 * x is 0 for every finite x and NaN for an infinite or NaN one.
    const double parts[] = {v.pos.x,   v.pos.y,   v.pos.z,   v.vel.x, v.vel.y, v.vel.z,
                            v.omega.x, v.omega.y, v.omega.z, v.R.m11, v.R.m12, v.R.m13,
                            v.R.m21,   v.R.m22,   v.R.m23,   v.R.m31, v.R.m32, v.R.m33};
    double zero = 0;
    for (double p : parts) zero += 0 * p;
    return zero == 0;
}

}  // namespace detail

void World::Impl::Integrate() {
    using namespace detail;
    double dt = options.dt;
    bool lost = false;
    if (!anyDocked) {
        for (Vessel* v : vessels) {
            if (StepVessel(*v, dt)) lost = lost || !MotionFinite(*v);
        }
        motionLost = lost;
        return;
    }
    {
        for (Vessel* v : vessels) {
            if (!v->dockRoot) {
                if (StepVessel(*v, dt)) lost = lost || !MotionFinite(*v);
                continue;
            }
            if (v->dockRoot != v) continue;
            // A composite: gather every member's forces into the root's frame.
            Forces total = VesselForces(*v, dt);
            double mass = Mass(*v);
            for (Vessel* m : vessels) {
                if (m->dockRoot != v || m == v) continue;
                Forces f = VesselForces(*m, dt);
                VECTOR3 F = Mul(m->relR, f.force);
                total.force = Add(total.force, F);
                total.torque = Add(total.torque, Add(Mul(m->relR, f.torque), Cross(m->relPos, F)));
                mass += Mass(*m);
            }
            Advance(*v, total, mass, dt);
            lost = lost || !MotionFinite(*v);
            for (Vessel* m : vessels) {
                if (m->dockRoot == v && m != v) {
                    Follow(*m, *v);
                    lost = lost || !MotionFinite(*m);
                }
            }
        }
        for (Vessel* v : vessels) {
            v->addedForce = VECTOR3{0, 0, 0};
            v->addedTorque = VECTOR3{0, 0, 0};
        }
    }
    motionLost = lost;
}

void World::Impl::RebuildDockGroups() {
    using namespace detail;
    anyDocked = false;
    for (Vessel* v : vessels) v->dockRoot = nullptr;
    std::vector<Vessel*> group;
    for (Vessel* start : vessels) {
        if (start->dockRoot) continue;
        bool docked = false;
        for (auto& d : start->docks) docked = docked || d->docked;
        if (!docked) continue;
        anyDocked = true;
        // Collect the connected vessels, then pick the root in list order.
        group.clear();
        group.push_back(start);
        start->dockRoot = start;
        for (size_t i = 0; i < group.size(); ++i) {
            for (auto& d : group[i]->docks) {
                Vessel* o = d->docked;
                if (o && !o->dockRoot) {
                    o->dockRoot = start;
                    group.push_back(o);
                }
            }
        }
        Vessel* root = nullptr;
        for (Vessel* v : vessels) {
            if (v->dockRoot == start && (!root || (v->landed && !root->landed))) root = v;
        }
        for (Vessel* m : group) {
            m->dockRoot = root;
            m->relR = Mul(Transpose(root->R), m->R);
            m->relPos = TMul(root->R, Sub(m->pos, root->pos));
        }
        // From now on every member moves as the root does, and says so at once (a save made
        // before the next step gives the motion each one really has). Its pose is the one its
        // relative pose was just taken from; made again from that, it would differ in the last
        // bits, and a pair loaded from a save would not save as it was.
        for (Vessel* m : group) {
            if (m != root) FollowMotion(*m, *root, true);
        }
    }
}

}  // namespace sim
