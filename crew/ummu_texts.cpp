/*
 * Supplies the add-on's download address, fixed when the module is built, and formats the error
 * text quoting it.
 */
#include "crew/ummu_texts.h"

#include <cstdio>

// KESTREX_UMMU_DOWNLOAD_ADDRESS comes from the build (crew/CMakeLists.txt).

const char* UmmuDownloadAddress() {
    return KESTREX_UMMU_DOWNLOAD_ADDRESS;
}

void WriteMiscUmmuError(char* buffer, size_t size) {
    std::snprintf(buffer, size, "Misc error with UMMU See %s to install it again",
                  UmmuDownloadAddress());
}
