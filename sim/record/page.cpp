/*
 * Builds the replay page: MakePage cuts the template at its single marker and joins the halves
 * around a script element that holds the recording as Base64 text.
 */
#include "sim/record/page.h"

namespace record {

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each 3 bytes, or what is left of them, become 4 characters: 4 bytes give (4 + 2) / 3 * 4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // By way of unsigned char, so that a byte from 0x80 up does not widen to a negative number and
    // spill ones into the other bytes.
    auto at = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte over: "M" (77) gives 19 and 16, so "TQ==".
    if (i + 1 == bytes.size()) {
        const unsigned v = at(i) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = at(i) << 16 | at(i + 1) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

size_t RecordingMarkerAt(const std::string& viewer) {
    const size_t at = viewer.find(kRecordingMarker);
    if (at == std::string::npos || viewer.find(kRecordingMarker, at + 1) != std::string::npos) {
        return std::string::npos;
    }
    return at;
}

bool MakePage(const std::string& viewer, const std::string& recording, std::string* page,
              std::string* error) {
    const size_t at = RecordingMarkerAt(viewer);
    // On failure `*page` is left as it was.
    if (at == std::string::npos) {
        *error = "the viewer template must hold the recording marker exactly once";
        return false;
    }
    const std::string marker = kRecordingMarker;
    *page = viewer.substr(0, at);
    *page += "<script id=\"kestrex-recording\" type=\"application/octet-stream\">";
    *page += Base64(recording);
    *page += "</script>";
    *page += viewer.substr(at + marker.size());
    return true;
}

}  // namespace record
