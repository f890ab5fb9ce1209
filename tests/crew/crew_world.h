// The shared vehicle fixture for the crew tests: the astronaut add-on's installation mark and
// version file when asked, and a plain docking "Probe" class of 100 kg that carries nothing,
// for crew clients driven directly by a test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crew/crew_manager.h"
#include "host/host.h"
#include "tests/support/vehicle_world.h"

namespace crewtest {

class ProbeVessel : public VESSEL2 {
public:
    ProbeVessel(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(100.0);
        CreateDock(_V(0, 0, 3), _V(0, 0, 1), _V(0, 1, 0));
    }
};

inline VESSEL* ProbeInit(OBJHANDLE h, int fmodel) {
    return new ProbeVessel(h, fmodel);
}
inline void ProbeExit(VESSEL* v) {
    delete static_cast<ProbeVessel*>(v);
}

struct RootSetup {
    bool ummu = true;               // the add-on's installation mark
    const char* version = nullptr;  // text of the version file; null: no file
};

// The three vectors of a vessel's "UMmu" point.
struct Channel {
    VECTOR3 pos, dir, rot;
};

inline kestrex::test::VehicleSetup VehicleOf(const RootSetup& setup) {
    kestrex::test::VehicleSetup v;
    v.ummuMark = setup.ummu;
    if (setup.version) v.ummuVersion = setup.version;
    return v;
}

class CrewWorld : public kestrex::test::VehicleWorld {
public:
    explicit CrewWorld(const RootSetup& setup = RootSetup()) : VehicleWorld(VehicleOf(setup)) {
        world->RegisterClass("Probe", ProbeInit, ProbeExit);
    }

    // A probe landed at the origin; the test stops without one.
    OBJHANDLE Probe(const std::string& name) { return MustCreate(name, "Probe"); }
    // A probe of its own for each case of a table: every crew client set up on a vessel
    // leaves a point there.
    OBJHANDLE FreshProbe() { return Probe("Probe" + std::to_string(++probes_)); }

    // How many points that take children are named exactly "UMmu".
    int ChannelCount(OBJHANDLE h) const {
        VESSEL* v = Iface(h);
        int count = 0;
        for (UINT i = 0; i < v->AttachmentCount(false); ++i) {
            if (std::strcmp(v->GetAttachmentId(v->GetAttachmentHandle(false, i)), "UMmu") == 0)
                ++count;
        }
        return count;
    }
    // The vectors of the vessel's first "UMmu" point; the test fails without one.
    Channel ReadChannel(OBJHANDLE h) const {
        VESSEL* v = Iface(h);
        Channel c{};
        for (UINT i = 0; i < v->AttachmentCount(false); ++i) {
            ATTACHMENTHANDLE a = v->GetAttachmentHandle(false, i);
            if (std::strcmp(v->GetAttachmentId(a), "UMmu") == 0) {
                v->GetAttachmentParams(a, c.pos, c.dir, c.rot);
                return c;
            }
        }
        ADD_FAILURE() << "no UMmu point";
        return c;
    }

private:
    int probes_ = 0;
};

// Brings a crew client on `vessel` to the ready state with the vehicle's airlock box.
inline void MakeReady(CrewManager& crew, OBJHANDLE vessel, int seats = 8) {
    ASSERT_EQ(crew.Init(vessel), 1);
    ASSERT_EQ(crew.DefineAirlock(0, -2, 2, -3, 0, 0, 7), 1);
    ASSERT_EQ(crew.SetMaxSeats(seats), 1);
}

// The values of a vessel's saved "UMMUCREW" lines, in order.
inline std::vector<std::string> CrewValues(CrewWorld& w, OBJHANDLE h) {
    std::vector<std::string> values;
    for (const std::string& line : w.world->SaveLines(h)) {
        if (line.rfind("UMMUCREW ", 0) == 0) values.push_back(line.substr(9));
    }
    return values;
}

inline void ExpectVector(const VECTOR3& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

}  // namespace crewtest
