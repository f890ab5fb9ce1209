// Files of the root, as the module names them: relative paths with '\' or '/' between the
// components, each component taken as it is when that name exists and otherwise matched
// without regard to letter case against the folder's entries (the first in byte order, so the
// choice does not depend on the file system's listing order). A path that could leave the
// root (absolute, a drive letter, a ".." component) is refused.
//
// Files opened while a fault injector is installed can be made to fail their reads and writes
// (platform.h).
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "sim/core/fault_injector.h"
#include "sim/core/internal.h"
#include "sim/core/platform.h"
#include "sim/text_forms.h"

namespace sim {

namespace {

FaultInjector* g_injector = nullptr;

bool Exists(const std::string& path, bool* isDir) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (isDir) *isDir = S_ISDIR(st.st_mode);
    return true;
}

// The entry of `dir` equal to `name` without regard to ASCII letter case, or "".
std::string FindFolded(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.c_str());
    if (!d) return "";
    std::string best;
    while (struct dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
        std::string candidate = e->d_name;
        if (best.empty() || candidate < best) best = candidate;
    }
    closedir(d);
    return best;
}

}  // namespace

void SetFaultInjector(FaultInjector* injector) {
    g_injector = injector;
}
FaultInjector* GetFaultInjector() {
    return g_injector;
}

namespace detail {

bool ResolvePath(const std::string& root, const std::string& relative, bool forCreate,
                 std::string* resolved, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (relative.empty()) return fail("empty file name");
    const std::string shown = Excerpt(relative);
    if (relative[0] == '/' || relative[0] == '\\') return fail("absolute path " + shown);
    if (relative.size() >= 2 && relative[1] == ':') return fail("absolute path " + shown);
    if (relative.back() == '/' || relative.back() == '\\') return fail("no file name in " + shown);
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i <= relative.size(); ++i) {
        char c = i < relative.size() ? relative[i] : '/';
        if (c == '/' || c == '\\') {
            if (part == "..") return fail("path leaves the root: " + shown);
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (parts.empty()) return fail("no file name in " + shown);
    std::string path = root.empty() ? "." : root;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        std::string exact = path + "/" + parts[i];
        bool isDir = false;
        if (Exists(exact, &isDir) && (last || isDir)) {
            path = exact;
            continue;
        }
        std::string folded = FindFolded(path, parts[i]);
        if (!folded.empty()) {
            path += "/" + folded;
            continue;
        }
        if (!last) return fail("no folder " + Excerpt(parts[i]) + " in " + path);
        // The file itself need not exist (it may be about to be created): keep its name.
        path = exact;
        (void)forCreate;
    }
    *resolved = path;
    return true;
}

bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
    }
    return true;
}

}  // namespace detail

std::string FindRootFile(const std::string& root, const std::string& relative) {
    std::string path;
    // The name of a file that is not there is kept for creating it; to be found, it must exist.
    const bool found =
        detail::ResolvePath(root, relative, false, &path, nullptr) && Exists(path, nullptr);
    return found ? path : std::string();
}

}  // namespace sim

namespace {
std::string RootOfCurrentWorld() {
    sim::World::Impl* w = sim::detail::CurrentImpl();
    return w ? w->options.root : std::string(".");
}
}  // namespace

FILE* osOpenFile(const char* relativePath, const char* mode) {
    if (!relativePath || !mode) return nullptr;
    std::string path;
    if (!sim::detail::ResolvePath(RootOfCurrentWorld(), relativePath, true, &path, nullptr)) {
        return nullptr;
    }
    std::string m;
    for (const char* c = mode; *c; ++c) {
        if (*c != 't') m += *c;
    }
    // A folder is no file, as on the original platform (fopen would open one for reading).
    bool isDir = false;
    if (sim::Exists(path, &isDir) && isDir) {
        errno = EISDIR;
        return nullptr;
    }
    sim::FaultInjector* fi = sim::GetFaultInjector();
    if (fi && fi->FailOpen(path, m.c_str())) {
        errno = EIO;
        return nullptr;
    }
    return sim::detail::OpenFile(path, m);
}

int osRemoveFile(const char* relativePath) {
    if (!relativePath) return -1;
    std::string path;
    if (!sim::detail::ResolvePath(RootOfCurrentWorld(), relativePath, false, &path, nullptr)) {
        return -1;
    }
    bool isDir = false;
    if (!sim::Exists(path, &isDir) || isDir) return -1;  // files only, never a folder
    return std::remove(path.c_str()) == 0 ? 0 : -1;
}
