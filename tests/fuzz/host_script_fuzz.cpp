// The host's script reader with any text: a refused script says where and why; an accepted one
// has non-decreasing times, valid names, levels within their ranges, and an expected debug text
// that quotes back to pure ASCII and reads back to the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/runner/script.h"
#include "sim/runner/text.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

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
            default:
                break;
        }
    }
    return 0;
}
