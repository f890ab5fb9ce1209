// Hands pieces of bytes to a thread of its own, which passes them, in the order they came, to a
// function: a recording's encoding and writing then run beside the world's steps.
//
// Built for a sender that must not wait, on a machine whose cores share data slowly:
//   - the sender does not wake the thread for every piece: the thread looks for pieces at short
//     intervals while they come, and is woken only once kWakeAt pieces wait or when it has gone
//     to sleep for good after a long quiet spell;
//   - up to kPieces pieces queue (a slow first piece, such as a large mesh to read, then holds
//     nobody up), in buffers made all at once by the first Send that then go round between the
//     two sides, so that neither allocates again;
//   - the sender builds its messages in a small buffer of its own, which stays in its core's
//     cache, and Append copies them into the piece being filled with stores that go straight to
//     memory (where the processor has them): writing a piece then never waits for a line that
//     another core has read.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/record/format.h"

namespace record {

class Pipe {
public:
    // Pieces that Append fills are handed over once they hold `pieceSize` bytes. `idle`, when
    // given, is called on the thread whenever it has taken every piece sent so far, after taking
    // some (where slow work, such as writing to a file, holds no piece up).
    explicit Pipe(std::function<void(const Bytes&)> take, size_t pieceSize = kPieceSize,
                  std::function<void()> idle = nullptr);
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe();

    // Hands `piece` over; it gets an empty buffer in return (one the thread is done with, when
    // there is one). The first call starts the thread. Waits only while kPieces pieces wait.
    void Send(Bytes* piece);
    // Copies `bytes` (whole messages) into the piece being filled; hands it over once full.
    void Append(const Bytes& bytes);
    // Hands the piece being filled over, full or not (and starts the thread).
    void Flush();
    // Hands over what is left and returns once every piece sent has been taken: the one in the
    // thread's hand by the thread, the rest on the caller's. The thread takes no more.
    void Close();

    static const size_t kPieceSize = 1 << 16;
    static const size_t kWakeAt = 16;
    static const size_t kPieces = 64;

private:
    void Run();
    // The thread has finished a piece or a quiet moment (under the lock).
    void Done();

    std::function<void(const Bytes&)> take_;
    size_t pieceSize_;
    std::function<void()> idle_;
    std::unique_ptr<char[]> block_;  // the buffers' room, made by the first Send; outlasts them
    Bytes filling_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable work_;  // the thread waits here for pieces
    std::condition_variable room_;  // the sender waits here while the queue is full
    std::condition_variable done_;  // Close waits here for the thread's piece in hand
    // Sent, to take in this order: count_ from head_ on, round the ring.
    std::array<Bytes, kPieces> ring_;
    size_t head_ = 0, count_ = 0;
    std::vector<Bytes> spare_;  // taken: empty, for the sender
    bool asleep_ = false;       // the thread waits to be woken, not looking by itself
    bool senderWaits_ = false;
    bool closing_ = false;
    // The thread is taking a piece or in a quiet moment: set under the lock, and read without
    // it as closing waits.
    std::atomic<bool> busy_{false};
};

}  // namespace record
