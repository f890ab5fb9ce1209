// kestrex-live-bench: kestrex-sim serve measured from its pages' side, in the process, on a root
// laid out as kestrex-sim init lays it out (the module and the add-on stand-ins loaded from it):
//
//   BM_LiveKeyToEffect      how long after a page sends a key its effect (the airlock's text on
//                           the debug line, which the next step shows) reaches the page, with
//                           the key sent at random moments between steps
//   BM_LiveRealTime/N       N vehicles driving in circles while two pages watch for 5 s: the
//                           share of real time the world keeps, its longest step, and the bytes
//                           per second per vessel on one page's socket
//   BM_LiveOpenFlood        a vehicle driving while one page watches and a client opens and
//                           closes page sockets as fast as it can for 3 s: the pages opened and
//                           turned away per second, how long a page (one in ten) waits for the
//                           world, the share of real time kept, and how long serve then takes
//                           to stop
//
// Wall-clock figures of a real-time loop: each benchmark runs once and reports counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "host/keys.h"
#include "sim/live/serve.h"
#include "sim/runner/process.h"
#include "sim/runner/root.h"
#include "sim/temp_folder.h"
#include "sim/world.h"
#include "tests/live/page_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using live::test::Message;
using live::test::PageClient;

// Takes every byte and keeps none. The output lines are not what is measured; and a stream with
// no buffer at all fails its writes, which ends a run as output that cannot be written does.
class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// serve on a fresh root with N KESTREX1 40 m apart (40 to a row), on a thread of its own until
// destroyed; with `drive` every vehicle starts its engine and drives in a circle before the first
// step.
class Served {
public:
    Served(int vehicles, bool drive) {
        std::string reason;
        if (!sim::MakeTempFolder("kestrex-live-bench", &root_, &reason)) {
            std::fprintf(stderr, "cannot make a temporary root: %s\n", reason.c_str());
            std::exit(1);
        }
        runner::InitOptions init;
        init.dir = root_;
        init.sourceDir = std::filesystem::path(runner::ProgramPath()).parent_path().string();
        std::ostringstream why;
        if (!runner::InitRoot(init, why)) {
            std::fprintf(stderr, "cannot lay out a root: %s\n", why.str().c_str());
            std::exit(1);
        }
        std::ostringstream scenario;
        scenario << "BEGIN_FOCUS\n  Ship Rover0\nEND_FOCUS\nBEGIN_SHIPS\n";
        for (int i = 0; i < vehicles; ++i) {
            scenario << "Rover" << i << ":KESTREX1\n  STATUS Landed\n  POS " << 40 * (i % 40) << " "
                     << 40 * (i / 40) << "\n  HEADING 0\nEND\n";
        }
        scenario << "END_SHIPS\n";
        std::ofstream(root_ + "/bench.scn") << scenario.str();

        live::ServeOptions options;
        options.run.scenario = root_ + "/bench.scn";
        options.run.root = root_;
        options.page = "<!doctype html><title>bench</title>";
        std::promise<unsigned short> ready;
        options.ready = [&ready, drive](unsigned short port, sim::World& world) {
            if (drive) {
                for (size_t i = 0; i < world.VesselCount(); ++i) {
                    world.SetFocus(world.VesselAt(i));
                    world.PressKey(OAPI_KEY_K);
                    world.SetMainThrottle(1);
                    world.SetYaw(0.3);
                }
                world.SetFocus(world.VesselAt(0));
            }
            ready.set_value(port);
        };
        serving_ = std::async(std::launch::async, [options] {
            Discard discard;
            std::ostream out(&discard), err(&discard);
            return live::Serve(options, out, err);
        });
        port_ = ready.get_future().get();
    }
    ~Served() {
        live::StopServing();
        serving_.wait();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    unsigned short Port() const { return port_; }
    // Stops serve as SIGINT does; how long it took to return, in milliseconds.
    double Stop() {
        const auto asked = Clock::now();
        live::StopServing();
        serving_.wait();
        return std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    }
    // serve has returned already, which it does only when told to stop or when its run fails.
    bool Ended() const { return serving_.wait_for(0s) == std::future_status::ready; }

private:
    std::string root_;
    std::future<int> serving_;
    unsigned short port_ = 0;
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A number from a status message ("\"rate\":0.998").
double Field(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\":");
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + name.size() + 3);
}

void BM_LiveKeyToEffect(benchmark::State& state) {
    const int presses = 100;
    std::vector<double> latencies;
    for (auto _ : state) {
        Served served(1, false);
        PageClient page(served.Port());
        page.Next([](const Message& m) { return m.binary; });
        std::mt19937 random(1);
        std::uniform_int_distribution<int> pause(0, 25);
        for (int i = 0; i < presses; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            page.Take();
            const std::string wanted = i % 2 == 0 ? "Airlock is now open" : "Airlock is now closed";
            const auto sent = Clock::now();
            page.Send("key A");
            auto effect = page.Next([&](const Message& m) {
                return m.binary && m.data.find(wanted) != std::string::npos;
            });
            if (!effect) {
                state.SkipWithError("the key's effect never came");
                return;
            }
            latencies.push_back(Ms(effect->when - sent));
        }
    }
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double l : latencies) sum += l;
    state.counters["mean_ms"] = sum / latencies.size();
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p95_ms"] = latencies[latencies.size() * 95 / 100];
    state.counters["max_ms"] = latencies.back();
    state.counters["step_ms"] = 20;
}
BENCHMARK(BM_LiveKeyToEffect)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LiveRealTime(benchmark::State& state) {
    const int vehicles = static_cast<int>(state.range(0));
    const auto window = 5s;
    for (auto _ : state) {
        Served served(vehicles, true);
        PageClient one(served.Port()), two(served.Port());
        auto isStatus = [](const Message& m) { return m.Text("\"type\":\"status\""); };
        // The pages have their first state; the window starts at the next status.
        two.Next(isStatus);
        auto first = one.Next(isStatus);
        one.Take();
        std::this_thread::sleep_for(window);
        if (!first || served.Ended()) {
            state.SkipWithError("serve ended before the window did");
            return;
        }
        std::deque<Message> seen = one.Take();
        size_t bytes = 0;
        std::string last;
        Clock::time_point lastAt = first->when;
        double worstRate = 1e9, longest = 0;
        bool behind = false;
        for (const Message& m : seen) {
            if (m.binary) bytes += m.data.size();
            if (isStatus(m)) {
                last = m.data;
                lastAt = m.when;
                worstRate = std::min(worstRate, Field(m.data, "rate"));
                longest = std::max(longest, Field(m.data, "longestStepMs"));
                behind = behind || m.data.find("\"behind\":true") != std::string::npos;
            }
        }
        const double wall = std::chrono::duration<double>(lastAt - first->when).count();
        const double simulated = (Field(last, "step") - Field(first->data, "step")) * 0.02;
        state.counters["real_time_share"] = simulated / wall;
        state.counters["worst_window_rate"] = worstRate;
        state.counters["longest_step_ms"] = longest;
        state.counters["ever_behind"] = behind ? 1 : 0;
        state.counters["bytes_per_s_per_vessel"] = bytes / wall / vehicles;
        state.counters["bytes_per_s"] = bytes / wall;
        two.Take();
    }
}
BENCHMARK(BM_LiveRealTime)->Arg(1)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LiveOpenFlood(benchmark::State& state) {
    const auto window = 3s;
    for (auto _ : state) {
        Served served(1, true);
        PageClient watcher(served.Port());
        auto isStatus = [](const Message& m) { return m.Text("\"type\":\"status\""); };
        auto first = watcher.Next(isStatus);
        if (!first) {
            state.SkipWithError("no status came");
            return;
        }
        watcher.Take();
        int opened = 0, refused = 0;
        std::vector<double> waits;
        while (Clock::now() - first->when < window) {
            try {
                const auto asked = Clock::now();
                PageClient page(served.Port());
                // Most close at once; one in ten waits for the world, which is timed.
                if (++opened % 10 == 0) {
                    auto world = page.Next([](const Message& m) { return m.binary; });
                    if (world) waits.push_back(Ms(world->when - asked));
                }
            } catch (const boost::system::system_error&) {
                ++refused;
            }
        }
        std::deque<Message> seen = watcher.Take();
        std::string last;
        Clock::time_point lastAt = first->when;
        double worstRate = 1e9;
        bool behind = false;
        for (const Message& m : seen) {
            if (!isStatus(m)) continue;
            last = m.data;
            lastAt = m.when;
            worstRate = std::min(worstRate, Field(m.data, "rate"));
            behind = behind || m.data.find("\"behind\":true") != std::string::npos;
        }
        if (last.empty() || served.Ended()) {
            state.SkipWithError("serve ended before the window did");
            return;
        }
        const double wall = std::chrono::duration<double>(lastAt - first->when).count();
        std::sort(waits.begin(), waits.end());
        state.counters["opened_per_s"] = opened / wall;
        state.counters["refused_per_s"] = refused / wall;
        state.counters["median_wait_for_world_ms"] = waits.empty() ? -1 : waits[waits.size() / 2];
        state.counters["max_wait_for_world_ms"] = waits.empty() ? -1 : waits.back();
        state.counters["real_time_share"] =
            (Field(last, "step") - Field(first->data, "step")) * 0.02 / wall;
        state.counters["worst_window_rate"] = worstRate;
        state.counters["ever_behind"] = behind ? 1 : 0;
        state.counters["stop_ms"] = served.Stop();
    }
}
BENCHMARK(BM_LiveOpenFlood)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
