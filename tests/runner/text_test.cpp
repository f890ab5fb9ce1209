/*
 * Pins the exact text and error behaviour of the runner's string and number helpers by comparing
 * their results with tables of expected values. The tests share no state and can run in any order.
 * Two of them chain helpers: quoted text is fed back through JsonUnquote, and the output of
 * FixedOrExact through ParseNumber, so a fault in a reader can also fail a writer's test.
 */
#include "sim/runner/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/text_forms.h"

namespace runner {
namespace {

TEST(JsonQuote, EscapesControlsQuotesAndNonAscii) {
    const struct {
        // A std::string built with a length, because one case holds a NUL that would end a C
        // string early.
        std::string bytes;
        std::string quoted;
    } cases[] = {
        {"", "\"\""},
        {"EVA OK - Jo left the ship", "\"EVA OK - Jo left the ship\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("\0x", 2), "\"\\u0000x\""},
        {"\xc3\xa9", "\"\\u00e9\""},                    // U+00E9 in UTF-8
        {"\xe2\x82\xac", "\"\\u20ac\""},                // U+20AC
        {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},     // U+1F600: a surrogate pair
        {"\xe9t\xe9", "\"\\u00e9t\\u00e9\""},           // lone bytes that are not UTF-8
        {"\xc0\x80", "\"\\u00c0\\u0080\""},             // overlong form of NUL
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},  // an encoded surrogate
        {"\xe2\x82", "\"\\u00e2\\u0082\""},             // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonQuote(c.bytes), c.quoted) << c.quoted;
    }
}

// A surrogate pair joins into one character: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600, written as four UTF-8 bytes.
TEST(JsonUnquote, DecodesEveryEscape) {
    const struct {
        std::string literal;
        std::string bytes;
    } cases[] = {
        {"\"\"", ""},
        {"\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"", "\" \\ / \b \f \n \r \t"},
        {"\"\\u0041\\u00e9\\u20AC\"", "A\xc3\xa9\xe2\x82\xac"},
        {"\"\\ud83d\\ude00!\"", "\xf0\x9f\x98\x80!"},
        {"\"\\u0000\"", std::string("\0", 1)},
        {"\"raw \xc3\xa9 passes\"", "raw \xc3\xa9 passes"},
    };
    for (const auto& c : cases) {
        // The trailing text proves that reading stops just past the closing quote: for the
        // two-character empty literal, pos must end at 2.
        const std::string text = c.literal + " rest";
        size_t pos = 0;
        std::string out, error;
        // ASSERT, since out and pos mean nothing after a failed read.
        ASSERT_TRUE(JsonUnquote(text, &pos, &out, &error)) << c.literal << ": " << error;
        EXPECT_EQ(out, c.bytes) << c.literal;
        EXPECT_EQ(pos, c.literal.size()) << c.literal;
    }
}

// A refusal must leave both the position and the output as they were and give a reason, so a
// caller can report the place where the literal began.
TEST(JsonUnquote, RefusesMalformedLiterals) {
    const char* cases[] = {
        "abc",                 // no opening quote
        "\"abc",               // no closing quote
        "\"abc\\",             // escape at the end
        "\"\\x41\"",           // unknown escape
        "\"\\u12\"",           // short \u
        "\"\\u12g4\"",         // not hexadecimal
        "\"\\ud83d\"",         // high surrogate alone
        "\"\\ud83d\\u0041\"",  // high surrogate, then no low one
        "\"\\ude00\"",         // low surrogate alone
        "\"tab\there\"",       // raw control character
        "\"unit\x1fsep\"",     // the last of them
    };
    for (const char* c : cases) {
        size_t pos = 0;
        // A non-empty start value shows up a reader that clears or partly fills the output before
        // it finds the error.
        std::string out = "untouched", error;
        EXPECT_FALSE(JsonUnquote(c, &pos, &out, &error)) << c;
        EXPECT_FALSE(error.empty()) << c;
        EXPECT_EQ(pos, 0u) << c;
        EXPECT_EQ(out, "untouched") << c;
    }
}

TEST(JsonQuote, ValidUtf8SurvivesQuoteAndUnquote) {
    std::string all;
    // Starts at 0, so NUL and the other control characters make the round trip too.
    for (int c = 0; c < 128; ++c) all.push_back(static_cast<char>(c));
    for (const std::string& s :
         {all, std::string("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf")}) {
        const std::string quoted = JsonQuote(s);
        size_t pos = 0;
        std::string back, error;
        ASSERT_TRUE(JsonUnquote(quoted, &pos, &back, &error)) << error;
        EXPECT_EQ(back, s);
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned, they fail the second.
        for (char c : quoted) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << quoted;
    }
}

// At most six decimals, with trailing zeros dropped. The sign goes when rounding leaves zero:
// -0.0000004 gives "0", while 0.0000006 rounds up to "0.000001". NaN and the infinities become
// null, as JSON has no numbers for them.
TEST(FormatNumber, ShortAndDeterministic) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {2.0, "2"},
        {-2.25, "-2.25"},
        {229.0, "229"},
        {0.1 + 0.2, "0.3"},
        {1e-7, "0"},
        {-1e-7, "0"},
        {-0.0000004, "0"},
        {0.0000006, "0.000001"},
        {123456.1234567, "123456.123457"},
        {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumber(c.value), c.text) << c.text;
    }
}

// The whole text must be a number: leading blanks, trailing letters, hexadecimal, named values and
// overflow such as 1e999 are refused.
TEST(ParseNumber, PlainDecimalsOnly) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0", true, 0},      {"12", true, 12},  {"-0.5", true, -0.5}, {"+3", true, 3},
        {".25", true, 0.25}, {"2.", true, 2},   {"1e-3", true, 1e-3}, {"1E+2", true, 100},
        {"", false, 0},      {"-", false, 0},   {".", false, 0},      {"1e", false, 0},
        {"1.5s", false, 0},  {"inf", false, 0}, {"nan", false, 0},    {"0x10", false, 0},
        {"1e999", false, 0}, {" 1", false, 0},  {"1,5", false, 0},    {"--1", false, 0},
    };
    for (const auto& c : cases) {
        // A value that no case expects, so an output left unset is noticed.
        double value = -42;
        EXPECT_EQ(ParseNumber(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

// Numbers written so that they read back as the same number: decimals while they are digits of
// the number's own, the shortest exact form beyond.
TEST(NumberForms, ReadBackAsTheSameNumber) {
    // The switch to the exact form depends on the decimals asked for: 999999999999.5 is still
    // fixed at three, but 1e9 is already exact at six.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.02, 3, "0.020"},       {999999999999.5, 3, "999999999999.500"},
        {1e12, 3, "1e+12"},       {1e300, 3, "1e+300"},
        {-12.5, 6, "-12.500000"}, {123456789.25, 6, "123456789.250000"},
        {1e9, 6, "1e+09"},        {-1234567890123.25, 6, "-1234567890123.25"},
        {1e300, 6, "1e+300"},     {1.7976931348623157e308, 6, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        const std::string text = sim::FixedOrExact(c.value, c.decimals);
        EXPECT_EQ(text, c.text) << c.value;
        double back = 0;
        ASSERT_TRUE(ParseNumber(text, &back)) << text;
        // Below this a fixed count of decimals may round digits away, so only larger values must
        // match bit for bit.
        if (std::fabs(c.value) >= 1e9) {
            EXPECT_EQ(back, c.value) << text;
        }
    }
    EXPECT_EQ(sim::ExactDecimal(0.1), "0.1");
    EXPECT_EQ(sim::ExactDecimal(-2.5e-300), "-2.5e-300");
}

// Bad input in an error or warning: printable ASCII as it is, other bytes escaped, cut at 80
// characters with its length said.
TEST(Excerpt, EscapesAndCutsOutsideText) {
    const std::string wide(30 * 1024 * 1024, 'x');
    // The cut never splits an escape: after 79 letters, the four characters of \x1b would pass 80,
    // so it is dropped whole. The length given counts input bytes, here 80, not characters shown.
    const struct {
        std::string text, shown;
    } cases[] = {
        {"POS 1 2", "POS 1 2"},
        {"", ""},
        {"GLOW \x1b[31mred\x1b[0m\r\n", "GLOW \\x1b[31mred\\x1b[0m\\x0d\\x0a"},
        {"S\xc3\xa9lby \x7f\xff", "S\\xc3\\xa9lby \\x7f\\xff"},
        {std::string(80, 'a'), std::string(80, 'a')},
        {std::string(81, 'a'), std::string(80, 'a') + "... (81 bytes)"},
        {std::string(79, 'a') + "\x1b", std::string(79, 'a') + "... (80 bytes)"},
        {wide, std::string(80, 'x') + "... (31457280 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::Excerpt(c.text), c.shown);
}

// Blanks inside the text stay, and text of nothing but blanks becomes empty.
TEST(Trim, RemovesBlanksAndLineEnds) {
    EXPECT_EQ(Trim("  STATUS Landed \r"), "STATUS Landed");
    EXPECT_EQ(Trim("\t\r\n"), "");
    EXPECT_EQ(Trim("a b"), "a b");
}

}  // namespace
}  // namespace runner
