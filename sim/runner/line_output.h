// The program's standard output, written in whole lines: when the system takes only part of a
// write (a full disk, the limit on a file's size), an output that is a file is cut back to its
// last whole line, so that whoever reads it never finds half a line at its end.
#pragma once

#include <streambuf>
#include <vector>

namespace runner {

class LineOutput : public std::streambuf {
public:
    explicit LineOutput(int fd);
    ~LineOutput() override;
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Writes the buffer up to its last line end (everything, when `all`); what is left moves to
    // its front. False with errno set once a write has failed, and from then on.
    bool WriteOut(bool all);
    // `landed` bytes of a write of `chunk` reached the file before it failed: those after the
    // chunk's last line end are taken off the file again.
    void CutToLastLine(const char* chunk, size_t landed);

    int fd_;
    std::vector<char> buffer_;
    bool failed_ = false;
};

}  // namespace runner
