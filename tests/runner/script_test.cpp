/*
 * Checks how a timed script is turned into a list of events. ParseScript reads each line as a
 * time, a verb and its arguments, and fills only the event fields that the verb uses, so the tests
 * look at different fields for different verbs. On bad input it returns false and leaves the file,
 * line and reason in SourceError. Nothing is run here: vessel names are taken as they come, while
 * class names are checked through kKnown.
 */
#include "sim/runner/script.h"

#include <gtest/gtest.h>

#include "host/keys.h"

namespace runner {
namespace {

// Consulted for the class in a create line, so that Glider is refused while the script is read and
// not when the event is due.
const ClassCheck kKnown = [](const std::string& c) { return c == "KESTREX1" || c == "UMmu"; };

TEST(ScriptReader, ReadsEveryVerbWithItsArguments) {
    const std::string text =
        "# a demo\n"
        "\n"
        "0 key K   # start the engine\n"
        "0.5 throttle main 1\r\n"
        "0.5 throttle retro 0.25\n"
        "1 yaw -1\n"
        "1 focus Rover1\n"
        "1 visual Rover1\n"
        "2 place Jo Rover1 1.5 0 -2e1\n"
        "2 dock Rover1 Rover2\n"
        "2 undock Rover1\n"
        "3 create Jo UMmu\n"
        "3 create Jo2 UMmu Rover1 0 0 -3\n"
        "3 delete Jo\n"
        "3 state Rover1\n"
        "4 save out/saved.scn\n"
        "4 expect debug \"Engine # on \\u00e9\"  # a comment\n"
        "4 expect exists Rover1\n"
        "4 expect gone Jo\n"
        "4 expect state Rover1 attachments.UMmu.rot.0 ~= 1 0.01\n"
        "4 expect state Jo name != \"Ivan # Selby\"\n"
        "4 expect sound Rover1 playing Sound\\Vessel\\KESTREX\\Tank-go.wav\n"
        "4 expect sound Rover1 stopped \"My Waves\\\\a b.wav\"\n"
        "5 end\n";
    Script script;
    SourceError error;
    ASSERT_TRUE(ParseScript(text, "demo.script", kKnown, &script, &error)) << error.Text();
    const std::vector<ScriptEvent>& e = script.events;
    // Must be an ASSERT: the checks below index up to e[21], and the loop reads one entry of verbs
    // for each event.
    ASSERT_EQ(e.size(), 22u);
    const Verb verbs[] = {
        Verb::Key,         Verb::ThrottleMain, Verb::ThrottleRetro, Verb::Yaw,
        Verb::Focus,       Verb::Visual,       Verb::Place,         Verb::Dock,
        Verb::Undock,      Verb::Create,       Verb::Create,        Verb::Delete,
        Verb::State,       Verb::Save,         Verb::ExpectDebug,   Verb::ExpectExists,
        Verb::ExpectGone,  Verb::ExpectState,  Verb::ExpectState,   Verb::ExpectSound,
        Verb::ExpectSound, Verb::End};
    for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].verb, verbs[i]) << i;

    EXPECT_EQ(e[0].line, 3);
    EXPECT_EQ(e[0].key, OAPI_KEY_K);
    EXPECT_DOUBLE_EQ(e[1].time, 0.5);
    EXPECT_DOUBLE_EQ(e[1].level, 1);
    EXPECT_DOUBLE_EQ(e[2].level, 0.25);
    EXPECT_DOUBLE_EQ(e[3].level, -1);
    EXPECT_EQ(e[4].names, std::vector<std::string>{"Rover1"});
    EXPECT_EQ(e[6].names, (std::vector<std::string>{"Jo", "Rover1"}));
    EXPECT_DOUBLE_EQ(e[6].point[0], 1.5);
    EXPECT_DOUBLE_EQ(e[6].point[2], -20);
    EXPECT_EQ(e[7].names, (std::vector<std::string>{"Rover1", "Rover2"}));
    EXPECT_EQ(e[9].names, std::vector<std::string>{"Jo"});
    EXPECT_EQ(e[9].className, "UMmu");
    // The new vessel's name comes first and the vessel it is placed by second. A create without a
    // position, as in e[9], has one name only.
    EXPECT_EQ(e[10].names, (std::vector<std::string>{"Jo2", "Rover1"}));
    EXPECT_DOUBLE_EQ(e[10].point[2], -3);
    EXPECT_EQ(e[13].file, "out/saved.scn");
    EXPECT_EQ(e[14].text, "Engine # on \xc3\xa9");
    EXPECT_EQ(e[16].names, std::vector<std::string>{"Jo"});
    EXPECT_EQ(e[17].names, std::vector<std::string>{"Rover1"});
    EXPECT_EQ(e[17].state.field, "attachments.UMmu.rot.0");
    // The operator, value and tolerance are kept together as text, apart from the field path.
    EXPECT_EQ(e[17].state.condition, "~= 1 0.01");
    EXPECT_EQ(e[18].state.value.text, "Ivan # Selby");
    EXPECT_TRUE(e[19].playing);
    // Without quotes a backslash is an ordinary character, so a Windows path can be written
    // plainly. Within quotes it starts an escape and has to be doubled, as for e[20].
    EXPECT_EQ(e[19].text, "Sound\\Vessel\\KESTREX\\Tank-go.wav");
    EXPECT_FALSE(e[20].playing);
    EXPECT_EQ(e[20].text, "My Waves\\a b.wav");
    EXPECT_EQ(e[21].line, 24);
}

// save's file: quoted for a name with blanks; kept as written (a backslash separates folders when
// the run saves).
TEST(Script, SaveTakesAQuotedNameAndEitherSeparator) {
    // The doubled backslash of a quoted name becomes one, but neither separator is turned into the
    // other, and unquoted UTF-8 bytes pass through.
    const struct {
        std::string line, file;
    } cases[] = {
        {"1 save out/saved.scn\n", "out/saved.scn"},
        {"1 save out\\saved.scn\n", "out\\saved.scn"},
        {"1 save \"my saves/a b.scn\"\n", "my saves/a b.scn"},
        {"1 save \"my saves\\\\a b.scn\"\n", "my saves\\a b.scn"},
        {"1 save sävédir/x.scn\n", "sävédir/x.scn"},
    };
    for (const auto& c : cases) {
        Script script;
        SourceError error;
        ASSERT_TRUE(ParseScript(c.line, "s.script", kKnown, &script, &error)) << error.Text();
        ASSERT_EQ(script.events.size(), 1u);
        EXPECT_EQ(script.events[0].file, c.file) << c.line;
    }
    Script script;
    SourceError error;
    // Unquoted, the blank makes two arguments out of my and saves/x.scn, hence the usage message.
    // Text() joins file, line and reason with colons.
    EXPECT_FALSE(ParseScript("1 save my saves/x.scn\n", "s.script", kKnown, &script, &error));
    EXPECT_EQ(error.Text(), "s.script:1: usage: TIME save FILE");
}

// A key is a name in capitals, a single digit, or a hex code with the prefix 0x or 0X from 0x1 to
// 0xFF. The digit 1 means the key with that name, not code 1, and 10 is neither a name nor a
// prefixed code.
TEST(ScriptReader, KeysByNameAndCode) {
    const struct {
        const char* word;
        DWORD key;
    } good[] = {{"ESC", OAPI_KEY_ESCAPE}, {"1", OAPI_KEY_1}, {"9", OAPI_KEY_9}, {"0", OAPI_KEY_0},
                {"A", OAPI_KEY_A},        {"E", OAPI_KEY_E}, {"M", OAPI_KEY_M}, {"Q", OAPI_KEY_Q},
                {"Z", OAPI_KEY_Z},        {"0x25", 0x25},    {"0xff", 0xFF},    {"0X1", 0x01}};
    for (const auto& c : good) {
        // Reset for each word, so a result left by the one before can't satisfy the comparison.
        DWORD key = 0;
        EXPECT_TRUE(ParseKey(c.word, &key)) << c.word;
        EXPECT_EQ(key, c.key) << c.word;
    }
    for (const char* bad :
         {"", "a", "esc", "Esc", "10", "AB", "0x", "0x0", "0x00", "0x100", "0xg1", "F1"}) {
        DWORD key = 0;
        EXPECT_FALSE(ParseKey(bad, &key)) << bad;
    }
}

TEST(ScriptReader, RefusesBadLinesNamingThem) {
    const struct {
        std::string text;
        int line;
        const char* reason;
    } cases[] = {
        {"x key K\n", 1, "bad time: x"},
        {"1s key K\n", 1, "bad time: 1s"},
        {"-1 key K\n", 1, "time -1 is negative"},
        {"2 key K\n\n1 key K\n", 3, "time 1 is before the previous event's 2"},
        {"1\n", 1, "no verb after the time"},
        {"1 fly Rover1\n", 1, "unknown verb: fly"},
        {"1 key\n", 1, "usage: TIME key KEY"},
        {"1 key k\n", 1, "bad key: k"},
        {"1 key K L\n", 1, "usage: TIME key KEY"},
        {"1 throttle main\n", 1, "usage: TIME throttle main|retro LEVEL"},
        {"1 throttle hover 1\n", 1, "bad throttle: hover"},
        {"1 throttle main 1.5\n", 1, "level 1.5 is outside 0 to 1"},
        {"1 throttle retro -0.1\n", 1, "outside 0 to 1"},
        {"1 throttle main full\n", 1, "bad level: full"},
        {"1 yaw -1.01\n", 1, "level -1.01 is outside -1 to 1"},
        {"1 focus\n", 1, "usage: TIME focus NAME"},
        {"1 state A B\n", 1, "usage: TIME state NAME"},
        {"1 place Jo Rover1 0 0\n", 1, "usage: TIME place NAME OTHER x y z"},
        {"1 place Jo Rover1 0 y 0\n", 1, "bad coordinate: y"},
        {"1 dock A\n", 1, "usage: TIME dock A B"},
        {"1 undock\n", 1, "usage: TIME undock NAME"},
        {"1 create Jo\n", 1, "usage: TIME create NAME CLASS [OTHER x y z]"},
        {"1 create Jo UMmu Rover1 0 0\n", 1, "usage: TIME create"},
        {"1 create Jo UMmu Rover1 0 0 z\n", 1, "bad coordinate: z"},
        {"1 create Jo Glider\n", 1, "unknown vessel class Glider"},
        {"1 save\n", 1, "usage: TIME save FILE"},
        {"1 expect\n", 1, "usage: TIME expect"},
        {"1 expect debug Engine\n", 1, "usage: TIME expect debug \"TEXT\""},
        {"1 expect debug \"a\" \"b\"\n", 1, "usage: TIME expect debug"},
        {"1 expect debug \"open\n", 1, "no closing"},
        {"1 expect debug \"bad \\q\"\n", 1, "unknown escape \\q"},
        {"1 expect debug \"\\ud800\"\n", 1, "surrogate"},
        {"1 expect debug \"a\"b\n", 1, "a blank must follow"},
        {"1 expect exists\n", 1, "usage: TIME expect exists NAME"},
        {"1 expect gone A B\n", 1, "usage: TIME expect gone NAME"},
        {"1 expect smell A\n", 1, "unknown expectation: smell"},
        {"1 expect state A airspeed >\n", 1,
         "usage: TIME expect state NAME FIELD OP VALUE [TOLERANCE]"},
        {"1 expect state A \"airspeed\" > 1\n", 1, "unexpected quoted text in expect"},
        {"1 key K\n2 expect state A pos.3 == 1\n", 2, "no field pos.3: pos has items 0 to 2"},
        {"1 expect state A airspeed ~= 1\n", 1, "~= needs a tolerance"},
        {"1 expect state A name == Rover1\n", 1, "bad value: Rover1"},
        {"1 expect sound A humming X.wav\n", 1,
         "usage: TIME expect sound NAME playing|stopped WAVE"},
        {"1 expect sound A playing\n", 1, "usage: TIME expect sound"},
        {"1 expect sound A playing \"\"\n", 1, "expect sound needs a wave's file name"},
        {"1 state \"Rover1\"\n", 1, "unexpected quoted text in state"},
        {"1 end now\n", 1, "usage: TIME end"},
        {"1 end\n# fine\n2 key K\n", 3, "an event after end"},
    };
    for (const auto& c : cases) {
        Script script;
        SourceError error;
        EXPECT_FALSE(ParseScript(c.text, "bad.script", kKnown, &script, &error)) << c.text;
        EXPECT_EQ(error.file, "bad.script");
        EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.Text();
        // A row may hold only part of the reason, such as the start of a long usage text; the file
        // and line above must match exactly.
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.text << error.Text();
    }
}

// A vessel name may hold a colon, as an astronaut's does when its rank holds one.
TEST(ScriptReader, NamesMayHoldColons) {
    // Arguments are split at blanks only, so a colon needs no quotes, even in a verb with two
    // names such as place.
    Script script;
    SourceError error;
    ASSERT_TRUE(ParseScript("1 state UMmu_C:p-Ivan_Selby\n1 place C:p Rover1 0 0 0\n", "s", kKnown,
                            &script, &error))
        << error.Text();
    EXPECT_EQ(script.events[0].names, std::vector<std::string>{"UMmu_C:p-Ivan_Selby"});
    EXPECT_EQ(script.events[1].names, (std::vector<std::string>{"C:p", "Rover1"}));
}

// Each quote of a bad word in a reason is at most about 80 characters, control and non-ASCII
// bytes escaped.
TEST(ScriptReader, ReasonsShowABoundedEscapedExcerpt) {
    // An escape byte, a two-byte UTF-8 letter and a million q's: each must be escaped or cut
    // before it reaches a message.
    const std::string junk = "\x1b[2J\xc3\xa9" + std::string(1 << 20, 'q');
    // Puts the junk in each place where a reason quotes the input: time, verb, key, level, string
    // escape, class, field and value.
    for (const std::string& text :
         {junk + " key K\n", "1 " + junk + "\n", "1 key " + junk + "\n",
          "1 throttle main " + junk + "\n", "1 expect debug \"\\" + junk + "\"\n",
          "1 create Jo " + junk + "\n", "1 expect state Jo pos." + junk + " == 1\n",
          "1 expect state Jo airspeed == " + junk + "\n"}) {
        Script script;
        SourceError error;
        ASSERT_FALSE(ParseScript(text, "bad.script", kKnown, &script, &error));
        EXPECT_LT(error.reason.size(), 300u) << error.reason.substr(0, 300);
        // Only the first byte is looked for, and no length as in the scenario test, because a
        // message about an unknown escape need quote no more than the character after the
        // backslash.
        EXPECT_NE(error.reason.find("\\x1b"), std::string::npos) << error.reason;
        for (unsigned char c : error.reason) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << error.reason;
    }
}

// Only a time smaller than the one before is refused. 1 and 1.0 are equal as numbers, so the three
// keys stay in file order, and the last line needs no line break.
TEST(ScriptReader, EqualTimesKeepFileOrderAndEmptyScriptsAreFine) {
    Script script;
    SourceError error;
    ASSERT_TRUE(ParseScript("1 key A\n1 key B\n1.0 key C", "s", kKnown, &script, &error));
    ASSERT_EQ(script.events.size(), 3u);
    EXPECT_EQ(script.events[0].key, OAPI_KEY_A);
    EXPECT_EQ(script.events[2].key, OAPI_KEY_C);
    // Uses the same Script again, so the parser has to drop the three events of the first call.
    // Unlike a scenario, a script with no content is valid.
    ASSERT_TRUE(ParseScript("# nothing\n\n", "s", kKnown, &script, &error));
    EXPECT_TRUE(script.events.empty());
}

}  // namespace
}  // namespace runner
