// Turns what a recorder saw into a recording's bytes (docs/recording.md) and puts them out, into
// a file or onto a live page's stream. It is given messages, in order:
//   - a record already made (every kind but frames), which it copies as it is;
//   - a frame: its start (the step), then a snapshot of every live vessel's motion, each a message
//     of its own, then its end; of each snapshot it writes what changed since that vessel's last
//     entry, and at the end the frame record (records that come while a frame is open, such as
//     a vessel's new definition, go out at once and so before it);
//   - a vessel's handle and id, by which it knows whose the sounds that follow are;
//   - a sound, of which it makes the sound record (of a vessel it knows);
//   - the end of a vessel, whose last values and handle it forgets;
//   - a mesh or wave file of the root to read, of which it makes the mesh or wave record (or a
//     warning, when the file cannot be read or is no mesh).
// The recorder makes the messages on the thread that steps the world and the encoder may take
// them on a thread of its own (sim/record/pipe.h): the bytes are the same either way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/types.h"
#include "sim/record/asset_cache.h"
#include "sim/record/format.h"
#include "sim/world.h"

namespace record {

enum Message : uint8_t {
    kMessageRecord = 0,
    kMessageFrame = 1,
    kMessageSound = 2,
    kMessageForget = 3,
    kMessageMesh = 4,
    kMessageWave = 5,
    kMessageSnapshot = 6,
    kMessageFrameEnd = 7,
    kMessageVessel = 8
};

// A vessel's motion at a step as a snapshot message carries it, followed by `motion.animations`
// doubles, its animation states. The recorder writes it in place (sim::ReadVesselMotion), so in
// the recorder's buffer it lies at a multiple of 8 bytes: after the message's tag a byte says how
// many bytes of padding follow before it.
struct Snapshot {
    uint64_t id;
    sim::VesselMotion motion;
};
static_assert(sizeof(Snapshot) % 8 == 0, "snapshots follow each other at multiples of 8 bytes");

// A sound as its message carries it, followed by `fileSize` bytes of the file name (a load's).
// It names the vessel by its handle: the encoder knows their ids (a sound is reported at every
// step of a looping wave, and finding the id there is off the run's thread).
struct SoundMessage {
    int64_t step;
    uint64_t vessel;
    int32_t wave, action, mode, volume, frequency, reported;
    uint64_t fileSize;
};

// The pieces of messages, for the recorder.
struct Messages {
    template <class T>
    static void Field(char* p, size_t offset, T v) {
        std::memcpy(p + offset, &v, sizeof v);
    }
    // A record made in place: Start begins it, its payload follows, End gives its length.
    static void Start(Bytes* b, Kind kind, size_t* at) {
        b->U8(kMessageRecord);
        *at = b->StartRecord(kind);
    }
    static void End(Bytes* b, size_t at) { b->EndRecord(at); }
    // A frame: FrameStart begins it, a Snap for each vessel follows, FrameEnd ends it.
    static void FrameStart(Bytes* b, long long step) {
        b->U8(kMessageFrame);
        b->U64(static_cast<uint64_t>(step));
    }
    static void FrameEnd(Bytes* b) { b->U8(kMessageFrameEnd); }
    // A snapshot message with room for `states` animation states, for the caller to fill in
    // (the vessel's motion, then its id).
    static Snapshot* Snap(Bytes* b, size_t states) {
        const size_t pad = (8 - (b->Size() + 2) % 8) % 8;
        char* p = b->Extend(2 + pad + sizeof(Snapshot) + states * sizeof(double));
        p[0] = static_cast<char>(kMessageSnapshot);
        p[1] = static_cast<char>(pad);
        return new (p + 2 + pad) Snapshot;
    }
    static double* States(Snapshot* s) { return reinterpret_cast<double*>(s + 1); }
    // A file of the root for a mesh (named as the vessel loaded it) or a wave (the file name as
    // the module loaded it), at `path`.
    static void File(Bytes* b, Message kind, const std::string& name, const std::string& path) {
        b->U8(kind);
        b->Str(name);
        b->Str(path);
    }
    // Each field is stored where it goes (a sound is reported at every step of a looping wave);
    // a load's file name follows, given as `file` (none for the other actions).
    static void Sound(Bytes* b, long long step, const sim::SoundReport& r,
                      const std::string* file = nullptr) {
        const uint64_t fileSize = file ? file->size() : 0;
        char* p = b->Extend(1 + sizeof(SoundMessage) + fileSize);
        *p++ = static_cast<char>(kMessageSound);
        Field(p, offsetof(SoundMessage, step), static_cast<int64_t>(step));
        Field(p, offsetof(SoundMessage, vessel), Handle(r.vessel));
        Field(p, offsetof(SoundMessage, wave), static_cast<int32_t>(r.wave));
        Field(p, offsetof(SoundMessage, action), static_cast<int32_t>(r.action));
        Field(p, offsetof(SoundMessage, mode), static_cast<int32_t>(r.mode));
        Field(p, offsetof(SoundMessage, volume), static_cast<int32_t>(r.volume));
        Field(p, offsetof(SoundMessage, frequency), static_cast<int32_t>(r.frequency));
        Field(p, offsetof(SoundMessage, reported), static_cast<int32_t>(r.reported ? 1 : 0));
        Field(p, offsetof(SoundMessage, fileSize), fileSize);
        if (fileSize) std::memcpy(p + sizeof(SoundMessage), file->data(), fileSize);
    }
    // A vessel recorded from now on, by its handle and id; its end.
    static void Vessel(Bytes* b, OBJHANDLE vessel, uint64_t id) {
        b->U8(kMessageVessel);
        b->U64(Handle(vessel));
        b->U64(id);
    }
    static void Forget(Bytes* b, OBJHANDLE vessel, uint64_t id) {
        b->U8(kMessageForget);
        b->U64(Handle(vessel));
        b->U64(id);
    }
    static uint64_t Handle(OBJHANDLE h) { return reinterpret_cast<uintptr_t>(h); }
};

class Encoder {
public:
    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        if (file_) std::fclose(file_);  // a run that ended without Finish
    }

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
    // Nothing more to take for now: a file's bytes gathered so far are written, while no
    // message waits for them.
    void Quiet();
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

    // The snapshot message at p (after its tag); where it ends.
    const char* Snap(const char* p);
    // At a frame's end, its record.
    void EndFrame();
    // Likewise a sound message, and a mesh's or a wave's.
    const char* Sound(const char* p);
    const char* File(const char* p, const char* end, Message kind);
    // A mesh's or a wave's record from its file into out_; false when it cannot be read.
    bool MakeFile(const std::string& name, const std::string& path, Message kind);
    // A vessel's frame entry: what changed since its last one. False when nothing did.
    bool Entry(const Snapshot& s, const double* states);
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
    std::FILE* file_ = nullptr;
    uint64_t written_ = 0;   // bytes written to the file
    bool keptByte_ = false;  // an old file's first byte is left until written over
    // Notes the first failed write, with errno's reason.
    void Fail();
    // The file's handle opened (created or emptied), and out_ written to it (and emptied).
    void OpenFile();
    void WriteOut();

    bool opened_ = false;
    // The errno of the first failed write, or 0; on a cache line of its own, as the other
    // thread reads it.
    alignas(64) std::atomic<int> failed_{0};
    alignas(64) std::vector<Last> last_;  // by vessel id
    std::unordered_map<uint64_t, uint64_t> ids_;  // the vessels' ids by their handles
    int64_t lastId_ = -1;         // of the frame's entry before, from which the next id counts
    uint64_t frameStep_ = 0;      // of the frame open
    size_t frameEntries_ = 0;     // its entries so far (in entries_)
    std::vector<double> states_;   // the snapshot's, copied out
    std::vector<size_t> changed_;  // the animation states an entry carries
    std::vector<std::string> warnings_;
    Bytes entries_, out_;
};

}  // namespace record
