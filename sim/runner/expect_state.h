// Expectations on a vessel's state: `expect state NAME FIELD OP VALUE [TOLERANCE]`.
//
// FIELD is a path into the state line's JSON: member names and list indices joined by '.'
// ("airspeed", "pos.2", "thrusters.0.max"); in a list of objects that have an "id" (the
// attachments), a part that is not an index picks the first item of that id
// ("attachments.UMmu.rot.0"). It must end at a number, true/false or a text. OP is one of
// < <= == != >= > for numbers, == and != for the others, and ~= with a tolerance for numbers
// ("airspeed ~= 13 0.2": within 0.2 of 13). VALUE is a number, true, false, null (a dock that
// holds no vessel) or a quoted text. Numbers are compared as the state line prints them.
#pragma once

#include <string>
#include <vector>

#include "sim/runner/json.h"

namespace runner {

enum class CompareOp { Less, LessEqual, Equal, NotEqual, GreaterEqual, Greater, Near };

struct StateExpectation {
    std::string field;              // as written
    std::vector<std::string> path;  // its parts
    CompareOp op = CompareOp::Equal;
    JsonValue value;       // a number, true, false, null or a text
    double tolerance = 0;  // ~=: the largest difference that still holds
    // The operator and its values as the output prints them: "~= 13 0.2", "== \"Rover2\"".
    std::string condition;
};

// Reads FIELD OP VALUE [TOLERANCE] (`tolerance` null when not given); VALUE is a text when
// `valueQuoted` (then already decoded). The field must be one that a vessel's state line can
// have, and the operator and value must suit what it holds. False with the reason.
bool ParseStateExpectation(const std::string& field, const std::string& op,
                           const std::string& value, bool valueQuoted, const std::string* tolerance,
                           StateExpectation* expectation, std::string* error);

struct ExpectationResult {
    bool held = false;
    std::string found;  // the field's value as the state line prints it
};

// Checks the expectation against a vessel's state line (as StateJson writes it). False with
// the reason when this vessel's state has no such field: an index past the end of its list,
// an attachment id it does not have.
bool CheckStateExpectation(const StateExpectation& expectation, const std::string& stateJson,
                           ExpectationResult* result, std::string* error);

}  // namespace runner
