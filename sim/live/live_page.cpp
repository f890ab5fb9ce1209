#include "sim/live/live_page.h"

#include <cstring>

#include "sim/record/page.h"

namespace live {

namespace {

// Where the replay page takes its recording, the live page names its socket; and the page may
// connect to its own server, to nothing else.
const char kLiveSource[] =
    "<script id=\"kestrex-live\" type=\"application/json\">{\"socket\":\"/live\"}</script>";
const char kNoConnections[] = "connect-src 'none'";
const char kOwnServer[] = "connect-src 'self'";

}  // namespace

bool MakeLivePage(const std::string& viewer, std::string* page, std::string* error) {
    const size_t marker = record::RecordingMarkerAt(viewer);
    const size_t policy = viewer.find(kNoConnections);
    if (marker == std::string::npos || policy == std::string::npos) {
        *error =
            "not the replay page this program was built with (no recording marker or "
            "content policy)";
        return false;
    }
    std::string html = viewer;
    html.replace(marker, std::strlen(record::kRecordingMarker), kLiveSource);
    html.replace(html.find(kNoConnections), std::strlen(kNoConnections), kOwnServer);
    *page = html;
    return true;
}

}  // namespace live
