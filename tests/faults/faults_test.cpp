// The vehicle under failing host operations. Whatever fails, the vehicle still drives, says
// what it must, and every member of the crew stays in exactly one place: aboard, outside, or
// on the way to a docked vehicle.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/crew_move/crew_move_world.h"

namespace {

using crewmove::CrewMoveTest;
using crewmove::InjectedFaults;

const std::string kAddress = KESTREX_UMMU_DOWNLOAD_ADDRESS;

// Fails chosen operations on files whose resolved path contains a text (opens only in modes
// holding one of `openModes`), vessel creation of a class, and the interface of one vessel,
// each only while `armed`.
class HostFaults : public sim::FaultInjector {
public:
    bool FailOpen(const std::string& path, const char* mode) override {
        if (!armed || openPath.empty() || path.find(openPath) == std::string::npos) return false;
        return std::string(mode).find_first_of(openModes) != std::string::npos;
    }
    bool FailRead(const std::string& path) override {
        return armed && !readPath.empty() && path.find(readPath) != std::string::npos;
    }
    bool FailWrite(const std::string& path) override {
        return armed && !writePath.empty() && path.find(writePath) != std::string::npos;
    }
    bool FailCreateVessel(const std::string&, const std::string& cls) override {
        return armed && cls == createClass;
    }
    bool FailVesselInterface(const std::string& name) override {
        return armed && name == interfaceOf;
    }
    bool armed = true;
    std::string openPath, openModes = "rwa+", readPath, writePath, createClass, interfaceOf;
};

class Faults : public CrewMoveTest {
public:
    // Starts the engine of the focus rover and drives it for a few seconds: how far it went.
    double DriveFocusRover(KESTREX1* r) {
        world->SetFocus(r->GetHandle());
        world->PressKey(OAPI_KEY_K);
        RunFor(4.0);
        VECTOR3 start = world->State(r->GetHandle()).pos;
        world->SetMainThrottle(1.0);
        RunFor(4.0);
        world->SetMainThrottle(0.0);
        VECTOR3 end = world->State(r->GetHandle()).pos;
        return std::hypot(end.x - start.x, end.z - start.z);
    }

    // How often each of the default crew is aboard a rover or outside as an astronaut.
    int Whereabouts(const std::string& member) const {
        int n = 0;
        for (size_t i = 0; i < world->VesselCount(); ++i) {
            VESSEL* v = world->Interface(world->VesselAt(i));
            std::string name = v->GetName();
            if (KESTREX1* r = dynamic_cast<KESTREX1*>(v)) {
                for (int s = 0; s < r->crew.GetCrewCount(); ++s)
                    if (member == r->crew.GetNameBySlot(s)) ++n;
            } else if (name.rfind("UMmu_", 0) == 0) {
                std::string label = name.substr(name.find('-') + 1);
                for (char& c : label)
                    if (c == '_') c = ' ';
                if (label == member) ++n;
            }
        }
        return n;
    }

    KESTREX1* DockedStation(KESTREX1* r, const std::string& name) {
        KESTREX1* s = MakeRoverWith(name, 0, 20, {});
        s->crew.SetAirlockState(1);
        std::string error;
        EXPECT_TRUE(world->Dock(r->GetHandle(), 0, s->GetHandle(), 0, &error)) << error;
        return s;
    }
};

// Faults while a vehicle comes into being: it is still made and drives; its crew is there, or
// its text says why not.
TEST_F(Faults, StartUpWithFailingFiles) {
    struct Case {
        const char* what;
        std::function<void(HostFaults&)> fault;
        int ummuStatus, crew;
        std::string text;
        bool soundLog;
    };
    const std::string welcome = "Welcome aboard. UMMU Keys:";
    const Case cases[] = {
        {"nothing fails", [](HostFaults&) {}, 1, 2, welcome, true},
        {"installation mark cannot be opened", [](HostFaults& f) { f.openPath = "UMmu.dll"; }, -999,
         0, "This addon require UMMU addon wich is not installed or outdated. See " + kAddress,
         true},
        {"version file cannot be opened", [](HostFaults& f) { f.openPath = "ver.dtf"; }, 1, 2,
         welcome, true},
        {"version file cannot be read", [](HostFaults& f) { f.readPath = "ver.dtf"; }, 1, 2,
         welcome, true},
        {"own interface missing", [](HostFaults& f) { f.interfaceOf = "Rover1"; }, -1, 0,
         "Misc error with UMMU See " + kAddress, true},
        {"sound log cannot be opened", [](HostFaults& f) { f.openPath = "OrbiterSound_Log"; }, 1, 2,
         welcome, false},
        {"sound log cannot be written", [](HostFaults& f) { f.writePath = "OrbiterSound_Log"; }, 1,
         2, welcome, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        std::remove(Path("OrbiterSound_Log.txt").c_str());
        HostFaults faults;
        c.fault(faults);
        KESTREX1* r = nullptr;
        {
            InjectedFaults installed(&faults);
            Create("Rover1", "KESTREX1");
            r = Rover("Rover1");
            ASSERT_NE(r, nullptr);
        }
        EXPECT_EQ(r->ummuStatus, c.ummuStatus);
        EXPECT_EQ(r->crew.GetCrewCount(), c.crew);
        EXPECT_EQ(std::string(r->message).compare(0, c.text.size(), c.text), 0) << r->message;
        // Without the sound add-on the client reports so in its log, when it can.
        EXPECT_EQ(ReadFile("OrbiterSound_Log.txt").find("ERR01") != std::string::npos, c.soundLog);
        EXPECT_GT(DriveFocusRover(r), 5.0);
    }
}

// A missing interface of the docked vehicle refuses the hand-over before anything is made; an
// ejection does not need it. Once the interface is back the transfer goes ahead.
TEST_F(Faults, DockedInterfaceMissingAtTheMomentOfLeaving) {
    KESTREX1* r = MakeRover("Rover1");
    r->crew.SetAirlockState(1);
    KESTREX1* s = DockedStation(r, "Station1");
    HostFaults faults;
    faults.interfaceOf = "Station1";
    InjectedFaults installed(&faults);
    int made = CreatedCount();
    double mass = r->GetEmptyMass();

    EXPECT_EQ(r->crew.EvaMember("Ivan Selby"), -5);
    EXPECT_EQ(CreatedCount(), made);
    EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Ivan Selby", "Oskar Brent"}));
    EXPECT_EQ(r->GetEmptyMass(), mass);

    EXPECT_EQ(r->crew.EjectMember("Oskar Brent"), 1);
    EXPECT_TRUE(Exists("UMmu_Eng-Oskar_Brent"));

    faults.armed = false;
    EXPECT_EQ(r->crew.EvaMember("Ivan Selby"), 2);
    OpenAndArm(s);
    EXPECT_EQ(s->crew.ProcessArrivals(), 2);
    EXPECT_EQ(RosterOf("Station1"), std::vector<std::string>{"Ivan Selby"});
    EXPECT_EQ(Whereabouts("Ivan Selby"), 1);
    EXPECT_EQ(Whereabouts("Oskar Brent"), 1);
}

// A transfer record that is there but cannot be read keeps the member on the way: the
// transfer vessel and its file wait, and the next poll after the fault takes the member aboard.
TEST_F(Faults, TransferRecordUnreadableForAWhile) {
    struct Case {
        const char* what;
        std::function<void(HostFaults&)> fault;
    };
    const Case cases[] = {
        {"cannot be opened",
         [](HostFaults& f) {
             f.openPath = "UMmutmpT.cfg";
             f.openModes = "r";
         }},
        {"cannot be read", [](HostFaults& f) { f.readPath = "UMmutmpT.cfg"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        KESTREX1* r = MakeRover("Rover1");
        r->crew.SetAirlockState(1);
        KESTREX1* s = DockedStation(r, "Station1");
        ASSERT_EQ(r->crew.EvaMember("Ivan Selby"), 2);
        std::string record = ReadFile("config/UMmutmpT.cfg");
        ASSERT_EQ(record.size(), 104u);

        HostFaults faults;
        c.fault(faults);
        InjectedFaults installed(&faults);
        for (int poll = 0; poll < 3; ++poll) {
            OpenAndArm(s);
            EXPECT_EQ(s->crew.ProcessArrivals(), 0);
        }
        EXPECT_TRUE(RosterOf("Station1").empty());
        EXPECT_TRUE(Exists("UMmuTStation1"));
        EXPECT_EQ(ReadFile("config/UMmutmpT.cfg"), record);
        // Meanwhile the sender sends nobody else over that record.
        EXPECT_EQ(r->crew.EvaMember("Oskar Brent"), -6);

        faults.armed = false;
        OpenAndArm(s);
        EXPECT_EQ(s->crew.ProcessArrivals(), 2);
        EXPECT_EQ(RosterOf("Station1"), std::vector<std::string>{"Ivan Selby"});
        EXPECT_FALSE(Exists("UMmuTStation1"));
        EXPECT_FALSE(FileExists("config/UMmutmpT.cfg"));
        EXPECT_EQ(s->GetEmptyMass(), 100.0 + 74.0);
        EXPECT_EQ(Whereabouts("Ivan Selby"), 1);
        EXPECT_EQ(Whereabouts("Oskar Brent"), 1);
    }
}

// A hand-over that could not be made leaves everybody aboard, for EVA, transfer and ejection
// alike, whatever host operation fails. A hand-over file that cannot be written is told as such,
// by key E and by a failed ejection; what the add-on failed at is its "Misc error" for key E, and
// nothing for an ejection.
TEST_F(Faults, KeysReportAHandOverThatCannotBeWritten) {
    const std::string misc = "Misc error with UMMU See " + kAddress + " to install it again";
    struct Case {
        const char* what;
        DWORD key;
        bool docked;
        std::function<void(HostFaults&)> fault;
        std::string text;  // empty: the message stays as it was
    };
    const Case cases[] = {
        {"EVA, file not opened", OAPI_KEY_E, false,
         [](HostFaults& f) { f.openPath = "UMmutmp.cfg"; },
         "Error, the hand-over file config\\UMmutmp.cfg cannot be written, unable to EVA"},
        {"ejection, file not written", OAPI_KEY_ESCAPE, false,
         [](HostFaults& f) { f.writePath = "UMmutmp.cfg"; },
         "Error, the hand-over file config\\UMmutmp.cfg cannot be written, unable to eject"},
        {"ejection, astronaut not made", OAPI_KEY_ESCAPE, false,
         [](HostFaults& f) { f.createClass = "UMmu"; }, ""},
        {"EVA, astronaut not made", OAPI_KEY_E, false,
         [](HostFaults& f) { f.createClass = "UMmu"; }, misc},
        {"transfer, file not written", OAPI_KEY_E, true,
         [](HostFaults& f) { f.writePath = "UMmutmpT.cfg"; },
         "Error, the hand-over file config\\UMmutmpT.cfg cannot be written, transfer failed"},
        {"transfer vessel without interface", OAPI_KEY_E, true,
         [](HostFaults& f) { f.interfaceOf = "UMmuTStation1"; }, misc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        KESTREX1* r = MakeRover("Rover1");
        r->crew.SetAirlockState(1);
        if (c.docked) DockedStation(r, "Station1");
        world->SetFocus(r->GetHandle());
        r->selectedSlot = 0;
        const std::string before = r->message;
        int made = CreatedCount();
        HostFaults faults;
        c.fault(faults);
        {
            InjectedFaults installed(&faults);
            world->PressKey(c.key);
            Steps(1);
        }
        EXPECT_EQ(std::string(r->message), c.text.empty() ? before : c.text);
        // Nobody takes a record written for an astronaut that was never made.
        EXPECT_FALSE(FileExists("config/UMmutmp.cfg"));
        EXPECT_EQ(RosterOf("Rover1"), (std::vector<std::string>{"Ivan Selby", "Oskar Brent"}));
        EXPECT_EQ(r->GetEmptyMass(), 100.0 + 74.0 + 55.0);
        // A transfer vessel that could not be tagged is made and removed again.
        EXPECT_EQ(CreatedCount() - made,
                  c.what == std::string("transfer vessel without interface"));
        EXPECT_FALSE(Exists("UMmuTStation1"));
        EXPECT_FALSE(Exists("UMmu_Capt-Ivan_Selby"));
        EXPECT_EQ(Whereabouts("Ivan Selby"), 1);
    }
}

}  // namespace
