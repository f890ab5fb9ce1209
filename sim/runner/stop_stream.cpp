#include "sim/runner/stop_stream.h"

#include <cerrno>
#include <climits>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "sim/runner/stop.h"

namespace runner {

namespace {

const size_t kBufferBytes = 1 << 16;

long WriteSome(int fd, const char* data, size_t size) {
#if defined(_WIN32)
    return _write(fd, data, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
#else
    return static_cast<long>(::write(fd, data, size));
#endif
}

}  // namespace

StopAwareBuffer::StopAwareBuffer(int fd) : fd_(fd), buffer_(kBufferBytes) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

StopAwareBuffer::~StopAwareBuffer() {
    Drain();
}

bool StopAwareBuffer::Drain() {
    const char* p = pbase();
    size_t left = static_cast<size_t>(pptr() - pbase());
    bool ok = true;
    while (left > 0) {
        const long n = WriteSome(fd_, p, left);
        // A signal cuts a waiting write short or fails it with EINTR: at a stop it gives up.
        // A write that does not wait is made whole, so that the stop's own message gets out.
        const bool cut = (n < 0 && errno == EINTR) || (n >= 0 && static_cast<size_t>(n) < left);
        if (cut && StopRequested() != 0) {
            errno = EINTR;
            ok = false;
            break;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // What could not be written is dropped: the stream has failed.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return ok;
}

StopAwareBuffer::int_type StopAwareBuffer::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int StopAwareBuffer::sync() {
    return Drain() ? 0 : -1;
}

}  // namespace runner
