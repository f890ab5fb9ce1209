// The command line: every option validated before anything runs, and the help text.
#include "sim/app/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "sim/platform.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"

namespace runner {
namespace {

// Runs the command line inside the test process: Main writes to two string streams, so a test can
// check its status, normal output and error output separately. Both strings are replaced, not
// appended to, so nothing from an earlier call lingers in them.
int Call(const std::vector<std::string>& args, std::string* out, std::string* err) {
    std::ostringstream o, e;
    // The second argument stands in for the program's own path, in a folder the tests do not
    // create. Commands that need files beside the program stop there: a good "serve" or "init" is
    // expected to end with "missing no-program-folder", which shows its options were accepted, and
    // no server is left running.
    const int status = Main(args, "no-program-folder/kestrex-sim", o, e);
    *out = o.str();
    *err = e.str();
    return status;
}

// Takes wrong command lines one by one and expects the same three things of each: status 2, a
// message that names the trouble, and nothing on the normal output.
TEST(CommandLine, RefusesBadArgumentsWithUsageStatus) {
    kestrex::test::TempRoot scratch;
    // This file is never written. A run case with a bad option must still complain of the option,
    // so the test also holds the order of checks: options first, then the scenario. Only the plain
    // "run" of it reaches "cannot read scenario".
    const std::string scn = scratch.path() + "/x.scn";
    // Gives "new" a folder that already holds something and must be refused. Its sibling "fresh"
    // is not created, so that case passes the check for emptiness and goes on to fail at the
    // template.
    ASSERT_TRUE(kestrex::test::WriteText(scratch.path() + "/full/notes.txt", "mine"));
    // Several values sit just past a limit: port 65536 is one above 65535, and seed
    // 18446744073709551616 is 2 to the power 64, one more than an unsigned 64-bit number holds.
    // "nan" is there because the usual number parsers accept it, and it compares false with any
    // bound. "--script=" gives an empty value where "--dt" at the end gives none, and the two have
    // different messages.
    const struct {
        std::vector<std::string> args;
        // A part of the error text, not the whole. "--dt takes a step" pins only the start, while
        // the longer form ending in "not '0'" also checks that the refused value is quoted back.
        std::string message;
    } cases[] = {
        {{"fly"}, "unknown command: fly"},
        {{"run"}, "run needs a scenario file"},
        {{"run", scn, "other.scn"}, "run takes one scenario, got also other.scn"},
        {{"run", scn, "--speed", "2"}, "unknown option for run: --speed"},
        {{"run", scn, "-v"}, "unknown option for run: -v"},
        {{"run", scn, "--dt"}, "--dt needs a value"},
        {{"run", scn, "--dt", "0"}, "--dt takes a step in seconds above 0, not '0'"},
        {{"run", scn, "--dt", "-0.02"}, "--dt takes a step"},
        {{"run", scn, "--dt=fast"}, "--dt takes a step in seconds above 0, not 'fast'"},
        {{"run", scn, "--dt", "0.1", "--dt", "0.2"}, "--dt given twice"},
        {{"run", scn, "--until", "-1"}, "--until takes a time in seconds, 0 or more"},
        {{"run", scn, "--until", "nan"}, "--until takes a time"},
        {{"run", scn, "--seed", "-1"}, "--seed takes a whole number"},
        {{"run", scn, "--seed", "1.5"}, "--seed takes a whole number"},
        {{"run", scn, "--seed", "18446744073709551616"}, "--seed takes a whole number"},
        {{"run", scn, "--root", scratch.path() + "/none"}, "is not a folder"},
        {{"run", scn, "--script="}, "--script needs a file name"},
        {{"run", scn, "--stats=yes"}, "--stats takes no value"},
        {{"run", scn, "--stats", "--stats"}, "--stats given twice"},
        {{"run", scn}, "cannot read scenario " + scn},
        {{"serve"}, "serve needs a scenario file"},
        {{"serve", scn, "other.scn"}, "serve takes one scenario, got also other.scn"},
        {{"serve", scn, "--script", "x"}, "unknown option for serve: --script"},
        {{"serve", scn, "--port", "65536"}, "--port takes a port number 0 to 65535"},
        {{"serve", scn, "--port", "80.5"}, "--port takes a port number"},
        {{"serve", scn, "--port"}, "--port needs a value"},
        {{"serve", scn, "--listen="}, "--listen needs an address"},
        {{"serve", scn, "--dt", "0"}, "--dt takes a step in seconds above 0"},
        {{"serve", scn, "--port", "1", "--port", "2"}, "--port given twice"},
        {{"serve", scn, "--allow-host", "evil example"},
         "--allow-host takes host names or addresses, comma-separated"},
        {{"serve", scn, "--allow-host", "a,,b"}, "--allow-host takes host names"},
        {{"serve", scn, "--allow-host", "a,"}, "--allow-host takes host names"},
        {{"serve", scn, "--allow-host", "a/b"}, "--allow-host takes host names"},
        {{"serve", scn, "--allow-host="}, "--allow-host takes host names"},
        {{"serve", scn, "--allow-host", "a", "--allow-host", "b"}, "--allow-host given twice"},
        {{"serve", scn, "--allow-host", "proxy.example,[::1],10.0.0.7"},
         "missing no-program-folder"},
        {{"serve", scn}, "missing no-program-folder"},
        {{"view"}, "view needs a recording"},
        {{"view", scn}, "view needs -o PAGE.html"},
        {{"view", scn, "-o", "a.html", "-o", "b.html"}, "-o given twice"},
        {{"view", scn, "-o", "a.html"},
         "cannot read recording " + scn + ": No such file or directory"},
        {{"view", scratch.path(), "-o", "a.html"},
         "cannot read recording " + scratch.path() + ": Is a directory"},
#if !defined(_WIN32)
        // Refused at its first bytes, not read up to the limit.
        {{"view", "/dev/zero", "-o", "a.html"},
         "/dev/zero: not a recording (it does not begin with KXRECORD)"},
#endif
        {{"init"}, "init needs the folder to lay out"},
        {{"init", "a", "b"}, "init takes one folder, got also b"},
        {{"init", "a", "--without", "crew"}, "--without takes ummu or sound, not 'crew'"},
        {{"init", "a", "--without"}, "--without needs ummu or sound"},
        {{"init", "a", "--without", "sound", "--without", "sound"}, "--without sound given twice"},
        {{"init", "a", "--fast"}, "unknown option for init: --fast"},
        {{"init", scratch.path() + "/root"}, "missing no-program-folder"},
        {{"init", "a", "--module"}, "--module needs a value"},
        {{"init", "a", "--module", scn}, "--module " + scn + " is not a module of this system"},
        {{"init", "a", "--module", scratch.path() + "/none" + sim::kModuleSuffix}, "is not a file"},
        {{"init", "a", "--class", "Lander"},
         "--class Lander names the class of one module: give exactly one --module"},
        {{"init", "a", "--class-file", scn}, "is not a class file (NAME.cfg)"},
        {{"init", "a", "--mesh", scratch.path() + "/none.msh"}, "none.msh is not a file"},
        {{"new"}, "new takes a NAME and a folder DIR"},
        {{"new", "lander"}, "new takes a NAME and a folder DIR"},
        {{"new", "2lander", "d"}, "'2lander' cannot name a vessel class"},
        {{"new", "lan-der", "d"}, "cannot name a vessel class"},
        {{"new", std::string(33, 'a'), "d"}, "cannot name a vessel class"},
        {{"new", "lander", scratch.path() + "/full"},
         "is not empty: new writes a project only into"},
        {{"new", "lander", scratch.path() + "/fresh"}, "cannot read the template"},
        {{"--version", "x"}, "--version takes nothing more"},
    };
    for (const auto& c : cases) {
        std::string out, err;
        std::string joined;
        // Many cases share a message, so a failure prints the whole command line to tell them
        // apart.
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(Call(c.args, &out, &err), 2) << joined;
        EXPECT_NE(err.find(c.message), std::string::npos) << joined << "\n" << err;
        // Errors belong on the error stream alone; a caller that pipes the normal output must get
        // nothing from a refused command.
        EXPECT_EQ(out, "") << joined;
    }
    // No arguments at all is also an error: the usage text goes to the error stream with status 2,
    // whereas help that was asked for goes to the normal output with status 0.
    std::string out, err;
    EXPECT_EQ(Call({}, &out, &err), 2);
    EXPECT_NE(err.find("Usage:"), std::string::npos);
}

// An output that is one of the command's inputs, however spelled (another relative form, a
// hard link), is refused before anything is written: the input keeps its bytes and no run starts.
TEST(CommandLine, RefusesAnOutputThatIsAnInput) {
    kestrex::test::TempRoot scratch;
    const std::string s = scratch.path();
    // "KXR" is too short to be a recording, since view wants one to begin with KXRECORD. The view
    // case still expects the complaint about the output, so that comparison has to come before the
    // content is judged.
    const std::string scn = s + "/mine.scn", script = s + "/mine.script", rec = s + "/e.rec";
    const std::string scnText = "BEGIN_SHIPS\nEND_SHIPS\n", scriptText = "0 end\n";
    ASSERT_TRUE(kestrex::test::WriteText(scn, scnText));
    ASSERT_TRUE(kestrex::test::WriteText(script, scriptText));
    ASSERT_TRUE(kestrex::test::WriteText(rec, "KXR"));
    // A hard link is a second name for the same file, and tidying up the path cannot reveal that.
    // Only asking the file system whether both names lead to one file catches this case.
    std::filesystem::create_hard_link(scn, s + "/linked.scn");
    const std::string spelled = s + "/sub/../mine.scn";
    // The folder must exist before the cases run: POSIX systems walk "sub/.." step by step, so
    // without it the spelled path would lead nowhere instead of to mine.scn.
    std::filesystem::create_directories(s + "/sub");
    // Messages quote both paths as they were given, not in a resolved form. In the last case only
    // the folder is named as input, so the test command has to find mine.script in it by itself
    // before it can see the clash.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"run", scn, "--record", spelled},
         "--record " + spelled + " is the scenario " + scn +
             ": writing it would destroy the "
             "scenario; give another file"},
        {{"run", scn, "--script", script, "--record", s + "/./mine.script"},
         "is the script " + script},
        {{"run", s + "/linked.scn", "--record", scn}, "is the scenario " + s + "/linked.scn"},
        {{"serve", scn, "--record", spelled}, "--record " + spelled + " is the scenario " + scn},
        {{"view", rec, "-o", s + "/./e.rec"}, "-o " + s + "/./e.rec is the recording " + rec},
        // The test command names a case's files with '/' (as its report does).
        {{"test", scn, "--junit", spelled}, "--junit " + spelled + " is the scenario "},
        {{"test", s, "--junit", script}, "--junit " + script + " is the script "},
    };
    // The cases share one set of files, which is not written again between them, so an input
    // spoilt by one case would also fail the later ones; the first failure is the one to look at.
    for (const auto& c : cases) {
        std::string out, err, joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(Call(c.args, &out, &err), 2) << joined;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the error begins with the program's name.
        EXPECT_EQ(err.rfind("kestrex-sim: ", 0), 0u) << joined << "\n" << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << joined << "\n" << err;
        EXPECT_EQ(out, "") << joined;
        // Opening a file for writing normally empties it, so a check made too late would show here
        // as missing text even if the message were right.
        EXPECT_EQ(kestrex::test::ReadText(scn), scnText);
        EXPECT_EQ(kestrex::test::ReadText(script), scriptText);
        EXPECT_EQ(kestrex::test::ReadText(rec), "KXR");
    }
}

// A recording that cannot be written is said before the run starts, with the system's reason.
TEST(CommandLine, ARecordingThatCannotBeWrittenSaysWhyAtOnce) {
    kestrex::test::TempRoot scratch;
    const std::string s = scratch.path(), scn = s + "/mine.scn";
    // A readable scenario with no ships, so that the recording's path is the only thing left to
    // fail.
    ASSERT_TRUE(kestrex::test::WriteText(scn, "BEGIN_SHIPS\nEND_SHIPS\n"));
#if defined(_WIN32)
    // Opening a folder for writing fails everywhere, but the systems give different reasons for
    // it.
    const std::string folderReason = "Permission denied";
#else
    const std::string folderReason = "Is a directory";
#endif
    // One path lies in a folder that does not exist, which must not be created on the way; the
    // other is a folder itself.
    const struct {
        std::string record, reason;
    } cases[] = {{s + "/none/x.kxr", "No such file or directory"}, {s, folderReason}};
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(Call({"run", scn, "--record", c.record}, &out, &err), 2) << c.record;
        // The whole error text is compared, not a part, so a second complaint at the end of the
        // run would fail the test.
        EXPECT_EQ(err,
                  "kestrex-sim: cannot write the recording " + c.record + ": " + c.reason + "\n");
        EXPECT_EQ(out, "");
    }
}

TEST(CommandLine, HelpNamesEveryVerbAndOutputKind) {
    // Help after a verb must be the full help: "run --help" needs no scenario and still has to
    // describe init, serve and test. The vector type is spelled out because a loop cannot deduce
    // it from nested braces.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"-h"},
                                               {"run", "--help"},
                                               {"init", "-h"},
                                               {"test", "--help"},
                                               {"serve", "--help"}}) {
        std::string out, err;
        EXPECT_EQ(Call(args, &out, &err), 0);
        EXPECT_EQ(err, "");
        // Each fragment is looked for on its own, so sections may move freely, but the spaces
        // inside a fragment must match exactly. A new verb, option or output line needs its
        // fragment added here to be covered.
        for (const char* word : {"init DIR",
                                 "serve SCENARIO",
                                 "--port N",
                                 "--listen ADDR",
                                 "--allow-host NAMES",
                                 "pause, resume, speed 1|2|4|10",
                                 "--without ummu",
                                 "--without sound",
                                 "--script FILE",
                                 "--root DIR",
                                 "--dt S",
                                 "--until T",
                                 "--seed N",
                                 "--stats",
                                 "key KEY",
                                 "throttle main|retro LEVEL",
                                 "yaw LEVEL",
                                 "focus NAME",
                                 "visual NAME",
                                 "place NAME OTHER x y z",
                                 "dock A B",
                                 "undock A",
                                 "create NAME CLASS [OTHER x y z]",
                                 "delete NAME",
                                 "state NAME",
                                 "save FILE",
                                 "expect debug",
                                 "expect exists NAME",
                                 "expect gone NAME",
                                 "expect state NAME FIELD OP VALUE [TOLERANCE]",
                                 "expect sound NAME playing|stopped WAVE",
                                 "end",
                                 "test [PATH...]",
                                 "--junit FILE",
                                 "-j N",
                                 "--timeout S",
                                 "debug \"TEXT\"",
                                 "created NAME CLASS",
                                 "deleted NAME",
                                 "sound NAME play",
                                 "sound NAME stop",
                                 "state {JSON}",
                                 "expect ok",
                                 "expect FAILED",
                                 "saved FILE",
                                 "Exit status"}) {
            EXPECT_NE(out.find(word), std::string::npos) << word;
        }
    }
}

// A newcomer finds every key of the vehicle, every scenario line of the host with its units and
// the crew line's form and limits in the help.
TEST(CommandLine, HelpNamesEveryKeyAndScenarioLine) {
    std::string out, err;
    // Stops at once on failure, as otherwise every fragment below would be reported missing too.
    ASSERT_EQ(Call({"--help"}, &out, &err), 0);
    // Some fragments contain a line break, such as "keep the\ndefault two", so rewrapping the help
    // text at those places means changing them here as well.
    for (const char* word :
         {"K starts the engine", "W fires the laser", "8 and 7 turn the turret",
          "5 and 6 raise and lower the gun", "1 and 2 select", "A opens", "E sends", "ESC ejects",
          "S tells", "C changes", "STATUS Landed|Flying", "POS x z", "where it stands, m",
          "HEADING deg", "RPOS x y z", "RVEL x y z", "m/s", "AROT a b c", "VROT x y z",
          "degrees per second", "ADDFORCE fx fy fz tx ty tz", "PRPLEVEL i:level",
          "DOCKINFO port:otherport,NAME", "(landed: RVEL its\n", "velocity on the ground",
          "UMMUCREW RANK-NAME-AGE-PULSE-WEIGHT", "up to 4 characters", "up to 25",
          "age 1 to 140", "pulse 1 to 180", "weight 5 to 300 kg", "keep the\ndefault two",
          "above 0 it turns right", "130 or 143", "3 when the output cannot be written"}) {
        // A missing fragment does not end the loop, so one run lists everything the help lacks.
        EXPECT_NE(out.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace runner
