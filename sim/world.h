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

// Where the world reports what happens. The runner prints each line with its clock.
class EventSink {
public:
    virtual ~EventSink() = default;
    // An output event without its time: "created NAME CLASS", "deleted NAME", "focus NAME",
    // "sound NAME play WAVE mode=M vol=V freq=F", "sound NAME stop WAVE".
    virtual void Emit(const std::string& text) = 0;
    // A warning for standard error (an unknown scenario line, a missing mesh).
    virtual void Warn(const std::string& text) = 0;
};

struct WorldOptions {
    std::string root = ".";     // the folder that plays the simulator's working directory
    double dt = 0.02;           // fixed step, s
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

    // Creates a vessel through the host's order of calls: module entry, class set-up, then the
    // scenario lines (when given) or the status (when given, else landed at the origin), then
    // post-creation, and the visual when asked. Null with a reason on failure.
    OBJHANDLE CreateVessel(const std::string& name, const std::string& className,
                           const std::vector<std::string>* scenarioLines,
                           const VESSELSTATUS* status, bool createVisual, std::string* error);
    bool DeleteVessel(OBJHANDLE vessel);
    void CreateVisual(OBJHANDLE vessel);
    // Docks named by scenario lines (DOCKINFO) are made once every vessel exists.
    bool ApplyPendingDocks(std::string* error);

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
    bool Dock(OBJHANDLE a, int portA, OBJHANDLE b, int portB, std::string* error);
    bool Undock(OBJHANDLE a, int port, std::string* error = nullptr);

    // One fixed step: integrate the world, then every vessel's clbkPostStep in list order.
    void Step();
    double SimTime() const;
    long long StepCount() const;
    double Dt() const;
    const char* DebugLine() const;
    const std::string& Root() const;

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

}  // namespace sim
