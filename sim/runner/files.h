// Files the runner reads and writes for the user: scenarios, scripts, saves and the files of a
// root it lays out. Failures give the system's reason ("No such file or directory").
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace runner {

const size_t kMiB = size_t{1} << 20;

// The whole file, byte for byte; a folder is no file. A file longer than `limit` bytes is
// refused ("longer than the limit of 16 MiB"), as soon as that is known and without holding
// more than the limit: a regular file by its size, a pipe or device (/dev/zero) when its bytes
// pass the limit. A stop signal (StopRequested) ends the reading, also of a pipe that gives
// nothing: the reason is then "interrupted".
bool ReadFileBytes(const std::string& path, size_t limit, std::string* bytes, std::string* reason);
// The same, with `inspect` shown the bytes read so far after each piece: when it gives false
// (with its reason) the reading stops there and fails with that reason.
using Inspect = std::function<bool(const std::string& soFar, std::string* reason)>;
bool ReadFileBytes(const std::string& path, size_t limit, const Inspect& inspect,
                   std::string* bytes, std::string* reason);

// The whole file as text: its bytes, but a UTF-8 byte order mark in front, as some editors
// write, is not part of the text.
bool ReadWholeFile(const std::string& path, size_t limit, std::string* text, std::string* reason);

// Writes `content` beside the file and renames it into place, so that a failed write (a full
// disk) leaves the old file whole and a reader never sees half a file; a file that may not be
// written is not replaced. On POSIX systems a symbolic link is kept and its file replaced, the
// old file's permissions are kept, and something that exists and is no regular file
// (/dev/null, a pipe) is written in place. A stop signal ends a write that waits (a full pipe),
// with the reason EINTR gives.
// With `failHalfWay` (a test's fault injector asked for it) the write stops after half of the
// content as a full disk would stop it, and fails with "No space left on device".
bool WriteWholeFile(const std::string& path, const std::string& content, std::string* reason,
                    bool failHalfWay = false);

// Whether the two names are one file that exists (the same file, however spelled: another
// relative form, letter case where the system ignores it, a link).
bool SameFile(const std::string& a, const std::string& b);

// The refusal of an output that is an input: "--record x.scn is the scenario x.scn: ...".
std::string OutputOverInput(const std::string& option, const std::string& output,
                            const std::string& kind, const std::string& input);

}  // namespace runner
