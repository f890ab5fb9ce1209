/*
 * Lays out a simulator root folder, adds modules, class files and meshes to it, finds files in it
 * whatever the case of their names, and tells whether its modules were built with this program's
 * options. InitRoot checks its sources first, then makes folders, copies files and writes the
 * build mark, which RootBuiltAlike later looks up through FindInRoot. Additions go through a plan:
 * PlanAdditions checks and collects them, CheckRootAdditions throws the result away and AddToRoot
 * carries it out. The calls share no state but the files on disk.
 */
#include "sim/runner/root.h"

#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include "sim/platform.h"
#include "sim/runner/files.h"
#include "sim/text_forms.h"

namespace fs = std::filesystem;

namespace runner {

namespace {

// Folds only A to Z, whatever the locale; other bytes must match exactly. "Config" equals
// "CONFIG", but an accented capital differs from its small letter.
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

// The length test comes first because the subtraction below would wrap around for a text shorter
// than the ending. "A.CFG" with ".cfg" compares from position 5 - 4 = 1.
bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           SameIgnoringCase(text.substr(text.size() - end.size()), end);
}

bool WriteFile(const fs::path& path, const std::string& content, std::ostream& err) {
    std::string reason;
    if (!WriteWholeFile(path.string(), content, &reason)) {
        err << "kestrex-sim: cannot write " << path.string() << ": " << reason << "\n";
        return false;
    }
    return true;
}

}  // namespace

const char* BuildOptions() {
    return KESTREX_BUILD_OPTIONS;
}

const char* const kBuildMarkFile = "Modules/kestrex-build.txt";

// A root without a mark, or with one that cannot be read, counts as built alike. `reason` is set
// only when the result is false.
bool RootBuiltAlike(const std::string& root, std::string* reason) {
    const std::string mark = FindInRoot(root, kBuildMarkFile);
    std::string text, why;
    if (mark.empty() || !ReadWholeFile(mark, &text, &why)) return true;
    const std::string prefix = "built with: ";
    // A text without the prefix is compared whole. The line end that InitRoot writes has to go
    // before the comparison, or equal options would never match.
    std::string built =
        text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
    while (!built.empty() && (built.back() == '\n' || built.back() == '\r')) built.pop_back();
    if (built == BuildOptions()) return true;
    *reason = "the modules of the root " + root + " were built with " + sim::Excerpt(built) +
              ", this kestrex-sim with " + BuildOptions() +
              "; lay the root out again with this one: kestrex-sim init " + root;
    return false;
}

// Walks down from the root one part at a time and returns the path as spelled on disk, or an empty
// string once a part is not there. Both kinds of slash separate parts. An empty `relative` gives
// the root itself, without a look at whether it exists.
std::string FindInRoot(const std::string& root, const std::string& relative) {
    fs::path at = root;
    std::string rest = relative;
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    size_t start = 0;
    // The last part ends at rest.size(), so `start` becomes size + 1 and the loop stops. "a//b"
    // (size 4) gives "a", an empty part and "b", with `start` going 0, 2, 3, 5.
    while (start <= rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        const std::string part = rest.substr(start, slash - start);
        start = slash + 1;
        if (part.empty()) continue;
        // Refused even where it would stay inside the root, as in "Config/../Meshes".
        if (part == "..") return std::string();
        std::error_code ec;
        // The exact spelling wins over an entry that differs only in case, and spares reading the
        // folder.
        if (fs::exists(at / part, ec)) {
            at /= part;
            continue;
        }
        bool found = false;
        // With the error code nothing is thrown: a folder that cannot be read ends the loop and
        // the part counts as not found. Among several names that differ only in case, the first
        // one listed is taken, and that order is not specified.
        for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
            if (SameIgnoringCase(it->path().filename().string(), part)) {
                at = it->path();
                found = true;
                break;
            }
        }
        if (!found) return std::string();
    }
    return at.string();
}

// A name with a slash is refused, since it would lead to a file in another folder. The case of the
// name does not matter, and a folder called NAME.cfg does not count.
bool RootHasClass(const std::string& root, const std::string& className) {
    if (className.empty() || className.find_first_of("/\\") != std::string::npos) return false;
    const std::string path = FindInRoot(root, "Config/Vessels/" + className + ".cfg");
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Can be run again on an existing root: the files listed here are replaced, the marks and plugin
// of options now off are removed, and other files stay. A failure part way leaves what was already
// done in place.
bool InitRoot(const InitOptions& options, std::ostream& err) {
    const fs::path src = options.sourceDir;
    const fs::path dst = options.dir;
    struct Copy {
        fs::path from;
        fs::path to;
    };
    const std::string kestrexModule = std::string("KESTREX1") + sim::kModuleSuffix;
    const std::string ummuModule = std::string(sim::kUmmuModuleName) + sim::kModuleSuffix;
    const std::string soundModule = std::string("OrbiterSound") + sim::kModuleSuffix;
    std::vector<Copy> copies = {
        {src / "modules" / kestrexModule, dst / "Modules" / kestrexModule},
        {src / "modules" / ummuModule, dst / "Modules" / ummuModule},
        {src / "assets" / "Meshes" / "VORLIX1.msh", dst / "Meshes" / "VORLIX1.msh"},
        {src / "assets" / "Meshes" / "UMmuAstronaut.msh", dst / "Meshes" / "UMmuAstronaut.msh"},
    };
    for (const char* wave : {"Tank-go.wav", "Tank-start.wav", "LASER.wav"}) {
        copies.push_back({src / "assets" / "Sound" / "Vessel" / "KESTREX" / wave,
                          dst / "Sound" / "Vessel" / "KESTREX" / wave});
    }
    const fs::path soundPlugin = dst / "Modules" / "Plugin" / soundModule;
    if (options.withSound) copies.push_back({src / "modules" / soundModule, soundPlugin});

    std::error_code ec;
    bool missing = false;
    // Every missing source is named before giving up, and nothing in the destination has been
    // touched by then.
    for (const Copy& copy : copies) {
        if (!fs::is_regular_file(copy.from, ec)) {
            err << "kestrex-sim: missing " << copy.from.string()
                << " (build the project first: it comes from the build's bin/ folder)\n";
            missing = true;
        }
    }
    if (missing) return false;
    if (fs::exists(dst, ec) && !fs::is_directory(dst, ec)) {
        err << "kestrex-sim: " << dst.string() << " exists and is not a folder\n";
        return false;
    }

    for (const fs::path& dir : {dst / "Config" / "Vessels", dst / "Modules", dst / "Meshes",
                                dst / "Sound" / "Vessel" / "KESTREX"}) {
        fs::create_directories(dir, ec);
        if (ec) {
            err << "kestrex-sim: cannot make " << dir.string() << ": " << ec.message() << "\n";
            return false;
        }
    }
    // A failure here is not reported by itself; it shows as the failed copy of the plugin below.
    if (options.withSound) fs::create_directories(soundPlugin.parent_path(), ec);
    for (const Copy& copy : copies) {
        // Removed first rather than overwritten: some C++ libraries (mingw's) refuse to copy
        // over an existing file.
        fs::remove(copy.to, ec);
        fs::copy_file(copy.from, copy.to, ec);
        if (ec) {
            err << "kestrex-sim: cannot copy " << copy.from.string() << " to " << copy.to.string()
                << ": " << ec.message() << "\n";
            return false;
        }
    }
    // Written only after all the copies succeeded, so that the mark speaks of modules that are
    // really there. The first write that fails stops the others, and WriteFile has already said
    // why.
    if (!WriteFile(dst / kBuildMarkFile, std::string("built with: ") + BuildOptions() + "\n",
                   err) ||
        !WriteFile(dst / "Config" / "Vessels" / "KESTREX1.cfg",
                   "ClassName = KESTREX1\nModule = KESTREX1\n", err) ||
        !WriteFile(dst / "Config" / "Vessels" / "UMmu.cfg",
                   std::string("ClassName = UMmu\nModule = ") + sim::kUmmuModuleName + "\n", err)) {
        return false;
    }

    // Despite its name this is a text file, not a library. The module and class file of UMmu are
    // laid out either way; `withUmmu` decides only about these two files.
    const fs::path mark = dst / "Modules" / "UMmu.dll";
    const fs::path version = dst / "Meshes" / "UMmu" / "ver.dtf";
    if (options.withUmmu) {
        fs::create_directories(version.parent_path(), ec);
        const std::string markText =
            "Installation mark of the astronaut add-on stand-in; its vessel class lives in " +
            ummuModule + ".\n";
        if (!WriteFile(mark, markText, err) || !WriteFile(version, "1.5", err)) {
            return false;
        }
    } else {
        // Left over from an earlier run with the option on, they would still mark the add-on as
        // installed. Removing a file that is not there is no error.
        fs::remove(mark, ec);
        fs::remove(version, ec);
    }
    if (!options.withSound) fs::remove(soundPlugin, ec);
    return true;
}

namespace {

// What AddToRoot copies and writes, once every addition has been checked.
struct AdditionPlan {
    struct Copy {
        fs::path from, to;
    };
    std::vector<Copy> copies;
    // The file to write and its whole content.
    std::vector<std::pair<fs::path, std::string>> writes;
};

// Only looks at the disk and changes nothing there. It goes on after an error so that one run
// reports them all; the plan may then be half filled, and is to be used only when the result is
// true.
bool PlanAdditions(const fs::path& dst, const RootAdditions& additions, AdditionPlan* plan,
                   std::ostream& err) {
    std::error_code ec;
    bool ok = true;
    auto fail = [&](const std::string& text) {
        err << "kestrex-sim: " << text << "\n";
        ok = false;
    };
    // Only the file name is kept: "out/x/Foo.cfg" goes to Foo.cfg directly in `folder`.
    auto source = [&](const std::string& file, const char* what, const fs::path& folder) {
        if (!fs::is_regular_file(file, ec)) {
            fail(std::string(what) + " " + sim::Excerpt(file) + " is not a file");
            return;
        }
        plan->copies.push_back({file, folder / fs::path(file).filename()});
    };
    for (const std::string& module : additions.modules) {
        if (!EndsWithIgnoringCase(fs::path(module).filename().string(), sim::kModuleSuffix)) {
            fail("--module " + sim::Excerpt(module) + " is not a module of this system (a " +
                 sim::kModuleSuffix + " file)");
            continue;
        }
        source(module, "--module", dst / "Modules");
    }
    for (const std::string& file : additions.classFiles) {
        if (!EndsWithIgnoringCase(fs::path(file).filename().string(), ".cfg")) {
            fail("--class-file " + sim::Excerpt(file) + " is not a class file (NAME.cfg)");
            continue;
        }
        source(file, "--class-file", dst / "Config" / "Vessels");
    }
    for (const std::string& mesh : additions.meshes) source(mesh, "--mesh", dst / "Meshes");
    for (const std::string& name : additions.classes) {
        // A slash would take the class file out of Config/Vessels, and a colon has a meaning of
        // its own in Windows paths.
        if (name.empty() || name.find_first_of("/\\:") != std::string::npos) {
            fail("--class takes a class name, not '" + sim::Excerpt(name) + "'");
        } else if (additions.modules.size() != 1) {
            fail("--class " + sim::Excerpt(name) +
                 " names the class of one module: give exactly one --module, or a --class-file");
        } else {
            // The module is named without its folder and suffix: with the suffix ".dll", class Foo
            // and module "out/Bar.dll" give Foo.cfg with "Module = Bar". Several classes may name
            // the same module.
            const std::string module = fs::path(additions.modules[0]).stem().string();
            plan->writes.push_back({dst / "Config" / "Vessels" / (name + ".cfg"),
                                    "ClassName = " + name + "\nModule = " + module + "\n"});
        }
    }
    return ok;
}

}  // namespace

// The "." only fills in target paths that are thrown away, so the additions can be checked before
// any root exists.
bool CheckRootAdditions(const RootAdditions& additions, std::ostream& err) {
    AdditionPlan plan;
    return PlanAdditions(".", additions, &plan, err);
}

bool AddToRoot(const std::string& root, const RootAdditions& additions, std::ostream& err) {
    AdditionPlan plan;
    // Nothing is copied or written unless every addition passed its check.
    if (!PlanAdditions(root, additions, &plan, err)) return false;
    std::error_code ec;
    for (const AdditionPlan::Copy& copy : plan.copies) {
        // The error code is overwritten by the calls below, and only the copy's result is tested:
        // a folder that could not be made fails there.
        fs::create_directories(copy.to.parent_path(), ec);
        fs::remove(copy.to, ec);  // mingw's library refuses to copy over a file
        fs::copy_file(copy.from, copy.to, ec);
        if (ec) {
            err << "kestrex-sim: cannot copy " << copy.from.string() << " to " << copy.to.string()
                << ": " << ec.message() << "\n";
            return false;
        }
    }
    for (const auto& write : plan.writes) {
        if (!WriteFile(write.first, write.second, err)) return false;
    }
    return true;
}

}  // namespace runner
