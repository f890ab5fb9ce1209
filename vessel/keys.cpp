// The key handler of KESTREX1: one table of the vehicle's keys; keys not in it go to the crew.
#include "sound/sound_client.h"
#include "vessel/kestrex1.h"

// A key joins the vehicle's commands with one entry here (and its handler).
const KESTREX1::KeyBinding KESTREX1::keyTable[] = {
    {OAPI_KEY_7, &KESTREX1::KeyTurretFalling}, {OAPI_KEY_8, &KESTREX1::KeyTurretRising},
    {OAPI_KEY_5, &KESTREX1::KeyGunRaise},      {OAPI_KEY_6, &KESTREX1::KeyGunLower},
    {OAPI_KEY_K, &KESTREX1::KeyEngineStart},   {OAPI_KEY_W, &KESTREX1::KeyLaserFire},
};
const int KESTREX1::keyTableSize = sizeof(keyTable) / sizeof(keyTable[0]);

// Releases do nothing; every listed key is consumed whatever its outcome. The keyboard state
// is not consulted, so modifiers make no difference.
int KESTREX1::clbkConsumeBufferedKey(DWORD key, bool down, char* /*kstate*/) {
    if (!down) {
        return 0;
    }
    for (const KeyBinding& binding : keyTable) {
        if (binding.key == key) {
            (this->*binding.handler)();
            return 1;
        }
    }
    return ConsumeCrewKey(key) == 1 ? 1 : 0;
}

// Turret: start turning with falling state, or stop if it already does.
void KESTREX1::KeyTurretFalling() {
    if (turretCmd == 0 || turretCmd == 1) {
        turretCmd = 2;
    } else if (turretCmd == 2) {
        turretCmd = 1;
    }
}

// Turret: start turning with rising state, or stop if it already does.
void KESTREX1::KeyTurretRising() {
    if (turretCmd == 0) {
        turretCmd = 1;
    } else if (turretCmd == 1 || turretCmd == 2) {
        turretCmd = 0;
    }
}

// Gun: start raising, or stop if it already does.
void KESTREX1::KeyGunRaise() {
    if (gunCmd == 0 || gunCmd == 2) {
        gunCmd = 1;
    } else if (gunCmd == 1) {
        gunCmd = 0;
    }
}

// Gun: start lowering, or stop if it already does.
void KESTREX1::KeyGunLower() {
    if (gunCmd == 0 || gunCmd == 1) {
        gunCmd = 2;
    } else if (gunCmd == 2) {
        gunCmd = 0;
    }
}

// The engine can only be started, once.
void KESTREX1::KeyEngineStart() {
    if (engineOff == 1) {
        PlayWave(soundId, 2, 0, 255, 22100);
        engineOff = 0;
    }
}

// A shot in progress keeps its timer: the sound replays, the shot is not lengthened.
void KESTREX1::KeyLaserFire() {
    laserFiring = 1;
    PlayWave(soundId, 4, 0, 255, 0);
}
