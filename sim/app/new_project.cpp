/*
 * Turns a fixed table of template files into a new project folder, replacing a mark with the
 * module's name in both file paths and file contents. WriteNewProject works in order: it checks
 * the target folder, loads all the templates into memory, then writes them out and marks the
 * script executable. It does not check the name itself, so ValidModuleName must have accepted it
 * first, because the name becomes part of file paths.
 */
#include "sim/app/new_project.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "sim/runner/files.h"
#include "sim/text_forms.h"

namespace fs = std::filesystem;

namespace runner {

namespace {

const size_t kMaxModuleName = 32;

// The template's files and where each goes in the project.
struct TemplateFile {
    const char* from;
    const char* to;  // @NAME@ is replaced
};
const TemplateFile kTemplateFiles[] = {
    {"CMakeLists.txt", "CMakeLists.txt"},
    {"module.cpp", "@NAME@.cpp"},
    {"class.cfg", "@NAME@.cfg"},
    {"mesh.msh", "Meshes/@NAME@.msh"},
    {"tests/hover.scn", "tests/hover.scn"},
    {"tests/hover.script", "tests/hover.script"},
    {"ci.sh", "ci.sh"},
};

std::string WithName(std::string text, const std::string& name) {
    const std::string mark = "@NAME@";
    // The search resumes after the inserted name, so a name holding the mark cannot loop forever.
    // With "Probe", "Meshes/@NAME@.msh" matches at 7, becomes "Meshes/Probe.msh", and the search
    // goes on from 12.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.replace(at, mark.size(), name);
        at += name.size();
    }
    return text;
}

}  // namespace

bool ValidModuleName(const std::string& name) {
    if (name.empty() || name.size() > kMaxModuleName) return false;
    // Explicit ranges keep the test to ASCII whatever the locale.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name[0])) return false;
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

bool WriteNewProject(const std::string& name, const std::string& dir,
                     const std::string& templateDir, std::ostream& err) {
    std::error_code ec;
    const fs::path top = dir;
    if (fs::exists(top, ec)) {
        if (!fs::is_directory(top, ec)) {
            err << "kestrex-sim: " << dir << " exists and is not a folder\n";
            return false;
        }
        if (!fs::is_empty(top, ec)) {
            err << "kestrex-sim: " << dir
                << " is not empty: new writes a project only into a new or empty folder\n";
            return false;
        }
    }
    // Every template file is read first, so a missing one writes nothing.
    std::string texts[sizeof kTemplateFiles / sizeof kTemplateFiles[0]];
    size_t i = 0;
    for (const TemplateFile& file : kTemplateFiles) {
        const fs::path from = fs::path(templateDir) / file.from;
        std::string reason;
        if (!ReadFileBytes(from.string(), &texts[i++], &reason)) {
            err << "kestrex-sim: cannot read the template " << from.string() << ": " << reason
                << " (it comes from beside this program: build the project, or install it)\n";
            return false;
        }
    }
    // Restarting the index pairs each text with its table entry again, so both loops must walk the
    // table in the same order.
    i = 0;
    for (const TemplateFile& file : kTemplateFiles) {
        const fs::path to = top / WithName(file.to, name);
        // Makes the project folder itself as well as subfolders such as tests. An existing folder
        // is no error, hence the test of ec and not of the result.
        fs::create_directories(to.parent_path(), ec);
        std::string reason;
        if (ec || !WriteWholeFile(to.string(), WithName(texts[i++], name), &reason)) {
            err << "kestrex-sim: cannot write " << to.string() << ": "
                << (ec ? ec.message() : reason) << "\n";
            return false;
        }
    }
    // Adds to the permissions the file already has. The outcome in ec is not read, so failing here
    // still returns true.
    fs::permissions(top / "ci.sh", fs::perms::owner_exec | fs::perms::group_exec |
                                       fs::perms::others_exec,
                    fs::perm_options::add, ec);
    return true;
}

}  // namespace runner
