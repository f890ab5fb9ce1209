// A recording fake of the sound add-on's library, built in variants that lack chosen names:
// FAKE_WITHOUT_SET_FREQUENCY, FAKE_WITHOUT_SOUND_ID. No variant has "GetVersionOBSound3".
// Every forwarded call is appended to a text that the test reads through FakeSoundCalls().
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/host.h"

namespace {

std::string calls;

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    calls += text;
    calls += '\n';
}

}  // namespace

// What the fake answers to every forwarded call, so a forwarded result differs from a refusal.
#define FAKE_RESULT 5
// The sound id the fake hands out.
#define FAKE_SOUND_ID 7

extern "C" {

DLLEXPORT const char* FakeSoundCalls() {
    return calls.c_str();
}

DLLEXPORT int LoadVesselWaveOBSound3(int id, int wave, const char* file, int type) {
    Record("load %d %d %s %d", id, wave, file, type);
    return FAKE_RESULT;
}
DLLEXPORT int PlayVesselWaveOBSound3(int id, int wave, int mode, int volume, int frequency) {
    Record("play %d %d %d %d %d", id, wave, mode, volume, frequency);
    return FAKE_RESULT;
}
DLLEXPORT int PlayVesselExclusiveWaveOBSound3(int, int, int, int, int) {
    return 0;
}
DLLEXPORT int StopVesselWave3(int id, int wave) {
    Record("stop %d %d", id, wave);
    return FAKE_RESULT;
}
DLLEXPORT int IsPlayingVesselWave3(int id, int wave) {
    Record("playing %d %d", id, wave);
    return FAKE_RESULT;
}
DLLEXPORT int IsPlayingRadioVesselWave(int) {
    return 0;
}
DLLEXPORT int SoundOption3(int id, int option, int value) {
    Record("option %d %d %d", id, option, value);
    return FAKE_RESULT;
}
#ifndef FAKE_WITHOUT_SET_FREQUENCY
DLLEXPORT int SetFrequency(int, int, int) {
    return 0;
}
#endif
#ifndef FAKE_WITHOUT_SOUND_ID
DLLEXPORT int GetVesselSoundID3(OBJHANDLE vessel) {
    Record("id %p", static_cast<void*>(vessel));
    return FAKE_SOUND_ID;
}
#endif
DLLEXPORT int ReplaceStockOBSound3(int, const char*, int) {
    return 0;
}

}  // extern "C"
