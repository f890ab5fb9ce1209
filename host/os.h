// The operating-system layer the module uses: libraries already loaded in the process, and
// files named relative to the simulator's folder ("config\UMmutmp.cfg"), with '\' as the
// separator and each component matched without regard to letter case where the exact name
// does not exist. The host provides the files; on Windows the library look-up is the
// system's own, elsewhere the host's.
#pragma once

#include <cstdio>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
typedef struct OsLibrary_* HMODULE;
typedef void (*FARPROC)();

// An already loaded library by its file name, or null. The library is never loaded here.
HMODULE GetModuleHandleA(const char* fileName);
// An exported entry point by name, or null.
FARPROC GetProcAddress(HMODULE module, const char* name);
#endif

// fopen and remove for a file of the simulator's folder. A path that leaves that folder
// (absolute, or through "..") is refused: null, respectively -1.
FILE* osOpenFile(const char* relativePath, const char* mode);
int osRemoveFile(const char* relativePath);
