// The connection to the sound add-on's library, already loaded in the process, reached through
// entry points resolved by name. Module-wide; every wrapper refuses bad ids and wave numbers
// and does nothing without a connection.
#pragma once

#include "host/host.h"

// The vessel's sound id, or -1.
int ConnectToOrbiterSoundDLL3(OBJHANDLE vessel);
int LoadWave(int soundId, int wave, const char* file, int type);
int PlayWave(int soundId, int wave, int mode, int volume, int frequency);
int StopWave(int soundId, int wave);
int IsPlaying(int soundId, int wave);
int SetOption(int soundId, int option, int value);
// Appends one block to "OrbiterSound_Log.txt"; either text may be null.
void WriteSoundLog(const char* message, const char* detail);
