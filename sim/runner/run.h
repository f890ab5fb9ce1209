// A run: a scenario on a fresh world, driven by a script, reported line by line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/module.h"
#include "sim/runner/output.h"
#include "sim/runner/script.h"
#include "sim/world.h"

namespace runner {

// What a run is about to run, once its scenario and script have been read and before the world
// exists.
struct RunStart {
    std::string root;
    double dt = 0.02;
    uint64_t seed = 1;
    std::string scenario, script;          // file names as given; script empty without one
    std::vector<std::string> description;  // the scenario's
    std::ostream* err = nullptr;           // where the run's warnings go
};

// Watches a run from the inside: the recorder, and tests that compare what the host computes
// with what a recording shows. Each call carries the step it belongs to (simulation time step
// times dt).
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // The run is about to start; false refuses it (a recording that cannot be written), with the
    // reason in `error`, and the run ends with status 2 before the world is made.
    virtual bool Start(const RunStart& start, std::string* error) { return true; }
    // The world exists with its plugins loaded; no vessel yet.
    virtual void Begin(sim::World& world) {}
    // A line of standard output as printed, without its line end.
    virtual void Line(long long step, const std::string& text) {}
    virtual void VesselCreated(long long step, OBJHANDLE vessel) {}
    virtual void VesselDeleted(long long step, OBJHANDLE vessel) {}
    virtual void Sound(long long step, const sim::SoundReport& report) {}
    // The world as it stands at the time of `step`: after that step and after every script
    // event of its time, before the next step. Once for every step the run reaches, in order.
    virtual void Moment(long long step, sim::World& world) {}
    // The run is over with this exit status; the world still stands. False when the observer
    // failed (a recording that cannot be written); `error` then says why.
    virtual bool End(long long step, sim::World& world, int status, std::string* error) {
        return true;
    }
};

// An input that comes while a live world runs (kestrex-sim serve): a script event without a
// time (key, throttle, yaw or focus), from one of the session's pages.
struct LiveInput {
    ScriptEvent event;
    uint64_t source = 0;
    std::string text;  // as it was sent, for a refusal to quote
};

// The pace and inputs of a live world. The run calls it between two steps, on the thread that
// steps the world; with it the run goes on until it says stop.
class LiveControl {
public:
    virtual ~LiveControl() = default;
    enum class Next { Step, Inputs, Stop };
    // Waits until the next step is due (Step), inputs have come (Inputs, moved into `inputs`,
    // to be carried out before the step) or the session stops (Stop). The world stands at
    // `steps` steps.
    virtual Next Wait(sim::World& world, long long steps, std::vector<LiveInput>* inputs) = 0;
    // An input could not be carried out (its vessel does not exist, no vessel has the focus).
    virtual void Refuse(const LiveInput& input, const std::string& reason) = 0;
};

// A vessel class linked into the program (tests), registered with the world before loading.
struct ClassRegistration {
    std::string name;
    OvcInitFn init;
    OvcExitFn exit;
};

struct RunOptions {
    std::string scenario;  // file to load
    std::string script;    // empty: none
    std::string root = ".";
    double dt = 0.02;
    bool hasUntil = false;
    double until = 0;
    uint64_t seed = 1;
    std::vector<ClassRegistration> classes;
    // At the end, on the error stream: the steps run, their rate and the peak memory.
    bool stats = false;
    // Watchers of the run (the recorder, tests); not owned.
    std::vector<RunObserver*> observers;
    // A live session: real time and inputs from its pages; not owned.
    LiveControl* live = nullptr;
    ProgressOptions progress;
};

// Exit statuses of a run; stopped by a signal: kExitSignal plus its number (130 for SIGINT).
enum : int {
    kExitOk = 0,
    kExitExpectFailed = 1,
    kExitUsage = 2,
    kExitOutput = 3,
    kExitSignal = 128
};

// Loads the scenario, runs the script and writes the output lines to `out`, the errors and
// warnings to `err`. Returns the exit status: 0 when the run ends normally, 1 when an
// expectation failed, 2 for a scenario or script error (nothing runs when the files are
// malformed) or a script naming a vessel that does not exist when its event comes, 3 when the
// output cannot be written, 128 + N when signal N stopped it. The output reaches `out` at
// least once every simulated second and before Run returns.
int Run(const RunOptions& options, std::ostream& out, std::ostream& err);

// Asks the run going on to stop at its next event or step, the world taken down as at any
// end; safe to call from a signal handler (kestrex-sim's SIGINT and SIGTERM call it). The test
// runner stops its cases on it too.
void RequestStop(int signal);
// The signal of the stop asked for and not yet taken, 0 when none was; it is taken (cleared).
int TakeStopRequest();

}  // namespace runner
