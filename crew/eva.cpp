// Members leaving the vessel: EVA and ejection put an astronaut of the add-on's class "UMmu"
// outside; with a crewed vessel docked, an EVA hands the member over to it instead through a
// short-lived transfer vessel. The astronaut learns who it is from the hand-over record written
// just before it is created.
//
// A member leaves the roster only when the vessel that carries them exists: a hand-over file
// that cannot be written, a vessel of the new vessel's name there already, another transfer
// still waiting for its receiver, a vessel the host does not create, or a transfer vessel
// without an interface is a failure, and the member stays aboard. A record written for a vessel
// that was not created is removed again, so that no astronaut made later takes it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "crew/crew_manager.h"
#include "crew/handover_record.h"
#include "crew/spawn_results.h"
#include "crew/ummu_link.h"

namespace {

const int DISPLAY_NAME_SIZE = 80;
const int OBJECT_NAME_SIZE = 96;

// Length of a text, looking no further than limit characters.
size_t BoundedLength(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != '\0') ++n;
    return n;
}

// Copies at most max characters and terminates; dest holds at least max + 1 bytes.
void CopyText(char* dest, const char* src, size_t max) {
    size_t n = src ? BoundedLength(src, max) : 0;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

// A record text field: at most 38 characters, NUL-padded to the field's end.
void SetRecordText(char (&field)[RECORD_TEXT_FIELD], const char* text) {
    std::memset(field, 0, sizeof field);
    CopyText(field, text, RECORD_TEXT_MAX);
}

void BlanksToUnderscores(char* text) {
    for (; *text; ++text)
        if (*text == ' ') *text = '_';
}

int ClampOr(int value, int low, int high, int fallback) {
    return (value < low || value > high) ? fallback : value;
}

// Writes the module-wide record to a hand-over file: one write of all its bytes, then closed.
bool WriteRecordFile(const char* path) {
    FILE* file = osOpenFile(path, "wb");
    if (!file) return false;
    unsigned char bytes[UMMU_RECORD_SIZE];
    EncodeRecord(handOverBuffer, bytes);
    bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    written = written && std::fflush(file) == 0 && std::ferror(file) == 0;
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

// Whether the host has a vessel of this name.
bool VesselNamed(const char* name) {
    for (UINT i = 0; i < oapiGetVesselCount(); ++i) {
        char other[OBJECT_NAME_SIZE] = {};
        oapiGetObjectName(oapiGetVesselByIndex(static_cast<int>(i)), other, OBJECT_NAME_SIZE);
        if (std::strcmp(other, name) == 0) return true;
    }
    return false;
}

// A transfer vessel waiting to be taken aboard, told as a receiving vessel's poll tells it (the
// class prefix, at least two to-parent points and the "UMmuT" name) and addressed to a vessel
// that exists: its record waits in the transfer file, which a second transfer would overwrite,
// so that one must wait. The receiver's name goes to `receiver`. A transfer vessel whose receiver
// is gone waits for nobody and holds up no transfer.
bool TransferWaiting(char (&receiver)[RECORD_TEXT_FIELD]) {
    const size_t prefix = std::strlen(UMMU_TRANSFER_PREFIX);
    for (UINT i = 0; i < oapiGetVesselCount(); ++i) {
        OBJHANDLE h = oapiGetVesselByIndex(static_cast<int>(i));
        VESSEL* v = h ? oapiGetVesselInterface(h) : nullptr;
        if (!v) continue;
        const char* cls = v->GetClassNameA();
        if (!cls || std::strncmp(cls, UMMU_CLASS, UMMU_CLASS_PREFIX_LEN) != 0) continue;
        if (v->AttachmentCount(true) < 2) continue;
        char name[OBJECT_NAME_SIZE] = {};
        oapiGetObjectName(h, name, sizeof name);
        if (std::strncmp(name, UMMU_TRANSFER_PREFIX, prefix) != 0) continue;
        if (!VesselNamed(name + prefix)) continue;
        CopyText(receiver, name + prefix, RECORD_TEXT_MAX);
        return true;
    }
    return false;
}

// The member's label: "miscId-name", or the name alone without a role.
void BuildDisplayName(const CrewMember& member, char (&out)[DISPLAY_NAME_SIZE]) {
    if (member.miscId[0] != '\0')
        std::snprintf(out, sizeof out, "%.*s-%.*s", MISCID_FIELD - 1, member.miscId, NAME_FIELD - 1,
                      member.name);
    else
        std::snprintf(out, sizeof out, "%.*s", NAME_FIELD - 1, member.name);
}

// The docked vessel at the link's port, or null.
OBJHANDLE DockedVessel(const VESSEL* self, int dockIndex) {
    if (!self || dockIndex < 0) return nullptr;
    DOCKHANDLE dock = self->GetDockHandle(static_cast<UINT>(dockIndex));
    return dock ? self->GetDockStatus(dock) : nullptr;
}

// EVA and ejection share everything after the spawn: the result mapping and the departure.
int MapSpawnResult(int spawned) {
    switch (spawned) {
        case SPAWN_EVA:
        case SPAWN_TRANSFER:
            return spawned;
        case SPAWN_DOCKED_CLOSED:
            return -2;
        case SPAWN_NO_CHANNEL:
            return -5;
        default:
            return -6;
    }
}

// Element (i, j) of a row-major matrix, counting from 0.
double At(const MATRIX3& m, int i, int j) {
    const double rows[3][3] = {{m.m11, m.m12, m.m13}, {m.m21, m.m22, m.m23}, {m.m31, m.m32, m.m33}};
    return rows[i][j];
}

// The ordinary matrix product a · b.
MATRIX3 Multiply(const MATRIX3& a, const MATRIX3& b) {
    double c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c[i][j] =
                At(a, i, 0) * At(b, 0, j) + At(a, i, 1) * At(b, 1, j) + At(a, i, 2) * At(b, 2, j);
    return MATRIX3{c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]};
}

}  // namespace

int CrewManager::EvaMember(const char* name) {
    Link().spawnFailure = SpawnFailure();
    if (readyFlags != 3) return -6;
    if (!name || BoundedLength(name, LOOKUP_NAME_LIMIT) >= static_cast<size_t>(LOOKUP_NAME_LIMIT))
        return -4;
    if (memberCount < 1) return 0;
    lastDepartedName[0] = '\0';
    if (airlockState == 0) return -1;

    UmmuLink& link = Link();
    if (DockedVessel(oapiGetVesselInterface(vesselHandle), link.dockIndex)) {
        int seats = link.ReadDockedFreeSeats(link.dockIndex);
        if (seats == 0) return -3;
        if (seats < 0) return -5;
    }

    return SendOut(name, false);
}

int CrewManager::EjectMember(const char* name) {
    Link().spawnFailure = SpawnFailure();
    if (readyFlags != 3) return -6;
    if (!name || BoundedLength(name, LOOKUP_NAME_LIMIT) >= static_cast<size_t>(LOOKUP_NAME_LIMIT))
        return -4;
    if (memberCount < 1) return 0;
    lastDepartedName[0] = '\0';

    return SendOut(name, true);
}

// What EVA and ejection share once their own tests have passed: find the member, spawn the
// astronaut (an ejection with the ejection point, rotation and velocity, never as a transfer, its
// record marked), and on success record the departure and take the member off the roster.
int CrewManager::SendOut(const char* name, bool eject) {
    int slot = FindSlot(name);
    if (slot < 0) return -4;
    // The name may point into the roster, which the departure rearranges.
    char wanted[NAME_FIELD];
    CopyText(wanted, name, NAME_FIELD - 1);
    const CrewMember& member = members[slot];
    char displayName[DISPLAY_NAME_SIZE];
    BuildDisplayName(member, displayName);

    UmmuLink& link = Link();
    if (eject) {
        link.SetForceEva(1);
        link.SetEjectFlag(1);
    }
    int spawned = link.SpawnAstronaut(
        displayName, member.age, evaLevel, member.pulse, static_cast<int>(member.weight), evaMesh,
        eject ? &ejectPosition : &evaPosition, eject ? &ejectRotation : &evaRotation,
        eject ? &ejectVelocity : nullptr);
    if (eject) {
        link.SetEjectFlag(0);
        link.SetForceEva(0);
    }

    int result = MapSpawnResult(spawned);
    if (result != 1 && result != 2) return result;
    CopyText(lastDepartedName, member.name, LAST_NAME_FIELD - 1);
    RemoveMember(wanted);
    return result;
}

int UmmuLink::SpawnAstronaut(const char* displayName, int age, int level, int pulse, int weight,
                             const char* mesh, const VECTOR3* position, const VECTOR3* rotation,
                             const VECTOR3* velocity) {
    age = ClampOr(age, 0, 120, 41);
    level = ClampOr(level, 0, 4000, 100);
    pulse = ClampOr(pulse, 0, 140, 60);
    spawnFailure = SpawnFailure();
    if (!vessel) return SPAWN_NO_INTERFACE;
    if (!displayName) displayName = "";

    OBJHANDLE docked = nullptr;
    if (forceEva == 0 && vessel->DockCount() != 0) docked = DockedVessel(vessel, dockIndex);
    const bool transfer = docked != nullptr;

    VESSELSTATUS status;
    std::memset(&status, 0, sizeof status);
    char newName[RECORD_TEXT_FIELD];
    // A failure the user is told of, with what it concerns.
    auto refuse = [&](int code, const char* subject) {
        spawnFailure.code = code;
        spawnFailure.transfer = transfer;
        CopyText(spawnFailure.subject, subject, RECORD_TEXT_MAX);
        return code;
    };

    if (transfer) {
        VESSEL* target = oapiGetVesselInterface(docked);
        if (!target) return SPAWN_NO_INTERFACE;
        UINT n = target->AttachmentCount(false);
        if (n == 0) return SPAWN_NO_CHANNEL;
        bool found = false;
        bool closedSeen = false;
        VECTOR3 pos{0, 0, 0}, dir{0, 0, 0}, rot{0, 0, 0};
        for (UINT i = 0; i < n; ++i) {
            ATTACHMENTHANDLE point = target->GetAttachmentHandle(false, i);
            if (!point) continue;
            const char* id = target->GetAttachmentId(point);
            if (!id || std::strcmp(id, UMMU_CHANNEL_ID) != 0) continue;
            pos = dir = rot = VECTOR3{0, 0, 0};
            target->GetAttachmentParams(point, pos, dir, rot);
            if (rot.x != 0) {
                found = true;
                break;
            }
            closedSeen = true;
        }
        if (!found) return closedSeen ? SPAWN_DOCKED_CLOSED : SPAWN_NO_CHANNEL;

        const char* targetName = target->GetName();
        if (!targetName) targetName = "";
        if (BoundedLength(targetName, TRANSFER_TARGET_NAME_MAX + 1) > TRANSFER_TARGET_NAME_MAX)
            return refuse(SPAWN_TARGET_NAME_TOO_LONG, "");
        char waitingFor[RECORD_TEXT_FIELD];
        if (TransferWaiting(waitingFor)) return refuse(SPAWN_TRANSFER_WAITING, waitingFor);
        std::snprintf(newName, sizeof newName, "%s%s", UMMU_TRANSFER_PREFIX, targetName);
        if (VesselNamed(newName)) return refuse(SPAWN_NAME_TAKEN, newName);

        target->GetStatus(status);
        status.fuel = 1.0;
        status.eng_main = 0;
        status.eng_hovr = 0;
        VECTOR3 centre{(pos.x + pos.y) * 0.5, (pos.z + dir.x) * 0.5, (dir.y + dir.z) * 0.5};
        target->Local2Rel(centre, status.rpos);
        status.status = 0;

        char recordName[DISPLAY_NAME_SIZE + 8];
        std::snprintf(recordName, sizeof recordName, "%s%s", UMMU_ASTRONAUT_PREFIX, displayName);
        SetRecordText(handOverBuffer.name, recordName);
        handOverBuffer.age = age;
        handOverBuffer.pulse = pulse;
        handOverBuffer.level = level;
        handOverBuffer.weight = weight;
        handOverBuffer.zero = 0;
        handOverBuffer.ejected = 0;
        if (!WriteRecordFile(UMMU_TRANSFER_FILE)) {
            osRemoveFile(UMMU_TRANSFER_FILE);
            return refuse(SPAWN_RECORD_NOT_WRITTEN, UMMU_TRANSFER_FILE);
        }
    } else {
        VECTOR3 spin{0, 0, 0};
        vessel->GetAngularVel(spin);
        double k = 5.0 * (std::fabs(spin.x) + std::fabs(spin.y));
        vessel->GetStatus(status);
        status.fuel = 1.0;
        status.eng_main = 0;
        status.eng_hovr = 0;
        VECTOR3 offset =
            velocity ? VECTOR3{velocity->x, velocity->y, velocity->z + k} : VECTOR3{0, 0, k};
        VECTOR3 turned{0, 0, 0};
        vessel->GlobalRot(offset, turned);
        status.rvel.x += turned.x;
        status.rvel.y += turned.y;
        status.rvel.z += turned.z;
        VECTOR3 spawnPoint = position ? *position : VECTOR3{0, 0, 0};
        vessel->Local2Rel(spawnPoint, status.rpos);
        status.status = 0;

        char label[DISPLAY_NAME_SIZE + 8];
        std::snprintf(label, sizeof label, "%s%s", UMMU_ASTRONAUT_PREFIX, displayName);
        CopyText(newName, label, RECORD_TEXT_MAX);
        char vesselName[RECORD_TEXT_FIELD];
        CopyText(vesselName, newName, RECORD_TEXT_MAX);
        BlanksToUnderscores(vesselName);
        if (VesselNamed(vesselName)) return refuse(SPAWN_NAME_TAKEN, vesselName);
        SetRecordText(handOverBuffer.name, newName);
        SetRecordText(handOverBuffer.mesh, mesh ? mesh : "");
        handOverBuffer.age = age;
        handOverBuffer.pulse = pulse;
        handOverBuffer.level = level;
        handOverBuffer.weight = weight;
        handOverBuffer.zero = 0;
        handOverBuffer.ejected = ejectFlag;
        if (!WriteRecordFile(UMMU_HANDOVER_FILE)) {
            osRemoveFile(UMMU_HANDOVER_FILE);
            return refuse(SPAWN_RECORD_NOT_WRITTEN, UMMU_HANDOVER_FILE);
        }
    }

    BlanksToUnderscores(newName);
    OBJHANDLE created = oapiCreateVessel(newName, UMMU_CLASS, status);
    if (!created) {
        // Nobody takes the record: it goes, so that no astronaut made later takes it for its own.
        osRemoveFile(transfer ? UMMU_TRANSFER_FILE : UMMU_HANDOVER_FILE);
        return SPAWN_NOT_CREATED;
    }
    if (rotation) ApplySpawnRotation(*rotation, created);
    if (!transfer) return SPAWN_EVA;

    VESSEL* carrier = oapiGetVesselInterface(created);
    if (!carrier) {
        // An untagged transfer vessel would never be taken aboard: remove it and its record,
        // and the member stays.
        oapiDeleteVessel(created);
        osRemoveFile(UMMU_TRANSFER_FILE);
        return SPAWN_TRANSFER_UNTAGGED;
    }
    carrier->CreateAttachment(true, _V(age, pulse, weight), _V(0, 0, 0), _V(0, 0, 0),
                              UMMU_IDENTITY_ID, false);
    return SPAWN_TRANSFER;
}

void UmmuLink::ApplySpawnRotation(const VECTOR3& angles, OBJHANDLE target) {
    VESSEL* v = oapiGetVesselInterface(target);
    if (!v) return;
    MATRIX3 r;
    v->GetRotationMatrix(r);
    const double cx = std::cos(angles.x), sx = std::sin(angles.x);
    const double cy = std::cos(angles.y), sy = std::sin(angles.y);
    const double cz = std::cos(angles.z), sz = std::sin(angles.z);
    const MATRIX3 rx{1, 0, 0, 0, cx, sx, 0, -sx, cx};
    const MATRIX3 ry{cy, 0, sy, 0, 1, 0, -sy, 0, cy};
    const MATRIX3 rz{cz, sz, 0, -sz, cz, 0, 0, 0, 1};
    v->SetRotationMatrix(Multiply(Multiply(Multiply(r, rx), ry), rz));
}
