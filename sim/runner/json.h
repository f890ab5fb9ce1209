// A small JSON reader for the runner's own lines, such as the state line. Numbers keep the
// text they were printed with, so what an expectation compares is what the output shows.
#pragma once

#include <string>
#include <vector>

namespace runner {

struct JsonValue {
    enum class Kind { Null, Bool, Number, Text, List, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;               // Text: the decoded bytes; Number: as printed
    std::vector<JsonValue> items;   // List: the items; Object: the members' values
    std::vector<std::string> keys;  // Object: the members' names, in order

    // The member of an object by name, null when there is none (or this is no object).
    const JsonValue* Member(const std::string& key) const;
    // A number, true, false, null or a text as JSON prints it ("12.5", "\"Rover1\""); a list
    // or an object as "a list" or "an object".
    std::string Printed() const;
};

// Reads one JSON value that is the whole text (blanks around it allowed). False with the
// reason on malformed text or nesting deeper than 64 levels.
bool ParseJson(const std::string& text, JsonValue* value, std::string* error);

}  // namespace runner
