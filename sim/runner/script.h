// Scripts: one event per line, "TIME VERB ARGS...", times in seconds and non-decreasing.
// A '#' at the start of a word begins a comment to the end of the line; blank lines are
// skipped. Quoted arguments, JSON string literals, are the text of "expect debug", the value of
// "expect state" and the wave of "expect sound".
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "sim/runner/expect_state.h"
#include "sim/runner/scenario.h"
#include "sim/runner/source_error.h"

namespace runner {

enum class Verb {
    Key,            // key KEY
    ThrottleMain,   // throttle main LEVEL
    ThrottleRetro,  // throttle retro LEVEL
    Yaw,            // yaw LEVEL
    Focus,          // focus NAME
    Visual,         // visual NAME
    Place,          // place NAME OTHER x y z
    Dock,           // dock A B
    Undock,         // undock A
    Create,         // create NAME CLASS [OTHER x y z]
    Delete,         // delete NAME
    State,          // state NAME
    Save,           // save FILE
    ExpectDebug,    // expect debug "TEXT"
    ExpectExists,   // expect exists NAME
    ExpectGone,     // expect gone NAME
    ExpectState,    // expect state NAME FIELD OP VALUE [TOLERANCE]
    ExpectSound,    // expect sound NAME playing|stopped WAVE
    End,            // end
};

struct ScriptEvent {
    double time = 0;
    int line = 0;
    Verb verb = Verb::End;
    // Vessel names in argument order (create: NAME, then OTHER when given); the class of create.
    std::vector<std::string> names;
    std::string className;
    std::string file;        // save
    std::string text;        // expect debug, decoded; expect sound: the wave
    bool playing = false;    // expect sound: playing, or stopped
    StateExpectation state;  // expect state
    DWORD key = 0;
    double level = 0;             // throttle, yaw
    double point[3] = {0, 0, 0};  // place, create at OTHER
    // The event as written, without its time and with single spaces ("key K"): what a
    // recording shows of an input.
    std::string words;
};

struct Script {
    std::vector<ScriptEvent> events;
};

// The host's key code for a script's KEY ("ESC", "1".."9", "0", "A".."Z", "0x01".."0xFF").
bool ParseKey(const std::string& word, DWORD* key);

// The longest script file read, as for a scenario.
const size_t kMaxScriptBytes = size_t{16} << 20;

// Reads a script; on an error returns false and says where and why. The classes of create
// must pass `known`.
bool ParseScript(const std::string& text, const std::string& fileName, const ClassCheck& known,
                 Script* script, SourceError* error);

}  // namespace runner
