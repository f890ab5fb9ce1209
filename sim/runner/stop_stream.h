// The program's standard output and error as streams whose writes give up at a stop signal:
// a write that waits on a full pipe (a reader that has stopped reading) fails when SIGINT or
// SIGTERM comes, so that the command ends instead of waiting for the reader.
#pragma once

#include <ostream>
#include <streambuf>
#include <vector>

namespace runner {

class StopAwareBuffer : public std::streambuf {
public:
    explicit StopAwareBuffer(int fd);
    ~StopAwareBuffer() override;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Writes what the buffer holds; false (errno set) when the write failed or a stop came.
    bool Drain();

    int fd_;
    std::vector<char> buffer_;
};

// An output stream on a file descriptor (1, 2) through a StopAwareBuffer.
class StopAwareStream : public std::ostream {
public:
    explicit StopAwareStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

private:
    StopAwareBuffer buffer_;
};

}  // namespace runner
