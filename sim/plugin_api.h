// What the headless host offers the plugins it loads from the root's Modules/Plugin folder
// (the sound add-on stand-in). A plugin is not linked against the host: these names resolve
// at load time against the host library already in the process.
//
// A plugin may export, and the host then calls:
//   extern "C" void opcPostStep(double simt, double simdt, double mjd);  after every step
//   extern "C" void opcDeleteVessel(OBJHANDLE vessel);  when a vessel is deleted, while its
//                                                       handle is still valid
#pragma once

#include "host/types.h"

extern "C" {
// Reports an output event of the current world, without its time (as sim::EventSink::Emit).
void simEmit(const char* text);
// Reports a warning of the current world for standard error (as sim::EventSink::Warn).
void simWarn(const char* text);
// Tells a recording what a sound plugin did with wave `wave` of `vessel` (sim::SoundReport):
// action 0 loaded `file`, 1 started it (mode, volume, frequency), 2 a looping wave took a new
// volume or frequency, 3 stopped it (`reported` non-zero when an output event said so).
// Nothing is printed; without a recording it does nothing.
void simSound(OBJHANDLE vessel, int wave, int action, int mode, int volume, int frequency,
              int reported, const char* file);
// The current world's simulation time, s (0 without a world).
double simTime();
// The current world's root folder ("." without a world).
const char* simRoot();
}
