// Saving a world's vessels as a scenario file's text and making them again from it, as the
// program does with `save` and a later run of the saved file: for the tests and the soak that
// save and load in the middle of things. Only host and runner headers, no test framework.
#pragma once

#include <string>
#include <vector>

#include "sim/world.h"

namespace kestrex {
namespace test {

// Every vessel of the world with the lines its clbkSaveState writes, and the focus. The vessels
// come in list order, or in the given order (which names each vessel once).
std::string SaveScenarioText(sim::World& world, const std::vector<OBJHANDLE>* order = nullptr);

// Makes the vessels of a scenario's text in the world, in the host's order: each vessel with its
// lines, then the docks, the visuals and the focus. False, with the reason, when the text is
// malformed or a vessel cannot be made.
bool LoadScenarioText(sim::World& world, const std::string& text, std::string* error);

}  // namespace test
}  // namespace kestrex
