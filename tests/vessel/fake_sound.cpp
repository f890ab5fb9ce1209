// A recording fake of the sound add-on's library, installed as a test root's plugin. It hands
// out sound id 3 and records the play and stop requests, and apart from them the wave loads and
// option settings; what it answers when asked whether a wave plays is set by the test.
#include <cstdio>
#include <string>

#include "host/host.h"

namespace {
std::string calls;
std::string setUp;  // wave loads and options
int playing = 0;

void Record(const std::string& text) {
    calls += text;
    calls += '\n';
}
}  // namespace

extern "C" {

DLLEXPORT const char* FakeSoundCalls() {
    return calls.c_str();
}
DLLEXPORT const char* FakeSoundSetUp() {
    return setUp.c_str();
}
DLLEXPORT void FakeSoundClear() {
    calls.clear();
}
DLLEXPORT void FakeSoundSetPlaying(int value) {
    playing = value;
}

DLLEXPORT int GetVesselSoundID3(OBJHANDLE) {
    return 3;
}
DLLEXPORT int LoadVesselWaveOBSound3(int id, int wave, const char* file, int type) {
    setUp += "load " + std::to_string(id) + " " + std::to_string(wave) + " " + file + " " +
             std::to_string(type) + "\n";
    return 1;
}
DLLEXPORT int PlayVesselWaveOBSound3(int id, int wave, int mode, int volume, int frequency) {
    char text[96];
    std::snprintf(text, sizeof text, "play %d %d %d %d %d", id, wave, mode, volume, frequency);
    Record(text);
    return 1;
}
DLLEXPORT int PlayVesselExclusiveWaveOBSound3(int, int, int, int, int) {
    return 0;
}
DLLEXPORT int StopVesselWave3(int id, int wave) {
    char text[48];
    std::snprintf(text, sizeof text, "stop %d %d", id, wave);
    Record(text);
    return 1;
}
DLLEXPORT int IsPlayingVesselWave3(int, int) {
    return playing;
}
DLLEXPORT int IsPlayingRadioVesselWave(int) {
    return 0;
}
DLLEXPORT int SoundOption3(int id, int option, int value) {
    setUp += "option " + std::to_string(id) + " " + std::to_string(option) + " " +
             std::to_string(value) + "\n";
    return 1;
}
DLLEXPORT int SetFrequency(int, int, int) {
    return 0;
}
DLLEXPORT int ReplaceStockOBSound3(int, const char*, int) {
    return 0;
}

}  // extern "C"
