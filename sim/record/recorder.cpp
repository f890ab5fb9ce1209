#include "sim/record/recorder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <sstream>

#include "sim/record/mesh_file.h"
#include "sim/runner/text.h"

namespace record {

namespace {

// The shortest text that reads back as the same double; JSON has no infinities or NaN.
std::string Num(double v) {
    if (!std::isfinite(v)) return "null";
    if (v == 0) return "0";
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

std::string Vec(const VECTOR3& v) {
    return "[" + Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + "]";
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadWhole(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return false;
    *text = content.str();
    return true;
}

// The unit quaternion (x, y, z, w) of a rotation matrix (Shepperd's method).
void Quaternion(const MATRIX3& m, float q[4]) {
    const double trace = m.m11 + m.m22 + m.m33;
    double x, y, z, w;
    if (trace > 0) {
        const double s = 0.5 / std::sqrt(trace + 1.0);
        w = 0.25 / s;
        x = (m.m32 - m.m23) * s;
        y = (m.m13 - m.m31) * s;
        z = (m.m21 - m.m12) * s;
    } else if (m.m11 > m.m22 && m.m11 > m.m33) {
        const double s = 2.0 * std::sqrt(1.0 + m.m11 - m.m22 - m.m33);
        w = (m.m32 - m.m23) / s;
        x = 0.25 * s;
        y = (m.m12 + m.m21) / s;
        z = (m.m13 + m.m31) / s;
    } else if (m.m22 > m.m33) {
        const double s = 2.0 * std::sqrt(1.0 + m.m22 - m.m11 - m.m33);
        w = (m.m13 - m.m31) / s;
        x = (m.m12 + m.m21) / s;
        y = 0.25 * s;
        z = (m.m23 + m.m32) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 + m.m33 - m.m11 - m.m22);
        w = (m.m21 - m.m12) / s;
        x = (m.m13 + m.m31) / s;
        y = (m.m23 + m.m32) / s;
        z = 0.25 * s;
    }
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    q[0] = static_cast<float>(x / n);
    q[1] = static_cast<float>(y / n);
    q[2] = static_cast<float>(z / n);
    q[3] = static_cast<float>(w / n);
}

bool SameMatrix(const MATRIX3& a, const MATRIX3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameVector(const VECTOR3& a, const VECTOR3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

const char* const kCrewTag = "UMMUCREW ";

}  // namespace

Recorder::Recorder(const RecorderSettings& settings) : settings_(settings) {}

bool Recorder::Open(std::string* error) {
    if (settings_.stream) {
        settings_.stream->append(kMagic, kMagicSize);
        return true;
    }
    file_.open(settings_.path, std::ios::binary | std::ios::trunc);
    if (!file_) {
        *error = "cannot write the recording " + settings_.path;
        return false;
    }
    out_.Append(kMagic, kMagicSize);
    return true;
}

void Recorder::Warn(const std::string& text) {
    if (settings_.warnings) *settings_.warnings << "kestrex-sim: recording: " << text << "\n";
}

void Recorder::Write(Kind kind, const std::string& payload) {
    StartRecord(kind);
    out_.Raw(payload);
    EndRecord();
}

// Records gather in a buffer that goes to the file in large pieces: a record every step of every
// vessel would otherwise cost more in the stream's calls than in making it.
void Recorder::StartRecord(Kind kind) {
    out_.U8(kind);
    open_ = out_.Size();
    out_.U32(0);  // the payload's length, once it is known
}

void Recorder::EndRecord() {
    out_.PutU32(open_, static_cast<uint32_t>(out_.Size() - open_ - 4));
    // A live page's stream takes each record as it comes.
    if (out_.Size() >= kFlushSize || settings_.stream) Flush();
}

void Recorder::Flush() {
    if (settings_.stream) {
        settings_.stream->append(out_.Begin(), out_.Size());
    } else {
        file_.write(out_.Begin(), static_cast<std::streamsize>(out_.Size()));
    }
    out_.Clear();
}

void Recorder::Begin(sim::World& world) {
    std::string description;
    for (size_t i = 0; i < settings_.description.size(); ++i) {
        if (i) description += "\n";
        description += settings_.description[i];
    }
    Write(kHeader, "{\"format\":\"kestrex-recording\",\"version\":" + std::to_string(kVersion) +
                       ",\"dt\":" + Num(settings_.dt) +
                       ",\"seed\":" + std::to_string(settings_.seed) +
                       ",\"scenario\":" + runner::JsonQuote(BaseName(settings_.scenario)) +
                       ",\"script\":" + runner::JsonQuote(BaseName(settings_.script)) +
                       ",\"description\":" + runner::JsonQuote(description) + "}");
    world_ = &world;
}

void Recorder::Line(long long step, const std::string& text) {
    Write(kLine,
          "{\"step\":" + std::to_string(step) + ",\"text\":" + runner::JsonQuote(text) + "}");
}

Recorder::Tracked* Recorder::Find(OBJHANDLE vessel) {
    const auto it = index_.find(vessel);
    return it == index_.end() ? nullptr : &vessels_[it->second];
}

void Recorder::WriteMesh(const std::string& name) {
    if (!meshes_.insert(name).second) return;
    const std::string path = sim::FindRootFile(settings_.root, "Meshes/" + name + ".msh");
    std::string text, why;
    MeshData mesh;
    if (path.empty() || !ReadWhole(path, &text)) return;  // the host has warned already
    if (!ParseMeshFile(text, &mesh, &why)) {
        Warn("mesh " + name + ": " + why + "; it is drawn as a box");
        return;
    }
    StartRecord(kMesh);
    Bytes& b = out_;
    b.Str(name);
    b.Varint(mesh.groups.size());
    for (const MeshGroup& g : mesh.groups) {
        b.Str(g.label);
        for (float c : g.color) b.F32(c);
        b.U8(static_cast<uint8_t>((g.glow ? 1 : 0) | (g.glass ? 2 : 0)));
        b.Varint(g.vertices.size() / 6);
        b.Varint(g.indices.size() / 3);
        b.Reserve(4 * (g.vertices.size() + g.indices.size()));
        for (float v : g.vertices) b.F32(v);
        for (uint32_t i : g.indices) b.U32(i);
    }
    EndRecord();
}

void Recorder::WriteWave(const std::string& file) {
    if (!waves_.insert(file).second) return;
    const std::string path = sim::FindRootFile(settings_.root, file);
    std::string bytes;
    if (path.empty() || !ReadWhole(path, &bytes)) {
        Warn("cannot read the wave " + file + "; it stays silent");
        return;
    }
    StartRecord(kWave);
    out_.Str(file);
    out_.Varint(bytes.size());
    out_.Raw(bytes);
    EndRecord();
}

void Recorder::Define(long long step, Tracked& t) {
    const std::vector<sim::MeshUse> meshes = sim::VesselMeshes(t.handle);
    const std::vector<sim::ComponentInfo> components = sim::AnimationComponents(t.handle);
    for (const sim::MeshUse& m : meshes) WriteMesh(m.name);
    sim::VesselPose pose;
    sim::ReadVesselPose(t.handle, &pose);
    const sim::VesselState state = world_ ? world_->State(t.handle) : sim::VesselState();
    std::string j = "{\"step\":" + std::to_string(step) + ",\"id\":" + std::to_string(t.id);
    j += ",\"name\":" + runner::JsonQuote(state.name);
    j += ",\"class\":" + runner::JsonQuote(state.className);
    j += ",\"size\":" + Num(pose.size) + ",\"meshes\":[";
    for (size_t i = 0; i < meshes.size(); ++i) {
        if (i) j += ",";
        j += "{\"name\":" + runner::JsonQuote(meshes[i].name) +
             ",\"offset\":" + Vec(meshes[i].offset) +
             ",\"visibility\":" + std::to_string(meshes[i].visibility) + "}";
    }
    j += "],\"animations\":" + std::to_string(pose.animations.size()) + ",\"components\":[";
    for (size_t i = 0; i < components.size(); ++i) {
        const sim::ComponentInfo& c = components[i];
        if (i) j += ",";
        j += "{\"animation\":" + std::to_string(c.animation) + ",\"state0\":" + Num(c.state0) +
             ",\"state1\":" + Num(c.state1) + ",\"parent\":" + std::to_string(c.parent);
        j += ",\"type\":";
        j += c.type == sim::ComponentInfo::Rotate      ? "\"rotate\""
             : c.type == sim::ComponentInfo::Translate ? "\"translate\""
                                                       : "\"none\"";
        j += ",\"mesh\":" + std::to_string(c.mesh) + ",\"groups\":[";
        for (size_t g = 0; g < c.groups.size(); ++g) {
            if (g) j += ",";
            j += std::to_string(c.groups[g]);
        }
        j += "]";
        if (c.type == sim::ComponentInfo::Rotate) {
            j += ",\"ref\":" + Vec(c.ref) + ",\"axis\":" + Vec(c.axis) +
                 ",\"angle\":" + Num(c.angle);
        } else if (c.type == sim::ComponentInfo::Translate) {
            j += ",\"shift\":" + Vec(c.shift);
        }
        j += "}";
    }
    j += "]}";
    Write(kVessel, j);
    t.animations = pose.animations.size();
    t.components = pose.components;
    t.meshes = pose.meshes;
}

void Recorder::VesselCreated(long long step, OBJHANDLE vessel) {
    index_[vessel] = vessels_.size();
    vessels_.push_back(Tracked{vessel, nextId_++, true, {}, 0, 0, 0, 0, 0, 0, 0, {}});
    Define(step, vessels_.back());
}

void Recorder::VesselDeleted(long long step, OBJHANDLE vessel) {
    for (size_t i = 0; i < vessels_.size(); ++i) {
        if (vessels_[i].handle != vessel) continue;
        if (focusId_ == static_cast<int64_t>(vessels_[i].id)) focusId_ = -1;
        Write(kGone, "{\"step\":" + std::to_string(step) +
                         ",\"id\":" + std::to_string(vessels_[i].id) + "}");
        vessels_.erase(vessels_.begin() + static_cast<long>(i));
        index_.erase(vessel);
        for (size_t k = i; k < vessels_.size(); ++k) index_[vessels_[k].handle] = k;
        return;
    }
}

void Recorder::Sound(long long step, const sim::SoundReport& report) {
    Tracked* t = Find(report.vessel);
    if (!t || report.wave < 1) return;
    if (report.action == sim::SoundReport::Load) WriteWave(report.file);
    StartRecord(kSound);
    Bytes& b = out_;
    b.Varint(static_cast<uint64_t>(step));
    b.Varint(t->id);
    b.Varint(static_cast<uint64_t>(report.wave));
    b.U8(static_cast<uint8_t>(report.action));
    switch (report.action) {
        case sim::SoundReport::Load:
            b.Str(report.file);
            break;
        case sim::SoundReport::Play:
            b.Varint(static_cast<uint64_t>(report.mode < 0 ? 0 : report.mode));
            b.Zigzag(report.volume);
            b.Zigzag(report.frequency);
            break;
        case sim::SoundReport::Level:
            b.Zigzag(report.volume);
            b.Zigzag(report.frequency);
            break;
        case sim::SoundReport::Stop:
            b.U8(report.reported ? 1 : 0);
            break;
    }
    EndRecord();
}

void Recorder::ReadCrew(long long step, sim::World& world, Tracked& t, bool always) {
    std::vector<std::string> crew;
    for (const std::string& line : world.SaveLines(t.handle)) {
        if (line.compare(0, std::strlen(kCrewTag), kCrewTag) == 0) {
            crew.push_back(line.substr(std::strlen(kCrewTag)));
        }
    }
    if (!always && crew == t.crew) return;
    t.crew = crew;
    std::string j =
        "{\"step\":" + std::to_string(step) + ",\"id\":" + std::to_string(t.id) + ",\"members\":[";
    for (size_t i = 0; i < crew.size(); ++i) {
        if (i) j += ",";
        j += runner::JsonQuote(crew[i]);
    }
    Write(kCrew, j + "]}");
}

void Recorder::Moment(long long step, sim::World& world) {
    OBJHANDLE focus = world.Focus();
    Tracked* focused = focus ? Find(focus) : nullptr;
    const int64_t focusId = focused ? static_cast<int64_t>(focused->id) : -1;
    if (focusId != focusId_) {
        focusId_ = focusId;
        Write(kFocus,
              "{\"step\":" + std::to_string(step) + ",\"id\":" + std::to_string(focusId) + "}");
    }

    frame_.Clear();
    size_t entries = 0;
    sim::VesselPose& pose = pose_;
    for (Tracked& t : vessels_) {
        if (!sim::ReadVesselPose(t.handle, &pose)) continue;
        if (pose.animations.size() != t.animations || pose.components != t.components ||
            pose.meshes != t.meshes) {
            Define(step, t);
        }
        if (t.fresh || pose.emptyMass != t.crewMass) {
            ReadCrew(step, world, t, t.fresh);
            t.crewMass = pose.emptyMass;
        }
        if (WriteEntry(t, pose)) ++entries;
    }
    if (entries == 0) return;
    StartRecord(kFrame);
    out_.Varint(static_cast<uint64_t>(step));
    out_.Varint(entries);
    out_.Append(frame_.Begin(), frame_.Size());
    EndRecord();
}

// A vessel's frame entry: what changed since its last one. False when nothing did.
bool Recorder::WriteEntry(Tracked& t, const sim::VesselPose& pose) {
    const float airspeed = static_cast<float>(pose.airspeed);
    const float mass = static_cast<float>(pose.mass);
    const float emptyMass = static_cast<float>(pose.emptyMass);
    // The animation states that changed: all of them in a vessel's first entry, and those of
    // animations it did not have before.
    std::vector<double>& last = t.last.animations;
    const size_t states = pose.animations.size();
    const size_t known = t.fresh ? 0 : std::min(last.size(), states);
    changed_.clear();
    for (size_t i = 0; i < known; ++i) {
        if (pose.animations[i] != last[i]) changed_.push_back(i);
    }
    for (size_t i = known; i < states; ++i) changed_.push_back(i);
    uint8_t mask = kFrameAll;
    if (!t.fresh) {
        mask = 0;
        if (!SameVector(pose.pos, t.last.pos)) mask |= kFramePosition;
        if (!SameMatrix(pose.rot, t.last.rot)) mask |= kFrameAttitude;
        if (!changed_.empty() || states != last.size()) mask |= kFrameAnimations;
        if (airspeed != t.lastAirspeed) mask |= kFrameAirspeed;
        if (mass != t.lastMass || emptyMass != t.lastEmptyMass) mask |= kFrameMass;
    }
    if (mask == 0) return false;
    frame_.Reserve(kMaxEntry + changed_.size() * (Bytes::kMaxVarint + 8));
    frame_.Varint(t.id);
    frame_.U8(mask);
    if (mask & kFramePosition) {
        frame_.F64(pose.pos.x);
        frame_.F64(pose.pos.y);
        frame_.F64(pose.pos.z);
        t.last.pos = pose.pos;
    }
    if (mask & kFrameAttitude) {
        float q[4];
        Quaternion(pose.rot, q);
        for (float v : q) frame_.F32(v);
        t.last.rot = pose.rot;
    }
    if (mask & kFrameAnimations) {
        last.resize(states);
        frame_.Varint(changed_.size());
        for (size_t i : changed_) {
            frame_.Varint(i);
            frame_.F64(pose.animations[i]);
            last[i] = pose.animations[i];
        }
    }
    if (mask & kFrameAirspeed) frame_.F32(airspeed);
    if (mask & kFrameMass) {
        frame_.F32(mass);
        frame_.F32(emptyMass);
    }
    t.fresh = false;
    t.lastAirspeed = airspeed;
    t.lastMass = mass;
    t.lastEmptyMass = emptyMass;
    return true;
}

bool Recorder::End(long long step, sim::World& world, int status, std::string* error) {
    Write(kEnd,
          "{\"step\":" + std::to_string(step) + ",\"status\":" + std::to_string(status) + "}");
    Flush();
    if (settings_.stream) return true;
    file_.flush();
    file_.close();
    if (!file_) {
        *error = "cannot write the recording " + settings_.path;
        return false;
    }
    return true;
}

}  // namespace record
