#include "sim/record/mesh_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace record {

namespace {

class Lines {
public:
    explicit Lines(const std::string& text) : text_(text) {}
    // The next line that is not blank, without its line end; false at the end of the text.
    bool Next(std::string* line) {
        while (at_ < text_.size()) {
            size_t end = text_.find('\n', at_);
            if (end == std::string::npos) end = text_.size();
            *line = text_.substr(at_, end - at_);
            at_ = end + 1;
            ++number_;
            if (!line->empty() && line->back() == '\r') line->pop_back();
            if (line->find_first_not_of(" \t") != std::string::npos) return true;
        }
        return false;
    }
    size_t Number() const { return number_; }

private:
    const std::string& text_;
    size_t at_ = 0;
    size_t number_ = 0;
};

// The words of a line, split at blanks and tabs.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool Whole(const std::string& word, uint64_t limit, uint64_t* value) {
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

bool Real(const std::string& word, float* value) {
    if (word.empty() || word.size() > 40) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size() || errno == ERANGE || !std::isfinite(v) ||
        std::fabs(v) > 1e9) {
        return false;
    }
    // Hexadecimal numbers, infinities and NaN are not a mesh's.
    for (char c : word) {
        if (c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I') return false;
    }
    *value = static_cast<float>(v);
    return true;
}

}  // namespace

bool ParseMeshFile(const std::string& text, MeshData* mesh, std::string* error) {
    Lines lines(text);
    std::string line;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lines.Number()) + ": " + why;
        return false;
    };
    if (!lines.Next(&line) || Words(line) != std::vector<std::string>{"MSHX1"}) {
        return fail("not a mesh file (no MSHX1 line)");
    }
    uint64_t groupCount = 0;
    std::vector<std::string> w;
    if (!lines.Next(&line) || (w = Words(line)).size() != 2 || w[0] != "GROUPS" ||
        !Whole(w[1], kMaxMeshGroups, &groupCount)) {
        return fail("expected GROUPS n, n up to " + std::to_string(kMaxMeshGroups));
    }
    MeshData result;
    result.groups.resize(static_cast<size_t>(groupCount));
    size_t totalVertices = 0, totalTriangles = 0;
    for (MeshGroup& g : result.groups) {
        for (;;) {
            if (!lines.Next(&line)) return fail("the file ends before all its groups");
            w = Words(line);
            if (w[0] == "LABEL") {
                const size_t at = line.find("LABEL") + 5;
                const size_t start = line.find_first_not_of(" \t", at);
                g.label = start == std::string::npos ? std::string() : line.substr(start);
                while (!g.label.empty() && (g.label.back() == ' ' || g.label.back() == '\t')) {
                    g.label.pop_back();
                }
            } else if (w[0] == "MATERIAL") {
                if (w.size() != 4 && w.size() != 5) {
                    return fail("expected MATERIAL r g b [glow|glass]");
                }
                for (int i = 0; i < 3; ++i) {
                    if (!Real(w[static_cast<size_t>(i) + 1], &g.color[i]) || g.color[i] < 0 ||
                        g.color[i] > 1) {
                        return fail("a MATERIAL colour is a number from 0 to 1");
                    }
                }
                if (w.size() == 5 && w[4] != "glow" && w[4] != "glass") {
                    return fail("a MATERIAL's finish is glow or glass, not '" + w[4] + "'");
                }
                g.glow = w.size() == 5 && w[4] == "glow";
                g.glass = w.size() == 5 && w[4] == "glass";
            } else {
                break;
            }
        }
        uint64_t nv = 0, nt = 0;
        const uint64_t anyCount = 999999999999ull;
        if (w.size() != 3 || w[0] != "GEOM" || !Whole(w[1], anyCount, &nv) ||
            !Whole(w[2], anyCount, &nt)) {
            return fail("expected GEOM nv nt");
        }
        if (nv > kMaxMeshVertices - totalVertices || nt > kMaxMeshTriangles - totalTriangles) {
            return fail("more vertices or triangles than a mesh may have");
        }
        totalVertices += static_cast<size_t>(nv);
        totalTriangles += static_cast<size_t>(nt);
        g.vertices.reserve(static_cast<size_t>(nv) * 6);
        for (uint64_t i = 0; i < nv; ++i) {
            if (!lines.Next(&line)) return fail("the file ends inside a group's vertices");
            w = Words(line);
            if (w.size() != 6) return fail("a vertex is six numbers: x y z nx ny nz");
            for (const std::string& word : w) {
                float v;
                if (!Real(word, &v)) return fail("'" + word + "' is not a number of a vertex");
                g.vertices.push_back(v);
            }
        }
        g.indices.reserve(static_cast<size_t>(nt) * 3);
        for (uint64_t i = 0; i < nt; ++i) {
            if (!lines.Next(&line)) return fail("the file ends inside a group's triangles");
            w = Words(line);
            if (w.size() != 3) return fail("a triangle is three vertex indices");
            for (const std::string& word : w) {
                uint64_t index = 0;
                if (nv == 0 || !Whole(word, nv - 1, &index)) {
                    return fail("'" + word + "' is not a vertex of the group");
                }
                g.indices.push_back(static_cast<uint32_t>(index));
            }
        }
    }
    if (lines.Next(&line)) return fail("text after the last group");
    *mesh = std::move(result);
    return true;
}

}  // namespace record
