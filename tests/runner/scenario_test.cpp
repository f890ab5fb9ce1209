/*
 * Checks how scenario text becomes a Scenario and how a Scenario becomes text again. Valid text
 * goes through MustParse and its fields are compared; malformed text goes straight to
 * ParseScenario, and the file, line and reason left in SourceError are checked instead. Round
 * trips close the loop: text from FormatScenario is parsed and formatted again and must come out
 * unchanged. The input is text in memory and kKnown answers for vessel classes, so these tests
 * need no scenario file or root folder.
 */
#include "sim/runner/scenario.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

// The parser asks this callback whether a class exists. Exactly two names pass, so a row can make
// a class unknown by using another word, such as Nothing or C.
const ClassCheck kKnown = [](const std::string& c) { return c == "KESTREX1" || c == "UMmu"; };

// EXPECT_TRUE is used because gtest's ASSERT macros don't compile in a function that returns a
// value. After a failed parse the caller still gets a scenario and goes on, which is why tests
// check vessels.size() with ASSERT_EQ before they index it.
Scenario MustParse(const std::string& text) {
    Scenario scenario;
    SourceError error;
    EXPECT_TRUE(ParseScenario(text, "demo.scn", kKnown, &scenario, &error)) << error.Text();
    return scenario;
}

// A blank line is content in the description but is dropped from the environment and from a
// vessel. Indents, tabs, trailing blanks and the CR of each CRLF are stripped. DOCKINFO names
// Rover2 before that vessel appears, so a name can't be refused until the later vessels are read.
TEST(ScenarioReader, ReadsEverySectionWithCrlfBlanksAndIndents) {
    const std::string text =
        "BEGIN_DESC\r\n"
        "  Two rovers \r\n"
        "\r\n"
        "on the plain\r\n"
        "END_DESC\r\n"
        "\r\n"
        "BEGIN_ENVIRONMENT\r\n"
        "  System Sol\r\n"
        "\r\n"
        "  Date MJD 51983.5\r\n"
        "END_ENVIRONMENT\r\n"
        "   BEGIN_FOCUS\r\n"
        "\tShip Rover2\r\n"
        "END_FOCUS\r\n"
        "BEGIN_SHIPS\r\n"
        "Rover1:KESTREX1\r\n"
        "  STATUS Landed\r\n"
        "\r\n"
        "  POS 0 0\r\n"
        "  DOCKINFO 0:0,Rover2\r\n"
        "END\r\n"
        "Rover2:KESTREX1\r\n"
        "END\r\n"
        "END_SHIPS\r\n";
    const Scenario s = MustParse(text);
    EXPECT_EQ(s.description, (std::vector<std::string>{"Two rovers", "", "on the plain"}));
    EXPECT_TRUE(s.hasEnvironment);
    EXPECT_EQ(s.environment, (std::vector<std::string>{"System Sol", "Date MJD 51983.5"}));
    EXPECT_EQ(s.focus, "Rover2");
    ASSERT_EQ(s.vessels.size(), 2u);
    EXPECT_EQ(s.vessels[0].name, "Rover1");
    EXPECT_EQ(s.vessels[0].className, "KESTREX1");
    EXPECT_EQ(s.vessels[0].line, 16);
    EXPECT_EQ(s.vessels[0].lines,
              (std::vector<std::string>{"STATUS Landed", "POS 0 0", "DOCKINFO 0:0,Rover2"}));
    EXPECT_EQ(s.vessels[0].lineNumbers, (std::vector<int>{17, 19, 20}));
    EXPECT_TRUE(s.vessels[1].lines.empty());
}

TEST(ScenarioReader, OptionalSectionsMayBeLeftOut) {
    const Scenario s = MustParse("BEGIN_SHIPS\nA:UMmu\nEND\nEND_SHIPS\n");
    EXPECT_TRUE(s.description.empty());
    EXPECT_FALSE(s.hasEnvironment);
    EXPECT_TRUE(s.focus.empty());
    ASSERT_EQ(s.vessels.size(), 1u);
    // The smallest valid text: only the ships section is required, it may hold no vessels, and the
    // last line needs no line break.
    EXPECT_TRUE(MustParse("BEGIN_SHIPS\nEND_SHIPS").vessels.empty());
}

// NAME:CLASS splits at the last colon: an astronaut whose rank holds one keeps its name.
TEST(ScenarioReader, AVesselNameMayHoldAColon) {
    // The text ::UMmu gives the name : and the class UMmu. In DOCKINFO the name is what follows
    // the comma, so the colon in 0:0 doesn't clash with the one in the name.
    const Scenario s = MustParse(
        "BEGIN_FOCUS\n  Ship UMmu_C:p-Ivan_Selby\nEND_FOCUS\nBEGIN_SHIPS\n"
        "Rover1:KESTREX1\n  DOCKINFO 0:0,UMmu_C:p-Ivan_Selby\nEND\n"
        "UMmu_C:p-Ivan_Selby:UMmu\nEND\n::UMmu\nEND\nEND_SHIPS\n");
    ASSERT_EQ(s.vessels.size(), 3u);
    EXPECT_EQ(s.vessels[1].name, "UMmu_C:p-Ivan_Selby");
    EXPECT_EQ(s.vessels[1].className, "UMmu");
    EXPECT_EQ(s.vessels[2].name, ":");
    EXPECT_EQ(s.focus, "UMmu_C:p-Ivan_Selby");
    // Text is compared and not the Scenario objects, since recorded line numbers shift: the writer
    // puts a description section on top that the input here lacks.
    EXPECT_EQ(FormatScenario(MustParse(FormatScenario(s))), FormatScenario(s));
}

TEST(ScenarioReader, DockInfoListsOneItemPerDockedPort) {
    // As the host saves a vessel docked at two of its ports.
    const Scenario s = MustParse(
        "BEGIN_SHIPS\nHub:UMmu\n  DOCKINFO 0:0,A 1:0,B\nEND\nA:UMmu\nEND\nB:UMmu\nEND\n"
        "END_SHIPS\n");
    ASSERT_EQ(s.vessels.size(), 3u);
    // Both items stay in one stored line, as written; the parser looks up the names A and B
    // without splitting the text it keeps.
    EXPECT_EQ(s.vessels[0].lines, (std::vector<std::string>{"DOCKINFO 0:0,A 1:0,B"}));
}

TEST(ScenarioReader, RefusesMalformedFilesNamingTheLine) {
    const std::string ships = "BEGIN_SHIPS\nA:KESTREX1\nEND\nEND_SHIPS\n";
    const struct {
        std::string text;
        int line;
        const char* reason;
    } cases[] = {
        {"", 1, "no BEGIN_SHIPS section"},
        {"BEGIN_DESC\nx\nEND_DESC\n", 3, "no BEGIN_SHIPS section"},
        {"BEGIN_CAMERA\nEND_CAMERA\n" + ships, 1, "unknown section BEGIN_CAMERA"},
        {"hello\n" + ships, 1, "unexpected line outside a section: hello"},
        {"BEGIN_DESC\nx\n" + ships, 1, "BEGIN_DESC has no END_DESC"},
        {"BEGIN_DESC\nx\n", 1, "BEGIN_DESC has no END_DESC"},
        {"BEGIN_ENVIRONMENT\n  System Sol\n", 1, "BEGIN_ENVIRONMENT has no END_ENVIRONMENT"},
        {ships + "BEGIN_SHIPS\nEND_SHIPS\n", 5, "duplicate section BEGIN_SHIPS (first at line 1)"},
        {"BEGIN_SHIPS\nA:KESTREX1\nEND\n", 1, "BEGIN_SHIPS has no END_SHIPS"},
        {"BEGIN_SHIPS\nA:KESTREX1\nEND\nBEGIN_FOCUS\n", 1, "BEGIN_SHIPS has no END_SHIPS"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  STATUS Landed\nEND_SHIPS\n", 2, "vessel A has no END"},
        {"BEGIN_SHIPS\n\nA:KESTREX1\n  STATUS Landed\n", 3, "vessel A has no END"},
        {"BEGIN_SHIPS\nEND\nEND_SHIPS\n", 2, "END without a vessel"},
        {"BEGIN_SHIPS\nRover1\nEND\nEND_SHIPS\n", 2,
         "bad vessel line (expected NAME:CLASS): Rover1"},
        {"BEGIN_SHIPS\n:KESTREX1\nEND\nEND_SHIPS\n", 2, "bad vessel line"},
        {"BEGIN_SHIPS\nA:\nEND\nEND_SHIPS\n", 2, "bad vessel line"},
        {"BEGIN_SHIPS\nA:KESTREX1:\nEND\nEND_SHIPS\n", 2, "bad vessel line"},
        {"BEGIN_SHIPS\nA:B:C\nEND\nEND_SHIPS\n", 2, "unknown vessel class C"},
        {"BEGIN_SHIPS\nA B:KESTREX1\nEND\nEND_SHIPS\n", 2, "bad vessel line"},
        {"BEGIN_SHIPS\nA:KESTREX1\nEND\nA:UMmu\nEND\nEND_SHIPS\n", 4,
         "duplicate vessel name A (first at line 2)"},
        {"BEGIN_SHIPS\nA:Nothing\nEND\nEND_SHIPS\n", 2,
         "unknown vessel class Nothing (no Config/Vessels/Nothing.cfg in the root)"},
        {"BEGIN_FOCUS\n  Ship B\nEND_FOCUS\n" + ships, 2, "focus names no vessel B"},
        {"BEGIN_FOCUS\nEND_FOCUS\n" + ships, 1, "BEGIN_FOCUS names no ship"},
        {"BEGIN_FOCUS\n  Camera A\nEND_FOCUS\n" + ships, 2, "unknown focus line"},
        {"BEGIN_FOCUS\n  Ship A\n  Ship A\nEND_FOCUS\n" + ships, 3, "second Ship line"},
        {"BEGIN_FOCUS\n  Ship A\n" + ships, 1, "BEGIN_FOCUS has no END_FOCUS"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  STATUS Landed\n\n  DOCKINFO 0:0,B\nEND\nEND_SHIPS\n", 5,
         "DOCKINFO names no vessel B"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  DOCKINFO 0,A\nEND\nEND_SHIPS\n", 3, "bad DOCKINFO line"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  DOCKINFO x:0,A\nEND\nEND_SHIPS\n", 3, "bad DOCKINFO line"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  DOCKINFO 0:0,A 1:0,B\nEND\nEND_SHIPS\n", 3,
         "DOCKINFO names no vessel B"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  DOCKINFO 0:0,A 1:0\nEND\nEND_SHIPS\n", 3, "bad DOCKINFO line"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  DOCKINFO\nEND\nEND_SHIPS\n", 3, "bad DOCKINFO line"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  dockinfo 0:0,B\nEND\nEND_SHIPS\n", 3,
         "DOCKINFO names no vessel B"},
        // A position, velocity or rotation the host could not hold.
        {"BEGIN_SHIPS\nA:KESTREX1\n  STATUS Flying\n  RPOS 0 1e999 0\nEND\nEND_SHIPS\n", 4,
         "RPOS 1e999: not a finite number"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  RVEL 0 0 -inf\nEND\nEND_SHIPS\n", 3, "RVEL -inf"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  vrot NaN 0 0\nEND\nEND_SHIPS\n", 3, "vrot NaN"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  POS 1 0x1p9999\nEND\nEND_SHIPS\n", 3, "POS 0x1p9999"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  HEADING Infinity\nEND\nEND_SHIPS\n", 3, "HEADING Inf"},
        {"BEGIN_SHIPS\nA:KESTREX1\n  AROT 0 -1e400 0\nEND\nEND_SHIPS\n", 3, "AROT -1e400"},
    };
    for (const auto& c : cases) {
        Scenario scenario;
        SourceError error;
        EXPECT_FALSE(ParseScenario(c.text, "bad.scn", kKnown, &scenario, &error)) << c.text;
        EXPECT_EQ(error.file, "bad.scn");
        EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.Text();
        // The reason only has to contain the row's text, so a row may give just its start, while
        // the line above must match exactly.
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.Text();
    }
}

// Each quote of bad input in a reason is at most about 80 characters, control and non-ASCII
// bytes escaped, however long the line.
TEST(ScenarioReader, ReasonsShowABoundedEscapedExcerpt) {
    // Ten bytes plus 1048576 z's, 1048586 in all. The terminal escape sequence in front would act
    // on a console if it were printed raw.
    const std::string junk = "\x1b]0;owned\x07" + std::string(1 << 20, 'z');
    const std::string texts[] = {
        junk + "\n",
        "BEGIN_SHIPS\n" + junk + "\nEND\nEND_SHIPS\n",
        "BEGIN_SHIPS\nA:KESTREX" + junk + "\nEND\nEND_SHIPS\n",
        "BEGIN_FOCUS\n  Ship " + junk + "\nEND_FOCUS\nBEGIN_SHIPS\nEND_SHIPS\n",
        "BEGIN_SHIPS\nA:KESTREX1\n  DOCKINFO 0:0," + junk + "\nEND\nEND_SHIPS\n",
    };
    for (const std::string& text : texts) {
        Scenario scenario;
        SourceError error;
        ASSERT_FALSE(ParseScenario(text, "bad.scn", kKnown, &scenario, &error));
        EXPECT_LT(error.reason.size(), 300u) << error.reason.substr(0, 300);
        EXPECT_NE(error.reason.find("\\x1b]0;owned\\x07zzz"), std::string::npos) << error.reason;
        // The number after the cut starts with 10485 for the junk alone, 1048586, and also with a
        // few characters more, as with KESTREX in front: 1048593.
        EXPECT_NE(error.reason.find("... (10485"), std::string::npos) << error.reason;
        for (unsigned char c : error.reason) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << error.reason;
    }
}

TEST(ScenarioWriter, WritesTheLayoutAndReadsBackTheSame) {
    Scenario s;
    s.description = {"A rover", "", "on the plain"};
    s.hasEnvironment = true;
    s.environment = {"System Sol"};
    s.focus = "Rover1";
    // The last two values of a vessel are its source line numbers. They mean something only for
    // parsed text, and the writer puts out nothing from them.
    s.vessels = {
        {"Rover1", "KESTREX1", {"STATUS Landed", "POS 1.5 -2", "UMMUCREW Pilot-Jo"}, {}, 0},
        {"Jo", "UMmu", {}, {}, 0}};
    const std::string text = FormatScenario(s);
    EXPECT_EQ(text,
              "BEGIN_DESC\nA rover\n\non the plain\nEND_DESC\n"
              "\nBEGIN_ENVIRONMENT\n  System Sol\nEND_ENVIRONMENT\n"
              "\nBEGIN_FOCUS\n  Ship Rover1\nEND_FOCUS\n"
              "\nBEGIN_SHIPS\nRover1:KESTREX1\n  STATUS Landed\n  POS 1.5 -2\n"
              "  UMMUCREW Pilot-Jo\nEND\nJo:UMmu\nEND\nEND_SHIPS\n");
    EXPECT_EQ(FormatScenario(MustParse(text)), text);

    // Vessels may bear names that look like section keywords.
    Scenario odd;
    // A reader that matched on the prefix BEGIN_, or on the first characters of END_SHIPS, would
    // take these vessel lines for section keywords and break the round trip.
    odd.vessels = {{"BEGIN_X", "UMmu", {}, {}, 0}, {"END_SHIPS_2", "UMmu", {}, {}, 0}};
    const std::string oddText = FormatScenario(odd);
    EXPECT_EQ(FormatScenario(MustParse(oddText)), oddText);

    Scenario bare;
    const std::string bareText = FormatScenario(bare);
    // The description and ships sections are written even when empty; environment and focus are
    // left out.
    EXPECT_EQ(bareText, "BEGIN_DESC\nEND_DESC\n\nBEGIN_SHIPS\nEND_SHIPS\n");
    EXPECT_EQ(FormatScenario(MustParse(bareText)), bareText);
}

}  // namespace
}  // namespace runner
