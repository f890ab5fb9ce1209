// A world on a fresh root for the sound tests: optionally with a sound library installed as the
// root's plugin "OrbiterSound.so" and loaded, with the vehicle's wave files, and with a plain
// vessel class "Probe". Emitted output lines are recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/world.h"

namespace soundtest {

namespace fs = std::filesystem;

class RecordingSink : public sim::EventSink {
public:
    void Emit(const std::string& text) override { lines.push_back(text); }
    void Warn(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
};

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

class SoundWorld {
public:
    explicit SoundWorld(const WorldSetup& setup) {
        std::string pattern = (fs::temp_directory_path() / "kestrex-sound-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary root");
        root = pattern;
        if (!setup.library.empty()) {
            fs::create_directories(root / "Modules" / "Plugin");
            fs::copy_file(setup.library, root / "Modules" / "Plugin" / "OrbiterSound.so");
        }
        if (setup.waves) {
            fs::path waves = root / "Sound" / "Vessel" / "KESTREX";
            fs::create_directories(waves);
            for (const char* name : {"Tank-go.wav", "Tank-start.wav", "LASER.wav"}) {
                fs::copy_file(fs::path(KESTREX_WAVE_DIR) / name, waves / name);
            }
        }
        sim::WorldOptions options;
        options.root = root.string();
        options.sink = &sink;
        world = std::make_unique<sim::World>(options);
        world->RegisterClass("Probe", ProbeInit, ProbeExit);
        std::string error;
        if (!setup.library.empty() && !world->LoadPlugins(&error)) {
            throw std::runtime_error("cannot load the sound library: " + error);
        }
    }
    ~SoundWorld() {
        world.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    OBJHANDLE Create(const std::string& name) {
        std::string error;
        OBJHANDLE h = world->CreateVessel(name, "Probe", nullptr, nullptr, false, &error);
        EXPECT_NE(h, nullptr) << error;
        return h;
    }

    // The content of a file of the root; empty when it does not exist.
    std::string Read(const std::string& relative) const {
        std::ifstream in(root / relative, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const std::string& relative) const { return fs::exists(root / relative); }
    void Write(const std::string& relative, const std::string& content) const {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << content;
    }

    fs::path root;
    RecordingSink sink;
    std::unique_ptr<sim::World> world;
};

}  // namespace soundtest
