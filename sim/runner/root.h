// The root: the folder that plays the simulator's working directory.
#pragma once

#include <iosfwd>
#include <string>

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

// Whether the root's modules were built as this program was: for this system (a root holding
// the other system's KESTREX1 module and not this one's is not) and with the same options (true
// for a root without the mark, laid out otherwise). False with the reason, naming the root and
// the mend.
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
// source file is checked first, so a missing one changes nothing. The layout is built in a folder
// beside DIR and moved into place once whole, so a failure (a full disk) leaves no half-built
// root and removes what it made. False with the reason on `err`.
bool InitRoot(const InitOptions& options, std::ostream& err);

}  // namespace runner
