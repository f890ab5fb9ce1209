// Writes a run's recording (docs/recording.md) as the run goes: the meshes and waves once,
// each vessel's definition, and every step's changes of pose, animation states, airspeed and
// mass, beside the run's output lines, focus, sounds and crew.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/record/format.h"
#include "sim/runner/run.h"

namespace record {

struct RecorderSettings {
    std::string path;  // the file to write
    std::string root;  // the run's root, where meshes and waves are read
    double dt = 0.02;
    uint64_t seed = 1;
    std::string scenario, script;  // file names as given; the header keeps the last component
    std::vector<std::string> description;
    std::ostream* warnings = nullptr;  // where a mesh or wave that cannot be read is reported
    // When set, the records are appended to this text (a live page's stream, taken from it as
    // they come) and no file is written.
    std::string* stream = nullptr;
};

class Recorder : public runner::RunObserver {
public:
    explicit Recorder(const RecorderSettings& settings);
    // Creates the file (or starts the stream); false with the reason.
    bool Open(std::string* error);

    void Begin(sim::World& world) override;
    void Line(long long step, const std::string& text) override;
    void VesselCreated(long long step, OBJHANDLE vessel) override;
    void VesselDeleted(long long step, OBJHANDLE vessel) override;
    void Sound(long long step, const sim::SoundReport& report) override;
    void Moment(long long step, sim::World& world) override;
    bool End(long long step, sim::World& world, int status, std::string* error) override;

private:
    struct Tracked {
        OBJHANDLE handle;
        uint64_t id;
        bool fresh = true;  // no frame entry yet
        sim::VesselPose last;
        float lastAirspeed = 0, lastMass = 0, lastEmptyMass = 0;
        double crewMass = 0;  // empty mass when the crew was last read
        size_t animations = 0, components = 0, meshes = 0;  // as last defined
        std::vector<std::string> crew;
    };

    void Write(Kind kind, const std::string& payload);
    // One record whose payload is `head`, then `moreSize` bytes at `more`.
    void Write(Kind kind, const Bytes& head, const char* more, size_t moreSize);
    void Flush();
    void Define(long long step, Tracked& t);
    void WriteMesh(const std::string& name);
    void WriteWave(const std::string& file);
    void ReadCrew(long long step, sim::World& world, Tracked& t, bool always);
    Tracked* Find(OBJHANDLE vessel);
    void Warn(const std::string& text);

    RecorderSettings settings_;
    std::ofstream file_;
    std::vector<Tracked> vessels_;  // live, in creation order
    uint64_t nextId_ = 0;
    int64_t focusId_ = -1;
    std::set<std::string> meshes_, waves_;
    Bytes frame_, scratch_;  // reused from step to step
    Bytes out_;              // records not yet in the file
    static const size_t kFlushSize = 1 << 16;
    sim::World* world_ = nullptr;
};

}  // namespace record
