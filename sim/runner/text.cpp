/*
 * Converts between raw bytes and the text forms the runner reads and writes. Quoting walks the
 * bytes once, asks Utf8Sequence at each byte above ASCII whether a valid sequence starts there,
 * and emits escapes through AppendU. Unquoting goes the other way: ReadHex4 reads the escape
 * digits, surrogate halves are joined, and AppendUtf8 writes the code point back as bytes. Numbers
 * are printed with fixed decimals and then shortened as text. The functions share no state, so
 * they can be called in any order.
 */
#include "sim/runner/text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sim/text_forms.h"

namespace runner {

namespace {

// Writes one UTF-16 unit. The mask keeps the output at six characters, which with the terminator
// fits the buffer; a code point above U+FFFF must be split into two units by the caller.
void AppendU(std::string* out, unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", code & 0xFFFFu);
    out->append(buf);
}

}  // namespace

// Requires i to lie inside s. *code is written only on success, so a caller must check for 0
// before using it.
size_t Utf8Sequence(const std::string& s, size_t i, unsigned* code) {
    const unsigned char b0 = static_cast<unsigned char>(s[i]);
    size_t len;
    unsigned cp, min;
    // C0 and C1 could only start overlong forms and F5 upwards only values above U+10FFFF, so they
    // fall through to 0 together with ASCII and stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below the three-byte
    // minimum 0x800, and ED A0 80 decodes to the surrogate D800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *code = cp;
    return len;
}

namespace {

// Does no checking of its own: cp must already be a joined code point, not a surrogate half.
// U+20AC becomes E2 82 AC.
void AppendUtf8(std::string* out, unsigned cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Leaves *value untouched unless all four digits are present and valid.
bool ReadHex4(const std::string& text, size_t at, unsigned* value) {
    if (at + 4 > text.size()) return false;
    unsigned v = 0;
    for (size_t k = 0; k < 4; ++k) {
        const char c = text[at + k];
        v <<= 4;
        if (c >= '0' && c <= '9') {
            v |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
    }
    *value = v;
    return true;
}

}  // namespace

std::string JsonQuote(const std::string& bytes) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            unsigned cp = 0;
            const size_t len = Utf8Sequence(bytes, i, &cp);
            if (len == 0) {
                AppendU(&out, c);
                ++i;
                continue;
            }
            if (cp >= 0x10000) {
                // For U+1F600 the offset is 0xF600: its upper bits give D83D and its low ten bits
                // DE00.
                AppendU(&out, 0xD800 + ((cp - 0x10000) >> 10));
                AppendU(&out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                AppendU(&out, cp);
            }
            i += len;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    AppendU(&out, c);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
    return out;
}

bool JsonUnquote(const std::string& text, size_t* pos, std::string* out, std::string* error) {
    size_t i = *pos;
    if (i >= text.size() || text[i] != '"') {
        *error = "a text must start with '\"'";
        return false;
    }
    ++i;
    // Decoding goes into a local string and a local index, so *pos and *out keep their old values
    // on every failure.
    std::string result;
    while (true) {
        if (i >= text.size()) {
            *error = "text has no closing '\"'";
            return false;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"') break;
        if (c < 0x20) {
            *error = "control character in text (write it as an escape)";
            return false;
        }
        // Bytes from 0x80 up are copied as they stand, without a UTF-8 check.
        if (c != '\\') {
            result.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) {
            *error = "text has no closing '\"'";
            return false;
        }
        const char e = text[i + 1];
        i += 2;
        switch (e) {
            case '"':
                result.push_back('"');
                break;
            case '\\':
                result.push_back('\\');
                break;
            case '/':
                result.push_back('/');
                break;
            case 'b':
                result.push_back('\b');
                break;
            case 'f':
                result.push_back('\f');
                break;
            case 'n':
                result.push_back('\n');
                break;
            case 'r':
                result.push_back('\r');
                break;
            case 't':
                result.push_back('\t');
                break;
            case 'u': {
                unsigned cp = 0;
                if (!ReadHex4(text, i, &cp)) {
                    *error = "\\u needs four hexadecimal digits";
                    return false;
                }
                i += 4;
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    *error = "low surrogate without a high surrogate before it";
                    return false;
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned low = 0;
                    // The order matters: the bounds test guards both character reads, and ReadHex4
                    // must fill low before its range is tested.
                    if (i + 1 >= text.size() || text[i] != '\\' || text[i + 1] != 'u' ||
                        !ReadHex4(text, i + 2, &low) || low < 0xDC00 || low > 0xDFFF) {
                        *error = "high surrogate without a low surrogate after it";
                        return false;
                    }
                    i += 6;
                    // Inverse of the split in JsonQuote: D83D and DE00 give 0x10000 + 0xF400 +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(&result, cp);
                break;
            }
            default:
                *error = "unknown escape " + sim::Excerpt(std::string("\\") + e);
                return false;
        }
    }
    *pos = i + 1;
    *out = result;
    return true;
}

std::string FormatNumber(double value) {
    if (!std::isfinite(value)) return "null";
    // The largest double prints 309 digits before the point, so sign, point, six decimals and
    // terminator still fit.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.6f", value);
    std::string s = buf;
    const size_t point = s.find('.');
    if (point != std::string::npos) {
        size_t end = s.size();
        while (end > point + 1 && s[end - 1] == '0') --end;
        // With no decimals left the point goes too: "2.000000" ends as "2", while "1.500000" stops
        // at "1.5".
        if (end == point + 1) --end;
        s.resize(end);
    }
    // Must follow the trimming: -0.0000001 prints as "-0.000000" and only then shrinks to "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string Trim(const std::string& text) {
    const char* ws = " \t\r\n\v\f";
    const size_t b = text.find_first_not_of(ws);
    // Text that is empty or all white space has no first character to keep, and npos must not
    // reach substr.
    if (b == std::string::npos) return std::string();
    const size_t e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

bool ParseNumber(const std::string& text, double* value) {
    return sim::ParseDecimal(text, value);
}

}  // namespace runner
