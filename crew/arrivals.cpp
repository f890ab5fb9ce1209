// Members coming aboard, found by polling the host's vessel list: an astronaut standing in the
// open airlock's box, or a transfer vessel that a docked vessel addressed to this one, whose
// member waits in the transfer file.
//
// A vessel without a free seat takes nobody: the astronaut, the transfer vessel and its file
// stay as they are until a seat is free. A transfer whose record is missing or short brings
// nobody aboard; its vessel, which would be found again by every poll, is removed. A record
// that cannot be read for the moment waits, with its vessel, for a later poll.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "crew/crew_manager.h"
#include "crew/handover_record.h"
#include "crew/ummu_link.h"
#include "vessel/kestrex1.h"

namespace {

const double POLL_INTERVAL = 0.25;
const int OBJECT_NAME_SIZE = 95;
const int ARRIVAL_TEXT_SIZE = 45;
const int ARRIVAL_TEXT_LIMIT = 40;
const int ARRIVED_NAME_SKIP = 5;  // "UMmu " of an astronaut, "UMmu_" of a transfer record
const int ARRIVED_NAME_COPY_MAX = 32;

// A number carried on an attachment point, truncated toward zero; values beyond the integers
// saturate and NaN gives 0.
int TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    const int high = std::numeric_limits<int>::max();
    const int low = std::numeric_limits<int>::min();
    if (value >= static_cast<double>(high)) return high;
    if (value <= static_cast<double>(low)) return low;
    return static_cast<int>(value);
}

// Whether a class name begins with the astronaut class's prefix (case-sensitive), as strncmp
// over the prefix's length would tell; asked of every vessel of every poll, so spelled out.
bool HasUmmuClassPrefix(const char* cls) {
    for (int i = 0; i < UMMU_CLASS_PREFIX_LEN; ++i) {
        if (cls[i] != UMMU_CLASS[i]) return false;
    }
    return true;
}

// Copies at most max characters and terminates; dest holds at least max + 1 bytes.
void CopyText(char* dest, const char* src, size_t max) {
    size_t n = 0;
    if (src)
        while (n < max && src[n] != '\0') ++n;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

}  // namespace

int CrewManager::ProcessArrivals() {
    if (readyFlags != 3) return -1;
    if (airlockState == 0) return 0;
    // Nobody is taken from outside while no seat is free.
    if (memberCount >= maxSeats) return 0;
    UmmuLink& link = Link();
    int r = link.PollArrivals();
    if (r <= 0) return 0;

    char text[ARRIVAL_TEXT_SIZE] = {};
    link.GetArrivedName(text, ARRIVAL_TEXT_LIMIT);
    char role[ARRIVAL_TEXT_SIZE] = {};
    char name[MEMBER_NAME_MAX + 1] = {};
    const char* dash = std::strchr(text, '-');
    if (dash) {
        CopyText(role, text, static_cast<size_t>(dash - text));
        CopyText(name, dash + 1, MEMBER_NAME_MAX);
    } else {
        CopyText(name, text, MEMBER_NAME_MAX);
    }

    OBJHANDLE arrived = link.GetArrivedVessel();
    if (!arrived) return 0;
    if (r == 1) oapiSetFocusObject(vesselHandle);
    oapiDeleteVessel(arrived);
    CopyText(lastArrivedName, name, MEMBER_NAME_MAX);
    AddMember(name, link.GetArrivedAge(), link.GetArrivedPulse(), link.GetArrivedWeight(), role);
    return r == 2 ? 2 : 1;
}

int UmmuLink::PollArrivals() {
    pollTimer += oapiGetSimStep();
    if (!(pollTimer > POLL_INTERVAL)) return 0;
    pollTimer = 0;
    if (airlockState != 1) return 0;
    if (!vessel || !vesselHandle) return -3;

    for (int i = 0; i < static_cast<int>(oapiGetVesselCount()); ++i) {
        OBJHANDLE h = oapiGetVesselByIndex(i);
        if (!h || h == vesselHandle) continue;
        VESSEL* candidate = oapiGetVesselInterface(h);
        if (!candidate) continue;
        const char* cls = candidate->GetClassNameA();
        if (!cls || !HasUmmuClassPrefix(cls)) continue;
        UINT n = candidate->AttachmentCount(true);
        if (n < 2) continue;
        char objectName[OBJECT_NAME_SIZE] = {};
        oapiGetObjectName(h, objectName, OBJECT_NAME_SIZE);
        const size_t prefix = std::strlen(UMMU_TRANSFER_PREFIX);
        if (std::strncmp(objectName, UMMU_TRANSFER_PREFIX, prefix) == 0) {
            // A transfer addressed to another vessel, or one not taken now, is passed over: it
            // holds up no astronaut behind it.
            if (CheckTransfer(h, objectName) == 2) return 2;
            // One given up has left the list, and the vessel after it has moved into its place.
            if (oapiGetVesselByIndex(i) != h) --i;
            continue;
        }

        ATTACHMENTHANDLE tag = candidate->GetAttachmentHandle(true, n - 1);
        if (!tag) continue;
        const char* id = candidate->GetAttachmentId(tag);
        if (!id || std::strcmp(id, UMMU_IDENTITY_ID) != 0) continue;

        VECTOR3 pos{0, 0, 0}, dir{0, 0, 0}, rot{0, 0, 0};
        candidate->GetAttachmentParams(tag, pos, dir, rot);
        CopyText(arrivedName, candidate->GetName(), ARRIVED_NAME_LEN - 1);
        for (char* c = arrivedName; *c; ++c)
            if (*c == '_') *c = ' ';
        arrivedAge = TruncateToInt(pos.x);
        arrivedPulse = TruncateToInt(pos.y);
        arrivedWeight = TruncateToInt(pos.z);

        VECTOR3 ownGlobal, theirGlobal, ownLocal, theirLocal;
        oapiGetGlobalPos(vesselHandle, &ownGlobal);
        oapiGetGlobalPos(h, &theirGlobal);
        vessel->Global2Local(ownGlobal, ownLocal);
        vessel->Global2Local(theirGlobal, theirLocal);
        const double dx = theirLocal.x - ownLocal.x;
        const double dy = theirLocal.y - ownLocal.y;
        const double dz = theirLocal.z - ownLocal.z;
        const float* box = airlockBox;
        if (box[0] <= dx && dx <= box[1] && box[2] <= dy && dy <= box[3] && box[4] <= dz &&
            dz <= box[5]) {
            arrivedVessel = h;
            return 1;
        }
    }
    return 0;
}

// A transfer vessel found by the poll: 2 when it is addressed to this vessel and its member is
// taken, else 0.
int UmmuLink::CheckTransfer(OBJHANDLE candidate, const char* candidateName) {
    const char* target = candidateName + std::strlen(UMMU_TRANSFER_PREFIX);
    const char* own = vessel->GetName();
    if (!own || std::strcmp(target, own) != 0) return 0;

    unsigned char bytes[UMMU_RECORD_SIZE];
    bool whole = false;
    errno = 0;
    FILE* file = osOpenFile(UMMU_TRANSFER_FILE, "rb");
    // A record that is there but cannot be read now is the member on the way: the file and
    // the vessel stay for a later poll. Only a missing or short record is given up.
    if (!file && errno != 0 && errno != ENOENT) return 0;
    if (file) {
        size_t got = std::fread(bytes, 1, sizeof bytes, file);
        bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) return 0;
        whole = got == sizeof bytes;
    }
    osRemoveFile(UMMU_TRANSFER_FILE);
    if (!whole) {
        // Nobody can be told from it: the vessel goes, so that it does not end every poll.
        oapiDeleteVessel(candidate);
        return 0;
    }
    DecodeRecord(bytes, handOverBuffer);

    CopyText(arrivedName, handOverBuffer.name, ARRIVED_NAME_LEN - 1);
    arrivedAge = handOverBuffer.age;
    arrivedPulse = handOverBuffer.pulse;
    arrivedWeight = handOverBuffer.weight;
    arrivedVessel = candidate;
    return 2;
}

void UmmuLink::GetArrivedName(char* buffer, int length) const {
    if (!buffer || length <= 0) return;
    size_t present = 0;
    while (present < static_cast<size_t>(ARRIVED_NAME_LEN) && arrivedName[present] != '\0')
        ++present;
    const char* from = arrivedName + (present < static_cast<size_t>(ARRIVED_NAME_SKIP)
                                          ? present
                                          : static_cast<size_t>(ARRIVED_NAME_SKIP));
    const size_t available = present - static_cast<size_t>(from - arrivedName);
    size_t limit =
        static_cast<size_t>(length < ARRIVED_NAME_COPY_MAX ? length : ARRIVED_NAME_COPY_MAX);
    size_t n = available < limit ? available : limit;
    std::memcpy(buffer, from, n);
    if (n < limit) buffer[n] = '\0';
}

void KESTREX1::ReportArrivals() {
    int r = crew.ProcessArrivals();
    if (r != 1 && r != 2) return;
    const char* arrived = crew.GetLastArrivedName();
    const char* format = r == 1 ? "%s \"%s\" aged %i entered into our ship"
                                : "%s \"%s\" aged %i was transfered to our ship";
    std::snprintf(message, sizeof message, format, crew.GetMiscIdByName(arrived), arrived,
                  crew.GetAgeByName(arrived));
}
