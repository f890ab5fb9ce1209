// Reads a recording back (docs/recording.md): splits it into records, decodes the binary ones
// and checks the whole, so that a page is only made of a recording it can show.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/record/format.h"

namespace record {

// The longest recording `view` reads: the page holds it twice (the file's bytes, and what it
// reads of them), which a browser tab can still afford.
const size_t kMaxRecordingBytes = size_t{256} << 20;

struct RecordView {
    uint8_t kind;
    const char* data;
    size_t size;
    size_t offset;  // of the record's kind byte in the file
};

struct FrameEntry {
    uint64_t id = 0;
    uint8_t mask = 0;
    double pos[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
    std::vector<std::pair<uint64_t, double>> animations;  // index, state
    float airspeed = 0, mass = 0, emptyMass = 0;
};
struct Frame {
    uint64_t step = 0;
    std::vector<FrameEntry> entries;
};

struct SoundEvent {
    uint64_t step = 0, id = 0, wave = 0;
    uint8_t action = 0;
    std::string file;  // load
    uint64_t mode = 0;
    int64_t volume = 0, frequency = 0;
    bool reported = false;  // stop
};

// Splits the bytes into records. False with the reason when the magic is wrong; a record cut
// short at the end ends the list (`complete` then false).
bool SplitRecords(const std::string& bytes, std::vector<RecordView>* records, bool* complete,
                  std::string* error);

// A frame of version 1, which stands alone.
bool DecodeFrame(const RecordView& r, Frame* frame);

// Decodes the frames of one recording of the given version, in order from the first: version
// 2 writes each value against a prediction from the values before it (sim/record/format.h).
class FrameDecoder {
public:
    explicit FrameDecoder(int version) : version_(version) {}
    bool Decode(const RecordView& r, Frame* frame);

private:
    struct Tracks {
        Track64 position[3];
        Track32 attitude[4];
        std::unordered_map<uint64_t, Track64> states;  // by animation index
        Track32 speed, masses[2];
    };
    int version_;
    std::unordered_map<uint64_t, Tracks> vessels_;  // by id
};
bool DecodeSound(const RecordView& r, SoundEvent* sound);

struct RecordingSummary {
    int version = 0;
    size_t records = 0, vessels = 0, frames = 0, meshes = 0, waves = 0;
    uint64_t lastStep = 0;
    bool ended = false;    // it has its end record
    bool complete = true;  // no record cut short
};

// Checks the beginning of a recording while it is being read, so that what is no recording is
// refused before the whole is read: the magic once it is there, and each record whose kind has
// come (no record has kind 0: a file of zeros). `*at` is where the next record begins (0 at
// first). False with the reason CheckRecording gives.
bool CheckBeginning(const std::string& bytes, size_t* at, std::string* error);

// The most vessel ids and animations of a vessel a recording may have: the page keeps a slot
// for each id and each index up to the highest it meets.
const double kMaxRecordedVessels = 1 << 20;
const double kMaxRecordedAnimations = 65536;

// Checks a whole recording as the page will read it: the magic, a header of a version this
// reader knows first, every binary record decodable, JSON records objects whose members are of
// the kinds the page takes (a line's text a text, a vessel's components a list ...), every
// vessel id one a vessel record has defined before and every animation index within its
// vessel's count, steps never going back. False with "byte N: reason" otherwise.
bool CheckRecording(const std::string& bytes, RecordingSummary* summary, std::string* error);

}  // namespace record
