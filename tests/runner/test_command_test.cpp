// `kestrex-sim test`: which cases it finds, what it prints for passing, failing, broken,
// crashing and hanging cases, that parallel runs report as serial ones do, and a JUnit report
// that a schema-checking XML parser (xmllint) accepts and reads back.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/platform.h"
#include "sim/app/cli.h"
#include "sim/runner/process.h"
#include "sim/runner/root.h"
#include "sim/runner/run.h"
#include "sim/runner/test_runner.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace runner {
namespace {

using kestrex::test::ReadText;

void Write(const fs::path& path, const std::string& text) {
    ASSERT_TRUE(kestrex::test::WriteText(path, text)) << path;
}

std::vector<std::string> Names(const std::vector<TestCase>& cases) {
    std::vector<std::string> names;
    for (const TestCase& c : cases) names.push_back(c.name);
    return names;
}

TEST(TestCases, FoundInFoldersSortedAndOnlyInPairs) {
    kestrex::test::TempRoot scratch;
    const fs::path suite = fs::path(scratch.path()) / "suite";
    for (const char* name : {"b", "a", "sub/c", "sub/deeper/d"}) {
        Write(suite / (std::string(name) + ".scn"), "");
        Write(suite / (std::string(name) + ".script"), "");
    }
    Write(suite / "saved.scn", "");     // a scenario without a script: no case
    Write(suite / "notes.script", "");  // a script without a scenario: no case
    Write(suite / "a.script.scn", "");  // no "a.script.script"
    Write(suite / "readme.txt", "");
    fs::create_directories(scratch.path() + "/empty/inner");

    const std::string s = suite.generic_string();
    std::vector<TestCase> cases;
    std::string error;
    ASSERT_TRUE(FindTestCases({s + "/./"}, &cases, &error)) << error;
    EXPECT_EQ(Names(cases),
              (std::vector<std::string>{s + "/a", s + "/b", s + "/sub/c", s + "/sub/deeper/d"}));
    EXPECT_EQ(cases[2].scenario, s + "/sub/c.scn");
    EXPECT_EQ(cases[2].script, s + "/sub/c.script");

    // Paths in the order given, a file as either half of its case, each case once.
    ASSERT_TRUE(FindTestCases({s + "/sub/c.script", s + "/b.scn", s}, &cases, &error)) << error;
    EXPECT_EQ(Names(cases),
              (std::vector<std::string>{s + "/sub/c", s + "/b", s + "/a", s + "/sub/deeper/d"}));

    const struct {
        std::string path;
        std::string error;
    } bad[] = {
        {s + "/saved.scn", s + "/saved.scn has no " + s + "/saved.script beside it"},
        {s + "/notes.script", s + "/notes.script has no " + s + "/notes.scn beside it"},
        {s + "/readme.txt", s + "/readme.txt is not a folder, a .scn or a .script file"},
        {s + "/none", "no such file or folder: " + s + "/none"},
        {scratch.path() + "/empty", "no test cases in " + scratch.path() +
                                        "/empty (a case is a "
                                        "NAME.scn with a NAME.script beside it)"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(FindTestCases({c.path}, &cases, &error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
}

// How the runner names the crasher's crash; a file name with a text the report must escape
// and bytes XML cannot hold, and how the report writes it (Windows takes no "<", ">", '"' or
// control characters in a file name).
#if defined(_WIN32)
const std::string kCrash = "exception 0xC0000005, access violation";
const std::string kOddName = "&'\xff.scn";
const std::string kOddNameInReport = "&'\\xFF.scn";
#else
const std::string kCrash = "signal 6, Aborted";
const std::string kOddName = "<&>\"\x01\xff.scn";
const std::string kOddNameInReport = "<&>\"\\x01\\xFF.scn";
#endif

// Long enough for any case that ends by itself, even in a sanitizer build on a busy machine;
// the hanging case takes this long.
const std::string kTimeLimit = "3";

// A suite with one case of each kind, on a root that has the misbehaving class too.
class TestCommand : public ::testing::Test {
protected:
    void SetUp() override {
        suite_ = fs::path(scratch_.path()) / "suite";
        const std::string rover =
            "BEGIN_SHIPS\nRover1:KESTREX1\n  STATUS Landed\n  POS 0 0\n  HEADING 0\nEND\n"
            "END_SHIPS\n";
        const std::string crasher = "BEGIN_SHIPS\nC1:Crasher\nEND\nEND_SHIPS\n";
        Case("pass", rover,
             "0.5 key K\n1 expect state Rover1 groundContact == true\n"
             "1 expect sound Rover1 playing Sound\\Vessel\\KESTREX\\Tank-go.wav\n"
             "1 save here.scn\n");
        Case("fail", rover,
             "0 state Rover1\n0.5 expect exists Rover1\n1 expect state Rover1 "
             "airspeed > 100\n2 expect exists Rover1\n");
        Case("broken", rover, "0.2 expect state Rover1 animations.12 == 0\n");
        Case("crash", crasher, "0.1 key C\n");
        Case("hang", crasher, "0.1 key H\n");
        Case("odd", rover, "0 save " + kOddName + "\n");

        // The misbehaving module goes in as an add-on author's module does.
        root_ = scratch_.path() + "/root";
        std::ostringstream out, err;
        ASSERT_EQ(Main({"init", root_, "--module", KESTREX_CRASHER, "--class", "Crasher"},
                       KESTREX_SIM, out, err),
                  0)
            << err.str();
    }
    void Case(const std::string& name, const std::string& scenario, const std::string& script) {
        Write(suite_ / (name + ".scn"), scenario);
        Write(suite_ / (name + ".script"), script);
    }
    int Test(const std::vector<std::string>& more) {
        std::vector<std::string> args = {"test", suite_.string(), "--root",
                                         root_,  "--timeout",     kTimeLimit};
        args.insert(args.end(), more.begin(), more.end());
        std::ostringstream out, err;
        const int status = Main(args, KESTREX_SIM, out, err);
        out_ = out.str();
        err_ = err.str();
        return status;
    }

    kestrex::test::TempRoot scratch_;
    fs::path suite_;
    std::string root_;
    std::string out_, err_;
};

// Wall times differ from run to run; all else must not. Masks the digits of the runner's
// "(0.02 s)" and of the report's time="0.016".
std::string WithoutTimes(std::string text) {
    for (const char* opening : {"(", "time=\""}) {
        const std::string open = opening;
        for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
            size_t end = at + open.size();
            while (end < text.size() &&
                   (isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) {
                ++end;
            }
            if (end > at + open.size()) text.replace(at + open.size(), end - at - open.size(), "T");
        }
    }
    return text;
}

TEST_F(TestCommand, EachCaseGetsALineInOrderAndTheRunFailsWhenOneDoes) {
    ASSERT_EQ(Test({"--junit", scratch_.path() + "/serial.xml"}), 1) << err_;
    const std::string s = suite_.generic_string();
    EXPECT_EQ(WithoutTimes(out_),
              "FAILED " + s + "/broken: " + s +
                  "/broken.script:1: Rover1 has no field animations.12: animations has items 0 "
                  "to 9\n"
                  "FAILED " +
                  s + "/crash: crashed (" + kCrash +
                  ")\n"
                  "FAILED " +
                  s + "/fail: " + s +
                  "/fail.script:3: expectation failed: state Rover1 airspeed expected > 100 "
                  "found 0\n"
                  "FAILED " +
                  s + "/hang: ran past the time limit of " + kTimeLimit +
                  " s\n"
                  "ok " +
                  s +
                  "/odd (T s)\n"
                  "ok " +
                  s +
                  "/pass (T s)\n"
                  "2 passed, 4 failed\n");
    EXPECT_EQ(err_, "");
    // Saves land in each case's own working folder, which goes with it.
    EXPECT_FALSE(fs::exists(suite_ / "here.scn"));
    EXPECT_FALSE(fs::exists("here.scn"));

    // Four cases at once: the same lines and the same report.
    const std::string serialOut = out_;
    ASSERT_EQ(Test({"-j", "4", "--junit", scratch_.path() + "/parallel.xml"}), 1) << err_;
    EXPECT_EQ(WithoutTimes(out_), WithoutTimes(serialOut));
    EXPECT_EQ(WithoutTimes(ReadText(scratch_.path() + "/parallel.xml")),
              WithoutTimes(ReadText(scratch_.path() + "/serial.xml")));
}

// A case that ends the process itself says so by its status, whatever it left on standard error
// (here a blank line, and no line of a failed expectation).
TEST_F(TestCommand, ACaseThatEndsItselfFailsWithItsStatus) {
    const fs::path own = fs::path(scratch_.path()) / "own";
    Write(own / "quits.scn", "BEGIN_SHIPS\nC1:Crasher\nEND\nEND_SHIPS\n");
    Write(own / "quits.script", "0.1 key E\n");
    std::ostringstream out, err;
    EXPECT_EQ(Main({"test", own.string(), "--root", root_}, KESTREX_SIM, out, err), 1);
    EXPECT_EQ(out.str(), "FAILED " + (own / "quits").generic_string() +
                             ": exited with status 1\n0 passed, 1 failed\n");
    EXPECT_EQ(err.str(), "");
}

// Runs a command; its standard output, and whether it exited with 0.
bool Tool(const std::string& command, std::string* output, const std::string& scratch) {
    const std::string file = scratch + "/tool-output.txt";
    const int status = std::system((command + " >" + file + " 2>&1").c_str());
    *output = ReadText(file);
    return status == 0;
}

TEST_F(TestCommand, JunitReportHoldsToTheSchemaAndReadsBack) {
    std::string text;
    if (!Tool("xmllint --version", &text, scratch_.path())) {
        GTEST_SKIP() << "xmllint is missing (scripts/setup.sh installs libxml2-utils)";
    }
    const std::string report = scratch_.path() + "/report.xml";
    ASSERT_EQ(Test({"-j", "6", "--junit", report}), 1) << err_;
    const std::string xsd = KESTREX_JUNIT_XSD;
    ASSERT_TRUE(
        Tool("xmllint --noout --schema '" + xsd + "' '" + report + "'", &text, scratch_.path()))
        << text;

    auto xpath = [&](const std::string& expression) {
        std::string value;
        EXPECT_TRUE(
            Tool("xmllint --xpath '" + expression + "' '" + report + "'", &value, scratch_.path()))
            << expression << ": " << value;
        // xmllint ends what it prints with a line break of its own.
        if (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    };
    EXPECT_EQ(xpath("string(/testsuites/@tests)"), "6");
    EXPECT_EQ(xpath("string(/testsuites/testsuite/@failures)"), "1");
    EXPECT_EQ(xpath("string(/testsuites/testsuite/@errors)"), "3");
    EXPECT_EQ(xpath("count(//testcase)"), "6");
    const std::string s = suite_.generic_string();
    EXPECT_EQ(xpath("string(//testcase[1]/@name)"), "broken");
    EXPECT_EQ(xpath("string(//testcase[1]/@classname)"), s);
    EXPECT_EQ(xpath("string(//testcase[@name=\"fail\"]/failure/@type)"), "expectation");
    EXPECT_EQ(xpath("string(//testcase[@name=\"fail\"]/failure/@message)"),
              s + "/fail.script:3: expectation failed: state Rover1 airspeed expected > 100 "
                  "found 0");
    EXPECT_EQ(xpath("string(//testcase[@name=\"crash\"]/error/@type)"), "crash");
    EXPECT_EQ(xpath("string(//testcase[@name=\"hang\"]/error/@type)"), "timeout");
    EXPECT_EQ(xpath("string(//testcase[@name=\"broken\"]/error/@type)"), "error");
    EXPECT_EQ(xpath("count(//testcase[@name=\"pass\"]/*)"), "2");  // its output and errors
    // The run's output, whole: from the first line to the failed expectation that ended it.
    const std::string output = xpath("string(//testcase[@name=\"fail\"]/system-out)");
    EXPECT_EQ(output.rfind("0.000 created Rover1 KESTREX1\n0.000 focus Rover1\n0.000 state {", 0),
              0u)
        << output;
    EXPECT_NE(output.find("\n0.500 expect ok exists Rover1\n1.000 expect FAILED state Rover1 "
                          "airspeed expected > 100 found 0\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(xpath("string(//testcase[@name=\"fail\"]/system-err)"),
              s + "/fail.script:3: expectation failed: state Rover1 airspeed expected > 100 "
                  "found 0\n");
    // Markup escaped, and the bytes XML cannot hold written as \xHH.
    EXPECT_NE(xpath("string(//testcase[@name=\"odd\"]/system-out)")
                  .find("0.000 saved " + kOddNameInReport + "\n"),
              std::string::npos);
}

TEST_F(TestCommand, RefusesBadOptionsAndUnwritableReportsBeforeRunningAnything) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"-j", "0"}, "-j takes a whole number of cases at once, 1 to 1024, not '0'"},
        {{"-j2.5"}, "-j takes a whole number"},
        {{"--jobs", "many"}, "-j takes a whole number"},
        {{"-j", "2", "-j", "3"}, "-j given twice"},
        {{"--root", "."}, "--root given twice"},
        {{"--junit"}, "--junit needs a value"},
        {{"--junit", scratch_.path() + "/no/folder/r.xml"}, "cannot write the report"},
        {{"--junit", scratch_.path()}, "cannot write the report"},
        {{"--fast"}, "unknown option for test: --fast"},
        {{scratch_.path() + "/none"}, "no such file or folder: " + scratch_.path() + "/none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Test(c.args), 2) << c.error;
        EXPECT_NE(err_.find(c.error), std::string::npos) << err_;
        EXPECT_EQ(out_, "") << c.error;
    }
    std::ostringstream out, err;
    EXPECT_EQ(Main({"test", suite_.string(), "--timeout", "-1"}, KESTREX_SIM, out, err), 2);
    EXPECT_NE(err.str().find("--timeout takes seconds above 0, not '-1'"), std::string::npos)
        << err.str();
    EXPECT_EQ(
        Main({"test", suite_.string(), "--root", scratch_.path() + "/none"}, KESTREX_SIM, out, err),
        2);
    EXPECT_NE(err.str().find("is not a folder"), std::string::npos) << err.str();
}

// SIGINT and SIGTERM stop the cases as they stop a run, with a run's status for each.
TEST_F(TestCommand, AnInterruptStopsTheCasesAndLeavesNoFilesBehind) {
    Case("long", "BEGIN_SHIPS\nRover1:KESTREX1\nEND\nEND_SHIPS\n", "10000000 end\n");
    const std::string tmp = scratch_.path() + "/tmp";
    fs::create_directories(tmp);
    CatchStopSignals(RequestStop);  // as kestrex-sim's main does
    for (const int signal : {SIGINT, SIGTERM}) {
        std::ostringstream out, err;
        int status;
        {
            kestrex::test::TempFolderOverride temp(tmp);
            std::thread interrupter([signal] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                std::raise(signal);
            });
            status = Main({"test", (suite_ / "long.scn").string(), "--root", root_}, KESTREX_SIM,
                          out, err);
            interrupter.join();
        }
        EXPECT_EQ(status, kExitSignal + signal);
        EXPECT_EQ(err.str(),
                  "kestrex-sim: interrupted; the cases that had not ended were stopped\n");
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(fs::is_empty(tmp));
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

// `new` writes a project named throughout by its NAME, from the template beside the program.
TEST(NewProject, WritesEveryFileWithTheName) {
    kestrex::test::TempRoot scratch;
    const fs::path dir = fs::path(scratch.path()) / "probe project";
    std::ostringstream out, err;
    ASSERT_EQ(Main({"new", "Probe7", dir.string()}, KESTREX_SIM, out, err), 0) << err.str();
    for (const char* file : {"CMakeLists.txt", "Probe7.cpp", "Probe7.cfg", "Meshes/Probe7.msh",
                             "tests/hover.scn", "tests/hover.script", "ci.sh"}) {
        const std::string text = ReadText(dir / file);
        EXPECT_FALSE(text.empty()) << file;
        EXPECT_EQ(text.find("@NAME@"), std::string::npos) << file;
    }
    EXPECT_NE(ReadText(dir / "Probe7.cfg").find("Module = Probe7"), std::string::npos);
    EXPECT_NE(ReadText(dir / "tests/hover.scn").find("Probe71:Probe7"), std::string::npos);
    EXPECT_NE(ReadText(dir / "CMakeLists.txt").find("find_package(Kestrex"), std::string::npos);
#if !defined(_WIN32)
    EXPECT_NE(fs::status(dir / "ci.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
    // A second time into the same folder is refused, and the project is left as it was.
    EXPECT_EQ(Main({"new", "Other", dir.string()}, KESTREX_SIM, out, err), 2);
    EXPECT_FALSE(fs::exists(dir / "Other.cpp"));
}

// The README's section for module authors shows the files of `new lander` as they are.
TEST(NewProject, TheReadmeShowsTheTemplateAsItIs) {
    kestrex::test::TempRoot scratch;
    const fs::path dir = fs::path(scratch.path()) / "lander";
    std::ostringstream out, err;
    ASSERT_EQ(Main({"new", "lander", dir.string()}, KESTREX_SIM, out, err), 0) << err.str();
    const std::string readme = ReadText(KESTREX_README);
    for (const char* file : {"lander.cpp", "CMakeLists.txt", "lander.cfg", "tests/hover.scn",
                             "tests/hover.script"}) {
        // As a block of the README: each line indented by four spaces, blank lines empty.
        std::istringstream lines(ReadText(dir / file));
        std::string block, line;
        while (std::getline(lines, line)) block += (line.empty() ? "" : "    " + line) + "\n";
        EXPECT_NE(readme.find(block), std::string::npos) << file << " is not in the README as:\n"
                                                        << block;
    }
}

TEST(NewProject, RefusesAFolderInUse) {
    kestrex::test::TempRoot scratch;
    const fs::path dir = fs::path(scratch.path()) / "probe project";
    std::ostringstream out, err;
    ASSERT_EQ(Main({"new", "Probe7", dir.string()}, KESTREX_SIM, out, err), 0) << err.str();
    EXPECT_EQ(Main({"new", "Other", dir.string()}, KESTREX_SIM, out, err), 2);
    EXPECT_FALSE(fs::exists(dir / "Other.cpp"));
}

}  // namespace
}  // namespace runner
