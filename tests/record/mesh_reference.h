// The mesh reader as it was before it read straight from the text: the reference that
// record::ParseMeshFile must agree with on every input, result for result and error for error.
#pragma once

#include <string>

#include "sim/record/mesh_file.h"

namespace mesh_reference {

bool ParseMeshFile(const std::string& text, record::MeshData* mesh, std::string* error);

}  // namespace mesh_reference
