// Crew conservation: vehicles and their astronauts under thousands of random EVAs, ejections
// (with the airlock open or closed), transfers, walks, airlock changes, dockings and undockings;
// vehicles deleted (the receiver of a waiting transfer among them) and made again, some with the
// default crew so that two vehicles carry the same members; the whole world saved and loaded on
// a root without the hand-over files, transfers on their way included; hand-over files and vessel
// creation failing at random. After every operation and every step:
// - each member is in as many places as there are of them (a roster, an astronaut outside, or a
//   transfer on its way), with the numbers they started with;
// - every vehicle's empty mass is its own plus the crew aboard;
// - an astronaut has shown its identity tag only once it stood on the ground outside every
//   airlock box, so that nobody is taken straight back;
// and a saved and loaded vehicle carries the same roster as before.
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "crew/spawn_results.h"
#include "sim/standins/ummu/astronaut.h"
#include "tests/crew_move/crew_move_world.h"
#include "tests/support/scenario_text.h"
#include "tests/support/transfers.h"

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
// The crew of a vehicle made without scenario lines.
const Member kDefaultCrew[] = {{"Ivan Selby", "Capt", 41, 65, 74},
                               {"Oskar Brent", "Eng", 27, 67, 55}};
const char* const kRoverNames[] = {"Rover1", "Rover2", "Rover3", "Rover4", "Rover5", "Rover6"};
const int kRoverNameCount = 6;
const double kRoverEmptyMass = 100.0;
// The airlock box of every KESTREX1, in its frame.
const double kBox[6] = {-2, 2, -3, 0, 0, 7};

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
    template <typename T>
    T Pick(const std::vector<T>& from) {
        return from[static_cast<size_t>(Below(static_cast<int>(from.size())))];
    }

private:
    uint64_t state_;
};

// "UMmu_Role-First_Last" or a record's "UMmu_Role-First Last" to the member's name.
std::string MemberOfLabel(std::string label) {
    label = label.substr(5);
    size_t dash = label.find('-');
    if (dash != std::string::npos) label = label.substr(dash + 1);
    for (char& c : label)
        if (c == '_') c = ' ';
    return label;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

class Conservation : public CrewMoveTest {
public:
    struct Place {
        std::string where;
        int age, pulse, weight;  // age and pulse -1: not known there
    };
    struct Counts {
        int departures = 0, transfers = 0, arrivals = 0, refused = 0, nameTaken = 0,
            openEjections = 0, awaitedReceiversDeleted = 0, putOutside = 0, reloads = 0,
            reloadsOnTheWay = 0;
    };

    std::vector<KESTREX1*> Rovers() const {
        std::vector<KESTREX1*> out;
        for (size_t i = 0; i < world->VesselCount(); ++i)
            if (KESTREX1* r = Vehicle(world->VesselAt(i))) out.push_back(r);
        return out;
    }
    std::vector<VESSEL*> OfPrefix(const char* prefix) const {
        std::vector<VESSEL*> out;
        for (size_t i = 0; i < world->VesselCount(); ++i) {
            VESSEL* v = world->Interface(world->VesselAt(i));
            if (StartsWith(v->GetName(), prefix)) out.push_back(v);
        }
        return out;
    }
    int CrewCount() const {
        int n = 0;
        for (KESTREX1* r : Rovers()) n += r->crew.GetCrewCount();
        return n;
    }

    // A vehicle landed at its name's spot, with the default crew or with these members.
    void MakeRoverAt(int index, bool defaultCrew, const std::vector<Member>& crew = {}) {
        const std::string name = kRoverNames[index];
        const double x = (index % 3) * 25.0, z = (index / 3) * 25.0;
        if (defaultCrew) {
            VESSELSTATUS status{};
            status.status = 1;
            status.rpos = _V(x, 0, z);
            status.fuel = 1;
            ASSERT_NE(Create(name, "KESTREX1", nullptr, &status), nullptr);
            for (const Member& m : kDefaultCrew) Expect(m, +1);
        } else {
            std::vector<std::string> lines;
            for (const Member& m : crew) {
                lines.push_back(CrewLine(m));
                Expect(m, +1);
            }
            MakeRoverWith(name, x, z, lines);
        }
    }
    void Expect(const Member& m, int more) {
        identities_[m.name] = m;
        expected_[m.name] += more;
    }

    // Where every member is now, by name.
    std::map<std::string, std::vector<Place>> Census() const {
        std::map<std::string, std::vector<Place>> places;
        for (KESTREX1* r : Rovers()) {
            for (int i = 0; i < r->crew.GetCrewCount(); ++i) {
                const CrewMember& m = r->crew.members[i];
                places[m.name].push_back(
                    Place{r->GetName(), m.age, m.pulse, static_cast<int>(m.weight)});
            }
        }
        for (VESSEL* v : OfPrefix("UMmuT")) {
            unsigned char bytes[ummu_standin::kRecordSize];
            if (!ummu_standin::CarriedTransfer(v, bytes)) continue;  // carries nobody
            HandOverRecord rec;
            DecodeRecord(bytes, rec);
            const std::string name = v->GetName();
            // While the receiver is there, the transfer file holds the member it will read.
            if (Find(name.substr(5))) {
                EXPECT_EQ(ReadFile("config/UMmutmpT.cfg"),
                          std::string(reinterpret_cast<char*>(bytes), sizeof bytes))
                    << name;
            }
            places[MemberOfLabel(std::string(rec.name, strnlen(rec.name, sizeof rec.name)))]
                .push_back(Place{"transfer " + name, rec.age, rec.pulse, rec.weight});
        }
        for (VESSEL* v : OfPrefix("UMmu_")) {
            // The astronaut's mass is its weight; once tagged, its tag carries its numbers.
            Place p{std::string("outside ") + v->GetName(), -1, -1,
                    static_cast<int>(v->GetEmptyMass())};
            if (Tagged(v)) {
                VECTOR3 pos{}, dir{}, rot{};
                v->GetAttachmentParams(v->GetAttachmentHandle(true, v->AttachmentCount(true) - 1),
                                       pos, dir, rot);
                p.age = static_cast<int>(pos.x);
                p.pulse = static_cast<int>(pos.y);
                EXPECT_EQ(static_cast<int>(pos.z), p.weight) << v->GetName();
            }
            places[MemberOfLabel(v->GetName())].push_back(p);
        }
        return places;
    }

    static bool Tagged(VESSEL* v) {
        UINT n = v->AttachmentCount(true);
        return n >= 2 &&
               std::string(v->GetAttachmentId(v->GetAttachmentHandle(true, n - 1))) == "U-Mm";
    }
    // Whether an astronaut stands in some vehicle's airlock box, on a face counting as in.
    bool InSomeBox(VESSEL* a) const {
        VECTOR3 global;
        oapiGetGlobalPos(a->GetHandle(), &global);
        for (KESTREX1* r : Rovers()) {
            VECTOR3 own, origin, at;
            oapiGetGlobalPos(r->GetHandle(), &own);
            r->Global2Local(own, origin);
            r->Global2Local(global, at);
            const double d[3] = {at.x - origin.x, at.y - origin.y, at.z - origin.z};
            bool inside = true;
            for (int k = 0; k < 3; ++k)
                inside = inside && kBox[2 * k] <= d[k] && d[k] <= kBox[2 * k + 1];
            if (inside) return true;
        }
        return false;
    }

    // An astronaut's tag appears only on the ground outside every box. A vessel is known by its
    // handle and name; a loaded one may come tagged.
    void CheckTags(const std::string& when, bool loaded) {
        std::map<OBJHANDLE, std::pair<std::string, bool>> now;
        for (VESSEL* a : OfPrefix("UMmu_")) {
            const bool tagged = Tagged(a);
            auto before = tagged_.find(a->GetHandle());
            const bool known = before != tagged_.end() && before->second.first == a->GetName();
            if (tagged && !(known && before->second.second) && !loaded) {
                EXPECT_TRUE(a->GroundContact())
                    << a->GetName() << " tagged in the air after " << when;
                EXPECT_FALSE(InSomeBox(a)) << a->GetName() << " tagged in a box after " << when;
            }
            now[a->GetHandle()] = {a->GetName(), tagged};
        }
        tagged_.swap(now);
    }

    void Check(const std::string& when, bool loaded = false) {
        auto places = Census();
        for (const auto& e : expected_) {
            const Member& m = identities_[e.first];
            const std::vector<Place>& at = places[e.first];
            std::ostringstream where;
            for (const Place& p : at) where << " [" << p.where << "]";
            ASSERT_EQ(static_cast<int>(at.size()), e.second)
                << m.name << " after " << when << ":" << where.str();
            for (const Place& p : at) {
                if (p.age >= 0) {
                    EXPECT_EQ(p.age, m.age) << m.name << " at " << p.where << " after " << when;
                    // A vehicle that falls from a docking (the upper one after an undocking)
                    // may crash and kill its crew: pulse 0.
                    EXPECT_TRUE(p.pulse == m.pulse || p.pulse == 0)
                        << m.name << " at " << p.where << " pulse " << p.pulse << " after " << when;
                }
                EXPECT_EQ(p.weight, m.weight) << m.name << " at " << p.where << " after " << when;
            }
        }
        for (const auto& p : places)
            ASSERT_TRUE(expected_.count(p.first))
                << "unknown member " << p.first << " after " << when;
        for (KESTREX1* r : Rovers()) {
            double crewMass = 0;
            for (int i = 0; i < r->crew.GetCrewCount(); ++i) crewMass += r->crew.members[i].weight;
            ASSERT_EQ(r->GetEmptyMass(), kRoverEmptyMass + crewMass)
                << r->GetName() << " after " << when;
        }
        CheckTags(when, loaded);
    }

    // Every roster, slot by slot ("Rover1: Capt-Ann Alpha 30 60 70 ..."), without the dead.
    std::vector<std::string> Rosters() const {
        std::vector<std::string> out;
        for (KESTREX1* r : Rovers()) {
            std::ostringstream s;
            s << r->GetName() << ":";
            for (int i = 0; i < r->crew.GetCrewCount(); ++i) {
                const CrewMember& m = r->crew.members[i];
                if (m.pulse == 0) continue;
                s << " " << m.miscId << "-" << m.name << " " << m.age << " " << m.pulse << " "
                  << m.weight;
            }
            out.push_back(s.str());
        }
        return out;
    }

    static std::string CrewLine(const Member& m) {
        std::ostringstream s;
        std::string name = m.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        s << m.role << "-" << name << "-" << m.age << "-" << m.pulse << "-" << m.weight;
        return s.str();
    }

    // One random operation; what it was.
    std::string Operate(Random& rnd, Counts& n) {
        std::vector<KESTREX1*> rovers = Rovers();
        KESTREX1* r = rovers.empty() ? nullptr : rnd.Pick(rovers);
        int pick = rnd.Below(100);
        std::ostringstream what;
        if (!r) pick = 94;  // nobody left: a vehicle comes
        if (pick < 32) {
            // EVA, transfer or ejection of a random slot, maybe with a failing host.
            bool eject = rnd.Chance(30);
            Faults faults;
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
            bool open = r->crew.GetAirlockState() == 1;
            int result;
            {
                InjectedFaults installed(&faults);
                result =
                    eject ? r->crew.EjectMember(name.c_str()) : r->crew.EvaMember(name.c_str());
            }
            what << (eject ? "eject " : "EVA ") << name << " from " << r->GetName() << " -> "
                 << result;
            if (result == 1 || result == 2) ++n.departures;
            if (result == 2) {
                ++n.transfers;
                // Often the receiver closes its airlock first: the transfer waits.
                KESTREX1* receiver = Vehicle(r->GetDockStatus(r->GetDockHandle(0)));
                if (receiver && rnd.Chance(60)) receiver->crew.SetAirlockState(0);
            }
            if (result == 1 && eject && open) ++n.openEjections;
            if (result == -6) ++n.refused;
            if (r->crew.DepartureFailure().code == SPAWN_NAME_TAKEN) ++n.nameTaken;
        } else if (pick < 45) {
            int state = rnd.Chance(70) ? 1 : 0;
            r->crew.SetAirlockState(state);
            what << r->GetName() << " airlock " << state;
        } else if (pick < 72) {
            // An astronaut walks: into some vehicle's airlock box, or away from it.
            std::vector<VESSEL*> outside = OfPrefix("UMmu_");
            if (!outside.empty()) {
                VESSEL* a = rnd.Pick(outside);
                VECTOR3 at = rnd.Chance(50) ? _V(rnd.Below(5) - 2, -1.68, rnd.Below(8))
                                            : _V(rnd.Below(40) - 20, -1.68, 10 + rnd.Below(20));
                world->Place(a->GetHandle(), r->GetHandle(), at);
                what << "walk " << a->GetName() << " to " << r->GetName() << " (" << at.x << ", "
                     << at.z << ")";
            }
        } else if (pick < 81) {
            KESTREX1* other = rnd.Pick(rovers);
            std::string error;
            bool docked =
                other != r && world->Dock(r->GetHandle(), 0, other->GetHandle(), 0, &error);
            what << "dock " << r->GetName() << " " << other->GetName() << " -> " << docked;
        } else if (pick < 88) {
            world->Undock(r->GetHandle(), 0);
            what << "undock " << r->GetName();
        } else if (pick < 91) {
            // A vehicle goes, with the crew aboard; most often one a transfer waits for.
            std::vector<KESTREX1*> awaited;
            for (KESTREX1* k : rovers)
                if (Find(std::string("UMmuT") + k->GetName())) awaited.push_back(k);
            if (!awaited.empty()) {
                r = rnd.Pick(awaited);
                ++n.awaitedReceiversDeleted;
            } else if (rnd.Chance(60)) {
                return "no vehicle awaited";
            }
            for (int i = 0; i < r->crew.GetCrewCount(); ++i)
                expected_[r->crew.members[i].name] -= 1;
            what << "delete " << r->GetName();
            world->DeleteVessel(r->GetHandle());
        } else if (pick < 98) {
            std::vector<int> free;
            for (int i = 0; i < kRoverNameCount; ++i)
                if (!Find(kRoverNames[i])) free.push_back(i);
            if (!free.empty()) {
                // With the default crew, or with members who went with a vehicle earlier.
                int index = rnd.Pick(free);
                bool defaultCrew = rnd.Chance(35);
                std::vector<Member> gone;
                for (const Member& m : kMembers)
                    if (expected_[m.name] == 0 && gone.size() < 2) gone.push_back(m);
                MakeRoverAt(index, defaultCrew, gone);
                what << "create " << kRoverNames[index]
                     << (defaultCrew ? " with the default crew" : "");
            }
        } else {
            // Saved and loaded on a root without the hand-over files: every roster comes back,
            // but for the crash victims (pulse 0), who are not read back.
            const bool onTheWay = !OfPrefix("UMmuT").empty();
            const std::vector<std::string> before = Rosters();
            for (KESTREX1* k : rovers)
                for (int i = 0; i < k->crew.GetCrewCount(); ++i)
                    if (k->crew.members[i].pulse == 0) expected_[k->crew.members[i].name] -= 1;
            const std::string saved = kestrex::test::SaveScenarioText(*world);
            Restart();
            std::string error;
            EXPECT_TRUE(kestrex::test::LoadScenarioText(*world, saved, &error)) << error;
            EXPECT_EQ(Rosters(), before);
            ++n.reloads;
            if (onTheWay) ++n.reloadsOnTheWay;
            what << "save and load" << (onTheWay ? " with a transfer on its way" : "");
        }
        return what.str();
    }

    std::map<std::string, Member> identities_;
    std::map<std::string, int> expected_;
    std::map<OBJHANDLE, std::pair<std::string, bool>> tagged_;
};

TEST_F(Conservation, EveryMemberIsAlwaysWhereTheyShouldBe) {
    MakeRoverWith("Rover1", 0, 0, {CrewLine(kMembers[0]), CrewLine(kMembers[1])});
    MakeRoverWith("Rover2", 25, 0, {CrewLine(kMembers[2])});
    MakeRoverWith("Rover3", 50, 0, {CrewLine(kMembers[3])});
    MakeRoverWith("Rover4", 0, 25, {CrewLine(kMembers[4])});
    for (const Member& m : kMembers) Expect(m, +1);
    MakeRoverAt(4, true);
    ASSERT_NO_FATAL_FAILURE(Check("set-up"));

    Random rnd(20260425);
    Counts n;
    const int kOperations = 6000;
    for (int op = 0; op < kOperations; ++op) {
        const std::string what = "operation " + std::to_string(op) + ": " + Operate(rnd, n);
        ASSERT_NO_FATAL_FAILURE(Check(what, what.find("save and load") != std::string::npos));

        int steps = 1 + rnd.Below(3);
        for (int s = 0; s < steps; ++s) {
            int before = CrewCount();
            int made = static_cast<int>(EventsStartingWith("created UMmu_").size());
            const std::vector<OBJHANDLE> due = kestrex::test::TransfersDueOutside(*world);
            world->Step();
            n.putOutside += static_cast<int>(EventsStartingWith("created UMmu_").size()) - made;
            if (CrewCount() > before) n.arrivals += CrewCount() - before;
            ASSERT_NO_FATAL_FAILURE(Check(what + ", then a step"));
            // A transfer whose receiver has gone puts its member outside in the next step.
            for (OBJHANDLE t : due)
                EXPECT_EQ(world->Interface(t), nullptr)
                    << "a transfer outlives its receiver after " << what;
        }
        if (HasFailure()) break;
    }
    // The run must have exercised every way of leaving and arriving, and each of the ways a
    // member could get lost.
    EXPECT_GT(n.departures, 100);
    EXPECT_GT(n.transfers, 10);
    EXPECT_GT(n.arrivals, 100);
    EXPECT_GT(n.refused, 10);
    EXPECT_GT(n.nameTaken, 3);
    EXPECT_GT(n.openEjections, 20);
    EXPECT_GT(n.awaitedReceiversDeleted, 2);
    EXPECT_GT(n.putOutside, 2);
    EXPECT_GT(n.reloads, 10);
    EXPECT_GT(n.reloadsOnTheWay, 2);
}

}  // namespace
}  // namespace crewmove
