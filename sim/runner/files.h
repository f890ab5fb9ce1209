// Files the runner reads and writes for the user: scenarios, scripts, saves and the files of a
// root it lays out. Failures give the system's reason ("No such file or directory").
#pragma once

#include <string>

namespace runner {

// The whole file, byte for byte; a folder is no file.
bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* reason);

// The whole file as text: its bytes, but a UTF-8 byte order mark in front, as some editors
// write, is not part of the text.
bool ReadWholeFile(const std::string& path, std::string* text, std::string* reason);

// Writes `content` beside the file and renames it into place, so that a failed write (a full
// disk) leaves the old file whole and a reader never sees half a file; a file that may not be
// written is not replaced. On POSIX systems a symbolic link is kept and its file replaced, the
// old file's permissions are kept, and something that exists and is no regular file
// (/dev/null, a pipe) is written in place.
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
