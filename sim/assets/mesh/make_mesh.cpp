// Writes the meshes of a root into the folder given as the only argument, in the host's text
// mesh format (docs/mesh-format.md; read back by sim/record/mesh_file.h):
//
//   VORLIX1.msh        the KESTREX1 tracked vehicle
//   UMmuAstronaut.msh  the astronaut stand-in: a figure in a spacesuit
//
// The vehicle's animations address groups by index, so every index up to the highest animated
// one exists (unused ones empty, "GEOM 0 0"), and each moving part is modelled at the pose of
// animation state 0 about the pivot its animation turns it on: the turret about its vertical
// axis through (0, 1.976, -0.837), the gun about its trunnion (0, 2.503, -0.837) pointing
// forward, the laser beam inside the barrel (its animation pushes it 2 m out of the muzzle),
// the two drive levers on their pivot line y -0.605, z 2.904 in the driver's well (seen through
// its glass roof), the hatch hinged across x at (0, 0.911, 1.248) over the well, and sixteen
// wheels on their axles, each with a cross on its face so that it is seen to turn. The tracks
// run round the wheels, their lower run on the ground plane of the touchdown points (y -2.58).
//
// Faces are flat: every face has vertices of its own with the face's normal, and its triangles
// are wound so that (b - a) x (c - a) points out of the solid. Numbers are written with four
// decimals, so the files are the same on every machine.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct P {
    double x, y, z;
};
P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P operator*(P a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(P a, P b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct Vertex {
    P p, n;
};
struct Group {
    std::string label;
    double r = 0.6, g = 0.6, b = 0.6;
    const char* finish = "";  // "", "glow" or "glass"
    std::vector<Vertex> vertices;
    std::vector<int> indices;
};

const double kPi = 3.14159265358979323846;

// One flat convex face, turned so that its normal points along `outward`.
void AddFace(Group& g, std::vector<P> poly, P outward) {
    // Newell's normal: along (b - a) x (c - a) for a counter-clockwise polygon.
    P n{0, 0, 0};
    for (size_t i = 0; i < poly.size(); ++i) {
        const P a = poly[i], b = poly[(i + 1) % poly.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    const double length = std::sqrt(Dot(n, n));
    if (length < 1e-12) return;
    n = n * (1.0 / length);
    if (Dot(n, outward) < 0) {
        std::vector<P> reversed(poly.rbegin(), poly.rend());
        poly.swap(reversed);
        n = n * -1.0;
    }
    const int base = static_cast<int>(g.vertices.size());
    for (const P& p : poly) g.vertices.push_back({p, n});
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
        g.indices.insert(g.indices.end(),
                         {base, base + static_cast<int>(i), base + static_cast<int>(i) + 1});
    }
}

// A convex solid given by its faces; each face is turned away from the solid's centre.
void AddSolid(Group& g, const std::vector<std::vector<P>>& faces) {
    P centre{0, 0, 0};
    size_t count = 0;
    for (const auto& f : faces) {
        for (const P& p : f) {
            centre = centre + p;
            ++count;
        }
    }
    centre = centre * (1.0 / static_cast<double>(count));
    for (const auto& f : faces) {
        P mid{0, 0, 0};
        for (const P& p : f) mid = mid + p;
        AddFace(g, f, mid * (1.0 / static_cast<double>(f.size())) - centre);
    }
}

// A prism between two convex outlines with the same number of corners (a box, a frustum, a
// wedge): caps at both ends and a quad for every side.
void AddPrism(Group& g, const std::vector<P>& a, const std::vector<P>& b) {
    std::vector<std::vector<P>> faces = {a, b};
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t j = (i + 1) % a.size();
        faces.push_back({a[i], a[j], b[j], b[i]});
    }
    AddSolid(g, faces);
}

// A profile in the (z, y) side plane, extruded across x from x0 to x1.
void AddSideProfile(Group& g, const std::vector<std::pair<double, double>>& zy, double x0,
                    double x1) {
    std::vector<P> a, b;
    for (const auto& [z, y] : zy) {
        a.push_back({x0, y, z});
        b.push_back({x1, y, z});
    }
    AddPrism(g, a, b);
}

void AddBox(Group& g, double x0, double y0, double z0, double x1, double y1, double z1) {
    AddSideProfile(g, {{z0, y0}, {z1, y0}, {z1, y1}, {z0, y1}}, x0, x1);
}

// A round part: `segments` corners about an axis ('x', 'y' or 'z') through `centre`, from -half
// to +half along it, radius r0 at the low end and r1 at the high end.
void AddRound(Group& g, char axis, P centre, double r0, double r1, double half, int segments) {
    std::vector<P> a, b;
    for (int i = 0; i < segments; ++i) {
        const double t = 2 * kPi * (i + 0.5) / segments;
        const double u = std::cos(t), v = std::sin(t);
        if (axis == 'x') {
            a.push_back(centre + P{-half, u * r0, v * r0});
            b.push_back(centre + P{half, u * r1, v * r1});
        } else if (axis == 'y') {
            a.push_back(centre + P{u * r0, -half, v * r0});
            b.push_back(centre + P{u * r1, half, v * r1});
        } else {
            a.push_back(centre + P{u * r0, v * r0, -half});
            b.push_back(centre + P{u * r1, v * r1, half});
        }
    }
    AddPrism(g, a, b);
}

// The convex hull (counter-clockwise) of points of the (z, y) plane.
std::vector<std::pair<double, double>> Hull(std::vector<std::pair<double, double>> pts) {
    std::sort(pts.begin(), pts.end());
    std::vector<std::pair<double, double>> h(2 * pts.size());
    auto cross = [](const auto& o, const auto& a, const auto& b) {
        return (a.first - o.first) * (b.second - o.second) -
               (a.second - o.second) * (b.first - o.first);
    };
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 1e-12) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 1e-12) --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    return h;
}

// Wheel hubs (wheels 1 to 8: the rear idler, the front idler, six road wheels) and their
// groups on the right (+x) and left (-x) side.
const double kWheelY[8] = {-1.382, -1.413, -1.965, -1.965, -1.965, -1.965, -1.965, -1.967};
const double kWheelZ[8] = {-3.904, 4.531, 3.434, 2.282, 1.02, -0.238, -1.476, -2.667};
const int kWheelRight[8] = {93, 115, 114, 113, 112, 111, 110, 109};
const int kWheelLeft[8] = {95, 102, 108, 107, 106, 105, 104, 103};
const double kGround = -2.58;  // the touchdown points' height
const double kTrack = 0.1;     // track thickness
const double kWheelX = 2.2;    // wheel centre, each side
const double kWheelHalf = 0.26;
const double kIdlerRadius = 0.45;
// The lowest hub (wheel 8) sets the road wheels' radius: the track touches the ground there.
const double kRoadRadius = -kGround + kWheelY[7] - kTrack;
const double kDeck = 0.91;  // top of the hull

double WheelRadius(int i) {
    return i < 2 ? kIdlerRadius : kRoadRadius;
}

void AddWheel(Group& g, double x, double y, double z, double r) {
    const P hub{x, y, z};
    AddRound(g, 'x', hub, r, r, kWheelHalf, 16);
    // A cross standing out of both faces shows the wheel turning.
    const double face = kWheelHalf + 0.04, bar = 0.07, reach = r * 0.8;
    AddBox(g, x - face, y - reach, z - bar, x + face, y + reach, z + bar);
    AddBox(g, x - face, y - bar, z - reach, x + face, y + bar, z + reach);
}

// The track of one side: a belt of segments round the hull of the wheels' outlines.
void AddTrack(Group& g, double x0, double x1) {
    std::vector<std::pair<double, double>> outline;
    for (int i = 0; i < 8; ++i) {
        const double r = WheelRadius(i) + kTrack;
        for (int k = 0; k < 24; ++k) {
            const double t = 2 * kPi * k / 24;
            outline.push_back({kWheelZ[i] + r * std::cos(t), kWheelY[i] + r * std::sin(t)});
        }
    }
    const auto hull = Hull(outline);
    // The loop's centre, to offset the inner face of each segment towards it.
    double cz = 0, cy = 0;
    for (const auto& [z, y] : hull) {
        cz += z;
        cy += y;
    }
    cz /= static_cast<double>(hull.size());
    cy /= static_cast<double>(hull.size());
    for (size_t i = 0; i < hull.size(); ++i) {
        const auto a = hull[i], b = hull[(i + 1) % hull.size()];
        double dz = b.first - a.first, dy = b.second - a.second;
        const double length = std::sqrt(dz * dz + dy * dy);
        if (length < 1e-6) continue;
        // The inward normal of the edge (the hull runs counter-clockwise).
        double nz = -dy / length, ny = dz / length;
        if (nz * (cz - a.first) + ny * (cy - a.second) < 0) {
            nz = -nz;
            ny = -ny;
        }
        AddSideProfile(g,
                       {a,
                        b,
                        {b.first + nz * kTrack, b.second + ny * kTrack},
                        {a.first + nz * kTrack, a.second + ny * kTrack}},
                       x0, x1);
    }
}

// Gives a group its label, colour and finish.
Group& Paint(Group& group, const char* label, double r, double g, double b,
             const char* finish = "") {
    group.label = label;
    group.r = r;
    group.g = g;
    group.b = b;
    group.finish = finish;
    return group;
}

const int kGroupCount = 154;

std::vector<Group> BuildVehicle() {
    std::vector<Group> groups(kGroupCount);
    auto paint = [&](int i, const char* label, double r, double g, double b,
                     const char* finish = "") -> Group& {
        return Paint(groups[static_cast<size_t>(i)], label, r, g, b, finish);
    };
    const double hull[3] = {0.56, 0.54, 0.40};
    const double dark[3] = {0.16, 0.16, 0.15};

    // Lower hull between the tracks, with a sloped nose and tail.
    AddSideProfile(
        paint(0, "lower hull", 0.46, 0.45, 0.34),
        {{-4.3, -1.5}, {-4.0, -1.9}, {4.3, -1.9}, {4.8, -1.3}, {4.8, -0.65}, {-4.3, -0.65}}, -1.85,
        1.85);
    // Tracks round the wheels.
    AddTrack(paint(1, "right track", dark[0], dark[1], dark[2]), kWheelX - 0.3, kWheelX + 0.3);
    AddTrack(paint(2, "left track", dark[0], dark[1], dark[2]), -kWheelX - 0.3, -kWheelX + 0.3);

    // Upper hull over the tracks, open over the driver's well (x -1.25..0.25, z 1.25..3.35),
    // which has the hatch over its rear and a glass roof over its front.
    Group& upper = paint(3, "upper hull", hull[0], hull[1], hull[2]);
    AddBox(upper, -2.6, -0.65, -4.45, 2.6, kDeck, 1.25);
    AddBox(upper, -2.6, -0.65, 1.25, -1.25, kDeck, 3.35);
    AddBox(upper, 0.25, -0.65, 1.25, 2.6, kDeck, 3.35);
    AddSideProfile(paint(4, "glacis", hull[0], hull[1], hull[2]),
                   {{3.35, -0.65}, {5.05, -0.65}, {5.05, -0.35}, {3.35, kDeck}}, -2.6, 2.6);
    AddBox(paint(5, "driver's glass", 0.55, 0.75, 0.85, "glass"), -1.25, kDeck - 0.04, 2.3, 0.25,
           kDeck, 3.35);
    AddBox(paint(6, "driver's seat", 0.3, 0.22, 0.15), -0.85, -0.65, 1.45, -0.3, -0.25, 2.0);
    // Headlights and the rear exhausts.
    Group& lights = paint(7, "headlights", 1.0, 0.95, 0.7, "glow");
    AddBox(lights, 1.7, 0.45, 3.9, 2.2, 0.7, 4.12);
    AddBox(lights, -2.2, 0.45, 3.9, -1.7, 0.7, 4.12);
    Group& exhaust = paint(8, "exhausts", 0.22, 0.2, 0.19);
    AddRound(exhaust, 'y', {1.6, 1.25, -3.9}, 0.14, 0.12, 0.35, 10);
    AddRound(exhaust, 'y', {-1.6, 1.25, -3.9}, 0.14, 0.12, 0.35, 10);
    AddBox(paint(9, "engine deck", 0.42, 0.41, 0.31), -1.5, kDeck, -4.2, 1.5, kDeck + 0.08, -2.7);

    // Turret about its vertical axis through (0, 1.976, -0.837), with a cupola on top.
    const P turretAxis{0, 0, -0.837};
    AddRound(paint(15, "turret", 0.62, 0.6, 0.45), 'y', turretAxis + P{0, 1.6, 0}, 1.7, 1.35, 0.69,
             8);
    AddRound(paint(116, "cupola", 0.5, 0.49, 0.37), 'y', P{0.7, 2.45, -1.55}, 0.38, 0.33, 0.17, 10);

    // Gun on its trunnion (0, 2.503, -0.837): the mantlet round the pivot and the barrel
    // forward along +z; the laser beam rests inside the barrel.
    const double trunnionY = 2.503, trunnionZ = -0.837;
    AddBox(paint(138, "mantlet", 0.38, 0.37, 0.29), -0.4, trunnionY - 0.26, trunnionZ - 0.45, 0.4,
           trunnionY + 0.26, trunnionZ + 0.45);
    Group& barrel = paint(11, "gun barrel", 0.24, 0.24, 0.23);
    AddRound(barrel, 'z', {0, trunnionY, 1.35}, 0.13, 0.13, 1.75, 12);  // z -0.4 .. 3.1
    AddRound(barrel, 'z', {0, trunnionY, 3.25}, 0.18, 0.18, 0.15, 12);  // muzzle, to 3.4
    AddRound(paint(146, "laser beam", 1.0, 0.2, 0.12, "glow"), 'z', {0, trunnionY, 1.45}, 0.045,
             0.045, 1.9, 8);  // z -0.45 .. 3.35: 2 m on, from the muzzle to 5.35

    // Drive levers on their pivot line y -0.605, z 2.904: sticks and knobs.
    for (const auto& [stick, knob, x] : {std::tuple<int, int, double>{81, 147, -0.702},
                                         std::tuple<int, int, double>{82, 148, -0.412}}) {
        const bool left = stick == 81;
        AddBox(paint(stick, left ? "left lever" : "right lever", 0.1, 0.1, 0.1), x - 0.025, -0.605,
               2.904 - 0.025, x + 0.025, 0.1, 2.904 + 0.025);
        AddRound(paint(knob, left ? "left lever knob" : "right lever knob", 0.85, 0.12, 0.1), 'y',
                 {x, 0.15, 2.904}, 0.055, 0.055, 0.06, 8);
    }

    // Hatch over the driver's well, hinged across x at (0, 0.911, 1.248): opening lifts its
    // front edge.
    AddBox(paint(153, "hatch", 0.64, 0.62, 0.47), -0.7, 0.911, 1.248, 0.7, 0.971, 2.3);
    AddBox(paint(152, "hatch handle", 0.85, 0.75, 0.2), -0.2, 0.971, 2.05, 0.2, 1.021, 2.13);

    // Wheels: the two idlers smaller than the six road wheels.
    for (int i = 0; i < 8; ++i) {
        const double r = WheelRadius(i);
        AddWheel(paint(kWheelRight[i], "right wheel", 0.36, 0.36, 0.34), kWheelX, kWheelY[i],
                 kWheelZ[i], r);
        AddWheel(paint(kWheelLeft[i], "left wheel", 0.36, 0.36, 0.34), -kWheelX, kWheelY[i],
                 kWheelZ[i], r);
    }
    return groups;
}

// The astronaut: its origin 0.9 m above the soles, facing +z.
std::vector<Group> BuildAstronaut() {
    std::vector<Group> groups(3);
    Group& suit = Paint(groups[0], "suit", 0.92, 0.92, 0.92);
    AddBox(suit, -0.2, -0.82, -0.1, -0.04, -0.05, 0.1);  // legs
    AddBox(suit, 0.04, -0.82, -0.1, 0.2, -0.05, 0.1);
    AddBox(suit, -0.25, -0.05, -0.13, 0.25, 0.5, 0.13);    // body
    AddBox(suit, -0.36, -0.05, -0.08, -0.26, 0.45, 0.08);  // arms
    AddBox(suit, 0.26, -0.05, -0.08, 0.36, 0.45, 0.08);
    AddRound(suit, 'y', {0, 0.7, 0}, 0.16, 0.14, 0.17, 12);  // helmet
    Group& visor = Paint(groups[1], "visor", 0.95, 0.72, 0.2, "glow");
    AddBox(visor, -0.11, 0.62, 0.12, 0.11, 0.78, 0.16);
    Group& pack = Paint(groups[2], "backpack and boots", 0.45, 0.47, 0.5);
    AddBox(pack, -0.2, 0.0, -0.3, 0.2, 0.45, -0.13);
    AddBox(pack, -0.21, -0.9, -0.12, -0.03, -0.82, 0.14);
    AddBox(pack, 0.03, -0.9, -0.12, 0.21, -0.82, 0.14);
    return groups;
}

double Clean(double v) {
    return std::fabs(v) < 5e-5 ? 0.0 : v;  // no "-0.0000"
}

bool WriteMesh(const std::filesystem::path& path, const std::vector<Group>& groups) {
    std::FILE* f = std::fopen(path.u8string().c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "MSHX1\nGROUPS %d\n", static_cast<int>(groups.size()));
    for (const Group& g : groups) {
        if (!g.label.empty()) std::fprintf(f, "LABEL %s\n", g.label.c_str());
        if (!g.vertices.empty()) {
            std::fprintf(f, "MATERIAL %.4f %.4f %.4f%s%s\n", g.r, g.g, g.b, *g.finish ? " " : "",
                         g.finish);
        }
        std::fprintf(f, "GEOM %d %d\n", static_cast<int>(g.vertices.size()),
                     static_cast<int>(g.indices.size() / 3));
        for (const Vertex& v : g.vertices) {
            std::fprintf(f, "%.4f %.4f %.4f %.4f %.4f %.4f\n", Clean(v.p.x), Clean(v.p.y),
                         Clean(v.p.z), Clean(v.n.x), Clean(v.n.y), Clean(v.n.z));
        }
        for (size_t i = 0; i < g.indices.size(); i += 3) {
            std::fprintf(f, "%d %d %d\n", g.indices[i], g.indices[i + 1], g.indices[i + 2]);
        }
    }
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MESH-FOLDER\n", argv[0]);
        return 2;
    }
    // The folder as UTF-8 text (the Windows build runs with UTF-8 as its code page).
    const std::filesystem::path out = std::filesystem::u8path(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create folder: %s\n", out.u8string().c_str(),
                     ec.message().c_str());
        return 1;
    }
    const struct {
        const char* file;
        std::vector<Group> groups;
    } meshes[] = {{"VORLIX1.msh", BuildVehicle()}, {"UMmuAstronaut.msh", BuildAstronaut()}};
    for (const auto& m : meshes) {
        if (!WriteMesh(out / m.file, m.groups)) {
            std::fprintf(stderr, "%s: cannot write the mesh\n", (out / m.file).u8string().c_str());
            return 1;
        }
    }
    return 0;
}
