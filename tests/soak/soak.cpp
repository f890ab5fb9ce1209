// kestrex-soak: many vehicles and their astronauts through hours of random inputs on the
// headless host, with the sound stand-in loaded. Inputs: keys (the crew keys among them) to
// the focus vehicle, throttle and yaw, focus changes, astronauts walking away and back into
// airlocks, dockings and undockings, vehicles created (some with the default crew, so that
// several carry the same members) and deleted (the receivers of waiting transfers among them),
// and the whole world saved and loaded again on a root without the hand-over files. Throughout,
// every member of every crew is in as many places as there are of them (aboard a vehicle,
// outside as an astronaut, or on the way to a docked vehicle), every vehicle's empty mass is its
// own plus its crew's weight, no transfer outlives its receiver, and a loaded vehicle carries the
// roster it was saved with.
//
//   kestrex-soak [--vehicles N] [--hours H] [--seed S] [--dt D]
//
// Exit status 0 when every check held, 1 when one failed (with what and when), 2 for usage.
// Run it under the sanitizers to find memory errors and leaks as well.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crew/handover_record.h"
#include "host/host.h"
#include "sim/runner/root.h"
#include "sim/standins/ummu/astronaut.h"
#include "sim/world.h"
#include "tests/support/file_text.h"
#include "tests/support/scenario_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/transfers.h"
#include "vessel/kestrex1.h"

namespace fs = std::filesystem;

namespace {

const double kRoverEmptyMass = 100.0;
// A saved and loaded world now and then: the chance for each input.
const double kReloadChance = 0.002;

struct Options {
    int vehicles = 200;
    double hours = 10.0;
    uint64_t seed = 1;
    double dt = 0.5;
};

// A small deterministic generator (xorshift64*).
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ULL) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ULL;
    }
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    bool Chance(double p) { return static_cast<double>(Next() >> 11) * 0x1.0p-53 < p; }
    double Uniform(double lo, double hi) {
        return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * 0x1.0p-53);
    }

private:
    uint64_t state_;
};

struct Counts {
    long long astronauts = 0, transfers = 0, deletedAstronauts = 0, sounds = 0, warnings = 0,
              otherWarnings = 0, putOutside = 0, openEjections = 0, awaitedDeleted = 0, reloads = 0,
              reloadsOnTheWay = 0;
    bool stepping = false;  // astronauts made in a step: transfers whose receiver went
};

class Sink : public sim::EventSink {
public:
    explicit Sink(Counts* counts) : counts_(counts) {}
    void Emit(const std::string& text) override {
        if (text.rfind("created UMmu_", 0) == 0) {
            ++counts_->astronauts;
            if (counts_->stepping) ++counts_->putOutside;
        }
        if (text.rfind("created UMmuT", 0) == 0) ++counts_->transfers;
        if (text.rfind("deleted UMmu", 0) == 0) ++counts_->deletedAstronauts;
        if (text.rfind("sound ", 0) == 0) ++counts_->sounds;
    }
    // The crew lines of a vehicle without a crew reach the host, which warns of them, and the
    // vehicles beyond the sound add-on's 60 ids get no sound, which it says; any other warning
    // is an error of the run.
    void Warn(const std::string& text) override {
        ++counts_->warnings;
        if (text.find(": crew line refused by the vessel ") != std::string::npos) return;
        if (text.find(" gets no sound: all 60 sound ids are taken") != std::string::npos) return;
        ++counts_->otherWarnings;
        if (shown_ < 5) {
            std::cerr << "kestrex-soak: host warning: " << text << "\n";
            ++shown_;
        }
    }

private:
    Counts* counts_;
    int shown_ = 0;
};

// The member named by an astronaut's vessel name or a record's name: "UMmu_", maybe a role
// and "-", then the name, with "_" for its blanks.
std::string MemberOf(const std::string& label) {
    std::string rest = label.substr(5);
    size_t dash = rest.find('-');
    if (dash != std::string::npos) rest = rest.substr(dash + 1);
    for (char& c : rest)
        if (c == '_') c = ' ';
    return rest;
}

// Every member of a name has the same numbers: the default crew's are fixed, the others' names
// are each given once.
struct Member {
    int age, pulse, weight;
    int count;  // how many of this name there are
};
struct DefaultMember {
    const char* name;
    int age, pulse, weight;
};
const DefaultMember kDefaultCrew[] = {{"Ivan Selby", 41, 65, 74}, {"Oskar Brent", 27, 67, 55}};

// A vehicle's roster, slot by slot, without the dead (pulse 0), who are not read back from a
// save: "Capt-Ivan Selby 41 65 74 ...".
std::string Roster(const KESTREX1* r) {
    std::ostringstream s;
    for (int i = 0; i < r->crew.GetCrewCount(); ++i) {
        const CrewMember& m = r->crew.members[i];
        if (m.pulse == 0) continue;
        s << m.miscId << "-" << m.name << " " << m.age << " " << m.pulse << " " << m.weight << " ";
    }
    return s.str();
}

class Soak {
public:
    Soak(const Options& options, const std::string& root)
        : options_(options), rnd_(options.seed), sink_(&counts_), root_(root) {}

    bool Run() {
        if (!MakeWorld()) return false;

        for (int i = 0; i < options_.vehicles; ++i)
            if (!AddRover()) return false;
        if (!Check("set-up")) return false;

        const long long steps =
            static_cast<long long>(std::llround(options_.hours * 3600.0 / options_.dt));
        // Inputs at random moments, one a second for every 36 vehicles. With few vehicles the
        // crew is checked after every input, otherwise every 20 steps; a message names the
        // inputs since the last check.
        const double perStep = options_.dt * options_.vehicles / 36.0;
        const bool checkEveryInput = options_.vehicles <= 40;
        for (long long s = 0; s < steps; ++s) {
            for (double due = perStep; due > 0; due -= 1) {
                if (due < 1 && !rnd_.Chance(due)) continue;
                // More often while a transfer waits, so that some saves catch one on its way.
                const bool reload =
                    rnd_.Chance(TransferWaiting() ? 20 * kReloadChance : kReloadChance);
                recent_.push_back(reload ? "save and load" : Input());
                if (recent_.size() > 10) recent_.erase(recent_.begin());
                ++inputs_;
                if (reload && !Reload()) return false;
                if ((checkEveryInput || reload) && !Check(recent_.back())) return false;
            }
            const std::vector<OBJHANDLE> due = kestrex::test::TransfersDueOutside(*world_);
            counts_.stepping = true;
            world_->Step();
            counts_.stepping = false;
            for (OBJHANDLE t : due)
                if (world_->Interface(t))
                    return Fail("a transfer outlives its receiver at " + Recent(s + 1));
            if ((checkEveryInput || s % 20 == 19) && !Check(Recent(s + 1))) return false;
        }
        if (!Check("the end")) return false;
        world_.reset();
        if (counts_.otherWarnings > 0)
            return Fail(std::to_string(counts_.otherWarnings) + " unexpected host warnings");
        return true;
    }

    void Report(double wall) const {
        std::printf(
            "kestrex-soak: %d vehicles, %.3f simulated hours, dt %.3f s, seed %llu: %lld inputs, "
            "%lld astronauts and %lld transfer vessels made, %lld taken in or removed, %lld "
            "ejected with the airlock open, %lld awaited receivers deleted and %lld members put "
            "outside for them, %lld saves and loads (%lld with a transfer on its way), %lld sound "
            "events, %lld host warnings, %d vehicles made without a crew, %lld members at the "
            "end, %.1f s wall time\n",
            options_.vehicles, options_.hours, options_.dt,
            static_cast<unsigned long long>(options_.seed), inputs_, counts_.astronauts,
            counts_.transfers, counts_.deletedAstronauts, counts_.openEjections,
            counts_.awaitedDeleted, counts_.putOutside, counts_.reloads, counts_.reloadsOnTheWay,
            counts_.sounds, counts_.warnings, crewless_, MemberCount(), wall);
    }

private:
    // A world on the root with the vehicle, the astronaut stand-in and the sound stand-in.
    bool MakeWorld() {
        sim::WorldOptions wo;
        wo.root = root_;
        wo.dt = options_.dt;
        wo.seed = options_.seed;
        wo.sink = &sink_;
        world_.reset();
        world_.reset(new sim::World(wo));
        world_->RegisterClass("KESTREX1", ovcInit, ovcExit);
        world_->RegisterClass("UMmu", ummu_standin::CreateAstronaut,
                              ummu_standin::DestroyAstronaut);
        std::string error;
        if (!world_->LoadPlugins(&error)) return Fail("loading the sound stand-in: " + error);
        return true;
    }

    // The world saved as a scenario and loaded into a new one, on a root without the hand-over
    // files: every roster comes back, but for the dead.
    bool Reload() {
        const bool onTheWay = TransferWaiting();
        std::map<std::string, std::string> rosters;
        for (KESTREX1* r : Rovers()) {
            rosters[r->GetName()] = Roster(r);
            for (int i = 0; i < r->crew.GetCrewCount(); ++i)
                if (r->crew.members[i].pulse == 0) Forget(r->crew.members[i].name);
        }
        // The vehicles that carry a crew first: loaded in file order, the first 100 vehicles
        // take the module's crew records, and so each of them gets one again.
        std::vector<OBJHANDLE> order, rest;
        for (size_t i = 0; i < world_->VesselCount(); ++i) {
            OBJHANDLE h = world_->VesselAt(i);
            KESTREX1* r = dynamic_cast<KESTREX1*>(world_->Interface(h));
            (r && r->crew.Ready() ? order : rest).push_back(h);
        }
        order.insert(order.end(), rest.begin(), rest.end());
        const std::string saved = kestrex::test::SaveScenarioText(*world_, &order);
        if (!MakeWorld()) return false;
        fs::remove(sim::FindRootFile(root_, UMMU_HANDOVER_FILE));
        fs::remove(sim::FindRootFile(root_, UMMU_TRANSFER_FILE));
        std::string error;
        if (!kestrex::test::LoadScenarioText(*world_, saved, &error))
            return Fail("loading the saved world: " + error);
        for (KESTREX1* r : Rovers()) {
            if (Roster(r) != rosters[r->GetName()])
                return Fail(std::string("the roster of ") + r->GetName() + " was \"" +
                            rosters[r->GetName()] + "\" before a save and a load, \"" + Roster(r) +
                            "\" after");
        }
        ++counts_.reloads;
        if (onTheWay) ++counts_.reloadsOnTheWay;
        return true;
    }

    void Forget(const std::string& name) {
        auto it = members_.find(name);
        if (it != members_.end() && --it->second.count == 0) members_.erase(it);
    }
    bool TransferWaiting() const {
        for (size_t i = 0; i < world_->VesselCount(); ++i)
            if (std::string(world_->Interface(world_->VesselAt(i))->GetName()).rfind("UMmuT", 0) ==
                0)
                return true;
        return false;
    }
    long long MemberCount() const {
        long long n = 0;
        for (const auto& m : members_) n += m.second.count;
        return n;
    }

    bool Fail(const std::string& what) {
        std::fprintf(stderr, "kestrex-soak: at %.2f s: %s\n", world_ ? world_->SimTime() : 0.0,
                     what.c_str());
        return false;
    }

    std::vector<KESTREX1*> Rovers() const {
        std::vector<KESTREX1*> out;
        for (size_t i = 0; i < world_->VesselCount(); ++i)
            if (KESTREX1* r = dynamic_cast<KESTREX1*>(world_->Interface(world_->VesselAt(i))))
                out.push_back(r);
        return out;
    }
    std::vector<OBJHANDLE> Astronauts() const {
        std::vector<OBJHANDLE> out;
        for (size_t i = 0; i < world_->VesselCount(); ++i) {
            OBJHANDLE h = world_->VesselAt(i);
            if (std::string(world_->Interface(h)->GetName()).rfind("UMmu_", 0) == 0)
                out.push_back(h);
        }
        return out;
    }

    // A new vehicle on a free spot of the grid, with the default crew or up to two new members.
    bool AddRover() {
        std::string name = "Rover" + std::to_string(nextRover_++);
        int spot = nextRover_ - 1;
        const double x = (spot % 20) * 60.0, z = (spot / 20) * 60.0;
        std::string error;
        std::vector<std::string> added;
        OBJHANDLE h = nullptr;
        if (rnd_.Chance(0.25)) {
            VESSELSTATUS status{};
            status.status = 1;
            status.rpos = _V(x, 0, z);
            status.fuel = 1;
            h = world_->CreateVessel(name, "KESTREX1", nullptr, &status, true, &error);
            for (const DefaultMember& d : kDefaultCrew) {
                Member& m = members_[d.name];
                m = Member{d.age, d.pulse, d.weight, m.count + 1};
                added.push_back(d.name);
            }
        } else {
            h = AddRoverWithNewMembers(name, x, z, &added, &error);
        }
        if (!h) return Fail("creating " + name + ": " + error);
        // The module keeps the crews of at most 100 vehicles at a time; a vehicle beyond them
        // has none, and the host is handed its crew lines.
        if (!dynamic_cast<KESTREX1*>(world_->Interface(h))->crew.Ready()) {
            ++crewless_;
            for (const std::string& m : added) Forget(m);
        }
        return true;
    }

    OBJHANDLE AddRoverWithNewMembers(const std::string& name, double x, double z,
                                     std::vector<std::string>* added, std::string* error) {
        std::ostringstream pos;
        pos << "POS " << x << " " << z;
        std::vector<std::string> lines = {"STATUS Landed", pos.str(),
                                          "HEADING " + std::to_string(rnd_.Below(360))};
        int crew = rnd_.Below(3);
        for (int i = 0; i < crew; ++i) {
            std::string member = "Mbr " + std::to_string(nextMember_++);
            Member m{20 + rnd_.Below(60), 50 + rnd_.Below(60), 40 + rnd_.Below(80), 1};
            members_[member] = m;
            added->push_back(member);
            std::string word = member;
            for (char& c : word)
                if (c == ' ') c = '_';
            const char* roles[] = {"Capt", "Eng", "Doc", "Sci", ""};
            lines.push_back("UMMUCREW " + std::string(roles[rnd_.Below(5)]) + "-" + word + "-" +
                            std::to_string(m.age) + "-" + std::to_string(m.pulse) + "-" +
                            std::to_string(m.weight));
        }
        return world_->CreateVessel(name, "KESTREX1", &lines, nullptr, true, error);
    }

    // One random input; what it was, for the checks' messages.
    std::string Input() {
        std::vector<KESTREX1*> rovers = Rovers();
        if (rovers.empty()) return "nothing";
        KESTREX1* r = rovers[static_cast<size_t>(rnd_.Below(static_cast<int>(rovers.size())))];
        const std::string name = r->GetName();
        int pick = rnd_.Below(100);
        if (pick < 10) {
            world_->SetFocus(r->GetHandle());
            return "focus " + name;
        }
        if (pick < 50) {
            static const DWORD keys[] = {OAPI_KEY_K, OAPI_KEY_W, OAPI_KEY_5,     OAPI_KEY_6,
                                         OAPI_KEY_7, OAPI_KEY_8, OAPI_KEY_1,     OAPI_KEY_2,
                                         OAPI_KEY_E, OAPI_KEY_E, OAPI_KEY_A,     OAPI_KEY_A,
                                         OAPI_KEY_S, OAPI_KEY_C, OAPI_KEY_ESCAPE};
            DWORD key = keys[rnd_.Below(sizeof keys / sizeof keys[0])];
            KESTREX1* focused = dynamic_cast<KESTREX1*>(world_->Interface(world_->Focus()));
            const bool openEjection =
                key == OAPI_KEY_ESCAPE && focused && focused->crew.GetAirlockState() == 1;
            const int aboard = focused ? focused->crew.GetCrewCount() : 0;
            const long long transfers = counts_.transfers;
            world_->PressKey(key);
            if (openEjection && focused->crew.GetCrewCount() < aboard) ++counts_.openEjections;
            // A receiver often closes its airlock before it takes the member: the transfer waits.
            if (counts_.transfers > transfers && rnd_.Chance(0.5)) {
                KESTREX1* receiver = dynamic_cast<KESTREX1*>(
                    world_->Interface(focused->GetDockStatus(focused->GetDockHandle(0))));
                if (receiver) receiver->crew.SetAirlockState(0);
            }
            OBJHANDLE f = world_->Focus();
            return "key " + std::to_string(key) + " to " +
                   (f ? world_->Interface(f)->GetName() : "nobody");
        }
        if (pick < 58) {
            double level = rnd_.Chance(0.3) ? 0.0 : rnd_.Uniform(0, 1);
            if (rnd_.Chance(0.8))
                world_->SetMainThrottle(level);
            else
                world_->SetRetroThrottle(level);
            return "throttle " + std::to_string(level);
        }
        if (pick < 64) {
            world_->SetYaw(rnd_.Chance(0.3) ? 0.0 : rnd_.Uniform(-1, 1));
            return "yaw";
        }
        if (pick < 82) {
            // An astronaut walks away from its vehicle, or back into some vehicle's airlock.
            std::vector<OBJHANDLE> outside = Astronauts();
            if (outside.empty()) return "no astronaut to walk";
            OBJHANDLE a =
                outside[static_cast<size_t>(rnd_.Below(static_cast<int>(outside.size())))];
            bool in = rnd_.Chance(0.5);
            VECTOR3 at = in ? _V(rnd_.Uniform(-1.5, 1.5), -1.68, rnd_.Uniform(0.5, 6.5))
                            : _V(rnd_.Uniform(-15, 15), -1.68, rnd_.Uniform(10, 25));
            std::string who = world_->Interface(a)->GetName();
            if (in && rnd_.Chance(0.5)) r->crew.SetAirlockState(1);
            world_->Place(a, r->GetHandle(), at);
            return "walk " + who + (in ? " into " : " away from ") + name;
        }
        if (pick < 88) {
            KESTREX1* other =
                rovers[static_cast<size_t>(rnd_.Below(static_cast<int>(rovers.size())))];
            std::string error;
            if (other != r) world_->Dock(r->GetHandle(), 0, other->GetHandle(), 0, &error);
            return "dock " + name + " " + other->GetName();
        }
        if (pick < 94) {
            world_->Undock(r->GetHandle(), 0);
            return "undock " + name;
        }
        // Vehicles come and go, about as many as asked for at any time.
        const bool few = static_cast<int>(rovers.size()) < options_.vehicles;
        if (pick < 97 && few) {
            AddRover();
            return "create";
        }
        if (pick < 97) return "no create";
        // Delete a vehicle that is not docked, or one a transfer waits for (as often as not the
        // receiver of a waiting transfer); its crew aboard goes with it.
        KESTREX1* victim = r;
        if (rnd_.Chance(0.5)) {
            for (size_t i = 0; i < world_->VesselCount(); ++i) {
                const std::string other = world_->Interface(world_->VesselAt(i))->GetName();
                if (other.rfind("UMmuT", 0) != 0) continue;
                if (KESTREX1* receiver = dynamic_cast<KESTREX1*>(
                        world_->Interface(world_->FindVessel(other.substr(5))))) {
                    victim = receiver;
                    break;
                }
            }
        }
        const std::string gone = victim->GetName();
        const bool awaited = world_->FindVessel("UMmuT" + gone) != nullptr;
        if (!awaited && victim->DockCount() > 0 && victim->GetDockStatus(victim->GetDockHandle(0)))
            return "keep " + gone;
        if (awaited) ++counts_.awaitedDeleted;
        for (int i = 0; i < victim->crew.GetCrewCount(); ++i) Forget(victim->crew.GetNameBySlot(i));
        world_->DeleteVessel(victim->GetHandle());
        return "delete " + gone;
    }

    // Where each member is.
    bool Check(const std::string& when) {
        std::map<std::string, std::vector<std::string>> places;
        for (KESTREX1* r : Rovers()) {
            double weight = 0;
            for (int i = 0; i < r->crew.GetCrewCount(); ++i) {
                const CrewMember& m = r->crew.members[i];
                places[m.name].push_back(r->GetName());
                weight += m.weight;
                auto it = members_.find(m.name);
                if (it != members_.end() &&
                    (m.age != it->second.age || static_cast<int>(m.weight) != it->second.weight ||
                     (m.pulse != it->second.pulse && m.pulse != 0)))
                    return Fail(std::string(m.name) + " aboard " + r->GetName() +
                                " with other numbers after " + when);
            }
            if (r->GetEmptyMass() != kRoverEmptyMass + weight)
                return Fail(std::string(r->GetName()) + " empty mass " +
                            std::to_string(r->GetEmptyMass()) + " with crew of " +
                            std::to_string(weight) + " kg after " + when);
        }
        for (size_t i = 0; i < world_->VesselCount(); ++i) {
            VESSEL* v = world_->Interface(world_->VesselAt(i));
            std::string name = v->GetName();
            if (name.rfind("UMmuT", 0) == 0) {
                // The member a transfer carries; while its receiver is there, the transfer file
                // holds that member for it to read.
                unsigned char bytes[ummu_standin::kRecordSize];
                if (!ummu_standin::CarriedTransfer(v, bytes)) continue;
                if (world_->FindVessel(name.substr(5))) {
                    const std::string file =
                        kestrex::test::ReadText(sim::FindRootFile(root_, UMMU_TRANSFER_FILE));
                    if (file != std::string(reinterpret_cast<char*>(bytes), sizeof bytes))
                        return Fail(name + " without its record after " + when);
                }
                HandOverRecord rec;
                DecodeRecord(bytes, rec);
                places[MemberOf(std::string(rec.name, strnlen(rec.name, sizeof rec.name)))]
                    .push_back(name);
            } else if (name.rfind("UMmu_", 0) == 0) {
                places[MemberOf(name)].push_back(name);
            }
        }
        for (const auto& m : members_) {
            const std::vector<std::string>& at = places[m.first];
            if (static_cast<int>(at.size()) != m.second.count) {
                std::string where;
                for (const std::string& p : at) where += " [" + p + "]";
                return Fail(m.first + " is in " + std::to_string(at.size()) + " places, not " +
                            std::to_string(m.second.count) + ":" + where + " after " + when);
            }
        }
        if (places.size() != members_.size()) {
            for (const auto& p : places)
                if (!members_.count(p.first))
                    return Fail("unknown member " + p.first + " at " + p.second[0] + " after " +
                                when);
        }
        return true;
    }

    std::string Recent(long long step) const {
        std::string out = "step " + std::to_string(step) + " (inputs before it:";
        for (const std::string& r : recent_) out += " [" + r + "]";
        return out + ")";
    }

    Options options_;
    std::vector<std::string> recent_;
    Random rnd_;
    Counts counts_;
    Sink sink_;
    std::string root_;
    std::unique_ptr<sim::World> world_;
    std::map<std::string, Member> members_;
    int nextRover_ = 1;
    int crewless_ = 0;
    int nextMember_ = 1;
    long long inputs_ = 0;
};

bool ParseArgs(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return false;
        char* end = nullptr;
        const char* v = argv[++i];
        if (a == "--vehicles") {
            long n = std::strtol(v, &end, 10);
            if (*end || n < 1 || n > 1000) return false;
            o->vehicles = static_cast<int>(n);
        } else if (a == "--hours") {
            o->hours = std::strtod(v, &end);
            if (*end || !(o->hours > 0) || o->hours > 1000) return false;
        } else if (a == "--seed") {
            o->seed = std::strtoull(v, &end, 10);
            if (*end) return false;
        } else if (a == "--dt") {
            o->dt = std::strtod(v, &end);
            if (*end || !(o->dt > 0) || o->dt > 5) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArgs(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: kestrex-soak [--vehicles 1..1000] [--hours H] [--seed N] "
                     "[--dt 0..5]\n");
        return 2;
    }
    const std::string root = kestrex::test::MakeTempFolder("kestrex-soak");
    if (root.empty()) {
        std::fprintf(stderr, "kestrex-soak: cannot make a temporary root\n");
        return 1;
    }
    runner::InitOptions init;
    init.dir = root;
    init.sourceDir = KESTREX_BIN_DIR;
    std::ostringstream err;
    if (!runner::InitRoot(init, err)) {
        std::fprintf(stderr, "kestrex-soak: laying out the root: %s\n", err.str().c_str());
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    bool ok;
    double wall;
    {
        Soak soak(options, root);
        ok = soak.Run();
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        soak.Report(wall);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return ok ? 0 : 1;
}
