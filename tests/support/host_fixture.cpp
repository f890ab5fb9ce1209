/*
 * Builds a world on a temporary root and gives tests the means to drive it and look at what it
 * did. MakeWorld points the world's options at the root folder and the recording sink, so files
 * written through Path land where the world looks, and its reports collect in the sink for the
 * event and warning queries. Vessel creation comes in two strengths: Create records a test failure
 * and goes on, MustCreate throws.
 */
#include "tests/support/host_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "sim/platform.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace kestrex {
namespace test {

TempRoot::TempRoot() : path_(MakeTempFolder("kestrex-test")) {
    if (path_.empty()) ADD_FAILURE() << "cannot make a temporary root";
}

TempRoot::~TempRoot() {
    if (path_.empty()) return;
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

int CountLines(const std::string& text, const std::string& line) {
    int count = 0;
    size_t start = 0;
    // A final newline adds no empty last line: for "a\nb\n" the starts are 0 and 2, and 4 equals
    // the size and ends the loop. Empty lines in between do count.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, end - start, line) == 0) ++count;
        start = end + 1;
    }
    return count;
}

HostWorld::HostWorld() : HostWorld(sim::WorldOptions()) {}

HostWorld::HostWorld(const sim::WorldOptions& options) {
    // Not the virtual MakeWorld: a derived fixture is not built yet.
    HostWorld::MakeWorld(options);
}

HostWorld::~HostWorld() {
    // The world goes first, while the sink it holds a pointer to and its root folder still exist.
    world.reset();
}

void HostWorld::MakeWorld(sim::WorldOptions options) {
    // The old world is destroyed before the new one is built, so two never share the root and
    // sink. The sink is not cleared: events and warnings of the old world stay and still count in
    // the queries.
    world.reset();
    options.root = root.path();
    options.sink = &sink;
    world.reset(new sim::World(options));
}

OBJHANDLE HostWorld::Create(const std::string& name, const std::string& className,
                            const std::vector<std::string>* lines, const VESSELSTATUS* status,
                            bool visual) {
    std::string error;
    OBJHANDLE h = world->CreateVessel(name, className, lines, status, visual, &error);
    EXPECT_NE(h, nullptr) << "creating " << name << " (" << className << "): " << error;
    return h;
}

OBJHANDLE HostWorld::MustCreate(const std::string& name, const std::string& className,
                                const std::vector<std::string>* lines, bool visual) {
    std::string error;
    OBJHANDLE h = world->CreateVessel(name, className, lines, nullptr, visual, &error);
    if (h == nullptr) throw std::runtime_error("cannot create " + name + ": " + error);
    return h;
}

OBJHANDLE HostWorld::Find(const std::string& name) const {
    return world->FindVessel(name);
}

VESSEL* HostWorld::Iface(const std::string& name) const {
    OBJHANDLE h = world->FindVessel(name);
    return h ? world->Interface(h) : nullptr;
}

VESSEL* HostWorld::Iface(OBJHANDLE h) const {
    return h ? world->Interface(h) : nullptr;
}

void HostWorld::Steps(int n) {
    for (int i = 0; i < n; ++i) world->Step();
}

void HostWorld::RunFor(double seconds) {
    // The 1e-6 keeps a step that rounding would lose: with a Dt of 0.1, 0.3 / 0.1 gives
    // 2.9999999999999996, which floor alone would make 2 steps and not 3.
    Steps(static_cast<int>(std::floor(seconds / world->Dt() + 1e-6)));
}

std::string HostWorld::Path(const std::string& relative) const {
    return root.path() + "/" + relative;
}

void HostWorld::WriteFile(const std::string& relative, const std::string& content) const {
    EXPECT_TRUE(WriteText(Path(relative), content)) << "writing " << Path(relative);
}

std::string HostWorld::ReadFile(const std::string& relative) const {
    return ReadText(Path(relative));
}

bool HostWorld::FileExists(const std::string& relative) const {
    std::error_code ec;
    return fs::exists(Path(relative), ec);
}

void HostWorld::InstallUmmu(bool mark, const char* version) const {
    if (mark) WriteFile(kUmmuMark, "installation mark");
    if (version) WriteFile(kUmmuVersion, version);
}

void HostWorld::InstallSoundPlugin(const std::string& library) {
    std::error_code ec;
    const fs::path plugin = Path(std::string("Modules/Plugin/OrbiterSound") + sim::kModuleSuffix);
    fs::create_directories(plugin.parent_path(), ec);
    fs::remove(plugin, ec);  // rather than overwritten, which mingw's library refuses
    // The copy sets ec afresh, so the check below judges the copy alone; a folder that could not
    // be made shows up here as a failed copy.
    fs::copy_file(library, plugin, ec);
    if (ec) throw std::runtime_error("cannot install " + library + ": " + ec.message());
    std::string error;
    if (!world->LoadPlugins(&error))
        throw std::runtime_error("cannot load " + library + ": " + error);
}

bool HostWorld::HasEvent(const std::string& text) const {
    return CountEvents(text) > 0;
}

int HostWorld::CountEvents(const std::string& text) const {
    // Counts events equal to the whole text, not those that merely contain it.
    return static_cast<int>(std::count(sink.events.begin(), sink.events.end(), text));
}

std::vector<std::string> HostWorld::EventsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& e : sink.events) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (e.rfind(prefix, 0) == 0) found.push_back(e);
    }
    return found;
}

bool HostWorld::HasWarningContaining(const std::string& part) const {
    for (const std::string& w : sink.warnings) {
        if (w.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace test
}  // namespace kestrex
