#include "sim/record/reader.h"

#include <cmath>

namespace record {

namespace {

const char* KindName(uint8_t kind) {
    static const char* const names[] = {"?",    "header", "mesh", "wave",  "vessel",
                                        "gone", "focus",  "line", "frame", "sound",
                                        "crew", "end",    "input"};
    return kind <= kInput ? names[kind] : "unknown";
}

// The integer after "key": in a JSON object's text, or -1 when it is not there.
long long IntField(const std::string& json, const std::string& key) {
    const std::string quoted = "\"" + key + "\":";
    const size_t at = json.find(quoted);
    if (at == std::string::npos) return -1;
    size_t i = at + quoted.size();
    long long v = 0;
    bool any = false;
    while (i < json.size() && json[i] >= '0' && json[i] <= '9' && v < (1LL << 53)) {
        v = v * 10 + (json[i++] - '0');
        any = true;
    }
    return any ? v : -1;
}

}  // namespace

bool SplitRecords(const std::string& bytes, std::vector<RecordView>* records, bool* complete,
                  std::string* error) {
    records->clear();
    *complete = true;
    if (bytes.size() < kMagicSize || bytes.compare(0, kMagicSize, kMagic) != 0) {
        *error = "not a recording (it does not begin with " + std::string(kMagic) + ")";
        return false;
    }
    size_t at = kMagicSize;
    while (at < bytes.size()) {
        if (bytes.size() - at < kRecordHeaderSize) {
            *complete = false;
            break;
        }
        const uint8_t kind = static_cast<uint8_t>(bytes[at]);
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1 + i])) << (8 * i);
        }
        if (size > bytes.size() - at - kRecordHeaderSize) {
            *complete = false;
            break;
        }
        records->push_back(RecordView{kind, bytes.data() + at + kRecordHeaderSize, size, at});
        at += kRecordHeaderSize + size;
    }
    return true;
}

bool DecodeFrame(const RecordView& r, Frame* frame) {
    Reader in(r.data, r.size);
    frame->step = in.Varint();
    const uint64_t count = in.Varint();
    frame->entries.clear();
    for (uint64_t i = 0; i < count && in.Ok(); ++i) {
        FrameEntry e;
        e.id = in.Varint();
        e.mask = in.U8();
        if (e.mask & ~kFrameAll) return false;
        if (e.mask & kFramePosition) {
            for (double& p : e.pos) p = in.F64();
        }
        if (e.mask & kFrameAttitude) {
            for (float& q : e.attitude) q = in.F32();
        }
        if (e.mask & kFrameAnimations) {
            const uint64_t n = in.Varint();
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
    return in.AtEnd();
}

bool FrameDecoder::Decode(const RecordView& r, Frame* frame) {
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
        e.id = next + static_cast<uint64_t>(in.Zigzag());
        if (e.id >= kMaxId) return false;
        next = e.id + 1;
        e.mask = in.U8();
        if (!in.Ok() || (e.mask & ~kFrameAll)) return false;
        Tracks& t = vessels_[e.id];
        auto f64 = [&](Track64& track) {
            const double v = DoubleOf(in.Varint() ^ track.Predicted());
            track.Took(v);
            return v;
        };
        auto f32 = [&](Track32& track) {
            const uint64_t bits = in.Varint();
            if (bits > UINT32_MAX) wide = true;
            const float v = FloatOf(static_cast<uint32_t>(bits) ^ track.Predicted());
            track.Took(v);
            return v;
        };
        if (e.mask & kFramePosition) {
            for (int k = 0; k < 3; ++k) e.pos[k] = f64(t.position[k]);
        }
        if (e.mask & kFrameAttitude) {
            for (int k = 0; k < 4; ++k) e.attitude[k] = f32(t.attitude[k]);
        }
        if (e.mask & kFrameAnimations) {
            const uint64_t n = in.Varint();
            if (n > in.Left() / 2) return false;  // each takes at least 2 bytes
            for (uint64_t k = 0; k < n && in.Ok(); ++k) {
                const uint64_t index = in.Varint();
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
            return false;
    }
    return in.AtEnd();
}

bool CheckRecording(const std::string& bytes, RecordingSummary* summary, std::string* error) {
    std::vector<RecordView> records;
    bool complete = true;
    if (!SplitRecords(bytes, &records, &complete, error)) return false;
    RecordingSummary s;
    s.complete = complete;
    s.records = records.size();
    auto fail = [&](const RecordView& r, const std::string& why) {
        *error = "byte " + std::to_string(r.offset) + ": " + KindName(r.kind) + " record: " + why;
        return false;
    };
    if (records.empty() || records[0].kind != kHeader) {
        *error = "byte " + std::to_string(kMagicSize) + ": the recording has no header";
        return false;
    }
    uint64_t step = 0;
    FrameDecoder frames(kOldestVersion);
    for (const RecordView& r : records) {
        std::string json;
        if (r.kind == kHeader || r.kind == kVessel || r.kind == kGone || r.kind == kFocus ||
            r.kind == kLine || r.kind == kCrew || r.kind == kEnd || r.kind == kInput) {
            json.assign(r.data, r.size);
            if (json.size() < 2 || json.front() != '{' || json.back() != '}') {
                return fail(r, "not a JSON object");
            }
        }
        if (s.ended) return fail(r, "a record after the end");
        uint64_t at = step;
        switch (r.kind) {
            case kHeader: {
                if (&r != &records[0]) return fail(r, "a second header");
                if (json.find("\"format\":\"kestrex-recording\"") == std::string::npos) {
                    return fail(r, "not a Kestrex recording's header");
                }
                const long long version = IntField(json, "version");
                if (version < kOldestVersion || version > kVersion) {
                    return fail(r, "version " + std::to_string(version) +
                                       ", this reader knows " + std::to_string(kOldestVersion) +
                                       " to " + std::to_string(kVersion));
                }
                s.version = static_cast<int>(version);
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
                    if (nv > in.Left() / 24 || nt > in.Left() / 12) return fail(r, "cut short");
                    in.Take(nv * 24);  // the vertices
                    const char* indices = in.Take(nt * 12);
                    for (uint64_t k = 0; indices && k < nt * 3; ++k) {
                        uint32_t index = 0;
                        for (int b = 0; b < 4; ++b) {
                            index |= static_cast<uint32_t>(static_cast<uint8_t>(indices[k * 4 + b]))
                                     << (8 * b);
                        }
                        if (index >= nv) return fail(r, "a triangle names no vertex of its group");
                    }
                }
                if (!in.AtEnd()) return fail(r, "malformed");
                ++s.meshes;
                continue;
            }
            case kWave: {
                Reader in(r.data, r.size);
                in.Str();
                in.Take(in.Varint());
                if (!in.AtEnd()) return fail(r, "malformed");
                ++s.waves;
                continue;
            }
            case kFrame: {
                Frame frame;
                if (!frames.Decode(r, &frame)) return fail(r, "malformed");
                at = frame.step;
                ++s.frames;
                break;
            }
            case kSound: {
                SoundEvent sound;
                if (!DecodeSound(r, &sound)) return fail(r, "malformed");
                at = sound.step;
                break;
            }
            case kVessel:
            case kGone:
            case kFocus:
            case kLine:
            case kCrew:
            case kInput:
            case kEnd: {
                const long long v = IntField(json, "step");
                if (v < 0) return fail(r, "no step");
                at = static_cast<uint64_t>(v);
                if (r.kind == kVessel) ++s.vessels;
                if (r.kind == kEnd) s.ended = true;
                break;
            }
            default:
                continue;  // a kind of a later minor version
        }
        if (at < step)
            return fail(r, "step " + std::to_string(at) + " after step " + std::to_string(step));
        step = at;
    }
    s.lastStep = step;
    *summary = s;
    return true;
}

}  // namespace record
