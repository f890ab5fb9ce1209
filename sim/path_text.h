// Paths as this program's text, which is UTF-8 on every system: arguments, script lines and
// messages hold UTF-8, and on Windows the programs run with UTF-8 as their code page (the
// manifest of cmake/utf8.manifest), so the C library's and the system's narrow calls take it.
// Only std::filesystem::path reads a narrow string in another code page there, and writes one
// back in UTF-8: every path built from text, or turned into text, goes through these two.
// Header only: the runner, the host and the tests use it alike.
#pragma once

#include <filesystem>
#include <string>

namespace sim {

inline std::filesystem::path PathOf(const std::string& text) {
    return std::filesystem::u8path(text);
}

inline std::string TextOf(const std::filesystem::path& path) {
    return path.u8string();
}

}  // namespace sim
