// Stand-in for the astronaut add-on's vessel class "UMmu".
//
// Every vessel of the class gets one to-parent attachment point of its own ("UMmuHold") at
// creation. An astronaut (a vessel whose name does not begin with "UMmuT") reads the hand-over
// record config\UMmutmp.cfg written just before it was created and takes its identity from it:
// its empty mass is the record's weight (a weight of zero or less keeps the default 80 kg: the
// physics needs a positive mass), and it carries a second to-parent point "U-Mm" at
// (age, pulse, weight), which is then its last. So that it is not taken straight back aboard by
// the vessel it left, it adds that point only once it stands outside every airlock box that a
// vessel publishes on its "UMmu" point; from then on it keeps it. Without a readable record it
// has no identity and never carries the tag.
//
// A transfer vessel (a name beginning with "UMmuT") reads no record; the module that sends it
// adds its "U-Mm" point.
//
// The astronaut has touchdown points, so it stands and falls like any vessel; it has no
// thrusters and moves only when the host places it. Its scenario state is the host's default
// lines and, for an astronaut with an identity, a line "IDENTITY age pulse weight tagged": a
// saved astronaut comes back as itself, whatever the hand-over file holds by then.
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
const char* const kChannelId = "UMmu";
const char* const kIdentityId = "U-Mm";
const char* const kIdentityLine = "IDENTITY";
const int kRecordSize = 104;
const int kAgeOffset = 80;
const int kPulseOffset = 84;
const int kWeightOffset = 92;

// Body of a standing astronaut: the origin 0.9 m above the soles.
const double kDefaultMass = 80.0;
const double kHalfHeight = 0.9;

int32_t ReadInt(const unsigned char* at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(bits);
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

        const char* name = GetName();
        bool transfer = name != nullptr &&
                        std::strncmp(name, kTransferPrefix, std::strlen(kTransferPrefix)) == 0;
        if (!transfer && ReadIdentity()) {
            identified_ = true;
            if (weight_ > 0) SetEmptyMass(weight_);
        }
    }

    void clbkSaveState(FILEHANDLE scn) override {
        SaveDefaultState(scn);
        if (!identified_) return;
        std::string value = std::to_string(age_) + " " + std::to_string(pulse_) + " " +
                            std::to_string(weight_) + " " + (tagged_ ? "1" : "0");
        oapiWriteScenario_string(scn, kIdentityLine, value.c_str());
    }

    void clbkLoadStateEx(FILEHANDLE scn, void* status) override {
        char* line = nullptr;
        while (oapiReadScenario_nextline(scn, line)) {
            if (!ReadIdentityLine(line)) ParseScenarioLineEx(line, status);
        }
    }

    void clbkPostStep(double /*simt*/, double /*simdt*/, double /*mjd*/) override {
        if (!identified_ || tagged_ || InsideSomeAirlock()) return;
        AddTag();
    }

private:
    void AddTag() {
        CreateAttachment(true, _V(age_, pulse_, weight_), _V(0, 0, 0), _V(0, 0, 0), kIdentityId,
                         false);
        tagged_ = true;
    }

    // "IDENTITY age pulse weight tagged": the saved identity replaces what the record gave.
    bool ReadIdentityLine(const char* line) {
        const size_t tagLength = std::strlen(kIdentityLine);
        if (std::strncmp(line, kIdentityLine, tagLength) != 0 || line[tagLength] != ' ') {
            return false;
        }
        int age = 0, pulse = 0, weight = 0, tagged = 0;
        char extra = 0;
        if (std::sscanf(line + tagLength, "%d %d %d %d %c", &age, &pulse, &weight, &tagged,
                        &extra) != 4 ||
            (tagged != 0 && tagged != 1)) {
            return false;  // the host reports it as a line it does not know
        }
        identified_ = true;
        age_ = age;
        pulse_ = pulse;
        weight_ = weight;
        SetEmptyMass(weight_ > 0 ? weight_ : kDefaultMass);
        if (tagged == 1 && !tagged_) AddTag();
        return true;
    }

    bool ReadIdentity() {
        FILE* file = osOpenFile(kHandOverFile, "rb");
        if (!file) return false;
        unsigned char bytes[kRecordSize];
        bool whole = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes && !std::ferror(file);
        std::fclose(file);
        if (!whole) return false;
        age_ = ReadInt(bytes + kAgeOffset);
        pulse_ = ReadInt(bytes + kPulseOffset);
        weight_ = ReadInt(bytes + kWeightOffset);
        return true;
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

    bool identified_ = false;
    bool tagged_ = false;
    int age_ = 0;
    int pulse_ = 0;
    int weight_ = 0;
};

}  // namespace

VESSEL* CreateAstronaut(OBJHANDLE vessel, int flightModel) {
    return new Astronaut(vessel, flightModel);
}

void DestroyAstronaut(VESSEL* vessel) {
    delete vessel;
}

}  // namespace ummu_standin
