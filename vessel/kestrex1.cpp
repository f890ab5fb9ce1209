// KESTREX1 construction, physical definition, scenario state, focus and sound set-up.
#include "vessel/kestrex1.h"

#include "sound/sound_client.h"

// Sets a vessel up in stages and carries its state through scenarios. The constructor fills in
// start values and defines the animations; clbkSetClassCaps then gives the body, dock, tank,
// thrusters, crew and mesh, and clbkPostCreation connects the sound. Scenario lines are offered to
// the crew first and to the host's parser second, and losing focus blanks the debug line.
KESTREX1::KESTREX1(OBJHANDLE hVessel, int flightmodel)
    : VESSEL2(hVessel, flightmodel),
      hatchState(0),
      selectedSlot(0),
      ummuStatus(0),
      message{},
      turretCmd(1),
      thrusters{},
      groupPair{},
      engineOff(1),
      animTurret(0),
      animGun(0),
      animLaserBeam(0),
      animHatch(0),
      animWheelsLeft(0),
      animWheelsRight(0),
      animWheelsLeftReverse(0),
      animWheelsRightReverse(0),
      animLeverLeft(0),
      animLeverRight(0),
      soundId(-1),
      hatchPos(0.0),
      animRate(0.25),
      laserFiring(0.0),
      laserBeamOn(0.0),
      laserTimer(0.0),
      trackPos(0.0),
      rudderLevel(0.0),
      lastDriveForward(0.0),
      lastDriveBackward(0.0),
      leverLeftPos(0.5),
      leverRightPos(0.5),
      leverDrivePos(0.5),
      soundPitchFactor(KESTREX_SOUND_PITCH_FACTOR),
      turretPos(0.0),
      gunPos(0.0),
      gunCmd(0.0) {
    // Runs in the body, after the initialisers, because it replaces the zeroed animation numbers
    // with the ones the host hands out.
    DefineAnimations();
}

// The host has dropped this vessel's animations before it destroys the vessel, so the gun and
// beam transforms go with it.
KESTREX1::~KESTREX1() = default;

void KESTREX1::clbkSetClassCaps(FILEHANDLE /*cfg*/) {
    SetSize(11.0);
    SetEmptyMass(100.0);
    SetCW(0.3, 0.3, 0.6, 0.9);
    SetWingAspect(0.1);
    SetWingEffectiveness(0.1);
    SetCrossSections(_V(35.24, 47.96, 14.88));
    SetRotDrag(_V(0.1, 0.1, 0.1));
    // The two moment scales are set only for flight model 1 and above.
    if (GetFlightModel() >= 1) {
        SetPitchMomentScale(0.0001);
        SetBankMomentScale(0.0001);
    }
    SetPMI(_V(8.87, 9.06, 3.07));
    SetTrimScale(0.05);
    SetCameraOffset(_V(-0.589, 0.83, 2.15));
    // One point in front and two behind, all 2.58 below the origin. The "BTM" attachment below
    // uses the same height, so a change to one normally calls for the other.
    SetTouchdownPoints(_V(0, -2.58, 1.0), _V(-1.6, -2.58, -1.0), _V(1.6, -2.58, -1.0));

    DOCKHANDLE dock = CreateDock(_V(0, 1, 0), _V(0, 1, 0), _V(0, 0, -1));
    CreateAttachment(true, _V(0, -2.58, 0), _V(0, 1, 0), _V(0, 0, 1), "BTM", false);
    EnableTransponder(true);
    EnableIDS(dock, true);
    SetIDSChannel(dock, 8);

    PROPELLANT_HANDLE tank = CreatePropellantResource(300, -1, 1.0);

    // These two values make fuel use negligible: 90000 / 1.1e13 is about 8.2e-9 kg/s at full
    // thrust, so 300 kg would feed one thruster for over a thousand years.
    const double maxThrust = 90000;
    const double isp = 1.1e13;
    thrusters[0] = CreateThruster(_V(0, 0, -4.3), _V(0, 0, 1), maxThrust, tank, isp, 0, 101400);
    CreateThrusterGroup(&thrusters[0], 1, THGROUP_MAIN);
    thrusters[1] = CreateThruster(_V(0, 0, 4.3), _V(0, 0, -1), maxThrust, tank, isp, 0, 101400);
    CreateThrusterGroup(&thrusters[1], 1, THGROUP_RETRO);

    // Each yaw group pairs a forward push on one side with an equal backward push on the other, so
    // the forces cancel and only the turn remains. Yaw left uses 2 (right side, forward) and 5
    // (left side, backward); yaw right uses 3 and 4.
    thrusters[2] = CreateThruster(_V(1, 0, 1), _V(0, 0, 1), maxThrust, tank, isp, 0, 101400);
    thrusters[3] = CreateThruster(_V(-1, 0, 1), _V(0, 0, 1), maxThrust, tank, isp, 0, 101400);
    thrusters[4] = CreateThruster(_V(1, 0, -1), _V(0, 0, -1), maxThrust, tank, isp, 0, 101400);
    thrusters[5] = CreateThruster(_V(-1, 0, -1), _V(0, 0, -1), maxThrust, tank, isp, 0, 101400);
    groupPair[0] = thrusters[2];
    groupPair[1] = thrusters[5];
    CreateThrusterGroup(groupPair, 2, THGROUP_ATT_YAWLEFT);
    groupPair[0] = thrusters[3];
    groupPair[1] = thrusters[4];
    CreateThrusterGroup(groupPair, 2, THGROUP_ATT_YAWRIGHT);
    // The engine is off from construction: the thrusters are held at zero from the start, so
    // that a throttle applied before the first step moves nothing.
    UpdateThrust();

    SetUpCrew();

    // Cleared after SetUpCrew, so the message line starts empty whatever that call left in it.
    message[0] = '\0';

    MESHHANDLE mesh = oapiLoadMeshGlobal("VORLIX1");
    // The transforms in DefineAnimations address mesh 0, so this has to stay the first mesh added.
    UINT meshIndex = AddMesh(mesh);
    SetMeshVisibilityMode(meshIndex, MESHVIS_ALWAYS);
}

void KESTREX1::clbkSaveState(FILEHANDLE scn) {
    SaveDefaultState(scn);
    crew.SaveToScenario(scn);
}

void KESTREX1::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        // A result of 1 means the crew took the line; all others go to the host's parser, which
        // fills status. Without that hand-over the default state would not be restored.
        if (crew.LoadScenarioLine(line) != 1) {
            ParseScenarioLineEx(line, status);
        }
    }
}

void KESTREX1::clbkPostCreation() {
    // Replaces the -1 from the constructor and must come first, as the wave and option calls below
    // need this id.
    soundId = ConnectToOrbiterSoundDLL3(GetHandle());
    LoadWave(soundId, 1, "Sound\\Vessel\\KESTREX\\Tank-go.wav", 4);
    LoadWave(soundId, 2, "Sound\\Vessel\\KESTREX\\Tank-start.wav", 4);
    LoadWave(soundId, 4, "Sound\\Vessel\\KESTREX\\LASER.wav", 4);
    const int options[] = {5, 6, 7, 1, 13, 14, 16, 17};
    for (int option : options) {
        SetOption(soundId, option, 0);
    }
}

void KESTREX1::clbkFocusChanged(bool getfocus, OBJHANDLE /*hNewVessel*/, OBJHANDLE /*hOldVessel*/) {
    // The debug line is shared by the whole simulator, so text left there would stay on screen
    // after focus moves away. Gaining focus changes nothing.
    if (!getfocus) {
        char* line = oapiDebugString();
        if (line != nullptr) {
            line[0] = '\0';
        }
    }
}
