/*
 * Turns the text of a scenario into a Scenario and writes a Scenario back as text. ParseScenario
 * walks the lines once with a mode that says which section is open, then goes over the stored
 * vessel lines a second time, since a focus or DOCKINFO line may name a vessel that stands further
 * down. It builds a local result and copies it out only when everything has passed, so a refused
 * scenario leaves the caller's Scenario untouched and fills only the error. FormatScenario writes
 * the same layout that ParseScenario reads.
 */
#include "sim/runner/scenario.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "sim/runner/text.h"
#include "sim/text_forms.h"

namespace runner {

namespace {

bool HasBlank(const std::string& s) {
    return s.find_first_of(" \t") != std::string::npos;
}

// Any suffix counts, known section or not, but a blank rules the line out: BEGIN_X is a keyword,
// while "BEGIN_ the descent" in a description stays text.
bool IsSectionKeyword(const std::string& line) {
    return (line.compare(0, 6, "BEGIN_") == 0 || line.compare(0, 4, "END_") == 0) &&
           !HasBlank(line);
}

// A line feed ends a line rather than parting two: "a\n" gives one line, "a\n\nb" three and an
// empty text none. Empty lines must be kept, because ParseScenario takes the line number from the
// index.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// "port:otherport,NAME" with non-negative ports; the name is returned.
bool ParseDockInfo(const std::string& value, std::string* name) {
    // The first colon and first comma delimit the ports, so the name may hold either: 0:1,A:B
    // gives the name A:B. In 0,A:B the comma comes before the colon, and the length of the second
    // port computed below would wrap around.
    const size_t colon = value.find(':');
    const size_t comma = value.find(',');
    if (colon == std::string::npos || comma == std::string::npos || comma < colon) return false;
    auto isPort = [](const std::string& s) {
        if (s.empty()) return false;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
        }
        return true;
    };
    if (!isPort(value.substr(0, colon)) || !isPort(value.substr(colon + 1, comma - colon - 1))) {
        return false;
    }
    *name = Trim(value.substr(comma + 1));
    // The name is written before it is checked, so it means something only when true is returned.
    return !name->empty() && !HasBlank(*name);
}

// The host's lines that set where a vessel is and how it moves.
bool IsMotionKeyword(const std::string& keyword) {
    // Case is ignored here, as it is for DOCKINFO, while section keywords and END must match
    // exactly.
    for (const char* k : {"POS", "HEADING", "RPOS", "RVEL", "AROT", "VROT", "ADDFORCE"}) {
        if (strcasecmp(keyword.c_str(), k) == 0) return true;
    }
    return false;
}

// A word that reads as a number, but one beyond a double (1e999) or none at all (inf, nan).
bool NotFinite(const std::string& word) {
    // strtod turns 1e999 into infinity and reads inf and nan as such. The word must be used up to
    // its end: 1e999x is no number as a whole, so the answer for it is false, as for any plain
    // word.
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0' && !std::isfinite(value);
}

}  // namespace

// Vessel names have to be single words because the focus line, DOCKINFO and the script's events
// are split at blanks. The script parser applies this same test.
bool ValidVesselName(const std::string& name) {
    return !name.empty() && !HasBlank(name);
}

bool SplitVesselHeader(const std::string& line, std::string* name, std::string* className) {
    // A class name has no colon; a vessel name may (an astronaut whose rank holds one).
    const size_t colon = line.rfind(':');
    // Without a colon the outputs stay as they were; past this point both are set, even when the
    // check below refuses them.
    if (colon == std::string::npos) return false;
    *name = line.substr(0, colon);
    *className = line.substr(colon + 1);
    return ValidVesselName(*name) && !className->empty() && !HasBlank(*className);
}

// Stops at the first error found. `known` may be an empty function, and class names are then taken
// unchecked.
bool ParseScenario(const std::string& text, const std::string& fileName, const ClassCheck& known,
                   Scenario* scenario, SourceError* error) {
    Scenario result;
    const std::vector<std::string> lines = SplitLines(text);
    // Returns false so that each error can be a single return statement. A missing end is reported
    // at the line that opened the section or vessel, not where its absence was noticed.
    auto fail = [&](int line, const std::string& reason) {
        *error = SourceError{fileName, line, reason};
        return false;
    };

    // Vessel is nested in Ships: END leads back to Ships and END_SHIPS from there to Top. The
    // other sections return straight to Top.
    enum class Mode { Top, Desc, Environment, Focus, Ships, Vessel };
    Mode mode = Mode::Top;
    std::string sectionName;  // the BEGIN_ line of the open section
    int sectionLine = 0;
    // Entries stay after a section closes, so it cannot be opened a second time; the stored line
    // goes into the message.
    std::map<std::string, int> seenSections;
    // Header line of each vessel by its exact name. It finds duplicates during the walk and
    // answers the focus and dock lookups after it.
    std::map<std::string, int> vesselLines;
    bool haveShips = false;

    for (size_t index = 0; index < lines.size(); ++index) {
        const int number = static_cast<int>(index) + 1;
        const std::string line = Trim(lines[index]);
        switch (mode) {
            case Mode::Top: {
                if (line.empty()) break;
                // Sections are accepted in whatever order they come, as nothing here depends on
                // the ones already read.
                if (line == "BEGIN_DESC" || line == "BEGIN_ENVIRONMENT" || line == "BEGIN_FOCUS" ||
                    line == "BEGIN_SHIPS") {
                    auto seen = seenSections.find(line);
                    if (seen != seenSections.end()) {
                        return fail(number, "duplicate section " + line + " (first at line " +
                                                std::to_string(seen->second) + ")");
                    }
                    seenSections[line] = number;
                    sectionName = line;
                    sectionLine = number;
                    if (line == "BEGIN_DESC") {
                        mode = Mode::Desc;
                    } else if (line == "BEGIN_ENVIRONMENT") {
                        mode = Mode::Environment;
                        result.hasEnvironment = true;
                    } else if (line == "BEGIN_FOCUS") {
                        mode = Mode::Focus;
                    } else {
                        mode = Mode::Ships;
                        haveShips = true;
                    }
                } else if (line.compare(0, 6, "BEGIN_") == 0) {
                    return fail(number, "unknown section " + sim::Excerpt(line));
                } else {
                    return fail(number, "unexpected line outside a section: " + sim::Excerpt(line));
                }
                break;
            }
            case Mode::Desc:
            case Mode::Environment:
            case Mode::Focus: {
                // Dropping the six characters of BEGIN_ turns BEGIN_FOCUS into END_FOCUS. This
                // comparison has to precede the keyword test below, which would take the section's
                // own end for a foreign keyword.
                const std::string endName = "END_" + sectionName.substr(6);
                if (line == endName) {
                    if (mode == Mode::Focus && result.focus.empty()) {
                        return fail(sectionLine, "BEGIN_FOCUS names no ship (expected Ship NAME)");
                    }
                    mode = Mode::Top;
                    break;
                }
                // Another section's keyword means that this one was never closed. A description
                // therefore cannot hold a line made of a single BEGIN_ or END_ word.
                if (IsSectionKeyword(line)) {
                    return fail(sectionLine, sectionName + " has no " + endName);
                }
                if (mode == Mode::Desc) {
                    result.description.push_back(line);
                } else if (mode == Mode::Environment) {
                    if (!line.empty()) result.environment.push_back(line);
                } else if (!line.empty()) {
                    // Reading a third word is enough to tell that the line holds more than Ship
                    // NAME.
                    std::istringstream words(line);
                    std::string item, name, extra;
                    words >> item >> name >> extra;
                    if (item != "Ship" || name.empty() || !extra.empty()) {
                        return fail(number, "unknown focus line (expected Ship NAME): " +
                                                sim::Excerpt(line));
                    }
                    if (!result.focus.empty()) {
                        return fail(number, "second Ship line in BEGIN_FOCUS");
                    }
                    result.focus = name;
                    result.focusLine = number;
                }
                break;
            }
            case Mode::Ships: {
                if (line.empty()) break;
                if (line == "END_SHIPS") {
                    mode = Mode::Top;
                    break;
                }
                // Caught before the header split, which would only call it a bad vessel line for
                // want of a colon.
                if (line == "END") return fail(number, "END without a vessel");
                ScenarioVessel vessel;
                // A section keyword has no colon; a vessel may be named BEGIN_X or END_X.
                if (!SplitVesselHeader(line, &vessel.name, &vessel.className)) {
                    if (IsSectionKeyword(line)) {
                        return fail(sectionLine, "BEGIN_SHIPS has no END_SHIPS");
                    }
                    return fail(number,
                                "bad vessel line (expected NAME:CLASS): " + sim::Excerpt(line));
                }
                auto seen = vesselLines.find(vessel.name);
                if (seen != vesselLines.end()) {
                    return fail(number, "duplicate vessel name " + sim::Excerpt(vessel.name) +
                                            " (first at line " + std::to_string(seen->second) +
                                            ")");
                }
                if (known && !known(vessel.className)) {
                    const std::string shown = sim::Excerpt(vessel.className);
                    return fail(number, "unknown vessel class " + shown + " (no Config/Vessels/" +
                                            shown + ".cfg in the root)");
                }
                vesselLines[vessel.name] = number;
                vessel.line = number;
                // The vessel must be stored before the mode changes, since Vessel mode adds its
                // lines to the last element.
                result.vessels.push_back(vessel);
                mode = Mode::Vessel;
                break;
            }
            case Mode::Vessel: {
                ScenarioVessel& vessel = result.vessels.back();
                if (line.empty()) break;
                if (line == "END") {
                    mode = Mode::Ships;
                    break;
                }
                // Tested by prefix alone, without the blank rule, so a following header such as
                // BEGIN_X:CLASS also shows the missing END. Other END_ words are kept as lines of
                // the vessel.
                if (line == "END_SHIPS" || line.compare(0, 6, "BEGIN_") == 0) {
                    return fail(vessel.line, "vessel " + sim::Excerpt(vessel.name) + " has no END");
                }
                // The two vectors grow together; the second pass uses one index for both to report
                // a line's number.
                vessel.lines.push_back(line);
                vessel.lineNumbers.push_back(number);
                break;
            }
        }
    }

    const int last = lines.empty() ? 1 : static_cast<int>(lines.size());
    // The text ran out. Ships takes the default branch too, as sectionName still holds
    // BEGIN_SHIPS.
    switch (mode) {
        case Mode::Top:
            break;
        case Mode::Vessel:
            return fail(result.vessels.back().line,
                        "vessel " + sim::Excerpt(result.vessels.back().name) + " has no END");
        default:
            return fail(sectionLine, sectionName + " has no END_" + sectionName.substr(6));
    }
    // Only the section is required: a BEGIN_SHIPS without vessels passes, provided no focus is
    // named.
    if (!haveShips) return fail(last, "no BEGIN_SHIPS section");
    if (!result.focus.empty() && vesselLines.count(result.focus) == 0) {
        return fail(result.focusLine, "focus names no vessel " + sim::Excerpt(result.focus));
    }
    // Dock partners must be vessels of this file; the world makes the docks once all exist.
    // Positions, velocities and rotations must be numbers the host can hold.
    for (const ScenarioVessel& vessel : result.vessels) {
        for (size_t k = 0; k < vessel.lines.size(); ++k) {
            const std::string& line = vessel.lines[k];
            std::istringstream words(line);
            std::string keyword, item;
            words >> keyword;
            if (IsMotionKeyword(keyword)) {
                // Only words that read as non-finite numbers are refused; a word that is no number
                // passes this loop.
                while (words >> item) {
                    if (NotFinite(item)) {
                        return fail(vessel.lineNumbers[k],
                                    sim::Excerpt(keyword + " " + item) +
                                        ": not a finite number (a position, velocity or "
                                        "rotation must be one)");
                    }
                }
                continue;
            }
            if (strcasecmp(keyword.c_str(), "DOCKINFO") != 0) continue;
            // One item per docked port, as the host saves them.
            const int number = vessel.lineNumbers[k];
            bool any = false, bad = false;
            // Ends at the first malformed item. "0:1,B 2-C" accepts B if it exists, then fails on
            // 2-C; a DOCKINFO without items leaves `any` false and is refused as well.
            while (!bad && words >> item) {
                std::string partner;
                bad = !ParseDockInfo(item, &partner);
                if (!bad && vesselLines.count(partner) == 0) {
                    return fail(number, "DOCKINFO names no vessel " + sim::Excerpt(partner));
                }
                any = true;
            }
            if (!any || bad) {
                return fail(number,
                            "bad DOCKINFO line (expected DOCKINFO port:otherport,NAME ...): " +
                                sim::Excerpt(line));
            }
        }
    }
    *scenario = result;
    return true;
}

// The description and ships sections are written even when empty. Line numbers are not written, so
// reading the text back numbers the lines afresh.
std::string FormatScenario(const Scenario& scenario) {
    std::string out = "BEGIN_DESC\n";
    for (const std::string& line : scenario.description) out += line + "\n";
    out += "END_DESC\n";
    // Goes by the flag and not by the lines, so that an empty environment section survives being
    // written and read.
    if (scenario.hasEnvironment) {
        out += "\nBEGIN_ENVIRONMENT\n";
        for (const std::string& line : scenario.environment) out += "  " + line + "\n";
        out += "END_ENVIRONMENT\n";
    }
    if (!scenario.focus.empty()) {
        out += "\nBEGIN_FOCUS\n  Ship " + scenario.focus + "\nEND_FOCUS\n";
    }
    out += "\nBEGIN_SHIPS\n";
    for (const ScenarioVessel& vessel : scenario.vessels) {
        out += vessel.name + ":" + vessel.className + "\n";
        // The indent is for the eye only: ParseScenario trims each line before looking at it.
        for (const std::string& line : vessel.lines) out += "  " + line + "\n";
        out += "END\n";
    }
    out += "END_SHIPS\n";
    return out;
}

}  // namespace runner
