// kestrex-bench: the cost of the host's step with idle vessels and with driving vehicles, of one
// arrival poll as the vessel count grows, of whole steps of many vehicles, and the memory that
// each vehicle takes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "bench/heap_counter.h"
#include "vessel/kestrex1.h"

namespace {

using bench::BenchWorld;

std::string Name(const char* prefix, int i) {
    return prefix + std::to_string(i);
}

// Vehicles stand on a grid 20 m apart, 100 to a row, clear of each other's airlock boxes.
double GridX(int i) {
    return 20.0 * (i % 100);
}
double GridZ(int i) {
    return 20.0 * (i / 100);
}

// Every 25th vessel of the poll's list (from the second on) is an astronaut standing outside
// the polling vehicle's airlock box; they pass every test of the poll but the box itself.
bool IsAstronautSlot(int i) {
    return i % 25 == 1;
}

// Heap and resident memory that N driving vehicles add to a world, module and host together,
// per vehicle.
void BM_MemoryPerVehicle(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double heap = 0, resident = 0;
    for (auto _ : state) {
        BenchWorld w;
        // Memory freed by earlier runs goes back to the system first, or the new vehicles
        // would reuse it without raising the resident set.
        malloc_trim(0);
        const long long heap0 = bench::HeapBytesInUse();
        const long long rss0 = bench::ResidentBytes();
        std::vector<OBJHANDLE> rovers;
        for (int i = 0; i < count; ++i) {
            rovers.push_back(w.Create(Name("Rover", i), "KESTREX1", GridX(i), GridZ(i)));
        }
        for (OBJHANDLE r : rovers) w.Drive(r, 0);
        for (int i = 0; i < 10; ++i) w.world().Step();
        heap = static_cast<double>(bench::HeapBytesInUse() - heap0) / count;
        resident = static_cast<double>(bench::ResidentBytes() - rss0) / count;
    }
    state.counters["heap_per_vehicle"] =
        benchmark::Counter(heap, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["rss_per_vehicle"] =
        benchmark::Counter(resident, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["object_bytes"] = sizeof(KESTREX1);
}
// First, so that the resident figure is not lowered by memory that earlier runs freed.
BENCHMARK(BM_MemoryPerVehicle)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_IdleVesselStep(benchmark::State& state) {
    BenchWorld w;
    w.Create("Idle1", "Idle");
    for (auto _ : state) w.world().Step();
}
BENCHMARK(BM_IdleVesselStep);

void BM_VehicleStep(benchmark::State& state) {
    BenchWorld w;
    OBJHANDLE rover = w.Create("Rover1", "KESTREX1");
    w.Drive(rover, 0.5);
    for (int i = 0; i < 100; ++i) w.world().Step();
    if (w.world().State(rover).airspeed <= 0) state.SkipWithError("the vehicle does not move");
    for (auto _ : state) w.world().Step();
}
BENCHMARK(BM_VehicleStep);

void BM_ArrivalPoll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BenchWorld w;
    OBJHANDLE own = w.Create("Rover0", "KESTREX1");
    w.OpenAirlock(own);
    std::vector<OBJHANDLE> astronauts;
    for (int i = 1; i < count; ++i) {
        if (IsAstronautSlot(i)) {
            VECTOR3 at{4.0 + i % 7, -1.68, -5.0 - (i % 11)};
            astronauts.push_back(w.CreateAstronaut(Name("UMmu_Crew-Walker_", i), own, at));
        } else {
            w.Create(Name("Rover", i), "KESTREX1", GridX(i), GridZ(i));
        }
    }
    // One step: the astronauts, outside every box, put on their identity tags.
    w.world().Step();
    for (OBJHANDLE a : astronauts) {
        if (w.world().Interface(a)->AttachmentCount(true) < 2) {
            state.SkipWithError("an astronaut has no identity tag");
            return;
        }
    }
    UmmuLink& link = w.Vehicle(own)->crew.Link();
    for (auto _ : state) {
        link.pollTimer = 1.0;  // due now
        // The result is tested, and the poll resets the timer: nothing here can be left out.
        const int r = link.PollArrivals();
        if (r != 0) {
            state.SkipWithError("the poll found an arrival");
            break;
        }
    }
    state.counters["vessels"] = count;
    state.counters["astronauts"] = static_cast<double>(astronauts.size());
    state.counters["per_vessel"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ArrivalPoll)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// N vehicles driving straight on, the first P percent of them with hatch and airlock open (the
// first ones: the module's link table holds the crews of the first hundred vehicles).
void BM_HostStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int open = count * static_cast<int>(state.range(1)) / 100;
    BenchWorld w;
    std::vector<OBJHANDLE> rovers;
    for (int i = 0; i < count; ++i) {
        rovers.push_back(w.Create(Name("Rover", i), "KESTREX1", GridX(i), GridZ(i)));
    }
    for (int i = 0; i < count; ++i) {
        w.Drive(rovers[static_cast<size_t>(i)], 0);
        if (i < open) w.OpenAirlock(rovers[static_cast<size_t>(i)]);
    }
    w.world().SetFocus(rovers[0]);
    for (int i = 0; i < 50; ++i) w.world().Step();
    for (auto _ : state) w.world().Step();
    state.counters["vehicles"] = count;
    state.counters["airlocks_open"] = open;
    state.counters["steps_per_s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HostStep)
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

// The host's scenario lines of one vehicle driving and turning (so that every number is one of
// many digits), as a save writes them: position, heading, velocity, rotation and tank level.
void BM_SaveMovingVehicle(benchmark::State& state) {
    BenchWorld w;
    OBJHANDLE rover = w.Create("Rover1", "KESTREX1");
    w.Drive(rover, 0.5);
    for (int i = 0; i < 50; ++i) w.world().Step();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::string> lines = w.world().SaveLines(rover);
        bytes += lines.size();
        benchmark::DoNotOptimize(lines.data());
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_SaveMovingVehicle);

}  // namespace

BENCHMARK_MAIN();
