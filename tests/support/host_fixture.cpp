#include "tests/support/host_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace kestrex {
namespace test {

TempRoot::TempRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrex-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "cannot make a temporary root from " << pattern;
        return;
    }
    path_ = buf.data();
}

TempRoot::~TempRoot() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

HostWorld::HostWorld() {
    MakeWorld();
}

HostWorld::~HostWorld() {
    world.reset();
}

void HostWorld::MakeWorld(sim::WorldOptions options) {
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

OBJHANDLE HostWorld::Find(const std::string& name) const {
    return world->FindVessel(name);
}

VESSEL* HostWorld::Iface(const std::string& name) const {
    OBJHANDLE h = world->FindVessel(name);
    return h ? world->Interface(h) : nullptr;
}

void HostWorld::Steps(int n) {
    for (int i = 0; i < n; ++i) world->Step();
}

void HostWorld::RunFor(double seconds) {
    Steps(static_cast<int>(std::floor(seconds / world->Dt() + 1e-6)));
}

std::string HostWorld::Path(const std::string& relative) const {
    return root.path() + "/" + relative;
}

void HostWorld::WriteFile(const std::string& relative, const std::string& content) const {
    fs::path p(Path(relative));
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary);
    out << content;
    EXPECT_TRUE(out.good()) << "writing " << p;
}

std::string HostWorld::ReadFile(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool HostWorld::FileExists(const std::string& relative) const {
    std::error_code ec;
    return fs::exists(Path(relative), ec);
}

bool HostWorld::HasEvent(const std::string& text) const {
    return CountEvents(text) > 0;
}

int HostWorld::CountEvents(const std::string& text) const {
    return static_cast<int>(std::count(sink.events.begin(), sink.events.end(), text));
}

bool HostWorld::HasWarningContaining(const std::string& part) const {
    for (const std::string& w : sink.warnings) {
        if (w.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace test
}  // namespace kestrex
