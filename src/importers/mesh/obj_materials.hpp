// OBJ material libraries: the MTL parser, the file reference of a texture statement after its
// options, the material names the faces use, and the rule by which the staging accepts a library
// that lies in a model folder's sibling ("materials", "source", ...).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importers/mesh/obj_files.hpp"
#include "importers/mesh/obj_records.hpp"

namespace Tessaria::OBJLoader {

// A material library is read up to this size; a larger one is a limit error.
inline constexpr std::int64_t maxMaterialLibraryBytes = 33'554'432;

// The materials of an MTL file below `root`, by name; empty when it cannot be read. Records the
// file. Throws GLTFPackageResources::ResourceLimit for a file over maxMaterialLibraryBytes.
MaterialTable parseMTL(const std::filesystem::path& file, const ModelRoot& root);

// The file reference of a texture statement (keyword first, comment already cut off): the text
// after the keyword, blanks and tabs trimmed, split at every blank or tab; options ("-s 1 1 1",
// "-clamp on", ...) are skipped with their values, and the first other piece starts the
// reference, joined with single blanks. When options take every piece, the whole text. None when
// nothing follows the keyword.
std::optional<std::string> textureMapPath(std::string_view statement, std::string_view keyword);

// The distinct material names of the faces, in order of first use.
std::vector<std::string> usedMaterialNames(const OBJRawModel& model);

// Whether a library reference of the OBJ, resolved from the OBJ's folder with links resolved, is an
// .mtl regular file below `candidateRoot` whose first folder there is "materials", "material",
// "source", "models" or "meshes".
bool materialLibraryInsideModelFolder(std::string_view reference,
                                      const std::filesystem::path& objFile,
                                      const std::filesystem::path& candidateRoot);

}  // namespace Tessaria::OBJLoader
