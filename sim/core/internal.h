// The host library's inside: the objects behind the opaque handles and the world's state.
// Shared by the files of sim/core only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/host.h"
#include "sim/world.h"

namespace sim {
namespace detail {

struct Vessel;

// Small vector algebra on the host's types.
inline VECTOR3 Add(const VECTOR3& a, const VECTOR3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline VECTOR3 Sub(const VECTOR3& a, const VECTOR3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline VECTOR3 Scale(const VECTOR3& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(const VECTOR3& a, const VECTOR3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline VECTOR3 Cross(const VECTOR3& a, const VECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The helpers of every step are inline: a call into the library for a dot product costs more
// than the product.
inline double Length(const VECTOR3& a) {
    return std::sqrt(Dot(a, a));
}
VECTOR3 Normalized(const VECTOR3& a);  // the zero vector stays zero
inline bool IsZero(const VECTOR3& a) {
    return a.x == 0 && a.y == 0 && a.z == 0;
}
// Vectors or attitudes that differ by no more than the round-off of a few operations (relative
// to the size of b, for a vector), as the poses and motions of a docked pair saved and loaded
// again do; false for anything not a number.
const double kRoundOff = 1e-9;
bool SameButForRoundOff(const VECTOR3& a, const VECTOR3& b);
bool SameButForRoundOff(const MATRIX3& a, const MATRIX3& b);
inline MATRIX3 Identity() {
    return MATRIX3{1, 0, 0, 0, 1, 0, 0, 0, 1};
}
inline MATRIX3 Mul(const MATRIX3& a, const MATRIX3& b) {
    return MATRIX3{a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31,
                   a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32,
                   a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33,
                   a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31,
                   a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32,
                   a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33,
                   a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31,
                   a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32,
                   a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33};
}
inline MATRIX3 Transpose(const MATRIX3& a) {
    return MATRIX3{a.m11, a.m21, a.m31, a.m12, a.m22, a.m32, a.m13, a.m23, a.m33};
}
inline VECTOR3 Mul(const MATRIX3& m, const VECTOR3& v) {
    return {m.m11 * v.x + m.m12 * v.y + m.m13 * v.z, m.m21 * v.x + m.m22 * v.y + m.m23 * v.z,
            m.m31 * v.x + m.m32 * v.y + m.m33 * v.z};
}
// transpose(m) * v
inline VECTOR3 TMul(const MATRIX3& m, const VECTOR3& v) {
    return {m.m11 * v.x + m.m21 * v.y + m.m31 * v.z, m.m12 * v.x + m.m22 * v.y + m.m32 * v.z,
            m.m13 * v.x + m.m23 * v.y + m.m33 * v.z};
}
// Rotation by `angle` about the unit vector `axis`: r -> r cos + (axis x r) sin + ...
MATRIX3 AxisRotation(const VECTOR3& axis, double angle);
// A level attitude facing `heading` (radians, 0 facing +z, pi/2 facing +x).
MATRIX3 HeadingMatrix(double heading);
// The heading of an attitude's forward axis projected on the ground, radians in [0, 2 pi).
double HeadingOf(const MATRIX3& R);
// The three angles of an attitude and back: R = Rx(a) Ry(b) Rz(c).
MATRIX3 ArotToMatrix(const VECTOR3& arot);
VECTOR3 MatrixToArot(const MATRIX3& R);
void Orthonormalize(MATRIX3& R);

const uint32_t kVesselMagic = 0x4b455356;  // "KESV"

// The set of live vessel handles, asked about on nearly every host call: open addressing with
// linear probing on a power-of-two table kept at most half full.
class HandleSet {
public:
    size_t count(const void* p) const {
        if (!p || slots_.empty()) return 0;
        for (size_t i = Home(p);; i = (i + 1) & mask_) {
            if (slots_[i] == p) return 1;
            if (!slots_[i]) return 0;
        }
    }
    void insert(const void* p) {
        if (!p || count(p)) return;
        if (2 * (size_ + 1) > slots_.size()) Grow();
        size_t i = Home(p);
        while (slots_[i]) i = (i + 1) & mask_;
        slots_[i] = p;
        ++size_;
    }
    void erase(const void* p) {
        if (!p || slots_.empty()) return;
        size_t i = Home(p);
        while (slots_[i] != p) {
            if (!slots_[i]) return;
            i = (i + 1) & mask_;
        }
        // Backward shift: close the gap so that no probe sequence is cut short.
        for (size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
            size_t home = Home(slots_[j]);
            if (((j - home) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = nullptr;
        --size_;
    }
    size_t size() const { return size_; }

private:
    // Fibonacci hashing: the top bits of the product mix every bit of the address, so vessels
    // allocated at a regular stride (whatever their size) spread over the table.
    size_t Home(const void* p) const {
        uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9e3779b97f4a7c15ULL;
        return static_cast<size_t>(h >> shift_);
    }
    void Grow() {
        std::vector<const void*> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : 2 * old.size(), nullptr);
        mask_ = slots_.size() - 1;
        shift_ = 64;
        for (size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
        size_ = 0;
        for (const void* p : old) {
            if (p) insert(p);
        }
    }
    std::vector<const void*> slots_;
    size_t mask_ = 0;
    unsigned shift_ = 64;  // 64 - log2(slots)
    size_t size_ = 0;
};

struct Propellant {
    Vessel* owner;
    double maxMass, mass, efficiency;
};

struct Thruster {
    Vessel* owner;
    VECTOR3 pos, dir;
    double max0, level, isp;
    Propellant* tank;
};

struct ThrusterGroup {
    Vessel* owner;
    THGROUP_TYPE type;
    std::vector<Thruster*> thrusters;
};

struct Mesh {
    std::string name;
    bool found = false;
};

struct MeshEntry {
    Mesh* mesh;
    VECTOR3 offset;
    int visibility;
};

struct AnimComponent {
    Vessel* owner;
    UINT anim;
    double state0, state1;
    MGROUP_TRANSFORM* transform;  // the module's; never copied or freed here
    AnimComponent* parent;
};

struct Animation {
    double defaultState;
    std::vector<AnimComponent*> components;
};

struct Dock {
    Vessel* owner;
    VECTOR3 pos, dir, rot;
    bool ids = false;
    int idsChannel = 0;
    Vessel* docked = nullptr;
    Dock* mate = nullptr;
};

struct Attachment {
    Vessel* owner;
    bool toParent;
    VECTOR3 pos, dir, rot;
    std::string id;
    bool loose;
};

// What a vessel's scenario lines said; applied once the vessel has read them all.
struct LoadState {
    bool any = false;
    bool landed = true;
    bool hasPos = false, hasRpos = false, hasRvel = false, hasHeading = false, hasArot = false,
         hasVrot = false;
    double posX = 0, posZ = 0, heading = 0;
    VECTOR3 rpos{}, rvel{}, arot{}, vrot{};
    VECTOR3 force{}, torque{};  // ADDFORCE: added for the first step
    std::vector<std::pair<int, double>> propLevels;
    // The attitude that the AROT line gave: while the vessel keeps it, bit for bit, a save
    // writes the angles as they were read (the angles read back from a matrix differ from
    // them in the last bits).
    bool arotKept = false;
    MATRIX3 arotAttitude{};
};

struct PendingDock {
    int port, otherPort;
    std::string other;
    size_t lineIndex;  // of the DOCKINFO line among the vessel's scenario lines
};

struct ClassInfo {
    std::string name;
    OvcInitFn init = nullptr;
    OvcExitFn exit = nullptr;
    std::vector<std::string> configLines;
};

// The object behind an OBJHANDLE.
struct Vessel {
    // First what a scan of the vessel list reads of every vessel (interface and class name).
    uint32_t magic = kVesselMagic;
    bool deleted = false;
    VESSEL* iface = nullptr;
    VESSEL2* iface2 = nullptr;
    std::string className, name;
    ClassInfo* cls = nullptr;

    // Definition
    double size = 1, emptyMass = 0;
    double cw[4] = {0, 0, 0, 0};  // +z, -z, x, y
    double wingAspect = 0, wingEffectiveness = 0;
    VECTOR3 crossSections{0, 0, 0}, rotDrag{0, 0, 0};
    double pitchMomentScale = 0, bankMomentScale = 0;
    VECTOR3 pmi{1, 1, 1};
    double trimScale = 0;
    VECTOR3 cameraOffset{0, 0, 0};
    VECTOR3 touchdown[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    bool transponder = false;

    std::vector<std::unique_ptr<Propellant>> tanks;
    // The vessel's mass, empty and propellant, made again (MassChanged) wherever either changes:
    // read several times a step, and once more by a recording, without going to every tank.
    double mass = 1e-6;
    std::vector<std::unique_ptr<Thruster>> thrusters;
    int activeThrusters = 0;  // thrusters at a level above 0
    std::vector<std::unique_ptr<ThrusterGroup>> groups;
    // The thrusters of the groups of each standard type, in group order, for the group levels.
    std::vector<Thruster*> groupThrusters[THGROUP_ATT_BACK + 1];
    bool groupMade[THGROUP_ATT_BACK + 1] = {};  // a group of the standard type exists
    std::vector<MeshEntry> meshes;
    std::vector<Animation> animations;
    std::vector<double> animationStates;  // by animation, side by side: read at every step
    std::vector<std::unique_ptr<AnimComponent>> components;
    std::vector<std::unique_ptr<Dock>> docks;
    std::vector<std::unique_ptr<Attachment>> attachments;  // both kinds, creation order
    std::vector<Attachment*> toParent, toChild;

    // Motion: global position and velocity, attitude (vessel to global), angular velocity
    // in the vessel frame. A landed vessel keeps a level attitude given by its heading.
    VECTOR3 pos{0, 0, 0}, vel{0, 0, 0}, omega{0, 0, 0};
    MATRIX3 R = Identity();
    double heading = 0;
    bool landed = true;
    bool impactPending = false;
    VECTOR3 addedForce{0, 0, 0}, addedTorque{0, 0, 0};  // this step's AddForce, vessel frame

    // Docked composite: the root integrates for all; the others follow at a fixed pose.
    Vessel* dockRoot = nullptr;
    MATRIX3 relR = Identity();  // attitude relative to the root
    VECTOR3 relPos{0, 0, 0};    // origin in the root's frame

    // The pilot's inputs, re-applied before every step until changed.
    bool pilotMainSet = false, pilotRetroSet = false, pilotYawSet = false;
    double pilotMain = 0, pilotRetro = 0, pilotYaw = 0;
    double rudder = 0;

    LoadState load;
    std::vector<PendingDock> pendingDocks;

    bool massSet = false;    // SetEmptyMass or oapiSetEmptyMass was called
    uint32_t warnedOps = 0;  // bit per BadHandleOp already warned of for this vessel

    // Figures derived from the state above and kept until it changes; each gives the same bits
    // as computing it anew. The touchdown figures are made again once `valid` is cleared, which
    // SetTouchdownPoints does (the only writer of `touchdown`).
    struct TouchdownFigures {
        bool valid = false;
        double restHeight, meanRadius, meanSquareRadius;
    };
    mutable TouchdownFigures touchdownFigures;
    // The horizon is kept with the entries of R it was made from, and made again when they differ.
    struct HorizonFigures {
        double m13, m33;  // of R
        bool valid = false;
        MATRIX3 horizon;  // the level attitude of R's heading
    };
    mutable HorizonFigures horizonFigures;
};

// The handles a scenario callback is given.
struct ScenarioFile {
    uint32_t magic;
    std::vector<std::string> lines;  // reading: the lines to yield
    size_t next = 0;
    std::vector<char> buffer;                 // the current line, writable by the caller
    std::vector<std::string>* out = nullptr;  // writing: where lines go
};
const uint32_t kScenarioMagic = 0x5343454e;  // "SCEN"

struct Plugin {
    std::string name;  // "plugin OrbiterSound.so"
    void* handle;
    void (*postStep)(double, double, double);
    void (*deleteVessel)(OBJHANDLE);
};

// Whether the vessel made a thruster group of this type (with or without thrusters).
inline bool HasGroup(const Vessel& v, THGROUP_TYPE type) {
    if (static_cast<int>(type) >= 0 && type <= THGROUP_ATT_BACK) return v.groupMade[type];
    for (const auto& g : v.groups) {
        if (g->type == type) return true;
    }
    return false;
}

// Levels change only here, so the vessel's count of firing thrusters stays exact.
inline void SetThrusterLevelOf(Vessel& v, Thruster& t, double level) {
    const double l = level < 0 ? 0 : (level > 1 ? 1 : level);
    v.activeThrusters += (l > 0) - (t.level > 0);
    t.level = l;
}

// The level of every thruster of the vessel's groups of this type.
inline void SetGroupLevelOf(Vessel& v, THGROUP_TYPE type, double level) {
    if (static_cast<int>(type) >= 0 && type <= THGROUP_ATT_BACK) {
        for (Thruster* t : v.groupThrusters[type]) SetThrusterLevelOf(v, *t, level);
        return;
    }
    for (auto& g : v.groups) {
        if (g->type != type) continue;
        for (Thruster* t : g->thrusters) SetThrusterLevelOf(v, *t, level);
    }
}

// The host's own settings of a group's level (the pilot's inputs, re-applied at every step; a
// status handed over): only to a group the vessel made, so that it is not warned of what it
// never asked for.
inline void SetMadeGroupLevel(Vessel& v, THGROUP_TYPE type, double level) {
    if (HasGroup(v, type)) SetGroupLevelOf(v, type, level);
}

// The operations that warn once per vessel of a handle or index that does not exist.
enum BadHandleOp : uint32_t {
    kOpGetThrusterLevel,
    kOpSetThrusterLevel,
    kOpSetThrusterMax0,
    kOpSetThrusterGroupLevel,
    kOpCreateThruster,
    kOpCreateThrusterGroup,
    kOpAddMesh,
    kOpSetMeshVisibilityMode,
    kOpAddAnimationComponent,
    kOpSetAnimation,
    kOpGetDockStatus,
    kOpEnableIDS,
    kOpSetIDSChannel,
    kOpSetAttachmentParams,
    kOpGetAttachmentParams,
    kOpGetAttachmentId,
    kOpCount
};
static_assert(kOpCount <= 32, "warnedOps holds one bit per operation");
// Warns, the first time for this vessel and operation only, that `op` was given what the
// vessel does not have: "vessel NAME: OPERATION: WHAT; ignored".
void WarnBadHandle(Vessel& v, BadHandleOp op, const std::string& what);

// The module callback running now, innermost first, for a crash report. Set around every call
// into a module or plugin (InCallback).
struct CallbackFrame {
    const Vessel* vessel;    // null for a plugin's entry point
    const char* callback;    // "clbkPostStep"
    const std::string* who;  // for a plugin: "plugin OrbiterSound.so"
    const CallbackFrame* outer;
};

inline Vessel* V(OBJHANDLE h) {
    return reinterpret_cast<Vessel*>(h);
}
inline OBJHANDLE H(Vessel* v) {
    return reinterpret_cast<OBJHANDLE>(v);
}

}  // namespace detail

struct World::Impl {
    WorldOptions options;
    std::vector<detail::Vessel*> vessels;  // live, in list order
    detail::HandleSet live;
    std::unordered_map<std::string, detail::Vessel*> byName;  // the live vessels
    std::vector<detail::Vessel*> graveyard;  // deleted, destroyed at the next safe point
    std::vector<detail::Vessel*> stepList;   // the vessels a step's callbacks visit
    // Counts the changes of `vessels`; stepList is a copy of the list as of stepListVersion.
    uint64_t listVersion = 0, stepListVersion = ~0ULL;
    int callbackDepth = 0;
    std::map<std::string, detail::ClassInfo> classes;
    std::map<std::string, std::unique_ptr<detail::Mesh>> meshes;
    std::vector<detail::Plugin> plugins;
    detail::Vessel* focus = nullptr;
    // The scenario lines being read by a vessel's clbkLoadStateEx: the line a module passes on
    // to ParseScenarioLineEx is the one it read last.
    const detail::ScenarioFile* loadingLines = nullptr;
    long long steps = 0;
    uint64_t rng = 0;
    char debug[OAPI_DEBUG_CAPACITY] = {};
    bool anyDocked = false;
    const detail::CallbackFrame* callbackTop = nullptr;  // the module callback running now
    bool motionLost = false;  // the last step left a vessel it moved with a motion not finite
    // The sound being reported, kept from one report to the next: a looping wave's level is
    // reported every step, and its file name then fits the room the last one left.
    SoundReport sound;

    void Emit(const std::string& text);
    void Warn(const std::string& text);
    bool IsLive(const void* h) const { return h && live.count(h) != 0; }
    detail::Vessel* Live(OBJHANDLE h) const { return IsLive(h) ? detail::V(h) : nullptr; }
    void FlushGraveyard();
    // stepList = vessels, copied only when the list has changed since the last copy.
    void SnapshotStepList() {
        if (stepListVersion == listVersion) return;
        stepList.assign(vessels.begin(), vessels.end());
        stepListVersion = listVersion;
    }
    void Destroy(detail::Vessel* v);
    void Integrate();
    void RebuildDockGroups();
    bool DeleteVessel(detail::Vessel* v, detail::Vessel* alternative);
    void ChangeFocus(detail::Vessel* to);
    OBJHANDLE Create(const std::string& name, const std::string& className,
                     const std::vector<std::string>* lines, const VESSELSTATUS* status, bool visual,
                     std::string* error);
    detail::ClassInfo* FindClass(const std::string& className, std::string* error);
};

namespace detail {
// Marks a call into a module for the crash report: two stores on the way in, one out.
class InCallback {
public:
    InCallback(World::Impl& w, const Vessel* v, const char* callback,
               const std::string* who = nullptr)
        : w_(w), frame_{v, callback, who, w.callbackTop} {
        w.callbackTop = &frame_;
    }
    ~InCallback() { w_.callbackTop = frame_.outer; }
    // The same callback of the next vessel, as a step calls it on each in turn.
    void At(const Vessel* v) { frame_.vessel = v; }
    InCallback(const InCallback&) = delete;
    InCallback& operator=(const InCallback&) = delete;

private:
    World::Impl& w_;
    CallbackFrame frame_;
};

// The current world's inside, kept beside World::Current() for the host's free functions. A
// function, not a variable: a program copying an exported variable of the library would keep
// its own copy, which the library does not see change.
World::Impl* CurrentImpl();

// Physics helpers.
// The vessel's mass as MassChanged last made it.
inline double Mass(const Vessel& v) {
    return v.mass;
}
void MassChanged(Vessel& v);
double RestHeight(const Vessel& v);  // origin height when resting level on the touchdown points
// The level attitude facing the heading of v's attitude: HeadingMatrix(HeadingOf(v.R)).
const MATRIX3& HorizonMatrix(const Vessel& v);
void SetLanded(Vessel& v, double x, double z, double heading);
void SetFlying(Vessel& v, const VECTOR3& pos, const VECTOR3& vel, const MATRIX3& R,
               const VECTOR3& omega);
// One step of a vessel of its own; false when it rests and nothing moved it.
bool StepVessel(Vessel& v, double dt);
// Whether position, velocity, attitude and angular velocity are all finite numbers.
bool MotionFinite(const Vessel& v);

// Scenario lines of the host.
void ApplyLoadState(Vessel& v);
void ApplyStatus(Vessel& v, const VESSELSTATUS& status);

// Files and libraries.
bool ResolvePath(const std::string& root, const std::string& relative, bool forCreate,
                 std::string* resolved, std::string* error);
void* LoadLibraryCached(const std::string& path, bool plugin, std::string* error);
bool ReadLines(const std::string& path, std::vector<std::string>* lines);
}  // namespace detail
}  // namespace sim
