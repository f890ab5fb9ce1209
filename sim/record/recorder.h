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
    // A record made in place: StartRecord begins it, its payload goes to out_, EndRecord ends
    // it.
    void StartRecord(Kind kind);
    void EndRecord();
    void Flush();
    void Define(long long step, Tracked& t);
    bool WriteEntry(Tracked& t, const sim::VesselPose& pose);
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
    std::unordered_map<OBJHANDLE, size_t> index_;  // where a vessel is in vessels_
    std::set<std::string> meshes_, waves_;
    Bytes frame_;                  // a frame's entries, reused from step to step
    sim::VesselPose pose_;         // likewise
    std::vector<size_t> changed_;  // likewise: the animation states an entry carries
    Bytes out_;                    // records not yet in the file
    size_t open_ = 0;              // where the length of the record being made is in out_
    static const size_t kFlushSize = 1 << 16;
    // The most a frame entry takes besides its animation states.
    static const size_t kMaxEntry = 2 * Bytes::kMaxVarint + 1 + 24 + 16 + 4 + 8;
    sim::World* world_ = nullptr;
};

}  // namespace record
