// Runs a scenario as kestrex-sim run --record does and writes, beside the recording and the
// output, what the host's GroupTransform gives for every animated group of every vessel at the
// chosen times: what the replay page must show at those moments.
//
//   kestrex_host_poses SCENARIO SCRIPT ROOT RECORDING OUTPUT POSES TIME...
//
// POSES gets one JSON object a line: {"step":..,"vessel":..,"mesh":..,"group":..,
// "rot":[9 numbers, row by row],"shift":[3]}, numbers with 17 significant digits.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "sim/record/recorder.h"
#include "sim/runner/run.h"
#include "sim/world.h"

namespace {

class PoseWriter : public runner::RunObserver {
public:
    PoseWriter(std::ostream& out, std::set<long long> steps)
        : out_(out), steps_(std::move(steps)) {}
    void Moment(long long step, sim::World& world) override {
        if (!steps_.count(step)) return;
        for (size_t i = 0; i < world.VesselCount(); ++i) {
            OBJHANDLE h = world.VesselAt(i);
            const std::string name = world.State(h).name;
            std::set<std::pair<UINT, UINT>> groups;
            for (const sim::ComponentInfo& c : sim::AnimationComponents(h)) {
                for (UINT g : c.groups) groups.insert({c.mesh, g});
            }
            for (const auto& [mesh, group] : groups) {
                const sim::GroupPose p = sim::GroupTransform(h, mesh, group);
                const double* r = &p.rot.m11;
                char line[1024];
                int n = std::snprintf(line, sizeof line,
                                      "{\"step\":%lld,\"vessel\":\"%s\",\"mesh\":%u,\"group\":%u,"
                                      "\"rot\":[",
                                      step, name.c_str(), mesh, group);
                for (int k = 0; k < 9; ++k) {
                    n += std::snprintf(line + n, sizeof line - n, "%s%.17g", k ? "," : "", r[k]);
                }
                n += std::snprintf(line + n, sizeof line - n, "],\"shift\":[%.17g,%.17g,%.17g]}",
                                   p.shift.x, p.shift.y, p.shift.z);
                out_ << line << "\n";
            }
        }
    }

private:
    std::ostream& out_;
    std::set<long long> steps_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::cerr << "usage: " << argv[0]
                  << " SCENARIO SCRIPT ROOT RECORDING OUTPUT POSES TIME...\n";
        return 2;
    }
    runner::RunOptions options;
    options.scenario = argv[1];
    options.script = argv[2];
    options.root = argv[3];
    record::RecorderSettings recording;
    recording.path = argv[4];
    record::Recorder recorder(recording);
    options.observers.push_back(&recorder);
    std::set<long long> steps;
    for (int i = 7; i < argc; ++i) {
        steps.insert(std::llround(std::stod(argv[i]) / options.dt));
    }
    std::ofstream output(argv[5], std::ios::binary), poses(argv[6], std::ios::binary);
    PoseWriter writer(poses, steps);
    options.observers.push_back(&writer);
    const int status = runner::Run(options, output, std::cerr);
    output.close();
    poses.close();
    if (!output || !poses) {
        std::cerr << "cannot write the output or the poses\n";
        return 2;
    }
    return status;
}
