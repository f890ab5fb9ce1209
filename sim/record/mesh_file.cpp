#include "sim/record/mesh_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace record {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The words of a line, split at blanks and tabs: the first kMax of them, and how many there are.
struct Words {
    static const size_t kMax = 8;
    std::string_view word[kMax];
    // Goes on counting past kMax, so a line with too many words fails the callers' exact count
    // tests instead of passing as a shorter one.
    size_t count = 0;

    Words() = default;
    explicit Words(std::string_view line) {
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            // False for the blanks at the end of a line, which would otherwise count as an empty
            // word.
            if (i > start) {
                if (count < kMax) word[count] = line.substr(start, i - start);
                ++count;
            }
        }
    }
    // The i-th word; empty past the last one kept.
    std::string_view operator[](size_t i) const { return i < kMax ? word[i] : std::string_view(); }
};

// Reads digits alone, without a sign, up to and including `limit`; `value` is left as it was on
// failure. Twelve digits at most keep the sum far below what 64 bits hold, so it cannot wrap
// before the limit is tested.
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

const double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number written as [-]digits[.digits] with few enough digits that both its digits and the
// power of ten are exact doubles: the quotient is then correctly rounded, as strtod's result is.
// False for any other form, which strtod reads.
bool PlainDecimal(std::string_view word, double* value) {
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
        if (++count > 15) return false;  // below 2^53 for certain
        digits = digits * 10 + static_cast<uint64_t>(c - '0');
        if (point)
            ++decimals;
        else
            ++whole;
    }
    if (whole == 0 || (point && decimals == 0)) return false;
    const double v = static_cast<double>(digits) / kTens[decimals];
    *value = negative ? -v : v;
    return true;
}

bool Real(std::string_view word, float* value) {
    if (word.empty() || word.size() > 40) return false;
    double v;
    if (!PlainDecimal(word, &v)) {
        const std::string text(word);
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
        // would refuse a good number.
        errno = 0;
        v = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
        // Hexadecimal numbers, infinities and NaN are not a mesh's.
        for (char c : word) {
            if (c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I') return false;
        }
    }
    // Tested as a double, before the narrowing, so the value surely fits a float.
    if (std::fabs(v) > 1e9) return false;
    *value = static_cast<float>(v);
    return true;
}

// A digit's value, or more than 9 for any other byte. Reckoned in 64 bits, as the numbers it
// goes into are, which spares the compiler widening each one.
uint64_t DigitValue(char c) {
    return uint64_t{static_cast<unsigned char>(c)} - uint64_t{'0'};
}

// A vertex's number in PlainDecimal's form read straight from the text at p, in one pass over
// its digits: where it ends, with the number as Real gives it in *value; p itself when the text
// there is not of that form, or the number is over 1e9 in size (Real decides those). Whether the
// word ends there is for the caller to see. The text at p must end in a byte that is no digit.
// (Inline, so that the line readers' loops hold it whole: it is most of their work.)
inline const char* ScanPlainNumber(const char* p, float* value) {
    const bool negative = *p == '-';
    const char* q = negative ? p + 1 : p;
    uint64_t d = DigitValue(*q);
    if (d > 9) return p;
    const char* wholeStart = q;
    uint64_t digits = 0;
    do {
        digits = digits * 10 + d;
        d = DigitValue(*++q);
    } while (d < 10);
    size_t count = static_cast<size_t>(q - wholeStart);
    size_t decimals = 0;
    if (*q == '.') {
        d = DigitValue(*++q);
        if (d > 9) return p;
        const char* decimalStart = q;
        do {
            digits = digits * 10 + d;
            d = DigitValue(*++q);
        } while (d < 10);
        decimals = static_cast<size_t>(q - decimalStart);
        count += decimals;
    }
    if (count > 15) return p;
    // Below 2^53: the signed conversion is exact, and the cheaper one.
    const double v = static_cast<double>(static_cast<int64_t>(digits)) / kTens[decimals];
    if (v > 1e9) return p;
    *value = static_cast<float>(negative ? -v : v);
    return q;
}

// The run of digits at p, as Whole reads a word of them: where it ends, with its number (which
// wraps past 19 digits, more than any caller takes) in *value.
const char* ScanDigits(const char* p, uint64_t* value) {
    uint64_t v = 0;
    for (uint64_t d; (d = DigitValue(*p)) < 10; ++p) v = v * 10 + d;
    *value = v;
    return p;
}

// The text, read line by line. A line ends at a '\n', or at the end of the text, and a '\r'
// just before either is left out of the line; lines of blanks only are passed over. The few header
// lines are taken whole (Rest) and split into Words. A vertex or triangle line is read straight
// from the text: the usual one (PlainVertexLine, PlainTriangleLine) at once, together with the
// line end before it, and any other word by word (NextLine, then ReadReals or ReadIndices).
//
// The text is a std::string, so a NUL follows its last byte. That NUL, a '\n' and a '\r' are
// neither blanks, digits nor a point: the loops over those stop at a line's end by themselves.
class Reader {
public:
    explicit Reader(const std::string& text) : at_(text.data()), end_(text.data() + text.size()) {}

    // Moves to the first word of the next line that is not blank; false at the end of the
    // text. What is left of the current line is passed over first.
    bool NextLine() {
        if (inLine_) {
            while (!EndsLine(at_)) ++at_;  // none left once the line is read to its end
            PassLineEnd();
        }
        inLine_ = false;
        while (at_ != end_) {
            ++number_;
            while (IsBlank(*at_)) ++at_;
            if (!EndsLine(at_)) {
                inLine_ = true;
                return true;
            }
            PassLineEnd();
        }
        return false;
    }
    // The number of the current line, from 1; past the last line, the number of lines.
    size_t Number() const { return number_; }

    // The rest of the current line.
    std::string_view Rest() {
        const char* stop = at_;
        while (!EndsLine(stop)) ++stop;
        const std::string_view rest(at_, static_cast<size_t>(stop - at_));
        at_ = stop;
        return rest;
    }

    // The usual vertex line: when the current line is read to its end and the next one holds
    // six plain decimals (ScanPlainNumber's) with a blank between each two and nothing else,
    // ending in '\n' or "\r\n", reads that line at once into values[0 .. 6), as NextLine and
    // ReadReals would, and is true. False, with nothing moved, for any other line.
    bool PlainVertexLine(float* values) {
        const char* p = NextLineStart();
        if (p == nullptr) return false;
        for (int i = 0; i < 6; ++i) {
            if (i > 0 && *p++ != ' ') return false;
            const char* end = ScanPlainNumber(p, &values[i]);
            if (end == p) return false;
            p = end;
        }
        return EndLineAt(p);
    }

    // The usual triangle line, as PlainVertexLine has it: three indices of the group's
    // `vertices`, each of at most 12 digits, read at once into values[0 .. 3).
    bool PlainTriangleLine(uint64_t vertices, uint64_t* values) {
        const char* p = NextLineStart();
        if (p == nullptr) return false;
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && *p++ != ' ') return false;
            const char* end = ScanDigits(p, &values[i]);
            if (end == p || end - p > 12 || values[i] >= vertices) return false;
            p = end;
        }
        return EndLineAt(p);
    }

    // Reads the rest of the current line as a vertex's numbers, as Real reads them, into
    // values[0 .. n): how many words the line has. *bad is the first of those n words that is
    // no number; it is left as it is when all of them are.
    size_t ReadReals(float* values, size_t n, std::string_view* bad) {
        return ReadWords(n, bad, [&](const char* start, size_t i, bool* ok) {
            const char* p = ScanPlainNumber(start, &values[i]);
            if (p == start || !EndsWord(p)) {
                p = WordEnd(p);
                *ok = Real(std::string_view(start, static_cast<size_t>(p - start)), &values[i]);
            }
            return p;
        });
    }

    // Reads the rest of the current line as a triangle's indices, as Whole reads them, each of
    // one of `vertices`, into values[0 .. n): how many words the line has. *bad is the first of
    // those n words that is no such index; it is left as it is when all of them are.
    size_t ReadIndices(uint64_t vertices, uint64_t* values, size_t n, std::string_view* bad) {
        return ReadWords(n, bad, [&](const char* start, size_t i, bool* ok) {
            const char* digitsEnd = ScanDigits(start, &values[i]);
            const char* p = WordEnd(digitsEnd);
            *ok = p == digitsEnd && p - start <= 12 && values[i] < vertices;
            return p;
        });
    }

private:
    // The words of the rest of the current line: read(start, i, &ok) reads the i-th of the
    // first n (ok cleared when it is not what is asked) and gives its end; how many there are,
    // and in *bad the first of the n that was not, when *bad was empty.
    template <class Read>
    size_t ReadWords(size_t n, std::string_view* bad, Read read) {
        const char* p = at_;
        size_t count = 0;
        for (;; ++count) {
            while (IsBlank(*p)) ++p;
            if (EndsLine(p)) break;
            const char* start = p;
            if (count >= n) {
                p = WordEnd(p);
                continue;
            }
            bool ok = true;
            p = read(start, count, &ok);
            if (!ok && bad->empty()) {
                *bad = std::string_view(start, static_cast<size_t>(p - start));
            }
        }
        at_ = p;
        return count;
    }

    // A line ends at its '\n', at the end of the text (the NUL after it), or at a '\r' just
    // before either.
    bool EndsLine(const char* p) const {
        if (static_cast<unsigned char>(*p) > '\r') return false;  // not '\0', '\n' or '\r'
        return *p == '\n' || p == end_ || (*p == '\r' && (p + 1 == end_ || p[1] == '\n'));
    }
    bool EndsWord(const char* p) const { return IsBlank(*p) || EndsLine(p); }
    const char* WordEnd(const char* p) const {
        while (!EndsWord(p)) ++p;
        return p;
    }
    // From a line's end to the start of the next line.
    void PassLineEnd() {
        if (at_ != end_ && *at_ == '\r') ++at_;
        if (at_ != end_) ++at_;
    }
    // The start of the next line, when the current one is read to its end and that end is a
    // '\n' or "\r\n"; nullptr otherwise.
    const char* NextLineStart() const {
        if (!inLine_) return nullptr;
        const char* p = at_;
        if (*p == '\r') ++p;
        return *p == '\n' ? p + 1 : nullptr;
    }
    // When a '\n' or "\r\n" is at p, the line that it ends becomes the current one, read to
    // its end.
    bool EndLineAt(const char* p) {
        if (*p != '\n' && !(*p == '\r' && p[1] == '\n')) return false;
        at_ = p;
        ++number_;
        return true;
    }

    const char* at_;
    const char* end_;
    size_t number_ = 0;
    bool inLine_ = false;  // at_ is within line number_
};

}  // namespace

bool ParseMeshFile(const std::string& text, MeshData* mesh, std::string* error) {
    Reader lines(text);
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lines.Number()) + ": " + why;
        return false;
    };
    Words w;
    if (!lines.NextLine() || (w = Words(lines.Rest())).count != 1 || w[0] != "MSHX1") {
        return fail("not a mesh file (no MSHX1 line)");
    }
    uint64_t groupCount = 0;
    if (!lines.NextLine() || (w = Words(lines.Rest())).count != 2 || w[0] != "GROUPS" ||
        !Whole(w[1], kMaxMeshGroups, &groupCount)) {
        return fail("expected GROUPS n, n up to " + std::to_string(kMaxMeshGroups));
    }
    MeshData result;
    result.groups.resize(static_cast<size_t>(groupCount));
    size_t totalVertices = 0, totalTriangles = 0;
    for (MeshGroup& g : result.groups) {
        for (;;) {
            if (!lines.NextLine()) return fail("the file ends before all its groups");
            const std::string_view line = lines.Rest();
            w = Words(line);
            if (w[0] == "LABEL") {
                // The line starts with its first word: the label is what follows it.
                size_t start = 5;
                while (start < line.size() && IsBlank(line[start])) ++start;
                g.label = std::string(line.substr(start));
                while (!g.label.empty() && IsBlank(g.label.back())) g.label.pop_back();
            } else if (w[0] == "MATERIAL") {
                if (w.count != 4 && w.count != 5) {
                    return fail("expected MATERIAL r g b [glow|glass]");
                }
                for (int i = 0; i < 3; ++i) {
                    if (!Real(w[static_cast<size_t>(i) + 1], &g.color[i]) || g.color[i] < 0 ||
                        g.color[i] > 1) {
                        return fail("a MATERIAL colour is a number from 0 to 1");
                    }
                }
                if (w.count == 5 && w[4] != "glow" && w[4] != "glass") {
                    return fail("a MATERIAL's finish is glow or glass, not '" + std::string(w[4]) +
                                "'");
                }
                g.glow = w.count == 5 && w[4] == "glow";
                g.glass = w.count == 5 && w[4] == "glass";
            } else {
                break;
            }
        }
        uint64_t nv = 0, nt = 0;
        const uint64_t anyCount = 999999999999ull;
        if (w.count != 3 || w[0] != "GEOM" || !Whole(w[1], anyCount, &nv) ||
            !Whole(w[2], anyCount, &nt)) {
            return fail("expected GEOM nv nt");
        }
        if (nv > kMaxMeshVertices - totalVertices || nt > kMaxMeshTriangles - totalTriangles) {
            return fail("more vertices or triangles than a mesh may have");
        }
        totalVertices += static_cast<size_t>(nv);
        totalTriangles += static_cast<size_t>(nt);
        // Any line but the usual one is read word by word, and its words are all counted
        // before its numbers are judged: a line of the wrong length is reported as such.
        std::string_view bad;  // a word is never empty
        g.vertices.reserve(static_cast<size_t>(nv) * 6);
        for (uint64_t i = 0; i < nv; ++i) {
            float v[6];
            if (!lines.PlainVertexLine(v)) {
                if (!lines.NextLine()) return fail("the file ends inside a group's vertices");
                bad = {};
                if (lines.ReadReals(v, 6, &bad) != 6) {
                    return fail("a vertex is six numbers: x y z nx ny nz");
                }
                if (!bad.empty()) {
                    return fail("'" + std::string(bad) + "' is not a number of a vertex");
                }
            }
            g.vertices.insert(g.vertices.end(), v, v + 6);
        }
        g.indices.reserve(static_cast<size_t>(nt) * 3);
        for (uint64_t i = 0; i < nt; ++i) {
            uint64_t t[3];
            if (!lines.PlainTriangleLine(nv, t)) {
                if (!lines.NextLine()) return fail("the file ends inside a group's triangles");
                bad = {};
                if (lines.ReadIndices(nv, t, 3, &bad) != 3) {
                    return fail("a triangle is three vertex indices");
                }
                if (!bad.empty()) {
                    return fail("'" + std::string(bad) + "' is not a vertex of the group");
                }
            }
            const uint32_t triangle[3] = {static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]),
                                          static_cast<uint32_t>(t[2])};
            g.indices.insert(g.indices.end(), triangle, triangle + 3);
        }
    }
    if (lines.NextLine()) return fail("text after the last group");
    *mesh = std::move(result);
    return true;
}

}  // namespace record
