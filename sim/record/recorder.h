// Writes a run's recording (docs/recording.md) as the run goes: the meshes and waves once,
// each vessel's definition, and every step's changes of pose, animation states, airspeed and
// mass, beside the run's output lines, focus, sounds and crew.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/record/asset_cache.h"
#include "sim/record/encoder.h"
#include "sim/record/format.h"
#include "sim/record/pipe.h"
#include "sim/runner/run.h"

namespace record {

// The file or stream to write, and what the header says of the run. A recorder watching a run
// (given to it as an observer) takes the run's root, step, seed, files and description when the
// run starts; a live page's recorder is given them and opened by its server.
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
    // When set, the mesh and wave records are taken from here, and made into it the first time
    // (a live page's stream, encoded on the world's thread).
    std::shared_ptr<AssetCache> assets;
};

class Recorder : public runner::RunObserver {
public:
    explicit Recorder(const RecorderSettings& settings);
    ~Recorder() override;
    // Creates the file (or starts the stream); false with the reason.
    bool Open(std::string* error);

    // Takes the run's settings and opens.
    bool Start(const runner::RunStart& start, std::string* error) override;
    void Begin(sim::World& world) override;
    void Line(long long step, const std::string& text) override;
    void VesselCreated(long long step, OBJHANDLE vessel) override;
    void VesselDeleted(long long step, OBJHANDLE vessel) override;
    void Sound(long long step, const sim::SoundReport& report) override;
    void InputCarriedOut(long long step, const std::string& words) override;
    void Moment(long long step, sim::World& world) override;
    bool End(long long step, sim::World& world, int status, std::string* error) override;

private:
    struct Tracked {
        OBJHANDLE handle = nullptr;
        uint64_t id = 0;
        bool seen = false;    // in a moment yet
        double crewMass = 0;  // empty mass when the crew was last read
        size_t animations = 0, components = 0, meshes = 0;  // as last defined
        std::vector<std::string> crew;
    };

    // The records go to the encoder as messages (sim/record/encoder.h), gathered in pending_.
    void Write(Kind kind, const std::string& payload);
    // A record made in place: StartRecord begins it, its payload goes to pending_, EndRecord
    // ends it.
    void StartRecord(Kind kind);
    void EndRecord();
    void Send() {
        if (settings_.stream || pending_.Size() >= kStageSize) SendNow();
    }
    [[gnu::noinline]] void SendNow();
    // The rare parts of a moment, out of its way.
    [[gnu::noinline, gnu::cold]] void FocusMoved(long long step, OBJHANDLE focus);
    // A snapshot read again at `at` with room for the `states` the vessel has now.
    [[gnu::noinline, gnu::cold]] Snapshot* SnapAgain(Tracked& t, size_t at, size_t states);
    [[gnu::noinline, gnu::cold]] void Changed(long long step, sim::World& world, Tracked& t,
                                              bool define, double emptyMass);
    // A sound's wave loaded: its file read and the load sent, when the vessel is recorded and
    // the wave one it can be given.
    [[gnu::noinline, gnu::cold]] void WaveLoaded(long long step, const sim::SoundReport& report);
    // Says, once, that the file could not be written, while the run goes on.
    void SayFailure();
    void Define(long long step, Tracked& t);
    void WriteMesh(const std::string& name);
    void WriteWave(const std::string& file);
    void ReadCrew(long long step, sim::World& world, Tracked& t, bool always);
    Tracked* Find(OBJHANDLE vessel);
    void Warn(const std::string& text);
    // Says the encoder's warnings (it reads the meshes and waves).
    void WarnFromEncoder();

    RecorderSettings settings_;
    bool opened_ = false;
    std::vector<Tracked> vessels_;                 // live, in creation order
    std::unordered_map<OBJHANDLE, size_t> index_;  // where a vessel is in vessels_
    uint64_t nextId_ = 0;
    int64_t focusId_ = -1;
    OBJHANDLE focus_ = nullptr;  // the handle whose id focusId_ is, while it lives
    bool failureSaid_ = false;   // the file's failure has been said while the run went on
    std::set<std::string> meshes_, waves_;
    // The last components defined for each class, and their text.
    struct Components {
        std::vector<sim::ComponentInfo> list;
        std::string text;
    };
    std::map<std::string, Components> components_;
    Bytes pending_;         // messages not yet with the encoder
    bool inFrame_ = false;  // a frame's messages are being made
    size_t open_ = 0;  // where the length of the record being made is in pending_
    // A file's messages go on from pending_ once it holds about this much.
    static const size_t kStageSize = 1 << 14;
    sim::World* world_ = nullptr;
    Encoder encoder_;
    Pipe pipe_;  // last: its thread stops before the encoder goes
};

}  // namespace record
