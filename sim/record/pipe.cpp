#include "sim/record/pipe.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#include <emmintrin.h>
#define KESTREX_TO_MEMORY 1
#endif

namespace record {

namespace {

// How long the thread waits before looking for pieces again: short while they come, longer
// during a pause, and after kQuietLooks empty looks in a row it waits to be woken.
const std::chrono::microseconds kFirstLook(100);
const std::chrono::microseconds kLongestLook(16000);
const int kQuietLooks = 64;
// How long closing waits awake for the piece the thread has in hand, before it sleeps.
const std::chrono::microseconds kAwakeWait(500);

#ifdef KESTREX_TO_MEMORY
// `n` bytes into the 16-byte block they lie in, with a store that bypasses the caches as well:
// an ordinary store into a line such stores have begun waits for the line to be written out and
// read back (at each of the appends' ends, 0.2 µs each).
void PartToMemory(char* d, const char* from, size_t n) {
    if (!n) return;
    char* block = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(d) & ~uintptr_t{15});
    const size_t at = static_cast<size_t>(d - block);
    alignas(16) char data[16] = {};
    alignas(16) char mask[16] = {};
    std::memcpy(data + at, from, n);
    std::memset(mask + at, 0x80, n);
    _mm_maskmoveu_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(data)),
                        _mm_load_si128(reinterpret_cast<const __m128i*>(mask)), block);
}
#endif

// Appends `size` bytes to `to` with stores that bypass the caches.
void AppendToMemory(Bytes* to, const char* from, size_t size) {
    char* d = to->Extend(size);
#ifdef KESTREX_TO_MEMORY
    size_t i = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    if (i > size) i = size;
    PartToMemory(d, from, i);
    const auto block = [&](size_t at) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    };
    for (; i + 64 <= size; i += 64) {
        block(i);
        block(i + 16);
        block(i + 32);
        block(i + 48);
    }
    for (; i + 16 <= size; i += 16) block(i);
    PartToMemory(d + i, from + i, size - i);
#else
    std::memcpy(d, from, size);
#endif
}

// Drops a piece's bytes, once read, from every cache: the sender writing into its buffer again
// then need not wait for this core to give its lines up.
void PutOutOfCaches(const Bytes& piece) {
#ifdef KESTREX_TO_MEMORY
    for (size_t i = 0; i < piece.Size(); i += 64) _mm_clflush(piece.Begin() + i);
#else
    (void)piece;
#endif
}

// Such stores are not ordered with the others: they are made visible before a piece is handed
// over.
void Fence() {
#ifdef KESTREX_TO_MEMORY
    _mm_sfence();
#endif
}

}  // namespace

Pipe::Pipe(std::function<void(const Bytes&)> take, size_t pieceSize, std::function<void()> idle)
    : take_(std::move(take)), pieceSize_(pieceSize), idle_(std::move(idle)) {}

Pipe::~Pipe() {
    Close();
    if (thread_.joinable()) thread_.join();
}

void Pipe::Send(Bytes* piece) {
    if (!thread_.joinable()) {
        // The buffers, made here, not on the thread: a thread just made may start only
        // milliseconds later, and the sender would make buffers of its own meanwhile. Their room
        // is one block (each of its own would have the allocator write its bookkeeping into a
        // page of its own, which the system then gives: a tenth of a millisecond in all), and is
        // not yet memory in use: the system gives it as it is written. Every buffer can come
        // back at once: these and the sender's first.
        const size_t room = pieceSize_ + pieceSize_ / 4;
        block_.reset(new char[(kPieces + 1) * room]);
        spare_.reserve(kPieces + 2);
        spare_.resize(kPieces + 1);
        for (size_t i = 0; i < spare_.size(); ++i) spare_[i].Borrow(block_.get() + i * room, room);
        thread_ = std::thread([this] { Run(); });
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (count_ == kPieces) {
        senderWaits_ = true;
        work_.notify_one();
        room_.wait(lock, [this] { return count_ < kPieces; });
        senderWaits_ = false;
    }
    const size_t size = piece->Size();
    ring_[(head_ + count_++) % kPieces].Swap(*piece);
    if (!spare_.empty()) {
        piece->Swap(spare_.back());
        spare_.pop_back();
    }
    if (piece->Capacity() < size) piece->Reserve(size + size / 4);
    const bool wake = asleep_ || count_ == kWakeAt;
    lock.unlock();
    if (wake) work_.notify_one();
}

void Pipe::Append(const Bytes& bytes) {
    AppendToMemory(&filling_, bytes.Begin(), bytes.Size());
    if (filling_.Size() >= pieceSize_) Flush();
}

void Pipe::Flush() {
    Fence();
    Send(&filling_);
}

void Pipe::Close() {
    if (filling_.Size()) Flush();
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    // The thread finishes what it has in hand; what is left is taken here, in order: waking the
    // thread and waiting for it to end took longer than the work (the thread ends on its own and
    // is joined as the pipe goes). The piece in hand takes some tens of microseconds: it is
    // waited for awake, since going to sleep and being woken again took longer.
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kAwakeWait;
    while (busy_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    lock.lock();
    done_.wait(lock, [this] { return !busy_.load(std::memory_order_relaxed); });
    while (count_ > 0) {
        Bytes piece;
        piece.Swap(ring_[head_]);
        head_ = (head_ + 1) % kPieces;
        --count_;
        lock.unlock();
        take_(piece);
        lock.lock();
    }
    lock.unlock();
    work_.notify_one();
}

void Pipe::Run() {
    std::chrono::microseconds look = kFirstLook;
    int quiet = 0;
    Bytes piece;        // the one taken last, given back when the next is taken
    bool took = false;  // pieces taken since the last quiet moment
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (piece.Capacity()) spare_.push_back(std::move(piece));
        piece = Bytes();
        if (count_ == 0 && took && idle_ && !closing_) {
            took = false;
            busy_.store(true, std::memory_order_relaxed);
            lock.unlock();
            idle_();
            lock.lock();
            Done();
        }
        while (count_ == 0 && !closing_) {
            if (quiet >= kQuietLooks) {
                asleep_ = true;
                work_.wait(lock);
                asleep_ = false;
            } else {
                work_.wait_for(lock, look);
                if (count_ == 0) {
                    ++quiet;
                    look = std::min(look * 2, kLongestLook);
                }
            }
        }
        if (closing_) return;
        piece.Swap(ring_[head_]);
        head_ = (head_ + 1) % kPieces;
        --count_;
        took = true;
        quiet = 0;
        look = kFirstLook;
        if (senderWaits_) room_.notify_one();
        busy_.store(true, std::memory_order_relaxed);
        lock.unlock();
        take_(piece);
        PutOutOfCaches(piece);
        piece.Clear();
        // The sender's first buffer came without room: it gets its room here, off its thread.
        piece.Reserve(pieceSize_ + pieceSize_ / 4);
        lock.lock();
        Done();
    }
}

void Pipe::Done() {
    busy_.store(false, std::memory_order_release);
    if (closing_) done_.notify_one();
}

}  // namespace record
