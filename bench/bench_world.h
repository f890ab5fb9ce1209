// A headless world for the benchmarks: a temporary root with the astronaut add-on installed and
// the vehicle's mesh present, KESTREX1 and the astronaut stand-in linked in, a do-nothing class,
// and helpers to set vehicles going.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
#include "sim/world.h"

class KESTREX1;

namespace bench {

// A temporary folder, removed with its content when this object goes.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return path_; }
    void Write(const std::string& relative, const std::string& content) const;

private:
    std::string path_;
};

// Drops the world's events; a warning ends the program, since it means a set-up went wrong.
class QuietSink : public sim::EventSink {
public:
    void Emit(const std::string&) override {}
    void Warn(const std::string& text) override;
};

class BenchWorld {
public:
    BenchWorld();
    ~BenchWorld();

    // A vessel of the class, landed at (x, z) facing north; the program stops on failure.
    OBJHANDLE Create(const std::string& name, const std::string& className, double x = 0,
                     double z = 0);
    // An astronaut carrying its identity tag, standing at a point of `near`'s frame.
    OBJHANDLE CreateAstronaut(const std::string& name, OBJHANDLE near, const VECTOR3& at);
    // Engine started, full main thrust and the given yaw (the vehicle takes the focus).
    void Drive(OBJHANDLE vehicle, double yaw);
    // Hatch and airlock opened by the crew key (the vehicle takes the focus).
    void OpenAirlock(OBJHANDLE vehicle);
    KESTREX1* Vehicle(OBJHANDLE h) const;

    sim::World& world() { return *world_; }

private:
    TempRoot root_;
    QuietSink sink_;
    std::unique_ptr<sim::World> world_;
};

}  // namespace bench
