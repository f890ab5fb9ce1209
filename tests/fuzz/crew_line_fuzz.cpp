// The crew's scenario lines: any bytes, split at line ends, offered to a ready crew as a
// vessel's block; then a save. The roster keeps its limits and the empty mass its crew, every
// saved line is one word, and the saved lines load back into the same crew.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_world.h"

namespace {

struct Snapshot {
    std::string name, role;
    int age, pulse;
    double weight;
    bool operator==(const Snapshot& o) const {
        return name == o.name && role == o.role && age == o.age && pulse == o.pulse &&
               weight == o.weight;
    }
};

std::vector<Snapshot> Roster(const CrewManager& crew) {
    std::vector<Snapshot> out;
    for (int i = 0; i < crew.memberCount; ++i) {
        const CrewMember& m = crew.members[i];
        out.push_back(Snapshot{std::string(m.name, strnlen(m.name, sizeof m.name)),
                               std::string(m.miscId, strnlen(m.miscId, sizeof m.miscId)), m.age,
                               m.pulse, m.weight});
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzWorld& w = fuzz::Shared();
    OBJHANDLE h = w.Create("Rover1", "KESTREX1");
    KESTREX1* r = w.Rover(h);
    FUZZ_CHECK(r && r->crew.Ready(), "a fresh rover's crew is ready");

    // Each line as the host hands it over: a modifiable text without its line end.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    int offered = 0;
    while (start <= bytes.size() && offered < 64) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::vector<char> line(bytes.begin() + static_cast<long>(start),
                               bytes.begin() + static_cast<long>(end));
        line.push_back('\0');
        int before = r->crew.memberCount;
        int got = r->crew.LoadScenarioLine(line.data());
        FUZZ_CHECK(got == 0 || got == 1, "result " + std::to_string(got));
        FUZZ_CHECK(r->crew.memberCount == (offered == 0 ? 0 : before) + got,
                   "one member per accepted line");
        fuzz::CheckRoster(r, "after line " + fuzz::Shown(std::string(line.data())));
        ++offered;
        start = end + 1;
    }

    std::vector<Snapshot> loaded = Roster(r->crew);
    std::vector<std::string> saved;
    for (const std::string& l : w.world->SaveLines(h))
        if (l.compare(0, 9, "UMMUCREW ") == 0) saved.push_back(l);
    FUZZ_CHECK(saved.size() == loaded.size(), "one saved line per member");
    for (const std::string& l : saved) {
        std::string value = l.substr(9);
        FUZZ_CHECK(!value.empty(), "a value for " + fuzz::Shown(l));
        for (unsigned char c : value)
            FUZZ_CHECK(!std::isspace(c) && !std::iscntrl(c), "one word: " + fuzz::Shown(l));
    }

    // The saved block read into a second vehicle gives the same crew; a role's control
    // characters are written as "_", which reads back as a blank.
    std::vector<std::string> block = {"STATUS Landed", "POS 30 0", "HEADING 0"};
    block.insert(block.end(), saved.begin(), saved.end());
    OBJHANDLE h2 = w.Create("Rover2", "KESTREX1", &block);
    KESTREX1* r2 = w.Rover(h2);
    fuzz::CheckRoster(r2, "after reloading");
    for (Snapshot& s : loaded)
        for (char& c : s.role)
            if (std::iscntrl(static_cast<unsigned char>(c))) c = ' ';
    FUZZ_CHECK(Roster(r2->crew) == loaded, "the saved crew loads back");

    w.Clear();
    return 0;
}
