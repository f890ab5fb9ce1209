// What the fuzz targets share: a check that stops the run with a message, a temporary root
// with the astronaut add-on installed, and one headless world per process with KESTREX1, the
// astronaut stand-in and a plain docking "Probe" class linked in.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/standins/ummu/astronaut.h"
#include "sim/world.h"
#include "tests/support/standing_probe.h"
#include "tests/support/temp_folder.h"
#include "vessel/kestrex1.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

// An invariant of the code under test; a broken one aborts, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond, what)                                                             \
    do {                                                                                   \
        if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, std::string(#cond) + ": " + (what)); \
    } while (0)

// Printable form of bytes for the messages of broken invariants.
inline std::string Shown(const std::string& bytes) {
    std::string out;
    char cell[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(cell, sizeof cell, "\\x%02x", c);
            out += cell;
        }
    }
    return out;
}

// Whether a text is printable ASCII only.
inline bool Printable(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f) return false;
    }
    return true;
}

// Whether a message shows outside text as it should: printable ASCII only, and bounded however
// long the input (each quote of it is an excerpt of about 80 characters).
inline bool ShownSafely(const std::string& message) {
    return message.size() <= 400 && Printable(message);
}

// Drops events: the targets check state, not output. A warning must show its text safely.
class QuietSink : public sim::EventSink {
public:
    void Emit(const std::string&) override {}
    void Warn(const std::string& text) override {
        FUZZ_CHECK(ShownSafely(text), Shown(text.substr(0, 600)));
    }
};

class FuzzWorld {
public:
    FuzzWorld() {
        root = kestrex::test::MakeTempFolder("kestrex-fuzz");
        if (root.empty()) Fail(__FILE__, __LINE__, "cannot make a temporary root");
        Write("Modules/UMmu.dll", "installation mark");
        Write("Meshes/UMmu/ver.dtf", "1.5");
        Write("config/readme.txt", "hand-over files");
        sim::WorldOptions options;
        options.root = root;
        options.sink = &sink;
        world.reset(new sim::World(options));
        world->RegisterClass("KESTREX1", ovcInit, ovcExit);
        world->RegisterClass("UMmu", ummu_standin::CreateAstronaut, ummu_standin::DestroyAstronaut);
        world->RegisterClass("Probe", kestrex::test::StandingProbeInit,
                             kestrex::test::StandingProbeExit);
    }
    ~FuzzWorld() {
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    std::string Path(const std::string& relative) const { return root + "/" + relative; }
    void Write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path p(Path(relative));
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        std::ofstream out(p, std::ios::binary);
        out << bytes;
    }
    bool Exists(const std::string& relative) const {
        std::error_code ec;
        return std::filesystem::exists(Path(relative), ec);
    }
    void Remove(const std::string& relative) const { std::remove(Path(relative).c_str()); }

    OBJHANDLE Create(const std::string& name, const std::string& cls,
                     const std::vector<std::string>* lines = nullptr) {
        std::string error;
        OBJHANDLE h = world->CreateVessel(name, cls, lines, nullptr, false, &error);
        if (!h) Fail(__FILE__, __LINE__, "creating " + name + ": " + error);
        return h;
    }
    KESTREX1* Rover(OBJHANDLE h) const { return dynamic_cast<KESTREX1*>(world->Interface(h)); }

    // Every vessel gone, the hand-over files removed: the next input starts afresh.
    void Clear() {
        while (world->VesselCount() > 0) world->DeleteVessel(world->VesselAt(0));
        Remove("config/UMmutmp.cfg");
        Remove("config/UMmutmpT.cfg");
    }

    std::string root;
    QuietSink sink;
    std::unique_ptr<sim::World> world;
};

inline FuzzWorld& Shared() {
    static FuzzWorld w;
    return w;
}

// The roster's limits and the empty mass of a KESTREX1: its own 100 kg and the crew aboard.
inline void CheckRoster(KESTREX1* r, const std::string& context) {
    const CrewManager& crew = r->crew;
    FUZZ_CHECK(crew.memberCount >= 0 && crew.memberCount <= crew.maxSeats, context);
    double weight = 0;
    for (int i = 0; i < crew.memberCount; ++i) {
        const CrewMember& m = crew.members[i];
        size_t n = strnlen(m.name, sizeof m.name);
        FUZZ_CHECK(n <= static_cast<size_t>(MEMBER_NAME_MAX), context + ": " + Shown(m.name));
        for (size_t k = 0; k < n; ++k) {
            unsigned char c = static_cast<unsigned char>(m.name[k]);
            bool ok = c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                      (c >= 'a' && c <= 'z');
            FUZZ_CHECK(ok, context + ": unsanitized name " + Shown(m.name));
        }
        FUZZ_CHECK(strnlen(m.miscId, sizeof m.miscId) <= static_cast<size_t>(MISCID_MAX),
                   context + ": role " + Shown(std::string(m.miscId, sizeof m.miscId)));
        FUZZ_CHECK(m.age >= 1 && m.age <= 140, context + ": age " + std::to_string(m.age));
        FUZZ_CHECK(m.pulse >= 0 && m.pulse <= 180, context + ": pulse " + std::to_string(m.pulse));
        FUZZ_CHECK(m.weight >= 5 && m.weight <= 300,
                   context + ": weight " + std::to_string(m.weight));
        weight += m.weight;
    }
    FUZZ_CHECK(crew.crewWeight == weight, context + ": crew weight " +
                                              std::to_string(crew.crewWeight) + " of members " +
                                              std::to_string(weight));
    FUZZ_CHECK(r->GetEmptyMass() == 100.0 + weight,
               context + ": empty mass " + std::to_string(r->GetEmptyMass()));
}

}  // namespace fuzz
