// The generated meshes, read as the recording reads them: VORLIX1 has geometry at every animated
// group index, each part placed about the pivot its animation turns it on, and every face of
// both meshes is wound outwards, as a page drawing only front faces needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sim/record/mesh_file.h"
#include "tests/support/file_text.h"

namespace {

record::MeshData ReadMesh(const std::string& path) {
    record::MeshData mesh;
    std::string error;
    EXPECT_TRUE(record::ParseMeshFile(kestrex::test::ReadText(path), &mesh, &error))
        << path << ": " << error;
    return mesh;
}

// Mean, least and greatest of one coordinate (0 x, 1 y, 2 z) of a group's vertices.
double Mean(const record::MeshGroup& g, int axis) {
    double sum = 0;
    for (size_t i = static_cast<size_t>(axis); i < g.vertices.size(); i += 6) sum += g.vertices[i];
    return g.vertices.empty() ? 0 : sum / static_cast<double>(g.vertices.size() / 6);
}
double Least(const record::MeshGroup& g, int axis) {
    double m = 1e9;
    for (size_t i = static_cast<size_t>(axis); i < g.vertices.size(); i += 6) {
        m = std::min(m, static_cast<double>(g.vertices[i]));
    }
    return m;
}
double Most(const record::MeshGroup& g, int axis) {
    double m = -1e9;
    for (size_t i = static_cast<size_t>(axis); i < g.vertices.size(); i += 6) {
        m = std::max(m, static_cast<double>(g.vertices[i]));
    }
    return m;
}

// Every triangle's (b - a) x (c - a) points along its vertices' normal.
void ExpectWoundOutwards(const record::MeshData& mesh) {
    for (size_t gi = 0; gi < mesh.groups.size(); ++gi) {
        const record::MeshGroup& g = mesh.groups[gi];
        for (size_t t = 0; t < g.indices.size(); t += 3) {
            const float* a = &g.vertices[g.indices[t] * 6];
            const float* b = &g.vertices[g.indices[t + 1] * 6];
            const float* c = &g.vertices[g.indices[t + 2] * 6];
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]};
            ASSERT_GT(n[0] * a[3] + n[1] * a[4] + n[2] * a[5], 0)
                << "group " << gi << " (" << g.label << ") triangle " << t / 3;
            ASSERT_NEAR(a[3] * a[3] + a[4] * a[4] + a[5] * a[5], 1, 1e-3);
        }
    }
}

TEST(Mesh, VehiclePartsSitAboutTheirPivots) {
    const record::MeshData mesh = ReadMesh(KESTREX_MESH_DIR "/VORLIX1.msh");
    ASSERT_EQ(mesh.groups.size(), 154u);
    const auto& g = mesh.groups;

    const unsigned animated[] = {11,  15,  81,  82,  93,  95,  102, 103, 104,
                                 105, 106, 107, 108, 109, 110, 111, 112, 113,
                                 114, 115, 116, 138, 146, 147, 148, 152, 153};
    for (unsigned i : animated) EXPECT_FALSE(g[i].vertices.empty()) << "group " << i;

    // The turret stands on its vertical axis through x 0, z -0.837.
    EXPECT_NEAR(Mean(g[15], 0), 0, 1e-4);
    EXPECT_NEAR(Mean(g[15], 2), -0.837, 1e-4);
    // The gun's barrel lies on the trunnion's line (x 0, y 2.503) and points forward from it;
    // the mantlet is centred on the trunnion.
    EXPECT_NEAR(Mean(g[11], 0), 0, 1e-4);
    EXPECT_NEAR(Mean(g[11], 1), 2.503, 1e-4);
    EXPECT_GT(Most(g[11], 2), 3);
    EXPECT_NEAR(Mean(g[138], 1), 2.503, 1e-4);
    EXPECT_NEAR(Mean(g[138], 2), -0.837, 1e-4);
    // The beam lies inside the barrel, on its line, and its 2 m shift takes it out of the muzzle.
    EXPECT_NEAR(Mean(g[146], 1), 2.503, 1e-4);
    EXPECT_LT(Most(g[146], 2), Most(g[11], 2));
    EXPECT_GT(Most(g[146], 2) + 2, Most(g[11], 2) + 1.5);
    EXPECT_LT(Most(g[146], 1) - Least(g[146], 1), 0.1);  // thin
    EXPECT_TRUE(g[146].glow);
    // Levers stand on their pivot line at the driver's place.
    EXPECT_NEAR(Mean(g[81], 0), -0.702, 1e-4);
    EXPECT_NEAR(Mean(g[82], 0), -0.412, 1e-4);
    EXPECT_NEAR(Least(g[81], 1), -0.605, 1e-4);
    EXPECT_NEAR(Mean(g[81], 2), 2.904, 1e-4);
    // The hatch's rear lower edge is its hinge line.
    EXPECT_NEAR(Least(g[153], 2), 1.248, 1e-4);
    EXPECT_NEAR(Least(g[153], 1), 0.911, 1e-4);

    // Wheels centred on their hubs, right side at +x, left at -x; the tracks reach the ground
    // plane of the touchdown points and no lower.
    const double hubY[8] = {-1.382, -1.413, -1.965, -1.965, -1.965, -1.965, -1.965, -1.967};
    const double hubZ[8] = {-3.904, 4.531, 3.434, 2.282, 1.02, -0.238, -1.476, -2.667};
    const unsigned right[8] = {93, 115, 114, 113, 112, 111, 110, 109};
    const unsigned left[8] = {95, 102, 108, 107, 106, 105, 104, 103};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        for (const record::MeshGroup* w : {&g[right[i]], &g[left[i]]}) {
            EXPECT_NEAR(Mean(*w, 1), hubY[i], 1e-4);
            EXPECT_NEAR(Mean(*w, 2), hubZ[i], 1e-4);
        }
        EXPECT_GT(Mean(g[right[i]], 0), 1);
        EXPECT_LT(Mean(g[left[i]], 0), -1);
    }
    for (unsigned track : {1u, 2u}) EXPECT_NEAR(Least(g[track], 1), -2.58, 2e-3);
    ExpectWoundOutwards(mesh);
}

TEST(Mesh, AstronautStandsOnItsSoles) {
    const record::MeshData mesh = ReadMesh(KESTREX_MESH_DIR "/UMmuAstronaut.msh");
    ASSERT_FALSE(mesh.groups.empty());
    double low = 1e9, high = -1e9;
    for (const auto& g : mesh.groups) {
        if (g.vertices.empty()) continue;
        low = std::min(low, Least(g, 1));
        high = std::max(high, Most(g, 1));
    }
    EXPECT_NEAR(low, -0.9, 1e-4);  // the stand-in's origin is 0.9 m above its soles
    EXPECT_GT(high, 0.8);
    ExpectWoundOutwards(mesh);
}

}  // namespace
