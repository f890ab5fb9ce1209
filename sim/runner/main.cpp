// kestrex-sim: lays out roots and runs scenarios on the headless host.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "sim/runner/cli.h"

int main(int argc, char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string programDir = ec ? std::string(".") : self.parent_path().string();
    std::vector<std::string> args(argv + 1, argv + argc);
    return runner::Main(args, programDir, std::cout, std::cerr);
}
