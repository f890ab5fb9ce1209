// The per-vessel record behind the "UMmu" attachment point: the airlock channel that astronaut
// vessels and other crewed vessels read, the arrival poll and the spawning of astronauts.
#pragma once

#include "crew/spawn_results.h"
#include "host/host.h"

const int LINK_TABLE_SIZE = 100;
const int ARRIVED_NAME_LEN = 40;

// 1 when the astronaut add-on's installation mark exists, else -999.
int IsUmmuInstalled();
// The installed add-on version from its version file, or -1.0.
float GetInstalledUmmuVersion();

class UmmuLink {
public:
    int Init(OBJHANDLE handle);
    int DefineAirlock(int state, float xMin, float xMax, float yMin, float yMax, float zMin,
                      float zMax);
    int SetAirlockState(int state);
    int GetAirlockState();
    int SetChangeMark(int value);
    int SetFreeSeats(int value);
    int ReadDockedFreeSeats(int port);
    void SetEjectFlag(int value) { ejectFlag = value; }
    void SetForceEva(int value) { forceEva = value; }

    // Leaving the vessel (EVA, ejection, transfer).
    int SpawnAstronaut(const char* displayName, int age, int level, int pulse, int weight,
                       const char* mesh, const VECTOR3* position, const VECTOR3* rotation,
                       const VECTOR3* velocity);
    void ApplySpawnRotation(const VECTOR3& angles, OBJHANDLE vessel);

    // Arrivals.
    int PollArrivals();
    void GetArrivedName(char* buffer, int length) const;
    int GetArrivedAge() const { return arrivedAge; }
    int GetArrivedPulse() const { return arrivedPulse; }
    int GetArrivedWeight() const { return arrivedWeight; }
    OBJHANDLE GetArrivedVessel() const { return arrivedVessel; }

    int dockIndex = 0;
    VESSEL* vessel = nullptr;
    double pollTimer = 0.0;
    OBJHANDLE vesselHandle = nullptr;
    ATTACHMENTHANDLE attachment = nullptr;
    int forceEva = 0;
    OBJHANDLE arrivedVessel = nullptr;
    int airlockDefined = 0;
    int airlockState = 0;
    float airlockBox[6] = {0, 0, 0, 0, 0, 0};  // xMin, xMax, yMin, yMax, zMin, zMax
    char arrivedName[ARRIVED_NAME_LEN] = {};
    int arrivedAge = 0;
    int arrivedPulse = 0;
    int arrivedWeight = 60;
    int changeMark = 1000;
    int freeSeats = 1000;
    int ejectFlag = 0;
    SpawnFailure spawnFailure;  // why the last spawn failed, when the user is to be told

private:
    void Publish();
    int CheckTransfer(OBJHANDLE candidate, const char* candidateName);
};

// Module-wide: one record per crewed vessel. A record is taken by a successful
// CrewManager::Init and released when its vessel's crew client goes away.
extern UmmuLink linkTable[LINK_TABLE_SIZE];
extern bool linkInUse[LINK_TABLE_SIZE];
// The record the next Init takes: the lowest free one, or the last one while all are taken
// (Init then refuses rather than share it).
extern int instanceCounter;
