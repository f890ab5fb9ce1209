// Host value types and opaque handles that a vessel module is written against.
#pragma once

#include <cstdint>

struct VECTOR3 {
    double x, y, z;
};

inline VECTOR3 _V(double x, double y, double z) { return VECTOR3{x, y, z}; }

// Row-major 3x3 matrix: m12 is row 1, column 2.
struct MATRIX3 {
    double m11, m12, m13;
    double m21, m22, m23;
    double m31, m32, m33;
};

// 32 bits everywhere; on Windows the very type that <windows.h> declares.
#if defined(_WIN32)
typedef unsigned long DWORD;
#else
typedef uint32_t DWORD;
#endif
typedef uint32_t UINT;

// Opaque handles: the host owns what they point at; a module only passes them back.
typedef struct HostObject_* OBJHANDLE;
typedef struct HostThruster_* THRUSTER_HANDLE;
typedef struct HostThrusterGroup_* THGROUP_HANDLE;
typedef struct HostPropellant_* PROPELLANT_HANDLE;
typedef struct HostDock_* DOCKHANDLE;
typedef struct HostAttachment_* ATTACHMENTHANDLE;
typedef struct HostMesh_* MESHHANDLE;
typedef struct HostAnimComponent_* ANIMATIONCOMPONENT_HANDLE;
typedef struct HostScenarioFile_* FILEHANDLE;
typedef void* VISHANDLE;

// Thruster group types, numbered as the host numbers them.
enum THGROUP_TYPE {
    THGROUP_MAIN = 0,
    THGROUP_RETRO = 1,
    THGROUP_HOVER = 2,
    THGROUP_ATT_PITCHUP = 3,
    THGROUP_ATT_PITCHDOWN = 4,
    THGROUP_ATT_YAWLEFT = 5,
    THGROUP_ATT_YAWRIGHT = 6,
    THGROUP_ATT_BANKLEFT = 7,
    THGROUP_ATT_BANKRIGHT = 8,
    THGROUP_ATT_RIGHT = 9,
    THGROUP_ATT_LEFT = 10,
    THGROUP_ATT_UP = 11,
    THGROUP_ATT_DOWN = 12,
    THGROUP_ATT_FORWARD = 13,
    THGROUP_ATT_BACK = 14,
    THGROUP_USER = 0x40
};

// Aerodynamic control surfaces.
enum AIRCTRL_TYPE {
    AIRCTRL_ELEVATOR = 0,
    AIRCTRL_RUDDER = 1,
    AIRCTRL_AILERON = 2,
    AIRCTRL_FLAP = 3,
    AIRCTRL_ELEVATORTRIM = 4,
    AIRCTRL_RUDDERTRIM = 5
};

// Mesh visibility modes for VESSEL::SetMeshVisibilityMode.
const int MESHVIS_NEVER = 0x00;
const int MESHVIS_EXTERNAL = 0x01;
const int MESHVIS_COCKPIT = 0x02;
const int MESHVIS_ALWAYS = MESHVIS_EXTERNAL | MESHVIS_COCKPIT;

// A vessel's state as the host hands it over when creating a vessel.
// Positions and velocities are relative to the reference body (here the surface frame).
struct VESSELSTATUS {
    VECTOR3 rpos;      // position, m
    VECTOR3 rvel;      // velocity, m/s
    VECTOR3 vrot;      // angular velocity in the vessel frame, rad/s
    VECTOR3 arot;      // orientation as three angles, rad (see VESSEL::GetRotationMatrix)
    double fuel;       // propellant level of the first tank, 0..1
    double eng_main;   // main engine level, 0..1 (negative: retro)
    double eng_hovr;   // hover engine level, 0..1
    OBJHANDLE rbody;   // reference body (none: the surface)
    OBJHANDLE base;    // surface base when landed (unused)
    int port;          // docking port when docked (unused)
    int status;        // 0 free flight, 1 landed
    VECTOR3 vdata[10];
    double fdata[10];
    DWORD flag[10];
};

// Animation component transforms. The host keeps the pointers it is given: a transform,
// and the group list it names, must stay valid while any vessel's animation uses it.
class MGROUP_TRANSFORM {
public:
    enum TYPE { NULLTRANSFORM, ROTATE, TRANSLATE, SCALE };
    MGROUP_TRANSFORM() : mesh(0), grp(nullptr), ngrp(0) {}
    MGROUP_TRANSFORM(UINT mesh_, UINT* grp_, UINT ngrp_) : mesh(mesh_), grp(grp_), ngrp(ngrp_) {}
    virtual ~MGROUP_TRANSFORM() {}
    virtual TYPE Type() const { return NULLTRANSFORM; }
    UINT mesh;
    UINT* grp;
    UINT ngrp;
};

class MGROUP_ROTATE : public MGROUP_TRANSFORM {
public:
    MGROUP_ROTATE(UINT mesh_, UINT* grp_, UINT ngrp_, const VECTOR3& ref_, const VECTOR3& axis_,
                  float angle_)
        : MGROUP_TRANSFORM(mesh_, grp_, ngrp_), ref(ref_), axis(axis_), angle(angle_) {}
    TYPE Type() const override { return ROTATE; }
    VECTOR3 ref;   // a point on the axis, vessel frame
    VECTOR3 axis;  // the axis direction
    float angle;   // radians, reached at the end of the component's state range
};

class MGROUP_TRANSLATE : public MGROUP_TRANSFORM {
public:
    MGROUP_TRANSLATE(UINT mesh_, UINT* grp_, UINT ngrp_, const VECTOR3& shift_)
        : MGROUP_TRANSFORM(mesh_, grp_, ngrp_), shift(shift_) {}
    TYPE Type() const override { return TRANSLATE; }
    VECTOR3 shift;  // reached at the end of the component's state range
};
