// Mesh files of a root as a recording reads them: any text. A mesh it accepts stays within the
// limits, every triangle names vertices of its own group, and every number is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/record/mesh_file.h"
#include "tests/fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    record::MeshData mesh;
    std::string error;
    if (!record::ParseMeshFile(text, &mesh, &error)) {
        FUZZ_CHECK(error.compare(0, 5, "line ") == 0, error);
        return 0;
    }
    FUZZ_CHECK(mesh.groups.size() <= record::kMaxMeshGroups, "groups");
    size_t vertices = 0;
    for (const record::MeshGroup& g : mesh.groups) {
        FUZZ_CHECK(g.vertices.size() % 6 == 0 && g.indices.size() % 3 == 0, "layout");
        for (float v : g.vertices) FUZZ_CHECK(std::isfinite(v), "vertex number");
        for (uint32_t i : g.indices) FUZZ_CHECK(i < g.vertices.size() / 6, "index");
        for (float c : g.color) FUZZ_CHECK(c >= 0 && c <= 1, "colour");
        FUZZ_CHECK(!(g.glow && g.glass), "finish");
        vertices += g.vertices.size() / 6;
    }
    FUZZ_CHECK(vertices <= record::kMaxMeshVertices, "vertices");
    return 0;
}
