// The entry points a vessel module exports, by these plain names.
#pragma once

#include "types.h"

class VESSEL;

#if defined(_WIN32)
#define DLLEXPORT __declspec(dllexport)
#else
#define DLLEXPORT __attribute__((visibility("default")))
#endif

extern "C" {
typedef VESSEL* (*OvcInitFn)(OBJHANDLE hvessel, int flightmodel);
typedef void (*OvcExitFn)(VESSEL* vessel);
typedef int (*ModuleVersionFn)();
}

#define OVC_INIT_NAME "ovcInit"
#define OVC_EXIT_NAME "ovcExit"
#define MODULE_VERSION_NAME "GetModuleVersion"
