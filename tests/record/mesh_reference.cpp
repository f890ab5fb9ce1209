// The mesh reader as it was before it was made to read straight from the text, kept word for
// word as the reference that the faster one must agree with (mesh_reader_test.cpp).
#include "tests/record/mesh_reference.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace mesh_reference {

namespace {

// Turns the text of a mesh file into groups of vertices and triangles, or into an error that names
// the line where reading stopped. ParseMeshFile drives it all: Lines hands out one non-blank line
// at a time, Words splits it, and Whole or Real converts each word, with Real trying PlainDecimal
// before strtod. Lines and words are views into the caller's text, so that text must stay alive
// and unchanged during the parse. The format has no look-ahead: each line is taken once, in order.
class Lines {
public:
    explicit Lines(const std::string& text) : text_(text) {}
    // The next line that is not blank, without its line end; false at the end of the text.
    bool Next(std::string_view* line) {
        while (at_ < text_.size()) {
            size_t end = text_.find('\n', at_);
            if (end == std::string::npos) end = text_.size();
            *line = text_.substr(at_, end - at_);
            // When the last line has no line end, this goes one past the size; the loop test still
            // ends there.
            at_ = end + 1;
            // Blank lines are counted too, so Number() matches what an editor shows.
            ++number_;
            // This comes before the blank test, so an empty line ending in CR LF is skipped as
            // blank.
            if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
            if (line->find_first_not_of(" \t") != std::string_view::npos) return true;
        }
        return false;
    }
    size_t Number() const { return number_; }

private:
    std::string_view text_;
    size_t at_ = 0;
    size_t number_ = 0;
};

// The words of a line, split at blanks and tabs: the first kMax of them, and how many there are.
struct Words {
    static const size_t kMax = 8;
    std::string_view word[kMax];
    // Goes on counting past kMax, so a line with too many words still fails an exact test such as
    // count != 6.
    size_t count = 0;

    Words() = default;
    explicit Words(std::string_view line) {
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            // Blanks at the end of a line leave i equal to start, which must not count as a word.
            if (i > start) {
                if (count < kMax) word[count] = line.substr(start, i - start);
                ++count;
            }
        }
    }
    // The i-th word; empty past the last one kept.
    std::string_view operator[](size_t i) const { return i < kMax ? word[i] : std::string_view(); }
};

// Reads unsigned digits only, with leading zeros allowed, and writes the value only on success.
// Twelve digits at most keep v far below the overflow of 64 bits, so the limit can be tested after
// the loop.
bool Whole(std::string_view word, uint64_t limit, uint64_t* value) {
    if (word.empty() || word.size() > 12) return false;
    uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > limit) return false;
    *value = v;
    return true;
}

// A number written as [-]digits[.digits] with few enough digits that both its digits and the
// power of ten are exact doubles: the quotient is then correctly rounded, as strtod's result is.
// False for any other form, which strtod reads.
bool PlainDecimal(std::string_view word, double* value) {
    static const double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (negative) ++i;
    uint64_t digits = 0;
    size_t count = 0, decimals = 0, whole = 0;
    bool point = false;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        // Leading zeros count towards the fifteen as well.
        if (++count > 15) return false;  // below 2^53 for certain
        digits = digits * 10 + static_cast<uint64_t>(c - '0');
        if (point)
            ++decimals;
        else
            ++whole;
    }
    // Forms such as "5." and ".5" are left to strtod.
    if (whole == 0 || (point && decimals == 0)) return false;
    // For "-12.50" the digits are 1250 with 2 decimals: 1250 / 100 gives 12.5, and the sign is put
    // on afterwards, so "-0" keeps its negative zero. With at least one whole digit, decimals is
    // at most 14, inside the table.
    const double v = static_cast<double>(digits) / kTens[decimals];
    *value = negative ? -v : v;
    return true;
}

bool Real(std::string_view word, float* value) {
    if (word.empty() || word.size() > 40) return false;
    double v;
    if (!PlainDecimal(word, &v)) {
        // strtod needs a terminated string, which a view into the text is not.
        const std::string text(word);
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it, so an old ERANGE would reject
        // a good number.
        errno = 0;
        v = std::strtod(text.c_str(), &end);
        // The end must be the end of the word, or "1.5abc" would pass as 1.5.
        if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
        // Hexadecimal numbers, infinities and NaN are not a mesh's.
        for (char c : word) {
            if (c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I') return false;
        }
    }
    // Holds for both ways of reading, and is tested on the double before it is narrowed; 1e9
    // itself passes.
    if (std::fabs(v) > 1e9) return false;
    *value = static_cast<float>(v);
    return true;
}

}  // namespace

bool ParseMeshFile(const std::string& text, record::MeshData* mesh, std::string* error) {
    Lines lines(text);
    std::string_view line;
    // Takes the line number when called, so it names the line read last; at the end of the text
    // that is the text's last line.
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lines.Number()) + ": " + why;
        return false;
    };
    Words w;
    if (!lines.Next(&line) || (w = Words(line)).count != 1 || w[0] != "MSHX1") {
        return fail("not a mesh file (no MSHX1 line)");
    }
    uint64_t groupCount = 0;
    // GROUPS 0 is accepted: the loop below then does nothing, and any further non-blank line is an
    // error.
    if (!lines.Next(&line) || (w = Words(line)).count != 2 || w[0] != "GROUPS" ||
        !Whole(w[1], record::kMaxMeshGroups, &groupCount)) {
        return fail("expected GROUPS n, n up to " + std::to_string(record::kMaxMeshGroups));
    }
    // Built aside and moved out only at the end, so a failed parse leaves the caller's mesh
    // untouched.
    record::MeshData result;
    result.groups.resize(static_cast<size_t>(groupCount));
    size_t totalVertices = 0, totalTriangles = 0;
    for (record::MeshGroup& g : result.groups) {
        // LABEL and MATERIAL lines may come in either order, repeated or not at all, and a later
        // one replaces an earlier one. The first other line ends the loop and stays in w, to be
        // checked as GEOM.
        for (;;) {
            if (!lines.Next(&line)) return fail("the file ends before all its groups");
            w = Words(line);
            if (w[0] == "LABEL") {
                // The label is cut from the line and not from the words, so it keeps its inner
                // blanks and may run past eight words: "LABEL  left  door " gives "left  door". A
                // bare LABEL gives an empty one.
                const size_t at = line.find("LABEL") + 5;
                const size_t start = line.find_first_not_of(" \t", at);
                g.label = start == std::string_view::npos ? std::string()
                                                          : std::string(line.substr(start));
                while (!g.label.empty() && (g.label.back() == ' ' || g.label.back() == '\t')) {
                    g.label.pop_back();
                }
            } else if (w[0] == "MATERIAL") {
                if (w.count != 4 && w.count != 5) {
                    return fail("expected MATERIAL r g b [glow|glass]");
                }
                for (int i = 0; i < 3; ++i) {
                    // The range is tested on the float, so 1.00000001, which rounds to 1, is
                    // accepted.
                    if (!Real(w[static_cast<size_t>(i) + 1], &g.color[i]) || g.color[i] < 0 ||
                        g.color[i] > 1) {
                        return fail("a MATERIAL colour is a number from 0 to 1");
                    }
                }
                if (w.count == 5 && w[4] != "glow" && w[4] != "glass") {
                    return fail("a MATERIAL's finish is glow or glass, not '" + std::string(w[4]) +
                                "'");
                }
                // Both flags are set every time, so a later MATERIAL without a finish clears an
                // earlier one's.
                g.glow = w.count == 5 && w[4] == "glow";
                g.glass = w.count == 5 && w[4] == "glass";
            } else {
                break;
            }
        }
        uint64_t nv = 0, nt = 0;
        // The largest number Whole can read in twelve digits: a count too big for a mesh then gets
        // the message about size below, not the one about form.
        const uint64_t anyCount = 999999999999ull;
        if (w.count != 3 || w[0] != "GEOM" || !Whole(w[1], anyCount, &nv) ||
            !Whole(w[2], anyCount, &nt)) {
            return fail("expected GEOM nv nt");
        }
        // The totals run over all groups and never pass the maxima, so these subtractions cannot
        // wrap. Testing before the reserves keeps a huge count from asking for memory.
        if (nv > record::kMaxMeshVertices - totalVertices ||
            nt > record::kMaxMeshTriangles - totalTriangles) {
            return fail("more vertices or triangles than a mesh may have");
        }
        totalVertices += static_cast<size_t>(nv);
        totalTriangles += static_cast<size_t>(nt);
        g.vertices.reserve(static_cast<size_t>(nv) * 6);
        for (uint64_t i = 0; i < nv; ++i) {
            if (!lines.Next(&line)) return fail("the file ends inside a group's vertices");
            w = Words(line);
            if (w.count != 6) return fail("a vertex is six numbers: x y z nx ny nz");
            for (size_t k = 0; k < 6; ++k) {
                float v;
                if (!Real(w[k], &v)) {
                    return fail("'" + std::string(w[k]) + "' is not a number of a vertex");
                }
                g.vertices.push_back(v);
            }
        }
        g.indices.reserve(static_cast<size_t>(nt) * 3);
        for (uint64_t i = 0; i < nt; ++i) {
            if (!lines.Next(&line)) return fail("the file ends inside a group's triangles");
            w = Words(line);
            if (w.count != 3) return fail("a triangle is three vertex indices");
            for (size_t k = 0; k < 3; ++k) {
                uint64_t index = 0;
                // Indices start from 0 in each group: with nv 3, only 0 to 2 pass. Without the
                // test for zero, nv - 1 would wrap to the largest 64-bit value and let any index
                // through.
                if (nv == 0 || !Whole(w[k], nv - 1, &index)) {
                    return fail("'" + std::string(w[k]) + "' is not a vertex of the group");
                }
                g.indices.push_back(static_cast<uint32_t>(index));
            }
        }
    }
    // Next skips blank lines, so those may follow the last group.
    if (lines.Next(&line)) return fail("text after the last group");
    *mesh = std::move(result);
    return true;
}

}  // namespace mesh_reference
