// The host's global operations on the current world, the mesh store, the random generator and
// the operations offered to plugins. Every handle a module passes in is checked against the
// live vessels before it is followed.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/core/fault_injector.h"
#include "sim/core/internal.h"
#include "sim/plugin_api.h"
#include "sim/text_forms.h"

using namespace sim::detail;

namespace {

// Null while no world is current; each function below tests for that and then gives a neutral
// answer such as null, 0 or false.
sim::World::Impl* W() {
    return CurrentImpl();
}

Vessel* LiveVessel(OBJHANDLE h) {
    sim::World::Impl* w = W();
    return w ? w->Live(h) : nullptr;
}

// splitmix64: the same sequence on every platform and standard library.
uint64_t NextRandom(uint64_t& state) {
    // The addition wraps modulo 2^64 and its increment is odd, so the state runs through all 2^64
    // values before it repeats. The mixing below works on a copy and never feeds back into the
    // state.
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Gives oapiDebugString a writable buffer even without a world, so its caller never gets null from
// that case; static storage starts it as an empty string.
char g_noWorldDebug[OAPI_DEBUG_CAPACITY];

}  // namespace

OBJHANDLE oapiGetFocusObject() {
    sim::World::Impl* w = W();
    return w && w->focus ? H(w->focus) : nullptr;
}

// The earlier focus is read before ChangeFocus runs. A handle that is not live leaves the focus
// alone, yet the current focus is still returned, so the result does not tell whether the change
// took place.
OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel) {
    sim::World::Impl* w = W();
    if (!w) return nullptr;
    OBJHANDLE previous = w->focus ? H(w->focus) : nullptr;
    if (Vessel* v = w->Live(hVessel)) w->ChangeFocus(v);
    return previous;
}

// The global velocity is turned into the vessel's own frame by the transpose of R. On false, the
// output is left untouched.
bool oapiGetFocusShipAirspeedVector(VECTOR3* speedvec) {
    sim::World::Impl* w = W();
    if (!w || !w->focus || !speedvec) return false;
    *speedvec = TMul(w->focus->R, w->focus->vel);
    return true;
}

UINT oapiGetVesselCount() {
    sim::World::Impl* w = W();
    return w ? static_cast<UINT>(w->vessels.size()) : 0;
}

OBJHANDLE oapiGetVesselByIndex(int index) {
    sim::World::Impl* w = W();
    if (!w || index < 0 || static_cast<size_t>(index) >= w->vessels.size()) return nullptr;
    return H(w->vessels[static_cast<size_t>(index)]);
}

VESSEL* oapiGetVesselInterface(OBJHANDLE hVessel) {
    Vessel* v = LiveVessel(hVessel);
    if (!v) return nullptr;
    sim::FaultInjector* fi = sim::GetFaultInjector();
    // Asked only for a live vessel, so a caller can get null even for a valid handle.
    if (fi && fi->FailVesselInterface(v->name)) return nullptr;
    return v->iface;
}

void oapiGetObjectName(OBJHANDLE hObj, char* name, int n) {
    if (!name || n <= 0) return;
    Vessel* v = LiveVessel(hObj);
    const std::string empty;
    const std::string& text = v ? v->name : empty;
    // n counts the terminator: with n = 5, "Lander" is cut to "Land". The test for n <= 0 above
    // keeps n - 1 from turning into a huge unsigned size.
    size_t count = std::min(text.size(), static_cast<size_t>(n - 1));
    std::memcpy(name, text.data(), count);
    name[count] = '\0';
}

void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos) {
    if (!pos) return;
    Vessel* v = LiveVessel(hObj);
    *pos = v ? v->pos : VECTOR3{0, 0, 0};
}

OBJHANDLE oapiCreateVessel(const char* name, const char* classname, const VESSELSTATUS& status) {
    sim::World::Impl* w = W();
    if (!w || !name || !classname) return nullptr;
    std::string error;
    OBJHANDLE h = w->Create(name, classname, nullptr, &status, true, &error);
    if (!h) w->Warn("oapiCreateVessel " + sim::Excerpt(name) + ": " + error);
    return h;
}

bool oapiDeleteVessel(OBJHANDLE hVessel, OBJHANDLE hAlternativeCameraTarget) {
    sim::World::Impl* w = W();
    if (!w) return false;
    Vessel* v = w->Live(hVessel);
    return v && w->DeleteVessel(v, w->Live(hAlternativeCameraTarget));
}

double oapiGetEmptyMass(OBJHANDLE hVessel) {
    Vessel* v = LiveVessel(hVessel);
    return v ? v->emptyMass : 0.0;
}

void oapiSetEmptyMass(OBJHANDLE hVessel, double mass) {
    if (Vessel* v = LiveVessel(hVessel)) {
        v->emptyMass = mass;
        v->massSet = true;
        // The cached total must follow the new empty mass: 1000 empty with tanks of 200 and 300
        // gives 1500.
        MassChanged(*v);
    }
}

double oapiGetSimStep() {
    sim::World::Impl* w = W();
    return w ? w->options.dt : 0.0;
}

// The state belongs to the world, so all callers draw from one sequence and an extra call shifts
// every later number.
double oapiRand() {
    sim::World::Impl* w = W();
    if (!w) return 0.0;
    // 53 random bits: a double in [0, 1).
    return static_cast<double>(NextRandom(w->rng) >> 11) * (1.0 / 9007199254740992.0);
}

char* oapiDebugString() {
    sim::World::Impl* w = W();
    return w ? w->debug : g_noWorldDebug;
}

MESHHANDLE oapiLoadMeshGlobal(const char* fname) {
    sim::World::Impl* w = W();
    if (!w || !fname) return nullptr;
    // A mesh whose file was missing is stored too, so later calls return the same non-null handle
    // and the warning comes once per name.
    auto it = w->meshes.find(fname);
    if (it != w->meshes.end()) return reinterpret_cast<MESHHANDLE>(it->second.get());
    std::unique_ptr<Mesh> mesh(new Mesh());
    mesh->name = fname;
    std::string path, why;
    if (ResolvePath(w->options.root, std::string("Meshes/") + fname + ".msh", false, &path, &why)) {
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            mesh->found = true;
            std::fclose(f);
        }
    }
    if (!mesh->found) w->Warn("mesh " + sim::Excerpt(fname) + " not found in Meshes");
    // Taken before the move empties the pointer; the mesh itself stays at its heap address when
    // the map takes ownership.
    Mesh* raw = mesh.get();
    w->meshes[fname] = std::move(mesh);
    return reinterpret_cast<MESHHANDLE>(raw);
}

// Turns "Mar 7 2024" into 24 * 10000 + 3 * 100 + 7 = 240307, so later dates within a century
// compare greater. Month names are case-sensitive, the day is not range-checked, and unreadable
// text gives 0.
int Date2Int(const char* date) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!date) return 0;
    char month[4] = {};
    int day = 0, year = 0;
    if (std::sscanf(date, "%3s %d %d", month, &day, &year) != 3) return 0;
    for (int m = 0; m < 12; ++m) {
        if (std::strcmp(month, kMonths[m]) == 0) return (year % 100) * 10000 + (m + 1) * 100 + day;
    }
    return 0;
}

extern "C" void simEmit(const char* text) {
    if (sim::World::Impl* w = W()) w->Emit(text ? text : "");
}

extern "C" void simSound(OBJHANDLE vessel, int wave, int action, int mode, int volume,
                         int frequency, int reported, const char* file) {
    sim::World::Impl* w = W();
    // The range is tested on the plain int, before the cast to the enumeration.
    if (!w || !w->options.sink || action < sim::SoundReport::Load ||
        action > sim::SoundReport::Stop) {
        return;
    }
    // One report is refilled for each call, so every field has to be set, and the file name
    // cleared, or values from the previous sound would remain.
    sim::SoundReport& report = w->sound;
    report.vessel = vessel;
    report.wave = wave;
    report.action = static_cast<sim::SoundReport::Action>(action);
    report.mode = mode;
    report.volume = volume;
    report.frequency = frequency;
    report.reported = reported != 0;
    if (file) {
        report.file.assign(file);
    } else {
        report.file.clear();
    }
    w->options.sink->Sound(report);
}

extern "C" void simWarn(const char* text) {
    if (sim::World::Impl* w = W()) w->Warn(text ? text : "");
}

extern "C" double simTime() {
    sim::World::Impl* w = W();
    // Multiplying the step count avoids the rounding error that repeated addition of dt would
    // build up: 500 steps of 0.02 give 10.
    return w ? static_cast<double>(w->steps) * w->options.dt : 0.0;
}

extern "C" const char* simRoot() {
    sim::World::Impl* w = W();
    // Points into the world's own string, so it must not be kept beyond that world.
    return w ? w->options.root.c_str() : ".";
}
