// File names and class configurations from outside: mesh names, module file names and the
// class file's text. A name never reaches outside the root, a mesh is loaded once per name
// whether or not its file exists, and a class whose configuration is garbage is refused with
// a reason.
//
// Input: a name, a line end, then the text of a class configuration.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/core/internal.h"
#include "tests/fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzWorld& w = fuzz::Shared();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t cut = bytes.find('\n');
    // The name as a module passes it: a C text, ending at its first NUL.
    std::string name = bytes.substr(0, cut);
    name = name.substr(0, name.find('\0'));
    std::string config = cut == std::string::npos ? "" : bytes.substr(cut + 1);
    std::string shown = fuzz::Shown(name);

    std::string resolved, why;
    if (sim::detail::ResolvePath(w.root, name, false, &resolved, &why)) {
        FUZZ_CHECK(resolved.compare(0, w.root.size() + 1, w.root + "/") == 0,
                   shown + " resolved to " + resolved);
        // No component of what lies below the root climbs out of it.
        std::string below = resolved.substr(w.root.size()) + "/";
        FUZZ_CHECK(below.find("/../") == std::string::npos, shown + " resolved to " + resolved);
        std::error_code ec;
        if (std::filesystem::is_directory(resolved, ec))
            FUZZ_CHECK(osOpenFile(name.c_str(), "rb") == nullptr, "folder opened: " + shown);
    } else {
        FUZZ_CHECK(!why.empty(), "a reason for refusing " + shown);
        FUZZ_CHECK(osOpenFile(name.c_str(), "rb") == nullptr, "opened refused " + shown);
    }

    MESHHANDLE mesh = oapiLoadMeshGlobal(name.c_str());
    FUZZ_CHECK(mesh != nullptr, "a handle for mesh " + shown);
    FUZZ_CHECK(oapiLoadMeshGlobal(name.c_str()) == mesh, "mesh " + shown + " is loaded once");

    w.Write("Config/Vessels/FuzzClass.cfg", config);
    std::string error;
    OBJHANDLE h = w.world->CreateVessel("Fuzzed", "FuzzClass", nullptr, nullptr, false, &error);
    FUZZ_CHECK(h == nullptr && !error.empty(), "garbage class refused: " + fuzz::Shown(config));
    return 0;
}
