// The runner's own files: a save replaces its file whole or not at all, and every failure
// gives the system's reason.
#include "sim/runner/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"

namespace runner {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return root_.path() + "/" + name; }
    std::string Read(const std::string& name) const { return kestrex::test::ReadText(Path(name)); }
    void Write(const std::string& name, const std::string& text) const {
        ASSERT_TRUE(kestrex::test::WriteText(Path(name), text)) << name;
    }

    kestrex::test::TempRoot root_;
};

// A file is replaced whole, a new one made; a folder is not replaced. On POSIX systems the old
// file's permissions and a symbolic link to it stay, a file that may not be written is left
// alone, and a device is written in place, as itself.
TEST_F(FilesTest, ReplacingKeepsWhatTheOldFileWas) {
    std::string reason;
    Write("kept.scn", "old");
    ASSERT_TRUE(WriteWholeFile(Path("kept.scn"), "new", &reason)) << reason;
    EXPECT_EQ(Read("kept.scn"), "new");
    ASSERT_TRUE(WriteWholeFile(Path("fresh.scn"), "made", &reason)) << reason;
    EXPECT_EQ(Read("fresh.scn"), "made");
    fs::create_directory(Path("folder"));
    EXPECT_FALSE(WriteWholeFile(Path("folder"), "x", &reason));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_FALSE(WriteWholeFile(Path("missing/x.scn"), "x", &reason));
    EXPECT_EQ(reason, "No such file or directory");
#if !defined(_WIN32)
    ASSERT_EQ(chmod(Path("kept.scn").c_str(), 0640), 0);
    fs::create_symlink("kept.scn", Path("link.scn"));
    ASSERT_TRUE(WriteWholeFile(Path("link.scn"), "newer", &reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(Path("link.scn")));
    EXPECT_EQ(Read("kept.scn"), "newer");
    struct stat st;
    ASSERT_EQ(stat(Path("kept.scn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    if (geteuid() != 0) {  // the superuser may write any file
        ASSERT_EQ(chmod(Path("kept.scn").c_str(), 0440), 0);
        EXPECT_FALSE(WriteWholeFile(Path("kept.scn"), "newest", &reason));
        EXPECT_EQ(reason, "Permission denied");
        EXPECT_EQ(Read("kept.scn"), "newer");
    }

    EXPECT_TRUE(WriteWholeFile("/dev/null", "nothing", &reason)) << reason;
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(WriteWholeFile("/dev/full", "x", &reason));
        EXPECT_EQ(reason, "No space left on device");
        EXPECT_FALSE(fs::is_regular_file("/dev/full"));
    }
#endif
}

TEST_F(FilesTest, ReadingGivesTheWholeTextOrTheReason) {
    std::string text, reason;
    Write("bom.scn",
          "\xEF\xBB\xBF"
          "BEGIN_SHIPS\n");
    ASSERT_TRUE(ReadWholeFile(Path("bom.scn"), &text, &reason)) << reason;
    EXPECT_EQ(text, "BEGIN_SHIPS\n");
    EXPECT_FALSE(ReadWholeFile(Path("none.scn"), &text, &reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_FALSE(ReadWholeFile(root_.path(), &text, &reason));
    EXPECT_EQ(reason, "Is a directory");
}

}  // namespace
}  // namespace runner
