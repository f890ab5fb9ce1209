// Libraries the host loads into the process: vessel modules (by class) and the root's plugins.
// They stay loaded for the life of the process, so that module-wide state outlives any
// vessel and any world. On POSIX systems the registry is what the host's GetModuleHandleA
// searches (it never loads); on Windows the system's own look-up finds them.
#include <cxxabi.h>
#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/core/internal.h"
#include "sim/core/platform.h"
#include "sim/platform.h"

namespace sim {

namespace {

struct Library {
    std::string path;
    std::string baseName;  // file name without folders
    void* handle;
    bool plugin;
};

std::vector<Library>& Registry() {
    static std::vector<Library> registry;
    return registry;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithFolded(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           strcasecmp(s.c_str() + s.size() - suffix.size(), suffix.c_str()) == 0;
}

// An entry point's name as its declaration reads ("VESSEL::SetSize(double) const"); a plain
// C name stays as it is.
std::string Demangled(const std::string& name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string text = status == 0 && plain ? plain : name;
    std::free(plain);
    return text;
}

}  // namespace

namespace detail {

void* LoadLibraryCached(const std::string& path, bool plugin, std::string* error) {
    for (const Library& lib : Registry()) {
        if (lib.path == path) return lib.handle;
    }
    std::string why;
    void* handle = OpenLibrary(path, &why);
    if (!handle) {
        // A library built against another host's declarations: name what it needs in words.
        const std::string missing = MissingEntryPoint(path, why);
        if (!missing.empty()) {
            why = "it calls " + Demangled(missing) +
                  ", which this host does not provide (entry point " + missing + ")";
        }
        if (error) *error = "cannot load " + path + ": " + why;
        return nullptr;
    }
    Registry().push_back(Library{path, BaseName(path), handle, plugin});
    return handle;
}

}  // namespace detail

bool World::LoadPlugins(std::string* error) {
    std::string dir, why;
    if (!detail::ResolvePath(impl_->options.root, "Modules/Plugin", false, &dir, &why)) {
        return true;  // no plugin folder: nothing to load
    }
    DIR* d = opendir(dir.c_str());
    if (!d) return true;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (EndsWithFolded(name, kModuleSuffix)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    bool ok = true;
    for (const std::string& name : names) {
        std::string reason;
        void* handle = detail::LoadLibraryCached(dir + "/" + name, true, &reason);
        if (!handle) {
            if (ok && error) *error = reason;
            ok = false;
            continue;
        }
        bool known = false;
        for (const detail::Plugin& p : impl_->plugins) known = known || p.handle == handle;
        if (known) continue;
        detail::Plugin p;
        p.name = "plugin " + name;
        p.handle = handle;
        p.postStep = reinterpret_cast<void (*)(double, double, double)>(
            detail::LibrarySymbol(handle, "opcPostStep"));
        p.deleteVessel =
            reinterpret_cast<void (*)(OBJHANDLE)>(detail::LibrarySymbol(handle, "opcDeleteVessel"));
        impl_->plugins.push_back(p);
    }
    return ok;
}

}  // namespace sim

#if !defined(_WIN32)
HMODULE GetModuleHandleA(const char* fileName) {
    if (!fileName) return nullptr;
    std::string want = sim::BaseName(fileName);
    std::string wantSo;
    if (sim::EndsWithFolded(want, ".dll")) wantSo = want.substr(0, want.size() - 4) + ".so";
    for (const sim::Library& lib : sim::Registry()) {
        if (strcasecmp(lib.baseName.c_str(), want.c_str()) == 0 ||
            (!wantSo.empty() && strcasecmp(lib.baseName.c_str(), wantSo.c_str()) == 0)) {
            return reinterpret_cast<HMODULE>(lib.handle);
        }
    }
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) return nullptr;
    for (const sim::Library& lib : sim::Registry()) {
        if (reinterpret_cast<HMODULE>(lib.handle) == module) {
            return reinterpret_cast<FARPROC>(sim::detail::LibrarySymbol(lib.handle, name));
        }
    }
    return nullptr;
}
#endif
