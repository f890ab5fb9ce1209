#include "sim/record/recorder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "sim/record/mesh_file.h"
#include "sim/runner/files.h"
#include "sim/runner/text.h"
#include "sim/text_forms.h"

namespace record {

namespace {

// The shortest text that reads back as the same double (a negative zero as 0); JSON has no
// infinities or NaN.
std::string Num(double v) {
    if (!std::isfinite(v)) return "null";
    return v == 0 ? "0" : sim::ExactDecimal(v);
}

std::string Vec(const VECTOR3& v) {
    return "[" + Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + "]";
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* const kCrewTag = "UMMUCREW ";

}  // namespace

Recorder::Recorder(const RecorderSettings& settings)
    : settings_(settings), pipe_([this](const Bytes& messages) { encoder_.Take(messages); }) {}

Recorder::~Recorder() = default;

bool Recorder::Open(std::string* error) {
    if (opened_) return true;
    if (settings_.stream) {
        encoder_.ToStream(settings_.stream);
        opened_ = true;
        return true;
    }
    // Appending creates a missing file and leaves an old one whole: emptying a large old file
    // takes the system a while, which the encoder does on its thread.
    std::FILE* probe = std::fopen(settings_.path.c_str(), "ab");
    if (!probe) {
        *error = "cannot write the recording " + settings_.path;
        return false;
    }
    std::fclose(probe);
    encoder_.ToFile(settings_.path);
    pipe_.Send(&pending_);  // the encoder's thread empties the file while the run loads
    opened_ = true;
    return true;
}

bool Recorder::Start(const runner::RunStart& start, std::string* error) {
    if (opened_) return true;  // opened by its owner with settings of its own
    settings_.root = start.root;
    settings_.dt = start.dt;
    settings_.seed = start.seed;
    settings_.scenario = start.scenario;
    settings_.script = start.script;
    settings_.description = start.description;
    if (!settings_.warnings) settings_.warnings = start.err;
    return Open(error);
}

void Recorder::Warn(const std::string& text) {
    if (settings_.warnings) *settings_.warnings << "kestrex-sim: recording: " << text << "\n";
}

void Recorder::Write(Kind kind, const std::string& payload) {
    StartRecord(kind);
    pending_.Raw(payload);
    EndRecord();
}

void Recorder::StartRecord(Kind kind) {
    Messages::Start(&pending_, kind, &open_);
}

void Recorder::EndRecord() {
    Messages::End(&pending_, open_);
    Send();
}

// A live page's stream takes each message as it comes; a file's encoder takes them in large
// pieces, on its own thread.
void Recorder::Send() {
    if (settings_.stream) {
        encoder_.Take(pending_);
        pending_.Clear();
    } else if (pending_.Size() >= kPieceSize) {
        pipe_.Send(&pending_);
    }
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
    // Vessels step, and so make their sounds, in the order they were created: the one after the
    // last found is the likely one, and the first after the last.
    const size_t n = vessels_.size();
    if (hint_ + 1 < n && vessels_[hint_ + 1].handle == vessel) return &vessels_[++hint_];
    if (hint_ < n && vessels_[hint_].handle == vessel) return &vessels_[hint_];
    if (n && vessels_[0].handle == vessel) return &vessels_[hint_ = 0];
    const auto it = index_.find(vessel);
    if (it != index_.end()) hint_ = it->second;
    return it == index_.end() ? nullptr : &vessels_[it->second];
}

template <class Make>
void Recorder::WriteAsset(std::map<std::string, std::string>* cache, const std::string& key,
                          Make make) {
    if (cache) {
        const auto kept = cache->find(key);
        if (kept != cache->end()) {
            pending_.Raw(kept->second);
            if (!kept->second.empty()) Send();
            return;
        }
    }
    const size_t from = pending_.Size();
    const bool made = make();
    if (cache) {
        (*cache)[key] = made ? std::string(pending_.Begin() + from, pending_.Size() - from) : "";
    }
    if (made) Send();
}

void Recorder::WriteMesh(const std::string& name) {
    if (!meshes_.insert(name).second) return;
    WriteAsset(settings_.assets ? &settings_.assets->meshes : nullptr, name, [&] {
        const std::string path = sim::FindRootFile(settings_.root, "Meshes/" + name + ".msh");
        std::string text, why;
        MeshData mesh;
        if (path.empty()) return false;  // the host has warned already
        if (!runner::ReadFileBytes(path, &text, &why)) {
            Warn("mesh " + name + ": cannot read it: " + why + "; it is drawn as a box");
            return false;
        }
        if (!ParseMeshFile(text, &mesh, &why)) {
            Warn("mesh " + name + ": " + why + "; it is drawn as a box");
            return false;
        }
        StartRecord(kMesh);
        Bytes& b = pending_;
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
        Messages::End(&pending_, open_);
        return true;
    });
}

void Recorder::WriteWave(const std::string& file) {
    if (!waves_.insert(file).second) return;
    WriteAsset(settings_.assets ? &settings_.assets->waves : nullptr, file, [&] {
        const std::string path = sim::FindRootFile(settings_.root, file);
        std::string bytes, why;
        if (path.empty() || !runner::ReadFileBytes(path, &bytes, &why)) {
            Warn("cannot read the wave " + file + "; it stays silent");
            return false;
        }
        StartRecord(kWave);
        pending_.Str(file);
        pending_.Varint(bytes.size());
        pending_.Raw(bytes);
        Messages::End(&pending_, open_);
        return true;
    });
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
    vessels_.emplace_back();
    vessels_.back().handle = vessel;
    vessels_.back().id = nextId_++;
    Define(step, vessels_.back());
}

void Recorder::VesselDeleted(long long step, OBJHANDLE vessel) {
    for (size_t i = 0; i < vessels_.size(); ++i) {
        if (vessels_[i].handle != vessel) continue;
        if (focusId_ == static_cast<int64_t>(vessels_[i].id)) focusId_ = -1;
        Write(kGone, "{\"step\":" + std::to_string(step) +
                         ",\"id\":" + std::to_string(vessels_[i].id) + "}");
        Messages::Forget(&pending_, vessels_[i].id);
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
    const bool load = report.action == sim::SoundReport::Load;
    const SoundMessage m{step,
                         t->id,
                         report.wave,
                         static_cast<int32_t>(report.action),
                         report.mode,
                         report.volume,
                         report.frequency,
                         report.reported ? 1 : 0,
                         load ? report.file.size() : 0};
    Messages::Sound(&pending_, m, report.file);
    Send();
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

    // A snapshot of every vessel; the encoder writes what changed.
    frame_.Clear();
    uint64_t count = 0;
    sim::VesselPose& pose = pose_;
    for (Tracked& t : vessels_) {
        if (!sim::ReadVesselPose(t.handle, &pose)) continue;
        if (pose.animations.size() != t.animations || pose.components != t.components ||
            pose.meshes != t.meshes) {
            Define(step, t);
        }
        if (!t.seen || pose.emptyMass != t.crewMass) {
            ReadCrew(step, world, t, !t.seen);
            t.crewMass = pose.emptyMass;
            t.seen = true;
        }
        const Snapshot s{t.id,
                         pose.pos,
                         pose.rot,
                         pose.airspeed,
                         pose.mass,
                         pose.emptyMass,
                         pose.animations.size()};
        Messages::Snap(&frame_, s, pose.animations.data());
        ++count;
    }
    Messages::Frame(&pending_, step, count, frame_);
    Send();
}

bool Recorder::End(long long step, sim::World& world, int status, std::string* error) {
    Write(kEnd,
          "{\"step\":" + std::to_string(step) + ",\"status\":" + std::to_string(status) + "}");
    if (settings_.stream) return true;
    pipe_.Send(&pending_);
    pipe_.Close();
    if (!encoder_.Finish()) {
        *error = "cannot write the recording " + settings_.path;
        return false;
    }
    return true;
}

}  // namespace record
