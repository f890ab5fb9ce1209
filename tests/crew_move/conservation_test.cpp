// Crew conservation: several vehicles and their astronauts under thousands of random EVAs,
// ejections, transfers, walks, airlock changes, dockings and undockings, with hand-over files
// and vessel creation failing at random. After every operation and every step each member is in
// exactly one place (a roster, an astronaut outside, or a transfer on its way) with the numbers
// they started with, and every vehicle's empty mass is its own plus the crew aboard.
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "tests/crew_move/crew_move_world.h"

namespace crewmove {
namespace {

struct Member {
    const char* name;
    const char* role;
    int age, pulse, weight;
};
const Member kMembers[] = {
    {"Ann Alpha", "Capt", 30, 60, 70}, {"Bob Beta", "Eng", 40, 70, 80},
    {"Cid Gamma", "Doc", 50, 65, 90},  {"Dee Delta", "Sci", 35, 62, 60},
    {"Eve Epsilon", "", 28, 66, 55},
};
const char* const kRovers[] = {"Rover1", "Rover2", "Rover3", "Rover4"};
const int kRoverCount = 4;
const double kRoverEmptyMass = 100.0;

// A small deterministic generator (xorshift64*), the same on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ULL;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    uint64_t state_;
};

// "Role-First Last" or "First Last" to the member's name.
std::string MemberOfLabel(std::string label) {
    size_t dash = label.find('-');
    if (dash != std::string::npos) label = label.substr(dash + 1);
    return label;
}

class Conservation : public CrewMoveTest {
public:
    struct Place {
        std::string where;
        int age, pulse, weight;
    };

    // Where every member is now, by name.
    std::map<std::string, std::vector<Place>> Census() const {
        std::map<std::string, std::vector<Place>> places;
        for (const char* rover : kRovers) {
            KESTREX1* r = Rover(rover);
            for (int i = 0; i < r->crew.GetCrewCount(); ++i) {
                const CrewMember& m = r->crew.members[i];
                places[m.name].push_back(Place{rover, m.age, m.pulse, static_cast<int>(m.weight)});
            }
        }
        for (size_t i = 0; i < world->VesselCount(); ++i) {
            VESSEL* v = world->Interface(world->VesselAt(i));
            std::string name = v->GetName();
            if (name.rfind("UMmuT", 0) == 0) {
                std::string bytes = ReadFile("config/UMmutmpT.cfg");
                if (bytes.size() != 104) continue;  // a transfer without its record: lost
                HandOverRecord rec;
                DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data()), rec);
                std::string label(rec.name, strnlen(rec.name, sizeof rec.name));
                places[MemberOfLabel(label.substr(5))].push_back(
                    Place{"transfer " + name, rec.age, rec.pulse, rec.weight});
            } else if (name.rfind("UMmu_", 0) == 0) {
                std::string label = name.substr(5);
                for (char& c : label)
                    if (c == '_') c = ' ';
                // The astronaut's mass is its weight; once outside, its tag carries its numbers.
                Place p{"outside " + name, -1, -1, static_cast<int>(v->GetEmptyMass())};
                UINT n = v->AttachmentCount(true);
                if (n >= 2 && std::string(v->GetAttachmentId(
                                  v->GetAttachmentHandle(true, n - 1))) == "U-Mm") {
                    VECTOR3 pos{}, dir{}, rot{};
                    v->GetAttachmentParams(v->GetAttachmentHandle(true, n - 1), pos, dir, rot);
                    p.age = static_cast<int>(pos.x);
                    p.pulse = static_cast<int>(pos.y);
                    EXPECT_EQ(static_cast<int>(pos.z), p.weight) << name;
                }
                places[MemberOfLabel(label)].push_back(p);
            }
        }
        return places;
    }

    void Check(const std::string& when) {
        auto places = Census();
        for (const Member& m : kMembers) {
            const std::vector<Place>& at = places[m.name];
            std::ostringstream where;
            for (const Place& p : at) where << " [" << p.where << "]";
            ASSERT_EQ(at.size(), 1u) << m.name << " after " << when << ":" << where.str();
            const Place& p = at[0];
            if (p.age >= 0) {
                EXPECT_EQ(p.age, m.age) << m.name << " at " << p.where << " after " << when;
                // A vehicle that falls from a docking (the upper one after an undocking) may
                // crash and kill its crew: pulse 0.
                EXPECT_TRUE(p.pulse == m.pulse || p.pulse == 0)
                    << m.name << " at " << p.where << " pulse " << p.pulse << " after " << when;
            }
            EXPECT_EQ(p.weight, m.weight) << m.name << " at " << p.where << " after " << when;
        }
        EXPECT_EQ(places.size(), sizeof kMembers / sizeof kMembers[0]) << "after " << when;
        for (const char* rover : kRovers) {
            KESTREX1* r = Rover(rover);
            double crewMass = 0;
            for (int i = 0; i < r->crew.GetCrewCount(); ++i) crewMass += r->crew.members[i].weight;
            ASSERT_EQ(r->GetEmptyMass(), kRoverEmptyMass + crewMass) << rover << " after " << when;
        }
    }

    static std::string CrewLine(const Member& m) {
        std::ostringstream s;
        std::string name = m.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        s << m.role << "-" << name << "-" << m.age << "-" << m.pulse << "-" << m.weight;
        return s.str();
    }
};

TEST_F(Conservation, EveryMemberIsAlwaysInExactlyOnePlace) {
    MakeRoverWith("Rover1", 0, 0, {CrewLine(kMembers[0]), CrewLine(kMembers[1])});
    MakeRoverWith("Rover2", 25, 0, {CrewLine(kMembers[2])});
    MakeRoverWith("Rover3", 0, 25, {CrewLine(kMembers[3])});
    MakeRoverWith("Rover4", 25, 25, {CrewLine(kMembers[4])});
    ASSERT_NO_FATAL_FAILURE(Check("set-up"));

    Random rnd(20260425);
    Faults faults;
    int departures = 0, arrivals = 0, transfers = 0, refusedByFault = 0;
    const int kOperations = 4000;
    for (int op = 0; op < kOperations; ++op) {
        std::ostringstream what;
        what << "operation " << op << ": ";
        KESTREX1* r = Rover(kRovers[rnd.Below(kRoverCount)]);
        int pick = rnd.Below(100);
        if (pick < 35) {
            // EVA, transfer or ejection of a random slot, maybe with a failing host.
            bool eject = rnd.Chance(30);
            faults = Faults();
            if (rnd.Chance(20)) {
                switch (rnd.Below(5)) {
                    case 0:
                        faults.openPath = "UMmutmp.cfg";
                        break;
                    case 1:
                        faults.writePath = "UMmutmp.cfg";
                        break;
                    case 2:
                        faults.openPath = "UMmutmpT.cfg";
                        break;
                    case 3:
                        faults.writePath = "UMmutmpT.cfg";
                        break;
                    default:
                        faults.createClass = "UMmu";
                        break;
                }
            }
            int count = r->crew.GetCrewCount();
            std::string name = r->crew.GetNameBySlot(count > 0 ? rnd.Below(count) : 0);
            int result;
            {
                InjectedFaults installed(&faults);
                result =
                    eject ? r->crew.EjectMember(name.c_str()) : r->crew.EvaMember(name.c_str());
            }
            what << (eject ? "eject " : "EVA ") << name << " from " << r->GetName() << " -> "
                 << result;
            if (result == 1 || result == 2) ++departures;
            if (result == 2) ++transfers;
            if (result == -6) ++refusedByFault;
        } else if (pick < 50) {
            int state = rnd.Chance(70) ? 1 : 0;
            r->crew.SetAirlockState(state);
            what << r->GetName() << " airlock " << state;
        } else if (pick < 80) {
            // An astronaut walks: into some vehicle's airlock box, or away from it.
            std::vector<OBJHANDLE> outside;
            for (size_t i = 0; i < world->VesselCount(); ++i) {
                VESSEL* v = world->Interface(world->VesselAt(i));
                if (std::string(v->GetName()).rfind("UMmu_", 0) == 0)
                    outside.push_back(v->GetHandle());
            }
            if (!outside.empty()) {
                OBJHANDLE a =
                    outside[static_cast<size_t>(rnd.Below(static_cast<int>(outside.size())))];
                VECTOR3 at = rnd.Chance(50) ? _V(rnd.Below(5) - 2, -1.68, rnd.Below(8))
                                            : _V(rnd.Below(40) - 20, -1.68, 10 + rnd.Below(20));
                world->Place(a, r->GetHandle(), at);
                what << "walk " << world->Interface(a)->GetName() << " to " << r->GetName() << " ("
                     << at.x << ", " << at.z << ")";
            }
        } else if (pick < 90) {
            KESTREX1* other = Rover(kRovers[rnd.Below(kRoverCount)]);
            std::string error;
            bool docked =
                other != r && world->Dock(r->GetHandle(), 0, other->GetHandle(), 0, &error);
            what << "dock " << r->GetName() << " " << other->GetName() << " -> " << docked;
        } else {
            world->Undock(r->GetHandle(), 0);
            what << "undock " << r->GetName();
        }
        ASSERT_NO_FATAL_FAILURE(Check(what.str()));

        int steps = 1 + rnd.Below(3);
        for (int s = 0; s < steps; ++s) {
            int before = 0;
            for (const char* rover : kRovers) before += Rover(rover)->crew.GetCrewCount();
            world->Step();
            int after = 0;
            for (const char* rover : kRovers) after += Rover(rover)->crew.GetCrewCount();
            if (after > before) arrivals += after - before;
            ASSERT_NO_FATAL_FAILURE(Check(what.str() + ", then a step"));
        }
        if (HasFailure()) break;
    }
    // The run must have exercised every way of leaving and arriving.
    EXPECT_GT(departures, 100);
    EXPECT_GT(transfers, 10);
    EXPECT_GT(arrivals, 100);
    EXPECT_GT(refusedByFault, 10);
}

}  // namespace
}  // namespace crewmove
