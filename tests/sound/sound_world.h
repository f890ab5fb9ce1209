// The shared host world, set up for the sound tests: optionally with a sound library installed
// as the root's plugin and loaded, optionally with the vehicle's wave files, and always with a
// plain vessel class "Probe".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/host_fixture.h"

namespace soundtest {

class ProbeVessel : public VESSEL2 {
public:
    ProbeVessel(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override { SetEmptyMass(100); }
};

inline VESSEL* ProbeInit(OBJHANDLE h, int fmodel) {
    return new ProbeVessel(h, fmodel);
}
inline void ProbeExit(VESSEL* v) {
    delete static_cast<ProbeVessel*>(v);
}

struct WorldSetup {
    std::string library;  // a sound library to install and load; empty: none
    bool waves = false;   // copy the vehicle's wave files into the root
};

class SoundWorld : public kestrex::test::HostWorld {
public:
    explicit SoundWorld(const WorldSetup& setup) {
        namespace fs = std::filesystem;
        world->RegisterClass("Probe", ProbeInit, ProbeExit);
        if (setup.waves) {
            fs::create_directories(Path("Sound/Vessel/KESTREX"));
            for (const char* name : {"Tank-go.wav", "Tank-start.wav", "LASER.wav"}) {
                fs::copy_file(fs::path(KESTREX_WAVE_DIR) / name,
                              Path(std::string("Sound/Vessel/KESTREX/") + name));
            }
        }
        if (!setup.library.empty()) InstallSoundPlugin(setup.library);
    }

    OBJHANDLE CreateProbe(const std::string& name) { return Create(name, "Probe"); }

    // The sound output lines so far, in order.
    std::vector<std::string> SoundLines() const { return EventsStartingWith("sound "); }
};

}  // namespace soundtest
