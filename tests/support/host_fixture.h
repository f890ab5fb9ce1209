// A fresh headless world for a test: a temporary root (unique per test, removed afterwards),
// a World on it whose events and warnings are recorded, and helpers to create, step and find
// vessels, to write and read files of the root and to lay out the add-ons' files.
//
//   class MyTest : public kestrex::test::HostTest {};
//   TEST_F(MyTest, Drives) {
//       world->RegisterClass("Box", BoxInit, BoxExit);
//       OBJHANDLE h = Create("box1", "Box");
//       RunFor(1.0);
//       EXPECT_TRUE(HasEvent("created box1 Box"));
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/world.h"

namespace kestrex {
namespace test {

// Keeps what the world reports.
class RecordingSink : public sim::EventSink {
public:
    void Emit(const std::string& text) override { events.push_back(text); }
    void Warn(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> events;
    std::vector<std::string> warnings;
};

// A temporary folder, removed with everything in it when this object goes.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Counts the lines of `text` equal to `line`.
int CountLines(const std::string& text, const std::string& line);

class HostWorld {
public:
    HostWorld();
    explicit HostWorld(const sim::WorldOptions& options);  // root and sink are filled in
    virtual ~HostWorld();

    // Replaces the world by a new one on the same root; root and sink are filled in.
    virtual void MakeWorld(sim::WorldOptions options = sim::WorldOptions());

    // Creates a vessel (no scenario lines: landed at the origin unless a status is given);
    // a failure is a test failure, and gives null.
    OBJHANDLE Create(const std::string& name, const std::string& className,
                     const std::vector<std::string>* lines = nullptr,
                     const VESSELSTATUS* status = nullptr, bool visual = true);
    // A vessel the test cannot go on without: a failure throws, with the host's reason.
    OBJHANDLE MustCreate(const std::string& name, const std::string& className,
                         const std::vector<std::string>* lines = nullptr, bool visual = false);
    OBJHANDLE Find(const std::string& name) const;
    VESSEL* Iface(const std::string& name) const;  // null when there is no such vessel
    VESSEL* Iface(OBJHANDLE h) const;              // null for a null handle
    void Steps(int n);
    void RunFor(double seconds);  // as many steps as fit in that time

    // Files of the root, named with '/' relative to it; folders are made as needed.
    void WriteFile(const std::string& relative, const std::string& content) const;
    std::string ReadFile(const std::string& relative) const;  // "" when missing
    bool FileExists(const std::string& relative) const;
    std::string Path(const std::string& relative) const;

    // The astronaut add-on's files, named as in a root laid out for a run: its installation
    // mark when `mark`, and its version file holding `version` unless that is null.
    static constexpr const char* kUmmuMark = "Modules/UMmu.dll";
    static constexpr const char* kUmmuVersion = "Meshes/UMmu/ver.dtf";
    void InstallUmmu(bool mark, const char* version) const;
    // Installs a sound library as the root's plugin OrbiterSound (replacing one there) and
    // loads the root's plugins; a failure throws, saying which library and why.
    void InstallSoundPlugin(const std::string& library);

    bool HasEvent(const std::string& text) const;
    int CountEvents(const std::string& text) const;
    std::vector<std::string> EventsStartingWith(const std::string& prefix) const;  // in order
    bool HasWarningContaining(const std::string& part) const;

    TempRoot root;
    RecordingSink sink;
    std::unique_ptr<sim::World> world;
};

class HostTest : public ::testing::Test, public HostWorld {};

}  // namespace test
}  // namespace kestrex
