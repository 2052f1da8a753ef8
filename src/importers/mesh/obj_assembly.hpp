// The OBJ reader's public face: an OBJ file with its material libraries and images becomes
// coloured triangle sets for the conversion (one textured record per material with an image, one
// flat-coloured record per quantised colour, all flat records sharing the model's one vertex list)
// or one bare triangle soup. Everything the reader reads lies below one root folder: the staging
// folder of a staged bundle, else the OBJ's own folder, unless the caller names another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/import_types.hpp"
#include "importers/mesh/obj_files.hpp"
#include "importers/mesh/obj_records.hpp"
#include "importers/mesh/obj_textures.hpp"

namespace Tessaria::OBJLoader {

// The largest OBJ text the reader takes; a larger file is a limit error.
inline constexpr std::int64_t maxOBJBytes = 134'217'728;

// One part the fallback reader found, with the name of the material the file gives it (empty
// for none).
struct SceneFallbackPart {
  GLBLoader::PrimitiveSoup primitive;
  std::string material;
};

// A reader that the OBJ reader falls back on when its own parser yields no geometry: it gets the
// OBJ's bytes (never a path, so it opens no file) and returns what it could read, or nothing. The
// OBJ reader colours each part from the material of that name in the file's own libraries (as
// its parser read them): the average colour of the material's map_Kd image, else its Kd, else
// white. The scene layer installs one; without it the fallback finds nothing.
using SceneFallbackReader = std::vector<SceneFallbackPart> (*)(std::span<const std::uint8_t>);
void setSceneFallbackReader(SceneFallbackReader reader) noexcept;
SceneFallbackReader sceneFallbackReader() noexcept;

// The primitives of an OBJ file, read below defaultReadRoot(objFile) or below `root`. Falls back on
// the scene fallback reader when the file yields none. Throws OBJLoaderError (noGeometryFound),
// GLTFPackageResources::ResourceLimit for an OBJ over maxOBJBytes (or too many libraries), and
// CancellationError.
std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& objFile);
std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& objFile,
                                                     const std::filesystem::path& root);

// All primitives joined into one soup, indices re-based, no colours. Throws OBJLoaderError
// (noTrianglesFound) when no triangle results, and the errors of loadPrimitives.
SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& objFile);
SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& objFile,
                                                const std::filesystem::path& root);

// The reader's own assembly; none when the file cannot be read or yields no primitive.
std::optional<std::vector<GLBLoader::PrimitiveSoup>> assemble(const std::filesystem::path& objFile,
                                                              const ModelRoot& root);

// The colour of a part the fallback reader found, by its material's name among `materials`: the
// average colour of the material's map_Kd image when it decodes, else its Kd, else white.
ColorRGBA sceneFallbackColor(const MaterialTable& materials, std::string_view name,
                             const std::filesystem::path& objFolder, ImageCache& images);

// The decoded image of a material's map_Kd (resolved against its library's folder, else the OBJ's
// folder); null without a material, without a texture, or when it does not decode.
std::shared_ptr<const Image> loadMaterialTexture(const OBJMaterial* material,
                                                 const std::filesystem::path& objFolder,
                                                 ImageCache& images);

}  // namespace Tessaria::OBJLoader
