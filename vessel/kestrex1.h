// The KESTREX1 tracked ground vehicle: turret, elevating gun with a pulsed laser beam, hatch and
// airlock, two drive levers, animated running gear, thruster drive, engine sounds and a crew.
#pragma once

#include <memory>

#include "crew/crew_manager.h"
#include "host/host.h"

// The vessel's one-line text, shown on the host's debug line while the vessel has the focus.
const int MESSAGE_LINE_SIZE = 1004;

// Factor of the airspeed in the engine sound's frequency (11025 Hz at rest): the pitch rises
// audibly with speed, 14925 Hz at the braking speed of 13 m/s.
const double KESTREX_SOUND_PITCH_FACTOR = 300.0;

// Degree-to-radian factor of the animation angles.
const double KESTREX_RAD = 0.017453292519943278;

class KESTREX1 : public VESSEL2 {
public:
    KESTREX1(OBJHANDLE hVessel, int flightmodel);
    ~KESTREX1() override;
    KESTREX1(const KESTREX1&) = delete;
    KESTREX1& operator=(const KESTREX1&) = delete;

    // Host callbacks, in the order of their slots in VESSEL2.
    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override;
    void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    void clbkVisualCreated(VISHANDLE vis, int refcount) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;

    // The writable text of `message`: writers replace it whole.
    char* MessageBuffer() { return message; }

    // Crew hooks (defined with the crew code).
    // Crew set-up inside clbkSetClassCaps: crew client, airlock, seats, default crew.
    void SetUpCrew();
    // Crash reaction of the per-step update: every member aboard dies.
    void KillCrew();
    // Arrival report, first in the per-step update.
    void ReportArrivals();
    // A crew key pressed (never a release): 1 when it was a crew key and handled, else 0.
    int ConsumeCrewKey(DWORD key);
    // EVA or transfer of a member with the spacesuit mesh of the member's role.
    int EvaWithRoleMesh(const char* name);
    // Hatch command: closed or closing becomes opening, otherwise closing.
    void ToggleHatch();
    // The text of a departure that failed for a reason the crew client tells (a vessel of the
    // astronaut's name outside already, a hand-over file that cannot be written, a transfer
    // still waiting, a docked vessel's name too long); false, and nothing written, otherwise.
    bool WriteDepartureFailure(bool eject);

    // Data members, in this order.
    int hatchState;  // 0 closed, 1 open, 2 closing, 3 opening
    CrewManager crew;
    int selectedSlot;
    int ummuStatus;
    char message[MESSAGE_LINE_SIZE];
    std::unique_ptr<MGROUP_ROTATE> gunTransform;      // this vessel's own gun elevation
    std::unique_ptr<MGROUP_TRANSLATE> beamTransform;  // this vessel's own laser beam
    int turretCmd;                 // 0 turn with rising state, 1 stop, 2 turn with falling state
    THRUSTER_HANDLE thrusters[6];  // [0] forward, [1] reverse, [2]..[5] turning
    THRUSTER_HANDLE groupPair[2];
    int engineOff;
    UINT animTurret;
    UINT animGun;
    UINT animLaserBeam;
    UINT animHatch;
    UINT animWheelsLeft;
    UINT animWheelsRight;
    UINT animWheelsLeftReverse;
    UINT animWheelsRightReverse;
    UINT animLeverLeft;
    UINT animLeverRight;
    int soundId;
    double hatchPos;
    double animRate;
    double laserFiring;
    double laserBeamOn;
    double laserTimer;
    double trackPos;
    double rudderLevel;
    double lastDriveForward;
    double lastDriveBackward;
    double leverLeftPos;
    double leverRightPos;
    double leverDrivePos;
    double soundPitchFactor;
    double turretPos;
    double gunPos;
    double gunCmd;  // 0 stop, 1 raise the state, 2 lower the state

    // One entry of the key table: a key code and the member that carries it out.
    struct KeyBinding {
        DWORD key;
        void (KESTREX1::*handler)();
    };
    static const KeyBinding keyTable[];
    static const int keyTableSize;

private:
    void DefineAnimations();

    // Vehicle keys.
    void KeyTurretFalling();  // 7
    void KeyTurretRising();   // 8
    void KeyGunRaise();       // 5
    void KeyGunLower();       // 6
    void KeyEngineStart();    // K
    void KeyLaserFire();      // W

    // Steps of the per-step update.
    void UpdateRunningGear(double& speed);
    void UpdateDriveLevers();
    void UpdateSteeringLevers();
    void SetBothLevers(double state);
    void UpdateHatch(double d);
    void UpdateTurret(double d);
    void UpdateGun(double d);
    void UpdateLaser(double d);
    void UpdateEngineSound(double speed);
    void UpdateThrust();
};

// Transforms shared by every KESTREX1 of the module, built on the first construction and kept
// until the module is unloaded. Exposed so that tests can see that they are built only once.
struct KestrexSharedTransforms {
    MGROUP_ROTATE* turret;
    MGROUP_ROTATE* leverLeft;
    MGROUP_ROTATE* leverRight;
    MGROUP_ROTATE* hatch;
    MGROUP_ROTATE* wheels[32];  // right, left, right reverse, left reverse; wheels 1 to 8 each
};
const KestrexSharedTransforms& KestrexSharedAnimationTransforms();

extern "C" {
DLLEXPORT VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel);
DLLEXPORT void ovcExit(VESSEL* vessel);
DLLEXPORT int GetModuleVersion();
}
