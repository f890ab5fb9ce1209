// The crew client each vessel carries: roster, seat limit, airlock, EVA settings, and the
// empty mass kept in step with the weight of the crew aboard.
#pragma once

#include "crew/ummu_link.h"
#include "host/host.h"

const int MEMBER_RECORDS = 102;
const int MAX_CREW = 100;
const int NAME_FIELD = 40;
const int MEMBER_NAME_MAX = 25;
const int MISCID_FIELD = 8;
const int MISCID_MAX = 4;
const int LOOKUP_NAME_LIMIT = 40;  // names this long or longer are never found
const int EVA_MESH_MAX = 150;
const int LAST_NAME_FIELD = 50;

struct CrewMember {
    char name[NAME_FIELD];
    int age;
    int pulse;
    double weight;
    char miscId[MISCID_FIELD];
};

// Replaces every character that is not an ASCII letter or digit by a blank.
void SanitizeName(char* text);

class CrewManager {
public:
    CrewManager();
    ~CrewManager();
    CrewManager(const CrewManager&) = delete;
    CrewManager& operator=(const CrewManager&) = delete;

    int Init(OBJHANDLE handle);
    int SetEvaMesh(const char* mesh);
    int SetMaxSeats(int n);
    int GetCrewCount() const;
    const char* GetNameBySlot(int slot) const;
    int GetAgeBySlot(int slot) const;
    int SetPulseBySlot(int slot, int pulse);
    const char* GetMiscIdBySlot(int slot) const;
    const char* GetLastArrivedName() const { return lastArrivedName; }
    const char* GetLastDepartedName() const { return lastDepartedName; }
    int GetAgeByName(const char* name) const;
    const char* GetMiscIdByName(const char* name) const;
    int AddMember(const char* name, int age, int pulse, int weight, const char* miscId);
    int RemoveMember(const char* name);
    int DefineAirlock(int state, float xMin, float xMax, float yMin, float yMax, float zMin,
                      float zMax);
    int SetAirlockState(int state);
    int GetAirlockState();
    int SetEvaPlacement(const VECTOR3& position, const VECTOR3& rotation);

    // Scenario lines.
    int SaveToScenario(FILEHANDLE scn) const;
    int LoadScenarioLine(char* line);

    // Leaving and arriving.
    int EvaMember(const char* name);
    int EjectMember(const char* name);
    int ProcessArrivals();

    // Why the last EvaMember or EjectMember gave -6, when the cause is one the user is told of
    // (code 0 otherwise): what the link's last spawn reported.
    const SpawnFailure& DepartureFailure() const { return Link().spawnFailure; }

    bool Ready() const { return readyFlags == 3; }
    // This vessel's record; without one (Init failed or never ran) a record with no vessel,
    // on which every channel operation refuses.
    UmmuLink& Link() const;

    CrewMember members[MEMBER_RECORDS];
    int readyFlags = 0;
    int memberCount = 0;
    int maxSeats = 8;
    double crewWeight = 0.0;
    int loadCounter = -1;
    int airlockState = 1;
    int evaLevel = 100;
    char evaMesh[EVA_MESH_MAX + 1];
    VECTOR3 evaPosition{0, 0, 3.0};
    VECTOR3 evaRotation{0, 0, 0};
    VECTOR3 ejectPosition{0, 0, 0};
    VECTOR3 ejectRotation{0, 0, 0};
    VECTOR3 ejectVelocity{0, 2.0, 0};
    char emptyText[1] = {0};
    char lastDepartedName[LAST_NAME_FIELD];
    char lastArrivedName[LAST_NAME_FIELD];
    OBJHANDLE vesselHandle = nullptr;
    int linkIndex = -1;  // -1: no record taken

private:
    int FindSlot(const char* name) const;
    int SendOut(const char* name, bool eject);
    void ReleaseLink();
};
