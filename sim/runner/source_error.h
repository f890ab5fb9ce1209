// Where a scenario or script is wrong: "file:line: reason".
#pragma once

#include <string>

namespace runner {

struct SourceError {
    std::string file;
    int line = 0;
    std::string reason;
    std::string Text() const { return file + ":" + std::to_string(line) + ": " + reason; }
};

}  // namespace runner
