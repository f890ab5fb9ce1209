// The README's tour tells the truth: its scenario and script, run by kestrex-sim on a root that
// `init` laid out, print its sample output, and its list of what `init` lays out names every
// file there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/platform.h"
#include "sim/runner/process.h"
#include "sim/runner/root.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"

namespace fs = std::filesystem;

namespace {

using kestrex::test::ReadText;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The first block indented by four blanks after the line that begins with `lead`, without its
// indentation; empty when there is none.
std::string BlockAfter(const std::vector<std::string>& readme, const std::string& lead) {
    std::string block;
    bool found = false;
    for (const std::string& line : readme) {
        if (!found) {
            found = line.rfind(lead, 0) == 0;
            continue;
        }
        if (line.rfind("    ", 0) == 0) {
            block += line.substr(4) + "\n";
        } else if (!block.empty() && !line.empty()) {
            break;
        }
    }
    while (block.size() > 1 && block.compare(block.size() - 2, 2, "\n\n") == 0) block.pop_back();
    return block;
}

// The paragraph that begins with `lead`, up to the next blank line.
std::string ParagraphAt(const std::vector<std::string>& readme, const std::string& lead) {
    std::string text;
    bool in = false;
    for (const std::string& line : readme) {
        if (!in) in = line.rfind(lead, 0) == 0;
        if (in && line.empty()) break;
        if (in) text += line + "\n";
    }
    return text;
}

class Readme : public ::testing::Test {
protected:
    void SetUp() override {
        readme_ = Lines(ReadText(fs::path(KESTREX_SOURCE_DIR) / "README.md"));
        ASSERT_FALSE(readme_.empty());
        root_ = fs::path(scratch_.path()) / "root";
        runner::InitOptions init;
        init.dir = root_.string();
        init.sourceDir = fs::path(KESTREX_SIM).parent_path().string();
        std::ostringstream err;
        ASSERT_TRUE(runner::InitRoot(init, err)) << err.str();
    }

    std::vector<std::string> readme_;
    kestrex::test::TempRoot scratch_;
    fs::path root_;
};

// A sample line ending in "..." stands for any line that begins with what comes before it.
TEST_F(Readme, TheToursSampleOutputIsWhatItsFilesPrint) {
    const std::string scenario = BlockAfter(readme_, "**A scenario**");
    const std::string script = BlockAfter(readme_, "**A script**");
    const std::vector<std::string> sample = Lines(BlockAfter(readme_, "**The output**"));
    ASSERT_NE(scenario.find("BEGIN_SHIPS"), std::string::npos) << scenario;
    ASSERT_NE(script.find("key K"), std::string::npos) << script;
    ASSERT_FALSE(sample.empty());
    const fs::path dir = scratch_.path();
    // The folder that the tour's text says its saves need.
    ASSERT_NE(ParagraphAt(readme_, "**The output**").find("`my saves`"), std::string::npos);
    fs::create_directory(dir / "my saves");
    ASSERT_TRUE(kestrex::test::WriteText(dir / "rover.scn", scenario));
    ASSERT_TRUE(kestrex::test::WriteText(dir / "rover.script", script));

    runner::ChildProcess run;
    std::string error, out, err;
    ASSERT_TRUE(run.Start(KESTREX_SIM,
                          {"run", "rover.scn", "--script", "rover.script", "--root",
                           root_.string()},
                          dir.string(), &error))
        << error;
    runner::ChildEnd end;
    for (;;) {
        const bool more = run.ReadOutput(&out, &err);
        if (run.Ended(&end)) break;
        if (!more) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (run.ReadOutput(&out, &err)) {
    }
    ASSERT_TRUE(end.exited) << end.crash;
    EXPECT_EQ(end.status, 0) << err;

    const std::vector<std::string> output = Lines(out);
    ASSERT_EQ(output.size(), sample.size()) << out;
    for (size_t i = 0; i < sample.size(); ++i) {
        const std::string& s = sample[i];
        const bool cut = s.size() >= 3 && s.compare(s.size() - 3, 3, "...") == 0;
        if (cut) {
            EXPECT_EQ(output[i].substr(0, s.size() - 3), s.substr(0, s.size() - 3));
        } else {
            EXPECT_EQ(output[i], s);
        }
    }
}

// Every file, by its path in backticks; Windows names its modules otherwise (see On Windows).
TEST_F(Readme, TheListOfWhatInitLaysOutNamesEveryFile) {
    const std::string list = ParagraphAt(readme_, "**The root**");
    ASSERT_NE(list.find("kestrex-sim init DIR"), std::string::npos) << list;
    std::vector<std::string> unnamed;
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
        if (!e.is_regular_file()) continue;
        ++files;
        std::string path = e.path().lexically_relative(root_).generic_string();
        const std::string suffix = sim::kModuleSuffix;
        if (suffix != ".so" && path.size() > suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            path != "Modules/UMmu.dll") {
            path = path.substr(0, path.size() - suffix.size()) + ".so";
        }
        const std::string standin = std::string("Modules/") + sim::kUmmuModuleName + ".so";
        if (path == standin) path = "Modules/UMmu.so";
        if (list.find("`" + path + "`") == std::string::npos) unnamed.push_back(path);
    }
    EXPECT_GT(files, 10u);
    std::sort(unnamed.begin(), unnamed.end());
    std::string names;
    for (const std::string& u : unnamed) names += "\n  " + u;
    EXPECT_TRUE(unnamed.empty()) << "laid out but not named:" << names;
}

}  // namespace
