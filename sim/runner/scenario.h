// Scenario files in the host's usual layout:
//
//   BEGIN_DESC            free text, kept line by line
//   END_DESC
//   BEGIN_ENVIRONMENT     optional, kept line by line
//   END_ENVIRONMENT
//   BEGIN_FOCUS           optional; without it the first vessel gets the focus
//     Ship NAME
//   END_FOCUS
//   BEGIN_SHIPS
//   NAME:CLASS            per vessel: its lines, then END (split at the last colon)
//     ...
//   END
//   END_SHIPS
//
// Lines are trimmed (CR of CRLF files included) and blank lines skipped, except inside the
// description, which keeps its blank lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "sim/runner/source_error.h"

namespace runner {

struct ScenarioVessel {
    std::string name;
    std::string className;
    std::vector<std::string> lines;  // trimmed, in file order
    std::vector<int> lineNumbers;    // of each line
    int line = 0;                    // of NAME:CLASS
};

struct Scenario {
    std::vector<std::string> description;
    bool hasEnvironment = false;
    std::vector<std::string> environment;
    std::string focus;  // empty: none named
    int focusLine = 0;
    std::vector<ScenarioVessel> vessels;
};

// The longest scenario file read: far beyond any world the host can step, short enough that a
// wrong file (a device, a log) is refused at once.
const size_t kMaxScenarioBytes = size_t{16} << 20;

// Whether a vessel class can be created (a class file in the root, or a registered class).
using ClassCheck = std::function<bool(const std::string& className)>;

// Reads a scenario. On a malformed file returns false and says where and why; besides the
// layout it refuses duplicate sections and vessel names, a focus naming no vessel, an unknown
// class, and a DOCKINFO line naming no vessel of the file.
bool ParseScenario(const std::string& text, const std::string& fileName, const ClassCheck& known,
                   Scenario* scenario, SourceError* error);

// The scenario as a file: description, environment (when there is one), focus (when named),
// then the ships with their lines indented by two blanks. Reading the result back gives the
// same scenario, so writing it again gives the same bytes.
std::string FormatScenario(const Scenario& scenario);

// NAME:CLASS split at its last colon, both parts non-empty and without blanks; the name may
// hold colons of its own (UMmu_C:p-Ivan_Selby:UMmu is the astronaut UMmu_C:p-Ivan_Selby).
bool SplitVesselHeader(const std::string& line, std::string* name, std::string* className);

// A name usable for a vessel: non-empty, no blanks.
bool ValidVesselName(const std::string& name);

}  // namespace runner
