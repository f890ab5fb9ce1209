// What the host library needs of the operating system, one implementation per system:
// platform_posix.cpp (dlopen, fopencookie) and platform_windows.cpp (LoadLibrary, handles).
#pragma once

#include <cstdio>
#include <string>

namespace sim {
namespace detail {

// Loads a library into the process for good; null with the system's reason in `error`.
void* OpenLibrary(const std::string& path, std::string* error);
// The name, as the linker writes it, of an entry point that the library at `path` needs and
// no library in the process has, when that is why OpenLibrary failed with `reason`; else empty.
std::string MissingEntryPoint(const std::string& path, const std::string& reason);
// An exported entry point of a library that OpenLibrary gave, or null.
void* LibrarySymbol(void* library, const char* name);

// fopen of a resolved path of the root, `mode` without 't'. Reads and writes of a file opened
// while a fault injector is installed fail where the injector says so.
FILE* OpenFile(const std::string& path, const std::string& mode);

}  // namespace detail
}  // namespace sim
