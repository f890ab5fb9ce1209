// A hook through which tests make the host's file operations and vessel creation fail.
// None is installed by default; the host then asks nothing.
#pragma once

#include <string>

namespace sim {

class FaultInjector {
public:
    virtual ~FaultInjector() = default;
    // path: the file as resolved in the root; mode: the fopen mode, without 't'.
    virtual bool FailOpen(const std::string& /*path*/, const char* /*mode*/) { return false; }
    // Asked before every read and every write on a file opened while the injector was set. On
    // Windows, which has no hook into a stream, each is asked once, when the file is opened, and
    // then holds for all of that file's reads or writes.
    virtual bool FailRead(const std::string& /*path*/) { return false; }
    virtual bool FailWrite(const std::string& /*path*/) { return false; }
    virtual bool FailCreateVessel(const std::string& /*name*/, const std::string& /*cls*/) {
        return false;
    }
    // Asked whenever a module asks for a live vessel's interface; true: the host gives none.
    virtual bool FailVesselInterface(const std::string& /*name*/) { return false; }
};

// Installs the injector (null: none). The caller keeps it alive while it is installed.
void SetFaultInjector(FaultInjector* injector);
FaultInjector* GetFaultInjector();

}  // namespace sim
