// A saved run goes on as the run did. Over random scenarios and save times, a run saved at time
// t and run on from its save reaches the same state, field for field as `state` prints it, as
// the run that went on. The scenarios hold what the vessels' modules keep in their save:
// KESTREX1s coasting with the engine never started, docked pairs, astronauts walking, vessels
// thrown into free flight (tumbling, landing and coasting on).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sim/runner/run.h"
#include "sim/standins/ummu/astronaut.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"
#include "vessel/kestrex1.h"

namespace runner {
namespace {

const double kDt = 0.02;

// One random scenario: its text, the names of its vessels, the step it is saved at and the
// step the runs are compared at.
struct Case {
    std::string scenario;
    std::vector<std::string> names;
    int saveStep = 0, endStep = 0;
};

class Draw {
public:
    explicit Draw(unsigned seed) : rng_(seed) {}
    double Real(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // A number as a person writes it in a scenario: a few decimals.
    std::string Number(double lo, double hi) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", Real(lo, hi));
        return text;
    }
    std::string Vector(double lo, double hi) {
        const std::string x = Number(lo, hi), y = Number(lo, hi);
        return x + " " + y + " " + Number(lo, hi);
    }

private:
    std::mt19937 rng_;
};

// A vessel moving on the ground at `x`: its place, heading, velocity along the heading (and a
// little across it) and yaw rate.
std::string GroundMotion(Draw& d, double x, double speed) {
    const double heading = d.Real(0, 360);
    const double along = d.Real(-speed, speed), across = d.Real(-0.3, 0.3);
    const double h = heading * 3.14159265358979323846 / 180;
    char text[256];
    std::snprintf(text, sizeof text,
                  "  STATUS Landed\n  POS %.3f %.3f\n  HEADING %.4f\n  RVEL %.4f 0 %.4f\n"
                  "  VROT 0 %.3f 0\n",
                  x, d.Real(-50, 50), heading, along * std::sin(h) + across * std::cos(h),
                  along * std::cos(h) - across * std::sin(h), d.Real(-30, 30));
    return text;
}

std::string Thrown(Draw& d, double x) {
    return "  STATUS Flying\n  RPOS " + std::to_string(x) + " " + d.Number(4, 25) + " " +
           d.Number(-50, 50) + "\n  RVEL " + d.Vector(-6, 6) + "\n  AROT " + d.Vector(-40, 40) +
           "\n  VROT " + d.Vector(-60, 60) + "\n";
}

std::string Crew(Draw& d) {
    const char* const members[] = {"  UMMUCREW Capt-Ivan_Selby-41-65-74\n",
                                   "  UMMUCREW Eng-Oskar_Brent-38-70-81\n"};
    std::string lines;
    const int n = d.Int(0, 2);
    for (int i = 0; i < n; ++i) lines += members[i];
    return lines;
}

Case RandomCase(unsigned seed) {
    Draw d(seed);
    Case c;
    std::string ships;
    const int vessels = d.Int(1, 4);
    for (int i = 0; i < vessels; ++i) {
        const double x = 80.0 * i;
        const std::string name = "V" + std::to_string(i);
        switch (d.Int(0, 3)) {
            case 0:  // a KESTREX1 coasting, its engine never started
                ships += name + ":KESTREX1\n" + GroundMotion(d, x, 15) + Crew(d) + "END\n";
                c.names.push_back(name);
                break;
            case 1:  // a KESTREX1 thrown: free flight, then the ground
                ships += name + ":KESTREX1\n" + Thrown(d, x) + Crew(d) + "END\n";
                c.names.push_back(name);
                break;
            case 2:  // an astronaut walking, with an identity
                ships += name + ":UMmu\n" + GroundMotion(d, x, 1.5) + "  IDENTITY " +
                         std::to_string(d.Int(20, 60)) + " " + std::to_string(d.Int(55, 90)) + " " +
                         std::to_string(d.Int(60, 95)) + " " + std::to_string(d.Int(0, 1)) +
                         "\nEND\n";
                c.names.push_back(name);
                break;
            default: {  // a docked pair, on the ground or in flight
                const std::string mate = name + "m";
                const std::string motion = d.Int(0, 1) ? GroundMotion(d, x, 10) : Thrown(d, x);
                ships += name + ":KESTREX1\n" + motion + "  DOCKINFO 0:0," + mate + "\n" + Crew(d) +
                         "END\n" + mate + ":KESTREX1\n  STATUS Flying\n  RPOS " +
                         std::to_string(x) + " 40 0\n" + Crew(d) + "END\n";
                c.names.push_back(name);
                c.names.push_back(mate);
            }
        }
    }
    const std::string focus =
        c.names[static_cast<size_t>(d.Int(0, static_cast<int>(c.names.size()) - 1))];
    c.scenario = "BEGIN_DESC\nResumed.\nEND_DESC\nBEGIN_FOCUS\n  Ship " + focus +
                 "\nEND_FOCUS\nBEGIN_SHIPS\n" + ships + "END_SHIPS\n";
    c.saveStep = d.Int(0, 300);
    c.endStep = c.saveStep + d.Int(1, 200);
    return c;
}

std::string At(int step) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", step * kDt);
    return text;
}

class ResumeTest : public ::testing::Test {
protected:
    // Runs `script` on the scenario text; the `state` lines it printed, without their times.
    std::vector<std::string> States(const std::string& scenario, const std::string& script,
                                    const std::string& tag) {
        RunOptions options;
        options.scenario = File(tag + ".scn", scenario);
        options.script = File(tag + ".script", script);
        options.root = root_.path();
        options.dt = kDt;
        options.classes = {{"KESTREX1", ovcInit, ovcExit},
                           {"UMmu", ummu_standin::CreateAstronaut, ummu_standin::DestroyAstronaut}};
        std::ostringstream out, err;
        const int status = runner::Run(options, out, err);
        EXPECT_EQ(status, kExitOk) << tag << ": " << err.str();
        std::vector<std::string> states;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            const size_t kind = line.find(' ');
            if (line.compare(kind + 1, 6, "state ") == 0) states.push_back(line.substr(kind + 1));
        }
        return states;
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = root_.path() + "/" + name;
        EXPECT_TRUE(kestrex::test::WriteText(path, text)) << path;
        return path;
    }
    std::string StateEvents(int step, const std::vector<std::string>& names) {
        std::string events;
        for (const std::string& name : names) events += At(step) + " state " + name + "\n";
        return events;
    }

    kestrex::test::TempRoot root_;
};

TEST_F(ResumeTest, ARunSavedAndRunOnReachesTheStateOfTheRunThatWentOn) {
    const unsigned kCases = 200;
    unsigned movedAfterSave = 0;
    for (unsigned seed = 1; seed <= kCases; ++seed) {
        const Case c = RandomCase(seed);
        const std::string saved = root_.path() + "/saved.scn";
        const std::vector<std::string> on =
            States(c.scenario,
                   StateEvents(c.saveStep, c.names) + At(c.saveStep) + " save " + saved + "\n" +
                       StateEvents(c.endStep, c.names) + At(c.endStep) + " end\n",
                   "on");
        const std::string savedText = kestrex::test::ReadText(saved);
        ASSERT_FALSE(savedText.empty()) << saved;
        const std::vector<std::string> resumed = States(
            savedText,
            StateEvents(c.endStep - c.saveStep, c.names) + At(c.endStep - c.saveStep) + " end\n",
            "resumed");
        const size_t n = c.names.size();
        ASSERT_EQ(on.size(), 2 * n) << c.scenario;
        const std::vector<std::string> atSave(on.begin(), on.begin() + static_cast<long>(n));
        const std::vector<std::string> atEnd(on.begin() + static_cast<long>(n), on.end());
        EXPECT_EQ(resumed, atEnd) << "case " << seed << ", saved at step " << c.saveStep
                                  << ", compared at step " << c.endStep << "\n"
                                  << c.scenario << "--- saved\n"
                                  << savedText;
        if (atSave != atEnd) ++movedAfterSave;
    }
    // The runs went on from their saves in motion, not merely standing still.
    EXPECT_GT(movedAfterSave, kCases * 3 / 4);
}

}  // namespace
}  // namespace runner
