// A small vessel class for the host's tests: a 1000 kg box resting on three touchdown points
// one metre below its origin, with a forward thruster, two pairs of yaw thrusters, a dock and a
// tank. It logs its callbacks, and a test may hook its post-step.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"

namespace probe {

inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Called from every probe's clbkPostStep when set.
inline std::function<void(VESSEL*)>& PostStepHook() {
    static std::function<void(VESSEL*)> hook;
    return hook;
}

class Probe : public VESSEL2 {
public:
    Probe(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) { Note("init"); }
    ~Probe() override { Log().push_back(std::string("exit ") + name_); }

    void clbkSetClassCaps(FILEHANDLE) override {
        name_ = GetName();
        Note("caps");
        SetEmptyMass(1000);
        SetPMI(_V(2, 2, 2));
        SetTouchdownPoints(_V(0, -1, 2), _V(-1.5, -1, -1), _V(1.5, -1, -1));
        tank = CreatePropellantResource(100);
        forward = CreateThruster(_V(0, 0, -2), _V(0, 0, 1), 2000, tank, 1e9);
        CreateThrusterGroup(&forward, 1, THGROUP_MAIN);
        THRUSTER_HANDLE yaw[2] = {CreateThruster(_V(1, 0, 1), _V(0, 0, 1), 50000, tank, 1e9),
                                  CreateThruster(_V(-1, 0, -1), _V(0, 0, -1), 50000, tank, 1e9)};
        CreateThrusterGroup(yaw, 2, THGROUP_ATT_YAWLEFT);
        THRUSTER_HANDLE yawRight[2] = {
            CreateThruster(_V(-1, 0, 1), _V(0, 0, 1), 50000, tank, 1e9),
            CreateThruster(_V(1, 0, -1), _V(0, 0, -1), 50000, tank, 1e9)};
        CreateThrusterGroup(yawRight, 2, THGROUP_ATT_YAWRIGHT);
        dock = CreateDock(_V(0, 1, 0), _V(0, 1, 0), _V(0, 0, 1));
    }
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override {
        Note("load");
        VESSEL2::clbkLoadStateEx(scn, status);
    }
    void clbkPostCreation() override { Note("postcreation"); }
    void clbkVisualCreated(VISHANDLE, int) override { Note("visual"); }
    void clbkFocusChanged(bool getfocus, OBJHANDLE, OBJHANDLE) override {
        Note(getfocus ? "focus+" : "focus-");
    }
    void clbkPostStep(double, double, double) override {
        ++steps;
        if (PostStepHook()) PostStepHook()(this);
    }
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override {
        bool zeroed = true;
        for (int i = 0; i < 256; ++i) zeroed = zeroed && kstate[i] == 0;
        Note(std::string(down ? "down " : "up ") + std::to_string(key) + (zeroed ? "" : " dirty"));
        return down ? 1 : 0;
    }

    void Note(const std::string& what) { Log().push_back(what + " " + GetName()); }

    std::string name_;
    PROPELLANT_HANDLE tank = nullptr;
    THRUSTER_HANDLE forward = nullptr;
    DOCKHANDLE dock = nullptr;
    int steps = 0;
};

inline VESSEL* Init(OBJHANDLE h, int fmodel) {
    return new Probe(h, fmodel);
}
inline void Exit(VESSEL* v) {
    delete static_cast<Probe*>(v);
}

}  // namespace probe
