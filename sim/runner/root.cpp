#include "sim/runner/root.h"

#include <filesystem>
#include <ostream>
#include <random>
#include <system_error>
#include <vector>

#include "sim/path_text.h"
#include "sim/platform.h"
#include "sim/runner/files.h"
#include "sim/text_forms.h"

namespace fs = std::filesystem;

namespace runner {

namespace {

// The largest file copied into a root (a module, a mesh, a wave): far beyond any of ours.
const size_t kMaxRootFileBytes = size_t{512} << 20;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           SameIgnoringCase(text.substr(text.size() - end.size()), end);
}

bool WriteFile(const fs::path& path, const std::string& content, std::ostream& err) {
    std::string reason;
    if (!WriteWholeFile(sim::TextOf(path), content, &reason)) {
        err << "kestrex-sim: cannot write " << sim::TextOf(path) << ": " << reason << "\n";
        return false;
    }
    return true;
}

}  // namespace

const char* BuildOptions() {
    return KESTREX_BUILD_OPTIONS;
}

const char* const kBuildMarkFile = "Modules/kestrex-build.txt";

bool RootBuiltAlike(const std::string& root, std::string* reason) {
    // Laid out by the other system's build: its module, and none of this system's.
    const std::string own = std::string("Modules/KESTREX1") + sim::kModuleSuffix;
    const std::string other = std::string("Modules/KESTREX1") +
                              (sim::kModuleSuffix == std::string(".so") ? ".dll" : ".so");
    if (FindInRoot(root, own).empty() && !FindInRoot(root, other).empty()) {
        *reason = "the modules of the root " + root + " were built for another system (" + other +
                  ", where this kestrex-sim loads " + own +
                  "); lay the root out again with this one: kestrex-sim init " + root;
        return false;
    }
    const std::string mark = FindInRoot(root, kBuildMarkFile);
    std::string text, why;
    if (mark.empty() || !ReadWholeFile(mark, kMiB, &text, &why)) return true;
    const std::string prefix = "built with: ";
    std::string built =
        text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
    while (!built.empty() && (built.back() == '\n' || built.back() == '\r')) built.pop_back();
    if (built == BuildOptions()) return true;
    *reason = "the modules of the root " + root + " were built with " + sim::Excerpt(built) +
              ", this kestrex-sim with " + BuildOptions() +
              "; lay the root out again with this one: kestrex-sim init " + root;
    return false;
}

std::string FindInRoot(const std::string& root, const std::string& relative) {
    fs::path at = sim::PathOf(root);
    std::string rest = relative;
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    size_t start = 0;
    while (start <= rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        const std::string part = rest.substr(start, slash - start);
        start = slash + 1;
        if (part.empty()) continue;
        if (part == "..") return std::string();
        std::error_code ec;
        if (fs::exists(at / sim::PathOf(part), ec)) {
            at /= sim::PathOf(part);
            continue;
        }
        bool found = false;
        for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
            if (SameIgnoringCase(sim::TextOf(it->path().filename()), part)) {
                at = it->path();
                found = true;
                break;
            }
        }
        if (!found) return std::string();
    }
    return sim::TextOf(at);
}

bool RootHasClass(const std::string& root, const std::string& className) {
    if (className.empty() || className.find_first_of("/\\") != std::string::npos) return false;
    const std::string path = FindInRoot(root, "Config/Vessels/" + className + ".cfg");
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(sim::PathOf(path), ec);
}

namespace {

// One file of a layout: its name in the root, and where its bytes come from (a file beside the
// program, or the text given).
struct Laid {
    std::string name;
    fs::path from;
    std::string text;
};

// A new folder beside `dst` for the layout to be built in, named after it.
bool MakeStaging(const fs::path& dst, fs::path* staging, std::string* reason) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand pick(seed());
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + sim::TextOf(dst.filename()) + ".init-";
        for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
        *staging = dst.parent_path() / sim::PathOf(name);
        if (fs::create_directory(*staging, ec)) return true;
        if (ec) break;
    }
    *reason = ec ? ec.message() : "no free name";
    return false;
}

// The topmost of the folders above `path` (itself included) that do not exist; empty when all do.
fs::path FirstMissing(const fs::path& path) {
    fs::path missing;
    std::error_code ec;
    for (fs::path at = path; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
        missing = at;
        if (at == at.parent_path()) break;
    }
    return missing;
}

}  // namespace

bool InitRoot(const InitOptions& options, std::ostream& err) {
    const fs::path src = sim::PathOf(options.sourceDir);
    const fs::path dst = fs::absolute(sim::PathOf(options.dir)).lexically_normal();
    const std::string kestrexModule = std::string("KESTREX1") + sim::kModuleSuffix;
    const std::string ummuModule = std::string(sim::kUmmuModuleName) + sim::kModuleSuffix;
    const std::string soundModule = std::string("OrbiterSound") + sim::kModuleSuffix;
    const std::string soundPlugin = "Modules/Plugin/" + soundModule;
    const std::string mark = "Modules/UMmu.dll", version = "Meshes/UMmu/ver.dtf";
    std::vector<Laid> files = {
        {"Modules/" + kestrexModule, src / "modules" / kestrexModule, ""},
        {"Modules/" + ummuModule, src / "modules" / ummuModule, ""},
        {"Meshes/VORLIX1.msh", src / "assets" / "Meshes" / "VORLIX1.msh", ""},
        {"Meshes/UMmuAstronaut.msh", src / "assets" / "Meshes" / "UMmuAstronaut.msh", ""},
    };
    for (const char* wave : {"Tank-go.wav", "Tank-start.wav", "LASER.wav"}) {
        files.push_back({std::string("Sound/Vessel/KESTREX/") + wave,
                         src / "assets" / "Sound" / "Vessel" / "KESTREX" / wave, ""});
    }
    if (options.withSound) files.push_back({soundPlugin, src / "modules" / soundModule, ""});

    std::error_code ec;
    bool missing = false;
    for (const Laid& f : files) {
        if (!fs::is_regular_file(f.from, ec)) {
            err << "kestrex-sim: missing " << sim::TextOf(f.from)
                << " (build the project first: it comes from the build's bin/ folder)\n";
            missing = true;
        }
    }
    if (missing) return false;
    if (fs::exists(dst, ec) && !fs::is_directory(dst, ec)) {
        err << "kestrex-sim: " << options.dir << " exists and is not a folder\n";
        return false;
    }
    files.push_back({kBuildMarkFile, {}, std::string("built with: ") + BuildOptions() + "\n"});
    files.push_back(
        {"Config/Vessels/KESTREX1.cfg", {}, "ClassName = KESTREX1\nModule = KESTREX1\n"});
    files.push_back({"Config/Vessels/UMmu.cfg",
                     {},
                     std::string("ClassName = UMmu\nModule = ") + sim::kUmmuModuleName + "\n"});
    if (options.withUmmu) {
        files.push_back({mark,
                         {},
                         "Installation mark of the astronaut add-on stand-in; its vessel class "
                         "lives in " +
                             ummuModule + ".\n"});
        files.push_back({version, {}, "1.5"});
    }

    // The layout is built whole in a folder beside the root and only then moved into place, so
    // that a failure (a full disk) leaves no half-built root: a new root appears whole or not
    // at all, and the files of an existing one are each replaced by a whole new file.
    const fs::path madeAbove = FirstMissing(dst.parent_path());
    auto undoAbove = [&] {
        if (!madeAbove.empty()) fs::remove_all(madeAbove, ec);
    };
    fs::create_directories(dst.parent_path(), ec);
    fs::path staging;
    std::string why;
    if (ec || !MakeStaging(dst, &staging, &why)) {
        err << "kestrex-sim: cannot lay out " << options.dir << ": cannot make a folder in "
            << sim::TextOf(dst.parent_path()) << ": " << (ec ? ec.message() : why) << "\n";
        undoAbove();
        return false;
    }
    auto fail = [&](const std::string& what) {
        err << "kestrex-sim: " << what << "; nothing was laid out in " << options.dir << "\n";
        fs::remove_all(staging, ec);
        undoAbove();
        return false;
    };
    for (const Laid& f : files) {
        const fs::path to = staging / sim::PathOf(f.name);
        std::string bytes = f.text;
        if (!f.from.empty() &&
            !ReadFileBytes(sim::TextOf(f.from), kMaxRootFileBytes, &bytes, &why)) {
            return fail("cannot read " + sim::TextOf(f.from) + ": " + why);
        }
        fs::create_directories(to.parent_path(), ec);
        if (ec) {
            return fail("cannot make " + options.dir + "/" +
                        sim::TextOf(sim::PathOf(f.name).parent_path()) + ": " + ec.message());
        }
        if (!WriteWholeFile(sim::TextOf(to), bytes, &why)) {
            return fail("cannot write " + options.dir + "/" + f.name + ": " + why);
        }
    }

    if (!fs::exists(dst, ec)) {
        fs::rename(staging, dst, ec);
        if (ec) return fail("cannot move the layout into place: " + ec.message());
        return true;
    }
    // An existing root keeps what else it holds (saves, hand-over files).
    for (const Laid& f : files) {
        const fs::path to = dst / sim::PathOf(f.name);
        fs::create_directories(to.parent_path(), ec);
        if (!ec) fs::rename(staging / sim::PathOf(f.name), to, ec);
        if (ec) {
            err << "kestrex-sim: cannot move " << options.dir + "/" + f.name
                << " into place: " << ec.message() << "\n";
            fs::remove_all(staging, ec);
            return false;
        }
    }
    fs::remove_all(staging, ec);
    if (!options.withUmmu) {
        fs::remove(dst / sim::PathOf(mark), ec);
        fs::remove(dst / sim::PathOf(version), ec);
    }
    if (!options.withSound) fs::remove(dst / sim::PathOf(soundPlugin), ec);
    return true;
}

namespace {

// What AddToRoot copies and writes, once every addition has been checked.
struct AdditionPlan {
    struct Copy {
        fs::path from, to;
    };
    std::vector<Copy> copies;
    std::vector<std::pair<fs::path, std::string>> writes;
};

bool PlanAdditions(const fs::path& dst, const RootAdditions& additions, AdditionPlan* plan,
                   std::ostream& err) {
    std::error_code ec;
    bool ok = true;
    auto fail = [&](const std::string& text) {
        err << "kestrex-sim: " << text << "\n";
        ok = false;
    };
    auto source = [&](const std::string& file, const char* what, const fs::path& folder) {
        if (!fs::is_regular_file(sim::PathOf(file), ec)) {
            fail(std::string(what) + " " + sim::Excerpt(file) + " is not a file");
            return;
        }
        plan->copies.push_back({sim::PathOf(file), folder / sim::PathOf(file).filename()});
    };
    for (const std::string& module : additions.modules) {
        if (!EndsWithIgnoringCase(sim::TextOf(sim::PathOf(module).filename()),
                                  sim::kModuleSuffix)) {
            fail("--module " + sim::Excerpt(module) + " is not a module of this system (a " +
                 sim::kModuleSuffix + " file)");
            continue;
        }
        source(module, "--module", dst / "Modules");
    }
    for (const std::string& file : additions.classFiles) {
        if (!EndsWithIgnoringCase(sim::TextOf(sim::PathOf(file).filename()), ".cfg")) {
            fail("--class-file " + sim::Excerpt(file) + " is not a class file (NAME.cfg)");
            continue;
        }
        source(file, "--class-file", dst / "Config" / "Vessels");
    }
    for (const std::string& mesh : additions.meshes) source(mesh, "--mesh", dst / "Meshes");
    for (const std::string& name : additions.classes) {
        if (name.empty() || name.find_first_of("/\\:") != std::string::npos) {
            fail("--class takes a class name, not '" + sim::Excerpt(name) + "'");
        } else if (additions.modules.size() != 1) {
            fail("--class " + sim::Excerpt(name) +
                 " names the class of one module: give exactly one --module, or a --class-file");
        } else {
            const std::string module = sim::TextOf(sim::PathOf(additions.modules[0]).stem());
            plan->writes.push_back({dst / "Config" / "Vessels" / sim::PathOf(name + ".cfg"),
                                    "ClassName = " + name + "\nModule = " + module + "\n"});
        }
    }
    return ok;
}

}  // namespace

bool CheckRootAdditions(const RootAdditions& additions, std::ostream& err) {
    AdditionPlan plan;
    return PlanAdditions(".", additions, &plan, err);
}

bool AddToRoot(const std::string& root, const RootAdditions& additions, std::ostream& err) {
    AdditionPlan plan;
    if (!PlanAdditions(sim::PathOf(root), additions, &plan, err)) return false;
    std::error_code ec;
    for (const AdditionPlan::Copy& copy : plan.copies) {
        fs::create_directories(copy.to.parent_path(), ec);
        // Copied by the runner's own writer, which says the system's reason (a full disk).
        std::string bytes, why;
        if (!ReadFileBytes(sim::TextOf(copy.from), kMaxRootFileBytes, &bytes, &why)) {
            err << "kestrex-sim: cannot read " << sim::TextOf(copy.from) << ": " << why << "\n";
            return false;
        }
        if (!WriteFile(copy.to, bytes, err)) return false;
    }
    for (const auto& write : plan.writes) {
        if (!WriteFile(write.first, write.second, err)) return false;
    }
    return true;
}

}  // namespace runner
