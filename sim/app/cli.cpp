/*
 * Turns the words of a command line into one piece of work (laying out a root, a new project, a
 * run, a test series, a live server or a replay page) and returns the exit status of the process.
 * The dispatcher at the end picks a command by the first word; that command reads the remaining
 * words from left to right into an options struct, checks what depends on several of them once all
 * are read, and then starts the work. Small parsers report a bad value by false or by a reason
 * text, which the command turns into a message on the error stream and the usage status. All text
 * goes to the two streams passed in, so callers decide where it ends up.
 */
#include "sim/app/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "host/version.h"
#include "sim/app/new_project.h"
#include "sim/live/live_page.h"
#include "sim/live/serve.h"
#include "sim/path_text.h"
#include "sim/record/page.h"
#include "sim/record/reader.h"
#include "sim/record/recorder.h"
#include "sim/runner/files.h"
#include "sim/runner/root.h"
#include "sim/runner/run.h"
#include "sim/runner/test_runner.h"
#include "sim/runner/text.h"
#include "sim/text_forms.h"

namespace runner {

// The text is a raw string with the delimiter usage, so quotes, backslashes and parentheses stand
// in it as they print, and it ends at the first closing parenthesis followed by usage and a quote.
// Help prints it to the output stream with status 0; a call without arguments prints it to the
// error stream with the usage status. The limits it quotes (port, jobs, seed, defaults) are plain
// text here and must be changed along with the code that checks them.
const char* UsageText() {
    return R"usage(Usage:
  kestrex-sim init DIR [--without ummu] [--without sound]
                  [--module FILE]... [--class NAME | --class-file FILE]... [--mesh FILE]...
  kestrex-sim new NAME DIR
  kestrex-sim run SCENARIO [--script FILE] [--root DIR] [--dt S] [--until T] [--seed N]
                  [--stats] [--record FILE]
  kestrex-sim test [PATH...] [--junit FILE] [-j N] [--root DIR] [--timeout S]
  kestrex-sim serve SCENARIO [--root DIR] [--port N] [--listen ADDR] [--allow-host NAMES]
                    [--dt S] [--seed N] [--record FILE]
  kestrex-sim view RECORDING -o PAGE.html
  kestrex-sim --help | -h
  kestrex-sim --version

init lays out a root in DIR (made when missing): the class files and modules of KESTREX1 and
UMmu, the mesh VORLIX1 and the waves under Sound/Vessel/KESTREX/; unless
--without ummu the astronaut add-on's installation mark (Modules/UMmu.dll) and version file
(Meshes/UMmu/ver.dtf, 1.5); unless --without sound the sound add-on stand-in
(Modules/Plugin/OrbiterSound.so, .dll on Windows). The modules and assets come from beside
this program. Files laid out earlier are overwritten; add-on files left out are removed.
A module of your own goes in beside them:
  --module FILE      copy the module (.so, .dll on Windows) into Modules/
  --class NAME       write Config/Vessels/NAME.cfg naming the one --module as class NAME's
  --class-file FILE  copy a class file (NAME.cfg, with its Module = line) into Config/Vessels/
  --mesh FILE        copy a mesh file into Meshes/
each as often as needed.

new writes a vessel module project NAME into DIR (new or empty): a module with one thruster,
one animation and one key, its class file and mesh, a CMakeLists.txt that finds the installed
Kestrex package (find_package(Kestrex), kestrex_add_module), a scenario test in tests/ and
ci.sh, which builds it and runs the test. NAME: a letter, then letters, digits or _, at most
32 characters; it names the class, the module and the files.

--version prints the version of kestrex-sim and of the host interface that modules are built
against (raised when a change to it breaks modules built earlier).

run loads SCENARIO into a world on the root (default: the current folder) and runs the script:
  --script FILE  the timed events (default: none)
  --root DIR     the root folder (default: .)
  --dt S         the fixed step, seconds, above 0 (default: 0.02)
  --until T      end at simulation time T (default: 1 s after the last event, or at end);
                 events after it do not run, and a warning counts them
  --seed N       the seed of the host's random numbers, 0 to 2^64-1 (default: 1)
  --stats        at the end, on standard error: the steps run, steps per second of wall
                 time and the peak memory ("stats: ..." lines); the output is unchanged
  --record FILE  write the run's recording to FILE: meshes, waves, every vessel's pose and
                 animation states step by step, the output lines, focus, sounds and crew
                 (docs/recording.md); the output is unchanged
Options may also be written --name=VALUE.

test runs every scenario NAME.scn that has a script NAME.script beside it as a test case: in
the folders given (searched through) and the files given (either file of a case), by default
the current folder. Each case is `run` in a process, a working folder and a root of its own;
the runner prints "ok NAME (S s)" or "FAILED NAME: reason" for each, in order, then
"N passed, M failed".
  --junit FILE   also write a JUnit XML report to FILE, for CI servers
  -j N           run up to N cases at once (default: 1); the report is the same
  --root DIR     copy DIR for each case (default: a fresh layout, as init makes)
  --timeout S    a case running longer than S seconds of wall time is stopped and fails
                 (default: 60)
NAME is the scenario's path as given, without .scn. A case fails when an expectation fails,
when the run finds an error in its files, crashes or runs too long.

view checks RECORDING and writes PAGE.html, one self-contained page that replays it in a
browser without network: the scene with every vessel and its animations, a timeline, the
debug line, the events, the selected vessel's state and the sounds.

serve runs SCENARIO's world in real time and serves the live page, which shows it as it runs
and drives it: the vehicle's keys, throttle and yaw, the focus, pause and time acceleration.
Standard output gets the same lines as run; standard error the address to open, once the
world stands. Ctrl-C (SIGINT) or SIGTERM stops it, with status 130 or 143 as for run.
--root, --dt, --seed and --record as for run (the recording then views as a run's does), and:
  --port N       the port, 0 to 65535 (default: 8765; 0: any free one, as standard error says)
  --listen ADDR  the address to serve on (default: 127.0.0.1, this machine only); any other
                 lets whoever reaches it watch and drive the world, and is warned about
  --allow-host NAMES
                 host names, comma-separated, that a browser may reach the server by,
                 besides this machine's own names and addresses (a proxy's, say)
A page sends one input per text message, as a script event without its time: key KEY,
throttle main|retro LEVEL, yaw LEVEL, focus NAME; and pause, resume, speed 1|2|4|10. An input
that is malformed or cannot be carried out is answered on that page's socket with
{"type":"error",...} and changes nothing.

Script: one event per line, TIME VERB ARGS..., times in seconds, non-decreasing; '#' at the
start of a word begins a comment. An event is carried out before the first step that starts at
or after its time (within 1e-6 s); its output carries that step's start time.
  key KEY                    press and release KEY on the focus vessel: ESC, 0 to 9, A to Z,
                             or a key code 0x01 to 0xFF
  throttle main|retro LEVEL  the focus vessel's main or retro thrust control, 0 to 1
  yaw LEVEL                  the focus vessel's yaw control, -1 to 1: above 0 it turns right
                             (heading rising), below 0 left
  focus NAME                 give NAME the input focus
  visual NAME                create NAME's visual again
  place NAME OTHER x y z     put NAME at rest at the point (x, y, z) of OTHER's frame
  dock A B                   dock A's port 0 to B's port 0
  undock A                   undock A's port 0
  create NAME CLASS [OTHER x y z]
                             create a vessel at rest at a point of OTHER's frame, or landed
                             at the origin
  delete NAME                delete a vessel
  state NAME                 print NAME's state
  save FILE                  save the scenario to FILE (relative to the current folder);
                             "FILE" (a JSON string literal) for a name with blanks; '\' and
                             '/' both separate folders, on every system
  expect debug "TEXT"        TEXT (a JSON string literal) must be the debug line now
  expect exists NAME         a vessel NAME must exist
  expect gone NAME           no vessel NAME may exist
  expect state NAME FIELD OP VALUE [TOLERANCE]
                             a field of NAME's state line compares so with VALUE. FIELD:
                             names and indices joined by '.', an attachment also by its id
                             (airspeed, pos.2, thrusters.0.max, attachments.UMmu.rot.0).
                             OP: < <= == != >= > for numbers, == != for true/false and texts,
                             ~= with a TOLERANCE (within it). VALUE: a number, true, false,
                             null (a free dock) or "TEXT". A field no state line has is an
                             error when the script is read; one this vessel lacks (an index
                             past the end, an attachment id) when the event comes.
  expect sound NAME playing|stopped WAVE
                             NAME's wave WAVE (its file name as the sound lines print it)
                             is playing, or not
  end                        the run ends here (nothing may follow)

Output: one line per event, TIME KIND ..., TIME in seconds with three decimals.
  debug "TEXT"               the debug line changed (checked after every event and step)
  created NAME CLASS         a vessel came into being
  deleted NAME               a vessel was deleted
  focus NAME                 the input focus moved
  sound NAME play WAVE mode=M vol=V freq=F
  sound NAME stop WAVE       the sound stand-in started or stopped a wave of vessel NAME
  state {JSON}               name, class, focus, pos, vel, airspeed, heading, groundContact,
                             emptyMass, mass, thrusters, animations, attachments, docks
  expect ok ...              an expectation held (expect state: with the value found)
  expect FAILED ... expected X found Y
                             an expectation failed; the run ends, and standard error says
                             FILE:LINE: expectation failed: ...
  saved FILE                 the scenario was saved
What happens during a step carries the time the step reaches. Texts are JSON string literals in
ASCII: valid UTF-8 characters print as \uXXXX, other bytes of 0x80 and above as \u00XX, control
characters escaped; expect debug compares the texts as printed. Numbers print with up to six
decimals, without trailing zeros; -0 as 0.

Keys of a KESTREX1 in focus: K starts the engine (it drives only then); W fires the laser;
8 and 7 turn the turret, its state rising or falling, and 5 and 6 raise and lower the gun, the
same key again stopping it. Crew: 1 and 2 select a member, A opens or closes hatch and airlock,
E sends the selected member out (or across to a docked vehicle), ESC ejects them, S tells who
is aboard, C changes the EVA mesh.

Scenario: BEGIN_DESC ... END_DESC, BEGIN_ENVIRONMENT ... END_ENVIRONMENT (optional),
BEGIN_FOCUS with Ship NAME (optional), then BEGIN_SHIPS, per vessel NAME:CLASS (split at the
last colon), its lines and END, then END_SHIPS. The host's lines (x east, y up, z north):
  STATUS Landed|Flying       on the ground (the default) or a free body
  POS x z                    landed: where it stands, m
  HEADING deg                landed: degrees, 0 facing north (+z), 90 east (+x)
  RPOS x y z / RVEL x y z    flying: position, m, and velocity, m/s (landed: RVEL its
                             velocity on the ground)
  AROT a b c                 flying: attitude angles, degrees
  VROT x y z                 angular velocity about its own axes, degrees per second
  ADDFORCE fx fy fz tx ty tz the force (N) and torque (N m), vessel frame, its module added
                             for the next step
  PRPLEVEL i:level ...       tank i filled to level, 0 to 1
  DOCKINFO port:otherport,NAME ...
                             its port docked to NAME's, made once every vessel exists
Numbers are plain decimals, as in scripts; a position, velocity or rotation that is not a
finite number refuses the scenario. A save writes each number in the shortest form that reads
back as exactly that number; a vessel moving on the ground saves STATUS Landed, POS and
HEADING with RVEL and VROT, one at rest without them, and goes on from its save as it was.
A KESTREX1's crew, one line per member:
  UMMUCREW RANK-NAME-AGE-PULSE-WEIGHT   (such as UMMUCREW Capt-Ivan_Selby-41-65-74)
the rank up to 4 characters or none, the name up to 25 ASCII letters and digits with _ for a
blank, age 1 to 140, pulse 1 to 180, weight 5 to 300 kg; two seats. The first line of a block
replaces the default crew (Ivan Selby, Oskar Brent) by the block's crew lines: a block with
lines but no crew line has no crew; one without lines, and a vessel made by create, keep the
default two.

Exit status: 0 when the run ends normally; 1 when an expectation failed; 2 for a usage,
scenario or script error, with FILE:LINE: reason on standard error, before anything runs. A
script event naming a vessel that does not exist when it comes (or a key or control with no
vessel in focus) is a script error found while running: FILE:LINE: no vessel NAME, exit 2.
A request the world refuses (create, place, dock, undock, delete) is reported as FILE:LINE:
... refused: REASON on standard error and the run goes on; a save that cannot be written ends
it (2), and so does a vessel whose motion is no longer finite numbers.
3 when the output cannot be written (a full disk, a closed pipe), said on standard error.
SIGINT or SIGTERM ends a run cleanly at its next step, with status 130 or 143.
The output reaches standard output at least once every simulated second and before the run
ends. On a terminal, a run that takes more than 3 s shows its progress on standard error.
test exits with 0 when every case passed, 1 when one failed, 2 for a usage error (before any
case runs) and, as run, 130 or 143 when SIGINT or SIGTERM stops it (the cases still running
are stopped).
)usage";
}

namespace {

// More cases at once than this would only wait for each other.
const int kMaxJobs = 1024;

// The folder of the program, which holds the modules/ and assets/ that a layout copies.
std::string ProgramDir(const std::string& programPath) {
    // A program started by its bare name has no parent path: "kestrex-sim" gives an empty text and
    // so ".", while "bin/kestrex-sim" gives "bin". Without the fallback, messages would show paths
    // that lack a folder.
    const std::string dir = sim::TextOf(sim::PathOf(programPath).parent_path());
    return dir.empty() ? std::string(".") : dir;
}

// The port serve listens on unless told otherwise.
const unsigned short kDefaultPort = 8765;

// Prints the reason with a pointer to the help and returns the usage status, so a command can
// refuse and leave in one statement. Helpers that return bool call it for the message alone and
// drop the number; their callers then return kExitUsage without printing again.
int UsageError(std::ostream& err, const std::string& reason) {
    err << "kestrex-sim: " << reason << "\nTry 'kestrex-sim --help'.\n";
    return kExitUsage;
}

// Reads an unsigned 64-bit number in decimal digits and writes the result only on success, so a
// refused text leaves the caller's default seed in place.
bool ParseSeed(const std::string& text, uint64_t* seed) {
    // The largest seed, 18446744073709551615, has 20 digits, so a longer text is refused at once.
    // That includes a small number padded with zeros to more than 20 characters.
    if (text.empty() || text.size() > 20) return false;
    for (char c : text) {
        // strtoull would skip leading blanks and take a sign, turning "-1" into 2^64-1, and would
        // stop quietly at the first letter. Letting nothing but digits through rules out all
        // three.
        if (c < '0' || c > '9') return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good seed. The check is still needed after the length test: 99999999999999999999
    // has 20 digits and does not fit.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    *seed = v;
    return true;
}

// A whole number from `low` to `high`, written as any number of the command line ("8", "8.0").
bool WholeNumber(const std::string& text, int low, int high, int* value) {
    double number = 0;
    // The order matters: the range is tested before the casts, because converting a double that
    // does not fit into an int is undefined. The last test drops fractions: 8.5 casts to 8, which
    // differs, while "8.0" passes as 8.
    if (!ParseNumber(text, &number) || number < low || number > high ||
        number != static_cast<int>(number)) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// Splits "--name=value" and "--name value"; false when the value is missing.
bool OptionValue(const std::vector<std::string>& args, size_t* i, std::string* name,
                 std::string* value) {
    // On the two-word form the index moves on to the value, so the caller's loop steps past both
    // words. The next word is taken whatever it looks like: "--until -1" yields the value "-1",
    // which the range test of that option then refuses.
    const std::string& arg = args[*i];
    // The split is at the first '=', so a value may contain more of them: "--script=a=b" gives the
    // name "--script" and the value "a=b". "--script=" counts as a value that is empty, and
    // callers for which that makes no sense test for it themselves.
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) {
        *name = arg.substr(0, eq);
        *value = arg.substr(eq + 1);
        return true;
    }
    *name = arg;
    // The name is already set at this point, so after a false the caller can still say which
    // option lacks its value. The index has not moved.
    if (*i + 1 >= args.size()) return false;
    *value = args[++*i];
    return true;
}

// What is wrong with an option that takes a value: not one of the command's, no value, or given
// again. Empty when nothing is; then it is noted as seen.
std::string OptionProblem(const char* command, const std::vector<std::string>& known,
                          const std::string& name, bool hasValue, std::vector<std::string>* seen) {
    // An unknown name is looked for before a missing value, so a mistyped option at the end of the
    // line is reported as unknown and not as lacking a value.
    if (std::find(known.begin(), known.end(), name) == known.end()) {
        return std::string("unknown option for ") + command + ": " + name;
    }
    if (!hasValue) return name + " needs a value";
    // Names are compared as passed in, so an option with two spellings must be brought to one of
    // them before this call, as the test command does with -j and --jobs.
    if (std::find(seen->begin(), seen->end(), name) != seen->end()) return name + " given twice";
    seen->push_back(name);
    return "";
}

// NAME[,NAME...]: host names or addresses as a Host header gives them, without a port.
bool HostNames(const std::string& value, std::vector<std::string>* names) {
    // The list is cut at commas and checked character by character; a name is added once all its
    // characters have passed. On false, the names before the bad one are already in the list, so
    // the caller must give up, not go on with it.
    std::string name;
    std::istringstream list(value);
    while (std::getline(list, name, ',')) {
        // Catches a gap at the start or in the middle: "a,,b" yields an empty second piece.
        if (name.empty()) return false;
        for (char c : name) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            // Colons and square brackets are let through for IPv6 addresses such as [::1]. This
            // checks characters, not whether the whole is a well-formed name.
            if (!letter && !digit && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') {
                return false;
            }
        }
        names->push_back(name);
    }
    // getline yields no piece after a final comma and none for an empty text, so the loop accepts
    // both "a," and "". This line is what refuses them.
    return !value.empty() && value.back() != ',';
}

// The commands ask this first for each word they examine, before any test for a leading dash;
// otherwise "-h" would be reported as an unknown option. A word already taken as the value of an
// option is not examined, so "--script --help" names a script.
bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// Parses without OptionProblem, because --module, --class, --class-file and --mesh may be repeated
// and are collected in lists, while each value of --without is allowed once. Nothing is written to
// the folder until all words have been accepted.
int InitCommand(const std::vector<std::string>& args, const std::string& programDir,
                std::ostream& out, std::ostream& err) {
    InitOptions options;
    options.sourceDir = programDir;
    RootAdditions additions;
    bool seenUmmu = false, seenSound = false;
    // Word 0 is the name of the command itself, so reading starts at 1, here and in the other
    // commands.
    for (size_t i = 1; i < args.size(); ++i) {
        if (IsHelp(args[i])) {
            out << UsageText();
            return kExitOk;
        }
        // "--without=" is 10 characters long, so the second test matches the one-word form with
        // any value, even an empty one, which is then refused as neither ummu nor sound.
        if (args[i] == "--without" || args[i].compare(0, 10, "--without=") == 0) {
            std::string name, value;
            if (!OptionValue(args, &i, &name, &value)) {
                return UsageError(err, "--without needs ummu or sound");
            }
            // The first two branches match a name not seen before, so reaching the third with a
            // known name means it was repeated. Both add-ons may be left out by giving the option
            // twice, once with each name.
            if (value == "ummu" && !seenUmmu) {
                options.withUmmu = false;
                seenUmmu = true;
            } else if (value == "sound" && !seenSound) {
                options.withSound = false;
                seenSound = true;
            } else if (value == "ummu" || value == "sound") {
                return UsageError(err, "--without " + value + " given twice");
            } else {
                return UsageError(err, "--without takes ummu or sound, not '" + value + "'");
            }
        } else if (args[i].compare(0, 2, "--") == 0 && args[i] != "--without") {
            std::string name, value;
            const bool hasValue = OptionValue(args, &i, &name, &value);
            // Maps the option to the list its value goes into; a null pointer stands for a name
            // that init does not have. A further repeatable option needs one more line here and a
            // list in RootAdditions.
            std::vector<std::string>* list = name == "--module"       ? &additions.modules
                                             : name == "--class"      ? &additions.classes
                                             : name == "--class-file" ? &additions.classFiles
                                             : name == "--mesh"       ? &additions.meshes
                                                                      : nullptr;
            // Tested before the value, so an unknown option without a value is still called
            // unknown.
            if (!list) return UsageError(err, "unknown option for init: " + name);
            if (!hasValue || value.empty()) return UsageError(err, name + " needs a value");
            list->push_back(value);
        } else if (args[i].compare(0, 1, "-") == 0) {
            // A lone "-" ends up here as well and is refused, whereas run, serve and view accept
            // it as a file name.
            return UsageError(err, "unknown option for init: " + args[i]);
        } else if (options.dir.empty()) {
            options.dir = args[i];
        } else {
            return UsageError(err, "init takes one folder, got also " + args[i]);
        }
    }
    if (options.dir.empty()) return UsageError(err, "init needs the folder to lay out");
    // The || stops at the first failure, so the order is the rule: the additions are checked
    // before the root is laid out, and they are added after it, when the folders exist to take
    // them. The three calls get the error stream, and no further message is printed here.
    if (!CheckRootAdditions(additions, err) || !InitRoot(options, err) ||
        !AddToRoot(options.dir, additions, err)) {
        return kExitUsage;
    }
    out << "initialised " << options.dir << "\n";
    return kExitOk;
}

// --root, which run, test and serve take: a folder that exists. False after a usage error.
bool RootOption(const std::string& value, std::string* root, std::ostream& err) {
    // With an error_code, is_directory returns false for a path that is missing or cannot be
    // examined instead of throwing, so those cases get the same message as a plain file.
    std::error_code ec;
    if (!std::filesystem::is_directory(sim::PathOf(value), ec)) {
        UsageError(err, "--root " + value + " is not a folder");
        return false;
    }
    *root = value;
    return true;
}

// Whether `output` (given with `option`) is the same file as one of the inputs, each a kind
// and a name: the output would be written over what is read, so it is refused before anything is
// written, naming both.
bool OutputIsAnInput(const std::string& option, const std::string& output,
                     const std::vector<std::pair<std::string, std::string>>& inputs,
                     std::ostream& err) {
    for (const auto& input : inputs) {
        // An input with an empty name was not given, such as the script of a run without --script,
        // and is skipped. SameFile compares files and not just spellings, as two different paths
        // may lead to one file.
        if (!input.second.empty() && SameFile(output, input.second)) {
            UsageError(err, OutputOverInput(option, output, input.first, input.second));
            return true;
        }
    }
    return false;
}

// The options that run and serve share: --root, --dt, --seed, --record. False after a usage
// error.
bool WorldOption(const std::string& name, const std::string& value, RunOptions* options,
                 std::string* record, std::ostream& err) {
    // Callers must pass the name through OptionProblem first and handle their own options before
    // this call. The value is stored straight into the options, and a message has been printed
    // whenever the result is false.
    if (name == "--record") {
        if (value.empty()) {
            UsageError(err, "--record needs a file name");
            return false;
        }
        *record = value;
    } else if (name == "--root") {
        if (!RootOption(value, &options->root, err)) return false;
    } else if (name == "--dt") {
        // Written as not above 0, instead of 0 or below, so that a NaN would be refused too:
        // comparing it with 0 is false either way.
        if (!ParseNumber(value, &options->dt) || !(options->dt > 0)) {
            UsageError(err, "--dt takes a step in seconds above 0, not '" + value + "'");
            return false;
        }
    } else if (!ParseSeed(value, &options->seed)) {
        UsageError(err, "--seed takes a whole number 0 to 2^64-1, not '" + value + "'");
        return false;
    }
    return true;
}

// Reads the words in any order, with the scenario anywhere among them, and hands the filled
// options to Run, whose result is the exit status. The progress settings come from the caller and
// are passed on untouched.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const ProgressOptions& progress) {
    RunOptions options;
    options.progress = progress;
    std::string record;
    bool haveScenario = false;
    std::vector<std::string> seen;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsHelp(arg)) {
            out << UsageText();
            return kExitOk;
        }
        // Handled apart from the options below because it takes no value: OptionValue would
        // swallow the next word, so "--stats a.scn" would lose its scenario. The flag in the
        // options doubles as the record that it was given.
        if (arg == "--stats") {
            if (options.stats) return UsageError(err, "--stats given twice");
            options.stats = true;
            continue;
        }
        // A word without two leading dashes is the scenario, unless it begins with one dash and
        // has more after it: "-x" is an unknown option, "-" alone is a name.
        if (arg.compare(0, 2, "--") != 0) {
            if (arg.compare(0, 1, "-") == 0 && arg.size() > 1) {
                return UsageError(err, "unknown option for run: " + arg);
            }
            if (haveScenario) return UsageError(err, "run takes one scenario, got also " + arg);
            options.scenario = arg;
            haveScenario = true;
            continue;
        }
        std::string name, value;
        // Asked before the general parsing, which would call "--stats" an unknown option since it
        // is not in the list of options that take a value.
        if (arg.compare(0, 8, "--stats=") == 0) return UsageError(err, "--stats takes no value");
        const bool hasValue = OptionValue(args, &i, &name, &value);
        const std::string problem =
            OptionProblem("run", {"--script", "--root", "--dt", "--until", "--seed", "--record"},
                          name, hasValue, &seen);
        if (!problem.empty()) return UsageError(err, problem);
        if (name == "--script") {
            if (value.empty()) return UsageError(err, "--script needs a file name");
            options.script = value;
        } else if (name == "--until") {
            // Zero is a valid end time, so the number alone cannot tell whether the option was
            // given; hasUntil carries that.
            if (!ParseNumber(value, &options.until) || options.until < 0) {
                return UsageError(
                    err, "--until takes a time in seconds, 0 or more, not '" + value + "'");
            }
            options.hasUntil = true;
        } else if (!WorldOption(name, value, &options, &record, err)) {
            return kExitUsage;
        }
    }
    if (!haveScenario) return UsageError(err, "run needs a scenario file");
    // This has to wait until the loop is done, since --record may come before the scenario or the
    // script that it must not overwrite. It also has to come before the recorder is made.
    if (OutputIsAnInput("--record", record,
                        {{"scenario", options.scenario}, {"script", options.script}}, err)) {
        return kExitUsage;
    }
    // The observers list holds a bare pointer, and this function keeps ownership. Declared outside
    // the if, the recorder lives until Run has returned; inside it, it would be destroyed at the
    // closing brace and leave the pointer dangling.
    std::unique_ptr<record::Recorder> recorder;
    if (!record.empty()) {
        record::RecorderSettings settings;
        settings.path = record;
        recorder.reset(new record::Recorder(settings));
        options.observers.push_back(recorder.get());
    }
    return Run(options, out, err);
}

// Collects paths and options and leaves finding and running the cases to RunTests. Unlike run, it
// takes any number of paths, and none is no error: the list then goes on empty.
int TestCommand(const std::vector<std::string>& args, const std::string& programPath,
                std::ostream& out, std::ostream& err) {
    TestOptions options;
    options.program = programPath;
    options.programDir = ProgramDir(programPath);
    std::vector<std::string> seen;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsHelp(arg)) {
            out << UsageText();
            return kExitOk;
        }
        // Words without a leading dash are paths, and so is a lone "-". Everything else takes a
        // value, so this command needs no special case for plain flags.
        if (arg.compare(0, 1, "-") != 0 || arg == "-") {
            options.paths.push_back(arg);
            continue;
        }
        std::string name, value;
        bool hasValue;
        // Splits the number off when it is glued to the letter: "-j4" becomes "-j" and "4". "-j=4"
        // and "-j 4" are left to OptionValue, which is why a '=' in third place is excluded;
        // otherwise the value would be "=4".
        if (arg.compare(0, 2, "-j") == 0 && arg.size() > 2 && arg[2] != '=') {
            name = "-j", value = arg.substr(2), hasValue = true;  // -j4
        } else {
            hasValue = OptionValue(args, &i, &name, &value);
        }
        // Both spellings become one before the check, so the known list needs just "-j", and "-j 2
        // --jobs 4" is refused as given twice.
        if (name == "--jobs") name = "-j";
        const std::string problem =
            OptionProblem("test", {"--junit", "-j", "--root", "--timeout"}, name, hasValue, &seen);
        if (!problem.empty()) return UsageError(err, problem);
        if (name == "--junit") {
            if (value.empty()) return UsageError(err, "--junit needs a file name");
            options.junit = value;
        } else if (name == "-j") {
            if (!WholeNumber(value, 1, kMaxJobs, &options.jobs)) {
                return UsageError(err, "-j takes a whole number of cases at once, 1 to " +
                                           std::to_string(kMaxJobs) + ", not '" + value + "'");
            }
        } else if (name == "--root") {
            if (!RootOption(value, &options.root, err)) return kExitUsage;
        } else {
            // The last branch is --timeout, the one name of the known list not handled above. A
            // new option needs its own branch before this one. Zero is refused along with negative
            // times.
            if (!ParseNumber(value, &options.timeout) || !(options.timeout > 0)) {
                return UsageError(err, "--timeout takes seconds above 0, not '" + value + "'");
            }
        }
    }
    return RunTests(options, out, err);
}

// The page that view fills with a recording and serve with its live socket.
// The longest replay page read: the built page is a few MiB.
const size_t kMaxViewerBytes = size_t{64} << 20;

// Builds the path with the path type's own operator, which puts in the separator of the platform.
// view and serve both read this page, so its place is set once here.
std::string ViewerPath(const std::string& programDir) {
    return sim::TextOf(sim::PathOf(programDir) / "assets" / "web" / "viewer.html");
}

// Like UsageError it prints and returns the status, but without the pointer to the help, since the
// command line was not at fault and the remedy is a build step.
int MissingViewer(const std::string& path, std::ostream& err) {
    err << "kestrex-sim: missing " << path
        << " (the replay page is built with the project when Node.js and npm are there: run "
           "scripts/setup.sh, then build again)\n";
    return kExitUsage;
}

// A stop signal came while `view` read or wrote: said, and true.
bool Stopped(std::ostream& err) {
    // This looks at the stop request without taking it. The caller takes it right afterwards to
    // form the exit status, so the signal number must still be there.
    if (StopRequested() == 0) return false;
    err << "kestrex-sim: stopped by a signal; no page written\n";
    return true;
}

// For a recording that could not be read as a file. When the contents are at fault, the command
// prints the file name and the reason alone, without these words.
int ReadError(const std::string& recording, const std::string& why, std::ostream& err) {
    err << "kestrex-sim: cannot read recording " << recording << ": " << why << "\n";
    return kExitUsage;
}

// Works in a fixed order: read and check the recording, read the replay page, join the two in
// memory, write the result. The output file is touched in the last step, so a bad recording or a
// missing replay page leaves an existing page as it was.
int ViewCommand(const std::vector<std::string>& args, const std::string& programDir,
                std::ostream& out, std::ostream& err) {
    std::string recording, page;
    for (size_t i = 1; i < args.size(); ++i) {
        if (IsHelp(args[i])) {
            out << UsageText();
            return kExitOk;
        }
        // "--output=" is 9 characters long. The short form has no '=' variant: "-o=x.html" matches
        // none of these tests and is reported as an unknown option.
        if (args[i] == "-o" || args[i] == "--output" || args[i].compare(0, 9, "--output=") == 0) {
            std::string name, value;
            // An empty name is refused just below, so a page name that is not empty proves that
            // the option was given before; no separate flag is needed.
            if (!page.empty()) return UsageError(err, "view takes one page, -o given twice");
            if (!OptionValue(args, &i, &name, &value) || value.empty()) {
                return UsageError(err, "-o needs the page's file name");
            }
            page = value;
        } else if (args[i].compare(0, 1, "-") == 0 && args[i].size() > 1) {
            return UsageError(err, "unknown option for view: " + args[i]);
        } else if (recording.empty()) {
            recording = args[i];
        } else {
            return UsageError(err, "view takes one recording, got also " + args[i]);
        }
    }
    if (recording.empty()) return UsageError(err, "view needs a recording");
    if (page.empty()) return UsageError(err, "view needs -o PAGE.html");
    // Done before any reading, because writing the page would otherwise replace the recording it
    // is made from.
    if (OutputIsAnInput("-o", page, {{"recording", recording}}, err)) return kExitUsage;

    std::string bytes, viewer, html, why;
    // A file that is no recording (/dev/zero) is refused as soon as that shows.
    size_t checkedTo = 0;
    bool refused = false;
    // Passed to the reader so that it can look at the bytes while they are still coming in.
    // checkedTo lives outside the lambda and so keeps its value from one call to the next; refused
    // records that a failed read was due to the contents and not to the file.
    const Inspect inspect = [&](const std::string& soFar, std::string* reason) {
        refused = !record::CheckBeginning(soFar, &checkedTo, reason);
        return !refused;
    };
    if (!ReadFileBytes(recording, record::kMaxRecordingBytes, inspect, &bytes, &why)) {
        // The order of the three answers matters. A signal may be what broke off the reading, so
        // it is asked about first; next comes a refusal by the check of the beginning; what
        // remains is an error of the file itself. SIGINT, number 2, gives 130, and SIGTERM, number
        // 15, gives 143.
        if (Stopped(err)) return kExitSignal + TakeStopRequest();
        if (refused) {
            err << recording << ": " << why << "\n";
            return kExitUsage;
        }
        return ReadError(recording, why, err);
    }
    record::RecordingSummary summary;
    // The look at the beginning served to refuse early. This goes through the bytes as a whole and
    // fills the summary that the warning at the end needs.
    if (!record::CheckRecording(bytes, &summary, &why)) {
        err << recording << ": " << why << "\n";
        return kExitUsage;
    }
    const std::string viewerPath = ViewerPath(programDir);
    if (!ReadFileBytes(viewerPath, kMaxViewerBytes, &viewer, &why))
        return MissingViewer(viewerPath, err);
    // A failure is reported against the replay page, not the recording, since the recording has
    // passed its check by now.
    if (!record::MakePage(viewer, bytes, &html, &why)) {
        err << "kestrex-sim: " << viewerPath << ": " << why << "\n";
        return kExitUsage;
    }
    // The finished page is held in memory and handed over in one call. As with reading, a failure
    // is first checked for a stop signal, which has its own message and status.
    if (!WriteWholeFile(page, html, &why)) {
        if (Stopped(err)) return kExitSignal + TakeStopRequest();
        err << "kestrex-sim: cannot write " << page << ": " << why << "\n";
        return kExitUsage;
    }
    // A recording without its end is still worth showing, so this is a warning and the status
    // stays 0. It comes after the write, so it speaks of a page that exists. A summary that is
    // complete but not ended gives "has no end record"; one that is not complete gives "is cut
    // short".
    if (!summary.ended) {
        err << "kestrex-sim: warning: " << recording
            << (summary.complete ? " has no end record" : " is cut short")
            << "; the page shows it up to step " << summary.lastStep << "\n";
    }
    out << "wrote " << page << "\n";
    return kExitOk;
}

// Takes no options besides help, so the words are simply collected and counted afterwards: the
// first is the project's name, the second its folder.
int NewCommand(const std::vector<std::string>& args, const std::string& programDir,
               std::ostream& out, std::ostream& err) {
    std::vector<std::string> words;
    for (size_t i = 1; i < args.size(); ++i) {
        if (IsHelp(args[i])) {
            out << UsageText();
            return kExitOk;
        }
        // Any leading dash is refused, a lone "-" included, so neither the name nor the folder can
        // begin with one; "./-x" still reaches such a folder.
        if (args[i].compare(0, 1, "-") == 0) {
            return UsageError(err, "unknown option for new: " + args[i]);
        }
        words.push_back(args[i]);
    }
    if (words.size() != 2) return UsageError(err, "new takes a NAME and a folder DIR");
    // The name is checked before anything is written. The message shows an excerpt instead of the
    // full text, because what was typed may be of any length.
    if (!ValidModuleName(words[0])) {
        return UsageError(err, "new: '" + sim::Excerpt(words[0]) +
                                   "' cannot name a vessel class: a letter, then letters, "
                                   "digits or _, at most 32 characters");
    }
    const std::string templateDir = sim::TextOf(sim::PathOf(programDir) / "assets" / "template");
    if (!WriteNewProject(words[0], words[1], templateDir, err)) return kExitUsage;
    out << "wrote " << words[0] << " into " << words[1] << "; build and test it with "
        << sim::TextOf(sim::PathOf(words[1]) / "ci.sh") << "\n";
    return kExitOk;
}

// Fills the same run options as the run command through WorldOption and adds those of the server.
// There is no --script, --until or --stats here, so each of them is refused as unknown.
int ServeCommand(const std::vector<std::string>& args, const std::string& programDir,
                 std::ostream& out, std::ostream& err) {
    live::ServeOptions options;
    // Set before the words are read, so that --port overrides it. Zero cannot stand for "not
    // given", as it is a valid value that asks for any free port.
    options.port = kDefaultPort;
    bool haveScenario = false;
    std::vector<std::string> seen;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsHelp(arg)) {
            out << UsageText();
            return kExitOk;
        }
        // A word without a leading dash, or a lone "-", is the scenario. Unlike in run, what
        // follows handles short and long options alike, since they all take a value.
        if (arg.compare(0, 1, "-") != 0 || arg.size() == 1) {
            if (haveScenario) return UsageError(err, "serve takes one scenario, got also " + arg);
            options.run.scenario = arg;
            haveScenario = true;
            continue;
        }
        std::string name, value;
        const bool hasValue = OptionValue(args, &i, &name, &value);
        const std::string problem = OptionProblem(
            "serve", {"--root", "--dt", "--seed", "--record", "--port", "--listen", "--allow-host"},
            name, hasValue, &seen);
        if (!problem.empty()) return UsageError(err, problem);
        if (name == "--port") {
            // WholeNumber writes an int, so the value is read into one first. Its range of 0 to
            // 65535 is what makes the conversion to a 16-bit port lossless; widening it would let
            // 65536 turn into 0.
            int port = 0;
            if (!WholeNumber(value, 0, 65535, &port)) {
                return UsageError(err,
                                  "--port takes a port number 0 to 65535 (0: any free "
                                  "port), not '" +
                                      value + "'");
            }
            options.port = static_cast<unsigned short>(port);
        } else if (name == "--listen") {
            if (value.empty()) return UsageError(err, "--listen needs an address");
            options.address = value;
        } else if (name == "--allow-host") {
            if (!HostNames(value, &options.allowedHosts)) {
                return UsageError(err,
                                  "--allow-host takes host names or addresses, comma-separated "
                                  "(letters, digits, '.', '-', ':', '[' and ']'), not '" +
                                      value + "'");
            }
        } else if (!WorldOption(name, value, &options.run, &options.record, err)) {
            return kExitUsage;
        }
    }
    if (!haveScenario) return UsageError(err, "serve needs a scenario file");
    // Waits for the end of the loop, as the scenario and --record may come in either order. There
    // is no script here, so the scenario is the one input to compare.
    if (OutputIsAnInput("--record", options.record, {{"scenario", options.run.scenario}}, err)) {
        return kExitUsage;
    }
    std::string viewer, why;
    const std::string viewerPath = ViewerPath(programDir);
    // The page is read and prepared before Serve is called, so a replay page that is absent or
    // unsuitable ends the command before a world is loaded or a port opened.
    if (!ReadFileBytes(viewerPath, kMaxViewerBytes, &viewer, &why))
        return MissingViewer(viewerPath, err);
    if (!live::MakeLivePage(viewer, &options.page, &why)) {
        err << "kestrex-sim: " << viewerPath << ": " << why << "\n";
        return kExitUsage;
    }
    return live::Serve(options, out, err);
}

}  // namespace

// Chooses the command by exact comparison with the first word, so options cannot stand before it.
// The commands get the full list, the command's name included, and their results are returned
// unchanged as the status of the process.
int Main(const std::vector<std::string>& args, const std::string& programPath, std::ostream& out,
         std::ostream& err, const ProgressOptions& progress) {
    // This must come first, as the tests below read the first word. A call without arguments is an
    // error, which is why the help goes to the error stream here and does not mix with output that
    // a script may be collecting.
    if (args.empty()) {
        err << UsageText();
        return kExitUsage;
    }
    if (IsHelp(args[0])) {
        out << UsageText();
        return kExitOk;
    }
    if (args[0] == "--version") {
        // An extra word is refused instead of ignored, so "--version run" does not pass for a
        // successful run.
        if (args.size() > 1) return UsageError(err, "--version takes nothing more");
        out << "kestrex-sim " << KESTREX_VERSION << " (host interface "
            << KESTREX_HOST_INTERFACE_VERSION << ")\n";
        return kExitOk;
    }
    // The commands differ in what they need of the program's place: new, init, serve and view get
    // its folder, where the assets and modules lie; test gets the full path, from which it derives
    // the folder itself; run needs neither and is the one that takes the progress settings.
    if (args[0] == "new") return NewCommand(args, ProgramDir(programPath), out, err);
    if (args[0] == "init") return InitCommand(args, ProgramDir(programPath), out, err);
    if (args[0] == "test") return TestCommand(args, programPath, out, err);
    if (args[0] == "run") return RunCommand(args, out, err, progress);
    if (args[0] == "serve") return ServeCommand(args, ProgramDir(programPath), out, err);
    if (args[0] == "view") return ViewCommand(args, ProgramDir(programPath), out, err);
    return UsageError(err, "unknown command: " + args[0]);
}

}  // namespace runner
