// File names that differ between the systems the host runs on.
#pragma once

namespace sim {

#if defined(_WIN32)
// Loadable modules and plugins.
inline constexpr char kModuleSuffix[] = ".dll";
// The astronaut add-on's installation mark "Modules\UMmu.dll" is a file of its own in a root, so
// the stand-in's module takes another name here (as KESTREX_UMMU_MODULE_NAME in CMake).
inline constexpr char kUmmuModuleName[] = "UMmuStandin";
#else
inline constexpr char kModuleSuffix[] = ".so";
inline constexpr char kUmmuModuleName[] = "UMmu";
#endif

}  // namespace sim
