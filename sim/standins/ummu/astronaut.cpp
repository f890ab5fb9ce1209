// Stand-in for the astronaut add-on's vessel class "UMmu".
//
// Every vessel of the class gets one to-parent attachment point of its own ("UMmuHold") at
// creation. It has touchdown points and the figure mesh UMmuAstronaut, so it stands and falls
// like any vessel and is seen as a person; it has no thrusters and moves only when the host
// places it.
//
// An astronaut (a vessel whose name does not begin with "UMmuT") takes its identity from the
// hand-over record config\UMmutmp.cfg that a module wrote just before creating it, and removes
// the file it has read: a record is handed over once, so an astronaut that a scenario or a script
// makes later takes no identity left behind by an earlier one (or by an earlier run on the same
// root). Its empty mass is the record's weight (a weight of zero or less keeps the default 80 kg:
// the physics needs a positive mass), and it carries a second to-parent point "U-Mm" at
// (age, pulse, weight), which is then its last. So that it is not taken straight back aboard by
// the vessel it left, it adds that point only once it has stood on the ground outside every
// airlock box that a vessel publishes on its "UMmu" point; from then on it keeps it. Without a
// record it has no identity and never carries the tag.
//
// A transfer vessel (a name beginning with "UMmuT" and the receiver's name) takes no identity:
// the module that sends it adds its "U-Mm" point, and the receiver reads the member from the
// transfer file config\UMmutmpT.cfg. The vessel keeps a copy of that record from its creation,
// so that the member is never lost on the way:
// - saved, it writes the copy as a line "TRANSFER <record in hex>"; loaded, it takes its tag again
//   and hands the record over once more in the transfer file, so the receiver takes the member
//   whatever the file held by then;
// - when its receiver no longer exists, it puts the member outside as an ordinary astronaut,
//   where it stands, and goes.
//
// An astronaut's scenario state is the host's default lines and, with an identity, a line
// "IDENTITY age pulse weight tagged": a saved astronaut comes back as itself.
#include "sim/standins/ummu/astronaut.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace ummu_standin {

const char* const kHoldPointId = "UMmuHold";

namespace {

const char* const kTransferPrefix = "UMmuT";
const char* const kHandOverFile = "config\\UMmutmp.cfg";
const char* const kTransferFile = "config\\UMmutmpT.cfg";
const char* const kClassName = "UMmu";
const char* const kChannelId = "UMmu";
const char* const kIdentityId = "U-Mm";
const char* const kIdentityLine = "IDENTITY";
const char* const kMeshName = "UMmuAstronaut";  // a figure in a spacesuit
const char* const kTransferLine = "TRANSFER";
const int kAgeOffset = 80;
const int kPulseOffset = 84;
const int kWeightOffset = 92;
const int kEjectedOffset = 100;
const int kRecordNameField = 40;
const int kObjectNameSize = 96;

// Body of a standing astronaut: the origin 0.9 m above the soles.
const double kDefaultMass = 80.0;
const double kHalfHeight = 0.9;

typedef unsigned char Record[kRecordSize];

int32_t ReadInt(const unsigned char* at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

bool StartsWith(const char* text, const char* prefix) {
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A whole record from a file of the root; false when it is missing or shorter.
bool ReadRecord(const char* path, Record record) {
    FILE* file = osOpenFile(path, "rb");
    if (!file) return false;
    bool whole = std::fread(record, 1, kRecordSize, file) == kRecordSize && !std::ferror(file);
    std::fclose(file);
    return whole;
}

bool WriteRecord(const char* path, const Record record) {
    FILE* file = osOpenFile(path, "wb");
    if (!file) return false;
    bool written = std::fwrite(record, 1, kRecordSize, file) == kRecordSize;
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

// Whether the host has a vessel of this name.
bool VesselNamed(const char* name) {
    for (UINT i = 0; i < oapiGetVesselCount(); ++i) {
        char other[kObjectNameSize] = {};
        oapiGetObjectName(oapiGetVesselByIndex(static_cast<int>(i)), other, kObjectNameSize);
        if (std::strcmp(other, name) == 0) return true;
    }
    return false;
}

std::string Hex(const Record record) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < kRecordSize; ++i) {
        out += digits[record[i] >> 4];
        out += digits[record[i] & 0xF];
    }
    return out;
}

// Exactly 2 * kRecordSize hex digits.
bool FromHex(const char* text, Record record) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (std::strlen(text) != 2 * static_cast<size_t>(kRecordSize)) return false;
    for (int i = 0; i < kRecordSize; ++i) {
        int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        record[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// The value of a scenario line "ITEM value", or null when the line is another item's.
const char* ItemValue(const char* line, const char* item) {
    const size_t length = std::strlen(item);
    if (std::strncmp(line, item, length) != 0 || line[length] != ' ') return nullptr;
    return line + length + 1;
}

class Astronaut : public VESSEL2 {
public:
    Astronaut(OBJHANDLE vessel, int flightModel) : VESSEL2(vessel, flightModel) {}

    void clbkSetClassCaps(FILEHANDLE /*cfg*/) override {
        SetSize(1.0);
        SetEmptyMass(kDefaultMass);
        SetPMI(_V(0.3, 0.1, 0.3));
        SetCW(0.8, 0.8, 0.8, 0.8);
        SetCrossSections(_V(0.7, 0.2, 0.7));
        SetRotDrag(_V(0.5, 0.5, 0.5));
        SetTouchdownPoints(_V(0, -kHalfHeight, 0.15), _V(-0.2, -kHalfHeight, -0.1),
                           _V(0.2, -kHalfHeight, -0.1));
        CreateAttachment(true, _V(0, kHalfHeight, 0), _V(0, 1, 0), _V(0, 0, 1), kHoldPointId,
                         false);
        AddMesh(oapiLoadMeshGlobal(kMeshName));

        transfer_ = StartsWith(GetName(), kTransferPrefix);
        if (transfer_) {
            hasRecord_ = ReadRecord(kTransferFile, record_);
        } else {
            Record handOver;
            if (ReadRecord(kHandOverFile, handOver)) {
                osRemoveFile(kHandOverFile);
                TakeIdentity(ReadInt(handOver + kAgeOffset), ReadInt(handOver + kPulseOffset),
                             ReadInt(handOver + kWeightOffset));
            }
        }
    }

    void clbkSaveState(FILEHANDLE scn) override {
        SaveDefaultState(scn);
        if (identified_) {
            std::string value = std::to_string(age_) + " " + std::to_string(pulse_) + " " +
                                std::to_string(weight_) + " " + (tagged_ ? "1" : "0");
            oapiWriteScenario_string(scn, kIdentityLine, value.c_str());
        }
        if (CarriesMember()) oapiWriteScenario_string(scn, kTransferLine, Hex(record_).c_str());
    }

    void clbkLoadStateEx(FILEHANDLE scn, void* status) override {
        char* line = nullptr;
        while (oapiReadScenario_nextline(scn, line)) {
            if (!ReadIdentityLine(line) && !ReadTransferLine(line))
                ParseScenarioLineEx(line, status);
        }
    }

    void clbkPostStep(double /*simt*/, double /*simdt*/, double /*mjd*/) override {
        if (transfer_) {
            if (CarriesMember() && !VesselNamed(GetName() + std::strlen(kTransferPrefix)))
                StepOutside();
            return;
        }
        if (identified_ && !tagged_ && GroundContact() && !InsideSomeAirlock()) AddTag();
    }

    // The member a transfer on its way carries, as its record.
    bool Carried(unsigned char record[kRecordSize]) const {
        if (!CarriesMember()) return false;
        std::memcpy(record, record_, kRecordSize);
        return true;
    }

private:
    void TakeIdentity(int age, int pulse, int weight) {
        identified_ = true;
        age_ = age;
        pulse_ = pulse;
        weight_ = weight;
        SetEmptyMass(weight_ > 0 ? weight_ : kDefaultMass);
    }

    void AddTag() {
        CreateAttachment(true, _V(age_, pulse_, weight_), _V(0, 0, 0), _V(0, 0, 0), kIdentityId,
                         false);
        tagged_ = true;
    }

    // A transfer on its way: the sender's "U-Mm" point is the last to-parent point, and the
    // record it was sent with is held.
    bool CarriesMember() const {
        if (!transfer_ || !hasRecord_) return false;
        UINT n = AttachmentCount(true);
        if (n < 2) return false;
        const char* id = GetAttachmentId(GetAttachmentHandle(true, n - 1));
        return id != nullptr && std::strcmp(id, kIdentityId) == 0;
    }

    // "IDENTITY age pulse weight tagged": the saved identity replaces what the record gave.
    bool ReadIdentityLine(const char* line) {
        const char* value = ItemValue(line, kIdentityLine);
        if (!value || transfer_) return false;
        int age = 0, pulse = 0, weight = 0, tagged = 0;
        char extra = 0;
        if (std::sscanf(value, "%d %d %d %d %c", &age, &pulse, &weight, &tagged, &extra) != 4 ||
            (tagged != 0 && tagged != 1)) {
            return false;  // the host reports it as a line it does not know
        }
        TakeIdentity(age, pulse, weight);
        if (tagged == 1 && !tagged_) AddTag();
        return true;
    }

    // "TRANSFER <record>": the member this transfer vessel carries. It takes the sender's tag
    // again and hands the record over to the receiver once more.
    bool ReadTransferLine(const char* line) {
        const char* value = ItemValue(line, kTransferLine);
        Record record;
        if (!value || !transfer_ || !FromHex(value, record)) return false;
        std::memcpy(record_, record, kRecordSize);
        hasRecord_ = true;
        if (!CarriesMember()) {
            CreateAttachment(true,
                             _V(ReadInt(record_ + kAgeOffset), ReadInt(record_ + kPulseOffset),
                                ReadInt(record_ + kWeightOffset)),
                             _V(0, 0, 0), _V(0, 0, 0), kIdentityId, false);
        }
        WriteRecord(kTransferFile, record_);
        return true;
    }

    // The receiver is gone: the member stands outside here as an ordinary astronaut, made as a
    // module makes one, and this vessel goes. While no astronaut can be made (one of that name
    // is outside already), the member waits here and it is tried again at the next step. The
    // transfer file is left alone: it may hold a later transfer's member by now, and nobody
    // reads it for this one any more.
    void StepOutside() {
        char name[kRecordNameField + 1] = {};
        std::memcpy(name, record_, kRecordNameField);
        for (char* c = name; *c; ++c)
            if (*c == ' ') *c = '_';
        if (VesselNamed(name)) return;

        Record handOver;
        std::memcpy(handOver, record_, kRecordSize);
        std::memset(handOver + kEjectedOffset, 0, 4);
        if (!WriteRecord(kHandOverFile, handOver)) {
            osRemoveFile(kHandOverFile);
            return;
        }
        VESSELSTATUS status;
        GetStatus(status);
        if (!oapiCreateVessel(name, kClassName, status)) {
            osRemoveFile(kHandOverFile);
            return;
        }
        hasRecord_ = false;
        oapiDeleteVessel(GetHandle());
    }

    // Whether this astronaut stands in (or on a face of) the airlock box that some other vessel
    // publishes on a "UMmu" point, measured in that vessel's frame as crewed vessels measure it.
    bool InsideSomeAirlock() const {
        OBJHANDLE self = GetHandle();
        VECTOR3 global;
        oapiGetGlobalPos(self, &global);
        for (UINT i = 0; i < oapiGetVesselCount(); ++i) {
            OBJHANDLE other = oapiGetVesselByIndex(static_cast<int>(i));
            if (!other || other == self) continue;
            VESSEL* v = oapiGetVesselInterface(other);
            if (!v) continue;
            VECTOR3 origin, astronaut;
            bool positioned = false;
            for (UINT k = 0; k < v->AttachmentCount(false); ++k) {
                ATTACHMENTHANDLE point = v->GetAttachmentHandle(false, k);
                if (!point) continue;
                const char* id = v->GetAttachmentId(point);
                if (!id || std::strcmp(id, kChannelId) != 0) continue;
                if (!positioned) {
                    VECTOR3 otherGlobal;
                    oapiGetGlobalPos(other, &otherGlobal);
                    v->Global2Local(otherGlobal, origin);
                    v->Global2Local(global, astronaut);
                    positioned = true;
                }
                VECTOR3 pos{0, 0, 0}, dir{0, 0, 0}, rot{0, 0, 0};
                v->GetAttachmentParams(point, pos, dir, rot);
                double dx = astronaut.x - origin.x;
                double dy = astronaut.y - origin.y;
                double dz = astronaut.z - origin.z;
                if (pos.x <= dx && dx <= pos.y && pos.z <= dy && dy <= dir.x && dir.y <= dz &&
                    dz <= dir.z)
                    return true;
            }
        }
        return false;
    }

    bool transfer_ = false;
    bool identified_ = false;
    bool tagged_ = false;
    int age_ = 0;
    int pulse_ = 0;
    int weight_ = 0;
    // A transfer vessel's member, as the record it was sent (or saved) with.
    Record record_ = {};
    bool hasRecord_ = false;
};

}  // namespace

VESSEL* CreateAstronaut(OBJHANDLE vessel, int flightModel) {
    return new Astronaut(vessel, flightModel);
}

void DestroyAstronaut(VESSEL* vessel) {
    delete vessel;
}

bool CarriedTransfer(VESSEL* vessel, unsigned char record[kRecordSize]) {
    const Astronaut* a = dynamic_cast<const Astronaut*>(vessel);
    return a != nullptr && a->Carried(record);
}

}  // namespace ummu_standin
