/*
 * Turns a live world into scenario text and back through the runner's own formatter and parser.
 * Saving copies each vessel's name, class and state lines; loading creates the vessels first and
 * only then joins docks, adds visuals and sets the focus, since those steps need the vessels to
 * exist.
 */
#include "tests/support/scenario_text.h"

#include <vector>

#include "sim/runner/scenario.h"

namespace kestrex {
namespace test {

std::string SaveScenarioText(sim::World& world, const std::vector<OBJHANDLE>* order) {
    runner::Scenario scenario;
    scenario.description.push_back("Saved by a test.");
    if (OBJHANDLE focus = world.Focus()) scenario.focus = world.State(focus).name;
    std::vector<OBJHANDLE> vessels;
    for (size_t i = 0; i < world.VesselCount(); ++i) vessels.push_back(world.VesselAt(i));
    // A given order replaces the list entirely, so a vessel left out of it is not saved.
    if (order) vessels = *order;
    for (OBJHANDLE h : vessels) {
        const sim::VesselState state = world.State(h);
        runner::ScenarioVessel vessel;
        vessel.name = state.name;
        vessel.className = state.className;
        vessel.lines = world.SaveLines(h);
        scenario.vessels.push_back(vessel);
    }
    return runner::FormatScenario(scenario);
}

bool LoadScenarioText(sim::World& world, const std::string& text, std::string* error) {
    runner::Scenario scenario;
    runner::SourceError parseError;
    if (!runner::ParseScenario(
            text, "saved.scn", [](const std::string&) { return true; }, &scenario, &parseError)) {
        *error = parseError.Text();
        return false;
    }
    std::vector<OBJHANDLE> made;
    for (const runner::ScenarioVessel& vessel : scenario.vessels) {
        OBJHANDLE h =
            world.CreateVessel(vessel.name, vessel.className, &vessel.lines, nullptr, false, error);
        // Vessels made before the failure stay in the world.
        if (!h) return false;
        made.push_back(h);
    }
    if (!world.ApplyPendingDocks(error)) return false;
    for (OBJHANDLE h : made) world.CreateVisual(h);
    // A focus that is empty or names no vessel leaves the world's focus alone, and loading still
    // succeeds.
    if (OBJHANDLE focus = scenario.focus.empty() ? nullptr : world.FindVessel(scenario.focus))
        world.SetFocus(focus);
    return true;
}

}  // namespace test
}  // namespace kestrex
