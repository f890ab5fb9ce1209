// A run whose output meets the limit on a file's size (ulimit -f): it says so and ends with
// status 3, its output cut at a line's end, rather than being killed by SIGXFSZ half way
// through a line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"

namespace runner {
namespace {

#if !defined(_WIN32)
TEST(OutputLimit, ARunPastTheFileSizeLimitEndsWithWholeLinesAndStatus3) {
    kestrex::test::TempRoot scratch;
    const std::string s = scratch.path();
    const std::string sim = KESTREX_SIM, demo = std::string(KESTREX_EXAMPLES) + "/demo";
    const std::string run =
        sim + " run " + demo + ".scn --script " + demo + ".script --root " + s + "/root";
    ASSERT_EQ(std::system((sim + " init " + s + "/root >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((run + " >" + s + "/full.txt").c_str()), 0);
    const std::string full = kestrex::test::ReadText(s + "/full.txt");
    ASSERT_GT(full.size(), 4096u);  // more than the limit below, in any unit of ulimit's

    const std::string limited = "ulimit -f 4; " + run + " >" + s + "/out.txt 2>" + s +
                                "/err.txt; echo $? >" + s + "/status.txt";
    ASSERT_EQ(std::system(("sh -c '" + limited + "'").c_str()), 0);
    EXPECT_EQ(kestrex::test::ReadText(s + "/status.txt"), "3\n");
    EXPECT_EQ(kestrex::test::ReadText(s + "/err.txt"),
              "kestrex-sim: cannot write the output: File too large\n");
    const std::string out = kestrex::test::ReadText(s + "/out.txt");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(full.compare(0, out.size(), out), 0) << "not the run's first lines:\n" << out;
}
#endif

}  // namespace
}  // namespace runner
