// The root: the folder that plays the simulator's working directory.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace runner {

// A file or folder of the root by a relative name ('/' or '\' separated), each component
// matched exactly or, failing that, without regard to letter case. Empty when there is none.
std::string FindInRoot(const std::string& root, const std::string& relative);

// Whether the root has Config/Vessels/<className>.cfg.
bool RootHasClass(const std::string& root, const std::string& className);

// How this program and the modules beside it were built, as far as loading a module into it
// depends on it ("no sanitizers", "address and undefined-behaviour sanitizers").
const char* BuildOptions();

// The file of a root that says how the modules there were built, one line: "built with: " and
// the BuildOptions of the kestrex-sim that laid it out.
extern const char* const kBuildMarkFile;

// Whether the root's modules were built as this program was: true for a root without the mark
// (laid out otherwise). False with the reason, naming the root and the mend.
bool RootBuiltAlike(const std::string& root, std::string* reason);

struct InitOptions {
    std::string dir;        // the root to lay out; made when missing
    std::string sourceDir;  // the folder holding modules/ and assets/ (the program's own)
    bool withUmmu = true;   // the astronaut add-on's installation mark and version file
    bool withSound = true;  // the sound add-on stand-in plugin
};

// Lays out a root: class files and modules of KESTREX1 and UMmu, the mesh and the waves,
// the config/ folder, the add-on files asked for, and the build mark. Files it lays out are
// overwritten; the add-on files left out are removed if an earlier layout put them there. Every
// source file is checked first, so a missing one changes nothing. False with the reason on `err`.
bool InitRoot(const InitOptions& options, std::ostream& err);

// Modules of the user's own for a root (init --module): each module file goes into Modules/,
// each class gets a class file in Config/Vessels/, each mesh goes into Meshes/.
struct RootAdditions {
    std::vector<std::string> modules;     // module files of this system (.so, .dll)
    std::vector<std::string> classes;     // class names, each given a class file naming the
                                          // module (exactly one module then)
    std::vector<std::string> classFiles;  // class files as they are (NAME.cfg: class NAME)
    std::vector<std::string> meshes;      // mesh files
};

// Whether the additions can be made (files there, of the right kinds); false with the reasons
// on `err`.
bool CheckRootAdditions(const RootAdditions& additions, std::ostream& err);

// Puts the additions into the root laid out at `root`. Everything is checked before anything is
// copied. False with the reason on `err`.
bool AddToRoot(const std::string& root, const RootAdditions& additions, std::ostream& err);

}  // namespace runner
