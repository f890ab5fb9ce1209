// A new, empty folder of the system's temporary folder (TMPDIR or /tmp; on Windows TMP or
// TEMP), and another temporary folder for a while.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace kestrex {
namespace test {

// Named PREFIX-XXXXXX, made here and by no one else; "" when none can be made. The caller
// removes it.
inline std::string MakeTempFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return "";
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
        const fs::path folder = base / name;
        if (fs::create_directory(folder, ec)) return folder.string();
        if (ec) return "";  // not a name taken: the folder cannot be made at all
    }
    return "";
}

// While it lives, the system's temporary folder is `folder`.
class TempFolderOverride {
public:
    explicit TempFolderOverride(const std::string& folder) {
        const char* before = std::getenv(kVariable);
        had_ = before != nullptr;
        if (had_) previous_ = before;
        Set(folder.c_str());
    }
    ~TempFolderOverride() { Set(had_ ? previous_.c_str() : nullptr); }
    TempFolderOverride(const TempFolderOverride&) = delete;
    TempFolderOverride& operator=(const TempFolderOverride&) = delete;

private:
#if defined(_WIN32)
    static constexpr const char* kVariable = "TMP";
    static void Set(const char* value) {
        _putenv_s(kVariable, value ? value : "");
    }
#else
    static constexpr const char* kVariable = "TMPDIR";
    static void Set(const char* value) {
        if (value) {
            setenv(kVariable, value, 1);
        } else {
            unsetenv(kVariable);
        }
    }
#endif
    bool had_ = false;
    std::string previous_;
};

}  // namespace test
}  // namespace kestrex
