/*
 * Adds the vehicle's class and the optional add-ons to the plain host world. Prepare does this for
 * each new world, because class registrations and loaded plugins belong to the world object while
 * the files stay in the root.
 */
#include "tests/support/vehicle_world.h"

#include "sim/standins/ummu/astronaut.h"

namespace kestrex {
namespace test {

namespace {

sim::WorldOptions OptionsOf(const VehicleSetup& setup) {
    sim::WorldOptions options;
    options.flightModel = setup.flightModel;
    return options;
}

}  // namespace

VehicleWorld::VehicleWorld(const VehicleSetup& setup) : HostWorld(OptionsOf(setup)), setup_(setup) {
    // The base constructor cannot reach this class's MakeWorld, and setup_ is set only after it,
    // so the first world is prepared here.
    Prepare();
}

void VehicleWorld::MakeWorld(sim::WorldOptions options) {
    HostWorld::MakeWorld(options);
    Prepare();
}

void VehicleWorld::Prepare() {
    InstallUmmu(setup_.ummuMark, setup_.ummuVersion ? setup_.ummuVersion->c_str() : nullptr);
    world->RegisterClass("KESTREX1", ovcInit, ovcExit);
    if (setup_.ummuClass) {
        world->RegisterClass("UMmu", ummu_standin::CreateAstronaut, ummu_standin::DestroyAstronaut);
    }
    if (!setup_.soundPlugin.empty()) InstallSoundPlugin(setup_.soundPlugin);
}

OBJHANDLE VehicleWorld::Kestrex(const std::string& name, const std::vector<std::string>* lines,
                                bool visual) {
    return MustCreate(name, "KESTREX1", lines, visual);
}

KESTREX1* VehicleWorld::Vehicle(OBJHANDLE h) const {
    // The cast gives null for a null pointer too, so an unknown handle needs no check of its own.
    return dynamic_cast<KESTREX1*>(Iface(h));
}

}  // namespace test
}  // namespace kestrex
