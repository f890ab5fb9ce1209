// A crash inside a vessel module or plugin (a fatal signal, an exception that nothing catches,
// on Windows an unhandled exception) reported on standard error before the process ends as it
// would have ended anyway:
//
//   kestrex-sim: crash in vessel C1 (class Crasher), callback clbkConsumeBufferedKey, at 0.100 s:
//   signal 11, Segmentation fault
//
// A crash outside any callback says "crash in the host" instead.
#pragma once

#include <string>

namespace sim {

// The text a report begins with, before the context.
inline constexpr char kCrashReportPrefix[] = "kestrex-sim: crash in ";

// Installs the handlers, once per process; later calls do nothing.
void ReportModuleCrashes();

// Where the process is now: "vessel C1 (class Crasher), callback clbkPostStep, at 0.100 s", or
// "the host, at 0.100 s" outside any callback.
std::string DescribeCrashContext();

}  // namespace sim
