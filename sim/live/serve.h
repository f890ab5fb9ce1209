// kestrex-sim serve: a scenario's world run in real time, shown live to the pages that watch it
// and driven by their inputs, with the same output lines as a run.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "sim/runner/run.h"

namespace sim {
class World;
}

namespace live {

struct ServeOptions {
    runner::RunOptions run;  // scenario, root, dt, seed
    std::string record;      // where to write the session's recording; empty: none
    std::string address = "127.0.0.1";
    unsigned short port = 0;
    std::string page;  // the live page's HTML
    // Host names a request may give besides the machine's own (--allow-host).
    std::vector<std::string> allowedHosts;
    // Called on the world's thread once the world stands and pages are served, before the
    // first step (tests and benchmarks, which may set the world going as they need).
    std::function<void(unsigned short port, sim::World& world)> ready;
};

// Serves until SIGINT or SIGTERM (or Stop), then closes every page and ends the run (its
// recording complete). The address to open goes to `err` once the world stands. Returns the
// run's exit status, 2 when the address cannot be served or the step cannot be paced.
int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err);

// Ends a Serve of this process as SIGINT does, from any thread.
void StopServing();

}  // namespace live
