// The transfer file with any bytes (short, long, garbage), picked up by the vehicle a transfer
// vessel is addressed to. A whole record brings exactly one member aboard within the roster's
// limits; a shorter file brings nobody. Either way the file and the transfer vessel are gone.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crew/handover_record.h"
#include "tests/fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzWorld& w = fuzz::Shared();
    handOverBuffer = HandOverRecord();
    OBJHANDLE h = w.Create("Rover1", "KESTREX1");
    KESTREX1* r = w.Rover(h);
    r->crew.RemoveMember("Oskar Brent");
    r->crew.SetAirlockState(1);
    r->crew.Link().pollTimer = 1.0;
    OBJHANDLE t = w.Create("UMmuTRover1", "UMmu");
    w.world->Interface(t)->CreateAttachment(true, _V(41, 65, 74), _V(0, 0, 0), _V(0, 0, 0), "U-Mm",
                                            false);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    w.Write("config/UMmutmpT.cfg", bytes);

    r->ReportArrivals();
    // A longer file holds a record in its first bytes.
    const bool whole = size >= static_cast<size_t>(UMMU_RECORD_SIZE);
    FUZZ_CHECK(r->crew.memberCount == (whole ? 2 : 1),
               "members " + std::to_string(r->crew.memberCount) + " from " + std::to_string(size) +
                   " bytes");
    FUZZ_CHECK(!w.Exists("config/UMmutmpT.cfg"), "the transfer file is removed");
    FUZZ_CHECK(w.world->FindVessel("UMmuTRover1") == nullptr, "the transfer vessel is removed");
    fuzz::CheckRoster(r, "record " + fuzz::Shown(bytes));
    FUZZ_CHECK(strnlen(r->message, sizeof r->message) < sizeof r->message, "message ends");
    if (whole) {
        // The member aboard is the one the arrival was named after, sanitized.
        std::string arrived = r->crew.GetLastArrivedName();
        std::vector<char> named(arrived.begin(), arrived.end());
        named.push_back('\0');
        SanitizeName(named.data());
        FUZZ_CHECK(std::strcmp(named.data(), r->crew.members[1].name) == 0,
                   fuzz::Shown(named.data()) + " arrived, " + fuzz::Shown(r->crew.members[1].name) +
                       " aboard");
    }
    w.Clear();
    return 0;
}
