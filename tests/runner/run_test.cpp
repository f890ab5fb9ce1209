// The run loop on a tiny vessel class of its own: when events run, what is printed with which
// time, how a run ends, and which failures end it.
#include "sim/runner/run.h"

#include <gtest/gtest.h>

#include "sim/runner/text.h"
#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/host.h"
#include "sim/core/fault_injector.h"
#include "sim/platform.h"
#include "sim/plugin_api.h"
#include "sim/runner/process.h"
#include "sim/runner/root.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"
#include "tests/support/standing_probe.h"

namespace runner {
namespace {

// Writes the last key pressed to the debug line; after T it writes the time of every step.
// It loads a wave when it is made, which S and X start and stop, as the sound stand-in reports
// them. N gives it an attitude that
// is no number; I asks the run to stop, as Ctrl-C does.
class Probe : public VESSEL2 {
public:
    Probe(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override { SetEmptyMass(10); }
    int clbkConsumeBufferedKey(DWORD key, bool down, char*) override {
        if (!down) return 0;
        if (key == OAPI_KEY_T) {
            ticking_ = true;
        } else if (key == OAPI_KEY_S) {
            simEmit("sound P1 play Beep.wav mode=1 vol=255 freq=0");
        } else if (key == OAPI_KEY_X) {
            simEmit("sound P1 stop Beep.wav");
        } else if (key == OAPI_KEY_N) {
            const double nan = std::nan("");
            SetRotationMatrix(MATRIX3{1, 0, 0, 0, 1, 0, 0, 0, nan});
        } else if (key == OAPI_KEY_I) {
            runner::RequestStop(SIGINT);  // as the program's handler does
        } else {
            std::snprintf(oapiDebugString(), OAPI_DEBUG_CAPACITY, "key 0x%02X",
                          static_cast<unsigned>(key));
        }
        return 1;
    }
    void clbkPostCreation() override {
        simSound(GetHandle(), 1, sim::SoundReport::Load, 0, 0, 0, 0, "Beep.wav");
    }
    void clbkPostStep(double simt, double, double) override {
        if (ticking_) std::snprintf(oapiDebugString(), OAPI_DEBUG_CAPACITY, "t %.3f", simt);
    }

private:
    bool ticking_ = false;
};

VESSEL* ProbeInit(OBJHANDLE h, int fmodel) {
    return new Probe(h, fmodel);
}
void ProbeExit(VESSEL* v) {
    delete static_cast<Probe*>(v);
}

const char* kOneProbe = "BEGIN_SHIPS\nP1:Probe\nEND\nEND_SHIPS\n";

class RunTest : public ::testing::Test {
protected:
    // A file of the root, its folders made as needed; its path.
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = root_.path() + "/" + name;
        EXPECT_TRUE(kestrex::test::WriteText(path, text)) << path;
        return path;
    }
    // Runs the script on the scenario; the output in out_, the errors in err_.
    int RunScript(const std::string& script, const std::string& scenario = kOneProbe,
                  double dt = 0.1) {
        std::ostringstream out;
        return RunScriptInto(out, script, scenario, dt);
    }
    // The same, the output going to `out`.
    int RunScriptInto(std::ostream& out, const std::string& script,
                      const std::string& scenario = kOneProbe, double dt = 0.1) {
        RunOptions options;
        options.scenario = File("test.scn", scenario);
        options.script = File("test.script", script);
        options.root = root_.path();
        options.dt = dt;
        options.hasUntil = hasUntil_;
        options.until = until_;
        options.classes = {
            {"Probe", ProbeInit, ProbeExit},
            {"Docker", kestrex::test::StandingProbeInit, kestrex::test::StandingProbeExit}};
        options.stats = stats_;
        options.progress = progress_;
        std::ostringstream err;
        const int status = runner::Run(options, out, err);
        if (auto* text = dynamic_cast<std::ostringstream*>(&out)) out_ = text->str();
        err_ = err.str();
        return status;
    }
    std::string LastLine() const {
        const size_t end = out_.rfind('\n', out_.size() - 2);
        return out_.substr(end + 1);
    }

    kestrex::test::TempRoot root_;
    bool hasUntil_ = false;
    double until_ = 0;
    bool stats_ = false;
    ProgressOptions progress_;
    std::string out_, err_;
};

// An output stream that keeps what it holds at every flush, and can be made to fail as a full
// disk does.
class WatchedOutput : public std::stringbuf {
public:
    std::vector<std::string> flushed;
    bool full = false;

protected:
    int sync() override {
        flushed.push_back(str());
        return 0;
    }
    int_type overflow(int_type c) override {
        if (full) {
            errno = ENOSPC;
            return traits_type::eof();
        }
        return std::stringbuf::overflow(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (full) {
            errno = ENOSPC;
            return 0;
        }
        return std::stringbuf::xsputn(s, n);
    }
};

TEST_F(RunTest, EventsRunBeforeTheFirstStepAtOrAfterTheirTime) {
    ASSERT_EQ(RunScript("0 key A\n"
                        "0 key A\n"          // the same text again: no new line
                        "0.25 key B\n"       // between steps: before the step at 0.3
                        "0.2999995 key C\n"  // within a millionth: also at 0.3
                        "0.3000009 key D\n"
                        "0.300002 key E\n"  // beyond it: at 0.4
                        "0.4 end\n"),
              kExitOk)
        << err_;
    EXPECT_EQ(out_,
              "0.000 created P1 Probe\n"
              "0.000 focus P1\n"
              "0.000 debug \"key 0x1E\"\n"
              "0.300 debug \"key 0x30\"\n"
              "0.300 debug \"key 0x2E\"\n"
              "0.300 debug \"key 0x20\"\n"
              "0.400 debug \"key 0x12\"\n");
    EXPECT_EQ(err_, "");
}

TEST_F(RunTest, StepsPrintTheTimeTheyReachAndTheRunEndsOneSecondAfterTheLastEvent) {
    ASSERT_EQ(RunScript("0 key T\n0.5 state P1\n"), kExitOk) << err_;
    EXPECT_NE(out_.find("\n0.100 debug \"t 0.100\"\n"), std::string::npos) << out_;
    EXPECT_EQ(LastLine(), "1.500 debug \"t 1.500\"\n");

    hasUntil_ = true;
    until_ = 0.3;
    ASSERT_EQ(RunScript("0 key T\n0.5 state P1\n0.6 key A\n"), kExitOk) << err_;
    EXPECT_EQ(LastLine(), "0.300 debug \"t 0.300\"\n");
    EXPECT_EQ(out_.find("state"), std::string::npos);
    // The events it cut off are counted.
    EXPECT_EQ(err_,
              "kestrex-sim: warning: 2 events of the script did not run: the run ended at "
              "--until 0.300 (the first at " +
                  root_.path() + "/test.script:2)\n");
    ASSERT_EQ(RunScript("0 key T\n0.3 state P1\n"), kExitOk) << err_;
    EXPECT_EQ(err_, "");

    hasUntil_ = false;
    ASSERT_EQ(RunScript("0 key T\n0.2 end\n"), kExitOk) << err_;
    EXPECT_EQ(LastLine(), "0.200 debug \"t 0.200\"\n");
}

// What a run printed reaches its stream before each simulated second ends and at the end.
TEST_F(RunTest, OutputReachesItsStreamEverySimulatedSecond) {
    WatchedOutput buffer;
    std::ostream out(&buffer);
    ASSERT_EQ(RunScriptInto(out, "0 key T\n2.5 end\n"), kExitOk) << err_;
    const std::string all = buffer.str();
    for (const char* through : {"\"t 1.000\"\n", "\"t 2.000\"\n", "\"t 2.500\"\n"}) {
        bool seen = false;
        for (const std::string& f : buffer.flushed) {
            seen = seen ||
                   (f.size() >= std::strlen(through) &&
                    f.compare(f.size() - std::strlen(through), std::string::npos, through) == 0);
        }
        EXPECT_TRUE(seen) << "no flush right after " << through;
    }
    ASSERT_FALSE(buffer.flushed.empty());
    EXPECT_EQ(buffer.flushed.back(), all);
}

// Output that cannot be written ends the run at once, saying why, with status 3.
TEST_F(RunTest, OutputThatCannotBeWrittenEndsTheRun) {
    WatchedOutput buffer;
    buffer.full = true;
    std::ostream out(&buffer);
    EXPECT_EQ(RunScriptInto(out, "0 key T\n100 end\n"), kExitOutput);
    EXPECT_EQ(err_, "kestrex-sim: cannot write the output: No space left on device\n");
}

// A run asked to stop (SIGINT, SIGTERM) ends at its next step like any other: what it printed
// is kept, the world is taken down, and the status says which signal it was.
TEST_F(RunTest, AStopRequestEndsTheRunCleanly) {
    ASSERT_EQ(RunScript("0 key A\n0.5 key I\n0.5 key B\n1 key C\n"), kExitSignal + SIGINT);
    EXPECT_EQ(err_, "kestrex-sim: stopped by SIGINT at 0.500 s\n");
    EXPECT_EQ(LastLine(), "0.000 debug \"key 0x1E\"\n");
    // The request is used up: the next run goes to its end.
    EXPECT_EQ(RunScript("0 key A\n"), kExitOk) << err_;
}

// In a long run the error stream shows how far it has got, and the line is gone at the end.
TEST_F(RunTest, ProgressShowsOnTheErrorStreamWhenAsked) {
    const std::string script = "0 key T\n10 end\n";
    ASSERT_EQ(RunScript(script), kExitOk);
    EXPECT_EQ(err_, "");
    const std::string plain = out_;
    progress_.show = true;
    progress_.afterSeconds = 0;
    ASSERT_EQ(RunScript(script), kExitOk);
    EXPECT_EQ(out_, plain);
    EXPECT_EQ(err_.rfind("\rkestrex-sim: simulated 1.600 s of 10.000 s (16%)", 0), 0u) << err_;
    EXPECT_EQ(err_.back(), '\r');
}

TEST_F(RunTest, StatsGoToTheErrorStreamAndLeaveTheOutputAlone) {
    const std::string script = "0 key T\n0.5 state P1\n";
    ASSERT_EQ(RunScript(script), kExitOk) << err_;
    const std::string plain = out_;
    EXPECT_EQ(err_, "");

    stats_ = true;
    ASSERT_EQ(RunScript(script), kExitOk) << err_;
    EXPECT_EQ(out_, plain);
    // 1.5 s at 0.1 s a step.
    EXPECT_EQ(err_.rfind("stats: 15 steps in ", 0), 0u) << err_;
    EXPECT_NE(err_.find(" steps per second\nstats: peak memory "), std::string::npos) << err_;
    EXPECT_EQ(err_.substr(err_.size() - 5), " KiB\n") << err_;

    // An expectation that fails ends the run early; the stats still say how far it got.
    ASSERT_EQ(RunScript("0.3 expect gone P1\n"), kExitExpectFailed);
    EXPECT_NE(
        err_.find("expectation failed: gone P1 expected gone found exists\nstats: 3 steps in "),
        std::string::npos)
        << err_;
}

TEST_F(RunTest, ExpectationsPrintWhatTheyFoundAndAFailureEndsTheRun) {
    const struct {
        const char* expectation;
        int status;
        const char* line;
    } cases[] = {
        {"expect debug \"key 0x1E\"", kExitOk, "0.000 expect ok debug \"key 0x1E\"\n"},
        {"expect debug \"key\"", kExitExpectFailed,
         "0.000 expect FAILED debug expected \"key\" found \"key 0x1E\"\n"},
        {"expect exists P1", kExitOk, "0.000 expect ok exists P1\n"},
        {"expect gone P1", kExitExpectFailed,
         "0.000 expect FAILED gone P1 expected gone found exists\n"},
        {"expect gone P9", kExitOk, "0.000 expect ok gone P9\n"},
        {"expect exists P9", kExitExpectFailed,
         "0.000 expect FAILED exists P9 expected exists found gone\n"},
        {"expect state P1 name == \"P1\"", kExitOk,
         "0.000 expect ok state P1 name == \"P1\" found \"P1\"\n"},
        {"expect state P1 focus == false", kExitExpectFailed,
         "0.000 expect FAILED state P1 focus expected == false found true\n"},
        {"expect state P1 pos.1 ~= 0.1 0.2", kExitOk,
         "0.000 expect ok state P1 pos.1 ~= 0.1 0.2 found 0\n"},
        {"expect sound P1 stopped Beep.wav", kExitOk,
         "0.000 expect ok sound P1 stopped Beep.wav\n"},
        {"expect sound P1 playing Beep.wav", kExitExpectFailed,
         "0.000 expect FAILED sound P1 Beep.wav expected playing found stopped\n"},
    };
    for (const auto& c : cases) {
        const int status = RunScript(std::string("0 key A\n0 ") + c.expectation + "\n0 key B\n");
        EXPECT_EQ(status, c.status) << c.expectation << err_;
        if (c.status == kExitOk) {
            EXPECT_NE(out_.find(std::string("\n") + c.line + "0.000 debug \"key 0x30\"\n"),
                      std::string::npos)
                << c.expectation << "\n"
                << out_;
        } else {
            EXPECT_EQ(LastLine(), c.line) << c.expectation << "\n" << out_;
            // The error stream says where the expectation is.
            const std::string failed = std::string(c.line).substr(strlen("0.000 expect FAILED "));
            EXPECT_EQ(err_, root_.path() + "/test.script:2: expectation failed: " + failed)
                << c.expectation;
        }
    }
}

TEST_F(RunTest, ExpectSoundFollowsThePlayAndStopLines) {
    ASSERT_EQ(RunScript("0 key S\n"
                        "0 expect sound P1 playing Beep.wav\n"
                        "0 expect sound P1 stopped \"Beep.wav\"\n"),
              kExitExpectFailed)
        << err_;
    EXPECT_EQ(LastLine(), "0.000 expect FAILED sound P1 Beep.wav expected stopped found playing\n");
    ASSERT_EQ(RunScript("0 key S\n"
                        "0 expect sound P1 playing beep.WAV\n"
                        "0.5 key X\n"
                        "0.5 expect sound P1 stopped .\\Beep.wav\n"),
              kExitOk)
        << err_;
    EXPECT_NE(out_.find("\n0.000 expect ok sound P1 playing beep.WAV\n"), std::string::npos)
        << out_;
    EXPECT_NE(out_.find("\n0.500 expect ok sound P1 stopped .\\Beep.wav\n"), std::string::npos)
        << out_;
    // A wave no vessel has loaded would always be "stopped": the expectation is refused.
    EXPECT_EQ(RunScript("0 key S\n0.5 expect sound P1 stopped Other.wav\n"), kExitUsage);
    EXPECT_EQ(err_, root_.path() +
                        "/test.script:2: expect sound: no vessel has loaded a wave Other.wav, so "
                        "it can never play; the names are those the vessels load (without regard "
                        "to case)\n");
}

TEST_F(RunTest, VesselsComeAndGoAndRefusalsDoNotEndTheRun) {
    ASSERT_EQ(RunScript("0 create P2 Probe P1 0 0 5\n"
                        "0 create P2 Probe\n"  // the name is taken: refused
                        "0 dock P1 P2\n"       // no docking ports: refused
                        "0 focus P2\n"
                        "0 key A\n"
                        "0 delete P2\n"
                        "0 expect gone P2\n"
                        "0 end\n"),
              kExitOk)
        << err_;
    EXPECT_EQ(out_,
              "0.000 created P1 Probe\n"
              "0.000 focus P1\n"
              "0.000 created P2 Probe\n"
              "0.000 focus P2\n"
              "0.000 debug \"key 0x1E\"\n"
              "0.000 deleted P2\n"
              "0.000 focus P1\n"
              "0.000 expect ok gone P2\n");
    EXPECT_NE(err_.find("test.script:2: cannot create vessel P2"), std::string::npos) << err_;
    EXPECT_NE(err_.find("test.script:3: dock P1 P2 refused"), std::string::npos) << err_;
}

// A request the world refuses says the world's reason, and the run goes on.
TEST_F(RunTest, RefusedRequestsSayWhy) {
    ASSERT_EQ(RunScript("0 create D1 Docker\n0 create D2 Docker P1 0 0 5\n"
                        "0 undock D1\n"
                        "0 dock D1 D2\n"
                        "0 dock D1 D2\n"
                        "0 place D2 P1 3 0 0\n"
                        "0 dock D1 D1\n"
                        "0 end\n"),
              kExitOk)
        << err_;
    const std::string where = root_.path() + "/test.script:";
    EXPECT_EQ(err_, where + "3: undock D1 refused: D1 port 0 is not docked\n" + where +
                        "5: dock D1 D2 refused: D1 port 0 is in use\n" + where +
                        "6: place D2 refused: D2 is docked; undock it first\n" + where +
                        "7: dock D1 D1 refused: a vessel cannot dock to itself\n");
}

TEST_F(RunTest, CreatedAtAPointOfAnotherVesselsFrame) {
    ASSERT_EQ(RunScript("0 create P2 Probe P1 3 0 4\n0 state P2\n0 end\n",
                        "BEGIN_SHIPS\nP1:Probe\n  STATUS Landed\n  POS 10 20\n  HEADING 90\nEND\n"
                        "END_SHIPS\n"),
              kExitOk)
        << err_;
    // Heading 90 faces +x: the point 3 right and 4 ahead lies 4 east and 3 south.
    EXPECT_NE(out_.find("\"pos\":[14,"), std::string::npos) << out_;
    EXPECT_NE(out_.find(",17],\"vel\":[0,0,0]"), std::string::npos) << out_;
}

TEST_F(RunTest, ScriptErrorsFoundWhileRunningEndItWithStatusTwo) {
    const struct {
        std::string script;
        std::string error;
    } cases[] = {
        {"0 key A\n1 state P9\n1 key B\n", "test.script:2: no vessel P9\n"},
        {"0 place P1 P9 0 0 0\n", "test.script:1: no vessel P9\n"},
        {"0 create P2 Probe P9 0 0 5\n", "test.script:1: no vessel P9\n"},
        {"0 delete P1\n0 key A\n", "test.script:2: no vessel has the focus\n"},
        {"0 save " + root_.path() + "/missing/folder/x.scn\n",
         "test.script:1: cannot write " + root_.path() +
             "/missing/folder/x.scn: No such file or directory\n"},
        // A field that this vessel's state does not have, found when the event comes.
        {"0 key A\n1 expect state P1 animations.0 == 0\n1 key B\n",
         "test.script:2: P1 has no field animations.0: animations is empty\n"},
        {"0 expect state P1 attachments.UMmu.pos.0 == 0\n",
         "test.script:1: P1 has no field attachments.UMmu: no item of attachments has the id "
         "\"UMmu\" (it is empty)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunScript(c.script), kExitUsage) << c.script;
        const std::string where = root_.path() + "/" + c.error;
        EXPECT_EQ(err_.compare(0, where.size(), where), 0) << err_;
        EXPECT_EQ(out_.find("key 0x30"), std::string::npos) << out_;
    }
}

TEST_F(RunTest, TimesBeyondTheStepsARunCanCountAreRefusedBeforeAnythingRuns) {
    const struct {
        const char* script;
        double until;  // 0: none
        int status;
        std::string error;
    } cases[] = {
        {"0 key A\n1e300 end\n", 0, kExitUsage,
         root_.path() + "/test.script:2: time 1e+300 is beyond the last step a run can reach"},
        {"0 key A\n1e300 key B\n", 0, kExitUsage, root_.path() + "/test.script:2: time 1e+300"},
        {"0 key A\n", 1e300, kExitUsage, "kestrex-sim: --until 1e+300 is beyond the last step"},
        // An event after the end of the run is never carried out, however far it lies.
        {"0 key A\n1e300 key B\n", 0.2, kExitOk, ""},
    };
    for (const auto& c : cases) {
        hasUntil_ = c.until > 0;
        until_ = c.until;
        EXPECT_EQ(RunScript(c.script), c.status) << c.script << err_;
        EXPECT_EQ(err_.compare(0, c.error.size(), c.error), 0) << err_;
        if (c.status != kExitOk) {
            EXPECT_EQ(out_, "") << c.script;
        }
    }
}

// A time too large for three decimals of its own prints as exactly the number it is.
TEST_F(RunTest, TimesBeyondThreeDecimalsPrintExactly) {
    ASSERT_EQ(RunScript("1e300 key A\n1e300 end\n", kOneProbe, 1e300), kExitOk) << err_;
    EXPECT_EQ(LastLine(), "1e+300 debug \"key 0x1E\"\n");
}

// A vessel flung beyond what a double holds stops the run before anything saves it.
TEST_F(RunTest, AVesselWhoseMotionIsNoLongerFiniteStopsTheRun) {
    const std::string flung =
        "BEGIN_SHIPS\nP1:Probe\n  STATUS Flying\n  RPOS 0 100 0\n"
        "  RVEL 1e308 1e308 1e308\nEND\nEND_SHIPS\n";
    const std::string saved = root_.path() + "/flung.scn";
    ASSERT_EQ(RunScript("0 save " + saved + "\n0.5 save " + saved + ".later\n", flung, 0.1),
              kExitUsage);
    EXPECT_EQ(err_,
              "kestrex-sim: at 0.100 s the motion of P1 is no longer finite (position, velocity "
              "or rotation); the run stops\n");
    EXPECT_EQ(out_.find(".later"), std::string::npos) << out_;
    const std::string text = kestrex::test::ReadText(saved);
    EXPECT_NE(text.find("  RVEL 1e+308 1e+308 1e+308\n"), std::string::npos) << text;

    // Put out of reach by the script, it is found at once.
    ASSERT_EQ(RunScript("0 place P1 P1 1e308 0 0\n0 place P1 P1 1e308 0 0\n0.5 end\n",
                        "BEGIN_SHIPS\nP1:Probe\n  POS 1e308 0\nEND\nEND_SHIPS\n"),
              kExitUsage);
    EXPECT_EQ(err_.rfind("kestrex-sim: at 0.000 s the motion of P1 is no longer finite", 0), 0u)
        << err_;

    // Made so by its module between steps, it is not saved either.
    ASSERT_EQ(RunScript("0 key N\n0 save " + saved + "\n"), kExitUsage);
    EXPECT_EQ(err_, root_.path() + "/test.script:2: cannot save " + saved +
                        ": the motion of P1 is not finite (position, velocity or rotation)\n");
}

// A quoted name with blanks, and a backslash as a folder's separator, save where they say.
TEST_F(RunTest, SavesUnderAQuotedNameAndIntoFoldersSeparatedEitherWay) {
    const std::string dir = root_.path() + "/my saves";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(RunScript("0 save " + JsonQuote(dir + "/a b.scn") + "\n0 save " +
                        JsonQuote(dir + "\\c.scn") + "\n"),
              0)
        << err_;
    EXPECT_NE(out_.find("0.000 saved " + dir + "/a b.scn\n0.000 saved " + dir + "\\c.scn\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(kestrex::test::ReadText(dir + "/a b.scn").find("P1:Probe"), std::string::npos);
    EXPECT_NE(kestrex::test::ReadText(dir + "/c.scn").find("P1:Probe"), std::string::npos);
}

// A save that fails half way (beyond the largest file the process may write, as a full disk
// would stop it; on Windows, which has no such limit, by the fault injector) leaves the old file
// as it was and nothing beside it, and says why.
TEST_F(RunTest, AFailedSaveLeavesTheOldFileWhole) {
    const std::string old = "BEGIN_SHIPS\nEND_SHIPS\n";
    const std::string saved = File("saved.scn", old);
    RunOptions options;
    options.scenario = File("test.scn", kOneProbe);
    options.script = File("test.script", "0 save " + saved + "\n");
    options.root = root_.path();
    options.classes = {{"Probe", ProbeInit, ProbeExit}};
    std::ostringstream out, err;

#if defined(_WIN32)
    struct FullDisk : sim::FaultInjector {
        std::string path;
        bool FailWrite(const std::string& p) override { return p == path; }
    } full;
    full.path = saved;
    sim::SetFaultInjector(&full);
    const int status = runner::Run(options, out, err);
    sim::SetFaultInjector(nullptr);
    const std::string reason = "No space left on device";
#else
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = old.size() + 4;
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = runner::Run(options, out, err);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    const std::string reason = "File too large";
#endif

    EXPECT_EQ(status, kExitUsage);
    EXPECT_EQ(err.str(), options.script + ":1: cannot write " + saved + ": " + reason + "\n");
    EXPECT_EQ(kestrex::test::ReadText(saved), old);
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(root_.path())) {
        entries.push_back(e.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"saved.scn", "test.scn", "test.script"}));
}

#if !defined(_WIN32)
void AskToStop(int signal) {
    runner::RequestStop(signal);
}

// A scenario from a pipe that gives nothing: SIGINT ends the run while it waits, with the
// signal's status, and nothing runs.
TEST_F(RunTest, ASignalEndsARunWaitingForItsScenario) {
    const std::string pipe = root_.path() + "/pipe.scn";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int held = ::open(pipe.c_str(), O_RDWR);  // a writer that writes nothing
    ASSERT_GE(held, 0);
    runner::CatchStopSignals(AskToStop);
    const pthread_t reader = ::pthread_self();
    std::thread signaller([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::pthread_kill(reader, SIGINT);
    });
    RunOptions options;
    options.root = root_.path();
    options.scenario = pipe;
    std::ostringstream out, err;
    EXPECT_EQ(runner::Run(options, out, err), kExitSignal + SIGINT);
    signaller.join();
    EXPECT_EQ(err.str(),
              "kestrex-sim: stopped by SIGINT while reading the scenario " + pipe + "\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(runner::TakeStopRequest(), 0);
    std::signal(SIGINT, SIG_DFL);
    ::close(held);
}
#endif

TEST_F(RunTest, FilesAreReadWholeWithoutAByteOrderMarkAndAFolderIsNoFile) {
    const std::string bom = "\xEF\xBB\xBF";
    ASSERT_EQ(RunScript(bom + "0 key A\n", bom + kOneProbe), kExitOk) << err_;
    EXPECT_NE(out_.find("0.000 debug \"key 0x1E\"\n"), std::string::npos) << out_;

    RunOptions options;
    options.root = root_.path();
    options.classes = {{"Probe", ProbeInit, ProbeExit}};
    // A file beyond the limit, without its bytes (a sparse file).
    const std::string huge = File("huge.scn", "");
    std::filesystem::resize_file(huge, kMaxScenarioBytes + 1);
    struct Case {
        std::string scenario, script, error;
    };
    std::vector<Case> cases = {
        {huge, "",
         "kestrex-sim: cannot read scenario " + huge + ": longer than the limit of 16 MiB\n"},
        {root_.path(), "",
         "kestrex-sim: cannot read scenario " + root_.path() + ": Is a directory\n"},
        {File("one.scn", kOneProbe), root_.path(),
         "kestrex-sim: cannot read script " + root_.path() + ": Is a directory\n"},
        {root_.path() + "/none.scn", "",
         "kestrex-sim: cannot read scenario " + root_.path() +
             "/none.scn: No such file or "
             "directory\n"},
    };
#if !defined(_WIN32)
    // A device that never ends is refused at the limit.
    cases.push_back(
        {File("two.scn", kOneProbe), "/dev/zero",
         "kestrex-sim: cannot read script /dev/zero: longer than the limit of 16 MiB\n"});
    cases.push_back(
        {"/dev/zero", "",
         "kestrex-sim: cannot read scenario /dev/zero: longer than the limit of 16 MiB\n"});
#endif
    for (const auto& c : cases) {
        options.scenario = c.scenario;
        options.script = c.script;
        std::ostringstream out, err;
        EXPECT_EQ(runner::Run(options, out, err), kExitUsage) << c.error;
        EXPECT_EQ(err.str(), c.error);
        EXPECT_EQ(out.str(), "");
    }
}

// A root whose modules were built with other options (a sanitizer build's) is refused before
// anything is loaded, with the mend.
TEST_F(RunTest, ARootOfAnotherBuildIsRefused) {
    File("Modules/kestrex-build.txt", "built with: some other options\n");
    EXPECT_EQ(RunScript("0 end\n"), kExitUsage);
    EXPECT_EQ(err_, "kestrex-sim: the modules of the root " + root_.path() +
                        " were built with some other options, this kestrex-sim with " +
                        BuildOptions() +
                        "; lay the root out again with this one: kestrex-sim init " + root_.path() +
                        "\n");
    EXPECT_EQ(out_, "");
}

TEST_F(RunTest, MalformedFilesRunNothing) {
    EXPECT_EQ(RunScript("0 key A\n", "BEGIN_SHIPS\nP1:Nope\nEND\nEND_SHIPS\n"), kExitUsage);
    EXPECT_EQ(err_, root_.path() +
                        "/test.scn:2: unknown vessel class Nope (no "
                        "Config/Vessels/Nope.cfg in the root)\n");
    EXPECT_EQ(out_, "");
    EXPECT_EQ(RunScript("0 key A\n0 jump\n"), kExitUsage);
    EXPECT_EQ(err_, root_.path() + "/test.script:2: unknown verb: jump\n");
    EXPECT_EQ(out_, "");
    // A field no vessel's state has is found when the script is read.
    EXPECT_EQ(RunScript("0 key A\n5 expect state P1 speed > 3\n"), kExitUsage);
    EXPECT_EQ(err_.find(root_.path() + "/test.script:2: no field speed: the state has name, "), 0u)
        << err_;
    EXPECT_EQ(out_, "");
}

// Each scenario line that neither the vessel nor the host took warns with its own line; a crew
// line the vessel refused says so.
TEST_F(RunTest, ALineNoOneTookIsAWarningNamingItsLine) {
    EXPECT_EQ(
        RunScript("0 end\n",
                  "BEGIN_SHIPS\nP1:Probe\n  STATUS Landed\n  GLOW 1\n  GLOW 1\n\n  POS 0x10 0\n"
                  "  GLOW 1\n  UMMUCREW Capt-Jo-41-65-74\nEND\nEND_SHIPS\n"),
        kExitOk);
    const std::string scn = root_.path() + "/test.scn:";
    EXPECT_EQ(err_, scn + "4: warning: P1: unknown scenario line: GLOW 1\n" + scn +
                        "5: warning: P1: unknown scenario line: GLOW 1\n" + scn +
                        "7: warning: P1: malformed scenario line: POS 0x10 0\n" + scn +
                        "8: warning: P1: unknown scenario line: GLOW 1\n" + scn +
                        "9: warning: P1: crew line refused by the vessel (malformed, out of "
                        "range, or no free seat): UMMUCREW Capt-Jo-41-65-74\n");
}

// Names and lines quoted in errors and warnings while running are bounded and escaped too.
TEST_F(RunTest, ErrorsAndWarningsQuoteABoundedEscapedExcerpt) {
    const std::string name = "\x1b[31m" + std::string(1 << 20, 'n');
    EXPECT_EQ(RunScript("0 state " + name + "\n",
                        "BEGIN_SHIPS\nP1:Probe\n  GLOW \x1b[5m\xc3\xa9\n" +
                            std::string("  HEADING \0 0\n", 14) + "END\nEND_SHIPS\n"),
              kExitUsage);
    const std::string scn = root_.path() + "/test.scn:";
    EXPECT_EQ(err_, scn + "3: warning: P1: unknown scenario line: GLOW \\x1b[5m\\xc3\\xa9\n" + scn +
                        "4: warning: P1: malformed scenario line: HEADING \\x00 0\n" +
                        root_.path() + "/test.script:1: no vessel \\x1b[31m" +
                        std::string(72, 'n') + "... (1048581 bytes)\n");
}

// What can only be found once the vessels are being made (a dock's port, a class's module)
// still names its line, and a run that does not start prints no line.
TEST_F(RunTest, ScenarioErrorsFoundWhileLoadingNameTheirLineAndNothingIsPrinted) {
    const std::string ships =
        "BEGIN_SHIPS\nP1:Probe\nEND\nD1:Docker\n  STATUS Landed\n  DOCKINFO 3:0,D2\nEND\n"
        "D2:Docker\nEND\nEND_SHIPS\n";
    EXPECT_EQ(RunScript("0 end\n", ships), kExitUsage);
    EXPECT_EQ(err_, root_.path() +
                        "/test.scn:6: cannot make the dock: D1: DOCKINFO: D1 has no docking port "
                        "3\n");
    EXPECT_EQ(out_, "");

    // A class whose module cannot be loaded, found before any vessel is made.
    File("Config/Vessels/Broken.cfg", "Module = Broken\n");
    File(std::string("Modules/Broken") + sim::kModuleSuffix, "not a library");
    EXPECT_EQ(RunScript("0 end\n", "BEGIN_SHIPS\nP1:Probe\nEND\nB1:Broken\nEND\nEND_SHIPS\n"),
              kExitUsage);
    const std::string expected = root_.path() + "/test.scn:4: vessel B1: cannot load " +
                                 root_.path() + "/Modules/Broken" + sim::kModuleSuffix + ": ";
    EXPECT_EQ(err_.compare(0, expected.size(), expected), 0) << err_;
    EXPECT_EQ(out_, "");
}

TEST_F(RunTest, SavedScenarioKeepsDescriptionEnvironmentAndFocus) {
    const std::string saved = root_.path() + "/saved.scn";
    ASSERT_EQ(RunScript("0 create P2 Probe\n0 focus P2\n0 save " + saved + "\n0 end\n",
                        "BEGIN_DESC\nTwo probes\nEND_DESC\nBEGIN_ENVIRONMENT\n  System Sol\n"
                        "END_ENVIRONMENT\nBEGIN_SHIPS\nP1:Probe\n  STATUS Landed\n  POS 1 2\nEND\n"
                        "END_SHIPS\n"),
              kExitOk)
        << err_;
    EXPECT_EQ(LastLine(), "0.000 saved " + saved + "\n");
    const std::string file = kestrex::test::ReadText(saved);
    const std::string head =
        "BEGIN_DESC\nTwo probes\nEND_DESC\n\nBEGIN_ENVIRONMENT\n  System Sol\nEND_ENVIRONMENT\n";
    EXPECT_EQ(file.compare(0, head.size(), head), 0) << file;
    EXPECT_NE(file.find("\nBEGIN_FOCUS\n  Ship P2\nEND_FOCUS\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nP1:Probe\n  STATUS Landed\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nP2:Probe\n"), std::string::npos) << file;
}

}  // namespace
}  // namespace runner
