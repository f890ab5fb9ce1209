// The roster of one crewed vessel: members, seat limit, look-ups by slot and by name, the
// airlock and EVA settings, and the vessel's empty mass kept in step with the crew's weight.
#include "crew/crew_manager.h"

#include <cstring>

namespace {

const char DEFAULT_EVA_MESH[] = "UMmu\\UMMu";

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

unsigned char AsciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Whole texts equal without regard to ASCII letter case; other bytes must match exactly.
bool SameNameIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = AsciiLower(static_cast<unsigned char>(*a));
        unsigned char cb = AsciiLower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

// Copies at most `max` characters of `src` into a field of `fieldSize` bytes, cleared first.
void CopyField(char* field, size_t fieldSize, const char* src, size_t max) {
    std::memset(field, 0, fieldSize);
    if (src == nullptr) return;
    size_t n = 0;
    while (n < max && n + 1 < fieldSize && src[n] != '\0') ++n;
    std::memcpy(field, src, n);
}

int Clamp(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// The lowest record no vessel holds, or -1 when all are taken.
int LowestFreeRecord() {
    for (int i = 0; i < LINK_TABLE_SIZE; ++i) {
        if (!linkInUse[i]) return i;
    }
    return -1;
}

// The counter names the record the next Init takes; with every record taken it stays at the
// last one.
void UpdateInstanceCounter() {
    int next = LowestFreeRecord();
    instanceCounter = next >= 0 ? next : LINK_TABLE_SIZE - 1;
}

}  // namespace

void SanitizeName(char* text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) {
        if (!IsAsciiAlnum(static_cast<unsigned char>(*text))) *text = ' ';
    }
}

CrewManager::CrewManager() {
    std::memset(members, 0, sizeof members);
    CopyField(evaMesh, sizeof evaMesh, DEFAULT_EVA_MESH, EVA_MESH_MAX);
    std::memset(lastDepartedName, 0, sizeof lastDepartedName);
    std::memset(lastArrivedName, 0, sizeof lastArrivedName);
}

CrewManager::~CrewManager() {
    ReleaseLink();
}

UmmuLink& CrewManager::Link() const {
    if (linkIndex >= 0 && linkIndex < LINK_TABLE_SIZE) return linkTable[linkIndex];
    // No record of its own: a blank one, renewed on every call, with no vessel to publish on.
    static UmmuLink blank;
    blank = UmmuLink();
    return blank;
}

void CrewManager::ReleaseLink() {
    if (linkIndex < 0 || linkIndex >= LINK_TABLE_SIZE) return;
    linkTable[linkIndex] = UmmuLink();
    linkInUse[linkIndex] = false;
    linkIndex = -1;
    UpdateInstanceCounter();
}

int CrewManager::Init(OBJHANDLE handle) {
    if (handle == nullptr) return -1;
    // A vessel set up again gives up its record first, so it never holds two.
    ReleaseLink();
    int index = LowestFreeRecord();
    if (index < 0) {
        // Every record belongs to another vessel: none may be shared, so this one goes without.
        return IsUmmuInstalled() < 1 ? -999 : -1;
    }
    int result = linkTable[index].Init(handle);
    if (result != 1) return result;
    linkInUse[index] = true;

    std::memset(members, 0, sizeof members);
    readyFlags = 0;
    memberCount = 0;
    maxSeats = 8;
    crewWeight = 0.0;
    loadCounter = -1;
    airlockState = 1;
    evaLevel = 100;
    CopyField(evaMesh, sizeof evaMesh, DEFAULT_EVA_MESH, EVA_MESH_MAX);
    evaPosition = _V(0, 0, 3.0);
    evaRotation = _V(0, 0, 0);
    ejectPosition = _V(0, 0, 0);
    ejectRotation = _V(0, 0, 0);
    ejectVelocity = _V(0, 2.0, 0);
    emptyText[0] = '\0';
    std::memset(lastDepartedName, 0, sizeof lastDepartedName);
    std::memset(lastArrivedName, 0, sizeof lastArrivedName);
    vesselHandle = handle;
    linkIndex = index;

    readyFlags = 1;
    UpdateInstanceCounter();
    return 1;
}

int CrewManager::SetEvaMesh(const char* mesh) {
    if (mesh == nullptr || !Ready()) return 0;
    CopyField(evaMesh, sizeof evaMesh, mesh, EVA_MESH_MAX);
    return 1;
}

int CrewManager::SetMaxSeats(int n) {
    if (!Ready() || n < 1 || n > MAX_CREW) return 0;
    // A limit below the crew aboard would publish a negative seat count, which other vessels
    // read as "no crew channel".
    if (n < memberCount) return 0;
    maxSeats = n;
    Link().SetFreeSeats(n - memberCount);
    Link().SetChangeMark(0);
    return 1;
}

int CrewManager::GetCrewCount() const {
    return Ready() ? memberCount : 0;
}

const char* CrewManager::GetNameBySlot(int slot) const {
    if (!Ready() || slot < 0 || slot > memberCount - 1) return emptyText;
    return members[slot].name;
}

int CrewManager::GetAgeBySlot(int slot) const {
    if (!Ready() || slot < 0 || slot > memberCount - 1) return -1;
    return members[slot].age;
}

int CrewManager::SetPulseBySlot(int slot, int pulse) {
    if (!Ready() || slot < 0 || slot > memberCount - 1) return -1;
    members[slot].pulse = Clamp(pulse, 0, 130);
    return 1;
}

const char* CrewManager::GetMiscIdBySlot(int slot) const {
    if (!Ready() || slot < 0 || slot > memberCount - 1) return emptyText;
    return members[slot].miscId;
}

int CrewManager::FindSlot(const char* name) const {
    if (name == nullptr) return -1;
    size_t length = 0;
    while (length < static_cast<size_t>(LOOKUP_NAME_LIMIT) && name[length] != '\0') ++length;
    if (length >= static_cast<size_t>(LOOKUP_NAME_LIMIT)) return -1;
    for (int i = 0; i < memberCount; ++i) {
        if (SameNameIgnoringCase(members[i].name, name)) return i;
    }
    return -1;
}

int CrewManager::GetAgeByName(const char* name) const {
    if (name == nullptr || !Ready() || memberCount < 1) return -1;
    int slot = FindSlot(name);
    return slot >= 0 ? members[slot].age : -1;
}

const char* CrewManager::GetMiscIdByName(const char* name) const {
    if (name == nullptr || !Ready() || memberCount < 1) return emptyText;
    int slot = FindSlot(name);
    return slot >= 0 ? members[slot].miscId : emptyText;
}

int CrewManager::AddMember(const char* name, int age, int pulse, int weight, const char* miscId) {
    if (!Ready()) return 0;
    if (memberCount >= maxSeats) return 0;
    if (name == nullptr) return 0;
    if (memberCount > MAX_CREW - 1) return 0;

    CrewMember& member = members[memberCount];
    CopyField(member.name, sizeof member.name, name, MEMBER_NAME_MAX);
    SanitizeName(member.name);
    CopyField(member.miscId, sizeof member.miscId, miscId, MISCID_MAX);
    member.age = Clamp(age, 1, 140);
    member.pulse = Clamp(pulse, 0, 180);
    member.weight = static_cast<double>(Clamp(weight, 5, 300));
    memberCount += 1;

    crewWeight += member.weight;
    oapiSetEmptyMass(vesselHandle, oapiGetEmptyMass(vesselHandle) + member.weight);
    Link().SetFreeSeats(maxSeats - memberCount);
    Link().SetChangeMark(0);
    return 1;
}

int CrewManager::RemoveMember(const char* name) {
    if (name == nullptr || !Ready() || memberCount < 1) return 0;
    int slot = FindSlot(name);
    if (slot < 0) return 0;

    double weight = members[slot].weight;
    crewWeight -= weight;
    oapiSetEmptyMass(vesselHandle, oapiGetEmptyMass(vesselHandle) - weight);
    int last = memberCount - 1;
    if (slot != last && memberCount > 1) {
        CrewMember& hole = members[slot];
        const CrewMember& moved = members[last];
        std::memcpy(hole.name, moved.name, sizeof hole.name);
        std::memcpy(hole.miscId, moved.miscId, sizeof hole.miscId);
        hole.age = moved.age;
        hole.pulse = moved.pulse;
        hole.weight = moved.weight;
    }
    memberCount -= 1;
    Link().SetFreeSeats(maxSeats - memberCount);
    Link().SetChangeMark(0);
    return 1;
}

int CrewManager::DefineAirlock(int state, float xMin, float xMax, float yMin, float yMax,
                               float zMin, float zMax) {
    if ((readyFlags & 1) == 0) return 0;
    if (Link().DefineAirlock(state, xMin, xMax, yMin, yMax, zMin, zMax) != 1) return 0;
    readyFlags |= 2;
    airlockState = state;
    Link().SetFreeSeats(maxSeats);
    return 1;
}

int CrewManager::SetAirlockState(int state) {
    if (!Ready()) return -1;
    Link().SetAirlockState(state);
    airlockState = Link().GetAirlockState();
    return 1;
}

int CrewManager::GetAirlockState() {
    if (!Ready()) return -1;
    airlockState = Link().GetAirlockState();
    return airlockState;
}

int CrewManager::SetEvaPlacement(const VECTOR3& position, const VECTOR3& rotation) {
    if (!Ready()) return 0;
    evaPosition = position;
    evaRotation = rotation;
    return 1;
}
