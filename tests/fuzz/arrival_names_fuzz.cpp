// Names and numbers of arrivals: astronaut, transfer and vehicle names of any length and bytes,
// and identity tags carrying any doubles (NaN, infinities, huge). Every arrival brings in one
// member within the roster's limits, and a member sent to a docked vehicle is in exactly one
// place at every moment.
//
// Input: one byte choosing the case, 24 bytes of three doubles (age, pulse, weight), then the
// name. Bytes a host vessel name cannot hold (blanks and below) become "_".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "crew/handover_record.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

// An astronaut of another make: a class whose name begins with "UMmu", two to-parent points.
class Walker : public VESSEL2 {
public:
    Walker(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        SetSize(1.0);
        SetEmptyMass(60.0);
        SetPMI(_V(0.3, 0.1, 0.3));
        SetTouchdownPoints(_V(0, -0.9, 0.15), _V(-0.2, -0.9, -0.1), _V(0.2, -0.9, -0.1));
    }
};
VESSEL* WalkerInit(OBJHANDLE h, int fmodel) {
    return new Walker(h, fmodel);
}
void WalkerExit(VESSEL* v) {
    delete v;
}

int Aboard(KESTREX1* r, const char* name) {
    int n = 0;
    for (int i = 0; i < r->crew.memberCount; ++i)
        if (std::strcmp(r->crew.members[i].name, name) == 0) ++n;
    return n;
}

// An astronaut walks into the rover's open airlock.
void EvaArrival(fuzz::FuzzWorld& w, KESTREX1* r, const std::string& name, const VECTOR3& tag) {
    if (w.world->FindVessel(name)) return;
    OBJHANDLE a = w.Create(name, "UMmuWalker");
    VESSEL* v = w.world->Interface(a);
    v->CreateAttachment(true, _V(0, 0.9, 0), _V(0, 1, 0), _V(0, 0, 1), "hold", false);
    v->CreateAttachment(true, tag, _V(0, 0, 0), _V(0, 0, 0), "U-Mm", false);
    w.world->Place(a, r->GetHandle(), _V(0, -1, 3));
    r->crew.Link().pollTimer = 1.0;
    r->ReportArrivals();

    const bool transferName = name.compare(0, 5, "UMmuT") == 0;
    const bool addressedHere = transferName && name.substr(5) == "Rover1";
    fuzz::CheckRoster(r, "arrival of " + fuzz::Shown(name));
    FUZZ_CHECK(r->crew.memberCount == (transferName ? 1 : 2),
               "members after " + fuzz::Shown(name) + ": " + std::to_string(r->crew.memberCount));
    FUZZ_CHECK((w.world->FindVessel(name) == nullptr) == (!transferName || addressedHere),
               "the arrival's vessel goes exactly when it is taken: " + fuzz::Shown(name));
    FUZZ_CHECK(strnlen(r->message, sizeof r->message) < sizeof r->message, "message ends");
}

// The rover hands Ivan Selby over to a docked vehicle of any name, which takes him aboard.
void Transfer(fuzz::FuzzWorld& w, KESTREX1* r, const std::string& name) {
    if (w.world->FindVessel(name)) return;
    OBJHANDLE s = w.Create(name, "KESTREX1");
    KESTREX1* station = w.Rover(s);
    station->crew.RemoveMember("Ivan Selby");
    station->crew.RemoveMember("Oskar Brent");
    station->crew.SetAirlockState(1);
    std::string error;
    FUZZ_CHECK(w.world->Dock(r->GetHandle(), 0, s, 0, &error), error);

    int got = r->crew.EvaMember("Ivan Selby");
    const bool fits = name.size() <= 33;
    FUZZ_CHECK(got == (fits ? 2 : -6),
               "transfer to " + fuzz::Shown(name) + " gives " + std::to_string(got));
    FUZZ_CHECK(Aboard(r, "Ivan Selby") == (fits ? 0 : 1), "left or stayed");
    FUZZ_CHECK(w.Exists("config/UMmutmpT.cfg") == fits, "record written when sent");
    station->crew.Link().pollTimer = 1.0;
    int arrived = station->crew.ProcessArrivals();
    FUZZ_CHECK(arrived == (fits ? 2 : 0),
               "arrival at " + fuzz::Shown(name) + " gives " + std::to_string(arrived));
    FUZZ_CHECK(Aboard(r, "Ivan Selby") + Aboard(station, "Ivan Selby") == 1,
               "Ivan Selby in exactly one vehicle");
    FUZZ_CHECK(w.world->FindVessel("UMmuT" + name) == nullptr, "no transfer vessel left");
    fuzz::CheckRoster(r, "sender");
    fuzz::CheckRoster(station, "receiver " + fuzz::Shown(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzWorld& w = fuzz::Shared();
    static bool registered = false;
    if (!registered) {
        w.world->RegisterClass("UMmuWalker", WalkerInit, WalkerExit);
        registered = true;
    }
    if (size < 25) return 0;
    double numbers[3];
    std::memcpy(numbers, data + 1, sizeof numbers);
    std::string name(reinterpret_cast<const char*>(data + 25), size - 25 > 300 ? 300 : size - 25);
    for (char& c : name)
        if (static_cast<unsigned char>(c) <= ' ') c = '_';
    if (name.empty() || name == "Rover1") return 0;

    handOverBuffer = HandOverRecord();
    OBJHANDLE h = w.Create("Rover1", "KESTREX1");
    KESTREX1* r = w.Rover(h);
    r->crew.SetAirlockState(1);
    if (data[0] % 2 == 0) {
        r->crew.RemoveMember("Oskar Brent");
        EvaArrival(w, r, name, _V(numbers[0], numbers[1], numbers[2]));
    } else {
        Transfer(w, r, name);
    }
    w.Clear();
    return 0;
}
