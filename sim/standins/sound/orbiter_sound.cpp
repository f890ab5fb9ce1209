// Stand-in for the sound add-on: the library "OrbiterSound" with the add-on's eleven exported
// names. It plays nothing; it reports what it would play as output events of the world:
//   sound NAME play WAVE mode=M vol=V freq=F
//   sound NAME stop WAVE
// NAME is the vessel's name, WAVE the wave's file name exactly as it was loaded (for instance
// Sound\Vessel\KESTREX\Tank-go.wav).
//
// Sound ids: each live vessel that asks gets its own id, the lowest free one of 0..59, and the
// same id when it asks again; -1 once 60 live vessels hold one, with a warning that the vessel
// gets no sound. A deleted vessel's playing waves stop, each with its stop line (before the
// vessel's "deleted" line), and its id becomes free again.
//
// Waves 1..60 per id. Loading checks that the file exists in the root and is a PCM wave file,
// and takes its duration from the header; a file that is missing or no PCM wave file is
// refused with a warning naming it. Mode 0 plays once: every request reports a play and
// (re)starts the wave, which stops by itself after its duration in simulation time. Mode 1
// loops: a request reports a play only when the wave was not looping already (a later request
// just takes the new volume and frequency), and the wave plays until it is stopped. Other modes
// are refused.
//
// Beside the output lines it tells a recording (simSound) every load, play, stop and change of
// a looping wave's volume or frequency.
//
// Per-step work is bounded by the ids in use and the one-shot waves playing: fixed arrays, no
// maps, no allocation.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"
#include "sim/plugin_api.h"

namespace {

const int kSoundIds = 60;
const int kWaves = 60;    // wave numbers 1..60
const int kOptions = 17;  // option numbers 1..17
const int kModeOnce = 0;
const int kModeLoop = 1;
// Times within this margin count as reached, so a wave ends in the step its duration runs out
// despite rounding of the step clock.
const double kTimeEpsilon = 1e-6;

struct Wave {
    bool loaded = false;
    std::string file;
    double duration = 0;
    bool playing = false;
    bool looping = false;
    double endTime = 0;
    int volume = 0;
    int frequency = 0;
};

struct Voice {
    bool used = false;
    OBJHANDLE vessel = nullptr;
    char name[256] = {};
    int options[kOptions + 1] = {};
    Wave waves[kWaves + 1];
};

Voice voices[kSoundIds];

// One-shot waves that are playing, so a step only looks at those.
struct ActiveShot {
    int id;
    int wave;
};
ActiveShot activeShots[kSoundIds * kWaves];
int activeShotCount = 0;

void AddShot(int id, int wave) {
    activeShots[activeShotCount++] = ActiveShot{id, wave};
}

void RemoveShot(int id, int wave) {
    for (int i = 0; i < activeShotCount; ++i) {
        if (activeShots[i].id == id && activeShots[i].wave == wave) {
            activeShots[i] = activeShots[--activeShotCount];
            return;
        }
    }
}

void Report(const Voice& voice, const char* what, const Wave& wave, bool withParameters, int mode) {
    std::string line = "sound ";
    line += voice.name;
    line += ' ';
    line += what;
    line += ' ';
    line += wave.file;
    if (withParameters) {
        char tail[96];
        snprintf(tail, sizeof tail, " mode=%d vol=%d freq=%d", mode, wave.volume, wave.frequency);
        line += tail;
    }
    simEmit(line.c_str());
}

// What a recording is told beside the output lines (sim/plugin_api.h).
enum RecordAction { kRecordLoad = 0, kRecordPlay = 1, kRecordLevel = 2, kRecordStop = 3 };
void Record(const Voice& voice, int number, RecordAction action, int mode, bool reported) {
    const Wave& wave = voice.waves[number];
    // Only a load needs the file's name.
    simSound(voice.vessel, number, action, mode, wave.volume, wave.frequency, reported ? 1 : 0,
             action == kRecordLoad ? wave.file.c_str() : nullptr);
}

// Ends a wave; with `report` an output line says so.
void Halt(int id, int number, bool report) {
    Wave& wave = voices[id].waves[number];
    if (!wave.playing) return;
    if (!wave.looping) RemoveShot(id, number);
    wave.playing = false;
    wave.looping = false;
    if (report) Report(voices[id], "stop", wave, false, 0);
    Record(voices[id], number, kRecordStop, 0, report);
}

// Frees an id; with `report` each wave still playing says that it stops.
void Release(int id, bool report) {
    for (int w = 1; w <= kWaves; ++w) Halt(id, w, report);
    voices[id] = Voice();
}

void Warn(const std::string& text) {
    simWarn(("sound: " + text).c_str());
}

std::string NameOf(OBJHANDLE vessel) {
    char name[256] = {};
    oapiGetObjectName(vessel, name, int(sizeof name));
    return name;
}

Voice* VoiceOf(int id) {
    if (id < 0 || id >= kSoundIds || !voices[id].used) return nullptr;
    return &voices[id];
}

Wave* WaveOf(int id, int number) {
    Voice* voice = VoiceOf(id);
    if (!voice || number < 1 || number > kWaves) return nullptr;
    return &voice->waves[number];
}

uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The duration of a PCM wave file in seconds, or a negative value when the file is not one:
// a RIFF/WAVE header, a consistent "fmt " chunk before the "data" chunk, and all of the data
// present.
double WaveDuration(FILE* file) {
    if (fseek(file, 0, SEEK_END) != 0) return -1;
    long size = ftell(file);
    if (size < 12 || fseek(file, 0, SEEK_SET) != 0) return -1;
    unsigned char riff[12];
    if (fread(riff, 1, 12, file) != 12) return -1;
    if (memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0) return -1;

    long pos = 12;
    uint32_t byteRate = 0;
    while (pos + 8 <= size) {
        unsigned char header[8];
        if (fseek(file, pos, SEEK_SET) != 0 || fread(header, 1, 8, file) != 8) return -1;
        uint32_t chunkSize = Le32(header + 4);
        pos += 8;
        if (chunkSize > uint32_t(size - pos)) return -1;
        if (memcmp(header, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (chunkSize < 16 || fread(fmt, 1, 16, file) != 16) return -1;
            uint16_t format = Le16(fmt), channels = Le16(fmt + 2), blockAlign = Le16(fmt + 12),
                     bits = Le16(fmt + 14);
            uint32_t rate = Le32(fmt + 4);
            byteRate = Le32(fmt + 8);
            bool bitsOk = bits == 8 || bits == 16 || bits == 24 || bits == 32;
            if (format != 1 || channels == 0 || rate == 0 || !bitsOk ||
                blockAlign != channels * (bits / 8) || byteRate != rate * blockAlign) {
                return -1;
            }
        } else if (memcmp(header, "data", 4) == 0) {
            if (byteRate == 0) return -1;
            return double(chunkSize) / double(byteRate);
        }
        pos += long(chunkSize) + long(chunkSize & 1);
    }
    return -1;
}

}  // namespace

extern "C" {

DLLEXPORT int GetVesselSoundID3(OBJHANDLE vessel) {
    if (!vessel || !oapiGetVesselInterface(vessel)) return -1;
    int freeId = -1;
    for (int id = 0; id < kSoundIds; ++id) {
        Voice& voice = voices[id];
        if (voice.used && voice.vessel == vessel) return id;
        // The host reports deletions; this also lets go of vessels of a world that has ended.
        if (voice.used && !oapiGetVesselInterface(voice.vessel)) Release(id, false);
        if (!voice.used && freeId < 0) freeId = id;
    }
    if (freeId < 0) {
        Warn(NameOf(vessel) + " gets no sound: all " + std::to_string(kSoundIds) +
             " sound ids are taken");
        return -1;
    }
    Voice& voice = voices[freeId];
    voice.used = true;
    voice.vessel = vessel;
    oapiGetObjectName(vessel, voice.name, int(sizeof voice.name));
    return freeId;
}

DLLEXPORT int LoadVesselWaveOBSound3(int id, int number, const char* fileName, int type) {
    Wave* wave = WaveOf(id, number);
    if (!wave || !fileName) return 0;
    FILE* file = osOpenFile(fileName, "rb");
    if (!file) {
        Warn(std::string(voices[id].name) + " gets no wave " + std::to_string(number) + ": " +
             fileName + " is not in the root");
        return 0;
    }
    double duration = WaveDuration(file);
    fclose(file);
    if (duration < 0) {
        Warn(std::string(voices[id].name) + " gets no wave " + std::to_string(number) + ": " +
             fileName + " is not a PCM wave file");
        return 0;
    }
    Halt(id, number, true);
    wave->loaded = true;
    wave->file = fileName;
    wave->duration = duration;
    Record(voices[id], number, kRecordLoad, 0, false);
    return 1;
}

DLLEXPORT int PlayVesselWaveOBSound3(int id, int number, int mode, int volume, int frequency) {
    Wave* wave = WaveOf(id, number);
    if (!wave || !wave->loaded || (mode != kModeOnce && mode != kModeLoop)) return 0;
    const bool changed = wave->volume != volume || wave->frequency != frequency;
    wave->volume = volume;
    wave->frequency = frequency;
    if (mode == kModeLoop) {
        if (wave->playing && wave->looping) {
            if (changed) Record(voices[id], number, kRecordLevel, mode, false);
            return 1;
        }
        if (wave->playing) RemoveShot(id, number);
        wave->playing = true;
        wave->looping = true;
    } else {
        if (!wave->playing || wave->looping) AddShot(id, number);
        wave->playing = true;
        wave->looping = false;
        wave->endTime = simTime() + wave->duration;
    }
    Report(voices[id], "play", *wave, true, mode);
    Record(voices[id], number, kRecordPlay, mode, true);
    return 1;
}

// Plays a wave once, stopping the vessel's other waves first.
DLLEXPORT int PlayVesselExclusiveWaveOBSound3(int id, int number, int mode, int volume,
                                              int frequency) {
    if (!WaveOf(id, number)) return 0;
    for (int w = 1; w <= kWaves; ++w) {
        if (w != number) Halt(id, w, true);
    }
    return PlayVesselWaveOBSound3(id, number, mode, volume, frequency);
}

DLLEXPORT int StopVesselWave3(int id, int number) {
    if (!WaveOf(id, number)) return 0;
    Halt(id, number, true);
    return 1;
}

DLLEXPORT int IsPlayingVesselWave3(int id, int number) {
    Wave* wave = WaveOf(id, number);
    return wave && wave->playing ? 1 : 0;
}

// The stand-in has no radio channel: nothing plays on it.
DLLEXPORT int IsPlayingRadioVesselWave(int id) {
    return 0;
}

DLLEXPORT int SoundOption3(int id, int option, int value) {
    Voice* voice = VoiceOf(id);
    if (!voice || option < 1 || option > kOptions) return 0;
    voice->options[option] = value;
    return 1;
}

// Changes a playing wave's frequency without a new play report.
DLLEXPORT int SetFrequency(int id, int number, int frequency) {
    Wave* wave = WaveOf(id, number);
    if (!wave || !wave->loaded) return 0;
    const bool changed = wave->frequency != frequency;
    wave->frequency = frequency;
    if (changed && wave->playing && wave->looping) {
        Record(voices[id], number, kRecordLevel, kModeLoop, false);
    }
    return 1;
}

// The stand-in has no stock sounds to replace.
DLLEXPORT int ReplaceStockOBSound3(int id, const char* fileName, int which) {
    return 0;
}

// Version 3.5.
DLLEXPORT int GetVersionOBSound3() {
    return 35;
}

// Ends the one-shot waves whose time is up.
DLLEXPORT void opcPostStep(double simt, double simdt, double mjd) {
    // The same clock as the one that timed the start.
    const double now = simTime();
    for (int i = 0; i < activeShotCount;) {
        ActiveShot shot = activeShots[i];
        Wave& wave = voices[shot.id].waves[shot.wave];
        if (wave.endTime <= now + kTimeEpsilon) {
            Halt(shot.id, shot.wave, true);  // takes the entry out of the list
        } else {
            ++i;
        }
    }
}

// A deleted vessel's waves stop, each saying so, and its id becomes free.
DLLEXPORT void opcDeleteVessel(OBJHANDLE vessel) {
    for (int id = 0; id < kSoundIds; ++id) {
        if (voices[id].used && voices[id].vessel == vessel) Release(id, true);
    }
}

}  // extern "C"
