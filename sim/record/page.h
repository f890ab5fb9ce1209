// The replay page: the bundled viewer (web/, built into the program's assets) with a recording
// embedded, one HTML file that needs nothing else.
#pragma once

#include <string>

namespace record {

// Where the viewer's page takes its recording: the marker in the template that the recording's
// script element replaces.
const char kRecordingMarker[] = "<!--KESTREX-RECORDING-->";

// Where `viewer` holds the marker; npos unless it holds it exactly once.
size_t RecordingMarkerAt(const std::string& viewer);

std::string Base64(const std::string& bytes);

// The page: `viewer` (the template) with the marker replaced by the recording, base64-encoded in
// a script element of id "kestrex-recording". False with the reason when the template does not
// hold the marker exactly once.
bool MakePage(const std::string& viewer, const std::string& recording, std::string* page,
              std::string* error);

}  // namespace record
