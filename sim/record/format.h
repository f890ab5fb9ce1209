// The recording format (docs/recording.md): its magic, record kinds, and the little-endian
// pieces binary payloads are built from, for writing and for reading back.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace record {

const char kMagic[] = "KXRECORD";
const size_t kMagicSize = 8;
// The version written; every version from kOldestVersion on is read.
const int kVersion = 2;
const int kOldestVersion = 1;
// kind (1 byte) and payload length (4 bytes)
const size_t kRecordHeaderSize = 5;

enum Kind : uint8_t {
    kHeader = 1,
    kMesh = 2,
    kWave = 3,
    kVessel = 4,
    kGone = 5,
    kFocus = 6,
    kLine = 7,
    kFrame = 8,
    kSound = 9,
    kCrew = 10,
    kEnd = 11,
    kInput = 12,
};

// What a frame entry's mask says follows.
enum FrameBits : uint8_t {
    kFramePosition = 1,
    kFrameAttitude = 2,
    kFrameAnimations = 4,
    kFrameAirspeed = 8,
    kFrameMass = 16,
};
const uint8_t kFrameAll = 31;

// How version 2 writes a frame's numbers: each as the bits in which it differs (exclusive or)
// from a prediction made of the two values written before it in the same place (the same
// coordinate of the same vessel, say): last + (last - before), that is 2 * last - before. A
// vehicle moving steadily is predicted to within its last bits, and the difference is a short
// varint; the value comes back exactly. The first value of a place is predicted as the bits
// 0, and stands as both earlier values; a prediction that is not finite is the bits 0 too.
inline uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}
inline uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}
inline double DoubleOf(uint64_t b) {
    double v;
    std::memcpy(&v, &b, 8);
    return v;
}
inline float FloatOf(uint32_t b) {
    float v;
    std::memcpy(&v, &b, 4);
    return v;
}

// The two values last written in one place, doubles (f64) or floats (f32, predicted in double
// and rounded to float once).
struct Track64 {
    double before = 0, last = 0;
    bool fresh = true;
    uint64_t Predicted() const {
        if (fresh) return 0;
        const double p = 2 * last - before;
        return std::isfinite(p) ? Bits(p) : 0;
    }
    void Took(double v) {
        before = fresh ? v : last;
        last = v;
        fresh = false;
    }
};
struct Track32 {
    float before = 0, last = 0;
    bool fresh = true;
    uint32_t Predicted() const {
        if (fresh) return 0;
        const float p = static_cast<float>(2.0 * last - static_cast<double>(before));
        return std::isfinite(p) ? Bits(p) : 0;
    }
    void Took(float v) {
        before = fresh ? v : last;
        last = v;
        fresh = false;
    }
};

enum SoundAction : uint8_t { kSoundLoad = 0, kSoundPlay = 1, kSoundLevel = 2, kSoundStop = 3 };

// How Bytes lets its storage go: room of its own is freed with it, borrowed room is not.
struct BytesFree {
    bool owned = true;
    void operator()(char* p) const {
        if (owned) delete[] p;
    }
};

// Appends the pieces of a binary payload; its storage is kept from one payload to the next.
// Written for a recording's every step: each piece is a few stores into room made at once.
class Bytes {
public:
    void U8(uint8_t v) { *Grow(1) = static_cast<char>(v); }
    void U32(uint32_t v) { Little(Grow(4), v, 4); }
    void U64(uint64_t v) { Little(Grow(8), v, 8); }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        U64(bits);
    }
    void Varint(uint64_t v) {
        char* p = Grow(kMaxVarint);
        size_t k = 0;
        while (v >= 0x80) {
            p[k++] = static_cast<char>(v | 0x80);
            v >>= 7;
        }
        p[k++] = static_cast<char>(v);
        n_ -= kMaxVarint - k;
    }
    void Zigzag(int64_t v) {
        Varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
    }
    void Str(const std::string& v) {
        Varint(v.size());
        Raw(v);
    }
    void Raw(const std::string& v) { Append(v.data(), v.size()); }
    void Append(const char* p, size_t size) {
        if (size) std::memcpy(Grow(size), p, size);
    }
    std::string Data() const { return std::string(b_.get(), n_); }
    const char* Begin() const { return b_.get(); }
    size_t Size() const { return n_; }
    size_t Capacity() const { return capacity_; }
    void Clear() { n_ = 0; }
    // Drops what lies past the first `size` bytes.
    void Truncate(size_t size) {
        if (size < n_) n_ = size;
    }
    // Trades contents and storage with `other`.
    void Swap(Bytes& other) {
        b_.swap(other.b_);
        std::swap(n_, other.n_);
        std::swap(capacity_, other.capacity_);
    }
    // A record made in place: StartRecord writes its kind and room for its length and gives
    // where the length goes; EndRecord, once the payload is written, fills the length in.
    size_t StartRecord(uint8_t kind) {
        U8(kind);
        const size_t at = n_;
        U32(0);
        return at;
    }
    void EndRecord(size_t at) { Little(b_.get() + at, n_ - at - 4, 4); }
    // `size` more bytes at the end, to be filled in; where they go.
    char* Extend(size_t size) { return Grow(size); }
    // Where the byte at `offset` is, to fill in later.
    char* At(size_t offset) { return b_.get() + offset; }
    // Makes room for `size` more bytes in one go, so that the pieces after it do not grow the
    // storage one by one.
    void Reserve(size_t size) {
        if (n_ + size > capacity_) Expand(size);
    }
    // Empties this and takes `size` bytes at `p`, someone else's, as its room: they must outlast
    // it, or its growth past them (which makes room of its own).
    void Borrow(char* p, size_t size) {
        b_ = Storage(p, BytesFree{false});
        n_ = 0;
        capacity_ = size;
    }

    static const size_t kMaxVarint = 10;

private:
    // `size` bytes of v, low byte first (each store spelt out: compilers merge them into one).
    static void Little(char* p, uint64_t v, int size) {
        p[0] = static_cast<char>(v);
        p[1] = static_cast<char>(v >> 8);
        p[2] = static_cast<char>(v >> 16);
        p[3] = static_cast<char>(v >> 24);
        if (size == 8) {
            p[4] = static_cast<char>(v >> 32);
            p[5] = static_cast<char>(v >> 40);
            p[6] = static_cast<char>(v >> 48);
            p[7] = static_cast<char>(v >> 56);
        }
    }
    // Room for k more bytes at the end; where they go.
    char* Grow(size_t k) {
        if (n_ + k > capacity_) Expand(k);
        char* at = b_.get() + n_;
        n_ += k;
        return at;
    }
    // New storage, left as it comes (every byte is written before it is read). Out of the way
    // of the pieces' few stores.
    [[gnu::noinline, gnu::cold]] void Expand(size_t k) {
        const size_t capacity = n_ + k > 2 * capacity_ ? n_ + k + 64 : 2 * capacity_;
        Storage b(new char[capacity]);
        if (n_) std::memcpy(b.get(), b_.get(), n_);
        b_.swap(b);
        capacity_ = capacity;
    }
    using Storage = std::unique_ptr<char[], BytesFree>;
    Storage b_;
    size_t n_ = 0, capacity_ = 0;
};

// Reads the pieces of a binary payload; once a read runs past the end every later read fails
// too and gives zeros.
class Reader {
public:
    Reader(const char* data, size_t size) : p_(reinterpret_cast<const uint8_t*>(data)), n_(size) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && at_ == n_; }
    size_t Left() const { return ok_ ? n_ - at_ : 0; }
    uint8_t U8() { return Need(1) ? p_[at_++] : 0; }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p_[at_++]) << (8 * i);
        return v;
    }
    uint64_t U64() {
        if (!Need(8)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p_[at_++]) << (8 * i);
        return v;
    }
    float F32() {
        uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double F64() {
        uint64_t bits = U64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    uint64_t Varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (!Need(1)) return 0;
            const uint8_t b = p_[at_++];
            if (shift == 63 && b > 1) break;  // more than 64 bits
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        ok_ = false;
        return 0;
    }
    int64_t Zigzag() {
        const uint64_t u = Varint();
        return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
    }
    std::string Str() {
        const uint64_t size = Varint();
        if (!Need(size)) return std::string();
        std::string v(reinterpret_cast<const char*>(p_ + at_), static_cast<size_t>(size));
        at_ += static_cast<size_t>(size);
        return v;
    }
    // The next `size` bytes, or null when fewer are left.
    const char* Take(uint64_t size) {
        if (!Need(size)) return nullptr;
        const char* at = reinterpret_cast<const char*>(p_ + at_);
        at_ += static_cast<size_t>(size);
        return at;
    }

private:
    bool Need(uint64_t size) {
        if (!ok_ || size > n_ - at_) {
            ok_ = false;
            return false;
        }
        return true;
    }
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace record
