// kestrex-sim new NAME DIR: a vessel module project to start from, built against the installed
// package and tested with kestrex-sim out of the box.
#pragma once

#include <iosfwd>
#include <string>

namespace runner {

// Whether NAME can name a vessel class, its module and its files: an ASCII letter, then letters,
// digits or '_', at most 32 characters in all.
bool ValidModuleName(const std::string& name);

// Writes the project into `dir` (made when missing; refused when it holds anything) from the
// template in `templateDir`, NAME in place of @NAME@. False with the reason on `err`.
bool WriteNewProject(const std::string& name, const std::string& dir,
                     const std::string& templateDir, std::ostream& err);

}  // namespace runner
