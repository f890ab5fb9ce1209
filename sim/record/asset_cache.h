// The mesh and wave records of a run, made once and shared by every recorder that watches it:
// a live world starts a recording for each page that opens, and none of them reads and parses
// a file that another has already turned into its record. One thread only (the world's).
#pragma once

#include <map>
#include <string>

namespace record {

struct AssetCache {
    // A file's record as the encoder takes it (docs/recording.md), by mesh name or wave file;
    // empty when the file could not be read, so that it is not tried again.
    std::map<std::string, std::string> meshes, waves;
};

}  // namespace record
