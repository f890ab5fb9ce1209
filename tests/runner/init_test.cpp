// `kestrex-sim init` that cannot finish: it says the system's reason and leaves no half-built
// root behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"

namespace fs = std::filesystem;

namespace runner {
namespace {

#if !defined(_WIN32)
// A disk with room for half of the root's files (a file system of that size, mounted in a
// namespace of the test's own).
TEST(InitOntoAFullDisk, SaysNoSpaceAndLeavesNothing) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no user and mount namespaces here (unshare -rm) to mount a small disk";
    }
    const fs::path bin = fs::path(KESTREX_SIM).parent_path();
    std::uintmax_t bytes = 0;
    for (const char* dir : {"modules", "assets/Meshes", "assets/Sound"}) {
        for (const auto& e : fs::recursive_directory_iterator(bin / dir)) {
            if (e.is_regular_file()) bytes += e.file_size();
        }
    }
    kestrex::test::TempRoot scratch;
    const std::string disk = scratch.path() + "/disk", report = scratch.path() + "/report.txt";
    fs::create_directories(disk);
    for (const std::string root : {"root", "new/root"}) {
        const std::string command =
            "unshare -rm sh -c 'mount -t tmpfs -o size=" + std::to_string(bytes / 2) + " tmpfs " +
            disk + " && " + KESTREX_SIM + " init " + disk + "/" + root +
            "; echo status $?; ls -A " + disk + "' >" + report + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string text = kestrex::test::ReadText(report);
        EXPECT_NE(text.find("No space left on device; nothing was laid out in " + disk + "/" +
                            root + "\n"),
                  std::string::npos)
            << text;
        // The status, then the disk's entries: none.
        EXPECT_EQ(text.substr(text.find("status ")), "status 2\n") << text;
    }
}
#endif

}  // namespace
}  // namespace runner
