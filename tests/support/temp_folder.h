// A new, empty folder of the system's temporary folder (TMPDIR or /tmp; on Windows TMP or
// TEMP), and another temporary folder for a while.
#pragma once

#include <cstdlib>
#include <string>

#include "sim/temp_folder.h"

namespace kestrex {
namespace test {

// Named PREFIX-XXXXXX, made here and by no one else; "" when none can be made. The caller
// removes it.
inline std::string MakeTempFolder(const std::string& prefix) {
    std::string path, reason;
    return sim::MakeTempFolder(prefix, &path, &reason) ? path : std::string();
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
