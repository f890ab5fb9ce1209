// The cost of reading a mesh file: the vehicle's own (VORLIX1.msh, as the build writes it into
// the assets that `kestrex-sim init` lays out), which a recording reads when its run starts.
// Counters: the time of one parse and the bytes read per second.
//
// Its instructions, which do not depend on the machine's load, are counted with callgrind on a
// single parse, the file's reading left out:
//
//   valgrind --tool=callgrind --toggle-collect='record::ParseMeshFile*'
//       build/bin/kestrex-bench --benchmark_filter=BM_ParseMesh --benchmark_min_time=0
//
// (one command line), whose summary is the parse's count.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sim/record/mesh_file.h"

namespace {

void BM_ParseMesh(benchmark::State& state) {
    std::ifstream in(KESTREX_VEHICLE_MESH, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) {
        state.SkipWithError("the vehicle's mesh cannot be read (build the target kestrex_mesh)");
        return;
    }
    const std::string bytes = text.str();
    size_t vertices = 0;
    for (auto _ : state) {
        record::MeshData mesh;
        std::string error;
        if (!record::ParseMeshFile(bytes, &mesh, &error)) {
            state.SkipWithError(("the vehicle's mesh does not read: " + error).c_str());
            return;
        }
        vertices = 0;
        for (const record::MeshGroup& g : mesh.groups) vertices += g.vertices.size() / 6;
        benchmark::DoNotOptimize(mesh.groups.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_ParseMesh)->Unit(benchmark::kMicrosecond);

}  // namespace
