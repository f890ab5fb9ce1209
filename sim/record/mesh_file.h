// The host's text mesh files (Meshes/NAME.msh), read for drawing them elsewhere; written down
// in docs/mesh-format.md:
//
//   MSHX1
//   GROUPS n
//   then for each group 0 .. n-1, optionally
//     LABEL text                 a name for the group
//     MATERIAL r g b [FINISH]    its colour, 0 to 1 each; FINISH glow draws it unlit at full
//                                colour, glass draws it see-through
//   and then
//     GEOM nv nt
//     nv lines "x y z nx ny nz"  (vessel frame, metres; unit normal)
//     nt lines "i j k"           (vertex indices within the group, from 0)
//
// Blank lines and a carriage return before a line end are allowed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace record {

struct MeshGroup {
    std::string label;
    float color[3] = {0.6f, 0.6f, 0.6f};
    bool glow = false;
    bool glass = false;
    std::vector<float> vertices;    // 6 per vertex: x y z nx ny nz
    std::vector<uint32_t> indices;  // 3 per triangle
};

struct MeshData {
    std::vector<MeshGroup> groups;
};

// Limits of what a file may ask for, so that a damaged one cannot take the memory.
const size_t kMaxMeshGroups = 65536;
const size_t kMaxMeshVertices = 4u << 20;   // over all groups
const size_t kMaxMeshTriangles = 8u << 20;  // over all groups
// The longest mesh file read: room for the most vertices and triangles, written plainly.
const size_t kMaxMeshFileBytes = size_t{512} << 20;

// Reads a mesh file's text. False with "line N: reason" when it is not one.
bool ParseMeshFile(const std::string& text, MeshData* mesh, std::string* error);

}  // namespace record
