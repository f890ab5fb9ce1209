#include "sim/record/encoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "sim/record/mesh_file.h"
#include "sim/runner/files.h"

namespace record {

namespace {

// Flushed to the file once this much has gathered: little enough that what is left to write
// when the run ends is quickly written.
const size_t kOutSize = 1 << 16;
// The longest wave file a recording carries; a longer one stays silent on the page.
const size_t kMaxWaveFileBytes = size_t{64} << 20;

// The unit quaternion (x, y, z, w) of a rotation matrix (Shepperd's method).
void Quaternion(const MATRIX3& m, float q[4]) {
    // The branch taken divides by a component that is well away from zero. A half turn about x has
    // the diagonal (1, -1, -1) and so trace -1: the first formula would divide by sqrt(0), while
    // the second gets s = 2 * sqrt(4) = 4, x = 1 and w = 0.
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
    // The matrix may be slightly off a pure rotation through rounding; scaling to length 1 keeps
    // that out of the result.
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    q[0] = static_cast<float>(x / n);
    q[1] = static_cast<float>(y / n);
    q[2] = static_cast<float>(z / n);
    q[3] = static_cast<float>(w / n);
}

// Compares bits, so 0 and -0 count as different; that costs at most one needless attitude.
bool SameMatrix(const MATRIX3& a, const MATRIX3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameVector(const VECTOR3& a, const VECTOR3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Copied because the numbers in a batch need not be aligned; they are in the machine's own byte
// order.
uint64_t ReadU64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

void Encoder::Take(const Bytes& messages) {
    const char* p = messages.Begin();
    const char* const end = p + messages.Size();
    while (p < end) {
        switch (static_cast<uint8_t>(*p++)) {
            case kMessageRecord: {
                uint32_t size = 0;
                for (int i = 0; i < 4; ++i)
                    size |= static_cast<uint32_t>(static_cast<uint8_t>(p[1 + i])) << (8 * i);
                out_.Append(p, kRecordHeaderSize + size);
                p += kRecordHeaderSize + size;
                break;
            }
            case kMessageFrame:
                frameStep_ = ReadU64(p);
                p += 8;
                entries_.Clear();
                frameEntries_ = 0;
                lastId_ = -1;
                break;
            case kMessageSnapshot:
                p = Snap(p);
                break;
            case kMessageFrameEnd:
                EndFrame();
                break;
            case kMessageSound:
                p = Sound(p);
                break;
            case kMessageVessel:
                ids_[ReadU64(p)] = ReadU64(p + 8);
                p += 16;
                break;
            case kMessageForget: {
                const uint64_t id = ReadU64(p + 8);
                if (id < last_.size()) last_[id] = Last();
                const auto it = ids_.find(ReadU64(p));
                if (it != ids_.end() && it->second == id) ids_.erase(it);
                p += 16;
                break;
            }
            case kMessageMesh:
            case kMessageWave:
                p = File(p, end, static_cast<Message>(p[-1]));
                break;
        }
    }
    Put();
}

const char* Encoder::Snap(const char* p) {
    p += 1 + static_cast<uint8_t>(*p);  // the padding
    // Copied out: in a piece a snapshot may lie anywhere.
    Snapshot s;
    std::memcpy(&s, p, sizeof s);
    p += sizeof s;
    const size_t n = s.motion.animations;
    states_.resize(n);
    if (n) std::memcpy(states_.data(), p, n * sizeof(double));
    if (Entry(s, states_.data())) ++frameEntries_;
    return p + n * sizeof(double);
}

void Encoder::EndFrame() {
    if (!frameEntries_) return;
    const size_t at = out_.StartRecord(kFrame);
    out_.Varint(frameStep_);
    out_.Varint(frameEntries_);
    out_.Append(entries_.Begin(), entries_.Size());
    out_.EndRecord(at);
}

const char* Encoder::Sound(const char* p) {
    SoundMessage m;
    std::memcpy(&m, p, sizeof m);
    p += sizeof m;
    // A vessel's that is not recorded, or a wave it cannot be given, is no record.
    const auto vessel = ids_.find(m.vessel);
    if (vessel == ids_.end() || m.wave < 1) return p + m.fileSize;
    Bytes& b = out_;
    const size_t at = b.StartRecord(kSound);
    b.Varint(static_cast<uint64_t>(m.step));
    b.Varint(vessel->second);
    b.Varint(static_cast<uint64_t>(m.wave));
    b.U8(static_cast<uint8_t>(m.action));
    switch (m.action) {
        case kSoundLoad:
            b.Varint(m.fileSize);
            b.Append(p, m.fileSize);
            break;
        case kSoundPlay:
            b.Varint(static_cast<uint64_t>(m.mode < 0 ? 0 : m.mode));
            b.Zigzag(m.volume);
            b.Zigzag(m.frequency);
            break;
        case kSoundLevel:
            b.Zigzag(m.volume);
            b.Zigzag(m.frequency);
            break;
        case kSoundStop:
            b.U8(m.reported ? 1 : 0);
            break;
    }
    b.EndRecord(at);
    return p + m.fileSize;
}

// Reading and parsing a mesh takes far longer than a step: done here, beside the run, and for
// streams that share their records, once in all.
const char* Encoder::File(const char* p, const char* end, Message kind) {
    Reader in(p, static_cast<size_t>(end - p));
    const std::string name = in.Str(), path = in.Str();
    p = end - in.Left();
    std::map<std::string, std::string>* kept =
        assets_ ? (kind == kMessageWave ? &assets_->waves : &assets_->meshes) : nullptr;
    // A kept empty string marks a file that failed: it adds nothing here and gives no second
    // warning.
    if (kept) {
        const auto found = kept->find(name);
        if (found != kept->end()) {
            out_.Raw(found->second);
            return p;
        }
    }
    // An offset, not a pointer, since out_ may move as it grows.
    const size_t from = out_.Size();
    const bool made = MakeFile(name, path, kind);
    if (kept) (*kept)[name] = made ? std::string(out_.Begin() + from, out_.Size() - from) : "";
    return p;
}

// Reads and parses before it starts a record, so a failure leaves out_ untouched and gives a
// warning instead.
bool Encoder::MakeFile(const std::string& name, const std::string& path, Message kind) {
    std::string bytes, why;
    if (kind == kMessageWave) {
        if (!runner::ReadFileBytes(path, kMaxWaveFileBytes, &bytes, &why)) {
            warnings_.push_back("cannot read the wave " + name + "; it stays silent");
            return false;
        }
        const size_t at = out_.StartRecord(kWave);
        out_.Str(name);
        out_.Varint(bytes.size());
        out_.Raw(bytes);
        out_.EndRecord(at);
        return true;
    }
    MeshData mesh;
    if (!runner::ReadFileBytes(path, kMaxMeshFileBytes, &bytes, &why)) {
        warnings_.push_back("mesh " + name + ": cannot read it: " + why + "; it is drawn as a box");
        return false;
    }
    if (!ParseMeshFile(bytes, &mesh, &why)) {
        warnings_.push_back("mesh " + name + ": " + why + "; it is drawn as a box");
        return false;
    }
    Bytes& b = out_;
    const size_t at = b.StartRecord(kMesh);
    b.Str(name);
    b.Varint(mesh.groups.size());
    for (const MeshGroup& g : mesh.groups) {
        b.Str(g.label);
        for (float c : g.color) b.F32(c);
        b.U8(static_cast<uint8_t>((g.glow ? 1 : 0) | (g.glass ? 2 : 0)));
        // Six floats make a vertex and three indices a triangle: 24 floats and 6 indices are
        // written as 4 and 2, and take 4 * 30 = 120 bytes.
        b.Varint(g.vertices.size() / 6);
        b.Varint(g.indices.size() / 3);
        b.Reserve(4 * (g.vertices.size() + g.indices.size()));
        for (float v : g.vertices) b.F32(v);
        for (uint32_t i : g.indices) b.U32(i);
    }
    b.EndRecord(at);
    return true;
}

bool Encoder::Entry(const Snapshot& s, const double* now) {
    if (s.id >= last_.size()) last_.resize(s.id + 1);
    Last& t = last_[s.id];
    const sim::VesselMotion& m = s.motion;
    // The airspeed as the host gives it (sim::detail::Length): the same operations, the same bits.
    const VECTOR3& v = m.vel;
    const float airspeed = static_cast<float>(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    const float mass = m.mass;
    const float emptyMass = static_cast<float>(m.emptyMass);
    // The animation states that changed: all of them in a vessel's first entry, and those of
    // animations it did not have before.
    std::vector<double>& last = t.animations;
    const size_t states = m.animations;
    const size_t known = t.fresh ? 0 : std::min(last.size(), states);
    changed_.clear();
    for (size_t i = 0; i < known; ++i) {
        if (now[i] != last[i]) changed_.push_back(i);
    }
    for (size_t i = known; i < states; ++i) changed_.push_back(i);
    uint8_t mask = kFrameAll;
    if (!t.fresh) {
        mask = 0;
        if (!SameVector(m.pos, t.pos)) mask |= kFramePosition;
        if (!SameMatrix(m.rot, t.rot)) mask |= kFrameAttitude;
        if (!changed_.empty() || states != last.size()) mask |= kFrameAnimations;
        if (airspeed != t.airspeed) mask |= kFrameAirspeed;
        if (mass != t.mass || emptyMass != t.emptyMass) mask |= kFrameMass;
    }
    if (mask == 0) return false;
    Bytes& b = entries_;
    // Entries come in the order of ids: each id is written as its step from the one before.
    const int64_t id = static_cast<int64_t>(s.id);
    b.Zigzag(id - lastId_ - 1);
    lastId_ = id;
    b.U8(mask);
    if (mask & kFramePosition) {
        Put64(t.position[0], m.pos.x);
        Put64(t.position[1], m.pos.y);
        Put64(t.position[2], m.pos.z);
        t.pos = m.pos;
    }
    if (mask & kFrameAttitude) {
        float q[4];
        Quaternion(m.rot, q);
        for (int k = 0; k < 4; ++k) Put32(t.attitude[k], q[k]);
        t.rot = m.rot;
    }
    if (mask & kFrameAnimations) {
        last.resize(states);
        if (t.states.size() < states) t.states.resize(states);
        b.Varint(changed_.size());
        for (size_t i : changed_) {
            b.Varint(i);
            Put64(t.states[i], now[i]);
            last[i] = now[i];
        }
    }
    if (mask & kFrameAirspeed) Put32(t.speed, airspeed);
    if (mask & kFrameMass) {
        Put32(t.masses[0], mass);
        Put32(t.masses[1], emptyMass);
    }
    t.fresh = false;
    t.airspeed = airspeed;
    t.mass = mass;
    t.emptyMass = emptyMass;
    return true;
}

// Hands the bytes gathered on: to the stream at once, to the file in large pieces.
void Encoder::Put() {
    if (stream_) {
        stream_->append(out_.Begin(), out_.Size());
        out_.Clear();
        return;
    }
    // The first bytes go out at once, so that a file that cannot be written (a full disk) is
    // known while the run goes on, not at its end.
    const bool first = !opened_;
    if (!opened_) OpenFile();
    if (out_.Size() < kOutSize && !first) return;
    WriteOut();
}

void Encoder::Quiet() {
    if (stream_ || !opened_) return;
    WriteOut();
}

// A file system may write a file emptied by truncation out whole when it is closed (ext4 does,
// for programs that rewrite a file in place): closing a recording written over an old one then
// waited for all of it to be sent to the disk. So an old regular file is cut to its first byte,
// which the first write covers (or, when nothing is written, cut to nothing at the end).
void Encoder::OpenFile() {
    opened_ = true;
#ifdef __linux__
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        keptByte_ = ::ftruncate(fd, 1) == 0;
        if (!keptByte_ && ::ftruncate(fd, 0) != 0) Fail();
    }
    file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file_ && fd >= 0) ::close(fd);
#else
    file_ = std::fopen(path_.c_str(), "wb");
#endif
    if (!file_) {
        Fail();
        return;
    }
    // Unbuffered: the bytes come in large pieces already.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

void Encoder::WriteOut() {
    const size_t size = out_.Size();
    if (!failed_ && file_ && size) {
        if (std::fwrite(out_.Begin(), 1, size, file_) == size) {
            written_ += size;
        } else {
            Fail();
        }
    }
    out_.Clear();
}

bool Encoder::Finish() {
    if (stream_) return true;
    if (!opened_) OpenFile();
    WriteOut();
#ifdef __linux__
    if (file_ && keptByte_ && written_ == 0 && ::ftruncate(fileno(file_), 0) != 0) Fail();
#endif
    if (file_ && std::fclose(file_) != 0) Fail();
    file_ = nullptr;
    return !failed_;
}

void Encoder::Fail() {
    int expected = 0;
    // Only the first error is kept, as the exchange succeeds only while failed_ is 0. EIO stands
    // in when errno is 0, which would otherwise read as no failure.
    failed_.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
}

// Leaves reason untouched when nothing failed.
bool Encoder::Failed(std::string* reason) const {
    const int error = failed_.load();
    if (error != 0 && reason) *reason = std::strerror(error);
    return error != 0;
}

}  // namespace record
