// Text helpers of the runner: JSON string literals, short deterministic numbers, and the
// trimming and number parsing shared by the scenario and script readers.
#pragma once

#include <cstddef>
#include <string>

namespace runner {

// The bytes as a JSON string literal, quotes included. Valid UTF-8 sequences become \uXXXX
// escapes of their code points (surrogate pairs above U+FFFF); a byte that is not part of a
// valid sequence becomes \u00XX; control characters and DEL are escaped, using the short forms
// \b \f \n \r \t where JSON has them. The result is pure ASCII and the same for the same bytes.
std::string JsonQuote(const std::string& bytes);

// Reads a JSON string literal starting at text[pos] (which must be '"'). On success stores the
// decoded bytes (\uXXXX as UTF-8, surrogate pairs joined), moves pos past the closing quote and
// returns true; otherwise stores a reason and returns false.
bool JsonUnquote(const std::string& text, size_t* pos, std::string* out, std::string* error);

// A number with up to six decimals and no trailing zeros ("1.5", "0", "-12.000001"); -0 prints
// as 0, a value that is not finite as null.
std::string FormatNumber(double value);

// Length and code point of a valid UTF-8 sequence at s[i] of at least two bytes (shortest
// form, no surrogate, at most U+10FFFF), or 0.
size_t Utf8Sequence(const std::string& s, size_t i, unsigned* code);

// Leading and trailing white space (blank, tab, CR, LF, VT, FF) removed.
std::string Trim(const std::string& text);

// A plain decimal number ("12", "-0.5", "1e-3", ".25"), the whole text; false otherwise
// (empty, trailing characters, inf, nan, hexadecimal, out of range). The host reads the
// numbers of its scenario lines by the same rule (sim::ParseDecimal).
bool ParseNumber(const std::string& text, double* value);

}  // namespace runner
