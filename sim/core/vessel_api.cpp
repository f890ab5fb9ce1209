// The VESSEL operations: a module's view of its own vessel object. A module only ever holds
// the handles returned here; a handle from another vessel, or none, and an index the vessel
// does not have are ignored (getters give zero/null) rather than followed, and warned of once
// per vessel and operation.
#include <algorithm>
#include <cstring>

#include "sim/core/internal.h"
#include "sim/text_forms.h"

using namespace sim::detail;

namespace {

// The handle is only compared with the addresses of the thrusters the vessel owns and is never
// followed, so a stale, foreign or null handle does no harm here: it matches nothing and gives
// null. The other Own... lookups below work the same way. The cost is a walk through the list on
// each call.
Thruster* OwnThruster(Vessel* v, THRUSTER_HANDLE th) {
    for (auto& t : v->thrusters) {
        if (reinterpret_cast<THRUSTER_HANDLE>(t.get()) == th) return t.get();
    }
    return nullptr;
}

Propellant* OwnTank(Vessel* v, PROPELLANT_HANDLE ph) {
    for (auto& p : v->tanks) {
        if (reinterpret_cast<PROPELLANT_HANDLE>(p.get()) == ph) return p.get();
    }
    return nullptr;
}

Dock* OwnDock(Vessel* v, DOCKHANDLE dh) {
    for (auto& d : v->docks) {
        if (reinterpret_cast<DOCKHANDLE>(d.get()) == dh) return d.get();
    }
    return nullptr;
}

Attachment* OwnAttachment(Vessel* v, ATTACHMENTHANDLE ah) {
    for (auto& a : v->attachments) {
        if (reinterpret_cast<ATTACHMENTHANDLE>(a.get()) == ah) return a.get();
    }
    return nullptr;
}

// Searches the components of all the vessel's animations, so a component of one animation can be
// found as the parent of a component in another.
AnimComponent* OwnComponent(Vessel* v, ANIMATIONCOMPONENT_HANDLE ch) {
    for (auto& c : v->components) {
        if (reinterpret_cast<ANIMATIONCOMPONENT_HANDLE>(c.get()) == ch) return c.get();
    }
    return nullptr;
}

// Indexed by BadHandleOp in WarnBadHandle, so each name must stand at the place of its operation's
// value. An operation added without a name here would leave a null pointer, which the warning text
// cannot be built from.
const char* const kOpNames[kOpCount] = {"GetThrusterLevel",
                                        "SetThrusterLevel",
                                        "SetThrusterMax0",
                                        "SetThrusterGroupLevel",
                                        "CreateThruster",
                                        "CreateThrusterGroup",
                                        "AddMesh",
                                        "SetMeshVisibilityMode",
                                        "AddAnimationComponent",
                                        "SetAnimation",
                                        "GetDockStatus",
                                        "EnableIDS",
                                        "SetIDSChannel",
                                        "SetAttachmentParams",
                                        "GetAttachmentParams",
                                        "GetAttachmentId"};

// What a handle that is not one of the vessel's own is, for a warning.
std::string HandleText(const void* h, const char* what) {
    return h ? std::string("a ") + what + " handle that is not its own"
             : std::string("a null ") + what + " handle";
}

// Mesh 3 asked of a vessel with two meshes reads "no mesh 3 (it has 2)".
std::string IndexText(const char* what, size_t index, size_t count) {
    return "no " + std::string(what) + " " + std::to_string(index) + " (it has " +
           std::to_string(count) + ")";
}

// The warnings are made out of line, so that the checks cost the operations next to nothing.
[[gnu::noinline, gnu::cold]] void WarnNotOwn(Vessel* v, BadHandleOp op, const void* h,
                                             const char* what) {
    WarnBadHandle(*v, op, HandleText(h, what));
}

[[gnu::noinline, gnu::cold]] void WarnNoIndex(Vessel* v, BadHandleOp op, const char* what,
                                              size_t index, size_t count) {
    WarnBadHandle(*v, op, IndexText(what, index, count));
}

[[gnu::noinline, gnu::cold]] void WarnNoGroup(Vessel* v, THGROUP_TYPE type) {
    WarnBadHandle(*v, kOpSetThrusterGroupLevel,
                  "no thruster group of type " + std::to_string(type));
}

// Gives null once the warning is dealt with, so a caller need only test the pointer. The operation
// passed in picks both the name in the warning and the bit that silences later ones; passing
// another operation's value would use up that one's single warning.
inline Thruster* CheckedThruster(Vessel* v, THRUSTER_HANDLE th, BadHandleOp op) {
    Thruster* t = OwnThruster(v, th);
    if (!t) WarnNotOwn(v, op, th, "thruster");
    return t;
}

inline Dock* CheckedDock(Vessel* v, DOCKHANDLE dh, BadHandleOp op) {
    Dock* d = OwnDock(v, dh);
    if (!d) WarnNotOwn(v, op, dh, "docking port");
    return d;
}

inline Attachment* CheckedAttachment(Vessel* v, ATTACHMENTHANDLE ah, BadHandleOp op) {
    Attachment* a = OwnAttachment(v, ah);
    if (!a) WarnNotOwn(v, op, ah, "attachment");
    return a;
}

}  // namespace

namespace sim {
namespace detail {
// Each operation has one bit in the vessel's warnedOps: value 3 has bit 8. The first bad call sets
// it and later ones return early, even when they name a different handle or index. The bits are
// 32, so operation values must stay below 32. The bit is set before the current world is looked
// up, so a call made with no world counts as the one warning too.
void WarnBadHandle(Vessel& v, BadHandleOp op, const std::string& what) {
    const uint32_t bit = 1u << op;
    if (v.warnedOps & bit) return;
    v.warnedOps |= bit;
    if (sim::World::Impl* w = CurrentImpl()) {
        w->Warn("vessel " + sim::Excerpt(v.name) + ": " + kOpNames[op] + ": " + what + "; ignored");
    }
}
}  // namespace detail
}  // namespace sim

// The vessel's state lives in the host's Vessel record, reached through the handle, and not in the
// VESSEL object. That is why methods marked const can still change it.
#define SELF (V(hObj_))

// Only the handle and the flight model number are kept. The object does not own the Vessel record,
// so the destructor has nothing to release.
VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : hObj_(hVessel), fmodel_(fmodel) {}
VESSEL::~VESSEL() {}

OBJHANDLE VESSEL::GetHandle() const {
    return hObj_;
}
// The pointer looks into the record's own string: it holds only as long as the record lives and
// the name is not changed. A caller that needs it longer must copy the text.
const char* VESSEL::GetName() const {
    return SELF->name.c_str();
}
const char* VESSEL::GetClassNameA() const {
    return SELF->className.c_str();
}
int VESSEL::GetFlightModel() const {
    return fmodel_;
}

// The air counts as still: this is simply the length of the velocity, with no wind taken off.
double VESSEL::GetAirspeed() const {
    return Length(SELF->vel);
}

// TMul multiplies by the transpose, which for a rotation is the inverse, so the velocity is turned
// from the world's axes into those of the horizon frame.
bool VESSEL::GetHorizonAirspeedVector(VECTOR3& v) const {
    v = TMul(HorizonMatrix(*SELF), SELF->vel);
    return true;
}

// The rudder is the one surface whose level is reported; every other type reads as zero.
double VESSEL::GetControlSurfaceLevel(AIRCTRL_TYPE type) const {
    return type == AIRCTRL_RUDDER ? SELF->rudder : 0.0;
}

// A vessel in a docked group answers for the whole group, by its root's landed flag. It can
// therefore report contact while its own flag, the one GetStatus gives, says it is not landed.
bool VESSEL::GroundContact() const {
    Vessel* v = SELF;
    return v->dockRoot ? v->dockRoot->landed : v->landed;
}

// Fills the form that ApplyStatus reads back. Angles and rates are in radians here, while the
// scenario lines hold degrees. Only the first tank counts as fuel. The structure is cleared first,
// so that any field not set below reads as zero.
void VESSEL::GetStatus(VESSELSTATUS& status) const {
    Vessel* v = SELF;
    std::memset(&status, 0, sizeof status);
    status.rpos = v->pos;
    status.rvel = v->vel;
    status.vrot = v->omega;
    status.arot = MatrixToArot(v->R);
    // A vessel without tanks, or with a first tank of no capacity, reports zero instead of
    // dividing by zero.
    status.fuel = v->tanks.empty() || v->tanks[0]->maxMass <= 0
                      ? 0.0
                      : v->tanks[0]->mass / v->tanks[0]->maxMass;
    double mainLevel = 0, retroLevel = 0, hoverLevel = 0;
    // A group is represented by its first thruster, so levels set one by one on the others do not
    // show. Empty groups are passed over, and of several groups of one type the last that has
    // thrusters counts.
    for (auto& g : v->groups) {
        if (g->thrusters.empty()) continue;
        double level = g->thrusters[0]->level;
        if (g->type == THGROUP_MAIN) mainLevel = level;
        if (g->type == THGROUP_RETRO) retroLevel = level;
        if (g->type == THGROUP_HOVER) hoverLevel = level;
    }
    // Main and retro share one signed number: main 0 with retro 0.4 gives -0.4, which ApplyStatus
    // turns back into retro 0.4. When both burn, main wins: 0.3 and 0.4 give 0.3, and the retro
    // level is not reported.
    status.eng_main = mainLevel > 0 ? mainLevel : -retroLevel;
    status.eng_hovr = hoverLevel;
    status.rbody = nullptr;
    status.status = v->landed ? 1 : 0;  // a docked member rests on nothing of its own
}

// In the vessel's own frame, in radians per second.
void VESSEL::GetAngularVel(VECTOR3& avel) const {
    avel = SELF->omega;
}

void VESSEL::GetRotationMatrix(MATRIX3& R) const {
    R = SELF->R;
}

// The matrix is made orthonormal before the heading is taken from it, as the caller's may have
// drifted or be scaled. The stored heading and matrix must agree, since a landed vessel's attitude
// is rebuilt from the heading alone and its heading is what gets saved.
void VESSEL::SetRotationMatrix(const MATRIX3& R) const {
    Vessel* v = SELF;
    v->R = R;
    Orthonormalize(v->R);
    v->heading = HeadingOf(v->R);
    if (v->landed) {
        // A landed vessel stays level; only the heading of the new attitude is kept.
        v->R = HeadingMatrix(v->heading);
    }
}

// Rotates, then shifts: with no rotation and the vessel at (10, 0, 5), the local point (0, 0, 2)
// becomes (10, 0, 7).
void VESSEL::Local2Rel(const VECTOR3& local, VECTOR3& rel) const {
    rel = Add(SELF->pos, Mul(SELF->R, local));
}

// For directions, not points: the vessel's position is left out.
void VESSEL::GlobalRot(const VECTOR3& rloc, VECTOR3& rglob) const {
    rglob = Mul(SELF->R, rloc);
}

// The inverse of Local2Rel, with the steps in reverse order: (10, 0, 7) less the position (10, 0,
// 5) gives (0, 0, 2). The transpose undoes the rotation only while the matrix is orthonormal.
void VESSEL::Global2Local(const VECTOR3& glob, VECTOR3& local) const {
    local = TMul(SELF->R, Sub(glob, SELF->pos));
}

void VESSEL::SetSize(double size) const {
    SELF->size = size;
}
// MassChanged has to follow any change to the empty mass or to a tank's content, here as in
// CreatePropellantResource and ApplyLoadState, so that what depends on the mass is brought up to
// date.
void VESSEL::SetEmptyMass(double m) const {
    SELF->emptyMass = m;
    SELF->massSet = true;
    MassChanged(*SELF);
}
// The propellant in the tanks is not included.
double VESSEL::GetEmptyMass() const {
    return SELF->emptyMass;
}
void VESSEL::SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const {
    Vessel* v = SELF;
    v->cw[0] = cw_z_pos;
    v->cw[1] = cw_z_neg;
    v->cw[2] = cw_x;
    v->cw[3] = cw_y;
}
void VESSEL::SetWingAspect(double aspect) const {
    SELF->wingAspect = aspect;
}
void VESSEL::SetWingEffectiveness(double eff) const {
    SELF->wingEffectiveness = eff;
}
void VESSEL::SetCrossSections(const VECTOR3& cs) const {
    SELF->crossSections = cs;
}
void VESSEL::SetRotDrag(const VECTOR3& rd) const {
    SELF->rotDrag = rd;
}
void VESSEL::SetPitchMomentScale(double scale) const {
    SELF->pitchMomentScale = scale;
}
void VESSEL::SetBankMomentScale(double scale) const {
    SELF->bankMomentScale = scale;
}
void VESSEL::SetPMI(const VECTOR3& pmi) const {
    SELF->pmi = pmi;
}
void VESSEL::SetTrimScale(double scale) const {
    SELF->trimScale = scale;
}
void VESSEL::SetCameraOffset(const VECTOR3& co) const {
    SELF->cameraOffset = co;
}

// The figures worked out from the old points are marked invalid before RestHeight is asked, so
// that the height comes from the new ones. A landed vessel is then moved to that height at once; a
// flying one stays where it is.
void VESSEL::SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const {
    Vessel* v = SELF;
    v->touchdown[0] = pt1;
    v->touchdown[1] = pt2;
    v->touchdown[2] = pt3;
    v->touchdownFigures.valid = false;
    if (v->landed) v->pos.y = RestHeight(*v);
}

void VESSEL::EnableTransponder(bool enable) const {
    SELF->transponder = enable;
}

// A negative mass asks for a full tank, and more than the capacity is cut to it: with a capacity
// of 500, a mass of -1 or 800 gives 500, and 200 stays 200. The order of creation matters: it
// gives the index used by PRPLEVEL lines, and tank 0 is the one GetStatus reports.
PROPELLANT_HANDLE VESSEL::CreatePropellantResource(double maxmass, double mass,
                                                   double efficiency) const {
    Vessel* v = SELF;
    if (maxmass < 0) maxmass = 0;
    double m = mass < 0 ? maxmass : std::min(mass, maxmass);
    // Each tank is allocated on its own, so its address, which is the handle, stays good when the
    // vector grows. The same holds for thrusters, groups, docks, attachments and animation
    // components.
    v->tanks.push_back(std::unique_ptr<Propellant>(new Propellant{v, maxmass, m, efficiency}));
    MassChanged(*v);
    return reinterpret_cast<PROPELLANT_HANDLE>(v->tanks.back().get());
}

THRUSTER_HANDLE VESSEL::CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                       PROPELLANT_HANDLE hp, double isp1, double isp2,
                                       double pref) const {
    Vessel* v = SELF;
    // No tank is a valid choice and gives no warning. A handle that is not the vessel's own is
    // warned of, and the thruster is still made, without a tank, so the caller always gets a
    // usable handle.
    Propellant* tank = hp ? OwnTank(v, hp) : nullptr;
    if (hp && !tank) WarnBadHandle(*v, kOpCreateThruster, HandleText(hp, "propellant"));
    v->thrusters.push_back(
        std::unique_ptr<Thruster>(new Thruster{v, pos, Normalized(dir), maxth0, 0.0, isp1, tank}));
    return reinterpret_cast<THRUSTER_HANDLE>(v->thrusters.back().get());
}

// The thrusters must exist first. Handles that are not the vessel's own are left out, and the
// group is made from the rest; a null array or a count of zero gives an empty group.
THGROUP_HANDLE VESSEL::CreateThrusterGroup(THRUSTER_HANDLE* th, int nthrust,
                                           THGROUP_TYPE type) const {
    Vessel* v = SELF;
    std::unique_ptr<ThrusterGroup> g(new ThrusterGroup{v, type, {}});
    for (int i = 0; th && i < nthrust; ++i) {
        if (Thruster* t = CheckedThruster(v, th[i], kOpCreateThrusterGroup)) {
            g->thrusters.push_back(t);
        }
    }
    // The per-type tables are indexed by the type, so one outside their range is kept only in the
    // groups list. Several groups of one type add up in a single list, in which a thruster put in
    // two of them stands twice.
    if (static_cast<int>(type) >= 0 && type <= THGROUP_ATT_BACK) {
        v->groupMade[type] = true;
        std::vector<Thruster*>& all = v->groupThrusters[type];
        all.insert(all.end(), g->thrusters.begin(), g->thrusters.end());
    }
    v->groups.push_back(std::move(g));
    return reinterpret_cast<THGROUP_HANDLE>(v->groups.back().get());
}

double VESSEL::GetThrusterLevel(THRUSTER_HANDLE th) const {
    Thruster* t = CheckedThruster(SELF, th, kOpGetThrusterLevel);
    return t ? t->level : 0.0;
}

void VESSEL::SetThrusterLevel(THRUSTER_HANDLE th, double level) const {
    if (Thruster* t = CheckedThruster(SELF, th, kOpSetThrusterLevel)) {
        SetThrusterLevelOf(*SELF, *t, level);
    }
}

void VESSEL::SetThrusterMax0(THRUSTER_HANDLE th, double maxth0) const {
    if (Thruster* t = CheckedThruster(SELF, th, kOpSetThrusterMax0)) t->max0 = maxth0;
}

void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE type, double level) const {
    Vessel* v = SELF;
    if (!HasGroup(*v, type)) WarnNoGroup(v, type);
    SetGroupLevelOf(*v, type, level);
}

// Calls add up until the sum is used. The force acts at r, so its torque about the vessel's origin
// is added too: 10 N along y at 2 m along x adds 20 N m about z. Both sums are what
// SaveDefaultState writes as ADDFORCE.
void VESSEL::AddForce(const VECTOR3& F, const VECTOR3& r) const {
    Vessel* v = SELF;
    v->addedForce = Add(v->addedForce, F);
    v->addedTorque = Add(v->addedTorque, Cross(r, F));
}

// A null mesh still takes a place in the list, so that the indices of the meshes added after it
// are the ones the module expects.
UINT VESSEL::AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs) const {
    Vessel* v = SELF;
    if (!hMesh) WarnBadHandle(*v, kOpAddMesh, "a null mesh handle (the mesh is added, empty)");
    v->meshes.push_back(
        MeshEntry{reinterpret_cast<Mesh*>(hMesh), ofs ? *ofs : VECTOR3{0, 0, 0}, MESHVIS_EXTERNAL});
    return static_cast<UINT>(v->meshes.size() - 1);
}

void VESSEL::SetMeshVisibilityMode(UINT idx, int mode) const {
    Vessel* v = SELF;
    if (idx < v->meshes.size()) {
        v->meshes[idx].visibility = mode;
    } else {
        WarnNoIndex(v, kOpSetMeshVisibilityMode, "mesh", idx, v->meshes.size());
    }
}

// The two lists run in parallel and must grow together: SetAnimation checks its index against the
// first and writes to the second. The initial state is also kept in the animation itself, where
// later calls of SetAnimation do not touch it.
UINT VESSEL::CreateAnimation(double initial_state) const {
    Vessel* v = SELF;
    v->animations.push_back(Animation{initial_state, {}});
    v->animationStates.push_back(initial_state);
    return static_cast<UINT>(v->animations.size() - 1);
}

// All arguments are checked before anything is added, so a refused call leaves the vessel as it
// was. A parent must already have been made on this vessel; a null parent means the component has
// none.
ANIMATIONCOMPONENT_HANDLE VESSEL::AddAnimationComponent(UINT anim, double state0, double state1,
                                                        MGROUP_TRANSFORM* trans,
                                                        ANIMATIONCOMPONENT_HANDLE parent) const {
    Vessel* v = SELF;
    if (anim >= v->animations.size()) {
        WarnBadHandle(*v, kOpAddAnimationComponent,
                      IndexText("animation", anim, v->animations.size()));
        return nullptr;
    }
    if (!trans) {
        WarnBadHandle(*v, kOpAddAnimationComponent, "a null transform");
        return nullptr;
    }
    AnimComponent* p = nullptr;
    if (parent) {
        p = OwnComponent(v, parent);
        if (!p) {
            WarnBadHandle(*v, kOpAddAnimationComponent,
                          HandleText(parent, "parent animation component"));
            return nullptr;
        }
    }
    // The vessel's list owns the component; the animation keeps only a plain pointer to it.
    v->components.push_back(
        std::unique_ptr<AnimComponent>(new AnimComponent{v, anim, state0, state1, trans, p}));
    AnimComponent* c = v->components.back().get();
    v->animations[anim].components.push_back(c);
    return reinterpret_cast<ANIMATIONCOMPONENT_HANDLE>(c);
}

bool VESSEL::SetAnimation(UINT anim, double state) const {
    Vessel* v = SELF;
    if (anim >= v->animations.size()) {
        WarnNoIndex(v, kOpSetAnimation, "animation", anim, v->animations.size());
        return false;
    }
    v->animationStates[anim] = state;
    return true;
}

// Ports are numbered in the order they are made, and DOCKINFO lines refer to them by that number,
// so changing the order changes what a saved scenario docks to.
DOCKHANDLE VESSEL::CreateDock(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const {
    Vessel* v = SELF;
    std::unique_ptr<Dock> d(new Dock());
    d->owner = v;
    d->pos = pos;
    d->dir = dir;
    d->rot = rot;
    v->docks.push_back(std::move(d));
    return reinterpret_cast<DOCKHANDLE>(v->docks.back().get());
}

UINT VESSEL::DockCount() const {
    return static_cast<UINT>(SELF->docks.size());
}

// An index past the end gives null without a warning.
DOCKHANDLE VESSEL::GetDockHandle(UINT n) const {
    Vessel* v = SELF;
    return n < v->docks.size() ? reinterpret_cast<DOCKHANDLE>(v->docks[n].get()) : nullptr;
}

// Null means a free port or a handle that is not the vessel's own; only the warning tells the two
// apart.
OBJHANDLE VESSEL::GetDockStatus(DOCKHANDLE dock) const {
    Dock* d = CheckedDock(SELF, dock, kOpGetDockStatus);
    return d && d->docked ? H(d->docked) : nullptr;
}

void VESSEL::EnableIDS(DOCKHANDLE dock, bool enable) const {
    if (Dock* d = CheckedDock(SELF, dock, kOpEnableIDS)) d->ids = enable;
}

void VESSEL::SetIDSChannel(DOCKHANDLE dock, int ch) const {
    if (Dock* d = CheckedDock(SELF, dock, kOpSetIDSChannel)) d->idsChannel = ch;
}

// The attachment is owned by one list and also entered, as a plain pointer, in the list for its
// direction. The pointer is taken before the move, which leaves the local owner empty. A null id
// is kept as an empty string.
ATTACHMENTHANDLE VESSEL::CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir,
                                          const VECTOR3& rot, const char* id, bool loose) const {
    Vessel* v = SELF;
    std::unique_ptr<Attachment> a(new Attachment{v, toparent, pos, dir, rot, id ? id : "", loose});
    Attachment* raw = a.get();
    v->attachments.push_back(std::move(a));
    (toparent ? v->toParent : v->toChild).push_back(raw);
    return reinterpret_cast<ATTACHMENTHANDLE>(raw);
}

void VESSEL::SetAttachmentParams(ATTACHMENTHANDLE attachment, const VECTOR3& pos,
                                 const VECTOR3& dir, const VECTOR3& rot) const {
    if (Attachment* a = CheckedAttachment(SELF, attachment, kOpSetAttachmentParams)) {
        a->pos = pos;
        a->dir = dir;
        a->rot = rot;
    }
}

// With a handle that is not the vessel's own, the three outputs are left as they were, so a caller
// should give them values beforehand.
void VESSEL::GetAttachmentParams(ATTACHMENTHANDLE attachment, VECTOR3& pos, VECTOR3& dir,
                                 VECTOR3& rot) const {
    if (Attachment* a = CheckedAttachment(SELF, attachment, kOpGetAttachmentParams)) {
        pos = a->pos;
        dir = a->dir;
        rot = a->rot;
    }
}

UINT VESSEL::AttachmentCount(bool toparent) const {
    return static_cast<UINT>((toparent ? SELF->toParent : SELF->toChild).size());
}

// The index counts within one direction only: after a parent, a child and another parent
// attachment are made, the last is number 1 of the parent list, not 2.
ATTACHMENTHANDLE VESSEL::GetAttachmentHandle(bool toparent, UINT i) const {
    auto& list = toparent ? SELF->toParent : SELF->toChild;
    return i < list.size() ? reinterpret_cast<ATTACHMENTHANDLE>(list[i]) : nullptr;
}

// Null stands for an unknown handle only; an attachment made without an id gives an empty string.
// The text belongs to the attachment and must not be kept beyond it.
const char* VESSEL::GetAttachmentId(ATTACHMENTHANDLE attachment) const {
    Attachment* a = CheckedAttachment(SELF, attachment, kOpGetAttachmentId);
    return a ? a->id.c_str() : nullptr;
}
