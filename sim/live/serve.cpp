#include "sim/live/serve.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>

#include "sim/live/input.h"
#include "sim/live/pacer.h"
#include "sim/live/server.h"
#include "sim/record/page.h"
#include "sim/runner/text.h"
#include "sim/world.h"

namespace live {

namespace {

using Clock = Pacer::Clock;

// How often the pages hear how the clock runs, and the longest the world's thread sleeps
// without looking whether it was asked to stop.
const std::chrono::milliseconds kStatusInterval{250};
const std::chrono::milliseconds kStopPoll{100};

std::atomic<bool> stopRequested{false};

extern "C" void OnStopSignal(int) {
    stopRequested = true;
}

// SIGINT and SIGTERM end the session once; a second one ends the process as usual.
class StopSignals {
public:
    StopSignals() {
        stopRequested = false;
        previousInt_ = std::signal(SIGINT, OnStopSignal);
        previousTerm_ = std::signal(SIGTERM, OnStopSignal);
    }
    ~StopSignals() {
        std::signal(SIGINT, previousInt_ == SIG_ERR ? SIG_DFL : previousInt_);
        std::signal(SIGTERM, previousTerm_ == SIG_ERR ? SIG_DFL : previousTerm_);
    }
    bool Requested() {
        if (!stopRequested) return false;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        return true;
    }

private:
    void (*previousInt_)(int);
    void (*previousTerm_)(int);
};

std::string Milliseconds(std::chrono::nanoseconds d) {
    return runner::FormatNumber(std::chrono::duration<double, std::milli>(d).count());
}

// The live world between the run (its thread) and the server (its thread): what the pages
// send is queued here under a lock, and carried out by the run between two steps.
class LiveWorld : public runner::LiveControl, public PageListener {
public:
    LiveWorld(const ServeOptions& options, std::ostream& err, StopSignals& signals)
        : options_(options), err_(err), signals_(signals), pacer_(options.run.dt, Clock::now(), 0) {
    }

    void Attach(Server* server) { server_ = server; }

    // Server thread.
    void Joined(uint64_t page, const std::string& peer) override {
        Push(Pending{Pending::Join, page, peer, Input()});
    }
    void Left(uint64_t page) override { Push(Pending{Pending::Leave, page, "", Input()}); }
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
                      std::make_shared<const std::string>(ErrorMessage(reason, input.text)),
                      false);
    }

private:
    struct Pending {
        enum Kind { Join, Leave, Input };
        Kind kind;
        uint64_t page;
        std::string text;  // Join: the peer; Input: as sent
        live::Input input;
    };

    void Push(Pending p) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back(std::move(p));
        }
        wake_.notify_one();
    }
    bool Carry(const Pending& p, long long steps, std::vector<runner::LiveInput>* inputs);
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
};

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
    server_->Broadcast(std::make_shared<const std::string>(Status(steps)), false);
}

// Carries out what a page asked; false when it needs the world (added to `inputs`).
bool LiveWorld::Carry(const Pending& p, long long steps, std::vector<runner::LiveInput>* inputs) {
    const auto now = Clock::now();
    switch (p.kind) {
        case Pending::Join:
            err_ << "kestrex-sim: page " << p.page << " opened from " << p.text << "\n";
            server_->Admit(p.page, std::make_shared<const std::string>());
            SendStatus(steps, now);
            return true;
        case Pending::Leave:
            err_ << "kestrex-sim: page " << p.page << " closed\n";
            SendStatus(steps, now);
            return true;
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
            return false;
    }
    SendStatus(steps, now);
    return true;
}

runner::LiveControl::Next LiveWorld::Wait(sim::World& world, long long steps,
                                          std::vector<runner::LiveInput>* inputs) {
    Clock::time_point now = Clock::now();
    if (!started_) {
        started_ = true;
        pacer_ = Pacer(options_.run.dt, now, steps);
        nextStatus_ = now;
        err_ << "kestrex-sim: serving " << options_.run.scenario << " live at http://"
             << (options_.address.find(':') != std::string::npos ? "[" + options_.address + "]"
                                                                  : options_.address)
             << ":" << server_->Port() << "/ (Ctrl-C stops)\n";
        err_.flush();
        if (options_.ready) options_.ready(server_->Port());
    }
    if (stepping_) {
        stepping_ = false;
        pacer_.Ran(steps, now, now - stepStarted_);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (signals_.Requested()) return Next::Stop;
        if (!pending_.empty()) {
            std::deque<Pending> taken;
            taken.swap(pending_);
            lock.unlock();
            for (const Pending& p : taken) Carry(p, steps, inputs);
            lock.lock();
            if (!inputs->empty()) return Next::Inputs;
            continue;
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
        wake_.wait_until(lock, until);
    }
}

const char kLiveSource[] =
    "<script id=\"kestrex-live\" type=\"application/json\">{\"socket\":\"/live\"}</script>";
const char kNoConnections[] = "connect-src 'none'";
const char kOwnServer[] = "connect-src 'self'";

}  // namespace

bool MakeLivePage(const std::string& viewer, std::string* page, std::string* error) {
    const size_t marker = viewer.find(record::kRecordingMarker);
    const size_t policy = viewer.find(kNoConnections);
    if (marker == std::string::npos ||
        viewer.find(record::kRecordingMarker, marker + 1) != std::string::npos ||
        policy == std::string::npos) {
        *error = "not the replay page this program was built with (no recording marker or "
                 "content policy)";
        return false;
    }
    std::string html = viewer;
    html.replace(marker, std::strlen(record::kRecordingMarker), kLiveSource);
    html.replace(html.find(kNoConnections), std::strlen(kNoConnections), kOwnServer);
    *page = html;
    return true;
}

void StopServing() {
    stopRequested = true;
}

int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err) {
    StopSignals signals;
    LiveWorld world(options, err, signals);
    ServerOptions serverOptions;
    serverOptions.address = options.address;
    serverOptions.port = options.port;
    serverOptions.page = options.page;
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
    const int status = runner::Run(run, out, err);
    server.Stop();
    return status;
}

}  // namespace live
