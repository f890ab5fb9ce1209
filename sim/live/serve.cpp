#include "sim/live/serve.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>

#include "sim/live/input.h"
#include "sim/live/pacer.h"
#include "sim/live/server.h"
#include "sim/record/asset_cache.h"
#include "sim/record/recorder.h"
#include "sim/runner/files.h"
#include "sim/runner/scenario.h"
#include "sim/runner/text.h"
#include "sim/world.h"

namespace live {

namespace {

using Clock = Pacer::Clock;

// How often the pages hear how the clock runs, and the longest the world's thread sleeps
// without looking whether it was asked to stop.
const std::chrono::milliseconds kStatusInterval{250};
const std::chrono::milliseconds kStopPoll{100};
// A page is sent the world's state at most this often (a faster world skips frames in
// between, which a page could not show anyway); what happens, it is sent at every step.
const std::chrono::milliseconds kFrameInterval{15};
// The output lines a page that opens late is sent of what came before.
const size_t kRecentLines = 400;

// What asked the session to stop: 0 nothing yet, kStopServing StopServing(), else the signal.
const int kStopServing = -1;
std::atomic<int> stopRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "a stop request must be signal-safe");

extern "C" void OnStopSignal(int signal) {
    stopRequested = signal;
}

// SIGINT and SIGTERM end the session once; a second one ends the process as usual.
class StopSignals {
public:
    StopSignals() {
        stopRequested = 0;
        previousInt_ = std::signal(SIGINT, OnStopSignal);
        previousTerm_ = std::signal(SIGTERM, OnStopSignal);
    }
    ~StopSignals() {
        std::signal(SIGINT, previousInt_ == SIG_ERR ? SIG_DFL : previousInt_);
        std::signal(SIGTERM, previousTerm_ == SIG_ERR ? SIG_DFL : previousTerm_);
    }
    // A signal's stop is handed on to the run, which ends with 128 + its number as any run
    // a signal stopped.
    bool Requested() {
        const int signal = stopRequested.exchange(0);
        if (signal == 0) return false;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        if (signal != kStopServing) runner::RequestStop(signal);
        return true;
    }

private:
    void (*previousInt_)(int);
    void (*previousTerm_)(int);
};

std::string Milliseconds(std::chrono::nanoseconds d) {
    return runner::FormatNumber(std::chrono::duration<double, std::milli>(d).count());
}

// The scenario's description, for the pages' recordings, read as the run reads the scenario;
// empty when it cannot be read (the run then says why).
std::vector<std::string> Description(const std::string& path) {
    std::string text, reason;
    runner::Scenario scenario;
    runner::SourceError error;
    const auto anyClass = [](const std::string&) { return true; };
    if (!runner::ReadWholeFile(path, runner::kMaxScenarioBytes, &text, &reason) ||
        !runner::ParseScenario(text, path, anyClass, &scenario, &error)) {
        return {};
    }
    return scenario.description;
}

// Which waves of which vessels are loaded and playing, so that a page that opens late hears
// the looping ones from where they stand.
class SoundBoard {
public:
    void Note(const sim::SoundReport& r) {
        sim::SoundReport& kept = waves_[{r.vessel, r.wave}];
        switch (r.action) {
            case sim::SoundReport::Load:
                kept = r;
                break;
            case sim::SoundReport::Play:
                kept.mode = r.mode;
                kept.volume = r.volume;
                kept.frequency = r.frequency;
                playing_[{r.vessel, r.wave}] = r.mode == 1;
                break;
            case sim::SoundReport::Level:
                kept.volume = r.volume;
                kept.frequency = r.frequency;
                break;
            case sim::SoundReport::Stop:
                playing_.erase({r.vessel, r.wave});
                break;
        }
    }
    void Forget(OBJHANDLE vessel) {
        for (auto it = waves_.begin(); it != waves_.end();) {
            it = it->first.first == vessel ? waves_.erase(it) : std::next(it);
        }
        for (auto it = playing_.begin(); it != playing_.end();) {
            it = it->first.first == vessel ? playing_.erase(it) : std::next(it);
        }
    }
    // Tells a new page's recorder of every wave loaded and every looping one playing.
    void Replay(long long step, record::Recorder& recorder) const {
        for (const auto& w : waves_) {
            sim::SoundReport load = w.second;
            load.action = sim::SoundReport::Load;
            recorder.Sound(step, load);
            const auto playing = playing_.find(w.first);
            if (playing == playing_.end() || !playing->second) continue;
            sim::SoundReport play = w.second;
            play.action = sim::SoundReport::Play;
            recorder.Sound(step, play);
        }
    }

private:
    using Key = std::pair<OBJHANDLE, int>;
    std::map<Key, sim::SoundReport> waves_;
    std::map<Key, bool> playing_;  // looping
};

// The live world between the run (its thread) and the server (its thread): what the pages
// send is queued here under a lock, and carried out by the run between two steps. It watches
// the run as a recorder would, and keeps a recording of its own for each page, begun when the
// page opened with the world as it then stood.
class LiveWorld : public runner::LiveControl, public runner::RunObserver, public PageListener {
public:
    LiveWorld(const ServeOptions& options, std::ostream& err, StopSignals& signals)
        : options_(options), err_(err), signals_(signals), pacer_(options.run.dt, Clock::now(), 0) {
        recording_.root = options.run.root;
        recording_.dt = options.run.dt;
        recording_.seed = options.run.seed;
        recording_.scenario = options.run.scenario;
        recording_.description = Description(options.run.scenario);
        recording_.assets = std::make_shared<record::AssetCache>();
    }

    // The run's thread: the run as it goes.
    void Begin(sim::World& world) override { world_ = &world; }
    void Line(long long step, const std::string& text) override {
        recent_.push_back({step, text});
        if (recent_.size() > kRecentLines) recent_.pop_front();
        ++lines_;
        if (text.compare(text.find(' ') + 1, 6, "debug ") == 0) {
            lastDebug_ = {step, text};
            lastDebugLine_ = lines_;
        }
        for (auto& p : pages_) p.second.recorder->Line(step, text);
    }
    void VesselCreated(long long step, OBJHANDLE vessel) override {
        vessels_.push_back(vessel);
        for (auto& p : pages_) p.second.recorder->VesselCreated(step, vessel);
    }
    void VesselDeleted(long long step, OBJHANDLE vessel) override {
        vessels_.erase(std::remove(vessels_.begin(), vessels_.end(), vessel), vessels_.end());
        sounds_.Forget(vessel);
        for (auto& p : pages_) p.second.recorder->VesselDeleted(step, vessel);
    }
    void Sound(long long step, const sim::SoundReport& report) override {
        sounds_.Note(report);
        for (auto& p : pages_) p.second.recorder->Sound(step, report);
    }
    void Moment(long long step, sim::World& world) override {
        momentStep_ = step;
        framePending_ = true;
        if (Clock::now() - lastFrame_ >= kFrameInterval) Frame();
    }
    bool End(long long step, sim::World& world, int status, std::string* error) override {
        for (auto& p : pages_) p.second.recorder->End(step, world, status, error);
        Flush();
        return true;
    }

    void Attach(Server* server) { server_ = server; }

    // Server thread.
    void Joined(uint64_t page, const std::string& peer) override {
        Push(Pending{Pending::Join, page, peer, Input()});
    }
    void Left(uint64_t page) override { Push(Pending{Pending::Leave, page, "", Input()}); }
    void Notice(const std::string& text) override {
        Push(Pending{Pending::Notice, 0, text, Input()});
    }
    void Received(uint64_t page, const std::string& text) override {
        Input input;
        std::string error;
        if (!ParseInput(text, &input, &error)) {
            server_->Send(page, std::make_shared<const std::string>(ErrorMessage(error, text)),
                          false);
            return;
        }
        Push(Pending{Pending::Input, page, text, input});
    }

    // The run's thread.
    Next Wait(sim::World& world, long long steps, std::vector<runner::LiveInput>* inputs) override;
    void Refuse(const runner::LiveInput& input, const std::string& reason) override {
        server_->Send(input.source,
                      std::make_shared<const std::string>(ErrorMessage(reason, input.text)), false);
    }

private:
    struct OutputLine {
        long long step;
        std::string text;
    };
    // What one page is sent: a recording of its own, and what of it is not sent yet.
    struct PageStream {
        std::string bytes;
        std::unique_ptr<record::Recorder> recorder;
    };

    void Open(uint64_t page, long long steps);
    void Frame();
    void Flush();

    struct Pending {
        enum Kind { Join, Leave, Input, Notice };
        Kind kind;
        uint64_t page;
        std::string text;  // Join: the peer; Input: as sent; Notice: what to say
        live::Input input;
    };

    void Push(Pending p) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A page that has gone before the world opened it costs the world nothing: its
            // opening and its inputs are dropped with it.
            const auto opened = [&p](const Pending& q) {
                return q.kind == Pending::Join && q.page == p.page;
            };
            if (p.kind == Pending::Leave &&
                std::find_if(pending_.begin(), pending_.end(), opened) != pending_.end()) {
                pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                              [&p](const Pending& q) {
                                                  return q.kind != Pending::Notice &&
                                                         q.page == p.page;
                                              }),
                               pending_.end());
                return;
            }
            pending_.push_back(std::move(p));
        }
        wake_.notify_one();
    }
    void Carry(const Pending& p, long long steps, std::vector<runner::LiveInput>* inputs);
    void SendStatus(long long steps, Clock::time_point now);
    std::string Status(long long steps) const;

    const ServeOptions& options_;
    std::ostream& err_;
    StopSignals& signals_;
    Server* server_ = nullptr;
    Pacer pacer_;
    bool started_ = false;
    bool stepping_ = false;
    Clock::time_point stepStarted_;
    Clock::time_point nextStatus_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> pending_;

    record::RecorderSettings recording_;  // what every page's recording starts from
    sim::World* world_ = nullptr;
    std::vector<OBJHANDLE> vessels_;  // live, in order of creation
    SoundBoard sounds_;
    std::deque<OutputLine> recent_;
    unsigned long long lines_ = 0;  // output lines so far; recent_ holds the last of them
    OutputLine lastDebug_{};
    unsigned long long lastDebugLine_ = 0;  // its number among the lines, 0 while there is none
    std::map<uint64_t, PageStream> pages_;
    long long momentStep_ = 0;
    bool framePending_ = false;
    Clock::time_point lastFrame_;
};

// A page that opened gets the world as it stands: the recent lines (and the debug line, however
// old), every vessel, the waves loaded and the loops playing, and the state of this moment.
void LiveWorld::Open(uint64_t page, long long steps) {
    PageStream& stream = pages_[page];
    record::RecorderSettings settings = recording_;
    settings.stream = &stream.bytes;
    stream.recorder.reset(new record::Recorder(settings));
    std::string why;
    stream.recorder->Open(&why);
    stream.recorder->Begin(*world_);
    if (lastDebugLine_ > 0 && lastDebugLine_ <= lines_ - recent_.size()) {
        stream.recorder->Line(lastDebug_.step, lastDebug_.text);
    }
    for (const OutputLine& line : recent_) stream.recorder->Line(line.step, line.text);
    for (OBJHANDLE v : vessels_) stream.recorder->VesselCreated(steps, v);
    sounds_.Replay(steps, *stream.recorder);
    stream.recorder->Moment(steps, *world_);
    server_->Admit(page, std::make_shared<const std::string>(std::move(stream.bytes)));
    stream.bytes.clear();
}

void LiveWorld::Frame() {
    if (!framePending_ || !world_) return;
    for (auto& p : pages_) p.second.recorder->Moment(momentStep_, *world_);
    framePending_ = false;
    lastFrame_ = Clock::now();
}

void LiveWorld::Flush() {
    for (auto& p : pages_) {
        if (p.second.bytes.empty()) continue;
        server_->Send(p.first, std::make_shared<const std::string>(std::move(p.second.bytes)),
                      true);
        p.second.bytes.clear();
    }
}

std::string LiveWorld::Status(long long steps) const {
    const double dt = options_.run.dt;
    return "{\"type\":\"status\",\"step\":" + std::to_string(steps) +
           ",\"time\":" + runner::FormatNumber(static_cast<double>(steps) * dt) +
           ",\"dt\":" + runner::FormatNumber(dt) +
           ",\"paused\":" + (pacer_.Paused() ? "true" : "false") +
           ",\"speed\":" + std::to_string(pacer_.Speed()) +
           ",\"rate\":" + runner::FormatNumber(pacer_.Rate()) +
           ",\"behind\":" + (pacer_.Behind() ? "true" : "false") +
           ",\"longestStepMs\":" + Milliseconds(pacer_.LongestStep()) +
           ",\"pages\":" + std::to_string(server_->Pages()) + "}";
}

void LiveWorld::SendStatus(long long steps, Clock::time_point now) {
    nextStatus_ = now + kStatusInterval;
    pacer_.Tick(steps, now);
    server_->Broadcast(std::make_shared<const std::string>(Status(steps)), false);
}

// Carries out what a page asked, or adds it to `inputs` when it is for the world.
void LiveWorld::Carry(const Pending& p, long long steps, std::vector<runner::LiveInput>* inputs) {
    const auto now = Clock::now();
    switch (p.kind) {
        case Pending::Join:
            err_ << "kestrex-sim: page " << p.page << " opened from " << p.text << "\n";
            Open(p.page, steps);
            SendStatus(steps, now);
            return;
        case Pending::Leave:
            err_ << "kestrex-sim: page " << p.page << " closed\n";
            pages_.erase(p.page);
            SendStatus(steps, now);
            return;
        case Pending::Notice:
            err_ << "kestrex-sim: " << p.text << "\n";
            return;
        case Pending::Input:
            break;
    }
    switch (p.input.kind) {
        case Input::Pause:
            pacer_.Pause(now, steps);
            break;
        case Input::Resume:
            pacer_.Resume(now, steps);
            break;
        case Input::Speed:
            pacer_.SetSpeed(p.input.speed, now, steps);
            break;
        case Input::World:
            runner::LiveInput input;
            input.event = p.input.event;
            input.source = p.page;
            input.text = p.text;
            inputs->push_back(input);
            return;
    }
    SendStatus(steps, now);
}

runner::LiveControl::Next LiveWorld::Wait(sim::World& world, long long steps,
                                          std::vector<runner::LiveInput>* inputs) {
    Clock::time_point now = Clock::now();
    if (!started_) {
        started_ = true;
        pacer_ = Pacer(options_.run.dt, now, steps);
        nextStatus_ = now;
        err_ << "kestrex-sim: serving " << options_.run.scenario << " live at http://"
             << UrlHost(options_.address) << ":" << server_->Port() << "/ (Ctrl-C stops)\n";
        err_.flush();
        if (options_.ready) options_.ready(server_->Port(), world);
    }
    if (stepping_) {
        stepping_ = false;
        pacer_.Ran(steps, now, now - stepStarted_);
    }
    Flush();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (signals_.Requested()) return Next::Stop;
        // What the pages asked is carried out, then the world goes on as it is due: a stream
        // of requests never keeps it from its steps, nor from hearing that it is to stop.
        if (!pending_.empty()) {
            std::deque<Pending> taken;
            taken.swap(pending_);
            lock.unlock();
            for (const Pending& p : taken) {
                if (signals_.Requested()) return Next::Stop;
                Carry(p, steps, inputs);
            }
            lock.lock();
            if (!inputs->empty()) return Next::Inputs;
        }
        now = Clock::now();
        if (now >= nextStatus_) {
            lock.unlock();
            SendStatus(steps, now);
            lock.lock();
            continue;
        }
        Clock::time_point until = std::min(nextStatus_, now + kStopPoll);
        if (!pacer_.Paused()) {
            const Clock::time_point due = pacer_.Due(steps + 1);
            if (now >= due) {
                stepping_ = true;
                stepStarted_ = now;
                return Next::Step;
            }
            until = std::min(until, due);
        }
        // The world waits: the pages get the moment it waits at, if they have not yet.
        if (framePending_) {
            lock.unlock();
            Frame();
            Flush();
            lock.lock();
            continue;
        }
        if (pending_.empty()) wake_.wait_until(lock, until);
    }
}

}  // namespace

void StopServing() {
    stopRequested = kStopServing;
}

int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err) {
    std::string why;
    if (!Pacer::Holds(options.run.dt, &why)) {
        err << "kestrex-sim: --dt " << runner::FormatNumber(options.run.dt) << ": " << why << "\n";
        return runner::kExitUsage;
    }
    StopSignals signals;
    LiveWorld world(options, err, signals);
    ServerOptions serverOptions;
    serverOptions.address = options.address;
    serverOptions.port = options.port;
    serverOptions.page = options.page;
    serverOptions.allowedHosts = options.allowedHosts;
    Server server(serverOptions, world);
    world.Attach(&server);
    std::string error;
    if (!server.Listen(&error)) {
        err << "kestrex-sim: " << error << "\n";
        return runner::kExitUsage;
    }
    if (!server.OnlyThisMachine()) {
        err << "kestrex-sim: warning: serving on " << options.address
            << ", not on this machine's own address only: whoever reaches it there can watch "
               "and drive the world\n";
    }
    server.Start();
    runner::RunOptions run = options.run;
    run.live = &world;
    std::unique_ptr<record::Recorder> recorder;
    if (!options.record.empty()) {
        record::RecorderSettings settings;
        settings.path = options.record;
        recorder.reset(new record::Recorder(settings));
        run.observers.push_back(recorder.get());
    }
    run.observers.push_back(&world);
    const int status = runner::Run(run, out, err);
    server.Stop();
    return status;
}

}  // namespace live
