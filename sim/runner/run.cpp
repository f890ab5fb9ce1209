/*
 * Carries out one simulator run, from reading its inputs to the exit status. Run makes a Session
 * and calls Execute, which checks the root, parses the scenario and the script, starts the
 * observers, builds a world with the session as its event sink, and steps that world until an end
 * is reached. Script events pass through Perform between steps, and live inputs reach the same
 * Perform through LiveTurn. What the world reports comes back through the sink methods, which
 * stamp it with now_ and step_, so both are set before the world is touched. A stop signal goes
 * only into g_stopSignal and is polled by Interrupted.
 */
#include "sim/runner/run.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <limits>

#include "host/host.h"
#include "sim/runner/files.h"
#include "sim/runner/output.h"
#include "sim/runner/process.h"
#include "sim/runner/root.h"
#include "sim/runner/scenario.h"
#include "sim/runner/script.h"
#include "sim/runner/sound_ledger.h"
#include "sim/runner/state_json.h"
#include "sim/runner/text.h"
#include "sim/text_forms.h"
#include "sim/world.h"

namespace runner {

namespace {

// Events are due before the first step starting at or after their time, within this margin.
const double kTimeMargin = 1e-6;
// The step counter stays exact up to 2^53 steps; a time further on is never reached.
const double kMaxSteps = 9007199254740992.0;

// Events that put a vessel somewhere, as a step does.
bool SetsMotion(Verb verb) {
    // Execute looks for non-finite motion after a world step and after these events. Without the
    // second look, a bad position put in by an event would be carried into the next step before
    // the run noticed it.
    return verb == Verb::Place || verb == Verb::Create || verb == Verb::Dock ||
           verb == Verb::Undock;
}

// The signal that asked the run to stop, 0 while none did. Lock-free, so a signal handler may
// set it, and atomic, since the handler may run on another thread than the run's.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a stop request must be signal-safe");

std::string SignalName(int signal) {
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
    return "signal " + std::to_string(signal);
}

// One Session serves one Execute call: the step counter, the clock, open_ and the sound ledger are
// not reset afterwards. It keeps a reference to the options, which must outlive it, and it is
// itself the world's sink, so it must outlive the world as well.
class Session : public sim::EventSink {
public:
    Session(const RunOptions& options, std::ostream& out, std::ostream& err)
        : options_(options), output_(out, err, options.progress) {}

    // The ledger gets the bare text, without the time that Print puts in front. ExpectSound later
    // answers from what was noted here, so a line that skipped Emit would be unknown to it.
    void Emit(const std::string& text) override {
        if (open_) Print(text);
        sounds_.Note(text);
    }
    void VesselCreated(OBJHANDLE vessel) override {
        // Taking the world down can still send reports, after the observers have had their End.
        // The open_ test here and in the other sink methods keeps those from reaching them.
        if (!open_) return;
        for (RunObserver* o : observers_) o->VesselCreated(step_, vessel);
    }
    void VesselDeleted(OBJHANDLE vessel) override {
        if (!open_) return;
        for (RunObserver* o : observers_) o->VesselDeleted(step_, vessel);
    }
    void Sound(const sim::SoundReport& report) override {
        if (!open_) return;
        for (RunObserver* o : observers_) o->Sound(step_, report);
    }
    // A warning while a vessel is being created names its NAME:CLASS line, one about one of
    // its scenario lines that line.
    void Warn(const std::string& text) override {
        const std::string where =
            loading_ ? options_.scenario + ":" + std::to_string(loading_->line) + ": " : "";
        Err() << where << "warning: " << text << '\n';
    }
    void WarnAboutLine(size_t index, const std::string& text) override {
        // The index counts the lines handed to CreateVessel, and lineNumbers turns it into a line
        // of the scenario file. An index beyond that list falls back to Warn, which names the
        // vessel's own line.
        if (!loading_ || index >= loading_->lineNumbers.size()) return Warn(text);
        Err() << options_.scenario << ":" << loading_->lineNumbers[index] << ": warning: " << text
              << '\n';
    }

    int Execute();

private:
    // Execute turns these into the exit status: End stops the run and leaves the status as it is,
    // ExpectFailed gives kExitExpectFailed and Error gives kExitUsage. An action the world itself
    // refuses, such as a dock, still counts as Continue.
    enum class Outcome { Continue, End, ExpectFailed, Error };

    bool Reachable(double dt);
    bool Load(sim::World& world);
    bool CreateVessels(sim::World& world, std::vector<OBJHANDLE>* handles);
    Outcome Perform(sim::World& world, const ScriptEvent& event);
    bool LiveTurn(sim::World& world, long long steps);
    Outcome Refuse(const ScriptEvent& event, const std::string& reason);
    void CheckDebug(sim::World& world);
    // A vessel flung beyond the numbers a double holds ends the run: said, true.
    bool MotionLost(sim::World& world);
    void PrintStats(long long steps, double seconds);
    bool Save(sim::World& world, const std::string& path, std::string* error);
    // The run ends early when a signal asks it to or its output cannot be written: said, with
    // the exit status in *status.
    bool Interrupted(int* status);
    // The observers get the very line the output gets, time included. Hold and Drop act on the
    // output alone, so an observer receives a line printed during vessel creation at once.
    void Print(const std::string& text) {
        const std::string line = FormatTime(now_) + ' ' + text;
        output_.Line(line);
        for (RunObserver* o : observers_) o->Line(step_, line);
    }
    // Once the stepping loop is entered, the observers see one Moment for each step number, from 0
    // to the last. The calls in Execute are arranged for this, with lastMoment covering the case
    // where the loop ends after its Moment was already sent.
    void Moment(sim::World& world) {
        for (RunObserver* o : observers_) o->Moment(step_, world);
    }
    std::ostream& Err() { return output_.Error(); }
    Outcome Failed(const ScriptEvent& event, const std::string& subject,
                   const std::string& condition, const std::string& found);
    std::string Where(const ScriptEvent& event) const {
        return options_.script + ":" + std::to_string(event.line) + ": ";
    }

    const RunOptions& options_;
    RunOutput output_;
    Scenario scenario_;
    Script script_;
    double now_ = 0;
    long long step_ = 0;
    // Holds the observers whose Start succeeded, in the order of the options. The sink methods and
    // Print go through this list, not through options_.observers.
    std::vector<RunObserver*> observers_;
    bool open_ = true;
    bool started_ = false;  // the observers have begun
    // Points into scenario_.vessels, so that list must not change while vessels are being created.
    // Null outside a CreateVessel call.
    const ScenarioVessel* loading_ = nullptr;
    const LiveInput* liveInput_ = nullptr;  // the live input being carried out
    std::string lastDebug_;
    SoundLedger sounds_;
};

// Refusals that need no world come first and return kExitUsage directly: the build mark, the
// scenario, the script, then the observers' Start. Later failures set the status and fall through,
// so that observers which have begun still get their End.
int Session::Execute() {
    // Both parsers ask this whether a class name is usable. A class registered through the options
    // passes without a class file in the root; other names need one.
    ClassCheck known = [this](const std::string& className) {
        for (const ClassRegistration& c : options_.classes) {
            if (c.name == className) return true;
        }
        return RootHasClass(options_.root, className);
    };
    std::string text, reason;
    if (!RootBuiltAlike(options_.root, &reason)) {
        Err() << "kestrex-sim: " << reason << "\n";
        return kExitUsage;
    }
    if (!ReadWholeFile(options_.scenario, &text, &reason)) {
        Err() << "kestrex-sim: cannot read scenario " << options_.scenario << ": " << reason
              << "\n";
        return kExitUsage;
    }
    SourceError error;
    if (!ParseScenario(text, options_.scenario, known, &scenario_, &error)) {
        Err() << error.Text() << "\n";
        return kExitUsage;
    }
    if (!options_.script.empty()) {
        if (!ReadWholeFile(options_.script, &text, &reason)) {
            Err() << "kestrex-sim: cannot read script " << options_.script << ": " << reason
                  << "\n";
            return kExitUsage;
        }
        if (!ParseScript(text, options_.script, known, &script_, &error)) {
            Err() << error.Text() << "\n";
            return kExitUsage;
        }
    }

    RunStart start;
    start.root = options_.root;
    start.dt = options_.dt;
    start.seed = options_.seed;
    start.scenario = options_.scenario;
    start.script = options_.script;
    start.description = scenario_.description;
    start.err = &Err();
    for (RunObserver* o : options_.observers) {
        std::string why;
        if (!o->Start(start, &why)) {
            Err() << "kestrex-sim: " << why << "\n";
            return kExitUsage;
        }
        observers_.push_back(o);
    }

    sim::WorldOptions worldOptions;
    worldOptions.root = options_.root;
    worldOptions.dt = options_.dt;
    worldOptions.seed = options_.seed;
    worldOptions.sink = this;
    int status = kExitOk;
    {
        // The enclosing block ends the world's life while open_ is false and before the final
        // Flush. The vessels are thus gone, and the modules' last reports dropped, by the time the
        // output is closed off.
        sim::World world(worldOptions);
        for (const ClassRegistration& c : options_.classes) {
            world.RegisterClass(c.name, c.init, c.exit);
        }
        // Asked with the world's own step length, and before Load, so a time that cannot be
        // reached is refused before plugins or modules are loaded.
        if (!Reachable(world.Dt())) {
            status = kExitUsage;
        } else if (!Load(world)) {
            status = kExitUsage;
        } else {
            const std::vector<ScriptEvent>& events = script_.events;
            // Infinity means that something else ends the run: an end event or the live session.
            // Otherwise --until decides, and failing that the run goes on one second past the last
            // event. A last event at 12.5 that is not an end gives 13.5, and a run without events
            // ends at 1.0. The last event is taken to be the latest, so the events must be in time
            // order.
            double endTime = std::numeric_limits<double>::infinity();
            if (options_.hasUntil) {
                endTime = options_.until;
            } else if (options_.live) {
                // A live world runs until its session stops.
            } else if (events.empty() || events.back().verb != Verb::End) {
                endTime = (events.empty() ? 0.0 : events.back().time) + 1.0;
            }
            // Where the run will end, for its progress: at the end event when it comes to it.
            const double lastTime =
                std::isfinite(endTime) || events.empty() ? endTime : events.back().time;
            const double dt = world.Dt();
            size_t next = 0;
            long long step = 0;
            bool running = true, untilReached = false;
            bool lastMoment = false;  // the watchers have seen the moment the run ends at
            const auto started = std::chrono::steady_clock::now();
            while (running) {
                step_ = step;
                // Multiplied afresh rather than summed, so rounding does not pile up over a long
                // run. Adding 0.1 ten times gives slightly less than 1, while 10 * 0.1 gives 1.
                now_ = static_cast<double>(step) * dt;
                // Events due at the same moment run in script order, before the step. With a step
                // of 0.02, an event at 0.05 is not yet due at 0.04 and runs at 0.06, and its lines
                // carry 0.06. The loop stops at the first event not yet due, which again relies on
                // time order.
                while (running && next < events.size() && now_ >= events[next].time - kTimeMargin) {
                    const ScriptEvent& event = events[next++];
                    const Outcome outcome = Perform(world, event);
                    if (outcome == Outcome::Continue && SetsMotion(event.verb) &&
                        MotionLost(world)) {
                        running = false;
                        status = kExitUsage;
                    } else if (outcome == Outcome::Continue) {
                        CheckDebug(world);
                    } else {
                        running = false;
                        if (outcome == Outcome::ExpectFailed) status = kExitExpectFailed;
                        if (outcome == Outcome::Error) status = kExitUsage;
                    }
                    // Asked after each event too, so that a long row of events at one moment can
                    // be stopped without waiting for the next step.
                    if (running && Interrupted(&status)) running = false;
                }
                if (!running) break;
                // This comes after the due events, so one at exactly the end time still runs. With
                // --until 10, an event at 10 is carried out, while one at 10.5 is counted in the
                // warning after the loop.
                if (now_ >= endTime - kTimeMargin) {
                    untilReached = options_.hasUntil;
                    break;
                }
                Moment(world);
                // The step's moment is out to its watchers before a live world waits for the
                // next.
                if (options_.live && !LiveTurn(world, step)) {
                    // A signal's stop ends the session as it ends any run: said, 128 + N.
                    Interrupted(&status);
                    lastMoment = true;
                    break;
                }
                // The counter and the clock move on before Step, so what the modules print during
                // a step carries the time the step leads to. With a step of 0.02, the first step's
                // lines are stamped 0.02.
                ++step;
                step_ = step;
                now_ = static_cast<double>(step) * dt;
                world.Step();
                CheckDebug(world);
                if (world.StepLostMotion() && MotionLost(world)) {
                    status = kExitUsage;
                    break;
                }
                output_.Stepped(now_, lastTime);
                if (Interrupted(&status)) break;
            }
            if (!lastMoment) Moment(world);
            if (untilReached && next < events.size()) {
                const size_t left = events.size() - next;
                Err() << "kestrex-sim: warning: " << left << (left == 1 ? " event" : " events")
                      << " of the script did not run: the run ended at --until "
                      << FormatTime(options_.until) << " (the first at " << options_.script << ":"
                      << events[next].line << ")\n";
            }
            if (options_.stats) {
                const std::chrono::duration<double> wall =
                    std::chrono::steady_clock::now() - started;
                PrintStats(step, wall.count());
            }
        }
        // End is paired with Begin: started_ is set in Load just before Begin, so a scenario
        // refused while its vessels are created still gets an End, and one refused while its
        // modules load does not. Each observer is told the status so far, including a failure of
        // an End before its own.
        if (started_) {
            for (RunObserver* o : observers_) {
                std::string why;
                if (!o->End(step_, world, status, &why)) {
                    Err() << "kestrex-sim: " << why << "\n";
                    status = kExitUsage;
                }
            }
        }
        // What the world reports while it is taken down is not part of the run.
        open_ = false;
    }
    output_.Flush();
    // A write error may show up only at the Flush. It replaces a lower status, but one that
    // reports a signal is kept, since the caller reads the signal's number from it.
    if (output_.Failed() && status < kExitSignal) status = kExitOutput;
    return status;
}

// Looks at the output first and leaves a pending signal untouched when that has failed. Otherwise
// it takes the request, so one signal is reported once, even if this is called again. SIGINT,
// signal 2, gives 128 + 2 = 130.
bool Session::Interrupted(int* status) {
    if (output_.Failed()) {
        *status = kExitOutput;
        return true;
    }
    const int signal = TakeStopRequest();
    if (signal == 0) return false;
    Err() << "kestrex-sim: stopped by " << SignalName(signal) << " at " << FormatTime(now_)
          << " s\n";
    *status = kExitSignal + signal;
    return true;
}

// The times a run must reach, its events' and its end, lie within the steps it can count.
bool Session::Reachable(double dt) {
    // Written as "not within" so that a NaN quotient counts as beyond. With a step of 0.01 s the
    // limit lies near 9.007e13 s. When --until is given, the events' times need no check, because
    // the run stops there at the latest.
    auto beyond = [&](double t, const std::string& what) {
        if (t / dt <= kMaxSteps) return false;
        char numbers[128];
        std::snprintf(numbers, sizeof numbers,
                      " %g is beyond the last step a run can reach (2^53 steps of %g s)", t, dt);
        Err() << what << numbers << "\n";
        return true;
    };
    if (options_.hasUntil) return !beyond(options_.until, "kestrex-sim: --until");
    for (const ScriptEvent& event : script_.events) {
        if (beyond(event.time, Where(event) + "time")) return false;
    }
    return true;
}

bool Session::Load(sim::World& world) {
    std::string error;
    if (!world.LoadPlugins(&error)) {
        Err() << "kestrex-sim: cannot load the root's plugins: " << error << "\n";
        return false;
    }
    // Every class's module loads before any vessel is made.
    for (const ScenarioVessel& vessel : scenario_.vessels) {
        if (!world.LoadClass(vessel.className, &error)) {
            Err() << options_.scenario << ":" << vessel.line << ": vessel "
                  << sim::Excerpt(vessel.name) << ": " << error << "\n";
            return false;
        }
    }
    // Begin comes once the modules are loaded and before the first vessel is made, so the
    // observers hear of each vessel's creation.
    started_ = true;
    for (RunObserver* o : observers_) o->Begin(world);
    // What creating the vessels prints shows once the run starts: a scenario refused on the
    // way (a dock that cannot be made) prints no line.
    output_.Hold();
    std::vector<OBJHANDLE> handles;
    if (!CreateVessels(world, &handles)) {
        output_.Drop();
        return false;
    }
    output_.Release();
    // Visuals wait until all vessels stand and their docks are made. The output is released by
    // then, so lines printed from here on are no longer held back.
    for (OBJHANDLE h : handles) world.CreateVisual(h);
    OBJHANDLE focus = nullptr;
    if (!scenario_.focus.empty()) {
        focus = world.FindVessel(scenario_.focus);
    } else if (world.VesselCount() > 0) {
        focus = world.VesselAt(0);
    }
    if (focus) world.SetFocus(focus);
    CheckDebug(world);
    return true;
}

// Makes the vessels in scenario order and then the docks, since a dock may name a vessel that
// comes further down. A failure leaves the vessels already made to the world; Load drops the held
// output and the run ends. The closing MotionLost refuses a scenario whose starting motion is
// already not finite.
bool Session::CreateVessels(sim::World& world, std::vector<OBJHANDLE>* handles) {
    std::string error;
    for (const ScenarioVessel& vessel : scenario_.vessels) {
        loading_ = &vessel;
        OBJHANDLE h = world.CreateVessel(vessel.name, vessel.className, &vessel.lines, nullptr,
                                         false, &error);
        loading_ = nullptr;
        if (!h) {
            Err() << options_.scenario << ":" << vessel.line << ": cannot create vessel "
                  << sim::Excerpt(vessel.name) << ": " << error << "\n";
            return false;
        }
        handles->push_back(h);
    }
    OBJHANDLE docking = nullptr;
    size_t index = 0;
    if (!world.ApplyPendingDocks(&error, &docking, &index)) {
        // The DOCKINFO line that named the dock.
        int line = 0;
        const std::string name = docking ? world.State(docking).name : "";
        for (const ScenarioVessel& vessel : scenario_.vessels) {
            if (vessel.name != name) continue;
            // The index picks the line among the vessel's own; if it lies outside them, the
            // vessel's NAME:CLASS line is named instead.
            line = index < vessel.lineNumbers.size() ? vessel.lineNumbers[index] : vessel.line;
        }
        Err() << options_.scenario << ":" << line << ": cannot make the dock: " << error << "\n";
        return false;
    }
    return !MotionLost(world);
}

// Measured, not simulated: these figures differ from run to run, so they go to the error
// stream and the output stays the same.
void Session::PrintStats(long long steps, double seconds) {
    char line[160];
    const double rate = seconds > 0 ? static_cast<double>(steps) / seconds : 0.0;
    std::snprintf(line, sizeof line, "stats: %lld steps in %.3f s, %.1f steps per second\n", steps,
                  seconds, rate);
    Err() << line;
    const long long peak = PeakMemoryKiB();
    if (peak >= 0) Err() << "stats: peak memory " << peak << " KiB\n";
}

// Between two steps of a live world: until the next step is due, each input that comes is
// carried out as a script event of this moment. False when the session stops.
bool Session::LiveTurn(sim::World& world, long long steps) {
    // Inputs that arrive together with Stop or Step are still carried out before the turn ends;
    // with neither, the wait starts again. liveInput_ points into this vector, so it is reset
    // before the vector is cleared.
    std::vector<LiveInput> inputs;
    for (;;) {
        // What a live session prints is followed as it comes.
        output_.Flush();
        const LiveControl::Next next = options_.live->Wait(world, steps, &inputs);
        for (const LiveInput& input : inputs) {
            liveInput_ = &input;
            if (Perform(world, input.event) == Outcome::Continue) CheckDebug(world);
            liveInput_ = nullptr;
        }
        inputs.clear();
        if (next == LiveControl::Next::Stop) return false;
        if (next == LiveControl::Next::Step) return true;
    }
}

// An event that cannot be carried out: a script's ends the run, a live input is refused to
// its page and the world goes on.
Session::Outcome Session::Refuse(const ScriptEvent& event, const std::string& reason) {
    // liveInput_ tells the two sources apart, because Perform treats their events alike. Returning
    // Continue keeps the refused input from being taken for a failed script event.
    if (liveInput_) {
        options_.live->Refuse(*liveInput_, reason);
        return Outcome::Continue;
    }
    Err() << Where(event) << reason << "\n";
    return Outcome::Error;
}

bool Session::MotionLost(sim::World& world) {
    const OBJHANDLE lost = world.NonFiniteVessel();
    if (!lost) return false;
    Err() << "kestrex-sim: at " << FormatTime(now_) << " s the motion of "
          << sim::Excerpt(world.State(lost).name)
          << " is no longer finite (position, velocity or rotation); the run stops\n";
    return true;
}

// Compares the text with the one printed last and keeps its own copy, so a debug line that stays
// the same over many steps is printed once. Called after loading, after events and after steps, to
// catch a change at the moment it happens.
void Session::CheckDebug(sim::World& world) {
    const char* line = world.DebugLine();
    const std::string text = line ? line : "";
    if (text != lastDebug_) {
        lastDebug_ = text;
        Print("debug " + JsonQuote(text));
    }
}

bool Session::Save(sim::World& world, const std::string& path, std::string* error) {
    // Checked before anything is written, so a refused save leaves a file already at the path as
    // it was.
    if (const OBJHANDLE lost = world.NonFiniteVessel()) {
        *error = "cannot save " + path + ": the motion of " + sim::Excerpt(world.State(lost).name) +
                 " is not finite (position, velocity or rotation)";
        return false;
    }
    Scenario saved;
    // The description and the environment come from the scenario that was loaded; the focus, the
    // vessels and their lines come from the world as it is now.
    saved.description = scenario_.description;
    saved.hasEnvironment = scenario_.hasEnvironment;
    saved.environment = scenario_.environment;
    if (OBJHANDLE focus = world.Focus()) saved.focus = world.State(focus).name;
    for (size_t i = 0; i < world.VesselCount(); ++i) {
        OBJHANDLE h = world.VesselAt(i);
        const sim::VesselState state = world.State(h);
        ScenarioVessel vessel;
        vessel.name = state.name;
        vessel.className = state.className;
        vessel.lines = world.SaveLines(h);
        saved.vessels.push_back(vessel);
    }
    std::string reason;
    if (!WriteWholeFile(path, FormatScenario(saved), &reason)) {
        *error = "cannot write " + path + ": " + reason;
        return false;
    }
    return true;
}

// The failed expectation's line, and on the error stream where it is.
Session::Outcome Session::Failed(const ScriptEvent& event, const std::string& subject,
                                 const std::string& condition, const std::string& found) {
    const std::string what = subject + " expected " + condition + " found " + found;
    Print("expect FAILED " + what);
    Err() << Where(event) << "expectation failed: " << what << "\n";
    return Outcome::ExpectFailed;
}

// Finds the named vessels first, so the cases below can use vessels[i] for names[i] without a null
// check, apart from the verbs let through here. A place, dock, undock, create or delete that the
// world refuses is reported and the script goes on; a failed save or an expectation that cannot be
// checked ends the run.
Session::Outcome Session::Perform(sim::World& world, const ScriptEvent& event) {
    // Every vessel the event names must exist when it comes, except for the ones that
    // create and expect gone are about.
    std::vector<OBJHANDLE> vessels;
    for (size_t i = 0; i < event.names.size(); ++i) {
        const bool mayBeMissing = event.verb == Verb::ExpectExists ||
                                  event.verb == Verb::ExpectGone ||
                                  (event.verb == Verb::Create && i == 0);
        OBJHANDLE h = world.FindVessel(event.names[i]);
        if (!h && !mayBeMissing) return Refuse(event, "no vessel " + sim::Excerpt(event.names[i]));
        vessels.push_back(h);
    }
    // These verbs name no vessel and act on the one with the focus, so its absence is refused
    // here, before the switch.
    const bool needsFocus = event.verb == Verb::Key || event.verb == Verb::ThrottleMain ||
                            event.verb == Verb::ThrottleRetro || event.verb == Verb::Yaw;
    if (needsFocus && !world.Focus()) return Refuse(event, "no vessel has the focus");

    std::string error;
    const VECTOR3 point = {event.point[0], event.point[1], event.point[2]};
    switch (event.verb) {
        case Verb::Key:
            world.PressKey(event.key);
            break;
        case Verb::ThrottleMain:
            world.SetMainThrottle(event.level);
            break;
        case Verb::ThrottleRetro:
            world.SetRetroThrottle(event.level);
            break;
        case Verb::Yaw:
            world.SetYaw(event.level);
            break;
        case Verb::Focus:
            world.SetFocus(vessels[0]);
            break;
        case Verb::Visual:
            world.CreateVisual(vessels[0]);
            break;
        case Verb::Place:
            if (!world.Place(vessels[0], vessels[1], point, &error)) {
                Err() << Where(event) << "place " << sim::Excerpt(event.names[0])
                      << " refused: " << error << "\n";
            }
            break;
        case Verb::Dock:
            if (!world.Dock(vessels[0], 0, vessels[1], 0, &error)) {
                Err() << Where(event) << "dock " << sim::Excerpt(event.names[0]) << " "
                      << sim::Excerpt(event.names[1]) << " refused: " << error << "\n";
            }
            break;
        case Verb::Undock:
            if (!world.Undock(vessels[0], 0, &error)) {
                Err() << Where(event) << "undock " << sim::Excerpt(event.names[0])
                      << " refused: " << error << "\n";
            }
            break;
        case Verb::Create: {
            OBJHANDLE created = nullptr;
            if (vessels.size() > 1) {
                // At rest at the point of OTHER's frame, as `place` puts it.
                VESSELSTATUS status;
                // Starting from OTHER's status gives the new vessel OTHER's values for what is not
                // set below. The vessel must exist before Place can act on it, so the position is
                // given here for its creation and settled by Place afterwards.
                world.Interface(vessels[1])->GetStatus(status);
                world.Interface(vessels[1])->Local2Rel(point, status.rpos);
                status.rvel = VECTOR3{0, 0, 0};
                status.vrot = VECTOR3{0, 0, 0};
                status.status = 0;
                created = world.CreateVessel(event.names[0], event.className, nullptr, &status,
                                             true, &error);
                if (created) world.Place(created, vessels[1], point);
            } else {
                created = world.CreateVessel(event.names[0], event.className, nullptr, nullptr,
                                             true, &error);
            }
            if (!created) {
                Err() << Where(event) << "cannot create vessel " << sim::Excerpt(event.names[0])
                      << ": " << error << "\n";
            }
            break;
        }
        case Verb::Delete:
            if (!world.DeleteVessel(vessels[0], &error)) {
                Err() << Where(event) << "delete " << sim::Excerpt(event.names[0])
                      << " refused: " << error << "\n";
            }
            break;
        case Verb::State:
            Print("state " + StateJson(world.State(vessels[0])));
            break;
        case Verb::Save:
            if (!Save(world, event.file, &error)) {
                Err() << Where(event) << error << "\n";
                return Outcome::Error;
            }
            Print("saved " + event.file);
            break;
        case Verb::ExpectDebug: {
            // Compared as printed: what the output shows is what an expectation matches.
            const char* line = world.DebugLine();
            const std::string found = JsonQuote(line ? line : "");
            const std::string expected = JsonQuote(event.text);
            if (found != expected) return Failed(event, "debug", expected, found);
            Print("expect ok debug " + expected);
            break;
        }
        case Verb::ExpectExists:
        case Verb::ExpectGone: {
            const bool wanted = event.verb == Verb::ExpectExists;
            const std::string what = wanted ? "exists " : "gone ";
            // The handle is null when no such vessel exists. For "gone A" while A is still there,
            // true differs from false, and the failure reads "gone A expected gone found exists".
            if ((vessels[0] != nullptr) != wanted) {
                return Failed(event, what + event.names[0], wanted ? "exists" : "gone",
                              wanted ? "gone" : "exists");
            }
            Print("expect ok " + what + event.names[0]);
            break;
        }
        case Verb::ExpectState: {
            ExpectationResult result;
            // Two different failures: a false return means the expectation could not be checked
            // and ends the run as an error, while held being false means it was checked and not
            // met. The check reads the same JSON that a state event prints.
            if (!CheckStateExpectation(event.state, StateJson(world.State(vessels[0])), &result,
                                       &error)) {
                Err() << Where(event) << event.names[0] << " has " << error << "\n";
                return Outcome::Error;
            }
            const std::string subject = "state " + event.names[0] + " " + event.state.field;
            if (!result.held) return Failed(event, subject, event.state.condition, result.found);
            Print("expect ok " + subject + " " + event.state.condition + " found " + result.found);
            break;
        }
        case Verb::ExpectSound: {
            const char* wanted = event.playing ? "playing" : "stopped";
            const bool playing = sounds_.Playing(event.names[0], event.text);
            if (playing != event.playing) {
                return Failed(event, "sound " + event.names[0] + " " + event.text, wanted,
                              playing ? "playing" : "stopped");
            }
            Print("expect ok sound " + event.names[0] + " " + wanted + " " + event.text);
            break;
        }
        case Verb::End:
            return Outcome::End;
    }
    return Outcome::Continue;
}

}  // namespace

// Does nothing but store the number, as a signal handler may call it. The run sees it at its next
// Interrupted, between events or steps, and a second signal before then replaces the first.
void RequestStop(int signal) {
    g_stopSignal = signal;
}

// Reads and clears in one operation, so a signal arriving at that moment is either returned now or
// kept for the next call.
int TakeStopRequest() {
    return g_stopSignal.exchange(0);
}

int Run(const RunOptions& options, std::ostream& out, std::ostream& err) {
    Session session(options, out, err);
    return session.Execute();
}

}  // namespace runner
