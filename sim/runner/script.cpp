/*
 * Turns script text into a list of events in time order. ParseScript cuts each line into words
 * with SplitWords, reads the first as the time and the second as the verb, and lets the verb's
 * branch check the remaining words and fill the event. The first error ends the parse with its
 * line number, and the caller's Script is set only when every line has passed. Times may repeat
 * but not go back, and no event may follow end.
 */
#include "sim/runner/script.h"

#include <cstring>

#include "host/keys.h"
#include "sim/runner/text.h"
#include "sim/text_forms.h"

namespace runner {

namespace {

// Quoting is remembered beside the text because ParseScript allows it only in certain places and
// demands it for expect debug.
struct Word {
    std::string text;
    bool quoted = false;
};

// Appends the words of one line; after a failure `words` holds those read before it. A # starts a
// comment only where a word could start: "a #b" is one word and a comment, "a#b" a single word.
bool SplitWords(const std::string& line, std::vector<Word>* words, std::string* error) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Skipping the carriage return here lets lines ending in CRLF read like others.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Word word;
        if (c == '"') {
            // `i` has to end up behind the closing quote, since the next test looks at the
            // character there.
            if (!JsonUnquote(line, &i, &word.text, error)) return false;
            // Refuses text glued to a quoted word, such as "a"b, which would otherwise become two
            // words.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                *error = "a blank must follow a text's closing quote";
                return false;
            }
            word.quoted = true;
        } else {
            const size_t end = line.find_first_of(" \t\r\n\v\f", i);
            word.text = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? line.size() : end;
        }
        words->push_back(word);
    }
    return true;
}

// Indexed by distance from A and from 0, so the order of the entries matters. With tables,
// ParseKey need not assume that the key codes of neighbouring letters follow each other.
const DWORD kLetterKeys[26] = {
    OAPI_KEY_A, OAPI_KEY_B, OAPI_KEY_C, OAPI_KEY_D, OAPI_KEY_E, OAPI_KEY_F, OAPI_KEY_G,
    OAPI_KEY_H, OAPI_KEY_I, OAPI_KEY_J, OAPI_KEY_K, OAPI_KEY_L, OAPI_KEY_M, OAPI_KEY_N,
    OAPI_KEY_O, OAPI_KEY_P, OAPI_KEY_Q, OAPI_KEY_R, OAPI_KEY_S, OAPI_KEY_T, OAPI_KEY_U,
    OAPI_KEY_V, OAPI_KEY_W, OAPI_KEY_X, OAPI_KEY_Y, OAPI_KEY_Z};
const DWORD kDigitKeys[10] = {OAPI_KEY_0, OAPI_KEY_1, OAPI_KEY_2, OAPI_KEY_3, OAPI_KEY_4,
                              OAPI_KEY_5, OAPI_KEY_6, OAPI_KEY_7, OAPI_KEY_8, OAPI_KEY_9};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Case counts: A is a key, a is refused. A single digit names the key with that label and not a
// code, so 1 and 0x01 are read by different branches. On false `key` is left alone.
bool ParseKey(const std::string& word, DWORD* key) {
    if (word == "ESC") {
        *key = OAPI_KEY_ESCAPE;
        return true;
    }
    if (word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z') {
        *key = kLetterKeys[word[0] - 'A'];
        return true;
    }
    if (word.size() == 1 && word[0] >= '0' && word[0] <= '9') {
        *key = kDigitKeys[word[0] - '0'];
        return true;
    }
    // One or two hex digits fit this length, which keeps the value within 0xFF without a range
    // check: 0x1F gives 1 * 16 + 15 = 31.
    if (word.size() >= 3 && word.size() <= 4 && word[0] == '0' &&
        (word[1] == 'x' || word[1] == 'X')) {
        unsigned value = 0;
        for (size_t i = 2; i < word.size(); ++i) {
            const int d = HexDigit(word[i]);
            if (d < 0) return false;
            value = value * 16 + static_cast<unsigned>(d);
        }
        // 0x0 and 0x00 are well formed, but the accepted codes start at 1.
        if (value == 0) return false;
        *key = value;
        return true;
    }
    return false;
}

// An empty `known` leaves class names unchecked. A text without events is a valid script with an
// empty list.
bool ParseScript(const std::string& text, const std::string& fileName, const ClassCheck& known,
                 Script* script, SourceError* error) {
    Script result;
    int number = 0;
    double previous = 0;
    bool ended = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        // A last line without a line feed ends with the text; `start` then lies beyond the size
        // and the loop stops.
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(start, nl - start);
        start = nl + 1;
        // Counted before blank and comment lines are skipped, so that errors give the line's place
        // in the script.
        ++number;
        auto fail = [&](const std::string& reason) {
            *error = SourceError{fileName, number, reason};
            return false;
        };

        std::vector<Word> words;
        std::string why;
        if (!SplitWords(line, &words, &why)) return fail(why);
        if (words.empty()) continue;
        // Stands after the test for empty lines, so blanks and comments may still follow end.
        if (ended) return fail("an event after end");

        ScriptEvent event;
        event.line = number;
        if (words[0].quoted || !ParseNumber(words[0].text, &event.time)) {
            return fail("bad time: " + sim::Excerpt(words[0].text) +
                        " (expected seconds, such as 1.5)");
        }
        // Must come before the order test: `previous` starts at 0, and a negative time would
        // otherwise be blamed on an event that may not exist.
        if (event.time < 0) return fail("time " + sim::Excerpt(words[0].text) + " is negative");
        // Equal times pass, and such events keep the order of their lines.
        if (event.time < previous) {
            return fail("time " + sim::Excerpt(words[0].text) + " is before the previous event's " +
                        FormatNumber(previous));
        }
        previous = event.time;
        if (words.size() < 2) return fail("no verb after the time");
        // A quoted verb is replaced by a lone quote character, which matches no branch below. So
        // "end" in quotes is refused rather than taken as end.
        const std::string verb = words[1].quoted ? std::string("\"") : words[1].text;
        std::vector<Word> args(words.begin() + 2, words.end());
        // The event without its time, words joined by one blank and the comment gone: "1.5  key
        // H # go" becomes "key H".
        for (size_t i = 1; i < words.size(); ++i) {
            if (i > 1) event.words += ' ';
            event.words += words[i].text;
        }

        // Quoted words belong only to expect debug's text, expect state's value, expect
        // sound's wave and save's file.
        const std::string kind =
            verb == "expect" && !args.empty() && !args[0].quoted ? args[0].text : std::string();
        // Positions count from the word after the verb. In "expect state NAME FIELD OP VALUE" that
        // word is at 0 and VALUE at 4; the wave of expect sound is at 3.
        for (size_t i = 0; i < args.size(); ++i) {
            const bool mayQuote = (kind == "debug" && i >= 1) || (kind == "state" && i >= 4) ||
                                  (kind == "sound" && i >= 3) || (verb == "save" && i == 0);
            if (args[i].quoted && !mayQuote) {
                return fail("unexpected quoted text in " + sim::Excerpt(verb));
            }
        }
        // The helpers below index `args` without a check of their own, so a branch must settle the
        // number of arguments first; the chains of || rely on stopping at the first failure.
        auto count = [&](size_t n, const char* usage) {
            if (args.size() != n) {
                return fail(std::string("usage: TIME ") + usage);
            }
            return true;
        };
        // Names are appended in call order: for place the first is the vessel to be placed and the
        // second the one it is placed by.
        auto name = [&](size_t i) {
            if (!ValidVesselName(args[i].text)) {
                return fail("bad vessel name: " + sim::Excerpt(args[i].text));
            }
            event.names.push_back(args[i].text);
            return true;
        };
        // Reads three arguments from `i` on, so `i` + 2 must exist.
        auto number3 = [&](size_t i) {
            for (size_t k = 0; k < 3; ++k) {
                if (!ParseNumber(args[i + k].text, &event.point[k])) {
                    return fail("bad coordinate: " + sim::Excerpt(args[i + k].text));
                }
            }
            return true;
        };
        // Both bounds are allowed values: a throttle of exactly 0 or 1 passes, 1.01 does not.
        auto levelIn = [&](const std::string& word, double low, double high) {
            if (!ParseNumber(word, &event.level)) return fail("bad level: " + sim::Excerpt(word));
            if (event.level < low || event.level > high) {
                return fail("level " + sim::Excerpt(word) + " is outside " + FormatNumber(low) +
                            " to " + FormatNumber(high));
            }
            return true;
        };

        if (verb == "key") {
            event.verb = Verb::Key;
            if (!count(1, "key KEY")) return false;
            if (!ParseKey(args[0].text, &event.key)) {
                return fail("bad key: " + sim::Excerpt(args[0].text) +
                            " (expected ESC, 0 to 9, A to Z or a code 0x01 to 0xFF)");
            }
        } else if (verb == "throttle") {
            if (!count(2, "throttle main|retro LEVEL")) return false;
            if (args[0].text == "main") {
                event.verb = Verb::ThrottleMain;
            } else if (args[0].text == "retro") {
                event.verb = Verb::ThrottleRetro;
            } else {
                return fail("bad throttle: " + sim::Excerpt(args[0].text) +
                            " (expected main or retro)");
            }
            if (!levelIn(args[1].text, 0, 1)) return false;
        } else if (verb == "yaw") {
            event.verb = Verb::Yaw;
            if (!count(1, "yaw LEVEL") || !levelIn(args[0].text, -1, 1)) return false;
        } else if (verb == "focus" || verb == "visual" || verb == "delete" || verb == "state" ||
                   verb == "undock") {
            event.verb = verb == "focus"    ? Verb::Focus
                         : verb == "visual" ? Verb::Visual
                         : verb == "delete" ? Verb::Delete
                         : verb == "state"  ? Verb::State
                                            : Verb::Undock;
            // The usage string is a temporary that lives until the whole condition has been
            // evaluated, so the pointer handed to `count` stays valid while it is used.
            if (!count(1, (verb + " NAME").c_str()) || !name(0)) return false;
        } else if (verb == "place") {
            event.verb = Verb::Place;
            if (!count(5, "place NAME OTHER x y z") || !name(0) || !name(1) || !number3(2)) {
                return false;
            }
        } else if (verb == "dock") {
            event.verb = Verb::Dock;
            if (!count(2, "dock A B") || !name(0) || !name(1)) return false;
        } else if (verb == "create") {
            event.verb = Verb::Create;
            // The position is all or nothing: two arguments, or six with the other vessel at index
            // 2 and its coordinates at 3 to 5. The event then holds two names instead of one.
            if (args.size() != 2 && args.size() != 6) {
                return fail("usage: TIME create NAME CLASS [OTHER x y z]");
            }
            if (!name(0)) return false;
            event.className = args[1].text;
            if (known && !known(event.className)) {
                const std::string shown = sim::Excerpt(event.className);
                return fail("unknown vessel class " + shown + " (no Config/Vessels/" + shown +
                            ".cfg in the root)");
            }
            if (args.size() == 6 && (!name(2) || !number3(3))) return false;
        } else if (verb == "save") {
            event.verb = Verb::Save;
            if (!count(1, "save FILE")) return false;
            event.file = args[0].text;
        } else if (verb == "expect") {
            // Has to come first, as each test below reads the first argument.
            if (args.empty())
                return fail(
                    "usage: TIME expect debug \"TEXT\" | exists NAME | gone NAME | state NAME "
                    "FIELD OP VALUE [TOLERANCE] | sound NAME playing|stopped WAVE");
            if (args[0].text == "debug") {
                event.verb = Verb::ExpectDebug;
                // The quotes are required even for a single word, so the text is unmistakably a
                // JSON literal.
                if (args.size() != 2 || !args[1].quoted) {
                    return fail("usage: TIME expect debug \"TEXT\" (a JSON string literal)");
                }
                event.text = args[1].text;
            } else if (args[0].text == "exists" || args[0].text == "gone") {
                event.verb = args[0].text == "exists" ? Verb::ExpectExists : Verb::ExpectGone;
                // Removes exists or gone so that `count` and `name` see only the vessel's name.
                // The usage text therefore takes the word from `words`, where it still stands at
                // index 2 behind the time and expect.
                args.erase(args.begin());
                if (!count(1, ("expect " + words[2].text + " NAME").c_str()) || !name(0)) {
                    return false;
                }
            } else if (args[0].text == "state") {
                event.verb = Verb::ExpectState;
                if (args.size() != 5 && args.size() != 6) {
                    return fail("usage: TIME expect state NAME FIELD OP VALUE [TOLERANCE]");
                }
                if (!name(1)) return false;
                // Whether the value was quoted goes along with its text, and a null pointer stands
                // for a tolerance that was not given.
                if (!ParseStateExpectation(args[2].text, args[3].text, args[4].text, args[4].quoted,
                                           args.size() == 6 ? &args[5].text : nullptr, &event.state,
                                           &why)) {
                    return fail(why);
                }
            } else if (args[0].text == "sound") {
                event.verb = Verb::ExpectSound;
                if (args.size() != 4 || (args[2].text != "playing" && args[2].text != "stopped")) {
                    return fail("usage: TIME expect sound NAME playing|stopped WAVE");
                }
                if (!name(1)) return false;
                event.playing = args[2].text == "playing";
                event.text = args[3].text;
                // A bare word has at least one character, but the quoted "" is an empty text and
                // gets this far.
                if (event.text.empty()) return fail("expect sound needs a wave's file name");
            } else {
                return fail("unknown expectation: " + sim::Excerpt(args[0].text) +
                            " (expected debug, exists, gone, state or sound)");
            }
        } else if (verb == "end") {
            event.verb = Verb::End;
            if (!count(0, "end")) return false;
            ended = true;
        } else {
            return fail("unknown verb: " + sim::Excerpt(verb));
        }
        // Reached only when the verb's branch has accepted the whole line, so the list holds no
        // half-filled events.
        result.events.push_back(event);
    }
    *script = result;
    return true;
}

}  // namespace runner
