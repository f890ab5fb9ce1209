// A new folder of the system's temporary folder (TMPDIR or /tmp; on Windows TMP or TEMP): the
// test runner's workspace and the tests' roots. Header only: the runner and the tests use it
// without the host library.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "sim/path_text.h"

namespace sim {

// Makes PREFIX-XXXXXX there, a folder made here and by no one else, and gives its path; false
// with the reason when none can be made. The caller removes it.
inline bool MakeTempFolder(const std::string& prefix, std::string* path, std::string* reason) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        *reason = "no temporary folder: " + ec.message();
        return false;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
        const fs::path folder = base / name;
        if (fs::create_directory(folder, ec)) {
            *path = TextOf(folder);
            return true;
        }
        if (ec) break;  // not a name taken: the folder cannot be made at all
    }
    *reason = "cannot make a folder in " + TextOf(base) + (ec ? ": " + ec.message() : "");
    return false;
}

}  // namespace sim
