// The host library's system calls on Windows.
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

#include "host/os.h"  // <windows.h>, as the whole project includes it
#include "sim/core/fault_injector.h"
#include "sim/core/platform.h"

namespace sim {
namespace detail {

namespace {

std::string LastErrorText() {
    const DWORD code = GetLastError();
    char text[256] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
    return n > 0 ? std::string(text, n) : "error " + std::to_string(code);
}

// The file opened once more, through a handle without the access that the injector refuses, so
// that the system itself fails those reads or writes. There is no stream hook here, so the
// injector is asked once, when the file is opened, for all of its reads and writes.
FILE* Reopen(const std::string& path, const std::string& mode, bool failRead, bool failWrite) {
    const bool update = mode.find('+') != std::string::npos;
    const bool reads = update || mode[0] == 'r';
    const bool writes = update || mode[0] != 'r';
    const DWORD access =
        (reads && !failRead ? GENERIC_READ : 0) | (writes && !failWrite ? GENERIC_WRITE : 0);
    HANDLE h =
        CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    int flags = _O_BINARY | (update ? _O_RDWR : reads ? _O_RDONLY : _O_WRONLY);
    if (mode[0] == 'a') flags |= _O_APPEND;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE* f = _fdopen(fd, mode.c_str());
    if (!f) {
        _close(fd);
        return nullptr;
    }
    // Unbuffered, so that a refused write fails when the caller makes it.
    setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

}  // namespace

// The system says only that "the specified procedure could not be found": the library's import
// table, mapped without its imports bound, names what each library it needs must export.
std::string MissingEntryPoint(const std::string& path, const std::string&) {
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!image) return std::string();
    const BYTE* base = reinterpret_cast<const BYTE*>(image);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::string missing;
    if (dir.VirtualAddress != 0) {
        const IMAGE_IMPORT_DESCRIPTOR* d =
            reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
        for (; missing.empty() && d->Name != 0; ++d) {
            const char* dll = reinterpret_cast<const char*>(base + d->Name);
            HMODULE provider = GetModuleHandleA(dll);
            if (!provider) continue;  // a library missing altogether is said by the system
            const DWORD names = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
            const IMAGE_THUNK_DATA* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + names);
            for (; thunk->u1.AddressOfData != 0; ++thunk) {
                if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) continue;
                const IMAGE_IMPORT_BY_NAME* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData);
                const char* name = reinterpret_cast<const char*>(byName->Name);
                if (!GetProcAddress(provider, name)) {
                    missing = name;
                    break;
                }
            }
        }
    }
    FreeLibrary(image);
    return missing;
}

void* OpenLibrary(const std::string& path, std::string* error) {
    // Checked first: Wine, unlike Windows, binds an entry point that is missing to a stub that
    // ends the process when it is called.
    if (!MissingEntryPoint(path, std::string()).empty()) {
        if (error) *error = "an entry point it imports is missing";
        return nullptr;
    }
    HMODULE handle = LoadLibraryA(path.c_str());
    if (!handle && error) *error = LastErrorText();
    return reinterpret_cast<void*>(handle);
}

void* LibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

FILE* OpenFile(const std::string& path, const std::string& mode) {
    // Binary, so that the files of a root hold the same bytes as on every other system.
    const std::string binary = mode.find('b') == std::string::npos ? mode + "b" : mode;
    FILE* f = std::fopen(path.c_str(), binary.c_str());
    FaultInjector* fi = GetFaultInjector();
    if (!f || !fi) return f;
    const bool failRead = fi->FailRead(path);
    const bool failWrite = fi->FailWrite(path);
    if (!failRead && !failWrite) return f;
    std::fclose(f);  // the file now exists, created or emptied as the mode asks
    return Reopen(path, binary, failRead, failWrite);
}

}  // namespace detail
}  // namespace sim
