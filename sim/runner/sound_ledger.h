// Which waves each vessel is playing, as the run's sound lines tell: a wave plays from its
// "sound NAME play WAVE ..." line until its "sound NAME stop WAVE" line or its vessel's
// "deleted NAME" line. `expect sound` asks it.
#pragma once

#include <set>
#include <string>
#include <utility>

namespace runner {

class SoundLedger {
public:
    // Takes note of one output event (without its time); others than the above are ignored.
    void Note(const std::string& event);
    bool Playing(const std::string& vessel, const std::string& wave) const;

private:
    std::set<std::pair<std::string, std::string>> playing_;  // vessel, wave
};

}  // namespace runner
