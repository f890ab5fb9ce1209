// The host library's system calls on POSIX systems.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

#include "sim/core/fault_injector.h"
#include "sim/core/platform.h"

namespace sim {
namespace detail {

// Loads libraries and finds their entry points through the dynamic linker, and opens files through
// stdio. The text OpenLibrary leaves in `error` is what MissingEntryPoint cuts a name out of.
// OpenFile returns the plain stream when no injector is installed; otherwise Guard wraps it, and
// the read and write callbacks ask the injector before touching the real file.
void* OpenLibrary(const std::string& path, std::string* error) {
    // RTLD_NOW binds every function at load, so a missing one fails here and not at its first
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* why = dlerror();
        *error = why ? why : "unknown error";
    }
    return handle;
}

std::string MissingEntryPoint(const std::string&, const std::string& reason) {
    // glibc says "PATH: undefined symbol: NAME".
    const std::string marker = "undefined symbol: ";
    const size_t at = reason.find(marker);
    if (at == std::string::npos) return std::string();
    const size_t begin = at + marker.size();
    // More text may follow the name: in "a.so: undefined symbol: foo, version V1" begin is 24 and
    // end 27, giving "foo".
    const size_t end = reason.find_first_of(" ,\n", begin);
    return reason.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

void* LibrarySymbol(void* library, const char* name) {
    return dlsym(library, name);
}

namespace {

#if defined(__GLIBC__)
// A stream over the real file that asks the injector before every read and write.
struct Guarded {
    FILE* file;
    std::string path;
};

ssize_t GuardedRead(void* cookie, char* buf, size_t size) {
    Guarded* g = static_cast<Guarded*>(cookie);
    // Looked up at each call, so with the injector gone the stream reads on from the real file.
    FaultInjector* fi = GetFaultInjector();
    if (fi && fi->FailRead(g->path)) {
        errno = EIO;
        return -1;
    }
    size_t n = std::fread(buf, 1, size, g->file);
    return std::ferror(g->file) ? -1 : static_cast<ssize_t>(n);
}

ssize_t GuardedWrite(void* cookie, const char* buf, size_t size) {
    Guarded* g = static_cast<Guarded*>(cookie);
    FaultInjector* fi = GetFaultInjector();
    if (fi && fi->FailWrite(g->path)) {
        errno = EIO;
        return -1;
    }
    size_t n = std::fwrite(buf, 1, size, g->file);
    return n == 0 && size > 0 ? -1 : static_cast<ssize_t>(n);
}

int GuardedSeek(void* cookie, off64_t* offset, int whence) {
    Guarded* g = static_cast<Guarded*>(cookie);
    if (fseeko(g->file, *offset, whence) != 0) return -1;
    *offset = ftello(g->file);
    return 0;
}

// Runs when the caller closes the wrapper. fclose flushes what the real file still buffers, so its
// result can report a late write error.
int GuardedClose(void* cookie) {
    Guarded* g = static_cast<Guarded*>(cookie);
    int r = std::fclose(g->file);
    delete g;
    return r;
}

// Takes ownership of `f`: GuardedClose closes it later, or the failure branch here does at once.
FILE* Guard(FILE* f, const std::string& path, const std::string& mode) {
    cookie_io_functions_t io = {GuardedRead, GuardedWrite, GuardedSeek, GuardedClose};
    Guarded* g = new Guarded{f, path};
    FILE* wrapped = fopencookie(g, mode.c_str(), io);
    if (!wrapped) {
        std::fclose(f);
        delete g;
        return nullptr;
    }
    // Unbuffered, so that every read and write reaches the injector when the caller makes it.
    setvbuf(wrapped, nullptr, _IONBF, 0);
    return wrapped;
}
#else
FILE* Guard(FILE* f, const std::string&, const std::string&) {
    return f;
}
#endif

}  // namespace

FILE* OpenFile(const std::string& path, const std::string& mode) {
    FILE* f = std::fopen(path.c_str(), mode.c_str());
    return f && GetFaultInjector() ? Guard(f, path, mode) : f;
}

}  // namespace detail
}  // namespace sim
