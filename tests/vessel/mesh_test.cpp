// The generated mesh VORLIX1: well formed, with geometry at every animated group index, each
// part placed about the pivot its animation turns it on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Group {
    std::vector<double> x, y, z;
    double Mean(const std::vector<double>& v) const {
        double sum = 0;
        for (double c : v) sum += c;
        return v.empty() ? 0 : sum / v.size();
    }
    double Min(const std::vector<double>& v) const {
        double m = v.empty() ? 0 : v[0];
        for (double c : v) m = c < m ? c : m;
        return m;
    }
};

// Reads the mesh, checking its layout as it goes.
std::vector<Group> ReadMesh(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    int groupCount = 0;
    EXPECT_TRUE(in >> word) << path;
    EXPECT_EQ(word, "MSHX1");
    in >> word >> groupCount;
    EXPECT_EQ(word, "GROUPS");
    std::vector<Group> groups(groupCount);
    for (int g = 0; g < groupCount && in; ++g) {
        int nv = -1, nt = -1;
        in >> word >> nv >> nt;
        EXPECT_EQ(word, "GEOM") << "group " << g;
        for (int i = 0; i < nv; ++i) {
            double x, y, z, nx, ny, nz;
            in >> x >> y >> z >> nx >> ny >> nz;
            EXPECT_NEAR(nx * nx + ny * ny + nz * nz, 1, 1e-6) << "group " << g;
            groups[g].x.push_back(x);
            groups[g].y.push_back(y);
            groups[g].z.push_back(z);
        }
        for (int t = 0; t < nt; ++t) {
            int a, b, c;
            in >> a >> b >> c;
            for (int i : {a, b, c}) {
                EXPECT_TRUE(i >= 0 && i < nv) << "group " << g << " triangle " << t;
            }
        }
    }
    EXPECT_TRUE(in) << "the mesh ends early";
    EXPECT_FALSE(in >> word) << "trailing text: " << word;
    return groups;
}

TEST(Mesh, AnimatedGroupsExistAtTheirPivots) {
    const std::vector<Group> g = ReadMesh(KESTREX_MESH_FILE);
    ASSERT_EQ(g.size(), 154u);

    const unsigned animated[] = {11,  15,  81,  82,  93,  95,  102, 103, 104,
                                 105, 106, 107, 108, 109, 110, 111, 112, 113,
                                 114, 115, 116, 138, 146, 147, 148, 152, 153};
    for (unsigned i : animated) EXPECT_FALSE(g[i].x.empty()) << "group " << i;

    // Turret on its vertical axis; gun and beam forward of the gun's pivot, on the centre line.
    EXPECT_NEAR(g[15].Mean(g[15].x), 0, 1e-9);
    EXPECT_GT(g[11].Min(g[11].z), -0.837);
    EXPECT_NEAR(g[11].Mean(g[11].y), 2.503, 0.01);
    EXPECT_GT(g[146].Min(g[146].z), g[11].Mean(g[11].z));
    EXPECT_NEAR(g[146].Mean(g[146].x), 0, 1e-9);
    // Levers at the driver's place, hatch hinged at its axis.
    EXPECT_NEAR(g[81].Mean(g[81].x), -0.702, 1e-9);
    EXPECT_NEAR(g[82].Mean(g[82].x), -0.412, 1e-9);
    EXPECT_NEAR(g[81].Min(g[81].y), -0.605, 1e-9);
    EXPECT_NEAR(g[153].Min(g[153].z), 1.248, 1e-9);

    // Wheels centred on their hubs, right side at +x, left at -x.
    const double hubY[8] = {-1.382, -1.413, -1.965, -1.965, -1.965, -1.965, -1.965, -1.967};
    const double hubZ[8] = {-3.904, 4.531, 3.434, 2.282, 1.02, -0.238, -1.476, -2.667};
    const unsigned right[8] = {93, 115, 114, 113, 112, 111, 110, 109};
    const unsigned left[8] = {95, 102, 108, 107, 106, 105, 104, 103};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        for (const Group* w : {&g[right[i]], &g[left[i]]}) {
            EXPECT_NEAR(w->Mean(w->y), hubY[i], 1e-4);
            EXPECT_NEAR(w->Mean(w->z), hubZ[i], 1e-4);
        }
        EXPECT_GT(g[right[i]].Mean(g[right[i]].x), 1);
        EXPECT_LT(g[left[i]].Mean(g[left[i]].x), -1);
    }
}

}  // namespace
