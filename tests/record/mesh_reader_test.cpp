// The mesh reader, which reads vertex and triangle lines straight from the text, against the
// reader it replaced (mesh_reference.cpp): on generated meshes, on damaged copies of them and of
// the project's own meshes, and on the numbers at the edges of the plain-decimal reading, both
// must give the same mesh to the bit or the same error word for word. The errors themselves and
// their line numbers are also checked against fixed texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/record/mesh_file.h"
#include "tests/record/mesh_reference.h"
#include "tests/support/file_text.h"

namespace {

using record::MeshData;
using record::MeshGroup;

// The text with its control bytes written out, for a failure's message.
std::string Shown(const std::string& text, size_t limit = 400) {
    std::string out;
    for (char c : text.substr(0, limit)) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\0') {
            out += "\\0";
        } else {
            out += c;
        }
    }
    return text.size() > limit ? out + "..." : out;
}

bool SameBits(const void* a, const void* b, size_t bytes) {
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

// "" when both readers give the same result for the text, else what differs. A refused text
// must leave the mesh it was given as it was.
std::string Difference(const std::string& text) {
    MeshData fast, slow;
    fast.groups.resize(1);
    fast.groups[0].label = "untouched";
    std::string fastError = "none", slowError = "none";
    const bool fastOk = record::ParseMeshFile(text, &fast, &fastError);
    const bool slowOk = mesh_reference::ParseMeshFile(text, &slow, &slowError);
    if (fastOk != slowOk || fastError != slowError) {
        return std::string("reads ") + (fastOk ? "a mesh" : fastError) + " where the reference " +
               (slowOk ? "reads a mesh" : "says " + slowError);
    }
    if (!fastOk) {
        if (fast.groups.size() != 1 || fast.groups[0].label != "untouched") {
            return "a refused text changed the mesh";
        }
        return "";
    }
    if (fast.groups.size() != slow.groups.size()) {
        return std::to_string(fast.groups.size()) + " groups instead of " +
               std::to_string(slow.groups.size());
    }
    for (size_t i = 0; i < fast.groups.size(); ++i) {
        const MeshGroup& f = fast.groups[i];
        const MeshGroup& s = slow.groups[i];
        const std::string group = "group " + std::to_string(i) + ": ";
        if (f.label != s.label)
            return group + "label '" + f.label + "' instead of '" + s.label + "'";
        if (!SameBits(f.color, s.color, sizeof f.color)) return group + "another colour";
        if (f.glow != s.glow || f.glass != s.glass) return group + "another finish";
        if (f.vertices.size() != s.vertices.size() ||
            !SameBits(f.vertices.data(), s.vertices.data(), f.vertices.size() * sizeof(float))) {
            return group + "other vertices";
        }
        if (f.indices != s.indices) return group + "other triangles";
    }
    return "";
}

// A fixed sequence of pseudo-random numbers (xorshift), so that every run tests the same texts.
class Sequence {
public:
    uint64_t Next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return x_;
    }
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
    bool OneIn(size_t n) { return Below(n) == 0; }
    template <typename T>
    const T& Pick(const std::vector<T>& from) {
        return from[Below(from.size())];
    }

private:
    uint64_t x_ = 88172645463325252ull;
};

std::string Digits(Sequence& r, size_t count) {
    std::string d;
    for (size_t i = 0; i < count; ++i) d += static_cast<char>('0' + r.Below(10));
    return d;
}

// Words at the edges of the plain-decimal reading and of strtod's refusals. The first three, of
// 16 digits, come out as another float when read as a quotient of doubles: their digits are no
// exact double.
std::vector<std::string> EdgeWords() {
    std::vector<std::string> words = {"9.840058803558349",
                                      "-9.494114398956299",
                                      "9.448959827423097",
                                      "0",
                                      "-0",
                                      "+0",
                                      "-0.0",
                                      "00",
                                      "007",
                                      "-007.50",
                                      ".5",
                                      "-.5",
                                      "5.",
                                      "-5.",
                                      "-",
                                      ".",
                                      "+",
                                      "123456789012345",
                                      "1234567890123456",
                                      "-123456789012345",
                                      "12345678.9012345",
                                      "12345678.90123456",
                                      "0.00000000000001",
                                      "0.000000000000001",
                                      "000000000000001",
                                      "0000000000000001",
                                      "999999999",
                                      "1000000000",
                                      "1000000000.0",
                                      "1000000000.0000001",
                                      "1000000001",
                                      "-1000000001",
                                      "999999999.999999",
                                      "999999999.9999999",
                                      "1e9",
                                      "1e+9",
                                      "1e10",
                                      "1E-5",
                                      "1e-400",
                                      "1e-320",
                                      "1e-45",
                                      "2.5e-3",
                                      "1e",
                                      "e5",
                                      "1e5.5",
                                      "3.4028235e38",
                                      "1e39",
                                      "0x10",
                                      "0X1p3",
                                      "0x",
                                      "inf",
                                      "-inf",
                                      "INF",
                                      "infinity",
                                      "nan",
                                      "NaN",
                                      "-nan",
                                      "1.2.3",
                                      "--1",
                                      "1-",
                                      "+-1",
                                      "1,5",
                                      "\v1",
                                      "1\v",
                                      "\r1",
                                      "1\r",
                                      "0.1000000000000000055511151231257827",
                                      "0.10000000000000000555111512312578270",
                                      "0.100000000000000005551115123125782702"};
    words.push_back(
        std::string("1\0"
                    "2",
                    3));
    words.push_back("1" + std::string(39, '0'));  // 40 characters
    words.push_back("1" + std::string(40, '0'));  // 41
    words.push_back("0." + std::string(38, '0'));
    words.push_back("0." + std::string(39, '0'));
    words.push_back(std::string(100, '9'));
    return words;
}
const std::vector<std::string> kEdgeWords = EdgeWords();

// A word for a vertex's number: mostly plain decimals of up to 18 digits with leading zeros,
// signs and points anywhere near the 15-digit edge, then exponents, edge words, stray letters
// and long words.
std::string NumberWord(Sequence& r) {
    const size_t kind = r.Below(20);
    if (kind < 3) return r.Pick(kEdgeWords);
    std::string sign = r.OneIn(3) ? "-" : r.OneIn(20) ? "+" : "";
    const size_t total = r.OneIn(2) ? 13 + r.Below(5) : r.Below(10);
    const size_t whole = r.Below(total + 1);
    std::string word = sign + Digits(r, whole);
    if (total > whole || r.OneIn(4)) word += "." + Digits(r, total - whole);
    if (kind < 6)
        word += (r.OneIn(2) ? "e" : "E") + std::string(r.OneIn(2) ? "-" : "") +
                Digits(r, 1 + r.Below(3));
    if (kind == 6) word.insert(r.Below(word.size() + 1), 1, "xXnNiI+-.eE/:"[r.Below(13)]);
    if (kind == 7) word = sign + "0." + Digits(r, 36 + r.Below(8));
    return word.empty() ? "0" : word;
}

// A plain number a mesh file would hold: up to four digits before the point and after it.
std::string PlainWord(Sequence& r) {
    std::string word = r.OneIn(2) ? "-" : "";
    word += Digits(r, 1 + r.Below(4));
    if (!r.OneIn(5)) word += "." + Digits(r, 1 + r.Below(5));
    return word;
}

std::string IndexWord(Sequence& r, size_t vertices) {
    if (r.OneIn(40)) return r.Pick(std::vector<std::string>{"-1", "+0", "1.0", "1e0", "x", "00"});
    if (r.OneIn(30)) return std::to_string(vertices + r.Below(2));
    const std::string index = std::to_string(vertices ? r.Below(vertices) : 0);
    return r.OneIn(20) ? "000" + index : index;
}

// A mesh text of a few groups, written in every way a file may be: blanks and tabs between
// words and around them, blank lines, "\r\n" or "\n" line ends, a last line without one; now
// and then a number or an index that is none.
std::string GeneratedMesh(Sequence& r) {
    const bool crlf = r.OneIn(3);
    std::string text;
    auto blank = [&] {
        static const std::vector<std::string> kBlanks = {" ", "\t", "  ", " \t", "\t\t "};
        return r.Pick(kBlanks);
    };
    auto line = [&](const std::string& content) {
        while (r.OneIn(12)) {
            text += r.Pick(std::vector<std::string>{"", " ", "\t", " \t ", "\r"});
            text += crlf || r.OneIn(10) ? "\r\n" : "\n";
        }
        if (r.OneIn(8)) text += blank();
        text += content;
        if (r.OneIn(8)) text += blank();
        text += crlf || r.OneIn(10) ? "\r\n" : "\n";
    };
    auto words = [&](const std::vector<std::string>& w) {
        std::string joined;
        for (size_t i = 0; i < w.size(); ++i)
            joined += (i ? (r.OneIn(4) ? blank() : " ") : "") + w[i];
        return joined;
    };
    line("MSHX1");
    const size_t groups = r.Below(4);
    line(words({"GROUPS", std::to_string(groups)}));
    for (size_t g = 0; g < groups; ++g) {
        if (r.OneIn(2)) {
            std::string label;
            for (size_t i = r.Below(12); i > 0; --i) label += " \tab1-_.Z"[r.Below(9)];
            line("LABEL" + (label.empty() ? "" : blank() + label));
        }
        if (r.OneIn(2)) {
            static const std::vector<std::string> kColours = {"0",    "1",  "0.5", "1.0",  "0.0000",
                                                              "1e-1", ".5", "-0",  "0.25", "0.75"};
            std::vector<std::string> w = {"MATERIAL"};
            for (int i = 0; i < 3; ++i) w.push_back(r.OneIn(10) ? PlainWord(r) : r.Pick(kColours));
            if (r.OneIn(2)) w.push_back(r.OneIn(8) ? "matt" : r.OneIn(2) ? "glow" : "glass");
            line(words(w));
        }
        const size_t nv = r.Below(7), nt = nv || r.OneIn(6) ? r.Below(5) : 0;
        line(words({"GEOM", std::to_string(nv), std::to_string(nt)}));
        for (size_t v = 0; v < nv; ++v) {
            std::vector<std::string> w;
            for (int i = 0; i < 6; ++i) w.push_back(r.OneIn(60) ? NumberWord(r) : PlainWord(r));
            line(words(w));
        }
        for (size_t t = 0; t < nt; ++t) {
            line(words({IndexWord(r, nv), IndexWord(r, nv), IndexWord(r, nv)}));
        }
    }
    if (r.OneIn(5))
        text.erase(text.size() - (text.size() > 1 && text[text.size() - 2] == '\r' ? 2 : 1));
    return text;
}

// The text with one to three faults: a byte changed, added or dropped (of those that matter to
// the reader), a line dropped or doubled, a word added, the text cut short.
std::string Damaged(std::string text, Sequence& r) {
    static const std::string kBytes = std::string("0123456789.-+eExXnNiI \t\r\n\v#") + '\0';
    for (size_t faults = 1 + r.Below(3); faults > 0; --faults) {
        const size_t at = r.Below(text.size() + 1);
        switch (r.Below(7)) {
            case 0:
                if (at < text.size()) text[at] = kBytes[r.Below(kBytes.size())];
                break;
            case 1:
                text.insert(at, 1, kBytes[r.Below(kBytes.size())]);
                break;
            case 2:
                if (at < text.size()) text.erase(at, 1);
                break;
            case 3:
            case 4: {
                const size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
                const size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
                size_t end = text.find('\n', from);
                end = end == std::string::npos ? text.size() : end + 1;
                const std::string one = text.substr(from, end - from);
                if (r.OneIn(2)) {
                    text.erase(from, end - from);
                } else {
                    text.insert(from, one);
                }
                break;
            }
            case 5:
                text.insert(at, " " + NumberWord(r));
                break;
            default:
                text.resize(at);
        }
    }
    return text;
}

TEST(MeshReader, AgreesWithTheReferenceOnGeneratedMeshes) {
    Sequence r;
    size_t read = 0, refused = 0, failures = 0;
    for (int i = 0; i < 4000 && failures < 5; ++i) {
        const std::string text = GeneratedMesh(r);
        const std::string difference = Difference(text);
        EXPECT_EQ(difference, "") << Shown(text);
        if (!difference.empty()) ++failures;
        MeshData mesh;
        std::string error;
        (record::ParseMeshFile(text, &mesh, &error) ? read : refused) += 1;
    }
    // Both paths are exercised in earnest: whole meshes read and faults found.
    EXPECT_GT(read, 1000u);
    EXPECT_GT(refused, 1000u);
}

TEST(MeshReader, AgreesWithTheReferenceOnDamagedMeshes) {
    Sequence r;
    std::vector<std::string> seeds;
    for (int i = 0; i < 200; ++i) seeds.push_back(GeneratedMesh(r));
    for (const auto& entry : std::filesystem::directory_iterator(KESTREX_MESH_CORPUS)) {
        seeds.push_back(kestrex::test::ReadText(entry.path()));
    }
    size_t failures = 0;
    for (int i = 0; i < 30000 && failures < 5; ++i) {
        const std::string text = Damaged(r.Pick(seeds), r);
        const std::string difference = Difference(text);
        EXPECT_EQ(difference, "") << Shown(text);
        if (!difference.empty()) ++failures;
    }
}

// The meshes the build writes, as they are, with Windows line ends and with tabs between words;
// and damaged copies of the astronaut's (the vehicle's is large for many copies).
TEST(MeshReader, AgreesWithTheReferenceOnTheProjectsMeshes) {
    Sequence r;
    for (const char* name : {"VORLIX1.msh", "UMmuAstronaut.msh"}) {
        const std::string text =
            kestrex::test::ReadText(std::filesystem::path(KESTREX_MESH_DIR) / name);
        ASSERT_FALSE(text.empty()) << name;
        std::string crlf, tabs = text;
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        std::replace(tabs.begin(), tabs.end(), ' ', '\t');
        for (const std::string& t : {text, crlf, tabs}) EXPECT_EQ(Difference(t), "") << name;
        MeshData mesh;
        std::string error;
        EXPECT_TRUE(record::ParseMeshFile(crlf, &mesh, &error)) << name << ": " << error;
        if (std::string(name) == "UMmuAstronaut.msh") {
            for (int i = 0; i < 300; ++i) {
                const std::string damaged = Damaged(text, r);
                EXPECT_EQ(Difference(damaged), "") << Shown(damaged, 4000);
            }
        }
    }
}

// Each word as a vertex's first number, as its last (where the line's end follows it), after a
// tab and before "\r\n": the same value to the bit, or the same refusal, as the reference gives;
// and those whose outcome is known are read or refused as they should be.
TEST(MeshReader, ReadsNumbersAtTheEdgesAsTheReferenceDoes) {
    Sequence r;
    std::vector<std::string> words = kEdgeWords;
    for (int i = 0; i < 3000; ++i) words.push_back(NumberWord(r));
    for (const std::string& w : words) {
        for (const std::string& vertex :
             {w + " 0 0 0 1 0\n", "0 0 0 0 1 " + w + "\n", "0 0\t" + w + " 0 1 0\r\n",
              "0 0 0 0 1 " + w + "\r\n", "0 0 0 0 1 " + w}) {
            const std::string text = "MSHX1\nGROUPS 1\nGEOM 1 0\n" + vertex;
            EXPECT_EQ(Difference(text), "") << Shown(text);
        }
    }
    const struct {
        std::string word;
        bool read;
    } known[] = {{"-0", true},
                 {".5", true},
                 {"5.", true},
                 {"+2.5", true},
                 {"007", true},
                 {"1e-3", true},
                 {"123456789012345", false /* over 1e9 */},
                 {"0.000000000000001", true},
                 {"999999999.9999999", true},
                 {"1000000000", true},
                 {"1000000000.0000001", false},
                 {"1e10", false},
                 {"1e-400", false},
                 {"0x10", false},
                 {"inf", false},
                 {"nan", false},
                 {"1.2.3", false},
                 {"-", false},
                 {"1e", false},
                 {"0." + std::string(38, '0'), true},
                 {"0." + std::string(39, '0'), false /* 41 characters */}};
    for (const auto& k : known) {
        MeshData mesh;
        std::string error;
        EXPECT_EQ(record::ParseMeshFile("MSHX1\nGROUPS 1\nGEOM 1 0\n" + k.word + " 0 0 0 1 0\n",
                                        &mesh, &error),
                  k.read)
            << k.word << ": " << error;
    }
    // "-0" keeps its sign, as strtod's result does.
    MeshData mesh;
    std::string error;
    ASSERT_TRUE(
        record::ParseMeshFile("MSHX1\nGROUPS 1\nGEOM 1 0\n-0 -0.0 0 0 1 0\n", &mesh, &error));
    EXPECT_TRUE(std::signbit(mesh.groups[0].vertices[0]) &&
                std::signbit(mesh.groups[0].vertices[1]));
}

TEST(MeshReader, ReadsIndicesAtTheEdgesAsTheReferenceDoes) {
    const std::vector<std::string> words = {"0",
                                            "1",
                                            "2",
                                            "3",
                                            "00",
                                            "0002",
                                            "-0",
                                            "+1",
                                            "1.",
                                            "1.0",
                                            "1e0",
                                            "0x1",
                                            "",
                                            "999999999999",
                                            "000000000002",
                                            "0000000000002",
                                            "2\v",
                                            "\v2",
                                            std::string("1\0", 2)};
    for (const std::string& w : words) {
        for (const std::string& triangle : {w + " 1 2\n", "0 1 " + w + "\r\n", "0\t" + w + "\t2"}) {
            const std::string text =
                "MSHX1\nGROUPS 1\nGEOM 3 1\n0 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n" + triangle;
            EXPECT_EQ(Difference(text), "") << Shown(text);
        }
    }
}

// Every error, word for word, with the number of the line it is found on: blank lines (of
// blanks, tabs or a lone "\r") and "\r\n" line ends counted as lines.
TEST(MeshReader, SaysEveryErrorWordForWordWithItsLine) {
    const std::string head = "MSHX1\nGROUPS 1\n";
    const std::string vertex = "0 0 0 0 1 0\n";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "line 0: not a mesh file (no MSHX1 line)"},
        {"\n \n\t\r\n", "line 3: not a mesh file (no MSHX1 line)"},
        {"MSHX1 2\n", "line 1: not a mesh file (no MSHX1 line)"},
        {"\r\n\r\nMSHX2\r\n", "line 3: not a mesh file (no MSHX1 line)"},
        {"MSHX1\n", "line 1: expected GROUPS n, n up to 65536"},
        {"MSHX1\n\n\n", "line 3: expected GROUPS n, n up to 65536"},
        {"MSHX1\nGROUPS 65537\n", "line 2: expected GROUPS n, n up to 65536"},
        {"MSHX1\nGROUPS -1\n", "line 2: expected GROUPS n, n up to 65536"},
        {"MSHX1\nGROUPS 1 2\n", "line 2: expected GROUPS n, n up to 65536"},
        {"MSHX1\nGROUPS 2\nGEOM 0 0\n\n", "line 4: the file ends before all its groups"},
        {head + "LABEL a\n", "line 3: the file ends before all its groups"},
        {head + "MATERIAL 1 1\nGEOM 0 0\n", "line 3: expected MATERIAL r g b [glow|glass]"},
        {head + "MATERIAL 1 1 1 glow x\n", "line 3: expected MATERIAL r g b [glow|glass]"},
        {head + "MATERIAL 1 1 1.5\n", "line 3: a MATERIAL colour is a number from 0 to 1"},
        {head + "MATERIAL 1 -0.1 1\n", "line 3: a MATERIAL colour is a number from 0 to 1"},
        {head + "MATERIAL 1 one 1\n", "line 3: a MATERIAL colour is a number from 0 to 1"},
        {head + "\r\nMATERIAL 1 1 1 Glow\r\n",
         "line 4: a MATERIAL's finish is glow or glass, not 'Glow'"},
        {head + "GEOM 1\n", "line 3: expected GEOM nv nt"},
        {head + "GEOM 1 -1\n", "line 3: expected GEOM nv nt"},
        {head + "LABELS a\n", "line 3: expected GEOM nv nt"},
        {head + "GEOM 0 1000000000000\n", "line 3: expected GEOM nv nt"},
        {head + "GEOM 4194305 0\n", "line 3: more vertices or triangles than a mesh may have"},
        {head + "GEOM 0 8388609\n", "line 3: more vertices or triangles than a mesh may have"},
        {head + "GEOM 2 0\n" + vertex, "line 4: the file ends inside a group's vertices"},
        {head + "GEOM 2 0\r\n\r\n" + vertex + "\t\r\n",
         "line 6: the file ends inside a group's vertices"},
        {head + "GEOM 1 0\n0 0 0 0 1\n", "line 4: a vertex is six numbers: x y z nx ny nz"},
        {head + "GEOM 1 0\n0 0 0 0 1 0 0\n", "line 4: a vertex is six numbers: x y z nx ny nz"},
        {head + "GEOM 1 0\n0 0 nan 0 1 0 0\n", "line 4: a vertex is six numbers: x y z nx ny nz"},
        {head + "GEOM 1 0\n0 0 0 0 1 0\r\r\n", "line 4: '0\r' is not a number of a vertex"},
        {head + "GEOM 1 0\n\n \n0 1e300 0x1 0 1 0\n",
         "line 6: '1e300' is not a number of a vertex"},
        {head + "GEOM 1 0\n1 2 3 4 5 6789012345\n",
         "line 4: '6789012345' is not a number of a vertex"},
        {head + "GEOM 1 1\n" + vertex, "line 4: the file ends inside a group's triangles"},
        {head + "GEOM 1 1\n" + vertex + "0 0\n", "line 5: a triangle is three vertex indices"},
        {head + "GEOM 1 1\n" + vertex + "0 0 0 x\n", "line 5: a triangle is three vertex indices"},
        {head + "GEOM 1 1\n" + vertex + "0 1 x\n", "line 5: '1' is not a vertex of the group"},
        {head + "GEOM 0 1\n\r\n0 0 0\n", "line 5: '0' is not a vertex of the group"},
        {head + "GEOM 1 1\n" + vertex + "0 0 0000000000000\n",
         "line 5: '0000000000000' is not a vertex of the group"},
        {head + "GEOM 0 0\n\nGEOM 0 0\n", "line 5: text after the last group"},
        {head + "GEOM 0 0\n \t\r\n\r\n\rx", "line 6: text after the last group"},
    };
    for (const auto& c : cases) {
        MeshData mesh;
        std::string error;
        EXPECT_FALSE(record::ParseMeshFile(c.text, &mesh, &error)) << Shown(c.text);
        EXPECT_EQ(error, c.error) << Shown(c.text);
        EXPECT_EQ(Difference(c.text), "") << Shown(c.text);
    }
}

// Blank lines, tabs and "\r\n" anywhere are read past; a lone '\r' before a line's end is left
// out of the line, but one anywhere else is a byte of a word.
TEST(MeshReader, ReadsPastBlankLinesTabsAndCarriageReturns) {
    const std::string text =
        "\r\n \t\r\nMSHX1\r\n\tGROUPS\t1 \r\n\r\nLABEL \t a\tb \t\r\n  MATERIAL 1\t0.5 0\tglass\r\n"
        "GEOM 3 1\r\n\r\n-1 0 0\t0 1 0\r\n1 0 0 0 1 0\r0 0 1 0 1 0\n \t\n0 2\t1\r";
    MeshData mesh;
    std::string error;
    ASSERT_FALSE(record::ParseMeshFile(text, &mesh, &error));
    EXPECT_EQ(error, "line 11: a vertex is six numbers: x y z nx ny nz");  // "0\r0" is one word
    std::string fixed = text;
    fixed.replace(fixed.find("0\r0 0 1"), 2, "0\n");
    ASSERT_TRUE(record::ParseMeshFile(fixed, &mesh, &error)) << error;
    ASSERT_EQ(mesh.groups.size(), 1u);
    EXPECT_EQ(mesh.groups[0].label, "a\tb");
    EXPECT_TRUE(mesh.groups[0].glass);
    EXPECT_EQ(mesh.groups[0].vertices.size(), 18u);
    EXPECT_EQ(mesh.groups[0].indices, (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(Difference(text), "");
    EXPECT_EQ(Difference(fixed), "");
}

// The limits hold to the one: a group may have as many vertices or triangles as a mesh may, and
// a file as many groups.
TEST(MeshReader, KeepsTheLimits) {
    std::string groups = "MSHX1\nGROUPS 65536\n";
    for (size_t i = 0; i < record::kMaxMeshGroups; ++i) groups += "GEOM 0 0\n";
    MeshData mesh;
    std::string error;
    EXPECT_TRUE(record::ParseMeshFile(groups, &mesh, &error)) << error;
    EXPECT_EQ(mesh.groups.size(), record::kMaxMeshGroups);
    EXPECT_FALSE(record::ParseMeshFile("MSHX1\nGROUPS 1\nGEOM 4194304 0\n", &mesh, &error));
    EXPECT_EQ(error, "line 3: the file ends inside a group's vertices");
    EXPECT_FALSE(record::ParseMeshFile("MSHX1\nGROUPS 1\nGEOM 0 8388608\n", &mesh, &error));
    EXPECT_EQ(error, "line 3: the file ends inside a group's triangles");
}

}  // namespace
