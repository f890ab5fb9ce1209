// The live inputs a page sends: each verb read into its script event or clock command, and
// every malformed message refused with a reason that says what is wrong.
#include "sim/live/input.h"

#include <gtest/gtest.h>

#include "host/keys.h"

namespace live {
namespace {

// Feeds single text messages to ParseInput and checks both outcomes: true with the Input filled
// in, or false with a reason in the error string. The accepting test reuses one Input, so each
// parse has to overwrite the fields that are checked after it. The refusing test runs a table of
// texts, each with a fresh Input and error.
TEST(LiveInput, ReadsEachVerb) {
    Input in;
    std::string error;
    ASSERT_TRUE(ParseInput("key K", &in, &error)) << error;
    EXPECT_EQ(in.kind, Input::World);
    EXPECT_EQ(in.event.verb, runner::Verb::Key);
    EXPECT_EQ(in.event.key, static_cast<DWORD>(OAPI_KEY_K));

    ASSERT_TRUE(ParseInput("key ESC", &in, &error)) << error;
    EXPECT_EQ(in.event.key, static_cast<DWORD>(OAPI_KEY_ESCAPE));
    ASSERT_TRUE(ParseInput("key 0x4E", &in, &error)) << error;
    EXPECT_EQ(in.event.key, 0x4Eu);

    ASSERT_TRUE(ParseInput("throttle main 0.75", &in, &error)) << error;
    EXPECT_EQ(in.event.verb, runner::Verb::ThrottleMain);
    EXPECT_DOUBLE_EQ(in.event.level, 0.75);
    // Leading and trailing blanks are ignored and a tab separates words as a space does. The level
    // 1 is the inclusive upper end of the range.
    ASSERT_TRUE(ParseInput("  throttle\tretro 1 ", &in, &error)) << error;
    EXPECT_EQ(in.event.verb, runner::Verb::ThrottleRetro);
    EXPECT_DOUBLE_EQ(in.event.level, 1);

    ASSERT_TRUE(ParseInput("yaw -1", &in, &error)) << error;
    EXPECT_EQ(in.event.verb, runner::Verb::Yaw);
    EXPECT_DOUBLE_EQ(in.event.level, -1);

    ASSERT_TRUE(ParseInput("focus Rover2", &in, &error)) << error;
    EXPECT_EQ(in.event.verb, runner::Verb::Focus);
    ASSERT_EQ(in.event.names.size(), 1u);
    EXPECT_EQ(in.event.names[0], "Rover2");

    ASSERT_TRUE(ParseInput("pause", &in, &error)) << error;
    EXPECT_EQ(in.kind, Input::Pause);
    ASSERT_TRUE(ParseInput("resume", &in, &error)) << error;
    EXPECT_EQ(in.kind, Input::Resume);
    for (int speed : kSpeeds) {
        ASSERT_TRUE(ParseInput("speed " + std::to_string(speed), &in, &error)) << error;
        EXPECT_EQ(in.kind, Input::Speed);
        EXPECT_EQ(in.speed, speed);
    }

    // At the size limit, padded with blanks, and the last printable byte in a name.
    const std::string longest = "focus Rover~" + std::string(kMaxInputSize - 12, ' ');
    // The text before the padding is 12 bytes, so 244 blanks bring it to the limit of 256; one
    // byte more is refused in the next test.
    ASSERT_EQ(longest.size(), kMaxInputSize);
    ASSERT_TRUE(ParseInput(longest, &in, &error)) << error;
    EXPECT_EQ(in.event.names[0], "Rover~");
    // The exclamation mark is the first printable byte after the space, so the two names cover
    // both ends of the allowed range.
    ASSERT_TRUE(ParseInput("focus !Rover", &in, &error)) << error;
    EXPECT_EQ(in.event.names[0], "!Rover");
}

TEST(LiveInput, RefusesWhatIsNotAnInput) {
    // Text is a std::string so that a case can hold a zero byte, given with its length of 5.
    // Several cases sit just past a limit: bytes 31 and 127 on either side of the printable range,
    // and key 0x100 one above a single byte. The byte 0xC3 must be reported as 195, which a signed
    // char would turn into -61. The speed 01 is refused although its value is 1, so the spelling
    // counts too.
    const struct {
        std::string text, reason;
    } cases[] = {
        {"", "empty input"},
        {"   ", "empty input"},
        {"fly away", "unknown input: fly"},
        {"save /tmp/x.scn", "unknown input: save"},
        {"delete Rover1", "unknown input: delete"},
        {"key", "usage: key KEY"},
        {"key K W", "usage: key KEY"},
        {"key F1", "bad key: F1"},
        {"key k", "bad key: k"},
        {"key 0x00", "bad key: 0x00"},
        {"key 0x100", "bad key: 0x100"},
        {"throttle main", "usage: throttle main|retro LEVEL"},
        {"throttle side 1", "bad throttle: side"},
        {"throttle main 1.5", "level 1.5 is outside 0 to 1"},
        {"throttle retro -0.1", "level -0.1 is outside 0 to 1"},
        {"throttle main nan", "bad level: nan"},
        {"throttle main 1e999", "bad level: 1e999"},
        {"yaw 2", "level 2 is outside -1 to 1"},
        {"yaw left", "bad level: left"},
        {"focus", "usage: focus NAME"},
        {"focus Rover1 Rover2", "usage: focus NAME"},
        {"pause now", "usage: pause"},
        {"speed 3", "bad speed: 3"},
        {"speed 01", "bad speed: 01"},
        {"speed", "usage: speed 1|2|4|10"},
        {"key K\n", "byte 10 is not allowed"},
        {std::string("key\0K", 5), "byte 0 is not allowed"},
        {"focus R\xC3\xB6ver", "byte 195 is not allowed"},
        {"focus Rover\x7f", "byte 127 is not allowed"},
        {"focus Rover\x1f", "byte 31 is not allowed"},
        {std::string(kMaxInputSize + 1, 'a'), "input too long: 257 bytes, at most 256"},
    };
    for (const auto& c : cases) {
        Input in;
        std::string error;
        EXPECT_FALSE(ParseInput(c.text, &in, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos)
            << "input '" << c.text << "' gave '" << error << "'";
    }
}

}  // namespace
}  // namespace live
