// The forms in which the host and the runner read numbers from outside text and write numbers
// that read back as the same numbers. Header only: the runner's readers use them without the
// host library.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sim {

// A plain decimal number, the whole text: an optional sign, digits with an optional point, an
// optional exponent ("12", "-0.5", "1e-3", ".25"). False for anything else, and for what strtod
// would also take (inf, nan, hexadecimal) or cannot hold (1e999).
inline bool ParseDecimal(const std::string& text, double* value) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != text.size()) return false;
    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    *value = v;
    return true;
}

// The shortest text that reads back as exactly `value` ("0.1", "-2.5", "1e+300").
inline std::string ExactDecimal(double value) {
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// `value` with `decimals` decimals while they stay within a double's precision (at most 15
// digits in all: below 1e9 with six decimals, below 1e12 with three), else ExactDecimal, so
// that no digit shown is one the number does not have.
inline std::string FixedOrExact(double value, int decimals) {
    if (std::fabs(value) >= std::pow(10.0, 15 - decimals)) return ExactDecimal(value);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

}  // namespace sim
