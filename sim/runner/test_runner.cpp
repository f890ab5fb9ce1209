#include "sim/runner/test_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "sim/crash_report.h"
#include "sim/path_text.h"
#include "sim/runner/files.h"
#include "sim/runner/junit.h"
#include "sim/runner/process.h"
#include "sim/runner/root.h"
#include "sim/runner/run.h"
#include "sim/temp_folder.h"
#include "sim/text_forms.h"

namespace fs = std::filesystem;

namespace runner {

namespace {

const char* const kScenarioExtension = ".scn";
const char* const kScriptExtension = ".script";
// How much of each stream of a case the report keeps: its end, where a run says why it failed.
const size_t kTailBytes = size_t{1} << 20;
// How long the runner sleeps when no case has ended, so that waiting costs little.
const std::chrono::milliseconds kPollInterval(2);

using Clock = std::chrono::steady_clock;
TestCase MakeCase(const fs::path& scenario) {
    TestCase c;
    const fs::path normal = scenario.lexically_normal();
    c.scenario = normal.generic_u8string();
    c.script = fs::path(normal).replace_extension(kScriptExtension).generic_u8string();
    c.name = fs::path(normal).replace_extension().generic_u8string();
    return c;
}

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The cases of one folder and its folders, sorted by name.
bool CasesInFolder(const fs::path& folder, std::vector<TestCase>* cases, std::string* error) {
    std::vector<TestCase> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() == kScenarioExtension && IsFile(path) &&
            IsFile(fs::path(path).replace_extension(kScriptExtension))) {
            found.push_back(MakeCase(path));
        }
    }
    if (ec) {
        *error = "cannot search " + sim::TextOf(folder) + ": " + ec.message();
        return false;
    }
    std::sort(found.begin(), found.end(),
              [](const TestCase& a, const TestCase& b) { return a.name < b.name; });
    cases->insert(cases->end(), found.begin(), found.end());
    return true;
}

// The end of what a case writes to one of its streams, for the report: the last kTailBytes
// bytes of it, and how many came before them.
class Tail {
public:
    std::string* Room() { return &text_; }
    // Drops what is beyond the tail; the text is kept at up to twice its size, so that dropping
    // costs little however much comes.
    void Trim() {
        if (text_.size() <= 2 * kTailBytes) return;
        const size_t drop = text_.size() - kTailBytes;
        text_.erase(0, drop);
        cut_ += drop;
    }
    // The text, headed by a line that says how much was cut when anything was.
    std::string Text() {
        if (text_.size() > kTailBytes) {
            cut_ += text_.size() - kTailBytes;
            text_.erase(0, text_.size() - kTailBytes);
        }
        if (cut_ == 0) return text_;
        return "[the first " + std::to_string(cut_) + " bytes are cut; the last " +
               std::to_string(text_.size()) + " follow]\n" + text_;
    }

private:
    std::string text_;
    unsigned long long cut_ = 0;
};

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text->find(from); at != std::string::npos;
         at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
}

// The last line that holds `part` (the last line that is not empty when `part` is), without its
// line break; empty when there is none.
std::string LastLineWith(const std::string& text, const std::string& part = "") {
    const std::string_view all = text;
    std::string_view last;
    for (size_t from = 0; from < all.size();) {
        const size_t end = std::min(all.find('\n', from), all.size());
        const std::string_view line = all.substr(from, end - from);
        if (!line.empty() && line.find(part) != std::string_view::npos) last = line;
        from = end + 1;
    }
    return std::string(last);
}

// Where a crashed run's module was, from its crash report (sim/crash_report.h): " in vessel C1
// (class Crasher), callback clbkPostStep, at 0.100 s", and the exception that escaped when one
// did; the signal itself is already in the reason. Empty when the run made no report.
std::string CrashContext(const std::string& errors) {
    const std::string line = LastLineWith(errors, sim::kCrashReportPrefix);
    const size_t prefix = line.find(sim::kCrashReportPrefix);
    if (prefix == std::string::npos) return std::string();
    const size_t begin = prefix + std::strlen(sim::kCrashReportPrefix);
    const size_t end = line.find(" s: ", begin);
    if (end == std::string::npos) return std::string();
    std::string context = " in " + line.substr(begin, end + 2 - begin);
    const std::string cause = line.substr(end + 4);
    if (cause.rfind("uncaught exception", 0) == 0) context += ": " + cause;
    return context;
}

std::string FormatSeconds(double seconds, const char* format) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, seconds);
    return buf;
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class Workspace {
public:
    bool Make(std::string* error) {
        std::string path;
        if (!sim::MakeTempFolder("kestrex-sim-test", &path, error)) return false;
        path_ = sim::PathOf(path);
        return true;
    }
    ~Workspace() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// One case on its way: its folder holds the root and the working folder; its output comes
// through pipes, of which the tails are kept.
struct Running {
    size_t index = 0;
    fs::path folder;
    std::unique_ptr<ChildProcess> child;
    Clock::time_point start;
    bool killed = false;
    std::unique_ptr<Tail> out = std::make_unique<Tail>(), err = std::make_unique<Tail>();

    // Takes what the case has written; whether anything came.
    bool Read() {
        const bool any = child->ReadOutput(out->Room(), err->Room());
        out->Trim();
        err->Trim();
        return any;
    }
};

class Session {
public:
    Session(const TestOptions& options, const std::vector<TestCase>& cases, std::ostream& out)
        : options_(options),
          cases_(cases),
          out_(out),
          results_(cases.size()),
          done_(cases.size(), false) {}

    // Runs every case, printing each one's line in order as soon as it and those before it are
    // done; a stop the program was asked for (SIGINT, SIGTERM) ends the cases still running.
    // Returns how many passed.
    size_t RunAll(const fs::path& workspace, const fs::path& sourceRoot) {
        size_t next = 0, printed = 0, passed = 0;
        std::vector<Running> running;
        while (printed < cases_.size() && (stopSignal_ = TakeStopRequest()) == 0) {
            while (running.size() < static_cast<size_t>(options_.jobs) && next < cases_.size()) {
                Running r;
                r.index = next++;
                std::string why;
                if (Start(workspace, sourceRoot, &r, &why)) {
                    running.push_back(std::move(r));
                } else {
                    results_[r.index].reason = why;
                    done_[r.index] = true;
                    std::error_code ec;
                    fs::remove_all(r.folder, ec);
                }
            }
            bool ended = false;
            for (size_t i = 0; i < running.size();) {
                Running& r = running[i];
                if (r.Read()) ended = true;  // no sleep while output comes
                ChildEnd end;
                if (r.child->Ended(&end)) {
                    while (r.Read()) {
                    }
                    Finish(r, end);
                    running.erase(running.begin() + static_cast<long>(i));
                    ended = true;
                    continue;
                }
                const std::chrono::duration<double> took = Clock::now() - r.start;
                if (!r.killed && took.count() >= options_.timeout) {
                    r.child->Kill();
                    r.killed = true;
                }
                ++i;
            }
            for (; printed < cases_.size() && done_[printed]; ++printed) {
                const CaseResult& result = results_[printed];
                if (result.outcome == CaseResult::Outcome::Passed) {
                    ++passed;
                    out_ << "ok " << sim::Escaped(cases_[printed].name) << " ("
                         << FormatSeconds(result.seconds, "%.2f") << " s)\n";
                } else {
                    out_ << "FAILED " << sim::Escaped(cases_[printed].name) << ": " << result.reason
                         << "\n";
                }
                out_.flush();
            }
            if (!ended && printed < cases_.size()) std::this_thread::sleep_for(kPollInterval);
        }
        return passed;
    }

    const std::vector<CaseResult>& results() const { return results_; }
    // The signal that stopped the cases, 0 when they all ran.
    int stopSignal() const { return stopSignal_; }

private:
    bool Start(const fs::path& workspace, const fs::path& sourceRoot, Running* r,
               std::string* error) {
        char name[32];
        std::snprintf(name, sizeof name, "case-%05zu", r->index + 1);
        r->folder = workspace / name;
        const fs::path root = r->folder / "root", work = r->folder / "work";
        std::error_code ec;
        fs::create_directories(work, ec);
        if (!ec) fs::copy(sourceRoot, root, fs::copy_options::recursive, ec);
        if (ec) {
            *error = "cannot lay out its root in " + sim::TextOf(root) + ": " + ec.message();
            return false;
        }
        const TestCase& c = cases_[r->index];
        const std::vector<std::string> args = {
            "run",      sim::TextOf(fs::absolute(sim::PathOf(c.scenario))),
            "--script", sim::TextOf(fs::absolute(sim::PathOf(c.script))),
            "--root",   sim::TextOf(root)};
        r->child = std::make_unique<ChildProcess>();
        r->start = Clock::now();
        return r->child->Start(options_.program, args, sim::TextOf(work), error);
    }

    void Finish(Running& r, const ChildEnd& end) {
        const TestCase& c = cases_[r.index];
        CaseResult& result = results_[r.index];
        const std::chrono::duration<double> took = Clock::now() - r.start;
        result.seconds = took.count();
        result.output = r.out->Text();
        result.errors = r.err->Text();
        // The run was given the files by their absolute names; the report names them as the
        // user did.
        ReplaceAll(&result.errors, sim::TextOf(fs::absolute(sim::PathOf(c.scenario))), c.scenario);
        ReplaceAll(&result.errors, sim::TextOf(fs::absolute(sim::PathOf(c.script))), c.script);
        std::error_code ec;
        fs::remove_all(r.folder, ec);

        using Outcome = CaseResult::Outcome;
        const std::string last = LastLineWith(result.errors);
        const std::string failedExpectation =
            end.exited && end.status == kExitExpectFailed
                ? LastLineWith(result.errors, ": expectation failed: ")
                : std::string();
        if (r.killed) {
            result.outcome = Outcome::TimedOut;
            result.reason =
                "ran past the time limit of " + FormatSeconds(options_.timeout, "%g") + " s";
        } else if (!end.exited) {
            result.outcome = Outcome::Crashed;
            result.reason = "crashed (" + end.crash + ")" + CrashContext(result.errors);
        } else if (end.status == kExitOk) {
            result.outcome = Outcome::Passed;
        } else if (!failedExpectation.empty()) {
            result.outcome = Outcome::ExpectationFailed;
            result.reason = failedExpectation;
        } else {
            result.outcome = Outcome::Error;
            result.reason = end.status == kExitUsage && !last.empty()
                                ? last
                                : "exited with status " + std::to_string(end.status) +
                                      (last.empty() ? std::string() : ": " + last);
        }
        done_[r.index] = true;
    }

    const TestOptions& options_;
    const std::vector<TestCase>& cases_;
    std::ostream& out_;
    std::vector<CaseResult> results_;
    std::vector<bool> done_;
    int stopSignal_ = 0;
};

}  // namespace

bool FindTestCases(const std::vector<std::string>& paths, std::vector<TestCase>* cases,
                   std::string* error) {
    std::vector<TestCase> all;
    for (const std::string& given : paths) {
        const fs::path path = sim::PathOf(given);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            if (!CasesInFolder(path, &all, error)) return false;
        } else if (IsFile(path) && (path.extension() == kScenarioExtension ||
                                    path.extension() == kScriptExtension)) {
            const TestCase c = MakeCase(fs::path(path).replace_extension(kScenarioExtension));
            const bool scenarioGiven = path.extension() == kScenarioExtension;
            if (!IsFile(sim::PathOf(scenarioGiven ? c.script : c.scenario))) {
                *error =
                    given + " has no " + (scenarioGiven ? c.script : c.scenario) + " beside it";
                return false;
            }
            all.push_back(c);
        } else if (fs::exists(path, ec)) {
            *error = given + " is not a folder, a .scn or a .script file";
            return false;
        } else {
            *error = "no such file or folder: " + given;
            return false;
        }
    }
    std::set<std::string> seen;
    cases->clear();
    for (const TestCase& c : all) {
        std::error_code ec;
        const std::string key = sim::TextOf(fs::weakly_canonical(sim::PathOf(c.scenario), ec));
        if (seen.insert(ec ? c.scenario : key).second) cases->push_back(c);
    }
    if (cases->empty()) {
        std::string where;
        for (const std::string& p : paths) where += (where.empty() ? "" : ", ") + p;
        *error =
            "no test cases in " + where + " (a case is a NAME.scn with a NAME.script beside it)";
        return false;
    }
    return true;
}

int RunTests(const TestOptions& options, std::ostream& out, std::ostream& err) {
    auto fail = [&](const std::string& reason) {
        err << "kestrex-sim: " << reason << "\n";
        return kExitUsage;
    };
    std::vector<TestCase> cases;
    std::string why;
    const std::vector<std::string> paths =
        options.paths.empty() ? std::vector<std::string>{"."} : options.paths;
    if (!FindTestCases(paths, &cases, &why)) return fail(why);
    if (options.program.empty())
        return fail("cannot find this program's own file to run the cases");
    if (!options.junit.empty()) {
        for (const TestCase& c : cases) {
            for (const auto& input :
                 {std::make_pair("scenario", c.scenario), std::make_pair("script", c.script)}) {
                if (SameFile(options.junit, input.second)) {
                    return fail(
                        OutputOverInput("--junit", options.junit, input.first, input.second));
                }
            }
        }
        std::error_code ec;
        const fs::path parent = fs::absolute(sim::PathOf(options.junit), ec).parent_path();
        if (fs::is_directory(sim::PathOf(options.junit), ec) || !fs::is_directory(parent, ec)) {
            return fail("cannot write the report " + options.junit +
                        ": no such folder, or a folder");
        }
    }

    Workspace workspace;
    if (!workspace.Make(&why)) return fail(why);
    fs::path sourceRoot = sim::PathOf(options.root);
    if (sourceRoot.empty()) {
        // One fresh layout, copied for each case: the same as laying out each anew.
        sourceRoot = workspace.path() / "root";
        InitOptions init;
        init.dir = sim::TextOf(sourceRoot);
        init.sourceDir = options.programDir;
        if (!InitRoot(init, err)) return kExitUsage;
    }

    const Clock::time_point started = Clock::now();
    Session session(options, cases, out);
    const size_t passed = session.RunAll(workspace.path(), sourceRoot);
    if (session.stopSignal() != 0) {
        err << "kestrex-sim: interrupted; the cases that had not ended were stopped\n";
        return kExitSignal + session.stopSignal();
    }
    const std::chrono::duration<double> took = Clock::now() - started;
    out << passed << " passed, " << cases.size() - passed << " failed\n";
    out.flush();

    if (!options.junit.empty() &&
        !WriteWholeFile(options.junit, JunitReport(cases, session.results(), took.count()), &why)) {
        return fail("cannot write the report " + options.junit + ": " + why);
    }
    return passed == cases.size() ? kExitOk : kExitExpectFailed;
}

}  // namespace runner
