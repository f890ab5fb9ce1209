// The host's scenario reader with any text: a refused file says where and why, quoting the bad
// input safely (as every warning of the host must); an accepted one written out and read again
// gives the same file, and its vessels (vehicles, astronauts and transfer vessels with the
// lines they save), created from their lines, saved, created again from the saved lines and
// saved once more, give the same lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/runner/scenario.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

bool Known(const std::string& cls) {
    return cls == "KESTREX1" || cls == "UMmu" || cls == "Probe";
}

int LineCount(const std::string& text) {
    int n = 1;
    for (char c : text)
        if (c == '\n') ++n;
    return n;
}

// Creates the first few vessels of the scenario from the given lines, docks them, and gives
// what each saves; empty when a vessel could not be made.
std::vector<std::vector<std::string>> CreateAndSave(
    fuzz::FuzzWorld& w, const std::vector<runner::ScenarioVessel>& vs,
    const std::vector<std::vector<std::string>>& lines) {
    std::vector<std::vector<std::string>> saved;
    std::vector<OBJHANDLE> made;
    for (size_t i = 0; i < vs.size(); ++i) {
        std::string error;
        OBJHANDLE h =
            w.world->CreateVessel(vs[i].name, vs[i].className, &lines[i], nullptr, false, &error);
        if (!h) return {};
        made.push_back(h);
    }
    std::string error;
    w.world->ApplyPendingDocks(&error);
    // A motion beyond what a double holds is never saved: the runner refuses such a scenario.
    if (w.world->NonFiniteVessel()) return {};
    for (OBJHANDLE h : made) saved.push_back(w.world->SaveLines(h));
    return saved;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    runner::Scenario scenario;
    runner::SourceError error;
    if (!runner::ParseScenario(text, "fuzz.scn", Known, &scenario, &error)) {
        FUZZ_CHECK(error.file == "fuzz.scn", error.Text());
        FUZZ_CHECK(error.line >= 0 && error.line <= LineCount(text) + 1, error.Text());
        FUZZ_CHECK(!error.reason.empty(), error.Text());
        FUZZ_CHECK(fuzz::ShownSafely(error.reason), fuzz::Shown(error.reason.substr(0, 600)));
        return 0;
    }
    std::string formatted = runner::FormatScenario(scenario);
    runner::Scenario again;
    FUZZ_CHECK(runner::ParseScenario(formatted, "again.scn", Known, &again, &error),
               error.Text() + " in\n" + formatted);
    FUZZ_CHECK(runner::FormatScenario(again) == formatted,
               "writing it again changes\n" + formatted);

    std::vector<runner::ScenarioVessel> vessels = scenario.vessels;
    if (vessels.size() > 4) vessels.resize(4);
    std::vector<std::vector<std::string>> lines;
    for (const runner::ScenarioVessel& v : vessels) lines.push_back(v.lines);

    fuzz::FuzzWorld& w = fuzz::Shared();
    std::vector<std::vector<std::string>> first = CreateAndSave(w, vessels, lines);
    w.Clear();
    if (first.empty()) return 0;
    std::vector<std::vector<std::string>> second = CreateAndSave(w, vessels, first);
    w.Clear();
    FUZZ_CHECK(second.size() == first.size(), "the saved vessels load again");
    for (size_t i = 0; i < first.size(); ++i)
        FUZZ_CHECK(
            Joined(second[i]) == Joined(first[i]),
            vessels[i].name + " saved\n" + Joined(first[i]) + "and then\n" + Joined(second[i]));
    return 0;
}
