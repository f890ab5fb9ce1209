// Texts the crew quotes to the user about the astronaut add-on.
#pragma once

#include <cstddef>

// Where users get the astronaut add-on (a build setting).
const char* UmmuDownloadAddress();
// "Misc error with UMMU See <address> to install it again", cut to the buffer.
void WriteMiscUmmuError(char* buffer, size_t size);
