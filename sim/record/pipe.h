// Hands pieces of bytes to a thread of its own, which passes them, in the order they came, to a
// function: a recording's encoding and writing then run beside the world's steps. Buffers go
// round between the two sides, so that neither allocates once they are warm; when kQueued
// pieces wait on the thread, sending one more waits too.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/record/format.h"

namespace record {

class Pipe {
public:
    explicit Pipe(std::function<void(const Bytes&)> take);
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
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Bytes> queue_;   // sent, to take in this order
    std::vector<Bytes> spare_;  // taken: empty, for the sender
    bool closing_ = false;
};

}  // namespace record
