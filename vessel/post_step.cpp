// The per-step update of KESTREX1: crash test, message line, speed brake, running gear, drive
// levers, hatch, turret, gun, laser shot, engine sound and thrust.
#include <cstring>
#include <limits>

#include "sound/sound_client.h"
#include "vessel/kestrex1.h"

namespace {

const char* const crashText = "Oooh no ! Crash - All crew aboard killed";

// Truncation toward zero, held within the range of int (a value beyond it would be undefined).
int TruncateToInt(double value) {
    if (value != value) {
        return 0;
    }
    const int highest = std::numeric_limits<int>::max();
    const int lowest = std::numeric_limits<int>::min();
    if (value >= static_cast<double>(highest)) {
        return highest;
    }
    if (value <= static_cast<double>(lowest)) {
        return lowest;
    }
    return static_cast<int>(value);
}

// Upper ends of the sixteen 0.025-long intervals of a shot; the beam shows in the even ones.
const double beamIntervalEnds[16] = {0.025, 0.05, 0.075, 0.1, 0.125, 0.15, 0.175, 0.2,
                                     0.225, 0.25, 0.275, 0.3, 0.325, 0.35, 0.375, 0.4};

}  // namespace

void KESTREX1::clbkPostStep(double /*simt*/, double simdt, double /*mjd*/) {
    ReportArrivals();

    if (GroundContact()) {
        VECTOR3 horizon = {0, 0, 0};
        GetHorizonAirspeedVector(horizon);
        if (horizon.y < -3) {
            KillCrew();
            std::strcpy(MessageBuffer(), crashText);
        }
    }

    if (GetHandle() == oapiGetFocusObject()) {
        char* line = oapiDebugString();
        if (line != nullptr) {
            size_t length = strnlen(message, MESSAGE_LINE_SIZE - 1);
            if (length > static_cast<size_t>(OAPI_DEBUG_CAPACITY - 1)) {
                length = OAPI_DEBUG_CAPACITY - 1;
            }
            std::memcpy(line, message, length);
            line[length] = '\0';
        }
    }

    double speed = GetAirspeed();
    rudderLevel = GetControlSurfaceLevel(AIRCTRL_RUDDER);
    VECTOR3 focusAirspeed = {0, 0, 0};
    if (!oapiGetFocusShipAirspeedVector(&focusAirspeed)) {
        focusAirspeed = _V(0, 0, 0);
    }

    if (GroundContact() && GetAirspeed() > 13 && focusAirspeed.z > 0) {
        AddForce(_V(0, 0, -9000), _V(0, 0, 0));
    }
    if (GroundContact() && GetAirspeed() > 13 && focusAirspeed.z < 0) {
        AddForce(_V(0, 0, 9000), _V(0, 0, 0));
    }

    UpdateRunningGear(speed);
    UpdateDriveLevers();
    UpdateSteeringLevers();

    const double d = animRate * simdt;
    if (hatchState == 2 || hatchState == 3) {
        UpdateHatch(d);
    }
    UpdateTurret(d);
    UpdateGun(d);
    if (laserFiring == 1) {
        UpdateLaser(d);
    }
    if (engineOff == 0) {
        UpdateEngineSound(speed);
    }
    UpdateThrust();
}

// Wheels roll by the speed while driving straight or coasting, and in opposite senses while
// steering. The speed is held at 55 for the wheels and, from then on, for the engine sound.
void KESTREX1::UpdateRunningGear(double& speed) {
    const double rudder = rudderLevel;

    if (GetThrusterLevel(thrusters[0]) > 0 && rudder == 0) {
        if (trackPos > 1) trackPos = 0;
        if (speed > 0.15) {
            if (speed > 55) speed = 55;
            trackPos = trackPos + speed / 300;
            SetAnimation(animWheelsRight, trackPos);
            SetAnimation(animWheelsLeft, trackPos);
            lastDriveForward = 1;
            lastDriveBackward = 0;
        }
    }

    if (GetThrusterLevel(thrusters[1]) > 0 && rudder == 0) {
        if (trackPos < 0) trackPos = 1;
        if (speed > 0.15) {
            if (speed > 55) speed = 55;
            trackPos = trackPos - speed / 300;
            SetAnimation(animWheelsRight, trackPos);
            SetAnimation(animWheelsLeft, trackPos);
            lastDriveForward = 0;
            lastDriveBackward = 1;
        }
    }

    if (GetThrusterLevel(thrusters[0]) == 0 && GetThrusterLevel(thrusters[1]) == 0 &&
        speed > 0.15 && rudder == 0) {
        if (lastDriveForward == 0 && lastDriveBackward == 1) {
            if (trackPos < 0) trackPos = 1;
            if (speed > 55) speed = 55;
            trackPos = trackPos - speed / 300;
            SetAnimation(animWheelsRight, trackPos);
            SetAnimation(animWheelsLeft, trackPos);
        } else if (lastDriveForward == 1 && lastDriveBackward == 0) {
            if (trackPos > 1) trackPos = 0;
            if (speed > 55) speed = 55;
            trackPos = trackPos + speed / 300;
            SetAnimation(animWheelsRight, trackPos);
            SetAnimation(animWheelsLeft, trackPos);
        }
    }

    if (rudder < -0.15 || rudder > 0.15) {
        if (trackPos < 0) trackPos = 1;
        if (speed > 55) speed = 55;
        trackPos = trackPos - (speed / 100 + 0.01);
        if (speed == 0) trackPos = 1;
        if (rudder < -0.15) {
            SetAnimation(animWheelsRightReverse, trackPos);
            SetAnimation(animWheelsLeft, trackPos);
        } else {
            SetAnimation(animWheelsRight, trackPos);
            SetAnimation(animWheelsLeftReverse, trackPos);
        }
    }
}

void KESTREX1::SetBothLevers(double state) {
    SetAnimation(animLeverLeft, state);
    SetAnimation(animLeverRight, state);
}

// Both levers together while driving straight: pushed by forward drive, pulled by reverse
// drive, back to neutral otherwise.
void KESTREX1::UpdateDriveLevers() {
    if (rudderLevel != 0) return;

    if (GetThrusterLevel(thrusters[0]) > 0) {
        leverDrivePos = leverDrivePos - 0.01;
        if (leverDrivePos < 0.25) leverDrivePos = 0.25;
        SetBothLevers(leverDrivePos);
    }
    if (GetThrusterLevel(thrusters[0]) == 0 && leverDrivePos < 0.5) {
        leverDrivePos = leverDrivePos + 0.01;
        if (leverDrivePos > 0.5) leverDrivePos = 0.5;
        SetBothLevers(leverDrivePos);
    }
    if (GetThrusterLevel(thrusters[0]) == 0 && GetThrusterLevel(thrusters[1]) == 0 &&
        leverDrivePos == 0.5) {
        SetBothLevers(0.5);
    }
    if (GetThrusterLevel(thrusters[1]) > 0) {
        leverDrivePos = leverDrivePos + 0.01;
        if (leverDrivePos > 0.75) leverDrivePos = 0.75;
        SetBothLevers(leverDrivePos);
    }
    if (GetThrusterLevel(thrusters[1]) == 0 && leverDrivePos > 0.5) {
        leverDrivePos = leverDrivePos - 0.01;
        if (leverDrivePos < 0.5) leverDrivePos = 0.5;
        SetBothLevers(leverDrivePos);
    }
}

// The levers apart while steering, back to neutral when the rudder is released.
void KESTREX1::UpdateSteeringLevers() {
    const double rudder = rudderLevel;
    auto setLevers = [this]() {
        SetAnimation(animLeverLeft, leverLeftPos);
        SetAnimation(animLeverRight, leverRightPos);
    };

    if (rudder > 0) {
        leverDrivePos = 0.5;
        leverLeftPos = leverLeftPos - 0.05;
        if (leverLeftPos < 0) leverLeftPos = 0;
        leverRightPos = leverRightPos + 0.05;
        if (leverRightPos > 1) leverRightPos = 1;
        setLevers();
    }
    if (rudder == 0 && leverLeftPos < 0.5) {
        leverLeftPos = leverLeftPos + 0.05;
        if (leverLeftPos > 0.5) leverLeftPos = 0.5;
        leverRightPos = leverRightPos - 0.05;
        if (leverRightPos < 0.5) leverRightPos = 0.5;
        setLevers();
    }
    if (rudder < 0) {
        leverDrivePos = 0.5;
        leverLeftPos = leverLeftPos + 0.05;
        if (leverLeftPos > 1) leverLeftPos = 1;
        leverRightPos = leverRightPos - 0.05;
        if (leverRightPos < 0) leverRightPos = 0;
        setLevers();
    }
    if (rudder == 0 && leverLeftPos > 0.5) {
        leverLeftPos = leverLeftPos - 0.05;
        if (leverLeftPos < 0.5) leverLeftPos = 0.5;
        leverRightPos = leverRightPos + 0.05;
        if (leverRightPos > 0.5) leverRightPos = 0.5;
        setLevers();
    }
}

// Closing or opening; the state reports the end one step after the hatch reaches it.
void KESTREX1::UpdateHatch(double d) {
    if (hatchState == 2) {
        if (hatchPos > 0) {
            hatchPos = hatchPos - d;
            if (hatchPos < 0) hatchPos = 0;
        } else {
            hatchState = 0;
        }
    } else if (hatchState == 3) {
        if (hatchPos < 1) {
            hatchPos = hatchPos + d;
            if (hatchPos > 1) hatchPos = 1;
        } else {
            hatchState = 1;
        }
    }
    SetAnimation(animHatch, hatchPos);
}

// The turret turns without end: its state is wrapped into 0 to 1 before it moves.
void KESTREX1::UpdateTurret(double d) {
    if (turretPos > 1) {
        turretPos = turretPos - 1;
    } else if (turretPos < 0) {
        turretPos = turretPos + 1;
    }
    if (turretCmd == 0) {
        turretPos = turretPos + d;
    }
    if (turretCmd == 2) {
        turretPos = turretPos - d;
    }
    SetAnimation(animTurret, turretPos);
}

// The gun stops at its ends: its state is limited to 0 to 1 before it moves.
void KESTREX1::UpdateGun(double d) {
    if (gunPos > 1) {
        gunPos = 1;
    } else if (gunPos < 0) {
        gunPos = 0;
    }
    if (gunCmd == 1) {
        gunPos = gunPos + d;
    }
    if (gunCmd == 2) {
        gunPos = gunPos - d;
    }
    SetAnimation(animGun, gunPos);
}

// A shot blinks the beam eight times, by the timer's value at the start of the step.
void KESTREX1::UpdateLaser(double d) {
    const double t = laserTimer;
    double lower = 0;
    for (int i = 0; i < 16; ++i) {
        if (t > lower && t <= beamIntervalEnds[i]) {
            laserBeamOn = (i % 2 == 0) ? 1 : 0;
            break;
        }
        lower = beamIntervalEnds[i];
    }
    SetAnimation(animLaserBeam, laserBeamOn);

    laserTimer = laserTimer + d;
    if (laserTimer > 0.4) {
        laserTimer = 0;
        laserBeamOn = 0;
        SetAnimation(animLaserBeam, 0);
        laserFiring = 0;
    }
}

// The engine wave follows the speed in volume and pitch.
void KESTREX1::UpdateEngineSound(double speed) {
    double volume = 5 * speed + 190;
    if (volume >= 225) volume = 225;
    const double frequency = soundPitchFactor * speed + 11025;
    PlayWave(soundId, 1, 1, TruncateToInt(volume), TruncateToInt(frequency));
    if (IsPlaying(soundId, 1) == 0 && speed >= 0) {
        PlayWave(soundId, 1, 1, 190, 0);
    } else if (IsPlaying(soundId, 1) != 0 && speed < 0) {
        StopWave(soundId, 1);
    }
}

// Until the engine runs, every thruster is held at zero; then the maximum thrusts are restored.
void KESTREX1::UpdateThrust() {
    if (engineOff == 1) {
        SetThrusterGroupLevel(THGROUP_MAIN, 0);
        SetThrusterLevel(thrusters[0], 0);
        SetThrusterMax0(thrusters[0], 0);
        SetThrusterGroupLevel(THGROUP_RETRO, 0);
        SetThrusterLevel(thrusters[1], 0);
        SetThrusterMax0(thrusters[1], 0);
        for (int i = 2; i < 6; ++i) {
            SetThrusterLevel(thrusters[i], 0);
            SetThrusterMax0(thrusters[i], 0);
        }
    } else if (engineOff == 0) {
        SetThrusterMax0(thrusters[0], 9000);
        SetThrusterMax0(thrusters[1], 9000);
        for (int i = 2; i < 6; ++i) {
            SetThrusterMax0(thrusters[i], 90000);
        }
    }
}
