/*
 * A stream buffer over a file descriptor that passes on whole lines when it fills and everything
 * when it is flushed. Both paths, and the destructor, go through WriteOut, which retries short
 * writes and keeps an unfinished line at the front of the buffer. The first failure is final: a
 * regular file is cut back to a line end, and every later write fails without touching the
 * descriptor.
 */
#include "sim/runner/line_output.h"

#include <sys/stat.h>

#include <cerrno>

#include "sim/runner/stop.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace runner {

namespace {

const size_t kBufferSize = 1 << 16;

#if defined(_WIN32)
long long WriteSome(int fd, const char* data, size_t n) {
    return _write(fd, data, static_cast<unsigned>(n));
}
bool IsRegularFile(int fd) {
    struct _stat64 st;
    return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
long long Position(int fd) {
    return _lseeki64(fd, 0, SEEK_CUR);
}
void CutAt(int fd, long long size) {
    // Changing the size does not move the file position, so it is set back too; a later write
    // would otherwise leave a gap of zero bytes.
    if (_chsize_s(fd, size) == 0) _lseeki64(fd, size, SEEK_SET);
}
#else
long long WriteSome(int fd, const char* data, size_t n) {
    return write(fd, data, n);
}
bool IsRegularFile(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
long long Position(int fd) {
    return lseek(fd, 0, SEEK_CUR);
}
void CutAt(int fd, long long size) {
    if (ftruncate(fd, size) == 0) lseek(fd, size, SEEK_SET);
}
#endif

}  // namespace

LineOutput::LineOutput(int fd) : fd_(fd), buffer_(kBufferSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// A failure here has nobody to report to, so whoever needs to know must flush the stream before.
LineOutput::~LineOutput() {
    WriteOut(true);
}

// After a successful WriteOut, a buffer that is still full held no line end at all. Doubling it
// then makes room for `c` without splitting the line.
LineOutput::int_type LineOutput::overflow(int_type c) {
    if (!WriteOut(false)) return traits_type::eof();
    if (pptr() == epptr()) {
        // One line fills the whole buffer: it grows.
        const size_t used = buffer_.size();
        buffer_.resize(buffer_.size() * 2);
        // Resizing may move the storage, so the pointers are set anew; setp puts the write
        // position at the start and pbump brings it back behind the kept bytes.
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        pbump(static_cast<int>(used));
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int LineOutput::sync() {
    return WriteOut(true) ? 0 : -1;
}

bool LineOutput::WriteOut(bool all) {
    if (failed_) {
        // The first failure gave its own errno; later calls give EIO.
        errno = EIO;
        return false;
    }
    const char* data = pbase();
    const size_t used = static_cast<size_t>(pptr() - pbase());
    size_t n = used;
    if (!all) {
        while (n > 0 && data[n - 1] != '\n') --n;
    }
    size_t done = 0;
    while (done < n) {
        const long long w = WriteSome(fd_, data + done, n - done);
        // A signal cuts a waiting write short or fails it with EINTR: at a stop it gives up,
        // so that the command ends rather than wait for a reader that has stopped reading.
        const bool cut = (w < 0 && errno == EINTR) || (w >= 0 && static_cast<size_t>(w) < n - done);
        if (cut && StopRequested() != 0) {
            // The part that did land counts, since CutToLastLine measures back from the end of
            // what was written.
            if (w > 0) done += static_cast<size_t>(w);
            CutToLastLine(data, done);
            failed_ = true;
            errno = EINTR;
            return false;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // Saved first, because the calls that cut the file may change errno.
            const int error = w == 0 ? EIO : errno;
            CutToLastLine(data, done);
            failed_ = true;
            errno = error;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    // The rest of an unfinished line moves to the front.
    const size_t rest = used - n;
    // Copying upwards is right although the ranges may overlap: each byte is read before its place
    // is written.
    for (size_t i = 0; i < rest; ++i) buffer_[i] = buffer_[n + i];
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(rest));
    return true;
}

// If 6 bytes of "one\ntwo\n" landed, keep is 4 and the file loses the 2 bytes "tw". A pipe or
// terminal cannot take bytes back, so it is left alone.
void LineOutput::CutToLastLine(const char* chunk, size_t landed) {
    size_t keep = landed;
    while (keep > 0 && chunk[keep - 1] != '\n') --keep;
    if (keep == landed || !IsRegularFile(fd_)) return;
    const long long at = Position(fd_);
    if (at >= 0) CutAt(fd_, at - static_cast<long long>(landed - keep));
}

}  // namespace runner
