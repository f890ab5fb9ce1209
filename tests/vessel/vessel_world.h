// The vehicle's world for its own tests: the shared vehicle fixture, optionally with this
// folder's recording sound fake as the root's sound library, and access to what the fake
// recorded and to the host's record of a vessel.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/core/internal.h"
#include "tests/support/vehicle_world.h"

namespace vesseltest {

using kestrex::test::CountLines;

struct WorldSetup {
    bool sound = false;   // install and load the recording sound fake
    int flightModel = 1;  // handed to every vessel
};

inline WorldSetup WithSound() {
    WorldSetup setup;
    setup.sound = true;
    return setup;
}

inline kestrex::test::VehicleSetup VehicleOf(const WorldSetup& setup) {
    kestrex::test::VehicleSetup v;
    if (setup.sound) v.soundPlugin = KESTREX_VESSEL_FAKE_SOUND;
    v.flightModel = setup.flightModel;
    return v;
}

class VesselWorld : public kestrex::test::VehicleWorld {
public:
    explicit VesselWorld(const WorldSetup& setup = WorldSetup{}) : VehicleWorld(VehicleOf(setup)) {}

    // A vessel created landed at the origin, or from scenario lines.
    OBJHANDLE Create(const std::string& name, const std::vector<std::string>* lines = nullptr) {
        return Kestrex(name, lines);
    }
    // The host's record of a vessel, for setting exact inputs and reading what the module set.
    static sim::detail::Vessel& Host(OBJHANDLE h) { return *sim::detail::V(h); }

    // The sound fake's record of play and stop requests, one per line.
    std::string SoundCalls() const { return Fake<const char* (*)()>("FakeSoundCalls")(); }
    void ClearSoundCalls() const { Fake<void (*)()>("FakeSoundClear")(); }
    void SetSoundPlaying(int value) const { Fake<void (*)(int)>("FakeSoundSetPlaying")(value); }

private:
    template <typename Fn>
    Fn Fake(const char* name) const {
        HMODULE library = GetModuleHandleA("OrbiterSound.dll");
        if (library == nullptr) throw std::runtime_error("the sound fake is not loaded");
        FARPROC entry = GetProcAddress(library, name);
        if (entry == nullptr) throw std::runtime_error(std::string("no ") + name);
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(entry));  // as FARPROC allows
    }
};

// One rover, focused, with the sound fake loaded and its record of the set-up cleared.
class FocusedRover : public ::testing::Test {
protected:
    FocusedRover() : w(WithSound()) {
        h = w.Create("Rover1");
        w.world->SetFocus(h);
        k = w.Vehicle(h);
        w.ClearSoundCalls();
    }

    VesselWorld w;
    OBJHANDLE h;
    KESTREX1* k;
};

}  // namespace vesseltest
