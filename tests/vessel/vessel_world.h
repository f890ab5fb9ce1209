// A world on a fresh root with the KESTREX1 module linked in, optionally with the recording
// sound fake loaded as the root's sound library. Emitted lines and warnings are recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/core/internal.h"
#include "sim/world.h"
#include "vessel/kestrex1.h"

namespace vesseltest {

namespace fs = std::filesystem;

class RecordingSink : public sim::EventSink {
public:
    void Emit(const std::string& text) override { lines.push_back(text); }
    void Warn(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
};

struct WorldSetup {
    bool sound = false;   // install and load the recording sound fake
    int flightModel = 1;  // handed to every vessel
};

inline WorldSetup WithSound() {
    WorldSetup setup;
    setup.sound = true;
    return setup;
}

class VesselWorld {
public:
    explicit VesselWorld(const WorldSetup& setup = WorldSetup{}) {
        std::string pattern = (fs::temp_directory_path() / "kestrex-vessel-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary root");
        root = pattern;
        if (setup.sound) {
            fs::create_directories(root / "Modules" / "Plugin");
            fs::copy_file(KESTREX_VESSEL_FAKE_SOUND,
                          root / "Modules" / "Plugin" / "OrbiterSound.so");
        }
        sim::WorldOptions options;
        options.root = root.string();
        options.sink = &sink;
        options.flightModel = setup.flightModel;
        world = std::make_unique<sim::World>(options);
        world->RegisterClass("KESTREX1", ovcInit, ovcExit);
        std::string error;
        if (setup.sound && !world->LoadPlugins(&error)) {
            throw std::runtime_error("cannot load the sound fake: " + error);
        }
    }
    ~VesselWorld() {
        world.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // A vessel created landed at the origin, or from scenario lines.
    OBJHANDLE Create(const std::string& name, const std::vector<std::string>* lines = nullptr) {
        std::string error;
        OBJHANDLE h = world->CreateVessel(name, "KESTREX1", lines, nullptr, false, &error);
        if (h == nullptr) throw std::runtime_error("cannot create " + name + ": " + error);
        return h;
    }
    KESTREX1* Vehicle(OBJHANDLE h) const { return static_cast<KESTREX1*>(world->Interface(h)); }
    // The host's record of a vessel, for setting exact inputs and reading what the module set.
    static sim::detail::Vessel& Host(OBJHANDLE h) { return *sim::detail::V(h); }

    // The sound fake's record of play and stop requests, one per line.
    std::string SoundCalls() const { return Fake<const char* (*)()>("FakeSoundCalls")(); }
    void ClearSoundCalls() const { Fake<void (*)()>("FakeSoundClear")(); }
    void SetSoundPlaying(int value) const { Fake<void (*)(int)>("FakeSoundSetPlaying")(value); }

    fs::path root;
    RecordingSink sink;
    std::unique_ptr<sim::World> world;

private:
    template <typename Fn>
    Fn Fake(const char* name) const {
        HMODULE library = GetModuleHandleA("OrbiterSound.dll");
        if (library == nullptr) throw std::runtime_error("the sound fake is not loaded");
        FARPROC entry = GetProcAddress(library, name);
        if (entry == nullptr) throw std::runtime_error(std::string("no ") + name);
        return reinterpret_cast<Fn>(entry);
    }
};

// Counts the lines of `text` equal to `line`.
inline int CountLines(const std::string& text, const std::string& line) {
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, end - start, line) == 0) ++count;
        start = end + 1;
    }
    return count;
}

}  // namespace vesseltest
