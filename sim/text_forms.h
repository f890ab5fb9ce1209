// The forms in which the host and the runner read numbers from outside text, write numbers
// that read back as the same numbers, and show outside text in an error or a warning. Header
// only: the runner's readers use them without the host library.
#pragma once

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

// Outside text as an error or warning shows it: printable ASCII as it is, every other byte
// (control characters, escape sequences, non-ASCII) as \xHH, and at most kExcerptLength
// characters of it; a longer text is cut, with "..." and its length in bytes.
const size_t kExcerptLength = 80;
// The bytes of `text` shown that way, up to `length` characters; how many were shown.
inline size_t ShowBytes(const std::string& text, size_t length, std::string* out) {
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char cell[5] = {static_cast<char>(c), '\0'};
        if (c < 0x20 || c >= 0x7f) std::snprintf(cell, sizeof cell, "\\x%02x", c);
        const size_t n = c < 0x20 || c >= 0x7f ? 4 : 1;
        if (out->size() + n > length) break;
        out->append(cell, n);
    }
    return i;
}
inline std::string Excerpt(const std::string& text) {
    std::string out;
    if (ShowBytes(text, kExcerptLength, &out) < text.size()) {
        out += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}
// The length of the UTF-8 sequence of a printable character (not a C1 control) at `at`, or 0
// when the bytes there are none.
inline size_t PrintableUtf8At(const std::string& text, size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || c >= 0xF5 || at + n > text.size()) return 0;
    unsigned long code = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(text[at + k]);
        if ((d & 0xC0) != 0x80) return 0;
        code = (code << 6) | (d & 0x3F);
    }
    const unsigned long lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < lowest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return code < 0xA0 ? 0 : n;
}

// The same, whole, for a name the user needs to see in full, such as a test case's: letters of
// any language (valid UTF-8) as they are, control characters and other bytes as \xHH.
inline std::string Escaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = PrintableUtf8At(text, i);
        if (n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            ShowBytes(text.substr(i, 1), std::string::npos, &out);
            ++i;
        }
    }
    return out;
}

}  // namespace sim
