#include "sim/record/recorder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "sim/runner/text.h"
#include "sim/text_forms.h"

namespace record {

namespace {

// Numbers' text, appended in place (a class's components hold hundreds of them): the shortest
// text that reads back as the same double (a negative zero as 0); JSON has no infinities or NaN.
void AddNum(std::string* j, double v) {
    if (!std::isfinite(v)) {
        *j += "null";
    } else if (v == 0) {
        *j += '0';
    } else {
        *j += sim::ExactDecimal(v);
    }
}
void AddInt(std::string* j, long long v) {
    *j += std::to_string(v);
}
void AddVec(std::string* j, const VECTOR3& v) {
    *j += '[';
    AddNum(j, v.x);
    *j += ',';
    AddNum(j, v.y);
    *j += ',';
    AddNum(j, v.z);
    *j += ']';
}

std::string Num(double v) {
    std::string j;
    AddNum(&j, v);
    return j;
}

std::string Vec(const VECTOR3& v) {
    std::string j;
    AddVec(&j, v);
    return j;
}

std::string BaseName(const std::string& path) {
    // Either kind of slash ends a directory, whatever the platform: "a\b/c.scn" gives "c.scn".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The space belongs to the tag: a longer word with the same beginning does not match, and what
// ReadCrew keeps begins right after it.
const char* const kCrewTag = "UMMUCREW ";

std::string ComponentsText(const std::vector<sim::ComponentInfo>& components) {
    std::string j = "[";
    for (size_t i = 0; i < components.size(); ++i) {
        const sim::ComponentInfo& c = components[i];
        if (i) j += ',';
        j += "{\"animation\":";
        AddInt(&j, c.animation);
        j += ",\"state0\":";
        AddNum(&j, c.state0);
        j += ",\"state1\":";
        AddNum(&j, c.state1);
        j += ",\"parent\":";
        AddInt(&j, c.parent);
        j += ",\"type\":";
        j += c.type == sim::ComponentInfo::Rotate      ? "\"rotate\""
             : c.type == sim::ComponentInfo::Translate ? "\"translate\""
                                                       : "\"none\"";
        j += ",\"mesh\":";
        AddInt(&j, c.mesh);
        j += ",\"groups\":[";
        for (size_t g = 0; g < c.groups.size(); ++g) {
            if (g) j += ',';
            AddInt(&j, c.groups[g]);
        }
        j += ']';
        if (c.type == sim::ComponentInfo::Rotate) {
            j += ",\"ref\":";
            AddVec(&j, c.ref);
            j += ",\"axis\":";
            AddVec(&j, c.axis);
            j += ",\"angle\":";
            AddNum(&j, c.angle);
        } else if (c.type == sim::ComponentInfo::Translate) {
            j += ",\"shift\":";
            AddVec(&j, c.shift);
        }
        j += '}';
    }
    return j + "]";
}

bool SameComponents(const std::vector<sim::ComponentInfo>& a,
                    const std::vector<sim::ComponentInfo>& b) {
    const auto same = [](const VECTOR3& x, const VECTOR3& y) {
        return x.x == y.x && x.y == y.y && x.z == y.z;
    };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const sim::ComponentInfo &x = a[i], &y = b[i];
        if (x.animation != y.animation || x.state0 != y.state0 || x.state1 != y.state1 ||
            x.parent != y.parent || x.type != y.type || x.mesh != y.mesh || x.groups != y.groups ||
            !same(x.ref, y.ref) || !same(x.axis, y.axis) || x.angle != y.angle ||
            !same(x.shift, y.shift)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Recorder::Recorder(const RecorderSettings& settings)
    : settings_(settings),
      pipe_([this](const Bytes& messages) { encoder_.Take(messages); }, Pipe::kPieceSize,
            [this] { encoder_.Quiet(); }) {}

Recorder::~Recorder() = default;

bool Recorder::Open(std::string* error) {
    if (opened_) return true;
    if (settings_.stream) {
        encoder_.ToStream(settings_.stream, settings_.assets.get());
        opened_ = true;
        return true;
    }
    // Appending creates a missing file and leaves an old one whole: emptying a large old file
    // takes the system a while, which the encoder does on its thread.
    std::FILE* probe = std::fopen(settings_.path.c_str(), "ab");
    if (!probe) {
        *error = "cannot write the recording " + settings_.path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(probe);
    // Room for the messages staged at once, made once (grown step by step, each new room would
    // be new pages for the system to give).
    pending_.Reserve(kStageSize + kStageSize / 4);
    encoder_.ToFile(settings_.path);
    pipe_.Flush();  // the encoder's thread empties the file while the run loads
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
    // A stream for warnings that the owner has set is kept.
    if (!settings_.warnings) settings_.warnings = start.err;
    return Open(error);
}

void Recorder::Warn(const std::string& text) {
    if (settings_.warnings) *settings_.warnings << "kestrex-sim: recording: " << text << "\n";
}

void Recorder::WarnFromEncoder() {
    // While the pipe runs, a file's encoder is at work on the other thread, so for a file this is
    // called only after Close has joined it.
    for (const std::string& w : encoder_.TakeWarnings()) Warn(w);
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

// A live page's stream takes the messages as they come (a frame's all at once); a file's encoder
// takes them in large pieces, on its own thread, copied out of pending_ (which stays in this
// core's cache) a few kilobytes at a time.
void Recorder::SendNow() {
    if (settings_.stream) {
        if (inFrame_) return;
        encoder_.Take(pending_);
        pending_.Clear();
        WarnFromEncoder();
    } else if (pending_.Size() >= kStageSize) {
        pipe_.Append(pending_);
        pending_.Clear();
        // Asked here, not at every step: the encoder's thread writes beside the answer.
        SayFailure();
    }
}

void Recorder::Begin(sim::World& world) {
    std::string description;
    for (size_t i = 0; i < settings_.description.size(); ++i) {
        if (i) description += "\n";
        description += settings_.description[i];
    }
    // Only the file names of the scenario and the script go into the recording, not their
    // directories.
    Write(kHeader, "{\"format\":\"kestrex-recording\",\"version\":" + std::to_string(kVersion) +
                       ",\"dt\":" + Num(settings_.dt) +
                       ",\"seed\":" + std::to_string(settings_.seed) +
                       ",\"scenario\":" + runner::JsonQuote(BaseName(settings_.scenario)) +
                       ",\"script\":" + runner::JsonQuote(BaseName(settings_.script)) +
                       ",\"description\":" + runner::JsonQuote(description) + "}");
    // Define asks this world for a vessel's name and class; without it, it falls back on a default
    // VesselState.
    world_ = &world;
}

void Recorder::Line(long long step, const std::string& text) {
    Write(kLine,
          "{\"step\":" + std::to_string(step) + ",\"text\":" + runner::JsonQuote(text) + "}");
}

void Recorder::InputCarriedOut(long long step, const std::string& words) {
    Write(kInput,
          "{\"step\":" + std::to_string(step) + ",\"input\":" + runner::JsonQuote(words) + "}");
}

Recorder::Tracked* Recorder::Find(OBJHANDLE vessel) {
    const auto it = index_.find(vessel);
    return it == index_.end() ? nullptr : &vessels_[it->second];
}

// The encoder reads the file and makes its record (a file's encoder on its own thread).
void Recorder::WriteMesh(const std::string& name) {
    if (!meshes_.insert(name).second) return;
    const std::string path = sim::FindRootFile(settings_.root, "Meshes/" + name + ".msh");
    if (path.empty()) return;  // the host has warned already
    Messages::File(&pending_, kMessageMesh, name, path);
    Send();
}

void Recorder::WriteWave(const std::string& file) {
    if (!waves_.insert(file).second) return;
    const std::string path = sim::FindRootFile(settings_.root, file);
    if (path.empty()) {
        Warn("cannot read the wave " + file + "; it stays silent");
        return;
    }
    Messages::File(&pending_, kMessageWave, file, path);
    Send();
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
    j += "],\"animations\":" + std::to_string(pose.animations.size()) + ",\"components\":";
    // Vessels of a class mostly have the same components: their text, slow to make for its
    // exact numbers, is made once for them.
    Components& kept = components_[state.className];
    if (kept.text.empty() || !SameComponents(kept.list, components)) {
        kept.list = components;
        kept.text = ComponentsText(components);
    }
    j += kept.text;
    j += "}";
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
    Messages::Vessel(&pending_, vessel, vessels_.back().id);
    Define(step, vessels_.back());
}

void Recorder::VesselDeleted(long long step, OBJHANDLE vessel) {
    for (size_t i = 0; i < vessels_.size(); ++i) {
        if (vessels_[i].handle != vessel) continue;
        if (focusId_ == static_cast<int64_t>(vessels_[i].id)) focusId_ = -1;
        focus_ = nullptr;  // its handle may come back as another vessel's
        Write(kGone, "{\"step\":" + std::to_string(step) +
                         ",\"id\":" + std::to_string(vessels_[i].id) + "}");
        Messages::Forget(&pending_, vessel, vessels_[i].id);
        vessels_.erase(vessels_.begin() + static_cast<long>(i));
        index_.erase(vessel);
        for (size_t k = i; k < vessels_.size(); ++k) index_[vessels_[k].handle] = k;
        return;
    }
}

void Recorder::Sound(long long step, const sim::SoundReport& report) {
    // Whose sound it is the encoder knows: it drops a sound of a vessel not recorded, and one of
    // a wave below 1, as a load does here.
    if (report.action == sim::SoundReport::Load) return WaveLoaded(step, report);
    Messages::Sound(&pending_, step, report);
    Send();
}

void Recorder::WaveLoaded(long long step, const sim::SoundReport& report) {
    if (!Find(report.vessel) || report.wave < 1) return;
    WriteWave(report.file);
    Messages::Sound(&pending_, step, report, &report.file);
    Send();
}

void Recorder::ReadCrew(long long step, sim::World& world, Tracked& t, bool always) {
    std::vector<std::string> crew;
    for (const std::string& line : world.SaveLines(t.handle)) {
        if (line.compare(0, std::strlen(kCrewTag), kCrewTag) == 0) {
            crew.push_back(line.substr(std::strlen(kCrewTag)));
        }
    }
    // `always` is for the first reading: an empty crew equals the empty list a new vessel starts
    // with, and would otherwise never be written.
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

void Recorder::SayFailure() {
    if (failureSaid_ || !encoder_.HasFailed()) return;
    std::string why;
    encoder_.Failed(&why);
    failureSaid_ = true;
    if (settings_.warnings) {
        *settings_.warnings << "kestrex-sim: cannot write the recording " << settings_.path << ": "
                            << why << "\n";
    }
}

void Recorder::FocusMoved(long long step, OBJHANDLE focus) {
    Tracked* focused = focus ? Find(focus) : nullptr;
    const int64_t focusId = focused ? static_cast<int64_t>(focused->id) : -1;
    focus_ = focused ? focus : nullptr;
    if (focusId != focusId_) {
        focusId_ = focusId;
        Write(kFocus,
              "{\"step\":" + std::to_string(step) + ",\"id\":" + std::to_string(focusId) + "}");
    }
}

Snapshot* Recorder::SnapAgain(Tracked& t, size_t at, size_t states) {
    pending_.Truncate(at);
    Snapshot* s = Messages::Snap(&pending_, states);
    sim::ReadVesselMotion(t.handle, &s->motion, Messages::States(s), states);
    return s;
}

void Recorder::Changed(long long step, sim::World& world, Tracked& t, bool define,
                       double emptyMass) {
    if (define) Define(step, t);
    if (!t.seen || emptyMass != t.crewMass) {
        ReadCrew(step, world, t, !t.seen);
        t.crewMass = emptyMass;
        t.seen = true;
    }
}

// Made at every step: what is rare (a new focus, a vessel's new definition or crew) is done
// elsewhere, so that this stays short.
void Recorder::Moment(long long step, sim::World& world) {
    const OBJHANDLE focus = world.Focus();
    if (focus != focus_ || !focus) FocusMoved(step, focus);

    // A snapshot of every vessel, made in place; the encoder writes what changed.
    Messages::FrameStart(&pending_, step);
    inFrame_ = true;
    for (Tracked& t : vessels_) {
        // Read with room for the states the vessel had when last defined.
        const size_t at = pending_.Size();
        const size_t room = t.animations;
        Snapshot* s = Messages::Snap(&pending_, room);
        if (!sim::ReadVesselMotion(t.handle, &s->motion, Messages::States(s), room)) {
            pending_.Truncate(at);
            continue;
        }
        if (s->motion.animations != room) s = SnapAgain(t, at, s->motion.animations);
        s->id = t.id;
        // Read before s moves (as the buffer is handed on, or records follow).
        const bool define = s->motion.animations != t.animations ||
                            s->motion.components != t.components || s->motion.meshes != t.meshes;
        const double emptyMass = s->motion.emptyMass;
        Send();
        if (define || !t.seen || emptyMass != t.crewMass) {
            Changed(step, world, t, define, emptyMass);
        }
    }
    Messages::FrameEnd(&pending_);
    inFrame_ = false;
    Send();
}

bool Recorder::End(long long step, sim::World& world, int status, std::string* error) {
    Write(kEnd,
          "{\"step\":" + std::to_string(step) + ",\"status\":" + std::to_string(status) + "}");
    if (settings_.stream) return true;
    pipe_.Append(pending_);
    pending_.Clear();
    pipe_.Close();
    WarnFromEncoder();
    if (!encoder_.Finish()) {
        std::string why;
        encoder_.Failed(&why);
        // Said already while the run went on, the failure is not said again.
        *error = failureSaid_ && settings_.warnings
                     ? std::string()
                     : "cannot write the recording " + settings_.path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace record
