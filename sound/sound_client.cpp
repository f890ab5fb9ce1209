// The sound add-on connection: module-wide, shared by every vessel of the module. The add-on's
// library must already be loaded in the process; it is looked up by file name and its entry
// points resolved by exported name, never linked.
#include "sound/sound_client.h"

#include <cstdio>

#include "host/os.h"

namespace {

extern "C" {
typedef int (*LoadWaveFn)(int soundId, int wave, const char* file, int type);
typedef int (*PlayWaveFn)(int soundId, int wave, int mode, int volume, int frequency);
typedef int (*WaveFn)(int soundId, int wave);
typedef int (*OptionFn)(int soundId, int option, int value);
typedef int (*SoundIdFn)(OBJHANDLE vessel);
}

// The eleven entry points in the order they are resolved.
enum EntryPoint {
    kLoadWave,
    kPlayWave,
    kPlayExclusiveWave,
    kStopWave,
    kIsPlaying,
    kIsPlayingRadio,
    kSoundOption,
    kSetFrequency,
    kGetSoundId,
    kReplaceStockSound,
    kGetVersion,
    kEntryPointCount
};

const char* const kEntryPointNames[kEntryPointCount] = {
    "LoadVesselWaveOBSound3", "PlayVesselWaveOBSound3", "PlayVesselExclusiveWaveOBSound3",
    "StopVesselWave3",        "IsPlayingVesselWave3",   "IsPlayingRadioVesselWave",
    "SoundOption3",           "SetFrequency",           "GetVesselSoundID3",
    "ReplaceStockOBSound3",   "GetVersionOBSound3",
};

struct SoundClient {
    HMODULE soundLibrary = nullptr;
    FARPROC entryPoints[kEntryPointCount] = {};
    int soundLogBlocks = 0;
};

SoundClient client;

const char* const kLogFile = "OrbiterSound_Log.txt";
const int kMaxSoundId = 59;
const int kMaxWave = 60;
const int kMaxOption = 17;
// Once the count of written blocks has passed this, no more are written (at most 101 in a run
// of the module): the log stays small however often a run fails.
const int kMaxLogBlockIndex = 100;

// Through void (*)(), which converts to any function type without a warning (Windows's FARPROC
// has a result type of its own).
template <typename Fn>
Fn Entry(EntryPoint which) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(client.entryPoints[which]));
}

bool ValidId(int soundId) {
    return soundId >= 0 && soundId <= kMaxSoundId;
}
bool ValidWave(int wave) {
    return wave >= 1 && wave <= kMaxWave;
}

}  // namespace

void WriteSoundLog(const char* message, const char* detail) {
    if (client.soundLogBlocks > kMaxLogBlockIndex) return;

    FILE* file = osOpenFile(kLogFile, "r+t");
    if (!file) {
        file = osOpenFile(kLogFile, "w+t");
        if (file) fputs("Orbiter Sound Log Started\n*****************************\n\n", file);
    }
    if (file) fclose(file);

    // The log only serves diagnosis: when it cannot be opened the block is dropped.
    file = osOpenFile(kLogFile, "a+t");
    if (!file) return;
    fprintf(file, "%s\n", "--------------------------------------");
    if (message) fprintf(file, "%s\n", message);
    if (detail) fprintf(file, "%s\n", detail);
    ++client.soundLogBlocks;
    fclose(file);
}

int ConnectToOrbiterSoundDLL3(OBJHANDLE vessel) {
    if (!vessel) {
        WriteSoundLog(
            "ERR01= Vessel->ConnectToOrbiterSoundDLL3: A vessel passed a NULL handle to this "
            "function",
            "");
        return -1;
    }
    client.soundLibrary = GetModuleHandleA("OrbiterSound.dll");
    if (!client.soundLibrary) {
        WriteSoundLog(
            "ERR01= Vessel->ConnectToOrbiterSoundDLL3: Unable to connect to OrbiterSound 3.5 - "
            "not installed or activated",
            "");
        return -1;
    }
    for (int i = 0; i < kEntryPointCount; ++i) {
        client.entryPoints[i] = GetProcAddress(client.soundLibrary, kEntryPointNames[i]);
    }
    for (int i = 0; i < kEntryPointCount; ++i) {
        if (i == kGetSoundId || i == kGetVersion) continue;
        if (!client.entryPoints[i]) {
            WriteSoundLog(
                "ERR02= ConnectToOrbiterSoundDLL3: Unable to find routines missing "
                "OrbiterSound3.5 ?",
                "");
            return -1;
        }
    }
    SoundIdFn getSoundId = Entry<SoundIdFn>(kGetSoundId);
    if (!getSoundId) {
        WriteSoundLog("ERR03= unable to connect to GetMyID, Older OrbiterSound.dll ?", "");
        return -1;
    }
    return getSoundId(vessel);
}

int LoadWave(int soundId, int wave, const char* file, int type) {
    LoadWaveFn fn = Entry<LoadWaveFn>(kLoadWave);
    if (!fn || !ValidId(soundId) || !ValidWave(wave)) return 0;
    return fn(soundId, wave, file, type);
}

int PlayWave(int soundId, int wave, int mode, int volume, int frequency) {
    PlayWaveFn fn = Entry<PlayWaveFn>(kPlayWave);
    if (!fn || !ValidId(soundId) || !ValidWave(wave)) return 0;
    return fn(soundId, wave, mode, volume, frequency);
}

int StopWave(int soundId, int wave) {
    WaveFn fn = Entry<WaveFn>(kStopWave);
    if (!fn || !ValidId(soundId) || !ValidWave(wave)) return 0;
    return fn(soundId, wave);
}

int IsPlaying(int soundId, int wave) {
    WaveFn fn = Entry<WaveFn>(kIsPlaying);
    if (!fn || !ValidId(soundId) || !ValidWave(wave)) return 0;
    return fn(soundId, wave);
}

int SetOption(int soundId, int option, int value) {
    OptionFn fn = Entry<OptionFn>(kSoundOption);
    if (!fn || option < 1 || option > kMaxOption || !ValidId(soundId)) return 0;
    return fn(soundId, option, value);
}
