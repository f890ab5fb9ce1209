// The add-on's version file with any bytes: the result is -1 or a whole number plus tenths,
// and a plain "MAJOR.MINOR" text in its first bytes reads as that number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "crew/ummu_link.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

// "12.3"-like texts: decimal digits, a point and one digit, then the end or a character that
// continues no number.
bool PlainVersion(const std::string& text, long* major, int* minor) {
    size_t i = 0;
    while (i < text.size() && i < 6 && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == 0 || i >= text.size() || text[i] != '.' || text[0] == '0') return false;
    if (i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9') return false;
    // A further digit, or the x of a hexadecimal "0x", would make another minor number.
    if (i + 2 < text.size() &&
        ((text[i + 2] >= '0' && text[i + 2] <= '9') || text[i + 2] == 'x' || text[i + 2] == 'X'))
        return false;
    *major = std::stol(text.substr(0, i));
    *minor = text[i + 1] - '0';
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzWorld& w = fuzz::Shared();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    w.Write("Meshes/UMmu/ver.dtf", bytes);
    float got = GetInstalledUmmuVersion();

    // Only the first 15 bytes, up to a NUL, are text.
    std::string text = bytes.substr(0, 15);
    text = text.substr(0, text.find('\0'));
    FUZZ_CHECK(!std::isnan(got), "a number for " + fuzz::Shown(bytes));
    if (text.find('.') == std::string::npos)
        FUZZ_CHECK(got == -1.0f, "no point gives -1 for " + fuzz::Shown(bytes));
    // Whatever the text, the fraction is one of the tenths (or the -1 of a bad minor).
    double whole = std::floor(static_cast<double>(got));
    double fraction = static_cast<double>(got) - whole;
    FUZZ_CHECK(std::isinf(got) || std::fabs(got) >= 1e6 || fraction < 0.95,
               "tenths for " + fuzz::Shown(bytes));
    long major = 0;
    int minor = 0;
    if (PlainVersion(text, &major, &minor)) {
        float tenths[10] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
        FUZZ_CHECK(got == static_cast<float>(major) + tenths[minor],
                   "version of " + fuzz::Shown(text) + " is " + std::to_string(got));
    }
    w.Write("Meshes/UMmu/ver.dtf", "1.5");
    return 0;
}
