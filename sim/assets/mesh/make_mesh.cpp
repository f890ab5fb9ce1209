// Writes the KESTREX1 mesh VORLIX1 to the file given as the only argument, in the host's text
// mesh format:
//
//   MSHX1
//   GROUPS n
//   then for each group 0 .. n-1:
//   GEOM nv nt
//   nv vertex lines "x y z nx ny nz" (vessel frame, metres; unit normal)
//   nt triangle lines "i j k" (vertex indices within the group, counting from 0)
//
// A group may be empty ("GEOM 0 0"): the vehicle's animations address groups by index, so
// every index up to the highest animated one exists. The parts are boxes modelled at the pose
// of animation state 0, placed about the pivots that the animations use: hull, tracks, turret
// about (0, 1.976, -0.837), gun pointing forward from (0, 2.503, -0.837), laser beam at the
// gun's muzzle, drive levers at the driver's place, the hatch hinged at (0, 0.911, 1.248) and
// sixteen wheels at their hubs. Numbers are written with four decimals, so the file is the
// same on every machine.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Vertex {
    double x, y, z, nx, ny, nz;
};
struct Triangle {
    int i, j, k;
};
struct Group {
    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
};

// An axis-aligned box from (x0, y0, z0) to (x1, y1, z1): four vertices per face with the face's
// normal, two triangles per face, wound counter-clockwise seen from outside.
void AddBox(Group& g, double x0, double y0, double z0, double x1, double y1, double z1) {
    struct Face {
        double nx, ny, nz;
        double corners[4][3];
    };
    const Face faces[6] = {
        {1, 0, 0, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}},
        {-1, 0, 0, {{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}}},
        {0, 1, 0, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}},
        {0, -1, 0, {{x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}}},
        {0, 0, 1, {{x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}}},
        {0, 0, -1, {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}},
    };
    for (const Face& f : faces) {
        const int base = static_cast<int>(g.vertices.size());
        for (const auto& c : f.corners) {
            g.vertices.push_back({c[0], c[1], c[2], f.nx, f.ny, f.nz});
        }
        g.triangles.push_back({base, base + 1, base + 2});
        g.triangles.push_back({base, base + 2, base + 3});
    }
}

// A box centred on (cx, cy, cz) with half extents (hx, hy, hz).
void AddCentredBox(Group& g, double cx, double cy, double cz, double hx, double hy, double hz) {
    AddBox(g, cx - hx, cy - hy, cz - hz, cx + hx, cy + hy, cz + hz);
}

const int GROUP_COUNT = 154;

// Wheel hubs (wheels 1 to 8) and their mesh groups on the right and left side.
const double wheelY[8] = {-1.382, -1.413, -1.965, -1.965, -1.965, -1.965, -1.965, -1.967};
const double wheelZ[8] = {-3.904, 4.531, 3.434, 2.282, 1.02, -0.238, -1.476, -2.667};
const int wheelRight[8] = {93, 115, 114, 113, 112, 111, 110, 109};
const int wheelLeft[8] = {95, 102, 108, 107, 106, 105, 104, 103};
const double wheelX = 1.5;

std::vector<Group> BuildMesh() {
    std::vector<Group> groups(GROUP_COUNT);

    // Hull and the two track covers.
    AddBox(groups[0], -1.2, -1.6, -4.2, 1.2, 0.9, 4.6);
    AddBox(groups[1], 1.25, -1.1, -4.3, 1.75, -0.8, 4.9);
    AddBox(groups[2], -1.75, -1.1, -4.3, -1.25, -0.8, 4.9);

    // Turret about its vertical axis through (0, 1.976, -0.837), with its cupola.
    AddBox(groups[15], -1.0, 0.9, -2.2, 1.0, 2.3, 0.5);
    AddCentredBox(groups[116], 0.45, 2.45, -1.4, 0.3, 0.15, 0.3);

    // Gun: mantlet at the trunnion (0, 2.503, -0.837) and the barrel pointing forward (+z).
    AddCentredBox(groups[138], 0, 2.503, -0.2, 0.3, 0.25, 0.35);
    AddBox(groups[11], -0.1, 2.403, 0.15, 0.1, 2.603, 3.3);

    // Laser beam at the muzzle; its animation shifts it 2 m forward along the gun.
    AddBox(groups[146], -0.04, 2.463, 3.0, 0.04, 2.543, 3.35);

    // Drive levers at the driver's place, hinged at y -0.605, z 2.904: sticks and knobs.
    AddBox(groups[81], -0.722, -0.605, 2.884, -0.682, -0.105, 2.924);
    AddCentredBox(groups[147], -0.702, -0.085, 2.904, 0.04, 0.04, 0.04);
    AddBox(groups[82], -0.432, -0.605, 2.884, -0.392, -0.105, 2.924);
    AddCentredBox(groups[148], -0.412, -0.085, 2.904, 0.04, 0.04, 0.04);

    // Hatch on the hull top, hinged across x at (0, 0.911, 1.248), and its handle.
    AddBox(groups[153], -0.5, 0.9, 1.248, 0.5, 0.96, 2.3);
    AddCentredBox(groups[152], 0, 1.0, 2.1, 0.15, 0.04, 0.04);

    // Wheels: the two idlers (wheels 1 and 2) are smaller than the road wheels.
    for (int i = 0; i < 8; ++i) {
        const double r = (i < 2) ? 0.5 : 0.6;
        AddCentredBox(groups[wheelRight[i]], wheelX, wheelY[i], wheelZ[i], 0.2, r, r);
        AddCentredBox(groups[wheelLeft[i]], -wheelX, wheelY[i], wheelZ[i], 0.2, r, r);
    }
    return groups;
}

bool WriteMesh(const std::string& path, const std::vector<Group>& groups) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f, "MSHX1\nGROUPS %d\n", static_cast<int>(groups.size()));
    for (const Group& g : groups) {
        std::fprintf(f, "GEOM %d %d\n", static_cast<int>(g.vertices.size()),
                     static_cast<int>(g.triangles.size()));
        for (const Vertex& v : g.vertices) {
            std::fprintf(f, "%.4f %.4f %.4f %.4f %.4f %.4f\n", v.x, v.y, v.z, v.nx, v.ny, v.nz);
        }
        for (const Triangle& t : g.triangles) {
            std::fprintf(f, "%d %d %d\n", t.i, t.j, t.k);
        }
    }
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.msh\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    std::error_code ec;
    if (out.has_parent_path()) {
        std::filesystem::create_directories(out.parent_path(), ec);
        if (ec) {
            std::fprintf(stderr, "%s: cannot create folder: %s\n", out.parent_path().c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    if (!WriteMesh(out.string(), BuildMesh())) {
        std::fprintf(stderr, "%s: cannot write the mesh\n", out.c_str());
        return 1;
    }
    return 0;
}
