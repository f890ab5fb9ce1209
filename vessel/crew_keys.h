// The crew keys' table of spacesuit meshes by role, shared by every KESTREX1.
#pragma once

const int ROLE_MESH_ROWS = 17;
const int ROLE_FIELD = 5;
const int ROLE_MESH_FIELD = 25;

struct RoleMesh {
    char role[ROLE_FIELD];       // a crew member's role tag; row 0 is the member without one
    char mesh[ROLE_MESH_FIELD];  // the EVA astronaut's mesh for that role
};

extern const RoleMesh roleMeshTable[ROLE_MESH_ROWS];
