// Which waves each vessel is playing, as the run's sound lines tell: a wave plays from its
// "sound NAME play WAVE ..." line until its "sound NAME stop WAVE" line or its vessel's
// "deleted NAME" line. `expect sound` asks it. Wave names are compared as the host finds files:
// "/" and "\\" alike, and letters without regard to case.
#pragma once

#include <set>
#include <string>
#include <utility>

namespace runner {

class SoundLedger {
public:
    // Takes note of one output event (without its time); others than the above are ignored.
    void Note(const std::string& event);
    // A vessel loaded the wave of this file name: it may play from now on.
    void Loaded(const std::string& wave);
    bool Playing(const std::string& vessel, const std::string& wave) const;
    // Whether any vessel has loaded the wave so far.
    bool Known(const std::string& wave) const;

    // The form a wave's name is compared in: its path's parts (no empty or "." ones) in lower
    // case, joined by "/".
    static std::string Key(const std::string& wave);

private:
    std::set<std::pair<std::string, std::string>> playing_;  // vessel, wave's key
    std::set<std::string> loaded_;                           // waves' keys
};

}  // namespace runner
