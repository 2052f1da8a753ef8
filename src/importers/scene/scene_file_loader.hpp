// Alembic, Blender, 3DS and Collada files read through the import bridge: the file is read whole
// (at most 128 MiB), checked against what its extension claims (the Ogawa magic, the Blender
// header, the 3DS main chunk, a bounded Collada document without declarations), imported from
// memory by the bridge, and every mesh with triangles becomes a coloured, textured record.
// Textures that the scene names are looked up inside the model's folder only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/import_types.hpp"
#include "importers/bridge/scene_bridge.h"
#include "platform/error.hpp"

namespace Tessaria {

class ImportTextureDecoder;

namespace GLTFPackageResources {
class Package;
}

namespace SceneFileLoader {

// Limits of one import.
inline constexpr std::int64_t maxFileBytes = 134'217'728;
inline constexpr std::size_t maxInflatedBlenderBytes = 134'217'728;
inline constexpr std::int64_t maxColladaDepth = 128;
inline constexpr std::int64_t maxColladaElements = 1'000'000;
inline constexpr std::int64_t maxColladaCount = 16'000'000;
inline constexpr std::uint32_t maxVertices = 4'000'000;
inline constexpr std::uint32_t maxFaces = 4'000'000;
inline constexpr std::int64_t maxEmbeddedTextureBytes = 33'554'432;

// The file cannot be imported as a polygon mesh; shown as "convert.sceneUnsupported" with the
// format's name.
class Unsupported : public Error {
 public:
  explicit Unsupported(std::string format)
      : Error("convert.sceneUnsupported", {format}), format_(std::move(format)) {}
  const std::string& format() const noexcept { return format_; }

 private:
  std::string format_;
};

// One record per mesh with triangles, in mesh order: its positions, triangle indices, material
// colour, vertex colours, texture coordinates (u, 1 − v) and decoded diffuse texture. Throws
// Unsupported, GLTFPackageResources::ResourceLimit, ImportTextureDecoder::Limit, the errors of
// opening and reading the file, and CancellationError.
std::vector<USDLoader::PrimitiveSoup> load(const std::filesystem::path& url);

// The format name of an extension (lower case) before the file is read: "Alembic (Ogawa)" for
// "abc", else the extension in upper case.
std::string formatName(std::string_view extension);

// The check of the file's bytes against its extension (lower case), which may replace them (a
// gzip-compressed Blender file is inflated); returns the format name for later messages. Throws
// Unsupported, and ResourceLimit for an inflated Blender file over 128 MiB or Collada budgets.
std::string checkSceneBytes(std::string_view extension, std::vector<std::uint8_t>& bytes);

// Checks the Collada document: well-formed, root "COLLADA" (any prefix), no entity, element or
// attribute-list declaration (Unsupported), nesting, element and "count" budgets (ResourceLimit).
void validateCollada(std::string_view bytes, const std::string& format);

// The material's texture: its embedded bytes, else its path looked up beside the model; decoded
// premultiplied. None when there is none or it cannot be found or decoded; throws
// ImportTextureDecoder::Limit.
std::optional<USDLoader::TextureImage> loadMaterialTexture(
    const SceneBridgeMaterial& material, const GLTFPackageResources::Package& package,
    ImportTextureDecoder& decoder, std::string_view extension);

// A scene's texture path as a relative URI beneath the model's folder ("\" read as "/"; "%", "#"
// and "?" escaped; a Blender "//" prefix dropped), for GLTFPackageResources::pathComponents.
std::string texturePathURI(std::string_view texturePath, std::string_view extension);

// The colour, or Unsupported when a component is infinite or not a number.
ColorRGBA validatedColor(const std::string& format, float r, float g, float b, float a);

// Whether the bytes begin with the text's bytes (an empty text is a prefix of everything).
bool dataHasTextPrefix(std::string_view text, std::span<const std::uint8_t> bytes) noexcept;

}  // namespace SceneFileLoader
}  // namespace Tessaria
