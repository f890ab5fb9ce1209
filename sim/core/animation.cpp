// Evaluation of a vessel's animations as the host applies them to its mesh groups.
#include "sim/core/internal.h"

namespace sim {

using namespace detail;

namespace {

GroupPose IdentityPose() {
    return GroupPose{Identity(), VECTOR3{0, 0, 0}};
}

// a after b: x -> a(b(x)).
GroupPose Compose(const GroupPose& a, const GroupPose& b) {
    // Expanding a(b(x)) gives a.rot * (b.rot * x + b.shift) + a.shift, so b's shift has to be
    // turned by a's rotation before a's shift is added.
    return GroupPose{Mul(a.rot, b.rot), Add(Mul(a.rot, b.shift), a.shift)};
}

// One component's own motion at its animation's current state.
GroupPose OwnMotion(const Vessel& v, const AnimComponent& c) {
    double s = v.animationStates[c.anim];
    double f;
    // The fraction also works when state1 is below state0, as both differences change sign. Equal
    // states would divide by zero, so they act as a switch at state0.
    if (c.state1 != c.state0) {
        f = (s - c.state0) / (c.state1 - c.state0);
    } else {
        f = s >= c.state0 ? 1.0 : 0.0;
    }
    // Outside its range a component holds its end pose: with states 0.2 to 0.7, state 0.45 gives
    // 0.5, and 0.9 gives 1.4, cut to 1.
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    GroupPose p = IdentityPose();
    switch (c.transform->Type()) {
        case MGROUP_TRANSFORM::ROTATE: {
            const MGROUP_ROTATE& r = *static_cast<const MGROUP_ROTATE*>(c.transform);
            p.rot = AxisRotation(Normalized(r.axis), static_cast<double>(r.angle) * f);
            // Keeps the reference point fixed: a half turn about x takes ref (0, 1, 0) to (0, -1,
            // 0), so the shift is (0, 2, 0).
            p.shift = Sub(r.ref, Mul(p.rot, r.ref));
            break;
        }
        case MGROUP_TRANSFORM::TRANSLATE: {
            const MGROUP_TRANSLATE& t = *static_cast<const MGROUP_TRANSLATE*>(c.transform);
            p.shift = Scale(t.shift, f);
            break;
        }
        default:
            break;
    }
    return p;
}

bool MovesGroup(const AnimComponent& c, UINT mesh, UINT group) {
    const MGROUP_TRANSFORM& t = *c.transform;
    if (t.mesh != mesh || !t.grp) return false;
    for (UINT i = 0; i < t.ngrp; ++i) {
        if (t.grp[i] == group) return true;
    }
    return false;
}

}  // namespace

GroupPose GroupTransform(OBJHANDLE vessel, UINT mesh, UINT group) {
    World::Impl* w = CurrentImpl();
    Vessel* v = w ? w->Live(vessel) : nullptr;
    GroupPose pose = IdentityPose();
    if (!v) return pose;
    for (const Animation& a : v->animations) {
        for (const AnimComponent* c : a.components) {
            if (!MovesGroup(*c, mesh, group)) continue;
            GroupPose chain = OwnMotion(*v, *c);
            // Parents are applied after the component's own motion, innermost first, whether or
            // not they list this group themselves.
            for (const AnimComponent* p = c->parent; p; p = p->parent) {
                chain = Compose(OwnMotion(*v, *p), chain);
            }
            // Later components act on the already moved group, so the order of animations and
            // components matters.
            pose = Compose(chain, pose);
        }
    }
    return pose;
}

// With no live vessel the pose is the identity and p comes back unchanged.
VECTOR3 GroupPoint(OBJHANDLE vessel, UINT mesh, UINT group, const VECTOR3& p) {
    GroupPose pose = GroupTransform(vessel, mesh, group);
    return Add(Mul(pose.rot, p), pose.shift);
}

}  // namespace sim
