// Every declaration of host/ is named in docs/host-api.md, and every operation the headers
// declare without defining is exported by the host library, so that no module is refused at
// load for one the host lacks. The headers are read as text: a small scanner that knows the
// shapes they use (types, enums, constants, macros, functions and class members).
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than an error, so callers have to
// check for that. Binary mode keeps the bytes of a library as they are on disk for the ELF and PE
// readers.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scanner fills either name or symbol in a record, not both: an operation the host must
// implement yields one record for the documentation check and a second for the export check.
struct Declaration {
    std::string name;    // as the documentation names it: "GetName", "THGROUP_MAIN"
    std::string symbol;  // for an operation to implement: "VESSEL::GetName(", else empty
    std::string where;   // "host/vessel.h"
    // Taken from the #else branch of a _WIN32 condition. It excuses a declaration from the export
    // check on Windows, but not from being documented.
    bool posixOnly = false;
};

bool IsWord(char c) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    const size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The last identifier of a text ("typedef struct HostObject_* OBJHANDLE" gives OBJHANDLE).
std::string LastWord(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && !IsWord(s[e - 1])) --e;
    size_t b = e;
    while (b > 0 && IsWord(s[b - 1])) --b;
    return s.substr(b, e - b);
}

// The identifier just before the first '(' ("virtual ~VESSEL()" gives ~VESSEL).
std::string NameBeforeParen(const std::string& s) {
    // With no parenthesis the whole text is searched. The tilde is not a word character, so
    // LastWord drops it, and it is put back by looking at the character just before the name.
    const size_t paren = s.find('(');
    std::string name = LastWord(s.substr(0, paren));
    const size_t at = s.rfind(name, paren);
    if (at != std::string::npos && at > 0 && s[at - 1] == '~') name = "~" + name;
    return name;
}

// A line comment becomes a newline and a block comment a space, so the words on either side do not
// run together. An unterminated block comment swallows the rest of the text.
std::string WithoutComments(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
            out += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            // Stops on the closing slash, which the loop's own increment then steps over.
            i = end == std::string::npos ? text.size() : end + 1;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Works in two passes: Scan settles the preprocessor lines and builds the remaining code, then
// Statements cuts that code up and hands the pieces to Declare. Results are appended to a vector
// the caller owns, which must outlive the scanner.
class HeaderScanner {
public:
    HeaderScanner(const std::string& where, std::vector<Declaration>* out)
        : where_(where), out_(out) {}

    void Scan(const std::string& text) {
        // Preprocessor lines first: macros, and which declarations are for POSIX only. What
        // only Windows declares is the system's own.
        std::istringstream lines(WithoutComments(text));
        std::string line, code;
        // A stack with one entry for each open condition, innermost last. A line counts as Windows
        // or POSIX if any enclosing entry says so, not just the innermost.
        std::vector<std::string> branches;  // "win", "posix", "guard:NAME", "other"
        while (std::getline(lines, line)) {
            const std::string t = Trim(line);
            if (t.rfind("#", 0) == 0) {
                std::istringstream words(t.substr(1));
                std::string directive, name;
                words >> directive >> name;
                if (directive == "if") {
                    branches.push_back(t.find("defined(_WIN32)") != std::string::npos ? "win"
                                                                                      : "other");
                } else if (directive == "ifndef") {
                    branches.push_back("guard:" + name);
                } else if (directive == "else" && !branches.empty()) {
                    // Just the _WIN32 condition changes its label at #else; the other kinds keep
                    // theirs for both halves.
                    if (branches.back() == "win") branches.back() = "posix";
                } else if (directive == "endif" && !branches.empty()) {
                    branches.pop_back();
                } else if (directive == "define" && !InWindows(branches) &&
                           (branches.empty() || branches.back() != "guard:" + name)) {
                    // The stream splits at blanks, so "#define F(a, b)" reads the name as "F(a,"
                    // and the cut at the parenthesis leaves F. A macro defined directly under an
                    // #ifndef of its own name was skipped by the condition above, which keeps
                    // include guards out.
                    Add(name.substr(0, name.find('(')), "", InPosix(branches));
                }
                code += "\n";
                continue;
            }
            // A mark the scanner reads with the code: where the POSIX-only part begins and ends.
            const bool posix = InPosix(branches);
            if (InWindows(branches)) {
                code += "\n";
            } else {
                // The marks wrap one line at a time, because the later pass sees a single string
                // and no longer knows the conditions. They are control characters that header text
                // has no use for.
                code += (posix ? "\x01" : "") + line + (posix ? "\x02" : "") + "\n";
            }
        }
        Statements(code);
    }

private:
    static bool InWindows(const std::vector<std::string>& b) {
        for (const std::string& s : b) {
            if (s == "win") return true;
        }
        return false;
    }
    static bool InPosix(const std::vector<std::string>& b) {
        for (const std::string& s : b) {
            if (s == "posix") return true;
        }
        return false;
    }

    void Add(const std::string& name, const std::string& symbol, bool posixOnly) {
        if (!name.empty()) out_->push_back(Declaration{name, symbol, where_, posixOnly});
    }

    // Splits the code into statements at ';', '{' and '}', keeping track of the class whose body
    // it is in and skipping function bodies.
    void Statements(const std::string& code) {
        std::vector<std::string> scopes;  // class names; "" for extern "C" and enums' parents
        std::string head;
        bool posix = false;
        for (size_t i = 0; i < code.size(); ++i) {
            const char c = code[i];
            // The marks change the flag and are not added to the statement. A declaration takes
            // the flag in force at its ';' or '{', which comes before the closing mark of that
            // line.
            if (c == '\x01' || c == '\x02') {
                posix = c == '\x01';
                continue;
            }
            if (c == ';') {
                // An access label ends in a colon, not a semicolon, so it is still stuck to the
                // front of the statement that follows it.
                Declare(StripLabels(head), scopes, posix, false);
                head.clear();
            } else if (c == '{') {
                const std::string h = Trim(StripLabels(head));
                head.clear();
                std::string kind = h.substr(0, h.find_first_of(" \t\n"));
                if (kind == "class" || kind == "struct") {
                    // Cutting at the colon drops the base classes: "class B : public A" gives B.
                    // Taking the last word also passes over an export macro between the keyword
                    // and the name.
                    const std::string name = LastWord(h.substr(0, h.find(':')));
                    Add(name, "", posix);
                    scopes.push_back(name);
                } else if (kind == "enum") {
                    Add(LastWord(h), "", posix);
                    // An enum is consumed whole, up to its closing brace, so it pushes no scope
                    // and that brace must not reach the branch that pops one.
                    const size_t end = code.find('}', i);
                    std::istringstream values(code.substr(i + 1, end - i - 1));
                    std::string value;
                    while (std::getline(values, value, ',')) {
                        // "X = 4" is recorded as X. The blank piece after a trailing comma trims
                        // to nothing, and Add drops it.
                        Add(Trim(value.substr(0, value.find('='))), "", posix);
                    }
                    i = end;
                } else if (h.rfind("extern", 0) == 0) {
                    // The empty name gives the matching closing brace something to pop, and leaves
                    // functions inside the block without an owner.
                    scopes.push_back("");
                } else {
                    // A function defined here: it needs nothing of the host library.
                    Declare(h, scopes, posix, true);
                    // Counts from the brace just met and stops on its partner, so nested braces
                    // are skipped and the enclosing class stays on the stack.
                    int depth = 1;
                    while (depth > 0 && ++i < code.size()) {
                        depth += code[i] == '{' ? 1 : code[i] == '}' ? -1 : 0;
                    }
                }
            } else if (c == '}') {
                if (!scopes.empty()) scopes.pop_back();
                head.clear();
            } else {
                head += c;
            }
        }
    }

    static std::string StripLabels(std::string s) {
        for (const char* label : {"public:", "private:", "protected:"}) {
            // Removes every occurrence. The "public" of a base class list is followed by a blank
            // rather than a colon, so it stays.
            for (size_t at; (at = s.find(label)) != std::string::npos;) s.erase(at, strlen(label));
        }
        return s;
    }

    void Declare(const std::string& statement, const std::vector<std::string>& scopes, bool posix,
                 bool defined) {
        const std::string s = Trim(statement);
        // The semicolon after the closing brace of a class or enum arrives here as an empty
        // statement.
        if (s.empty()) return;
        if (s.rfind("typedef", 0) == 0) {
            // In "typedef int (*Fn)(int, long)" the last word is long, so the text is first cut at
            // the parenthesis that closes "(*Fn", which leaves Fn.
            const size_t pointer = s.find("(*");
            Add(pointer != std::string::npos ? LastWord(s.substr(0, s.find(')', pointer)))
                                             : LastWord(s),
                "", posix);
            return;
        }
        const size_t paren = s.find('(');
        const size_t equals = s.find('=');
        // The order of '=' and '(' tells a value from a function: "const int a = f(2)" is a
        // constant, while "int f(int n = 2)" is a function with a default argument. A constant
        // with a braced value arrives as "const T a =", and the cut at '=' still finds a.
        if (paren == std::string::npos || (equals != std::string::npos && equals < paren)) {
            // A constant of the file; members' fields and forward declarations are no API.
            if (scopes.empty() && s.rfind("const ", 0) == 0) {
                Add(LastWord(s.substr(0, equals)), "", posix);
            }
            return;
        }
        const std::string name = NameBeforeParen(s);
        const std::string owner = scopes.empty() ? "" : scopes.back();
        // Looks at the end of the statement, so a default argument, as in "f(int n = 0)", does not
        // make a function pure.
        const bool pure = s.size() > 3 && s.compare(s.size() - 3, 3, "= 0") == 0;
        const bool needsHost = !defined && !pure && s.find("= default") == std::string::npos &&
                               s.find("= delete") == std::string::npos;
        // The open parenthesis ends the name, so a search for "A::Get(" cannot be met by
        // "A::GetName(". Parameters are left out, so one exported overload satisfies all the
        // overloads of a name.
        const std::string symbol =
            needsHost ? (owner.empty() ? name : owner + "::" + name) + "(" : std::string();
        // Constructors and destructors are documented as their class.
        Add(name == owner || name == "~" + owner ? std::string() : name, "", posix);
        // Constructors and destructors get this record too: they have no documentation entry of
        // their own, but the library must still export them.
        if (!symbol.empty()) out_->push_back(Declaration{"", symbol, where_, posix});
    }

    std::string where_;
    std::vector<Declaration>* out_;
};

std::vector<Declaration> HostDeclarations() {
    std::vector<Declaration> all;
    std::vector<fs::path> headers;
    for (const auto& e : fs::directory_iterator(fs::path(KESTREX_SOURCE_DIR) / "host")) {
        if (e.path().extension() == ".h") headers.push_back(e.path());
    }
    // Directory order is unspecified; sorting gives the same sequence on every machine.
    std::sort(headers.begin(), headers.end());
    for (const fs::path& h : headers) {
        HeaderScanner("host/" + h.filename().string(), &all).Scan(ReadFile(h));
    }
    return all;
}

// Whether the text names `name` in backticks: "`GetName`", "`GetName(...)`".
bool Documented(const std::string& doc, const std::string& name) {
    const std::string open = "`" + name;
    // Goes on to later occurrences, since the first may be a longer name: "`GetNameLength`" does
    // not document GetName, but a "`GetName`" further down does.
    for (size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at + 1)) {
        const size_t after = at + open.size();
        if (after < doc.size() && !IsWord(doc[after])) return true;
    }
    return false;
}

// Little-endian reads from a file's bytes; 0 past the end.
uint64_t Read(const std::string& b, size_t at, int bytes) {
    // Starts from the highest byte: 34 12 gives 0x12, then 0x1234. Bytes missing from a short file
    // count as zero, so a bad offset does not read outside the string.
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | (at + i < b.size() ? static_cast<uint8_t>(b[at + i]) : 0);
    }
    return v;
}

std::string CString(const std::string& b, size_t at) {
    return at < b.size() ? std::string(b.c_str() + at) : std::string();
}

// The names of the functions a 64-bit ELF shared library exports (its dynamic symbols that
// are defined).
std::vector<std::string> ElfExports(const std::string& b) {
    std::vector<std::string> names;
    const uint64_t shoff = Read(b, 0x28, 8);
    const uint64_t shentsize = Read(b, 0x3A, 2), shnum = Read(b, 0x3C, 2);
    for (uint64_t i = 0; i < shnum; ++i) {
        const size_t sh = shoff + i * shentsize;
        if (Read(b, sh + 4, 4) != 11) continue;  // SHT_DYNSYM
        const uint64_t offset = Read(b, sh + 0x18, 8), size = Read(b, sh + 0x20, 8);
        // The link field is the index of the section that holds this table's strings, and the
        // symbol names are offsets into it.
        const uint64_t link = Read(b, sh + 0x28, 4), entsize = Read(b, sh + 0x38, 8);
        const uint64_t strtab = Read(b, shoff + link * shentsize + 0x18, 8);
        // A zero entry size would loop forever, and a partial entry at the end is left out.
        for (uint64_t s = offset; entsize > 0 && s + entsize <= offset + size; s += entsize) {
            // The low four bits hold the symbol type, so 0x12 gives 2, a function. Section index 0
            // marks a symbol the library imports rather than defines.
            const uint64_t type = Read(b, s + 4, 1) & 0xF, shndx = Read(b, s + 6, 2);
            if (type == 2 && shndx != 0) names.push_back(CString(b, strtab + Read(b, s, 4)));
        }
    }
    return names;
}

// The names a PE (Windows) DLL exports.
std::vector<std::string> PeExports(const std::string& b) {
    std::vector<std::string> names;
    const size_t pe = Read(b, 0x3C, 4);
    const size_t sections = Read(b, pe + 6, 2), optionalSize = Read(b, pe + 20, 2);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const size_t optional = pe + 24;
    const bool plus = Read(b, optional, 2) == 0x20B;
    const size_t exportDir = optional + (plus ? 112 : 96);
    const uint64_t exportRva = Read(b, exportDir, 4);
    const size_t table = optional + optionalSize;
    // Turns an address in the loaded image into a position in the file. With a section at 0x2000
    // stored from 0x600, 0x2010 maps to 0x610. An address in no section maps to the end of the
    // file, where Read gives 0 and CString an empty name.
    auto offset = [&](uint64_t rva) -> size_t {
        for (size_t i = 0; i < sections; ++i) {
            const size_t s = table + i * 40;
            const uint64_t va = Read(b, s + 12, 4), rawSize = Read(b, s + 16, 4);
            const uint64_t raw = Read(b, s + 20, 4);
            if (rva >= va && rva < va + rawSize) return raw + (rva - va);
        }
        return b.size();
    };
    if (exportRva == 0) return names;
    const size_t dir = offset(exportRva);
    // This counts the exports that have names; those exported by ordinal alone do not appear.
    const uint64_t count = Read(b, dir + 24, 4);
    const size_t nameTable = offset(Read(b, dir + 32, 4));
    for (uint64_t i = 0; i < count; ++i) {
        names.push_back(CString(b, offset(Read(b, nameTable + 4 * i, 4))));
    }
    return names;
}

std::set<std::string> DemangledExports(const std::string& library) {
    const std::string bytes = ReadFile(library);
    std::vector<std::string> raw;
    // The literal is split because a hex escape takes every hex digit after it, and the E of ELF
    // would be read as part of "\x7f".
    if (bytes.compare(0, 4,
                      "\x7f"
                      "ELF") == 0)
        raw = ElfExports(bytes);
    if (bytes.compare(0, 2, "MZ") == 0) raw = PeExports(bytes);
    std::set<std::string> names;
    for (const std::string& r : raw) {
        int status = 0;
        // Given no buffer, the demangler allocates the result with malloc, hence the free below.
        // For a failed name it returns null, which free accepts.
        char* plain = abi::__cxa_demangle(r.c_str(), nullptr, nullptr, &status);
        names.insert(status == 0 && plain ? plain : r + "(");  // a C name is a function too
        std::free(plain);
    }
    return names;
}

bool Exported(const std::set<std::string>& exports, const std::string& symbol) {
    // The set is sorted, so entries that begin with the symbol follow directly from where it would
    // stand itself. Looking at the first one is enough.
    auto it = exports.lower_bound(symbol);
    return it != exports.end() && it->compare(0, symbol.size(), symbol) == 0;
}

TEST(HostApiDoc, TheScannerFindsTheShapesTheHeadersUse) {
    const std::vector<Declaration> all = HostDeclarations();
    // Both fields must match exactly, so a name is looked up with an empty symbol and a symbol
    // with an empty name.
    auto has = [&](const std::string& name, const std::string& symbol) {
        for (const Declaration& d : all) {
            if (d.name == name && d.symbol == symbol) return true;
        }
        return false;
    };
    // One of each shape, so that a scanner that found nothing cannot pass the tests below.
    for (const char* name : {"VESSEL",
                             "VESSEL2",
                             "VESSELSTATUS",
                             "THGROUP_TYPE",
                             "THGROUP_USER",
                             "OBJHANDLE",
                             "OvcInitFn",
                             "OAPI_DEBUG_CAPACITY",
                             "OAPI_KEY_M",
                             "UMMU_RECORD_SIZE",
                             "UMMU_CLASS",
                             "DLLEXPORT",
                             "_V",
                             "GetName",
                             "CreateThruster",
                             "clbkPostStep",
                             "NULLTRANSFORM",
                             "Type",
                             "oapiRand",
                             "HMODULE",
                             "osOpenFile"}) {
        EXPECT_TRUE(has(name, "")) << name;
    }
    for (const char* symbol :
         {"VESSEL::GetName(", "VESSEL::CreateThruster(", "VESSEL::VESSEL(", "VESSEL::~VESSEL(",
          "VESSEL2::clbkLoadStateEx(", "oapiRand(", "Date2Int(", "GetModuleHandleA("}) {
        EXPECT_TRUE(has("", symbol)) << symbol;
    }
    // Defined in the headers: nothing to find in the library.
    for (const char* symbol : {"_V(", "VESSEL2::clbkPostStep(", "MGROUP_ROTATE::Type(",
                               "MGROUP_TRANSFORM::MGROUP_TRANSFORM("}) {
        EXPECT_FALSE(has("", symbol)) << symbol;
    }
    EXPECT_FALSE(has("NOMINMAX", ""));  // a guard of <windows.h>, no API
}

TEST(HostApiDoc, EveryDeclarationIsDocumented) {
    const std::string doc = ReadFile(fs::path(KESTREX_SOURCE_DIR) / "docs" / "host-api.md");
    // Stops here if the document cannot be read, instead of listing every declaration as missing.
    ASSERT_FALSE(doc.empty());
    // A set, so that overloads in one header are reported once and the list comes out sorted.
    std::set<std::string> missing;
    for (const Declaration& d : HostDeclarations()) {
        if (!d.name.empty() && !Documented(doc, d.name))
            missing.insert(d.name + " (" + d.where + ")");
    }
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "not named in docs/host-api.md:" << list;
}

TEST(HostApiDoc, EveryOperationIsExportedByTheHostLibrary) {
    const std::set<std::string> exports = DemangledExports(KESTREX_HOST_LIBRARY);
    // An unreadable library or an unknown format gives an empty set. Asking first for one known
    // operation reports that plainly.
    ASSERT_TRUE(Exported(exports, "oapiGetFocusObject(")) << "no exports read";
    std::set<std::string> missing;
    for (const Declaration& d : HostDeclarations()) {
        if (d.symbol.empty()) continue;
#if defined(_WIN32)
        if (d.posixOnly) continue;  // the system's own there
#endif
        // The added parenthesis closes the one the symbol ends with, so the message reads
        // "VESSEL::GetName()".
        if (!Exported(exports, d.symbol)) missing.insert(d.symbol + ") of " + d.where);
    }
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "declared but not in the host library:" << list;
}

}  // namespace
