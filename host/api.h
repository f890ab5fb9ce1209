// The host's global operations ("oapi"), implemented by the host.
#pragma once

#include "types.h"

class VESSEL;

// Focus, vessels and names
OBJHANDLE oapiGetFocusObject();
OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel);                 // returns the previous focus
bool oapiGetFocusShipAirspeedVector(VECTOR3* speedvec);          // focus vessel's own frame
UINT oapiGetVesselCount();
OBJHANDLE oapiGetVesselByIndex(int index);                       // null when out of range
VESSEL* oapiGetVesselInterface(OBJHANDLE hVessel);               // null for no live vessel
void oapiGetObjectName(OBJHANDLE hObj, char* name, int n);       // at most n-1 characters
void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos);
OBJHANDLE oapiCreateVessel(const char* name, const char* classname, const VESSELSTATUS& status);
bool oapiDeleteVessel(OBJHANDLE hVessel, OBJHANDLE hAlternativeCameraTarget = nullptr);
double oapiGetEmptyMass(OBJHANDLE hVessel);
void oapiSetEmptyMass(OBJHANDLE hVessel, double mass);

// Simulation
double oapiGetSimStep();        // length of the last step, s
double oapiRand();              // uniform in [0, 1]
char* oapiDebugString();        // the debug line, OAPI_DEBUG_CAPACITY bytes with the terminator
MESHHANDLE oapiLoadMeshGlobal(const char* fname);

// Capacity of the debug line, terminator included.
const int OAPI_DEBUG_CAPACITY = 512;

// Scenario files
bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line);    // false at the end of the block
void oapiWriteScenario_string(FILEHANDLE scn, const char* item, const char* string);

// A build date such as "Apr 25 2006" as the integer yymmdd (60425).
int Date2Int(const char* date);
