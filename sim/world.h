// The headless host's world: vessels on a flat surface, advanced in fixed steps, with the
// host operations of host/ implemented on it. One world is current at a time; the host's
// free functions (oapi...) act on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace sim {

// A sound plugin's report of one wave of one vessel.
struct SoundReport {
    enum Action { Load = 0, Play = 1, Level = 2, Stop = 3 };
    OBJHANDLE vessel = nullptr;
    int wave = 0;
    Action action = Load;
    int mode = 0;           // Play: 0 once, 1 loop
    int volume = 0;         // Play, Level
    int frequency = 0;      // Play, Level
    bool reported = false;  // Stop: an output line says so
    std::string file;       // the wave's file name, as loaded
};

// Where the world reports what happens. The runner prints each line with its clock.
class EventSink {
public:
    virtual ~EventSink() = default;
    // An output event without its time: "created NAME CLASS", "deleted NAME", "focus NAME",
    // "sound NAME play WAVE mode=M vol=V freq=F", "sound NAME stop WAVE".
    virtual void Emit(const std::string& text) = 0;
    // A warning for standard error (an unknown scenario line, a missing mesh).
    virtual void Warn(const std::string& text) = 0;
    // A warning about one of the scenario lines of the vessel being created: the index-th of
    // the lines given to CreateVessel (0 is the first).
    virtual void WarnAboutLine(size_t index, const std::string& text) { Warn(text); }

    // What a recording needs beside the output lines; by default nothing. A vessel came into
    // being (right after its "created" event) or was deleted (after its "deleted" event; the
    // handle is no longer live and serves only to tell which vessel it was).
    virtual void VesselCreated(OBJHANDLE vessel) {}
    virtual void VesselDeleted(OBJHANDLE vessel) {}
    // What a sound plugin did with a vessel's wave (sim/plugin_api.h).
    virtual void Sound(const SoundReport& report) {}
};

struct WorldOptions {
    std::string root = ".";     // the folder that plays the simulator's working directory
    double dt = 0.02;           // fixed step, s (not a positive finite number: 0.02)
    uint64_t seed = 1;          // seed of oapiRand
    int flightModel = 1;        // flight-model level handed to every vessel
    EventSink* sink = nullptr;  // none: events are dropped, warnings go to stderr
};

// A vessel as the `state` output shows it.
struct ThrusterState {
    double max;
    double level;
};
struct AttachmentState {
    int id;
    bool toParent;
    VECTOR3 pos, dir, rot;
    std::string name;
};
struct VesselState {
    std::string name, className;
    bool focus = false;
    VECTOR3 pos{}, vel{};
    double airspeed = 0, heading = 0;  // heading in degrees, 0..360, 0 facing +z
    bool groundContact = false;
    double emptyMass = 0, mass = 0;
    std::vector<ThrusterState> thrusters;
    std::vector<double> animations;  // by id
    // By index: the to-parent and child kinds together, in creation order.
    std::vector<AttachmentState> attachments;
    std::vector<std::string> docks;  // docked vessel's name, empty when free
};

class World {
public:
    explicit World(const WorldOptions& options);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current();

    // Vessel classes come from the root's Config/Vessels/<class>.cfg and the module it names;
    // a class registered here (a module linked into a test) takes precedence.
    void RegisterClass(const std::string& className, OvcInitFn init, OvcExitFn exit);
    // Loads the root's plugins (the sound stand-in) into the process. False with a reason.
    bool LoadPlugins(std::string* error);
    // Finds a vessel class and loads its module, as creating a vessel of it would; false with
    // the reason. Lets a caller check every class before it creates any vessel.
    bool LoadClass(const std::string& className, std::string* error);

    // Creates a vessel through the host's order of calls: module entry, class set-up, then the
    // scenario lines (when given) or the status (when given, else landed at the origin), then
    // post-creation, and the visual when asked. Null with a reason on failure.
    OBJHANDLE CreateVessel(const std::string& name, const std::string& className,
                           const std::vector<std::string>* scenarioLines,
                           const VESSELSTATUS* status, bool createVisual, std::string* error);
    // False with the reason for no live vessel.
    bool DeleteVessel(OBJHANDLE vessel, std::string* error = nullptr);
    void CreateVisual(OBJHANDLE vessel);
    // Docks named by scenario lines (DOCKINFO) are made once every vessel exists. False with
    // the reason for the first that cannot be made, and which vessel's line (by index into the
    // lines given to CreateVessel) named it.
    bool ApplyPendingDocks(std::string* error, OBJHANDLE* vessel = nullptr,
                           size_t* lineIndex = nullptr);

    OBJHANDLE FindVessel(const std::string& name) const;
    size_t VesselCount() const;
    OBJHANDLE VesselAt(size_t index) const;
    VESSEL* Interface(OBJHANDLE vessel) const;

    // Focus and the pilot's inputs, which act on the focus vessel.
    void SetFocus(OBJHANDLE vessel);
    OBJHANDLE Focus() const;
    int PressKey(DWORD key);  // press, then release; the press's result
    void SetMainThrottle(double level);
    void SetRetroThrottle(double level);
    void SetYaw(double level);

    // Puts a vessel at rest at a point of another vessel's frame.
    // Refused (false, with the reason) for a vessel that is docked or for no live vessel.
    bool Place(OBJHANDLE vessel, OBJHANDLE other, const VECTOR3& local,
               std::string* error = nullptr);
    // Refused (false, with the reason) for a port that does not exist or is in use (dock) or
    // is free (undock), a vessel docking to itself, or no live vessel.
    bool Dock(OBJHANDLE a, int portA, OBJHANDLE b, int portB, std::string* error);
    bool Undock(OBJHANDLE a, int port, std::string* error = nullptr);

    // One fixed step: integrate the world, then every vessel's clbkPostStep in list order.
    void Step();
    double SimTime() const;
    long long StepCount() const;
    double Dt() const;
    // The debug line: the world's buffer of OAPI_DEBUG_CAPACITY bytes, a NUL within them.
    const char* DebugLine() const;
    const std::string& Root() const;

    // The first vessel, in list order, whose position, velocity, attitude or angular velocity
    // is not all finite numbers (flung beyond what a double holds), or null.
    OBJHANDLE NonFiniteVessel() const;
    // Whether the last step left a vessel it moved so; cheaper than NonFiniteVessel.
    bool StepLostMotion() const;

    VesselState State(OBJHANDLE vessel) const;
    // What the vessel's clbkSaveState writes, one "ITEM VALUE" text per line.
    std::vector<std::string> SaveLines(OBJHANDLE vessel);

    struct Impl;
    Impl* Internal() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

// How the host's animations move a mesh group of a vessel at the current animation states:
// a point p of the group (vessel frame, as modelled) goes to rot * p + shift. Each component
// maps its animation's state s to f = clamp((s - state0) / (state1 - state0), 0, 1) and turns
// its groups by angle * f about its axis through its reference point, or shifts them by
// shift * f; a component's motion is carried by its parent's, then the grandparent's, and so
// on. A group that no component moves, or a vessel that does not exist, gives the identity.
struct GroupPose {
    MATRIX3 rot;
    VECTOR3 shift;
};
GroupPose GroupTransform(OBJHANDLE vessel, UINT mesh, UINT group);
VECTOR3 GroupPoint(OBJHANDLE vessel, UINT mesh, UINT group, const VECTOR3& p);

// A vessel's animation components in the order GroupTransform applies them (animation by
// animation, each one's components in the order they were added), with the numbers of their
// transforms as they stand now: what drawing the vessel elsewhere (a recording) needs.
struct ComponentInfo {
    enum Type { None, Rotate, Translate };
    UINT animation = 0;
    double state0 = 0, state1 = 1;
    int parent = -1;  // index in the list, -1 for none
    Type type = None;
    UINT mesh = 0;
    std::vector<UINT> groups;
    VECTOR3 ref{0, 0, 0}, axis{0, 0, 0};  // Rotate
    double angle = 0;                     // Rotate, radians
    VECTOR3 shift{0, 0, 0};               // Translate
};
std::vector<ComponentInfo> AnimationComponents(OBJHANDLE vessel);

struct MeshUse {
    std::string name;  // as loaded, without folder or extension
    VECTOR3 offset{0, 0, 0};
    int visibility = 0;
};
std::vector<MeshUse> VesselMeshes(OBJHANDLE vessel);

// A vessel's motion and animation states, read cheaply for every step of a recording; the
// vectors keep their storage from call to call. False for a vessel that does not exist.
struct VesselPose {
    VECTOR3 pos{0, 0, 0};
    MATRIX3 rot{1, 0, 0, 0, 1, 0, 0, 0, 1};  // vessel to global
    double airspeed = 0, mass = 0, emptyMass = 0, size = 0;
    std::vector<double> animations;     // by id
    size_t components = 0, meshes = 0;  // counts: a change means a new definition
};
bool ReadVesselPose(OBJHANDLE vessel, VesselPose* pose);

// The same motion laid out flat, for a recording's every step: it is written straight into the
// recording's messages and copied on as it lies, so it holds what a recording keeps and in the
// precision it keeps it (speed and mass as floats).
struct VesselMotion {
    VECTOR3 pos;
    MATRIX3 rot;  // vessel to global
    double emptyMass;
    float airspeed, mass;
    uint32_t animations;          // the number of animation states
    uint32_t components, meshes;  // counts: a change means a new definition
    uint32_t unused;
};
// Reads `vessel`'s motion and its first `room` animation states into `states`
// (motion->animations says how many it has). False for a vessel that does not exist.
bool ReadVesselMotion(OBJHANDLE vessel, VesselMotion* motion, double* states, size_t room);

// The file of the root that the host opens for `relative` (such as Meshes/VORLIX1.msh or
// Sound\Vessel\KESTREX\LASER.wav), found as the host finds it; empty when there is none (also
// when the path would leave the root). A folder in the file's place is found: it cannot be read.
std::string FindRootFile(const std::string& root, const std::string& relative);

}  // namespace sim
