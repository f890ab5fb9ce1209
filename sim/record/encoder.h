// Turns what a recorder saw into a recording's bytes (docs/recording.md) and puts them out, into
// a file or onto a live page's stream. It is given messages, in order:
//   - a record already made (every kind but frames), which it copies as it is;
//   - a frame: a step's snapshot of every live vessel's motion, of which it writes what changed
//     since that vessel's last entry;
//   - a sound, of which it makes the sound record;
//   - the end of a vessel, whose last values it forgets;
//   - a mesh or wave file of the root to read, of which it makes the mesh or wave record (or a
//     warning, when the file cannot be read or is no mesh).
// The recorder makes the messages on the thread that steps the world and the encoder may take
// them on a thread of its own (sim/record/pipe.h): the bytes are the same either way.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/types.h"
#include "sim/record/asset_cache.h"
#include "sim/record/format.h"

namespace record {

enum Message : uint8_t {
    kMessageRecord = 0,
    kMessageFrame = 1,
    kMessageSound = 2,
    kMessageForget = 3,
    kMessageMesh = 4,
    kMessageWave = 5
};

// A vessel's motion at a step as a frame message carries it (copied as it lies in memory: both
// sides are one program), followed by `states` doubles, its animation states.
struct Snapshot {
    uint64_t id;
    VECTOR3 pos;
    MATRIX3 rot;  // vessel to global
    double airspeed, mass, emptyMass;
    uint64_t states;
};

// A sound as its message carries it, followed by `fileSize` bytes of the file name (a load's).
struct SoundMessage {
    int64_t step;
    uint64_t id;
    int32_t wave, action, mode, volume, frequency, reported;
    uint64_t fileSize;
};

// The pieces of messages, for the recorder.
struct Messages {
    // A record made in place: Start begins it, its payload follows, End gives its length.
    static void Start(Bytes* b, Kind kind, size_t* at) {
        b->U8(kMessageRecord);
        *at = b->StartRecord(kind);
    }
    static void End(Bytes* b, size_t at) { b->EndRecord(at); }
    // A frame: FrameStart begins it, its snapshots (Snap) follow, FrameEnd gives their count.
    static size_t FrameStart(Bytes* b, long long step) {
        b->U8(kMessageFrame);
        b->U64(static_cast<uint64_t>(step));
        const size_t at = b->Size();
        b->U64(0);
        return at;
    }
    static void FrameEnd(Bytes* b, size_t at, uint64_t count) {
        std::memcpy(b->At(at), &count, sizeof count);
    }
    // A file of the root for a mesh (named as the vessel loaded it) or a wave (the file name as
    // the module loaded it), at `path`.
    static void File(Bytes* b, Message kind, const std::string& name, const std::string& path) {
        b->U8(kind);
        b->Str(name);
        b->Str(path);
    }
    static void Sound(Bytes* b, const SoundMessage& m, const std::string& file) {
        char* p = b->Extend(1 + sizeof m + m.fileSize);
        *p = static_cast<char>(kMessageSound);
        std::memcpy(p + 1, &m, sizeof m);
        if (m.fileSize) std::memcpy(p + 1 + sizeof m, file.data(), m.fileSize);
    }
    // A vessel's snapshot, for a frame's `snapshots`.
    static void Snap(Bytes* snapshots, const Snapshot& s, const double* states) {
        char* p = snapshots->Extend(sizeof s + s.states * sizeof(double));
        std::memcpy(p, &s, sizeof s);
        if (s.states) std::memcpy(p + sizeof s, states, s.states * sizeof(double));
    }
    static void Forget(Bytes* b, uint64_t id) {
        b->U8(kMessageForget);
        b->U64(id);
    }
};

class Encoder {
public:
    // Where the bytes go, starting with the magic: a file, created (or emptied) by the first
    // Take, or a text that each Take appends to.
    void ToFile(const std::string& path) {
        path_ = path;
        out_.Append(kMagic, kMagicSize);
    }
    // A stream may share its mesh and wave records with other streams of the run (`assets`, not
    // owned): each file is read and turned into its record once.
    void ToStream(std::string* stream, AssetCache* assets = nullptr) {
        stream_ = stream;
        assets_ = assets;
        stream_->append(kMagic, kMagicSize);
    }

    // Takes a run of whole messages.
    void Take(const Bytes& messages);
    // The warnings made since the last call (a mesh or wave that could not be read), each
    // without the program's prefix; on the thread that Takes, or once it has stopped.
    std::vector<std::string> TakeWarnings() { return std::move(warnings_); }
    // Writes what is left and closes the file; false when it could not be written.
    bool Finish();
    // Whether a write to the file has failed so far, and the system's reason; asked from any
    // thread while the encoder's own takes the messages.
    bool Failed(std::string* reason) const;
    // Whether a write has failed: the same question without the reason, cheap enough for every
    // step.
    bool HasFailed() const { return failed_.load(std::memory_order_relaxed) != 0; }

private:
    struct Last {
        bool fresh = true;  // no entry yet
        VECTOR3 pos{0, 0, 0};
        MATRIX3 rot{};
        std::vector<double> animations;
        float airspeed = 0, mass = 0, emptyMass = 0;
        // What the values written are predicted from (sim/record/format.h).
        Track64 position[3];
        Track32 attitude[4];
        std::vector<Track64> states;
        Track32 speed, masses[2];
    };

    // The frame message at p (after its tag); where it ends.
    const char* Frame(const char* p);
    // Likewise a sound message, and a mesh's or a wave's.
    const char* Sound(const char* p);
    const char* File(const char* p, const char* end, Message kind);
    // A mesh's or a wave's record from its file into out_; false when it cannot be read.
    bool MakeFile(const std::string& name, const std::string& path, Message kind);
    // A vessel's frame entry: what changed since its last one. False when nothing did.
    bool Entry(const Snapshot& s, const char* states);
    // A value as version 2 writes it: its bits against the track's prediction.
    void Put64(Track64& track, double v) {
        entries_.Varint(Bits(v) ^ track.Predicted());
        track.Took(v);
    }
    void Put32(Track32& track, float v) {
        entries_.Varint(Bits(v) ^ track.Predicted());
        track.Took(v);
    }
    void Put();

    std::string path_;
    std::string* stream_ = nullptr;
    AssetCache* assets_ = nullptr;
    std::ofstream file_;
    // Notes the first failed write, with errno's reason.
    void Fail();

    bool opened_ = false;
    std::atomic<int> failed_{0};  // the errno of the first failed write, or 0
    std::vector<Last> last_;      // by vessel id
    int64_t lastId_ = -1;         // of the frame's entry before, from which the next id counts
    std::vector<double> states_;
    std::vector<size_t> changed_;  // the animation states an entry carries
    std::vector<std::string> warnings_;
    Bytes entries_, out_;
};

}  // namespace record
