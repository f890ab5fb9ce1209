/*
 * Parses one comparison on a vessel's state and later tests it against a state line, in two stages
 * that share one path walker. ParseStateExpectation splits the path and walks it over a sample
 * state, so a misspelt field or an unsuitable operator is refused before a vessel exists.
 * CheckStateExpectation walks the same path over the parsed line of a real vessel, where list
 * lengths and ids are finally known, and hands the value it reaches to Holds. Both stages report
 * failure by returning false with a message.
 */
#include "sim/runner/expect_state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "sim/runner/state_json.h"
#include "sim/runner/text.h"
#include "sim/text_forms.h"

namespace runner {

namespace {

using Kind = JsonValue::Kind;

// Every state line has this shape. Built once with one item in each list whose length
// varies from vessel to vessel and once with two, it tells those lists from the ones of a fixed
// length (a position's three), so that a path can be checked before any vessel exists.
const JsonValue& StateShape(size_t items) {
    // The sample goes through StateJson and ParseJson like a real state line, so its member names
    // and kinds follow whatever StateJson writes.
    auto make = [](size_t n) {
        sim::VesselState s;
        for (size_t i = 0; i < n; ++i) {
            s.thrusters.push_back(sim::ThrusterState{1, 0});
            s.animations.push_back(0);
            sim::AttachmentState a{};
            a.name = "id";
            s.attachments.push_back(a);
            s.docks.push_back("name");
        }
        JsonValue v;
        std::string error;
        ParseJson(StateJson(s), &v, &error);
        return v;
    };
    // Built on the first call and kept for the whole program, so Walk can hand out pointers into
    // them.
    static const JsonValue one = make(1), two = make(2);
    return items == 1 ? one : two;
}

// Nine digits at most keeps std::stoul in Walk from overflowing: 999999999 fits in 32 bits. A
// longer run of digits is treated as an id instead.
bool IsIndex(const std::string& part) {
    return !part.empty() && part.size() <= 9 &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A list whose items are objects with an "id" text: its items can be named by their id.
bool HasIds(const JsonValue& list) {
    // Looks at the first item only, so an empty list has no ids. Walk therefore asks this of the
    // shape, whose varying lists are filled, and a vessel without attachments still gets the
    // message about ids.
    return !list.items.empty() && list.items[0].Member("id") &&
           list.items[0].Member("id")->kind == Kind::Text;
}

const char* Holding(Kind kind) {
    return kind == Kind::Number ? "a number"
           : kind == Kind::Bool ? "true or false"
           : kind == Kind::Text ? "a text"
           : kind == Kind::Null ? "null"
                                : "a list or an object";
}

// Joins just the first `count` parts, so that Walk can name how far it got: for pos, 2 and a count
// of 1 it gives "pos".
std::string Join(const std::vector<std::string>& parts, size_t count) {
    std::string joined;
    for (size_t i = 0; i < count; ++i) joined += (i ? "." : "") + parts[i];
    return joined;
}

// Puts commas between the words and "and" before the last: "a, b and c".
std::string ListWords(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        text += i == 0 ? "" : i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text;
}

// Follows the path over a vessel's state line, or over the shape when `state` is null: there
// any index or id of a list whose length varies stands for its first item. The shape, walked
// alongside, tells which lists take ids. Null with the reason when the path leads nowhere or
// stops at a list or an object.
const JsonValue* Walk(const JsonValue* state, const std::vector<std::string>& path,
                      std::string* error) {
    // Three pointers step down together: `at` is the value reached, `shape` and `longer` are the
    // same place in the one-item and two-item samples.
    const JsonValue* shape = &StateShape(1);
    const JsonValue* longer = &StateShape(2);
    const JsonValue* at = state ? state : shape;
    for (size_t i = 0; i < path.size(); ++i) {
        const std::string& part = path[i];
        const std::string here = i == 0 ? std::string("the state") : sim::Excerpt(Join(path, i));
        const std::string field = "no field " + sim::Excerpt(Join(path, i + 1)) + ": ";
        if (at->kind == Kind::Object) {
            at = at->Member(part);
            if (!at) {
                *error = field + here + " has " + ListWords(shape->keys);
                return nullptr;
            }
            // The samples must have every member a state line can have, because these results are
            // used without a null check.
            shape = shape->Member(part);
            longer = longer->Member(part);
        } else if (at->kind == Kind::List) {
            // Thrusters have 1 item in one sample and 2 in the other, so their length varies; a
            // position has 3 in both, so it is fixed.
            const bool varies = shape->items.size() != longer->items.size();
            const bool byId = HasIds(*shape);
            size_t index = 0;
            if (IsIndex(part)) {
                index = std::stoul(part);
                // Before a vessel exists, thrusters.5.max is checked as thrusters.0.max. A fixed
                // list keeps its index, so pos.7 is refused with "items 0 to 2".
                if (!state && varies) index = 0;
                if (index >= at->items.size()) {
                    const size_t n = at->items.size();
                    *error = field + here +
                             (n == 0   ? std::string(" is empty")
                              : n == 1 ? std::string(" has only item 0")
                                       : " has items 0 to " + std::to_string(n - 1));
                    return nullptr;
                }
            } else if (byId && state) {
                std::vector<std::string> ids;
                // The list's size stands for "not found". The loop goes on after a match, since
                // the message needs all the ids, but a repeated id keeps its first item.
                index = at->items.size();
                for (size_t k = 0; k < at->items.size(); ++k) {
                    const JsonValue* id = at->items[k].Member("id");
                    if (!id) continue;
                    if (index == at->items.size() && id->text == part) index = k;
                    ids.push_back(JsonQuote(id->text));
                }
                if (index == at->items.size()) {
                    *error = field + "no item of " + here + " has the id " +
                             sim::Excerpt(JsonQuote(part)) +
                             (ids.empty() ? std::string(" (it is empty)")
                                          : " (the ids: " + ListWords(ids) + ")");
                    return nullptr;
                }
            } else if (!byId) {
                *error = field + here + " takes an index, not " + sim::Excerpt(part);
                return nullptr;
            }
            // An id checked against the shape arrives here with index 0: whether it exists can be
            // told only from a real vessel.
            at = &at->items[index];
            // A varying list has a single item in `shape`, so a real index such as 5 would run
            // past its end; item 0 stands for them all.
            shape = &shape->items[varies ? 0 : index];
            longer = &longer->items[varies ? 0 : index];
        } else {
            *error = field + here + " is " + Holding(at->kind);
            return nullptr;
        }
    }
    const std::string whole = sim::Excerpt(Join(path, path.size()));
    if (at->kind == Kind::List) {
        *error = whole + " is a list: name one of its items, such as " + whole + ".0";
        return nullptr;
    }
    if (at->kind == Kind::Object) {
        *error = whole + " is an object: name one of its fields (" + ListWords(at->keys) + ")";
        return nullptr;
    }
    // The result points into `state` or into the static shape, so it must not be used after
    // `state` is gone.
    return at;
}

// Near counts as an ordering too: it needs numbers, so ParseStateExpectation refuses it for other
// fields and Holds fails it on a null.
bool Ordering(CompareOp op) {
    return op != CompareOp::Equal && op != CompareOp::NotEqual;
}

bool Holds(const StateExpectation& e, const JsonValue& found) {
    if (found.kind == Kind::Number && e.value.kind == Kind::Number) {
        const double a = found.number, v = e.value.number;
        switch (e.op) {
            case CompareOp::Less:
                return a < v;
            case CompareOp::LessEqual:
                return a <= v;
            case CompareOp::Equal:
                return a == v;
            case CompareOp::NotEqual:
                return a != v;
            case CompareOp::GreaterEqual:
                return a >= v;
            case CompareOp::Greater:
                return a > v;
            // With "~= 1 0.1", a found 1.1 must hold although 1.1 - 1 comes to about
            // 0.10000000000000009; the slack there is near 1e-15.
            case CompareOp::Near:
                // The difference of two printed numbers carries rounding of its own: a few
                // units of the last place do not count against the tolerance.
                return std::fabs(a - v) <=
                       e.tolerance + 4 * DBL_EPSILON * std::max(std::fabs(a), std::fabs(v));
        }
    }
    // Texts, true/false and null (a dock holding nothing, a number that is not finite) are
    // only equal or not.
    if (Ordering(e.op)) return false;
    // Different kinds are unequal, not an error: a dock that reads null satisfies != "Rover2" and
    // fails == "Rover2".
    const bool equal =
        found.kind == e.value.kind && (found.kind == Kind::Bool ? found.boolean == e.value.boolean
                                       : found.kind == Kind::Number ? found.number == e.value.number
                                                                    : found.text == e.value.text);
    return e.op == CompareOp::Equal ? equal : !equal;
}

bool ParseOp(const std::string& word, CompareOp* op) {
    static const struct {
        const char* word;
        CompareOp op;
    } kOps[] = {{"<", CompareOp::Less},          {"<=", CompareOp::LessEqual},
                {"==", CompareOp::Equal},        {"!=", CompareOp::NotEqual},
                {">=", CompareOp::GreaterEqual}, {">", CompareOp::Greater},
                {"~=", CompareOp::Near}};
    for (const auto& o : kOps) {
        if (word == o.word) {
            *op = o.op;
            return true;
        }
    }
    return false;
}

}  // namespace

// Everything is gathered in a local and copied out at the very end, so a refused expectation
// leaves `*expectation` as it was.
bool ParseStateExpectation(const std::string& field, const std::string& op,
                           const std::string& value, bool valueQuoted, const std::string* tolerance,
                           StateExpectation* expectation, std::string* error) {
    StateExpectation e;
    e.field = field;
    size_t start = 0;
    // "pos.2" gives "pos" and "2". An empty field, a leading or trailing dot and a doubled dot
    // each yield an empty part, which is refused.
    while (true) {
        const size_t dot = field.find('.', start);
        e.path.push_back(field.substr(start, dot == std::string::npos ? dot : dot - start));
        if (e.path.back().empty()) {
            *error = "bad field: " + sim::Excerpt(field) +
                     " (names and indices joined by '.', such as pos.2)";
            return false;
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    const JsonValue* shape = Walk(nullptr, e.path, error);
    if (!shape) return false;

    if (!ParseOp(op, &e.op)) {
        *error = "bad operator: " + sim::Excerpt(op) + " (expected <, <=, ==, !=, >=, > or ~=)";
        return false;
    }
    // The tolerance must be present exactly when the operator is ~=, so reading `*tolerance`
    // further down needs no look at the operator.
    if ((e.op == CompareOp::Near) != (tolerance != nullptr)) {
        *error = e.op == CompareOp::Near ? "~= needs a tolerance: FIELD ~= VALUE TOLERANCE"
                                         : "only ~= takes a tolerance";
        return false;
    }
    // Quoting is tested first, so a quoted "true", "null" or "13" stays a text.
    if (valueQuoted) {
        e.value.kind = Kind::Text;
        e.value.text = value;
    } else if (value == "true" || value == "false") {
        e.value.kind = Kind::Bool;
        e.value.boolean = value == "true";
    } else if (value == "null") {
        e.value.kind = Kind::Null;
    } else if (ParseNumber(value, &e.value.number)) {
        e.value.kind = Kind::Number;
        e.value.text = value;
    } else {
        *error = "bad value: " + sim::Excerpt(value) +
                 " (expected a number, true, false, null or a quoted text)";
        return false;
    }

    // What the field holds decides the operators and values that make sense.
    const Kind kind = shape->kind;
    const std::string holds = Holding(kind);
    if (kind != Kind::Number && Ordering(e.op)) {
        *error = sim::Excerpt(field) + " is " + holds + ": compare it with == or !=";
        return false;
    }
    // Null is accepted for text fields only. A number field takes only a number, even though its
    // value may be printed as null; then != 5 holds and the other operators fail.
    const bool fits = kind == Kind::Number ? e.value.kind == Kind::Number
                      : kind == Kind::Bool
                          ? e.value.kind == Kind::Bool
                          : e.value.kind == Kind::Text || e.value.kind == Kind::Null;
    if (!fits) {
        *error = sim::Excerpt(field) + " is " + holds + ", not " +
                 sim::Excerpt(valueQuoted ? JsonQuote(value) : value) +
                 (kind == Kind::Text ? " (write a text in quotes)" : "");
        return false;
    }

    // The value was decoded when it was read, so a text is quoted again here; with the tolerance
    // added below, the result reads like "~= 13 0.2".
    e.condition = op + " " + (valueQuoted ? JsonQuote(value) : value);
    if (tolerance) {
        // Zero is allowed, leaving only the rounding slack in Holds.
        if (!ParseNumber(*tolerance, &e.tolerance) || e.tolerance < 0) {
            *error =
                "bad tolerance: " + sim::Excerpt(*tolerance) + " (expected a number, 0 or more)";
            return false;
        }
        e.condition += " " + *tolerance;
    }
    *expectation = e;
    return true;
}

// The return value tells whether the comparison could be made, `held` how it came out. An
// expectation that fails still returns true; false means the line did not parse or this vessel
// lacks the item, and `*result` is then untouched.
bool CheckStateExpectation(const StateExpectation& expectation, const std::string& stateJson,
                           ExpectationResult* result, std::string* error) {
    JsonValue state;
    if (!ParseJson(stateJson, &state, error)) return false;
    const JsonValue* found = Walk(&state, expectation.path, error);
    if (!found) return false;
    // Filled in whether or not the expectation holds, and taken now because `found` points into
    // the local `state`.
    result->found = found->Printed();
    result->held = Holds(expectation, *found);
    return true;
}

}  // namespace runner
