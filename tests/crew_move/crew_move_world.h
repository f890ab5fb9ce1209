// A world for the tests of members leaving and coming aboard: the astronaut add-on installed in a
// fresh root with its stand-in class "UMmu", and "Probe" vessels whose attachment points a test
// adds itself (as an astronaut of another make would carry them).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "crew/handover_record.h"
#include "host/host.h"
#include "sim/core/fault_injector.h"
#include "sim/world.h"
#include "tests/support/standing_probe.h"
#include "tests/support/vehicle_world.h"

namespace crewmove {

// Makes chosen host operations fail: opens for writing and writes of files whose resolved path
// contains a text, the creation of vessels of a class, and the interface of a named vessel.
class Faults : public sim::FaultInjector {
public:
    bool FailOpen(const std::string& path, const char* mode) override {
        return !openPath.empty() && path.find(openPath) != std::string::npos &&
               std::string(mode).find('w') != std::string::npos;
    }
    bool FailWrite(const std::string& path) override {
        return !writePath.empty() && path.find(writePath) != std::string::npos;
    }
    bool FailCreateVessel(const std::string&, const std::string& cls) override {
        return !createClass.empty() && cls == createClass;
    }
    bool FailVesselInterface(const std::string& name) override { return name == interfaceOf; }
    std::string openPath, writePath, createClass, interfaceOf;
};

// Installs an injector for the lifetime of this object.
class InjectedFaults {
public:
    explicit InjectedFaults(sim::FaultInjector* f) { sim::SetFaultInjector(f); }
    ~InjectedFaults() { sim::SetFaultInjector(nullptr); }
    InjectedFaults(const InjectedFaults&) = delete;
    InjectedFaults& operator=(const InjectedFaults&) = delete;
};

// The astronaut add-on installed (version 1.5) with its stand-in class.
inline kestrex::test::VehicleSetup WithAstronauts() {
    kestrex::test::VehicleSetup setup;
    setup.ummuMark = true;
    setup.ummuVersion = "1.5";
    setup.ummuClass = true;
    return setup;
}

class CrewMoveTest : public ::testing::Test, public kestrex::test::VehicleWorld {
public:
    CrewMoveTest() : VehicleWorld(WithAstronauts()) {}

    // What a new world needs beyond the vehicle's classes and the add-on's files.
    void SetUp() override {
        WriteFile("config/readme.txt", "hand-over files");
        world->RegisterClass("Probe", kestrex::test::StandingProbeInit,
                             kestrex::test::StandingProbeExit);
    }
    void TearDown() override { sim::SetFaultInjector(nullptr); }

    // A new world on the same root, without the hand-over files of the last one.
    void Restart() {
        MakeWorld();
        std::remove(Path("config/UMmutmp.cfg").c_str());
        std::remove(Path("config/UMmutmpT.cfg").c_str());
        SetUp();
    }

    // Astronauts of a make that leaves the hand-over file as the module wrote it, for the tests
    // that read it (the stand-in takes the record it reads away). Until the next Restart.
    void KeepHandOverRecords() {
        world->RegisterClass("UMmu", kestrex::test::StandingProbeInit,
                             kestrex::test::StandingProbeExit);
    }

    KESTREX1* Rover(const std::string& name) const { return Vehicle(Find(name)); }

    // A rover with the default crew (Ivan Selby, Oskar Brent) at (x, z).
    KESTREX1* MakeRover(const std::string& name, double x = 0, double z = 0) {
        std::vector<std::string> lines = {"STATUS Landed", Pos(x, z), "HEADING 0",
                                          "UMMUCREW Capt-Ivan_Selby-41-65-74",
                                          "UMMUCREW Eng-Oskar_Brent-27-67-55"};
        Create(name, "KESTREX1", &lines);
        return Rover(name);
    }
    // A rover carrying exactly the members of these crew values (none: nobody).
    KESTREX1* MakeRoverWith(const std::string& name, double x, double z,
                            const std::vector<std::string>& crew) {
        std::vector<std::string> lines = {"STATUS Landed", Pos(x, z), "HEADING 0"};
        for (const std::string& c : crew) lines.push_back("UMMUCREW " + c);
        Create(name, "KESTREX1", &lines);
        return Rover(name);
    }

    static std::string Pos(double x, double z) {
        std::ostringstream s;
        s << "POS " << x << " " << z;
        return s.str();
    }

    // A probe placed at a point of another vessel's frame, with its own to-parent points.
    VESSEL* MakeProbe(const std::string& name, const std::string& cls, const std::string& other,
                      const VECTOR3& at) {
        OBJHANDLE h = Create(name, cls);
        if (!h) return nullptr;
        world->Place(h, Find(other), at);
        return world->Interface(h);
    }
    // The two to-parent points of an astronaut: its own, then the identity tag.
    static void TagAstronaut(VESSEL* v, double age, double pulse, double weight) {
        v->CreateAttachment(true, _V(0, 0.9, 0), _V(0, 1, 0), _V(0, 0, 1), "hold", false);
        v->CreateAttachment(true, _V(age, pulse, weight), _V(0, 0, 0), _V(0, 0, 0), "U-Mm", false);
    }

    // Opens the rover's airlock and makes its next arrival poll due.
    static void OpenAndArm(KESTREX1* r) {
        r->crew.SetAirlockState(1);
        r->crew.Link().pollTimer = 1.0;
    }

    std::vector<std::string> RosterOf(const std::string& rover) const {
        std::vector<std::string> names;
        KESTREX1* r = Rover(rover);
        for (int i = 0; r && i < r->crew.GetCrewCount(); ++i)
            names.push_back(r->crew.GetNameBySlot(i));
        return names;
    }

    bool Exists(const std::string& name) const { return Find(name) != nullptr; }

    // A file of the root as a hex dump, 16 bytes a line.
    std::string HexDump(const std::string& relative) const { return Hex(ReadFile(relative)); }
    static std::string Hex(const std::string& bytes) {
        std::string out;
        char cell[4];
        for (size_t i = 0; i < bytes.size(); ++i) {
            std::snprintf(cell, sizeof cell, "%02x", static_cast<unsigned char>(bytes[i]));
            out += cell;
            out += (i % 16 == 15) ? "\n" : " ";
        }
        return out;
    }

    int CreatedCount() const { return static_cast<int>(EventsStartingWith("created ").size()); }
};

}  // namespace crewmove
