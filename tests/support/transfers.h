// The astronaut stand-in's transfer vessels as the crew tests follow them. Only host and
// stand-in headers, no test framework, so that the soak can use it as well.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "sim/standins/ummu/astronaut.h"
#include "sim/world.h"

namespace kestrex {
namespace test {

// The transfer vessels whose receiver is gone and whose member can step out (no astronaut of
// their name is outside): each is to be gone after the next step.
inline std::vector<OBJHANDLE> TransfersDueOutside(const sim::World& world) {
    const std::string prefix = "UMmuT";
    std::vector<OBJHANDLE> due;
    for (size_t i = 0; i < world.VesselCount(); ++i) {
        const OBJHANDLE h = world.VesselAt(i);
        VESSEL* v = world.Interface(h);
        const std::string name = v->GetName();
        unsigned char record[ummu_standin::kRecordSize];
        if (name.rfind(prefix, 0) != 0 || !ummu_standin::CarriedTransfer(v, record)) continue;
        if (world.FindVessel(name.substr(prefix.size()))) continue;
        // The astronaut it would make: the record's name, its blanks as "_".
        const char* text = reinterpret_cast<const char*>(record);
        std::string astronaut(text, strnlen(text, 40));
        for (char& c : astronaut)
            if (c == ' ') c = '_';
        if (!world.FindVessel(astronaut)) due.push_back(h);
    }
    return due;
}

}  // namespace test
}  // namespace kestrex
