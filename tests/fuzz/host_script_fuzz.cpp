// The host's script reader with any text: a refused script says where and why, quoting the bad
// input safely; an accepted one has non-decreasing times, valid names, levels within their
// ranges, and an expected debug text that quotes back to pure ASCII and reads back to the same
// bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/runner/script.h"
#include "sim/runner/state_json.h"
#include "sim/runner/text.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

// A state with an item in every list, so that most accepted fields resolve on it.
const std::string& SampleState() {
    static const std::string json = [] {
        sim::VesselState s;
        s.name = "Rover1";
        s.thrusters = {{1, 0.5}, {2, 0}};
        s.animations = {0, 1};
        s.attachments = {{0, false, {1, 2, 3}, {0, 0, 1}, {0, 1, 0}, "UMmu"}};
        s.docks = {"", "Station1"};
        return runner::StateJson(s);
    }();
    return json;
}

bool Known(const std::string& cls) {
    return cls == "KESTREX1" || cls == "UMmu" || cls == "Probe";
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        unsigned long cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 2) return false;
            cp = (cp << 6) | (d & 0x3Fu);
        }
        const unsigned long least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    runner::Script script;
    runner::SourceError error;
    if (!runner::ParseScript(text, "fuzz.script", Known, &script, &error)) {
        int lines = 1;
        for (char c : text)
            if (c == '\n') ++lines;
        FUZZ_CHECK(error.file == "fuzz.script", error.Text());
        FUZZ_CHECK(error.line >= 1 && error.line <= lines, error.Text());
        FUZZ_CHECK(!error.reason.empty(), error.Text());
        FUZZ_CHECK(fuzz::ShownSafely(error.reason), fuzz::Shown(error.reason.substr(0, 600)));
        return 0;
    }
    double last = 0;
    for (const runner::ScriptEvent& e : script.events) {
        std::string where = "line " + std::to_string(e.line);
        FUZZ_CHECK(std::isfinite(e.time) && e.time >= last, where);
        last = e.time;
        for (const std::string& n : e.names)
            FUZZ_CHECK(runner::ValidVesselName(n), where + ": " + n);
        switch (e.verb) {
            case runner::Verb::ThrottleMain:
            case runner::Verb::ThrottleRetro:
                FUZZ_CHECK(e.level >= 0 && e.level <= 1, where);
                break;
            case runner::Verb::Yaw:
                FUZZ_CHECK(e.level >= -1 && e.level <= 1, where);
                break;
            case runner::Verb::Key:
                FUZZ_CHECK(e.key >= 1 && e.key <= 0xFF, where + ": key " + std::to_string(e.key));
                break;
            case runner::Verb::Place:
            case runner::Verb::Create:
                for (double p : e.point) FUZZ_CHECK(std::isfinite(p), where);
                break;
            case runner::Verb::ExpectDebug: {
                std::string quoted = runner::JsonQuote(e.text);
                for (unsigned char c : quoted)
                    FUZZ_CHECK(c >= 0x20 && c < 0x7f, where + ": " + quoted);
                size_t pos = 0;
                std::string back, why;
                FUZZ_CHECK(runner::JsonUnquote(quoted, &pos, &back, &why), where + ": " + why);
                FUZZ_CHECK(pos == quoted.size(), where + ": " + quoted);
                // Bytes that are not UTF-8 are quoted as code points of their own; valid text
                // comes back unchanged.
                if (ValidUtf8(e.text)) FUZZ_CHECK(back == e.text, where + ": " + quoted);
                break;
            }
            case runner::Verb::ExpectState: {
                // The field and its condition read back as written, and checking it on a state
                // either finds a value to print or says why there is none.
                std::string joined;
                for (const std::string& part : e.state.path) {
                    FUZZ_CHECK(!part.empty(), where + ": " + e.state.field);
                    joined += (joined.empty() ? "" : ".") + part;
                }
                FUZZ_CHECK(joined == e.state.field, where + ": " + e.state.field);
                FUZZ_CHECK(fuzz::Printable(e.state.condition), where + ": " + e.state.condition);
                FUZZ_CHECK(e.state.tolerance >= 0 && std::isfinite(e.state.tolerance), where);
                runner::ExpectationResult result;
                std::string why;
                if (runner::CheckStateExpectation(e.state, SampleState(), &result, &why)) {
                    FUZZ_CHECK(!result.found.empty(), where);
                } else {
                    FUZZ_CHECK(!why.empty(), where);
                }
                break;
            }
            case runner::Verb::ExpectSound:
                FUZZ_CHECK(!e.text.empty() && e.names.size() == 1, where);
                break;
            default:
                break;
        }
    }
    return 0;
}
