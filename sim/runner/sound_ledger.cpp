/*
 * Keeps two sets up to date from a run's events: the vessel and wave pairs now playing, and the
 * waves loaded so far. Wave names pass through the same normalising step when stored and when
 * asked about, so different spellings of one path match.
 */
#include "sim/runner/sound_ledger.h"

namespace runner {

namespace {

// A text shorter than the prefix compares unequal; it does not throw.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void SoundLedger::Note(const std::string& event) {
    if (StartsWith(event, "deleted ")) {
        const std::string vessel = event.substr(8);
        // The empty wave sorts before any other, so this finds the vessel's first pair, and its
        // others follow directly.
        auto it = playing_.lower_bound({vessel, std::string()});
        while (it != playing_.end() && it->first == vessel) it = playing_.erase(it);
        return;
    }
    if (!StartsWith(event, "sound ")) return;
    // Vessel names hold no blanks; a wave's file name may, and the play line's settings
    // follow it.
    const size_t nameEnd = event.find(' ', 6);
    if (nameEnd == std::string::npos) return;
    const std::string vessel = event.substr(6, nameEnd - 6);
    const std::string rest = event.substr(nameEnd + 1);
    if (StartsWith(rest, "play ")) {
        // The last " mode=" ends the name, so blanks in it survive: "play a b.wav mode=" gives 12,
        // hence 7 characters from 5.
        const size_t settings = rest.rfind(" mode=");
        if (settings == std::string::npos || settings < 5) return;
        playing_.insert({vessel, Key(rest.substr(5, settings - 5))});
    } else if (StartsWith(rest, "stop ")) {
        playing_.erase({vessel, Key(rest.substr(5))});
    }
}

void SoundLedger::Loaded(const std::string& wave) {
    loaded_.insert(Key(wave));
}

bool SoundLedger::Playing(const std::string& vessel, const std::string& wave) const {
    return playing_.count({vessel, Key(wave)}) != 0;
}

bool SoundLedger::Known(const std::string& wave) const {
    return loaded_.count(Key(wave)) != 0;
}

std::string SoundLedger::Key(const std::string& wave) {
    std::string key, part;
    for (size_t i = 0; i <= wave.size(); ++i) {
        // The extra separator past the end flushes the last part.
        const char c = i < wave.size() ? wave[i] : '/';
        if (c != '/' && c != '\\') {
            part += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            continue;
        }
        if (!part.empty() && part != ".") key += (key.empty() ? "" : "/") + part;
        part.clear();
    }
    return key;
}

}  // namespace runner
