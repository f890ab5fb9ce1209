// The host's vessel interface. VESSEL's operations are implemented by the host; VESSEL2 adds
// the callbacks that the host calls on a vessel module's class.
#pragma once

#include "types.h"

class VESSEL {
public:
    VESSEL(OBJHANDLE hVessel, int fmodel = 1);
    virtual ~VESSEL();

    // Identity and state
    OBJHANDLE GetHandle() const;
    const char* GetName() const;
    const char* GetClassNameA() const;
    int GetFlightModel() const;
    double GetAirspeed() const;
    bool GetHorizonAirspeedVector(VECTOR3& v) const;
    double GetControlSurfaceLevel(AIRCTRL_TYPE type) const;
    bool GroundContact() const;
    void GetStatus(VESSELSTATUS& status) const;
    void GetAngularVel(VECTOR3& avel) const;
    void GetRotationMatrix(MATRIX3& R) const;
    void SetRotationMatrix(const MATRIX3& R) const;
    void Local2Rel(const VECTOR3& local, VECTOR3& rel) const;
    void GlobalRot(const VECTOR3& rloc, VECTOR3& rglob) const;
    void Global2Local(const VECTOR3& glob, VECTOR3& local) const;

    // Physical definition
    void SetSize(double size) const;
    void SetEmptyMass(double m) const;
    double GetEmptyMass() const;
    void SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const;
    void SetWingAspect(double aspect) const;
    void SetWingEffectiveness(double eff) const;
    void SetCrossSections(const VECTOR3& cs) const;
    void SetRotDrag(const VECTOR3& rd) const;
    void SetPitchMomentScale(double scale) const;
    void SetBankMomentScale(double scale) const;
    void SetPMI(const VECTOR3& pmi) const;
    void SetTrimScale(double scale) const;
    void SetCameraOffset(const VECTOR3& co) const;
    void SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const;
    void EnableTransponder(bool enable) const;

    // Propellant, thrusters and groups
    PROPELLANT_HANDLE CreatePropellantResource(double maxmass, double mass = -1.0,
                                               double efficiency = 1.0) const;
    THRUSTER_HANDLE CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                   PROPELLANT_HANDLE hp = nullptr, double isp1 = 0.0,
                                   double isp2 = 0.0, double pref = 101400.0) const;
    THGROUP_HANDLE CreateThrusterGroup(THRUSTER_HANDLE* th, int nthrust,
                                       THGROUP_TYPE type) const;
    double GetThrusterLevel(THRUSTER_HANDLE th) const;
    void SetThrusterLevel(THRUSTER_HANDLE th, double level) const;
    void SetThrusterMax0(THRUSTER_HANDLE th, double maxth0) const;
    void SetThrusterGroupLevel(THGROUP_TYPE type, double level) const;
    void AddForce(const VECTOR3& F, const VECTOR3& r) const;

    // Meshes and animations
    UINT AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs = nullptr) const;
    void SetMeshVisibilityMode(UINT idx, int mode) const;
    UINT CreateAnimation(double initial_state) const;
    ANIMATIONCOMPONENT_HANDLE AddAnimationComponent(UINT anim, double state0, double state1,
                                                    MGROUP_TRANSFORM* trans,
                                                    ANIMATIONCOMPONENT_HANDLE parent = nullptr) const;
    bool SetAnimation(UINT anim, double state) const;

    // Docking ports
    DOCKHANDLE CreateDock(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const;
    UINT DockCount() const;
    DOCKHANDLE GetDockHandle(UINT n) const;
    OBJHANDLE GetDockStatus(DOCKHANDLE dock) const;
    void EnableIDS(DOCKHANDLE dock, bool enable) const;
    void SetIDSChannel(DOCKHANDLE dock, int ch) const;

    // Attachment points: toparent true for points by which this vessel hangs on a parent,
    // false for points that take children.
    ATTACHMENTHANDLE CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir,
                                      const VECTOR3& rot, const char* id,
                                      bool loose = false) const;
    void SetAttachmentParams(ATTACHMENTHANDLE attachment, const VECTOR3& pos, const VECTOR3& dir,
                             const VECTOR3& rot) const;
    void GetAttachmentParams(ATTACHMENTHANDLE attachment, VECTOR3& pos, VECTOR3& dir,
                             VECTOR3& rot) const;
    UINT AttachmentCount(bool toparent) const;
    ATTACHMENTHANDLE GetAttachmentHandle(bool toparent, UINT i) const;
    const char* GetAttachmentId(ATTACHMENTHANDLE attachment) const;

    // Scenario state: a line the module does not take goes to the host's parser.
    void ParseScenarioLineEx(char* line, void* status) const;
    void SaveDefaultState(FILEHANDLE scn) const;

private:
    OBJHANDLE hObj_;
    int fmodel_;
};

// Callbacks the host calls on a vessel. Each default does nothing, except that a vessel
// which does not handle its state lets the host save and read its default lines.
class VESSEL2 : public VESSEL {
public:
    VESSEL2(OBJHANDLE hVessel, int fmodel = 1) : VESSEL(hVessel, fmodel) {}
    virtual void clbkSetClassCaps(FILEHANDLE /*cfg*/) {}
    virtual void clbkSaveState(FILEHANDLE scn) { SaveDefaultState(scn); }
    virtual void clbkLoadStateEx(FILEHANDLE scn, void* status);
    virtual void clbkPostCreation() {}
    virtual void clbkFocusChanged(bool /*getfocus*/, OBJHANDLE /*hNewVessel*/,
                                  OBJHANDLE /*hOldVessel*/) {}
    virtual void clbkPreStep(double /*simt*/, double /*simdt*/, double /*mjd*/) {}
    virtual void clbkPostStep(double /*simt*/, double /*simdt*/, double /*mjd*/) {}
    virtual void clbkVisualCreated(VISHANDLE /*vis*/, int /*refcount*/) {}
    virtual void clbkVisualDestroyed(VISHANDLE /*vis*/, int /*refcount*/) {}
    virtual int clbkConsumeBufferedKey(DWORD /*key*/, bool /*down*/, char* /*kstate*/) {
        return 0;
    }
};
