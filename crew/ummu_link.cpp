// The "UMmu" airlock channel of one crewed vessel, the add-on's installation mark and its
// version file.
#include "crew/ummu_link.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

UmmuLink linkTable[LINK_TABLE_SIZE];
bool linkInUse[LINK_TABLE_SIZE];
int instanceCounter = 0;

namespace {

// Truncation toward zero of a number another vessel published; values no int can hold are
// held at the nearest end instead of being converted blindly, and a value that is not a
// number reads as no channel (-1).
int TruncateSeats(double value) {
    // Must come first: every comparison with a NaN is false, so it would otherwise reach the cast,
    // which is undefined for it. Ordinary values lose their fraction: 2.9 gives 2.
    if (std::isnan(value)) return -1;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The first attachment point of `iface` that takes children and is named exactly "UMmu".
ATTACHMENTHANDLE FindChannel(const VESSEL* iface) {
    UINT count = iface->AttachmentCount(false);
    for (UINT i = 0; i < count; ++i) {
        ATTACHMENTHANDLE point = iface->GetAttachmentHandle(false, i);
        if (point == nullptr) continue;
        const char* id = iface->GetAttachmentId(point);
        // The match is exact in letter case, so a point named "UMMU" is passed over.
        if (id != nullptr && std::strcmp(id, UMMU_CHANNEL_ID) == 0) return point;
    }
    return nullptr;
}

}  // namespace

int IsUmmuInstalled() {
    FILE* mark = osOpenFile(UMMU_INSTALL_MARK, "rb");
    // Only the file's existence counts, not its content. Init passes -999 on unchanged, which
    // keeps "not installed" apart from its other failure, -1.
    if (mark == nullptr) return -999;
    std::fclose(mark);
    return 1;
}

float GetInstalledUmmuVersion() {
    FILE* file = osOpenFile(UMMU_VERSION_FILE, "rb");
    if (file == nullptr) return -1.0f;
    char bytes[16] = {};
    size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    char text[16] = {};
    // At most 15 of the 16 bytes are taken, so the last one stays zero and ends the string for the
    // searches below.
    std::memcpy(text, bytes, got < 15 ? got : 15);

    char* point = std::strchr(text, '.');
    if (point == nullptr) return -1.0f;
    *point = '\0';  // the major number is read from the text before the point only
    long major = std::strtol(text, nullptr, 0);
    // The number ends at the first character that is no digit, so a line break after it does no
    // harm: "2.1" and a newline give 2 + 0.1.
    long minor = std::strtol(point + 1, nullptr, 0);

    static const float tenthsTable[10] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f,
                                          0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    float tenths = (minor >= 0 && minor <= 9) ? tenthsTable[minor] : -1.0f;
    return static_cast<float>(major) + tenths;
}

int UmmuLink::Init(OBJHANDLE handle) {
    // A random start in 0 to 1 keeps vessels set up together from all beginning with the same
    // timer value.
    pollTimer = oapiRand();
    for (float& bound : airlockBox) bound = 0.0f;
    changeMark = 1000;
    freeSeats = 1000;
    airlockDefined = 0;
    airlockState = 0;
    dockIndex = 0;
    ejectFlag = 0;
    attachment = nullptr;
    forceEva = 0;
    arrivedVessel = nullptr;
    arrivedWeight = 60;
    vessel = nullptr;
    std::memset(arrivedName, 0, sizeof arrivedName);
    arrivedAge = 0;
    arrivedPulse = 0;
    vesselHandle = handle;

    // The fields are reset before this check, so after a failed Init both vessel and attachment
    // are null, and the methods that test them answer -1 instead of using stale handles.
    if (IsUmmuInstalled() < 1) return -999;
    if (handle == nullptr) return -1;
    vessel = oapiGetVesselInterface(handle);
    return vessel != nullptr ? 1 : -1;
}

void UmmuLink::Publish() {
    // Packs the channel into the point's three vectors: the six bounds fill position and
    // direction, and the third carries state, change mark and free seats. Callers make sure that
    // vessel and attachment are not null.
    vessel->SetAttachmentParams(attachment, _V(airlockBox[0], airlockBox[1], airlockBox[2]),
                                _V(airlockBox[3], airlockBox[4], airlockBox[5]),
                                _V(airlockState, changeMark, freeSeats));
}

int UmmuLink::DefineAirlock(int state, float xMin, float xMax, float yMin, float yMax, float zMin,
                            float zMax) {
    // Equal bounds pass, so a box may be flat. All checks come before the first assignment, so a
    // refused call leaves the old airlock as it was.
    if (xMax < xMin || yMax < yMin || zMax < zMin) return -1;
    // A bound that is not a number passes every comparison above; such a box holds nobody.
    if (std::isnan(xMin) || std::isnan(xMax) || std::isnan(yMin) || std::isnan(yMax) ||
        std::isnan(zMin) || std::isnan(zMax))
        return -1;
    if (state != 0 && state != 1) return -1;
    if (vessel == nullptr) return -1;

    airlockState = state;
    airlockBox[0] = xMin;
    airlockBox[1] = xMax;
    airlockBox[2] = yMin;
    airlockBox[3] = yMax;
    airlockBox[4] = zMin;
    airlockBox[5] = zMax;
    airlockDefined = 1;
    // The point is created once and afterwards only updated, so the vessel keeps a single channel.
    // Bounds of -2, 2, -3, 0, 0, 7 become position (-2, 2, -3) and direction (0, 0, 7).
    if (attachment == nullptr) {
        attachment = vessel->CreateAttachment(false, _V(xMin, xMax, yMin), _V(yMax, zMin, zMax),
                                              _V(airlockState, changeMark, freeSeats),
                                              UMMU_CHANNEL_ID, false);
    } else {
        Publish();
    }
    return 1;
}

int UmmuLink::SetAirlockState(int state) {
    // Asking for the present state succeeds without publishing, even before the channel exists.
    if (state == airlockState) return 1;
    if (state != 0 && state != 1) return -1;
    if (attachment == nullptr || vessel == nullptr) return -1;
    airlockState = state;
    Publish();
    return 1;
}

int UmmuLink::GetAirlockState() {
    if (attachment == nullptr || vessel == nullptr) return -1;
    return airlockState;
}

int UmmuLink::SetChangeMark(int value) {
    if (attachment == nullptr || vessel == nullptr) return -1;
    changeMark = value;
    Publish();
    return 1;
}

int UmmuLink::SetFreeSeats(int value) {
    // Before DefineAirlock has made the channel the value is refused, not remembered, so the
    // airlock must be defined before seats or change mark are set.
    if (attachment == nullptr || vessel == nullptr) return -1;
    freeSeats = value;
    Publish();
    return 1;
}

// Goes from port to dock, docked vessel, its interface and its channel; a missing link anywhere
// gives -1, so 0 still means a channel that reports no free seat.
int UmmuLink::ReadDockedFreeSeats(int port) {
    if (attachment == nullptr || vessel == nullptr) return -1;
    if (port < 0) return -1;
    DOCKHANDLE dock = vessel->GetDockHandle(static_cast<UINT>(port));
    if (dock == nullptr) return -1;
    OBJHANDLE other = vessel->GetDockStatus(dock);
    if (other == nullptr) return -1;
    VESSEL* iface = oapiGetVesselInterface(other);
    if (iface == nullptr) return -1;
    if (iface->AttachmentCount(false) == 0) return -1;
    ATTACHMENTHANDLE channel = FindChannel(iface);
    if (channel == nullptr) return -1;
    VECTOR3 position, direction, rotation;
    iface->GetAttachmentParams(channel, position, direction, rotation);
    // The third component is where Publish puts the free seats.
    return TruncateSeats(rotation.z);
}
