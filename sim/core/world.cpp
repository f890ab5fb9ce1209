// The world: the vessel list with its handles, creation and deletion in the host's order of
// calls, focus and the pilot's inputs, the step loop, docking and the state snapshot.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "sim/core/fault_injector.h"
#include "sim/core/internal.h"
#include "sim/core/platform.h"
#include "sim/platform.h"
#include "sim/text_forms.h"

namespace sim {

using namespace detail;

namespace {

// The constructor points this at the newest world. The destructor borrows it for the modules'
// exits, so code called back from a module can find its world without being handed one.
World* g_current = nullptr;
const double kPi = 3.14159265358979323846;

// Marks a stretch in which module callbacks run: deletions asked for inside it are carried out
// once the outermost stretch ends, when no callback of the deleted vessel is on the stack.
class CallbackScope {
public:
    explicit CallbackScope(World::Impl* w) : w_(w) { ++w_->callbackDepth; }
    ~CallbackScope() {
        // The count drops before the flush, and FlushGraveyard raises it again around each
        // Destroy. A scope opened inside an exit routine therefore goes from 1 to 2 and back to 1,
        // not to 0, and does not start a second flush inside the first.
        if (--w_->callbackDepth == 0) w_->FlushGraveyard();
    }
    // A copy would lower callbackDepth a second time for a single increment, and the graveyard
    // would be flushed while callbacks are still running.
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    World::Impl* w_;
};

// Frees every port docked to v, on both sides, so that its handle vanishes from them at once.
bool DetachDocks(Vessel& v) {
    // Becomes true only if some port had a mate, which tells the caller that the dock groups have
    // to be formed anew.
    bool wasDocked = false;
    for (auto& d : v.docks) {
        if (d->mate) {
            d->mate->docked = nullptr;
            d->mate->mate = nullptr;
            wasDocked = true;
        }
        d->docked = nullptr;
        d->mate = nullptr;
    }
    return wasDocked;
}

bool ValidName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        // The cast matters for bytes of 0x80 and above. Where char is signed, 0xC3 would compare
        // as -61 and be refused as if it were a control character. Space, tab and line ends are
        // refused, so a name is a single word in the text lines that carry it.
        if (static_cast<unsigned char>(c) <= ' ') return false;
    }
    return true;
}

}  // namespace

namespace detail {
namespace {
// Follows g_current: the constructor and destructor set the two together, and a change to one
// without the other would leave callbacks working on a different world.
World::Impl* currentImpl = nullptr;
}  // namespace
World::Impl* CurrentImpl() {
    return currentImpl;
}
}  // namespace detail

// Without a sink an event is dropped, while a warning still reaches standard error.
void World::Impl::Emit(const std::string& text) {
    if (options.sink) options.sink->Emit(text);
}

void World::Impl::Warn(const std::string& text) {
    if (options.sink) {
        options.sink->Warn(text);
    } else {
        std::cerr << "warning: " << text << "\n";
    }
}

World::World(const WorldOptions& options) : impl_(new Impl()) {
    impl_->options = options;
    const double dt = impl_->options.dt;
    // Written as a negated comparison so that NaN is caught too, since NaN > 0 is false. Infinity
    // passes that test and is stopped by isfinite. Zero, negative, NaN and infinite steps all fall
    // back to the default of WorldOptions.
    if (!(dt > 0) || !std::isfinite(dt)) impl_->options.dt = WorldOptions().dt;
    impl_->rng = options.seed;
    impl_->vessels.reserve(64);
    impl_->stepList.reserve(64);
    g_current = this;
    currentImpl = impl_.get();
}

World::~World() {
    // The modules' exits run with this world current, last vessel first.
    World* previous = g_current;
    g_current = this;
    currentImpl = impl_.get();
    while (!impl_->vessels.empty()) {
        Vessel* v = impl_->vessels.back();
        // Plugins let go of what they keep per vessel, as for any deletion: a vessel of a later
        // world may get the same address.
        for (const Plugin& p : impl_->plugins) {
            InCallback in(*impl_, nullptr, "opcDeleteVessel", &p.name);
            if (p.deleteVessel) p.deleteVessel(H(v));
        }
        // The vessel leaves the list, the live set and the name index before its exit routine
        // runs, so lookups made from that routine no longer find it.
        impl_->vessels.pop_back();
        ++impl_->listVersion;
        impl_->live.erase(v);
        impl_->byName.erase(v->name);
        if (impl_->focus == v) impl_->focus = nullptr;
        if (DetachDocks(*v)) impl_->RebuildDockGroups();
        v->deleted = true;
        impl_->graveyard.push_back(v);
        // Each vessel is destroyed before the next one is taken, which keeps the exits in the
        // order of the list from its end.
        impl_->FlushGraveyard();
    }
    impl_->FlushGraveyard();
    // Another world that was current stays current. If this one was, nothing is: with A made
    // before B, destroying B leaves no current world, and A is not brought back.
    g_current = previous == this ? nullptr : previous;
    currentImpl = g_current ? g_current->Internal() : nullptr;
}

World* World::Current() {
    return g_current;
}

// Registered classes are found before the root's configuration is looked at, so this can stand in
// for a module on disk. Registering a name again replaces its entry points but leaves the
// configLines of the entry as they were.
void World::RegisterClass(const std::string& className, OvcInitFn init, OvcExitFn exit) {
    ClassInfo& c = impl_->classes[className];
    c.name = className;
    c.init = init;
    c.exit = exit;
}

// Looks in the class table first and otherwise goes from the class's configuration to its module
// to the two entry points. Only a success is stored, so a class that failed is searched for again
// at the next call.
ClassInfo* World::Impl::FindClass(const std::string& className, std::string* error) {
    auto it = classes.find(className);
    if (it != classes.end()) return &it->second;
    // A class of the root: its configuration names the module.
    std::string cfgPath, why;
    if (!ResolvePath(options.root, "Config/Vessels/" + className + ".cfg", false, &cfgPath, &why)) {
        if (error) *error = "unknown vessel class " + Excerpt(className) + ": " + why;
        return nullptr;
    }
    std::vector<std::string> lines;
    if (!ReadLines(cfgPath, &lines)) {
        if (error) *error = "unknown vessel class " + Excerpt(className) + ": no " + cfgPath;
        return nullptr;
    }
    std::string module;
    for (const std::string& line : lines) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        auto trim = [](std::string& s) {
            // For a string of nothing but blanks b is npos, and substr would throw on it, so that
            // case is turned into an empty string first.
            size_t b = s.find_first_not_of(" \t\r\n");
            size_t e = s.find_last_not_of(" \t\r\n");
            s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
        };
        trim(key);
        trim(value);
        // The key is matched without regard to case and the last such line wins. " module = Foo "
        // gives the key "module" and the value "Foo". A line without "=" is skipped above.
        if (strcasecmp(key.c_str(), "Module") == 0) module = value;
    }
    if (module.empty()) {
        if (error) *error = cfgPath + ": no Module line for class " + className;
        return nullptr;
    }
    std::string libPath;
    if (!ResolvePath(options.root, "Modules/" + module + kModuleSuffix, false, &libPath, &why)) {
        if (error) *error = "module " + module + " of class " + className + ": " + why;
        return nullptr;
    }
    void* lib = LoadLibraryCached(libPath, false, error);
    if (!lib) return nullptr;
    OvcInitFn init = reinterpret_cast<OvcInitFn>(LibrarySymbol(lib, OVC_INIT_NAME));
    OvcExitFn exitFn = reinterpret_cast<OvcExitFn>(LibrarySymbol(lib, OVC_EXIT_NAME));
    if (!init || !exitFn) {
        if (error) *error = libPath + ": no " OVC_INIT_NAME " or " OVC_EXIT_NAME " entry point";
        return nullptr;
    }
    // The entry is made only once both entry points are known, because operator[] would otherwise
    // leave a half-filled class behind that the next lookup would accept.
    ClassInfo& c = classes[className];
    c.name = className;
    c.init = init;
    c.exit = exitFn;
    // Kept so that every later vessel of the class can be given the configuration in
    // clbkSetClassCaps without reading the file again.
    c.configLines = lines;
    return &c;
}

OBJHANDLE World::Impl::Create(const std::string& name, const std::string& className,
                              const std::vector<std::string>* lines, const VESSELSTATUS* status,
                              bool visual, std::string* error) {
    auto fail = [&](const std::string& why) -> OBJHANDLE {
        if (error) *error = why;
        return nullptr;
    };
    if (!ValidName(name)) return fail("invalid vessel name \"" + Excerpt(name) + "\"");
    if (byName.count(name)) return fail("a vessel named " + Excerpt(name) + " exists already");
    // The injected failure comes before anything is changed, so it leaves no trace in the world.
    if (FaultInjector* fi = GetFaultInjector()) {
        if (fi->FailCreateVessel(name, className)) return fail("vessel creation failed (injected)");
    }
    ClassInfo* cls = FindClass(className, error);
    if (!cls) return nullptr;

    // Opened before the first callback. If a callback deletes the new vessel, it waits in the
    // graveyard until this function has returned, which is why v->deleted can still be read
    // further down.
    CallbackScope scope(this);
    Vessel* v = new Vessel();
    v->name = name;
    v->className = className;
    v->cls = cls;
    // The vessel is entered in the list, the live set and the name index before the module's init
    // runs, because init already receives its handle and may use it.
    vessels.push_back(v);
    ++listVersion;
    live.insert(v);
    byName[name] = v;

    VESSEL* iface;
    {
        InCallback in(*this, v, OVC_INIT_NAME);
        iface = cls->init(H(v), options.flightModel);
    }
    // The host calls callbacks that VESSEL2 declares, so an object offering only VESSEL is
    // refused. It is handed back to the module's exit, as the module made it, and the entries
    // above are undone by hand with no deletion reported.
    VESSEL2* iface2 = iface ? dynamic_cast<VESSEL2*>(iface) : nullptr;
    if (!iface2) {
        InCallback in(*this, v, OVC_EXIT_NAME);
        if (iface && cls->exit) cls->exit(iface);
        for (size_t i = 0; i < vessels.size(); ++i) {
            if (vessels[i] == v) vessels.erase(vessels.begin() + static_cast<long>(i));
        }
        ++listVersion;
        live.erase(v);
        byName.erase(v->name);
        delete v;
        return fail("the module of class " + Excerpt(className) + " did not create the vessel " +
                    Excerpt(name));
    }
    v->iface = iface;
    v->iface2 = iface2;

    // The file handle passed to the module is the address of this local object, so it means
    // nothing after creation has ended.
    ScenarioFile cfg{kScenarioMagic, cls->configLines, 0, {}, nullptr};
    {
        InCallback in(*this, v, "clbkSetClassCaps");
        iface2->clbkSetClassCaps(reinterpret_cast<FILEHANDLE>(&cfg));
    }
    // Scenario lines take precedence over a status. With neither, the vessel is set down at the
    // origin, keeping the heading it has by then.
    if (lines) {
        ScenarioFile scn{kScenarioMagic, *lines, 0, {}, nullptr};
        v->load = LoadState();
        // A module may create another vessel with lines of its own while it loads. Saving the
        // outer pointer lets the outer load carry on with its own lines afterwards.
        const ScenarioFile* outer = loadingLines;
        loadingLines = &scn;
        {
            InCallback in(*this, v, "clbkLoadStateEx");
            iface2->clbkLoadStateEx(reinterpret_cast<FILEHANDLE>(&scn), &v->load);
        }
        loadingLines = outer;
        // Runs after the callback because the module fills v->load through the pointer it was
        // given; the pose is settled from the finished record.
        ApplyLoadState(*v);
    } else if (status) {
        ApplyStatus(*v, *status);
    } else {
        SetLanded(*v, 0, 0, v->heading);
    }
    // Checked before the event is sent, so a vessel that its own callbacks deleted is never
    // announced as created.
    if (v->deleted) return fail("vessel " + Excerpt(name) + " was deleted while being created");
    Emit("created " + name + " " + className);
    if (options.sink) options.sink->VesselCreated(H(v));
    {
        InCallback in(*this, v, "clbkPostCreation");
        iface2->clbkPostCreation();
    }
    // Asked only after clbkPostCreation, so a module may set its mass in any of the callbacks
    // before this point without drawing the warning.
    if (!v->deleted && !v->massSet) {
        Warn("vessel " + Excerpt(name) + " (class " + Excerpt(className) +
             ") sets no empty mass (SetEmptyMass): it is 0 kg");
    }
    if (visual && !v->deleted) {
        InCallback in(*this, v, "clbkVisualCreated");
        iface2->clbkVisualCreated(reinterpret_cast<VISHANDLE>(v), 1);
    }
    // Covers a deletion in the last two callbacks: the caller gets null, not a handle to a vessel
    // about to be destroyed.
    return v->deleted ? nullptr : H(v);
}

OBJHANDLE World::CreateVessel(const std::string& name, const std::string& className,
                              const std::vector<std::string>* scenarioLines,
                              const VESSELSTATUS* status, bool createVisual, std::string* error) {
    return impl_->Create(name, className, scenarioLines, status, createVisual, error);
}

// Takes the vessel out of the world at once but leaves its memory to the graveyard, so callers up
// the stack may still read v->deleted. Null or an already deleted vessel gives false.
bool World::Impl::DeleteVessel(Vessel* v, Vessel* alternative) {
    if (!v || v->deleted) return false;
    CallbackScope scope(this);
    // Plugins are told first, while the handle still resolves and the docks are still in place.
    for (const Plugin& p : plugins) {
        InCallback in(*this, nullptr, "opcDeleteVessel", &p.name);
        if (p.deleteVessel) p.deleteVessel(H(v));
    }
    bool wasDocked = DetachDocks(*v);
    for (size_t i = 0; i < vessels.size(); ++i) {
        if (vessels[i] == v) {
            vessels.erase(vessels.begin() + static_cast<long>(i));
            break;
        }
    }
    ++listVersion;
    live.erase(v);
    byName.erase(v->name);
    v->deleted = true;
    graveyard.push_back(v);
    // Rebuilt only after the vessel has left the list, so that the new groups are formed without
    // it.
    if (wasDocked || v->dockRoot) RebuildDockGroups();
    Emit("deleted " + v->name);
    if (options.sink) options.sink->VesselDeleted(H(v));
    if (focus == v) {
        // The alternative must still be live; otherwise the first vessel of the list takes over.
        // When none remains, the focus stays empty.
        Vessel* next = alternative && IsLive(alternative) ? alternative : nullptr;
        if (!next && !vessels.empty()) next = vessels.front();
        // Cleared so that ChangeFocus sees no former holder. The deleted vessel is told of its
        // loss here, and would otherwise be told a second time there.
        focus = nullptr;
        if (v->iface2) {
            InCallback in(*this, v, "clbkFocusChanged");
            v->iface2->clbkFocusChanged(false, next ? H(next) : nullptr, H(v));
        }
        if (next) ChangeFocus(next);
    }
    return true;
}

bool World::DeleteVessel(OBJHANDLE vessel, std::string* error) {
    if (impl_->DeleteVessel(impl_->Live(vessel), nullptr)) return true;
    if (error) *error = "no such vessel";
    return false;
}

void World::Impl::Destroy(Vessel* v) {
    // The host lets go of the animations first: the module may free their transforms after.
    for (Animation& a : v->animations) a.components.clear();
    v->components.clear();
    // The exit gets the interface while the Vessel behind it still exists, since a module's
    // destructor may call back into the host. The vessel itself is freed last.
    if (v->cls && v->cls->exit && v->iface) {
        InCallback in(*this, v, OVC_EXIT_NAME);
        v->cls->exit(v->iface);
    }
    v->iface = nullptr;
    v->iface2 = nullptr;
    v->magic = 0;
    delete v;
}

void World::Impl::FlushGraveyard() {
    // Tested afresh each round because an exit routine may add to the graveyard. The vessel is
    // popped before Destroy, so it cannot be met twice, and the one queued last goes first.
    while (!graveyard.empty()) {
        Vessel* v = graveyard.back();
        graveyard.pop_back();
        ++callbackDepth;  // an exit routine deleting more vessels queues them here
        Destroy(v);
        --callbackDepth;
    }
}

// Gives a visual to a vessel that was created without one; Create makes the same call itself when
// asked for a visual.
void World::CreateVisual(OBJHANDLE vessel) {
    Vessel* v = impl_->Live(vessel);
    if (!v || !v->iface2) return;
    CallbackScope scope(impl_.get());
    InCallback in(*impl_, v, "clbkVisualCreated");
    v->iface2->clbkVisualCreated(reinterpret_cast<VISHANDLE>(v), 1);
}

OBJHANDLE World::FindVessel(const std::string& name) const {
    auto it = impl_->byName.find(name);
    return it == impl_->byName.end() ? nullptr : H(it->second);
}

size_t World::VesselCount() const {
    return impl_->vessels.size();
}

OBJHANDLE World::VesselAt(size_t index) const {
    return index < impl_->vessels.size() ? H(impl_->vessels[index]) : nullptr;
}

VESSEL* World::Interface(OBJHANDLE vessel) const {
    Vessel* v = impl_->Live(vessel);
    return v ? v->iface : nullptr;
}

// Null or the vessel that already has the focus changes nothing and sends no event. The callers
// hold a CallbackScope, which keeps both vessels allocated even if one of the callbacks deletes
// them.
void World::Impl::ChangeFocus(Vessel* to) {
    Vessel* old = focus;
    if (old == to || !to) return;
    // Set before either callback, so a module that asks for the focus from inside one sees the new
    // holder. The loser is told first, then the gainer.
    focus = to;
    if (old && old->iface2) {
        InCallback in(*this, old, "clbkFocusChanged");
        old->iface2->clbkFocusChanged(false, H(to), H(old));
    }
    if (to->iface2) {
        InCallback in(*this, to, "clbkFocusChanged");
        to->iface2->clbkFocusChanged(true, H(to), old ? H(old) : nullptr);
    }
    Emit("focus " + to->name);
}

void World::SetFocus(OBJHANDLE vessel) {
    Vessel* v = impl_->Live(vessel);
    if (!v) return;
    CallbackScope scope(impl_.get());
    impl_->ChangeFocus(v);
}

OBJHANDLE World::Focus() const {
    return impl_->focus ? H(impl_->focus) : nullptr;
}

int World::PressKey(DWORD key) {
    Vessel* v = impl_->focus;
    if (!v || !v->iface2) return 0;
    CallbackScope scope(impl_.get());
    InCallback in(*impl_, v, "clbkConsumeBufferedKey");
    char kstate[256];
    std::memset(kstate, 0, sizeof kstate);
    int result = v->iface2->clbkConsumeBufferedKey(key, true, kstate);
    // The press may have deleted the vessel, and then no release is sent. The key state is cleared
    // again because the module was given a writable buffer. The result is that of the press; the
    // release's is ignored.
    if (!v->deleted) {
        std::memset(kstate, 0, sizeof kstate);
        v->iface2->clbkConsumeBufferedKey(key, false, kstate);
    }
    return result;
}

namespace {
// Turns the stored pilot settings into thruster group levels. Step repeats this for every vessel
// with a setting, so a control holds until it is changed, even if a module altered the level in
// between.
void ApplyPilot(Vessel& v) {
    if (v.pilotMainSet) {
        SetMadeGroupLevel(v, THGROUP_MAIN, v.pilotMain);
        if (v.pilotMain > 0) SetMadeGroupLevel(v, THGROUP_RETRO, 0);
    }
    // Handled after main, so a positive retro level wins over a stored main level: with main 0.6
    // and retro 0.5, main is set to 0.6 and then to 0, and retro ends at 0.5.
    if (v.pilotRetroSet) {
        SetMadeGroupLevel(v, THGROUP_RETRO, v.pilotRetro);
        if (v.pilotRetro > 0) SetMadeGroupLevel(v, THGROUP_MAIN, 0);
    }
    if (v.pilotYawSet) {
        // A positive rudder turns right (heading rising), as a vehicle's tracks and levers show it.
        v.rudder = v.pilotYaw;
        // One signed control feeds two one-way groups. A yaw of -0.4 gives right 0 and left 0.4,
        // and a yaw of 0 shuts both off.
        SetMadeGroupLevel(v, THGROUP_ATT_YAWRIGHT, v.pilotYaw > 0 ? v.pilotYaw : 0);
        SetMadeGroupLevel(v, THGROUP_ATT_YAWLEFT, v.pilotYaw < 0 ? -v.pilotYaw : 0);
    }
}
double Clamp(double x, double lo, double hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}
}  // namespace

void World::SetMainThrottle(double level) {
    Vessel* v = impl_->focus;
    if (!v) return;
    v->pilotMainSet = true;
    v->pilotMain = Clamp(level, 0, 1);
    v->pilotRetroSet = false;
    v->pilotRetro = 0;
    // Needed for a main level of 0. ApplyPilot then leaves retro alone, as its flag is off and
    // main is not positive, and retro thrust set earlier would go on burning.
    SetMadeGroupLevel(*v, THGROUP_RETRO, 0);
    ApplyPilot(*v);
}

void World::SetRetroThrottle(double level) {
    Vessel* v = impl_->focus;
    if (!v) return;
    v->pilotRetroSet = true;
    v->pilotRetro = Clamp(level, 0, 1);
    ApplyPilot(*v);
}

void World::SetYaw(double level) {
    Vessel* v = impl_->focus;
    if (!v) return;
    v->pilotYawSet = true;
    v->pilotYaw = Clamp(level, -1, 1);
    ApplyPilot(*v);
}

bool World::Place(OBJHANDLE vessel, OBJHANDLE other, const VECTOR3& local, std::string* error) {
    Vessel* v = impl_->Live(vessel);
    Vessel* o = impl_->Live(other);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!v || !o) return fail("no such vessel");
    // A docked vessel moves with its group, so placing it alone would tear it from the port it is
    // joined to.
    if (v->dockRoot) return fail(Excerpt(v->name) + " is docked; undock it first");
    // The offset is given in the other vessel's own axes and turned into world axes here. Only the
    // heading is taken over, not a pitch or bank, and the vessel starts at rest.
    VECTOR3 p = Add(o->pos, Mul(o->R, local));
    double heading = o->heading;
    SetFlying(*v, p, VECTOR3{0, 0, 0}, HeadingMatrix(heading), VECTOR3{0, 0, 0});
    v->heading = heading;
    // Height of the vessel's resting point above the ground at y = 0. With p.y = 1.5 and a rest
    // height of 2 it is -0.5, so the vessel is set down at the same x and z; exactly 0 counts as
    // landed too.
    double lowest = p.y - RestHeight(*v);
    if (lowest <= 0) SetLanded(*v, p.x, p.z, heading);
    return true;
}

namespace {
// Moves `moving` so that its port `md` meets `fixed`'s port `fd`: the ports face each other
// and their rotation vectors are aligned, and it takes on `fixed`'s motion as a part of the same
// rigid body, whichever of them is the pair's root. Ports without a usable direction leave it
// in place, and so does a pose that is already that one but for round-off (a pair saved docked
// comes back as it was saved, whichever of the two is placed).
void BringOnto(const Vessel& fixed, const detail::Dock& fd, Vessel& moving,
               const detail::Dock& md) {
    VECTOR3 dA = Normalized(Mul(fixed.R, fd.dir));
    VECTOR3 rA = Mul(fixed.R, fd.rot);
    // Removes the part of the rotation vector that lies along the port's direction, so the two
    // form a right angle even if the module gave them askew. A direction of (0, 0, 1) with a
    // rotation of (0, 1, 1) leaves (0, 1, 0).
    rA = Normalized(Sub(rA, Scale(dA, Dot(rA, dA))));
    VECTOR3 dB = Normalized(md.dir);
    VECTOR3 rB = Normalized(Sub(md.rot, Scale(dB, Dot(md.rot, dB))));
    if (Length(dA) == 0 || Length(rA) == 0 || Length(dB) == 0 || Length(rB) == 0) return;
    // The wanted axes in the world: the moving port looks against the fixed one, with the same
    // rotation vector. The third axis is the same cross product as for bx, so both sets have the
    // same handedness and R is a pure rotation.
    VECTOR3 gd = Scale(dA, -1), gr = rA, gx = Cross(gd, gr);
    VECTOR3 bx = Cross(dB, rB);
    MATRIX3 G{gd.x, gr.x, gx.x, gd.y, gr.y, gx.y, gd.z, gr.z, gx.z};
    MATRIX3 B{dB.x, rB.x, bx.x, dB.y, rB.y, bx.y, dB.z, rB.z, bx.z};
    // G and B hold the wanted and the own axes as columns, so R takes dB to gd and rB to gr. If
    // both ports have direction (0, 0, 1) and rotation (0, 1, 0) and the fixed vessel is
    // unrotated, R is a half turn about y.
    MATRIX3 R = Mul(G, Transpose(B));
    VECTOR3 port = Add(fixed.pos, Mul(fixed.R, fd.pos));
    // Solves pos + R * md.pos = port, which brings the two port positions together.
    VECTOR3 pos = Sub(port, Mul(R, md.pos));
    // Taken into the fixed vessel's own axes because omega is held in them. The turning adds omega
    // x rel to the velocity, and the sum is rotated back to the world.
    VECTOR3 rel = TMul(fixed.R, Sub(pos, fixed.pos));
    VECTOR3 vel = Add(fixed.vel, Mul(fixed.R, Cross(fixed.omega, rel)));
    if (SameButForRoundOff(moving.pos, pos) && SameButForRoundOff(moving.R, R)) {
        moving.landed = false;
        moving.impactPending = false;
        return;  // its motion is settled as the pair's group forms
    }
    // The spin is the same in the world but is stored in each vessel's own axes, hence the way
    // from fixed's axes to the world and on to those of moving.
    SetFlying(moving, pos, vel, R, TMul(R, Mul(fixed.R, fixed.omega)));
}
}  // namespace

bool World::Dock(OBJHANDLE a, int portA, OBJHANDLE b, int portB, std::string* error) {
    Vessel* va = impl_->Live(a);
    Vessel* vb = impl_->Live(b);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!va || !vb) return fail("no such vessel");
    if (va == vb) return fail("a vessel cannot dock to itself");
    if (portA < 0 || static_cast<size_t>(portA) >= va->docks.size())
        return fail(Excerpt(va->name) + " has no docking port " + std::to_string(portA));
    if (portB < 0 || static_cast<size_t>(portB) >= vb->docks.size())
        return fail(Excerpt(vb->name) + " has no docking port " + std::to_string(portB));
    detail::Dock* da = va->docks[static_cast<size_t>(portA)].get();
    detail::Dock* db = vb->docks[static_cast<size_t>(portB)].get();
    if (da->docked)
        return fail(Excerpt(va->name) + " port " + std::to_string(portA) + " is in use");
    if (db->docked)
        return fail(Excerpt(vb->name) + " port " + std::to_string(portB) + " is in use");
    // The test for a root comes first, since two free vessels both have a null root and would
    // otherwise count as one group. Vessels already in one group are held rigidly, so a further
    // pair of ports is only linked and nobody moves.
    bool sameGroup = va->dockRoot && va->dockRoot == vb->dockRoot;
    if (!sameGroup) {
        // The free vessel moves onto the other's port; a landed or already docked one stays.
        bool moveB = !vb->dockRoot && !(vb->landed && !va->landed && !va->dockRoot);
        // If both are free, B moves, except when B is landed and A is not; then A does. If only
        // one belongs to a group, the free one moves. If they belong to two different groups,
        // neither is moved here.
        if (moveB) {
            BringOnto(*va, *da, *vb, *db);
        } else if (!va->dockRoot) {
            BringOnto(*vb, *db, *va, *da);
        }
    }
    // All four pointers are set together: Undock and DetachDocks reach the other side through
    // mate, and a link made on one side only would leave a port in use for good.
    da->docked = vb;
    da->mate = db;
    db->docked = va;
    db->mate = da;
    impl_->RebuildDockGroups();
    return true;
}

bool World::Undock(OBJHANDLE a, int port, std::string* error) {
    Vessel* v = impl_->Live(a);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!v) return fail("no such vessel");
    if (port < 0 || static_cast<size_t>(port) >= v->docks.size())
        return fail(Excerpt(v->name) + " has no docking port " + std::to_string(port));
    detail::Dock* d = v->docks[static_cast<size_t>(port)].get();
    if (!d->docked) {
        return fail(Excerpt(v->name) + " port " + std::to_string(port) + " is not docked");
    }
    // Both sides are cleared before the groups are rebuilt, so that neither port still points at
    // the other when they are formed.
    if (d->mate) {
        d->mate->docked = nullptr;
        d->mate->mate = nullptr;
    }
    d->docked = nullptr;
    d->mate = nullptr;
    // Each part carries on as its own body: a former member is free and settles if it rests
    // on the ground.
    impl_->RebuildDockGroups();
    return true;
}

// Fills the class table without creating a vessel, so a missing configuration or module shows up
// early and a later creation finds the class ready.
bool World::LoadClass(const std::string& className, std::string* error) {
    return impl_->FindClass(className, error) != nullptr;
}

// Meant for when all vessels of a scenario exist, since a dock request names its partner and that
// one may come later in the list.
bool World::ApplyPendingDocks(std::string* error, OBJHANDLE* vessel, size_t* lineIndex) {
    bool ok = true;
    for (size_t i = 0; i < impl_->vessels.size(); ++i) {
        Vessel* v = impl_->vessels[i];
        std::vector<PendingDock> pending;
        // Takes the requests away from the vessel, so each is tried once and a second call does
        // not repeat it, even if it failed.
        pending.swap(v->pendingDocks);
        for (const PendingDock& p : pending) {
            OBJHANDLE other = FindVessel(p.other);
            std::string why;
            if (!other) {
                why = Excerpt(v->name) + ": DOCKINFO names no vessel " + Excerpt(p.other);
            } else {
                Vessel* o = V(other);
                // Both sides may list the same dock; the second one finds it made.
                if (p.port >= 0 && static_cast<size_t>(p.port) < v->docks.size() &&
                    v->docks[static_cast<size_t>(p.port)]->docked == o) {
                    continue;
                }
                if (Dock(H(v), p.port, other, p.otherPort, &why)) continue;
                why = Excerpt(v->name) + ": DOCKINFO: " + why;
            }
            // Only the first failure is reported, with its vessel and line, but the remaining
            // requests are still carried out.
            if (ok) {
                if (error) *error = why;
                if (vessel) *vessel = H(v);
                if (lineIndex) *lineIndex = p.lineIndex;
            }
            ok = false;
        }
    }
    return ok;
}

void World::Step() {
    Impl& w = *impl_;
    CallbackScope scope(&w);
    double dt = w.options.dt;
    // The time at the end of this step, multiplied out from the count so that rounding does not
    // build up. With dt 0.1 and two steps done, clbkPreStep gets about 0.2 and clbkPostStep about
    // 0.3. The date passed to both belongs to the end of the step.
    double simt = static_cast<double>(w.steps + 1) * dt;
    double mjd = 51544.5 + simt / 86400.0;
    for (Vessel* v : w.vessels) {
        if (v->pilotMainSet || v->pilotRetroSet || v->pilotYawSet) ApplyPilot(*v);
    }
    // Callbacks may create or delete vessels, which would upset a loop over the list itself. Those
    // deleted on the way stay allocated until the scope closes, so their flag can be read and they
    // are passed over.
    w.SnapshotStepList();
    {
        InCallback in(w, nullptr, "clbkPreStep");
        for (Vessel* v : w.stepList) {
            if (v->deleted) continue;
            in.At(v);
            v->iface2->clbkPreStep(simt - dt, dt, mjd);
        }
    }
    w.Integrate();
    // Raised between the two rounds of callbacks, so SimTime gives the old time during clbkPreStep
    // and the same time as simt during clbkPostStep.
    ++w.steps;
    // Vessels created by a callback of this step are not in the list and wait for the next.
    w.SnapshotStepList();
    {
        InCallback in(w, nullptr, "clbkPostStep");
        for (Vessel* v : w.stepList) {
            if (v->deleted) continue;
            in.At(v);
            v->iface2->clbkPostStep(simt, dt, mjd);
        }
    }
    // Plugins come after every vessel's clbkPostStep and so see the finished state of the step.
    for (const Plugin& p : w.plugins) {
        if (!p.postStep) continue;
        InCallback in(w, nullptr, "opcPostStep", &p.name);
        p.postStep(simt, dt, mjd);
    }
}

double World::SimTime() const {
    return static_cast<double>(impl_->steps) * impl_->options.dt;
}
long long World::StepCount() const {
    return impl_->steps;
}
double World::Dt() const {
    return impl_->options.dt;
}
const char* World::DebugLine() const {
    return impl_->debug;
}
const std::string& World::Root() const {
    return impl_->options.root;
}

OBJHANDLE World::NonFiniteVessel() const {
    for (Vessel* v : impl_->vessels) {
        if (!MotionFinite(*v)) return H(v);
    }
    return nullptr;
}

bool World::StepLostMotion() const {
    return impl_->motionLost;
}

VesselState World::State(OBJHANDLE vessel) const {
    VesselState s;
    Vessel* v = impl_->Live(vessel);
    // An unknown or deleted handle gives a default record, not an error.
    if (!v) return s;
    s.name = v->name;
    s.className = v->className;
    s.focus = impl_->focus == v;
    s.pos = v->pos;
    s.vel = v->vel;
    s.airspeed = Length(v->vel);
    s.heading = v->heading * 180.0 / kPi;
    // Rounding can bring a heading just short of a full turn to 360, which is shown as 0.
    if (s.heading >= 360.0) s.heading -= 360.0;
    // A docked vessel reports the contact of its group's root, because the group touches the
    // ground as one body.
    s.groundContact = v->dockRoot ? v->dockRoot->landed : v->landed;
    s.emptyMass = v->emptyMass;
    s.mass = Mass(*v);
    for (auto& t : v->thrusters) s.thrusters.push_back(ThrusterState{t->max0, t->level});
    s.animations = v->animationStates;
    int index = 0;
    for (auto& a : v->attachments) {
        s.attachments.push_back(
            AttachmentState{index++, a->toParent, a->pos, a->dir, a->rot, a->id});
    }
    // One entry per port, with an empty name for a free one, so the index in the list is the port
    // number.
    for (auto& d : v->docks) s.docks.push_back(d->docked ? d->docked->name : std::string());
    return s;
}

std::vector<std::string> World::SaveLines(OBJHANDLE vessel) {
    std::vector<std::string> lines;
    Vessel* v = impl_->Live(vessel);
    if (!v || !v->iface2) return lines;
    CallbackScope scope(impl_.get());
    InCallback in(*impl_, v, "clbkSaveState");
    // The module writes through the handle into lines, which this object only points to. An
    // unknown vessel and a module that writes nothing both give an empty list.
    ScenarioFile scn{kScenarioMagic, {}, 0, {}, &lines};
    v->iface2->clbkSaveState(reinterpret_cast<FILEHANDLE>(&scn));
    return lines;
}

}  // namespace sim
