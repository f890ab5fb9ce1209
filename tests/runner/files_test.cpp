// The runner's own files: a save replaces its file whole or not at all, and every failure
// gives the system's reason.
#include "sim/runner/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/runner/line_output.h"
#include "sim/runner/process.h"
#include "sim/runner/run.h"
#include "sim/runner/stop_stream.h"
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
    ASSERT_TRUE(ReadWholeFile(Path("bom.scn"), kMiB, &text, &reason)) << reason;
    EXPECT_EQ(text, "BEGIN_SHIPS\n");
    EXPECT_FALSE(ReadWholeFile(Path("none.scn"), kMiB, &text, &reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_FALSE(ReadWholeFile(root_.path(), kMiB, &text, &reason));
    EXPECT_EQ(reason, "Is a directory");
}

// A file up to the limit is read whole; one byte more is refused with the limit, also from a
// device that never ends, and nothing is given.
TEST_F(FilesTest, ReadingStopsAtTheLimit) {
    Write("at.scn", std::string(kMiB, 'a'));
    Write("over.scn", std::string(kMiB + 1, 'a'));
    std::string bytes = "kept", reason;
    ASSERT_TRUE(ReadFileBytes(Path("at.scn"), kMiB, &bytes, &reason)) << reason;
    EXPECT_EQ(bytes.size(), kMiB);
    bytes = "kept";
    EXPECT_FALSE(ReadFileBytes(Path("over.scn"), kMiB, &bytes, &reason));
    EXPECT_EQ(reason, "longer than the limit of 1 MiB");
    EXPECT_EQ(bytes, "kept");
    EXPECT_FALSE(ReadFileBytes(Path("over.scn"), 1000, &bytes, &reason));
    EXPECT_EQ(reason, "longer than the limit of 1000 bytes");
#if !defined(_WIN32)
    EXPECT_FALSE(ReadFileBytes("/dev/zero", kMiB, &bytes, &reason));
    EXPECT_EQ(reason, "longer than the limit of 1 MiB");
    EXPECT_EQ(bytes, "kept");
#endif
}

#if !defined(_WIN32)
void AskToStop(int signal) {
    RequestStop(signal);
}

// A pipe that gives nothing is given up at a stop signal, as is a write to a pipe that is full.
TEST_F(FilesTest, AStopSignalEndsAReadOrWriteThatWaits) {
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    // Opened for both, so that neither open waits; no byte is written or read.
    const int held = ::open(Path("pipe").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    CatchStopSignals(AskToStop);
    const pthread_t reader = ::pthread_self();
    std::thread signaller([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::pthread_kill(reader, SIGINT);
    });
    std::string bytes, reason;
    EXPECT_FALSE(ReadFileBytes(Path("pipe"), kMiB, &bytes, &reason));
    EXPECT_EQ(reason, "interrupted");
    signaller.join();
    EXPECT_EQ(TakeStopRequest(), SIGINT);

    std::thread again([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::pthread_kill(reader, SIGINT);
    });
    EXPECT_FALSE(WriteWholeFile(Path("pipe"), std::string(8 * kMiB, 'x'), &reason));
    EXPECT_EQ(reason, "Interrupted system call");
    again.join();
    EXPECT_EQ(TakeStopRequest(), SIGINT);
    std::signal(SIGINT, SIG_DFL);
    ::close(held);
}

// The program's output streams (its standard output in whole lines, and its standard error)
// give up a write that waits on a full pipe at a stop; one that does not wait gets out whole,
// stop or not, so that the stop's own message is seen.
TEST_F(FilesTest, TheOutputStreamsGiveUpAWaitingWriteAtAStop) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer holds a signal back until the call that waits returns";
#endif
    CatchStopSignals(AskToStop);
    for (const bool whole_lines : {true, false}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        {
            LineOutput lines(fds[1]);
            StopAwareBuffer stopping(fds[1]);
            std::ostream out(whole_lines ? static_cast<std::streambuf*>(&lines) : &stopping);
            RequestStop(SIGTERM);
            out << "said\n" << std::flush;
            EXPECT_TRUE(out.good()) << whole_lines;
            char said[5] = {};
            ASSERT_EQ(::read(fds[0], said, 5), 5);
            EXPECT_EQ(std::string(said, 5), "said\n");
            EXPECT_EQ(TakeStopRequest(), SIGTERM);

            // The signal comes while the write waits; should it not end the write, the pipe is
            // read after 5 s, so that the test fails rather than hangs.
            const pthread_t writer = ::pthread_self();
            std::atomic<bool> written{false};
            const int reading = fds[0];
            std::thread signaller([writer, reading, &written] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::pthread_kill(writer, SIGINT);
                for (int i = 0; i < 50 && !written; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                char sink[65536];
                while (!written) {
                    if (::read(reading, sink, sizeof sink) <= 0) break;
                }
            });
            out << std::string(8 * kMiB, 'x') << "\n" << std::flush;  // no one reads: it fills
            written = true;
            EXPECT_FALSE(out.good()) << whole_lines;
            signaller.join();
            EXPECT_EQ(TakeStopRequest(), SIGINT);
        }
        ::close(fds[0]);
        ::close(fds[1]);
    }
    std::signal(SIGINT, SIG_DFL);
}
#endif

}  // namespace
}  // namespace runner
