#include "sim/runner/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "sim/path_text.h"
#include "sim/runner/stop.h"

#if defined(_WIN32)
#include <io.h>

#include "host/os.h"
#else
#include <unistd.h>
#endif

namespace runner {

namespace {

// The few calls that differ between the systems, each as the other system's would be.
// OpenInPlace is for what is no regular file (a device, a pipe): nothing to truncate.
#if defined(_WIN32)
using Size = int;
int OpenForReading(const std::string& path) {
    return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int OpenInPlace(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}
// A new file of its own whose name replaces the XXXXXX at the end of `name`.
int CreateUnique(std::vector<char>* name) {
    const std::vector<char> pattern = *name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = pattern;
        if (_mktemp_s(name->data(), name->size()) != 0) return -1;
        const int fd =
            _open(name->data(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
Size Read(int fd, char* buf, size_t size) {
    return _read(fd, buf, static_cast<unsigned>(size));
}
Size Write(int fd, const char* buf, size_t size) {
    return _write(fd, buf, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}
int Sync(int fd) {
    return _commit(fd);
}
int Close(int fd) {
    return _close(fd);
}
int Unlink(const std::string& path) {
    return _unlink(path.c_str());
}
bool Writable(const std::string& path) {
    return _access(path.c_str(), 2) == 0;
}
// Windows keeps no permission bits or links worth carrying over.
void KeepMode(int, const struct _stat64&, bool) {}
std::string Resolved(const std::string& path) {
    return path;
}
// Over an existing file too, on the disk before it returns; errno as the C library would set it.
bool Rename(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD code = GetLastError();
    errno = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES
            : code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL    ? ENOSPC
            : code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                           : EIO;
    return false;
}
void SyncFolder(const std::string&) {}
using Stat = struct _stat64;
int StatOf(const std::string& path, Stat* st) {
    return _stat64(path.c_str(), st);
}
int StatOf(int fd, Stat* st) {
    return _fstat64(fd, st);
}
bool IsFolder(const Stat& st) {
    return (st.st_mode & _S_IFMT) == _S_IFDIR;
}
bool IsRegular(const Stat& st) {
    return (st.st_mode & _S_IFMT) == _S_IFREG;
}
#else
using Size = ssize_t;
int OpenForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
int OpenInPlace(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}
int CreateUnique(std::vector<char>* name) {
    return ::mkstemp(name->data());
}
Size Read(int fd, char* buf, size_t size) {
    return ::read(fd, buf, size);
}
Size Write(int fd, const char* buf, size_t size) {
    return ::write(fd, buf, size);
}
int Sync(int fd) {
    return ::fsync(fd);
}
int Close(int fd) {
    return ::close(fd);
}
int Unlink(const std::string& path) {
    return ::unlink(path.c_str());
}
bool Writable(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}
// The new file gets the old one's permissions, or those a new file gets.
void KeepMode(int fd, const struct stat& old, bool exists) {
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
}
// Through a symbolic link: the file it names, so that the link stays.
std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}
bool Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}
// The rename itself survives a crash once the folder is on disk.
void SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}
using Stat = struct stat;
int StatOf(const std::string& path, Stat* st) {
    return ::stat(path.c_str(), st);
}
int StatOf(int fd, Stat* st) {
    return ::fstat(fd, st);
}
bool IsFolder(const Stat& st) {
    return S_ISDIR(st.st_mode);
}
bool IsRegular(const Stat& st) {
    return S_ISREG(st.st_mode);
}
#endif

bool Fail(std::string* reason, int error) {
    *reason = std::strerror(error);
    return false;
}

// Writes all of `content` to `fd`; false with errno set.
bool WriteAll(int fd, const std::string& content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        // A write that waits (a full pipe) is cut short or fails at a signal: a stop gives up.
        if (StopRequested() != 0) {
            errno = EINTR;
            return false;
        }
        const Size n = Write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteInPlace(const std::string& path, const std::string& content, std::string* reason) {
    const int fd = OpenInPlace(path);
    if (fd < 0) return Fail(reason, errno);
    const bool written = WriteAll(fd, content);
    const int error = errno;
    if (Close(fd) != 0 && written) return Fail(reason, errno);
    return written || Fail(reason, error);
}

// The folder holding `path` ("." for a bare name), and the name in it.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string SizeText(size_t bytes) {
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool ReadFileBytes(const std::string& path, size_t limit, std::string* bytes, std::string* reason) {
    return ReadFileBytes(path, limit, Inspect(), bytes, reason);
}

bool ReadFileBytes(const std::string& path, size_t limit, const Inspect& inspect,
                   std::string* bytes, std::string* reason) {
    const auto tooLong = [&]() {
        *reason = "longer than the limit of " + SizeText(limit);
        return false;
    };
    Stat st;
    if (StatOf(path, &st) == 0 && IsFolder(st)) return Fail(reason, EISDIR);
    const int fd = OpenForReading(path);
    if (fd < 0) return Fail(reason, errno);
    if (StatOf(fd, &st) == 0 && IsFolder(st)) {
        Close(fd);
        return Fail(reason, EISDIR);
    }
    // A regular file says its size: one beyond the limit is refused before a byte is read.
    if (IsRegular(st) && st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > limit) {
        Close(fd);
        return tooLong();
    }
    std::string content;
    char buf[1 << 16];
    for (;;) {
        // A read that waits (a pipe, a terminal) ends with EINTR at a stop signal.
        if (StopRequested() != 0) {
            Close(fd);
            *reason = "interrupted";
            return false;
        }
        const Size n = Read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            Close(fd);
            return Fail(reason, error);
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) > limit - content.size()) {
            Close(fd);
            return tooLong();
        }
        content.append(buf, static_cast<size_t>(n));
        if (inspect && !inspect(content, reason)) {
            Close(fd);
            return false;
        }
    }
    Close(fd);
    *bytes = std::move(content);
    return true;
}

bool ReadWholeFile(const std::string& path, size_t limit, std::string* text, std::string* reason) {
    std::string content;
    if (!ReadFileBytes(path, limit, &content, reason)) return false;
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    *text = std::move(content);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& content, std::string* reason,
                    bool failHalfWay) {
    if (path.empty()) return Fail(reason, ENOENT);
    std::string target = path;
    Stat st{};
    const bool exists = StatOf(path, &st) == 0;
    if (exists) {
        if (IsFolder(st)) return Fail(reason, EISDIR);
        if (!IsRegular(st)) return WriteInPlace(path, content, reason);
        if (!Writable(path)) return Fail(reason, errno);
        target = Resolved(path);
    }

    // The new text goes to a hidden file beside the target first: the same folder, so the
    // rename stays on one file system.
    const std::string folder = FolderOf(target);
    const std::string pattern = folder + "/." + NameOf(target) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = CreateUnique(&name);
    if (fd < 0) return Fail(reason, errno);
    const std::string temporary = name.data();

    KeepMode(fd, st, exists);
    bool ok = false;
    int error = ENOSPC;
    if (failHalfWay) {
        WriteAll(fd, content.substr(0, content.size() / 2));
    } else {
        ok = WriteAll(fd, content) && Sync(fd) == 0;
        error = errno;
    }
    if (Close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !Rename(temporary, target)) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        Unlink(temporary);
        return Fail(reason, error);
    }
    SyncFolder(folder);
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(sim::PathOf(a), sim::PathOf(b), ec) && !ec;
}

std::string OutputOverInput(const std::string& option, const std::string& output,
                            const std::string& kind, const std::string& input) {
    return option + " " + output + " is the " + kind + " " + input +
           ": writing it would destroy the " + kind + "; give another file";
}

}  // namespace runner
