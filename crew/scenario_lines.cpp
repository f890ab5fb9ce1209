// The crew in the scenario file: one "UMMUCREW" line per member, written on save and read
// back on load in place of the default crew.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crew/crew_manager.h"

namespace {

const char CREW_TAG[] = "UMMUCREW";
const size_t CREW_TAG_LEN = 8;
const size_t VALUE_WORD_MAX = 399;
const size_t NUMBER_MAX = 5;

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool TagMatches(const char* line) {
    for (size_t i = 0; i < CREW_TAG_LEN; ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) != CREW_TAG[i]) return false;
    }
    return true;
}

// Length of a text kept in a fixed field that may lack its terminator.
size_t FieldLength(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    return n;
}

// Reads the number that follows a "-": at most five characters, ended by the next "-".
int ReadNumber(const char* afterDash) {
    char piece[NUMBER_MAX + 1] = {};
    size_t n = 0;
    while (n < NUMBER_MAX && afterDash[n] != '\0' && afterDash[n] != '-') {
        piece[n] = afterDash[n];
        ++n;
    }
    return static_cast<int>(std::strtol(piece, nullptr, 10));
}

}  // namespace

int CrewManager::SaveToScenario(FILEHANDLE scn) const {
    if (!Ready() || memberCount < 1 || scn == nullptr) return 0;
    for (int i = 0; i < memberCount; ++i) {
        const CrewMember& member = members[i];
        char value[128];
        std::snprintf(value, sizeof value, "%.*s-%.*s-%i-%i-%i",
                      static_cast<int>(FieldLength(member.miscId, MISCID_MAX)), member.miscId,
                      static_cast<int>(FieldLength(member.name, MEMBER_NAME_MAX)), member.name,
                      member.age, member.pulse, static_cast<int>(member.weight));
        // The value is one word of the line: blanks, other white space and control characters
        // would split it or break the line, so each becomes "_".
        for (char* c = value; *c != '\0'; ++c) {
            unsigned char u = static_cast<unsigned char>(*c);
            if (u == ' ' || std::isspace(u) || std::iscntrl(u)) *c = '_';
        }
        oapiWriteScenario_string(scn, CREW_TAG, value);
    }
    return 1;
}

int CrewManager::LoadScenarioLine(char* line) {
    if (!Ready() || line == nullptr) return 0;

    if (loadCounter == -1) {
        // The first line of the vessel's block replaces the default crew, whatever it holds.
        oapiSetEmptyMass(vesselHandle, oapiGetEmptyMass(vesselHandle) - crewWeight);
        crewWeight = 0.0;
        std::memset(members, 0, sizeof members);
        loadCounter = 0;
        memberCount = 0;
        Link().SetFreeSeats(maxSeats);
        Link().SetChangeMark(0);
    }

    if (memberCount >= maxSeats) return 0;
    if (!TagMatches(line)) return 0;

    const char* start = line + CREW_TAG_LEN;
    while (*start != '\0' && IsSpace(*start)) ++start;
    char word[VALUE_WORD_MAX + 1] = {};
    size_t length = 0;
    while (length < VALUE_WORD_MAX && start[length] != '\0' && !IsSpace(start[length])) {
        word[length] = start[length];
        ++length;
    }

    CrewMember& record = members[memberCount];
    std::memset(&record, 0, sizeof record);

    // The tag, like the name, has "_" in the file for each of its blanks.
    if (word[0] != '-') {
        for (size_t i = 0; i < static_cast<size_t>(MISCID_MAX) && word[i] != '\0'; ++i) {
            if (word[i] == '-') break;
            record.miscId[i] = word[i] == '_' ? ' ' : word[i];
        }
    }

    bool ok = false;
    do {
        const char* dash = std::strchr(word, '-');
        if (dash == nullptr) break;
        for (size_t i = 0; i < static_cast<size_t>(MEMBER_NAME_MAX) && dash[1 + i] != '\0'; ++i) {
            char c = dash[1 + i];
            if (c == '-') break;
            record.name[i] = c == '_' ? ' ' : c;
        }
        // An empty name is a member all the same: one who came aboard without a name is saved
        // with an empty name piece, and comes back so.
        SanitizeName(record.name);

        dash = std::strchr(dash + 1, '-');
        if (dash == nullptr) break;
        record.age = ReadNumber(dash + 1);
        if (record.age < 1 || record.age > 140) break;

        dash = std::strchr(dash + 1, '-');
        if (dash == nullptr) break;
        record.pulse = ReadNumber(dash + 1);
        if (record.pulse < 1 || record.pulse > 180) break;

        dash = std::strchr(dash + 1, '-');
        if (dash == nullptr) break;
        int weight = ReadNumber(dash + 1);
        if (weight < 5 || weight > 300) break;
        record.weight = static_cast<double>(weight);
        ok = true;
    } while (false);

    if (!ok) {
        std::memset(&record, 0, sizeof record);
        return 0;
    }

    // A member read from the scenario weighs as much as one added aboard.
    crewWeight += record.weight;
    oapiSetEmptyMass(vesselHandle, oapiGetEmptyMass(vesselHandle) + record.weight);
    loadCounter += 1;
    memberCount += 1;
    Link().SetFreeSeats(maxSeats - memberCount);
    return 1;
}
