/*
 * Takes a recording apart and checks it. NextRecord walks the bytes one record at a time, and both
 * SplitRecords and CheckRecording rest on it; the views it fills point into the caller's bytes,
 * which must outlive them. CheckRecording makes a single pass in file order, because what a record
 * may say depends on the ones before it: the vessels defined, the step reached and the values a
 * frame is predicted from. The decoders only return false, and CheckRecording adds the reason and
 * the record's offset.
 */
#include "sim/record/reader.h"

#include <cmath>

#include "sim/runner/json.h"

namespace record {

namespace {

using runner::JsonValue;

const char* KindName(uint8_t kind) {
    static const char* const names[] = {"?",    "header", "mesh", "wave",  "vessel",
                                        "gone", "focus",  "line", "frame", "sound",
                                        "crew", "end",    "input"};
    // The names are indexed by the kind's number, so the list has to reach as far as kInput.
    return kind <= kInput ? names[kind] : "unknown";
}

bool CheckMagic(const std::string& bytes, std::string* error) {
    if (bytes.size() < kMagicSize || bytes.compare(0, kMagicSize, kMagic) != 0) {
        *error = "not a recording (it does not begin with " + std::string(kMagic) + ")";
        return false;
    }
    return true;
}

// The record at `*at`, which moves past it; false at the end, or at a record cut short
// (`complete` then false).
bool NextRecord(const std::string& bytes, size_t* at, RecordView* record, bool* complete) {
    // Ending exactly at a record's end leaves `complete` alone, so the caller must have set it to
    // true beforehand.
    if (*at >= bytes.size()) return false;
    if (bytes.size() - *at < kRecordHeaderSize) {
        *complete = false;
        return false;
    }
    const uint8_t kind = static_cast<uint8_t>(bytes[*at]);
    uint32_t size = 0;
    // The size is stored low byte first: 2C 01 00 00 is 0x12C, or 300.
    for (int i = 0; i < 4; ++i) {
        size |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[*at + 1 + i])) << (8 * i);
    }
    // What is left is at least a header's length by the test above, so this subtraction cannot
    // wrap, while adding up an end position from an untrusted size is avoided.
    if (size > bytes.size() - *at - kRecordHeaderSize) {
        *complete = false;
        return false;
    }
    *record = RecordView{kind, bytes.data() + *at + kRecordHeaderSize, size, *at};
    *at += kRecordHeaderSize + size;
    return true;
}

// What the page takes of a JSON record's members, checked before it does: a value of the
// wrong kind, or a number it would use as an index that is no whole number in range, makes it
// fail or stall.
bool IsNumber(const JsonValue* v) {
    // A null pointer, which is how a missing member arrives here, counts as the wrong kind, so
    // callers pass the result of Member straight in. The same holds for the tests below.
    return v && v->kind == JsonValue::Kind::Number && std::isfinite(v->number);
}
bool IsText(const JsonValue* v) {
    return v && v->kind == JsonValue::Kind::Text;
}
bool IsList(const JsonValue* v) {
    return v && v->kind == JsonValue::Kind::List;
}
bool IsWhole(const JsonValue* v, double low, double high) {
    // Both ends belong to the range. IsNumber comes first, so neither a null pointer nor an
    // infinity gets to the comparison with floor.
    return IsNumber(v) && v->number == std::floor(v->number) && v->number >= low &&
           v->number <= high;
}
bool IsVector(const JsonValue* v) {
    if (!IsList(v) || v->items.size() != 3) return false;
    for (const JsonValue& x : v->items) {
        if (!IsNumber(&x)) return false;
    }
    return true;
}

const double kLastStep = 9007199254740992.0;  // 2^53: steps are counted exactly below it

// Why the member `key` is not as it must be; empty when it is.
std::string Need(const JsonValue& json, const char* key, bool ok, const char* what) {
    // A caller that has already found the member wrong passes false just to have the message made,
    // such as "dt is missing, not a step length above 0".
    if (ok) return std::string();
    const JsonValue* v = json.Member(key);
    return std::string(key) + " is " + (v ? v->Printed() : std::string("missing")) + ", not " +
           what;
}

// A vessel's definition, as far as a later record depends on it.
struct Defined {
    // Ids may leave gaps, and the list has a slot for each number below the highest; this tells a
    // filled slot from a gap.
    bool defined = false;
    // How many animations the definition announces: a frame's animation index must be below it.
    uint64_t animations = 0;
};

// Why a vessel record is not one the page can show; empty when it is.
std::string CheckVessel(const JsonValue& j, Defined* vessel) {
    std::string why;
    const JsonValue* meshes = j.Member("meshes");
    const JsonValue* components = j.Member("components");
    const JsonValue* animations = j.Member("animations");
    // The chain stops at the first reason that is not empty, so `why` names the first bad member.
    // Once past it, `meshes`, `components` and `animations` are known to be there and of the right
    // kind, and the code below uses them without asking again.
    if (!(why = Need(j, "name", IsText(j.Member("name")), "a text")).empty() ||
        !(why = Need(j, "class", IsText(j.Member("class")), "a text")).empty() ||
        !(why = Need(j, "size", IsNumber(j.Member("size")), "a number")).empty() ||
        !(why = Need(j, "meshes", IsList(meshes), "a list")).empty() ||
        !(why = Need(j, "animations", IsWhole(animations, 0, kMaxRecordedAnimations),
                     "a whole number 0 to 65536"))
             .empty() ||
        !(why = Need(j, "components", IsList(components), "a list")).empty()) {
        return why;
    }
    for (const JsonValue& m : meshes->items) {
        if (!IsText(m.Member("name")) || !IsVector(m.Member("offset")) ||
            !IsNumber(m.Member("visibility"))) {
            return "a mesh is not {name, offset, visibility}";
        }
    }
    for (const JsonValue& c : components->items) {
        const JsonValue* type = c.Member("type");
        const JsonValue* groups = c.Member("groups");
        bool ok = IsNumber(c.Member("animation")) && IsNumber(c.Member("state0")) &&
                  IsNumber(c.Member("state1")) && IsNumber(c.Member("parent")) &&
                  IsNumber(c.Member("mesh")) && IsText(type) && IsList(groups);
        // `ok` guards the loop's condition too: `groups` may be null when an earlier test has
        // failed.
        for (size_t g = 0; ok && g < groups->items.size(); ++g) ok = IsNumber(&groups->items[g]);
        // Only these two types need members of their own; another text, such as the "none" that
        // the recorder writes, passes with the common ones.
        if (ok && type->text == "rotate") {
            ok = IsVector(c.Member("ref")) && IsVector(c.Member("axis")) &&
                 IsNumber(c.Member("angle"));
        } else if (ok && type->text == "translate") {
            ok = IsVector(c.Member("shift"));
        }
        if (!ok) return "a component is malformed";
    }
    // Filled in only after every test, so a refused record leaves `*vessel` untouched.
    vessel->defined = true;
    vessel->animations = static_cast<uint64_t>(animations->number);
    return std::string();
}

}  // namespace

bool CheckBeginning(const std::string& bytes, size_t* at, std::string* error) {
    // Made to be called again as the bytes grow: `*at` keeps the place reached, and headers
    // already passed are not read a second time.
    if (*at == 0) {
        // Too short to judge, but so far a true beginning of the magic (no bytes at all count as
        // one): `*at` stays 0 and the next call tests again.
        if (bytes.size() < kMagicSize &&
            bytes.compare(0, bytes.size(), kMagic, bytes.size()) == 0) {
            return true;
        }
        if (!CheckMagic(bytes, error)) return false;
        *at = kMagicSize;
    }
    // Only a record's header has to be there, not its payload. `*at` may therefore move past the
    // end of the bytes, and the loop then does nothing until enough of them have come.
    while (bytes.size() >= *at + kRecordHeaderSize) {
        if (bytes[*at] == 0) {
            *error = "byte " + std::to_string(*at) + ": ? record: no record has kind 0";
            return false;
        }
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[*at + 1 + i])) << (8 * i);
        }
        *at += kRecordHeaderSize + size;
    }
    return true;
}

bool SplitRecords(const std::string& bytes, std::vector<RecordView>* records, bool* complete,
                  std::string* error) {
    // Both results are reset here, since NextRecord only ever sets `complete` to false.
    records->clear();
    *complete = true;
    if (!CheckMagic(bytes, error)) return false;
    size_t at = kMagicSize;
    RecordView r{};
    while (NextRecord(bytes, &at, &r, complete)) records->push_back(r);
    // True even if the last record was cut short: the records before it are in the list and
    // `complete` tells of the cut.
    return true;
}

bool DecodeFrame(const RecordView& r, Frame* frame) {
    Reader in(r.data, r.size);
    frame->step = in.Varint();
    const uint64_t count = in.Varint();
    frame->entries.clear();
    // The count comes from the file, so the loop also ends as soon as the reader fails; a huge
    // count in a small record does not keep it running.
    for (uint64_t i = 0; i < count && in.Ok(); ++i) {
        FrameEntry e;
        e.id = in.Varint();
        e.mask = in.U8();
        // An unknown bit would stand for bytes of unknown length, and nothing after them could be
        // found.
        if (e.mask & ~kFrameAll) return false;
        if (e.mask & kFramePosition) {
            for (double& p : e.pos) p = in.F64();
        }
        if (e.mask & kFrameAttitude) {
            for (float& q : e.attitude) q = in.F32();
        }
        if (e.mask & kFrameAnimations) {
            const uint64_t n = in.Varint();
            // Dividing what is left, instead of multiplying `n`, keeps the test from overflowing:
            // with 90 bytes left, at most 10 animations pass, and the list cannot grow beyond what
            // the record could hold.
            if (n > in.Left() / 9) return false;  // each takes at least 9 bytes
            for (uint64_t k = 0; k < n; ++k) {
                const uint64_t index = in.Varint();
                e.animations.emplace_back(index, in.F64());
            }
        }
        if (e.mask & kFrameAirspeed) e.airspeed = in.F32();
        if (e.mask & kFrameMass) {
            e.mass = in.F32();
            e.emptyMass = in.F32();
        }
        frame->entries.push_back(std::move(e));
    }
    // Bytes left over make the frame as malformed as missing ones.
    return in.AtEnd();
}

bool FrameDecoder::Decode(const RecordView& r, Frame* frame) {
    // Version 1 values need no history, so the tracks stay unused. For later versions each frame
    // must be decoded once and in order; a frame that fails may have moved some tracks already, so
    // decoding cannot go on after it.
    if (version_ < 2) return DecodeFrame(r, frame);
    // Ids beyond this are no page's numbers (JavaScript counts exactly up to 2^53).
    const uint64_t kMaxId = uint64_t(1) << 53;
    Reader in(r.data, r.size);
    frame->step = in.Varint();
    const uint64_t count = in.Varint();
    frame->entries.clear();
    uint64_t next = 0;  // the id that a step of 0 gives
    bool wide = false;  // a float's bits past 32
    for (uint64_t i = 0; i < count && in.Ok(); ++i) {
        FrameEntry e;
        // An id is written as its distance from the one expected next: 4, 5, 7 come as 4, 0, 1. A
        // distance that leads below 0 wraps round to a huge number, which the next test refuses.
        e.id = next + static_cast<uint64_t>(in.Zigzag());
        if (e.id >= kMaxId) return false;
        next = e.id + 1;
        e.mask = in.U8();
        // Asked before the tracks are looked up, since that lookup adds an entry for an id not met
        // before.
        if (!in.Ok() || (e.mask & ~kFrameAll)) return false;
        Tracks& t = vessels_[e.id];
        // The file holds the value's bits XORed with the predicted bits, so a value that was
        // predicted exactly is written as 0. The prediction must be taken before Took changes it,
        // and the encoder's tracks must have seen the same values in the same order.
        auto f64 = [&](Track64& track) {
            const double v = DoubleOf(in.Varint() ^ track.Predicted());
            track.Took(v);
            return v;
        };
        auto f32 = [&](Track32& track) {
            const uint64_t bits = in.Varint();
            // The lambda has to return a float, so the fault is only noted here and the frame is
            // refused at the end; the cast below would otherwise drop the upper bits unseen.
            if (bits > UINT32_MAX) wide = true;
            const float v = FloatOf(static_cast<uint32_t>(bits) ^ track.Predicted());
            track.Took(v);
            return v;
        };
        if (e.mask & kFramePosition) {
            // A track moves on only when its value is in the mask; a value left out keeps the
            // history it had.
            for (int k = 0; k < 3; ++k) e.pos[k] = f64(t.position[k]);
        }
        if (e.mask & kFrameAttitude) {
            for (int k = 0; k < 4; ++k) e.attitude[k] = f32(t.attitude[k]);
        }
        if (e.mask & kFrameAnimations) {
            const uint64_t n = in.Varint();
            // One byte at the least for the index and one for the state, as both are varints here.
            if (n > in.Left() / 2) return false;  // each takes at least 2 bytes
            for (uint64_t k = 0; k < n && in.Ok(); ++k) {
                const uint64_t index = in.Varint();
                // A failed read must not reach `states[index]`, which would add a track for an
                // index that was never in the file.
                if (!in.Ok()) return false;
                e.animations.emplace_back(index, f64(t.states[index]));
            }
        }
        if (e.mask & kFrameAirspeed) e.airspeed = f32(t.speed);
        if (e.mask & kFrameMass) {
            e.mass = f32(t.masses[0]);
            e.emptyMass = f32(t.masses[1]);
        }
        frame->entries.push_back(std::move(e));
    }
    return in.AtEnd() && !wide;
}

bool DecodeSound(const RecordView& r, SoundEvent* sound) {
    Reader in(r.data, r.size);
    // Only the fields that go with the action are read and the others keep what they held, so the
    // caller should pass a fresh SoundEvent, as CheckRecording does.
    sound->step = in.Varint();
    sound->id = in.Varint();
    sound->wave = in.Varint();
    sound->action = in.U8();
    switch (sound->action) {
        case kSoundLoad:
            sound->file = in.Str();
            break;
        case kSoundPlay:
            sound->mode = in.Varint();
            sound->volume = in.Zigzag();
            sound->frequency = in.Zigzag();
            break;
        case kSoundLevel:
            sound->volume = in.Zigzag();
            sound->frequency = in.Zigzag();
            break;
        case kSoundStop:
            sound->reported = in.U8() != 0;
            break;
        default:
            // The rest of the record depends on the action, so an unknown one cannot be read or
            // skipped in part.
            return false;
    }
    return in.AtEnd();
}

bool CheckRecording(const std::string& bytes, RecordingSummary* summary, std::string* error) {
    if (!CheckMagic(bytes, error)) return false;
    // Counted in a local, so that `*summary` changes only when the whole recording has passed.
    RecordingSummary s;
    RecordView r{};
    // Holds `r` by reference, so the message always names the record last reached.
    auto fail = [&](const std::string& why) {
        *error = "byte " + std::to_string(r.offset) + ": " + KindName(r.kind) + " record: " + why;
        return false;
    };
    // The vessels by id, as the records so far have defined them.
    std::vector<Defined> vessels;
    auto known = [&](uint64_t id) { return id < vessels.size() && vessels[id].defined; };
    auto unknown = [&](uint64_t id) {
        return "vessel id " + std::to_string(id) + " has no vessel record before it";
    };
    uint64_t step = 0;
    // Stands in until the header gives the real version. As the first record must be the header,
    // no frame is decoded with this one.
    FrameDecoder frames(kOldestVersion);
    size_t at = kMagicSize;
    // Records are checked as they are reached, none kept: a file of tiny records costs no more
    // than its bytes.
    while (NextRecord(bytes, &at, &r, &s.complete)) {
        ++s.records;
        if (s.records == 1 && r.kind != kHeader) {
            *error = "byte " + std::to_string(kMagicSize) + ": the recording has no header";
            return false;
        }
        JsonValue json;
        std::string why;
        const bool isJson = r.kind == kHeader || r.kind == kVessel || r.kind == kGone ||
                            r.kind == kFocus || r.kind == kLine || r.kind == kCrew ||
                            r.kind == kEnd || r.kind == kInput;
        if (isJson) {
            if (!runner::ParseJson(std::string(r.data, r.size), &json, &why)) {
                return fail("not JSON: " + why);
            }
            if (json.kind != JsonValue::Kind::Object) return fail("not a JSON object");
        }
        if (s.ended) return fail("a record after the end");
        if (r.kind == 0) return fail("no record has kind 0");
        // A record that leaves this unchanged counts as being at the current step.
        uint64_t at_step = step;
        if (isJson && r.kind != kHeader) {
            const JsonValue* v = json.Member("step");
            if (!v) return fail("no step");
            if (!IsWhole(v, 0, kLastStep)) return fail(Need(json, "step", false, "a step number"));
            at_step = static_cast<uint64_t>(v->number);
        }
        // The vessel a JSON record names, which must be one defined before it.
        const JsonValue* id = json.Member("id");
        // A focus with id -1 names no vessel. A vessel record's id is only tested for its range,
        // since the record itself is what defines it.
        const bool needsVessel = r.kind == kGone || r.kind == kCrew || r.kind == kVessel ||
                                 (r.kind == kFocus && !(IsNumber(id) && id->number == -1));
        // The upper bound also limits the list of vessels, which grows to the highest id met: at
        // most 1 << 20 slots.
        if (needsVessel && !IsWhole(id, 0, kMaxRecordedVessels - 1)) {
            return fail(Need(json, "id", false, "a vessel id"));
        }
        const uint64_t vessel = needsVessel ? static_cast<uint64_t>(id->number) : 0;
        if (needsVessel && r.kind != kVessel && !known(vessel)) return fail(unknown(vessel));
        // In this switch `continue` goes to the next record, past the step test below; `break`
        // leads to that test.
        switch (r.kind) {
            case kHeader: {
                if (s.records != 1) return fail("a second header");
                const JsonValue* format = json.Member("format");
                if (!IsText(format) || format->text != "kestrex-recording") {
                    return fail("not a Kestrex recording's header");
                }
                const JsonValue* version = json.Member("version");
                if (!IsWhole(version, kOldestVersion, kVersion)) {
                    return fail("version " + (version ? version->Printed() : "missing") +
                                ", this reader knows " + std::to_string(kOldestVersion) + " to " +
                                std::to_string(kVersion));
                }
                if (!IsNumber(json.Member("dt")) || !(json.Member("dt")->number > 0)) {
                    return fail(Need(json, "dt", false, "a step length above 0"));
                }
                s.version = static_cast<int>(version->number);
                frames = FrameDecoder(s.version);
                continue;
            }
            case kMesh: {
                Reader in(r.data, r.size);
                in.Str();
                const uint64_t groups = in.Varint();
                for (uint64_t g = 0; g < groups && in.Ok(); ++g) {
                    in.Str();
                    in.Take(13);
                    const uint64_t nv = in.Varint(), nt = in.Varint();
                    // Testing by division keeps `nv * 24` and `nt * 12` from overflowing: 240
                    // bytes left allow 10 vertices. The two are tested singly, so both may pass
                    // and still not fit together; the null test on `indices` and AtEnd below deal
                    // with that.
                    if (nv > in.Left() / 24 || nt > in.Left() / 12) return fail("cut short");
                    in.Take(nv * 24);  // the vertices
                    const char* indices = in.Take(nt * 12);
                    for (uint64_t k = 0; indices && k < nt * 3; ++k) {
                        uint32_t index = 0;
                        for (int b = 0; b < 4; ++b) {
                            index |= static_cast<uint32_t>(static_cast<uint8_t>(indices[k * 4 + b]))
                                     << (8 * b);
                        }
                        // With 4 vertices the indices 0 to 3 pass; with none, any triangle fails.
                        if (index >= nv) return fail("a triangle names no vertex of its group");
                    }
                }
                if (!in.AtEnd()) return fail("malformed");
                ++s.meshes;
                continue;
            }
            case kWave: {
                Reader in(r.data, r.size);
                in.Str();
                in.Take(in.Varint());
                if (!in.AtEnd()) return fail("malformed");
                ++s.waves;
                continue;
            }
            case kFrame: {
                Frame frame;
                // Every frame goes through the one decoder, even if only its step were wanted,
                // because later frames are predicted from its values.
                if (!frames.Decode(r, &frame)) return fail("malformed");
                for (const FrameEntry& e : frame.entries) {
                    // Must come before `vessels` is indexed with the frame's id. The count
                    // compared below is that of the vessel's latest definition: with 3 animations,
                    // 0 to 2 pass.
                    if (!known(e.id)) return fail(unknown(e.id));
                    for (const auto& a : e.animations) {
                        if (a.first >= vessels[e.id].animations) {
                            return fail("animation index " + std::to_string(a.first) +
                                        " of vessel id " + std::to_string(e.id) + ", which has " +
                                        std::to_string(vessels[e.id].animations));
                        }
                    }
                }
                at_step = frame.step;
                ++s.frames;
                break;
            }
            case kSound: {
                SoundEvent sound;
                if (!DecodeSound(r, &sound)) return fail("malformed");
                if (!known(sound.id)) return fail(unknown(sound.id));
                at_step = sound.step;
                break;
            }
            case kVessel: {
                // A first vessel with id 5 makes six slots, of which 0 to 4 stay undefined. A
                // later record for the same id replaces its definition and is counted again.
                if (vessel >= vessels.size()) vessels.resize(vessel + 1);
                Defined defined;
                why = CheckVessel(json, &defined);
                if (!why.empty()) return fail(why);
                vessels[vessel] = defined;
                ++s.vessels;
                break;
            }
            case kLine:
                if (!IsText(json.Member("text"))) return fail(Need(json, "text", false, "a text"));
                break;
            case kCrew: {
                const JsonValue* members = json.Member("members");
                bool ok = IsList(members);
                for (size_t k = 0; ok && k < members->items.size(); ++k) {
                    ok = IsText(&members->items[k]);
                }
                if (!ok) return fail(Need(json, "members", false, "a list of texts"));
                break;
            }
            case kEnd:
                if (!IsNumber(json.Member("status"))) {
                    return fail(Need(json, "status", false, "a number"));
                }
                // From here on a further record of any kind fails at the test for `ended` above,
                // if not earlier.
                s.ended = true;
                break;
            case kGone:
            case kFocus:
                break;
            case kInput:
                if (!IsText(json.Member("input"))) {
                    return fail(Need(json, "input", false, "a text"));
                }
                break;
            default:
                continue;  // a kind of a later minor version
        }
        // Equal steps pass, as many records can belong to one step: 7 after 7 is accepted, 6 after
        // 7 is not.
        if (at_step < step) {
            return fail("step " + std::to_string(at_step) + " after step " + std::to_string(step));
        }
        step = at_step;
    }
    // Reached when nothing follows the magic, or when the very first record is cut short.
    if (s.records == 0) {
        *error = "byte " + std::to_string(kMagicSize) + ": the recording has no header";
        return false;
    }
    s.lastStep = step;
    *summary = s;
    return true;
}

}  // namespace record
