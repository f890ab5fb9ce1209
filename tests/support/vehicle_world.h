// The shared host world with the KESTREX1 module linked in: the class registered, and as asked
// the astronaut stand-in "UMmu", the astronaut add-on's files and a sound library loaded as the
// root's plugin. A new world made on the same root comes with the same classes and files.
//
//   kestrex::test::VehicleSetup setup;
//   setup.ummuClass = true;
//   kestrex::test::VehicleWorld w(setup);
//   KESTREX1* k = w.Vehicle(w.Kestrex("Rover1"));
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/host_fixture.h"
#include "vessel/kestrex1.h"

namespace kestrex {
namespace test {

struct VehicleSetup {
    bool ummuMark = false;                   // the astronaut add-on's installation mark
    std::optional<std::string> ummuVersion;  // text of its version file; none: no file
    bool ummuClass = false;                  // register the astronaut stand-in as class "UMmu"
    std::string soundPlugin;                 // a sound library to install and load; "": none
    int flightModel = 1;                     // handed to every vessel
};

class VehicleWorld : public HostWorld {
public:
    explicit VehicleWorld(const VehicleSetup& setup = VehicleSetup());

    // A new world on the same root, with the classes registered and the files laid out again.
    void MakeWorld(sim::WorldOptions options = sim::WorldOptions()) override;

    // A KESTREX1 landed at the origin, or from scenario lines; a failure throws.
    OBJHANDLE Kestrex(const std::string& name, const std::vector<std::string>* lines = nullptr,
                      bool visual = false);
    // The vehicle behind a handle; null for a null handle or a vessel of another class.
    KESTREX1* Vehicle(OBJHANDLE h) const;

private:
    void Prepare();

    VehicleSetup setup_;
};

}  // namespace test
}  // namespace kestrex
