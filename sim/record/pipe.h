// Hands pieces of bytes to a thread of its own, which passes them, in the order they came, to a
// function: a recording's encoding and writing then run beside the world's steps. Buffers go
// round between the two sides, so that neither allocates once they are warm; when kQueued
// pieces wait on the thread, sending one more waits too.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/record/format.h"

namespace record {

class Pipe {
public:
    // With a `pieceSize`, the first Send makes every buffer that can be in use at once with
    // room for a piece of about that size, so that the sender never has to wait for one or make
    // one later (pieces much larger grow their buffer once).
    explicit Pipe(std::function<void(const Bytes&)> take, size_t pieceSize = 0);
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe();

    // Hands `piece` over; it gets an empty buffer in return. The first call starts the thread.
    void Send(Bytes* piece);
    // Waits until every piece sent has been taken.
    void Close();

    static const size_t kQueued = 8;

private:
    void Run();

    std::function<void(const Bytes&)> take_;
    size_t pieceSize_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Bytes, kQueued> queue_;  // sent, to take in this order: count_ from head_ on
    size_t head_ = 0, count_ = 0;
    std::vector<Bytes> spare_;  // taken: empty, for the sender
    bool closing_ = false;
};

}  // namespace record
