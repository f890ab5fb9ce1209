// The crew's place in KESTREX1: its set-up while the class is defined, the texts shown when
// the visual is created, and the crew's fate in a crash.
#include <cstdio>

#include "crew/crew_manager.h"
#include "crew/ummu_texts.h"
#include "vessel/kestrex1.h"

namespace {

struct DefaultMember {
    const char* name;
    int age;
    int pulse;
    int weight;
    const char* miscId;
};

// Offered in this order; the seat limit keeps the first two.
const DefaultMember DEFAULT_CREW[] = {
    {"Ivan Selby", 41, 65, 74, "Capt"},   {"Oskar Brent", 27, 67, 55, "Eng"},
    {"Miles Hadwick", 25, 70, 45, "Ast"}, {"Rolf Dearing", 45, 70, 45, "Doc"},
    {"Ned Halvey", 45, 70, 45, "Sec"},    {"Otto Kerwin", 45, 70, 45, "Sci"},
};

}  // namespace

void KESTREX1::SetUpCrew() {
    selectedSlot = 0;
    ummuStatus = crew.Init(GetHandle());
    GetInstalledUmmuVersion();
    crew.DefineAirlock(0, -2.0f, 2.0f, -3.0f, 0.0f, 0.0f, 7.0f);
    crew.SetEvaPlacement(_V(0, 0, 6.5), _V(0, 0, 0));
    crew.SetMaxSeats(2);
    for (const DefaultMember& member : DEFAULT_CREW) {
        crew.AddMember(member.name, member.age, member.pulse, member.weight, member.miscId);
    }
}

void KESTREX1::clbkVisualCreated(VISHANDLE /*vis*/, int /*refcount*/) {
    if (ummuStatus == -999) {
        std::snprintf(message, sizeof message, "%s%s%s",
                      "This addon require UMMU addon wich is not installed or outdated. See ",
                      UmmuDownloadAddress(), " to install it");
    } else if (ummuStatus == 1) {
        std::snprintf(message, sizeof message, "%s",
                      "Welcome aboard. UMMU Keys:  E=EVA 1=&2=select member A=close/open "
                      "airlock ESC=eject S=get ship info");
    } else {
        WriteMiscUmmuError(message, sizeof message);
    }
}

void KESTREX1::KillCrew() {
    for (int slot = 0; slot < crew.GetCrewCount(); ++slot) crew.SetPulseBySlot(slot, 0);
}
