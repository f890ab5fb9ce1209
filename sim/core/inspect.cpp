// What a recording reads of a vessel: its animation components with their transforms' numbers,
// its meshes, and its motion and animation states at the current step.
#include <cstring>

#include "sim/core/internal.h"

namespace sim {

using namespace detail;

// Lists the components animation by animation, in the order each animation holds them, and gives
// an empty list for a handle that is not live. The pointers are gathered first because a parent is
// reported as an index into this same order and may stand later in it.
std::vector<ComponentInfo> AnimationComponents(OBJHANDLE vessel) {
    std::vector<ComponentInfo> list;
    World::Impl* w = CurrentImpl();
    Vessel* v = w ? w->Live(vessel) : nullptr;
    if (!v) return list;
    std::vector<const AnimComponent*> order;
    for (const Animation& a : v->animations) {
        for (const AnimComponent* c : a.components) order.push_back(c);
    }
    for (const AnimComponent* c : order) {
        ComponentInfo info;
        info.animation = c->anim;
        info.state0 = c->state0;
        info.state1 = c->state1;
        // With animations of two and three components, a parent that is the second component of
        // the second animation gives index 3. A component without a parent matches nothing and
        // keeps the default of info.parent.
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i] == c->parent) info.parent = static_cast<int>(i);
        }
        const MGROUP_TRANSFORM& t = *c->transform;
        info.mesh = t.mesh;
        // The group numbers are copied, so the result does not point into the module's array.
        if (t.grp) info.groups.assign(t.grp, t.grp + t.ngrp);
        switch (t.Type()) {
            case MGROUP_TRANSFORM::ROTATE: {
                const MGROUP_ROTATE& r = static_cast<const MGROUP_ROTATE&>(t);
                info.type = ComponentInfo::Rotate;
                info.ref = r.ref;
                info.axis = r.axis;
                info.angle = static_cast<double>(r.angle);
                break;
            }
            case MGROUP_TRANSFORM::TRANSLATE:
                info.type = ComponentInfo::Translate;
                info.shift = static_cast<const MGROUP_TRANSLATE&>(t).shift;
                break;
            // Any other transform type leaves info.type at its default; mesh and groups are
            // already filled.
            default:
                break;
        }
        list.push_back(info);
    }
    return list;
}

std::vector<MeshUse> VesselMeshes(OBJHANDLE vessel) {
    std::vector<MeshUse> list;
    World::Impl* w = CurrentImpl();
    Vessel* v = w ? w->Live(vessel) : nullptr;
    if (!v) return list;
    for (const MeshEntry& m : v->meshes) {
        // An entry without a mesh is kept under an empty name, so positions here match the
        // vessel's mesh indices.
        list.push_back(MeshUse{m.mesh ? m.mesh->name : std::string(), m.offset, m.visibility});
    }
    return list;
}

// Returns false and leaves *pose untouched when the handle is not live.
bool ReadVesselPose(OBJHANDLE vessel, VesselPose* pose) {
    World::Impl* w = CurrentImpl();
    Vessel* v = w ? w->Live(vessel) : nullptr;
    if (!v) return false;
    pose->pos = v->pos;
    pose->rot = v->R;
    pose->airspeed = Length(v->vel);
    pose->mass = Mass(*v);
    pose->emptyMass = v->emptyMass;
    pose->size = v->size;
    pose->animations.assign(v->animationStates.begin(), v->animationStates.end());
    pose->components = v->components.size();
    pose->meshes = v->meshes.size();
    return true;
}

// Writes the states into the caller's array, at most `room` of them, while motion->animations
// holds the full count: with 5 states and room for 4, it says 5 and four are written.
bool ReadVesselMotion(OBJHANDLE vessel, VesselMotion* motion, double* states, size_t room) {
    World::Impl* w = CurrentImpl();
    Vessel* v = w ? w->Live(vessel) : nullptr;
    if (!v) return false;
    motion->pos = v->pos;
    motion->rot = v->R;
    motion->emptyMass = v->emptyMass;
    motion->airspeed = static_cast<float>(Length(v->vel));
    motion->mass = static_cast<float>(Mass(*v));
    const size_t n = v->animationStates.size();
    motion->animations = static_cast<uint32_t>(n);
    motion->components = static_cast<uint32_t>(v->components.size());
    motion->meshes = static_cast<uint32_t>(v->meshes.size());
    motion->unused = 0;
    // A few states, copied in pairs: a call to memcpy would cost more than the copy.
    const double* from = v->animationStates.data();
    const size_t copied = n < room ? n : room;
    size_t i = 0;
    // For 5 states the loop copies 0-1 and 2-3 and stops at i = 4; the line after it copies the
    // odd last one. With no room neither touches `states`.
    for (; i + 2 <= copied; i += 2) std::memcpy(states + i, from + i, 2 * sizeof(double));
    if (i < copied) states[i] = from[i];
    return true;
}

}  // namespace sim
