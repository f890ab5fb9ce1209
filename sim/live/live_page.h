// The page kestrex-sim serve serves: the replay page, live.
#pragma once

#include <string>

namespace live {

// The replay page (viewer.html) told to read the world from its server's socket /live instead
// of an embedded recording, and allowed to connect to its own server. False with the reason
// when the viewer is not the page it expects.
bool MakeLivePage(const std::string& viewer, std::string* page, std::string* error);

}  // namespace live
