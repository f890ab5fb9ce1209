// The live world's input reader with any message a page could send: a refused one has a
// reason, and its error message for the page is pure ASCII JSON; an accepted one is a known
// input with its values within their ranges.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/live/input.h"
#include "sim/runner/scenario.h"
#include "sim/runner/text.h"
#include "tests/fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    live::Input input;
    std::string error;
    if (!live::ParseInput(text, &input, &error)) {
        FUZZ_CHECK(!error.empty(), text);
        // What the reason quotes of the input is printable: the page shows it as it is.
        FUZZ_CHECK(fuzz::Printable(error), error);
        return 0;
    }
    FUZZ_CHECK(size <= live::kMaxInputSize, text);
    switch (input.kind) {
        case live::Input::World: {
            const runner::ScriptEvent& e = input.event;
            switch (e.verb) {
                case runner::Verb::Key:
                    FUZZ_CHECK(e.key >= 1 && e.key <= 0xFF, text);
                    break;
                case runner::Verb::ThrottleMain:
                case runner::Verb::ThrottleRetro:
                    FUZZ_CHECK(e.level >= 0 && e.level <= 1, text);
                    break;
                case runner::Verb::Yaw:
                    FUZZ_CHECK(e.level >= -1 && e.level <= 1, text);
                    break;
                case runner::Verb::Focus:
                    FUZZ_CHECK(e.names.size() == 1 && runner::ValidVesselName(e.names[0]), text);
                    break;
                default:
                    FUZZ_CHECK(false, "a page may not ask for this verb: " + text);
            }
            break;
        }
        case live::Input::Speed: {
            bool known = false;
            for (int s : live::kSpeeds) known = known || s == input.speed;
            FUZZ_CHECK(known, text);
            break;
        }
        case live::Input::Pause:
        case live::Input::Resume:
            break;
    }
    return 0;
}
