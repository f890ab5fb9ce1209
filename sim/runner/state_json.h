// The one-line JSON form of a vessel's state, as the `state` output prints it.
#pragma once

#include <string>

#include "sim/world.h"

namespace runner {

// Keys in this order: name, class, focus, pos, vel, airspeed, heading, groundContact,
// emptyMass, mass, thrusters, animations, attachments, docks. Numbers as FormatNumber.
std::string StateJson(const sim::VesselState& state);

}  // namespace runner
