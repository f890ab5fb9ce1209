// The cost of recording a run: whole runs of N KESTREX1 driving in circles, plain and recorded
// in turn (so that the machine's load falls on both alike), on a root laid out as `init` lays it
// out, named by KESTREX_BENCH_ROOT (scripts/bench.sh makes it). Counters: the median wall time of
// each kind of run, the recording's share over the plain run, and its bytes per vessel-minute.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "sim/record/encoder.h"
#include "sim/record/recorder.h"
#include "sim/runner/run.h"

namespace {

namespace fs = std::filesystem;

// Takes every byte and keeps none: the output lines are not what is measured.
class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Seconds simulated for N vehicles: long enough that the steps outweigh loading.
double RunSeconds(int count) {
    return count <= 10 ? 600 : count <= 100 ? 60 : count <= 1000 ? 10 : 2;
}

// N vehicles 40 m apart, 40 to a row; each starts its engine and drives in a circle at once.
void WriteRun(const std::string& folder, int count, double seconds) {
    std::ostringstream scn, script;
    scn << "BEGIN_DESC\n" << count << " KESTREX1 driving in circles\nEND_DESC\n\nBEGIN_SHIPS\n";
    for (int i = 0; i < count; ++i) {
        scn << "Rover" << i << ":KESTREX1\n  STATUS Landed\n  POS " << 40 * (i % 40) << " "
            << 40 * (i / 40) << "\n  HEADING 0\nEND\n";
        script << "0 focus Rover" << i << "\n0 key K\n0 throttle main 1\n0 yaw 0.5\n";
    }
    scn << "END_SHIPS\n";
    script << seconds << " end\n";
    std::ofstream(folder + "/run.scn") << scn.str();
    std::ofstream(folder + "/run.script") << script.str();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_RecordingCost(benchmark::State& state) {
    const char* root = std::getenv("KESTREX_BENCH_ROOT");
    if (!root || !*root) {
        state.SkipWithError("KESTREX_BENCH_ROOT names no root (scripts/bench.sh lays one out)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const double seconds = RunSeconds(count);
    bench::TempRoot folder;
    WriteRun(folder.path(), count, seconds);
    Discard discard;
    std::ostream out(&discard), err(&discard);
    runner::RunOptions options;
    options.scenario = folder.path() + "/run.scn";
    options.script = folder.path() + "/run.script";
    options.root = root;
    const std::string recording = folder.path() + "/run.kxr";

    std::vector<double> plain, recorded;
    double bytes = 0;
    for (auto _ : state) {
        for (int recordIt = 0; recordIt < 2; ++recordIt) {
            record::RecorderSettings settings;
            settings.path = recording;
            settings.root = root;
            settings.scenario = options.scenario;
            settings.script = options.script;
            record::Recorder recorder(settings);
            options.observers.clear();
            const auto start = std::chrono::steady_clock::now();
            std::string why;
            if (recordIt) {
                if (!recorder.Open(&why)) {
                    state.SkipWithError(why.c_str());
                    return;
                }
                options.observers.push_back(&recorder);
            }
            const int status = runner::Run(options, out, err);
            const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
            if (status != 0) {
                state.SkipWithError("the run failed");
                return;
            }
            (recordIt ? recorded : plain).push_back(wall.count() * 1e3);
        }
        bytes = static_cast<double>(fs::file_size(recording));
    }
    const double p = Median(plain), r = Median(recorded);
    state.counters["vehicles"] = count;
    state.counters["plain_ms"] = p;
    state.counters["recorded_ms"] = r;
    state.counters["cost_pct"] = 100 * (r - p) / p;
    state.counters["bytes_per_vessel_min"] = bytes / (count * seconds / 60);
}
BENCHMARK(BM_RecordingCost)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// The recorder's encoding of one vessel-step, on its own thread in a recorded run: the frames of
// a KESTREX1 driving in circles (its engine sound's level changing at every step), as the
// recorder hands them over, turned into a recording's bytes. Counter: bytes out per step.
void BM_EncodeVesselStep(benchmark::State& state) {
    bench::BenchWorld w;
    OBJHANDLE rover = w.Create("Rover1", "KESTREX1");
    w.Drive(rover, 0.5);
    const int steps = 1000;
    record::Bytes messages;
    for (int i = 0; i < steps; ++i) {
        w.world().Step();
        record::Messages::FrameStart(&messages, i);
        sim::VesselMotion m;
        sim::ReadVesselMotion(rover, &m, nullptr, 0);
        record::Snapshot* s = record::Messages::Snap(&messages, m.animations);
        sim::ReadVesselMotion(rover, &s->motion, record::Messages::States(s), m.animations);
        s->id = 0;
        record::Messages::FrameEnd(&messages);
    }
    std::string out;
    size_t bytes = 0;
    for (auto _ : state) {
        record::Encoder encoder;
        out.clear();
        encoder.ToStream(&out);
        encoder.Take(messages);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * steps);
    state.counters["bytes_per_step"] = static_cast<double>(bytes) / steps;
}
BENCHMARK(BM_EncodeVesselStep);

}  // namespace
