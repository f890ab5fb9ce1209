/*
 * Turns one text message into an Input, or into a reason for refusing it. ParseInput checks the
 * size, resets the result, splits the text with Words and picks a branch by the first word, where
 * two lambdas check the word count and the level's range. The first check that fails writes the
 * error and ends the parse. The result may be half filled by then, so it means something only
 * after true.
 */
#include "sim/live/input.h"

#include <vector>

#include "sim/runner/text.h"

namespace live {

namespace {

// Blank-separated words; only printable ASCII is taken, so that an error can quote the input.
bool Words(const std::string& text, std::vector<std::string>* words, std::string* error) {
    std::string word;
    for (char c : text) {
        // Where plain char is signed, byte 0xC3 would otherwise be reported as -61 instead of 195.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ' ' || c == '\t') {
            // A run of blanks adds no empty words, so "yaw   0.5" still gives two.
            if (!word.empty()) words->push_back(word);
            word.clear();
        } else if (u < 0x21 || u > 0x7e) {
            *error =
                "an input is printable ASCII words: byte " + std::to_string(u) + " is not allowed";
            return false;
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to push it.
    if (!word.empty()) words->push_back(word);
    return true;
}

}  // namespace

bool ParseInput(const std::string& text, Input* input, std::string* error) {
    if (text.size() > kMaxInputSize) {
        *error = "input too long: " + std::to_string(text.size()) + " bytes, at most " +
                 std::to_string(kMaxInputSize);
        return false;
    }
    *input = Input();
    std::vector<std::string> w;
    if (!Words(text, &w, error)) return false;
    if (w.empty()) {
        *error = "empty input (expected key, throttle, yaw, focus, pause, resume or speed)";
        return false;
    }
    // The count leaves out the verb: "throttle main 0.5" is three words for 2 arguments. Each
    // branch calls this before it reads w[1] or w[2], which keeps those indexes in range.
    auto usage = [&](size_t args, const char* form) {
        if (w.size() == args + 1) return true;
        *error = std::string("usage: ") + form;
        return false;
    };
    // Parses straight into the event, so a level out of range is still stored there when this
    // returns false. Both ends of the range are accepted.
    auto level = [&](const std::string& word, double low, double high) {
        if (!runner::ParseNumber(word, &input->event.level)) {
            *error = "bad level: " + word;
            return false;
        }
        if (input->event.level < low || input->event.level > high) {
            *error = "level " + word + " is outside " + runner::FormatNumber(low) + " to " +
                     runner::FormatNumber(high);
            return false;
        }
        return true;
    };

    // The verbs for the world leave kind at World, as the reset set it; only pause, resume and
    // speed change it.
    const std::string& verb = w[0];
    if (verb == "key") {
        input->event.verb = runner::Verb::Key;
        if (!usage(1, "key KEY")) return false;
        if (!runner::ParseKey(w[1], &input->event.key)) {
            *error = "bad key: " + w[1] + " (expected ESC, 0 to 9, A to Z or a code 0x01 to 0xFF)";
            return false;
        }
    } else if (verb == "throttle") {
        if (!usage(2, "throttle main|retro LEVEL")) return false;
        if (w[1] == "main") {
            input->event.verb = runner::Verb::ThrottleMain;
        } else if (w[1] == "retro") {
            input->event.verb = runner::Verb::ThrottleRetro;
        } else {
            *error = "bad throttle: " + w[1] + " (expected main or retro)";
            return false;
        }
        if (!level(w[2], 0, 1)) return false;
    } else if (verb == "yaw") {
        input->event.verb = runner::Verb::Yaw;
        if (!usage(1, "yaw LEVEL") || !level(w[1], -1, 1)) return false;
    } else if (verb == "focus") {
        input->event.verb = runner::Verb::Focus;
        if (!usage(1, "focus NAME")) return false;
        if (!runner::ValidVesselName(w[1])) {
            *error = "bad vessel name: " + w[1];
            return false;
        }
        input->event.names.push_back(w[1]);
    } else if (verb == "pause" || verb == "resume") {
        input->kind = verb == "pause" ? Input::Pause : Input::Resume;
        if (!usage(0, verb == "pause" ? "pause" : "resume")) return false;
    } else if (verb == "speed") {
        input->kind = Input::Speed;
        if (!usage(1, "speed 1|2|4|10")) return false;
        bool known = false;
        for (int s : kSpeeds) {
            // Compared as text, so "02" and "2.0" are refused though they equal a listed speed.
            if (w[1] == std::to_string(s)) {
                input->speed = s;
                known = true;
            }
        }
        if (!known) {
            *error = "bad speed: " + w[1] + " (expected 1, 2, 4 or 10)";
            return false;
        }
    } else {
        *error = "unknown input: " + verb +
                 " (expected key, throttle, yaw, focus, pause, resume or speed)";
        return false;
    }
    return true;
}

}  // namespace live
