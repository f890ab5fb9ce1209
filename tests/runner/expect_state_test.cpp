// Expectations on a vessel's state: every operator on each kind of field, each form of path,
// the fields a script may not name, and the ones only a vessel's own state can refuse.
#include "sim/runner/expect_state.h"

#include <gtest/gtest.h>

#include "sim/runner/state_json.h"

namespace runner {
namespace {

// Gives the one vessel state that the tables below are checked against, as the JSON text that
// StateJson makes. The tables quote these values and list sizes, so a change here must be carried
// into them: three animations give "animations has items 0 to 2", and the single thruster gives
// "thrusters has only item 0".
std::string RoverState() {
    sim::VesselState s;
    s.name = "Rover1";
    s.className = "KESTREX1";
    s.focus = true;
    s.pos = {1.5, 2, -3};
    // 13.05 has no exact binary form: 13.05 - 13 comes out near 0.05000000000000071, a little over
    // 0.05. The ~= row for 13 with tolerance 0.05 therefore holds only if the check allows for
    // rounding, while 0.049 must still fail.
    s.airspeed = 13.05;
    s.heading = 90;
    s.groundContact = true;
    s.emptyMass = 229;
    s.mass = 229;
    s.thrusters = {{4000, 0.5}};
    s.animations = {0, 0.5, 1};
    // The order is pos, dir, rot and then the id, after the index and toParent. UMmu is item 1, so
    // attachments.UMmu and attachments.1 reach the same entry, and its dir.2 is 7.
    s.attachments = {{0, true, {0, 0, 0}, {0, -1, 0}, {0, 0, 1}, "BTM"},
                     {1, false, {-2, 2, -3}, {0, 0, 7}, {0, 0, 1}, "UMmu"}};
    // An empty name stands for a free dock: docks.0.docked is expected as null, not as an empty
    // text.
    s.docks = {"", "Station1"};
    return StateJson(s);
}

// FIELD OP VALUE [TOLERANCE] as a script writes them: a value in quotes is a text.
bool Parse(const std::string& field, const std::string& op, const std::string& value,
           const char* tolerance, StateExpectation* e, std::string* error) {
    // A lone quote is too short to hold a text between two quotes, so it is passed on as it
    // stands, marked as not quoted.
    const bool quoted = value.size() >= 2 && value.front() == '"';
    // Takes off the first and last characters: "Rover1" with its quotes has 8, and substr(1, 6)
    // leaves Rover1. The last one is not looked at, so a quoted value in the tables must end with
    // its quote.
    const std::string bare = quoted ? value.substr(1, value.size() - 2) : value;
    const std::string tol = tolerance ? tolerance : "";
    // The quoted flag goes along because the bare text alone cannot tell "13" from 13, which
    // airspeed must refuse and accept. A null tolerance means that none was written, which is not
    // the same as an empty one; both ~= without a tolerance and == with one are refused.
    return ParseStateExpectation(field, op, bare, quoted, tolerance ? &tol : nullptr, e, error);
}

TEST(StateExpectation, EachOperatorOnEachKindOfField) {
    const struct {
        const char* field;
        const char* op;
        const char* value;
        const char* tolerance;
        // Whether the comparison is true of the state; a false one is still a valid expectation.
        bool held;
        // The state's own value as JSON text, given whether or not the comparison holds. Texts
        // keep their quotes, and 13.05 stays 13.05 even when compared with 13.050.
        const char* found;
    } cases[] = {
        {"airspeed", "<", "14", nullptr, true, "13.05"},
        {"airspeed", "<", "13.05", nullptr, false, "13.05"},
        {"airspeed", "<=", "13.05", nullptr, true, "13.05"},
        {"airspeed", "<=", "13", nullptr, false, "13.05"},
        {"airspeed", "==", "13.05", nullptr, true, "13.05"},
        {"airspeed", "==", "13.050", nullptr, true, "13.05"},
        {"airspeed", "==", "13", nullptr, false, "13.05"},
        {"airspeed", "!=", "13", nullptr, true, "13.05"},
        {"airspeed", "!=", "13.05", nullptr, false, "13.05"},
        {"airspeed", ">=", "13.05", nullptr, true, "13.05"},
        {"airspeed", ">=", "13.06", nullptr, false, "13.05"},
        {"airspeed", ">", "13", nullptr, true, "13.05"},
        {"airspeed", ">", "13.05", nullptr, false, "13.05"},
        // Within the tolerance, its bound included despite the rounding of 13.05 - 13.
        {"airspeed", "~=", "13", "0.05", true, "13.05"},
        {"airspeed", "~=", "13.1", "0.05", true, "13.05"},
        {"airspeed", "~=", "13", "0.049", false, "13.05"},
        {"airspeed", "~=", "14", "0.5", false, "13.05"},  // found below, beyond the tolerance
        {"airspeed", "~=", "13.2", "0.1", false, "13.05"},
        {"airspeed", "~=", "13.05", "0", true, "13.05"},
        {"pos.2", "==", "-3", nullptr, true, "-3"},
        {"pos.0", "~=", "1", "0.5", true, "1.5"},
        {"pos.0", "~=", "3", "1", false, "1.5"},
        {"animations.1", "==", "0.5", nullptr, true, "0.5"},
        {"thrusters.0.max", ">", "0", nullptr, true, "4000"},
        {"thrusters.0.level", "<", "0.5", nullptr, false, "0.5"},
        {"emptyMass", "==", "229", nullptr, true, "229"},
        {"groundContact", "==", "true", nullptr, true, "true"},
        {"groundContact", "!=", "true", nullptr, false, "true"},
        {"focus", "==", "false", nullptr, false, "true"},
        {"name", "==", "\"Rover1\"", nullptr, true, "\"Rover1\""},
        {"name", "==", "\"rover1\"", nullptr, false, "\"Rover1\""},
        {"class", "!=", "\"UMmu\"", nullptr, true, "\"KESTREX1\""},
        // An attachment by its id, or by its index.
        {"attachments.UMmu.pos.0", "==", "-2", nullptr, true, "-2"},
        {"attachments.UMmu.dir.2", ">", "7", nullptr, false, "7"},
        {"attachments.BTM.toParent", "==", "true", nullptr, true, "true"},
        {"attachments.1.id", "==", "\"UMmu\"", nullptr, true, "\"UMmu\""},
        // A dock holds a vessel's name or null.
        {"docks.0.docked", "==", "null", nullptr, true, "null"},
        {"docks.0.docked", "!=", "\"Station1\"", nullptr, true, "null"},
        {"docks.1.docked", "==", "\"Station1\"", nullptr, true, "\"Station1\""},
        {"docks.1.docked", "==", "null", nullptr, false, "\"Station1\""},
    };
    const std::string state = RoverState();
    for (const auto& c : cases) {
        const std::string what = std::string(c.field) + " " + c.op + " " + c.value;
        StateExpectation e;
        std::string error;
        // A row that cannot be read ends the test here, since e would hold nothing worth checking.
        ASSERT_TRUE(Parse(c.field, c.op, c.value, c.tolerance, &e, &error))
            << what << ": " << error;
        ExpectationResult result;
        // The return value says only that the field was found and compared; the outcome of the
        // comparison is in result.held. A row such as airspeed < 13.05 must return true here with
        // held false.
        ASSERT_TRUE(CheckStateExpectation(e, state, &result, &error)) << what << ": " << error;
        EXPECT_EQ(result.held, c.held) << what;
        EXPECT_EQ(result.found, c.found) << what;
    }
}

TEST(StateExpectation, ConditionReadsAsWritten) {
    StateExpectation e;
    std::string error;
    ASSERT_TRUE(Parse("airspeed", "~=", "13.0", "0.2", &e, &error)) << error;
    // The numbers keep the script's spelling: 13.0 does not become 13, and the tolerance follows
    // the value.
    EXPECT_EQ(e.condition, "~= 13.0 0.2");
    // A text prints as the output prints texts.
    ASSERT_TRUE(Parse("name", "==", "\"Rover \xc3\xa9\"", nullptr, &e, &error)) << error;
    // The two UTF-8 bytes c3 a9 are the single character U+00E9, which comes out as a
    // six-character escape; the doubled backslash is only C++ spelling.
    EXPECT_EQ(e.condition, "== \"Rover \\u00e9\"");
}

// Parsing alone must refuse these, with no state at hand. That is possible for pos.3, as pos has
// three items on every vessel, but not for animations.3, whose list differs in length between
// vessels and which the next test covers.
TEST(StateExpectation, RefusesWhatNoVesselsStateHasWhenRead) {
    const struct {
        const char* field;
        const char* op;
        const char* value;
        const char* tolerance;
        // A part of the expected message; the message may say more around it.
        const char* reason;
    } cases[] = {
        {"speed", "==", "1", nullptr,
         "no field speed: the state has name, class, focus, pos, vel, airspeed, heading, "
         "groundContact, emptyMass, mass, thrusters, animations, attachments and docks"},
        {"pos.3", "==", "0", nullptr, "no field pos.3: pos has items 0 to 2"},
        {"attachments.UMmu.rot.3", "==", "0", nullptr,
         "no field attachments.UMmu.rot.3: attachments.UMmu.rot has items 0 to 2"},
        {"pos.x", "==", "0", nullptr, "no field pos.x: pos takes an index, not x"},
        {"docks.Station1.docked", "==", "null", nullptr, "docks takes an index, not Station1"},
        {"thrusters.0.thrust", "==", "0", nullptr,
         "no field thrusters.0.thrust: thrusters.0 has max and level"},
        {"airspeed.0", "==", "1", nullptr, "no field airspeed.0: airspeed is a number"},
        {"pos", "==", "0", nullptr, "pos is a list: name one of its items, such as pos.0"},
        {"attachments.0", "==", "1", nullptr,
         "attachments.0 is an object: name one of its fields (id, toParent, pos, dir and rot)"},
        {"pos..1", "==", "0", nullptr, "bad field: pos..1"},
        {"pos.", "==", "0", nullptr, "bad field: pos."},
        {"airspeed", "=<", "1", nullptr, "bad operator: =<"},
        {"airspeed", "~=", "13", nullptr, "~= needs a tolerance"},
        {"airspeed", "==", "13", "0.1", "only ~= takes a tolerance"},
        {"airspeed", "~=", "13", "-0.1", "bad tolerance: -0.1"},
        {"airspeed", "~=", "13", "wide", "bad tolerance: wide"},
        {"airspeed", "==", "fast", nullptr, "bad value: fast"},
        // Values and operators of the wrong kind for the field.
        {"airspeed", "==", "\"13\"", nullptr, "airspeed is a number, not \"13\""},
        {"airspeed", "==", "true", nullptr, "airspeed is a number, not true"},
        {"groundContact", "==", "1", nullptr, "groundContact is true or false, not 1"},
        {"groundContact", "<", "true", nullptr, "groundContact is true or false: compare it"},
        {"name", "==", "Rover1", nullptr, "bad value: Rover1"},
        {"name", "==", "5", nullptr, "name is a text, not 5 (write a text in quotes)"},
        {"name", ">", "\"A\"", nullptr, "name is a text: compare it with == or !="},
        {"docks.0.docked", "~=", "1", "0", "docks.0.docked is a text: compare it with == or !="},
    };
    for (const auto& c : cases) {
        StateExpectation e;
        std::string error;
        EXPECT_FALSE(Parse(c.field, c.op, c.value, c.tolerance, &e, &error)) << c.field;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.field << ": " << error;
    }
}

// Each path here has a valid form, so it must parse, and fails only once it is looked up in a
// state.
TEST(StateExpectation, RefusesWhatThisVesselDoesNotHaveWhenChecked) {
    const struct {
        const char* field;
        // The whole message, unlike in the table above: it is compared for equality.
        const char* reason;
    } cases[] = {
        {"animations.3", "no field animations.3: animations has items 0 to 2"},
        {"thrusters.1.max", "no field thrusters.1: thrusters has only item 0"},
        {"docks.2.docked", "no field docks.2: docks has items 0 to 1"},
        {"attachments.Hook.pos.0",
         "no field attachments.Hook: no item of attachments has the id \"Hook\" "
         "(the ids: \"BTM\" and \"UMmu\")"},
        {"attachments.2.id", "no field attachments.2: attachments has items 0 to 1"},
    };
    const std::string state = RoverState();
    for (const auto& c : cases) {
        StateExpectation e;
        std::string error;
        // The rows mix number and text fields, so a number is tried first and a text if that is
        // refused, as for attachments.2.id. The value itself does not matter, because the lookup
        // fails before there is anything to compare. A refused first try may leave its message in
        // error, which the check must then replace.
        ASSERT_TRUE(Parse(c.field, "==", "0", nullptr, &e, &error) ||
                    Parse(c.field, "==", "\"x\"", nullptr, &e, &error))
            << c.field << ": " << error;
        ExpectationResult result;
        // False means that there was nothing to compare, which is different from a comparison that
        // does not hold.
        EXPECT_FALSE(CheckStateExpectation(e, state, &result, &error)) << c.field;
        EXPECT_EQ(error, c.reason) << c.field;
    }
    // A vessel with no attachments at all.
    sim::VesselState bare;
    bare.name = "Jo";
    StateExpectation e;
    std::string error;
    // Any id is accepted when read, even though this vessel has no attachments.
    ASSERT_TRUE(Parse("attachments.UMmu.pos.0", "==", "0", nullptr, &e, &error)) << error;
    ExpectationResult result;
    EXPECT_FALSE(CheckStateExpectation(e, StateJson(bare), &result, &error));
    // With no ids to list, the message says that the list is empty instead.
    EXPECT_EQ(
        error,
        "no field attachments.UMmu: no item of attachments has the id \"UMmu\" (it is empty)");
}

}  // namespace
}  // namespace runner
