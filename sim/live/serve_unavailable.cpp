// serve in a build without Boost: it says so.
#include <ostream>

#include "sim/live/serve.h"

namespace live {

int Serve(const ServeOptions&, std::ostream&, std::ostream& err) {
    err << "kestrex-sim: serve is not part of this build (it needs Boost, which was not found "
           "when it was built)\n";
    return runner::kExitUsage;
}

void StopServing() {}

}  // namespace live
