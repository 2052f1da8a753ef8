// The USD and platform scene reader: USD files and every other scene the platform's scene reader
// opens become coloured triangle sets. The node tree is walked in world space; each polygonal
// element of each node's geometry becomes one soup (all soups of a geometry share its positions),
// its colour, texture and specular-glossiness description taken from the element's material.
// Blender, 3DS and Alembic files, and Collada files the scene reader cannot open, are read by
// SceneFileLoader::load instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/import_types.hpp"
#include "importers/scene/usd_materials.hpp"
#include "platform/error.hpp"
#include "importers/scene_model/scene_model.hpp"

namespace Tessaria::USDLoader {

// The base colour of every element whose material gives no colour.
inline constexpr ColorRGBA defaultBaseColor = defaultImportColor;

// A failure of the reader. Its key and arguments are its description: unsupportedGeometry
// carries its detail as a text of its own ("usd.error.onlyPolygonal", or the description of
// another failure), the other cases carry nothing.
class USDLoaderError : public Error {
 public:
  enum class Case { unsupportedGeometry, sceneLoadFailed, missingVertexSource, noTrianglesFound };

  // One of the cases without a detail (not unsupportedGeometry).
  explicit USDLoaderError(Case which);
  static USDLoaderError unsupportedGeometry(LocalizedArgument detail);

  Case which() const noexcept { return which_; }
  // The detail of unsupportedGeometry; empty for the other cases.
  const LocalizedArgument& detail() const noexcept { return detail_; }
  // The description as a text to word where it is shown.
  LocalizedArgument errorDescription() const;

 private:
  USDLoaderError(Case which, LocalizedArgument detail);

  Case which_;
  LocalizedArgument detail_;
};

// Each material read once per load, by object identity.
using MaterialCache = std::unordered_map<const PlatformScene::Material*, MaterialVisual>;

// The bytes that the soups of one load may hold together: every soup keeps its own indices,
// vertex colours, texture coordinates and textures, so a geometry of many elements that share a
// textured material holds as many copies; a shared position list counts once.
inline constexpr std::int64_t maxSoupBytes = 1'073'741'824;

// What one load gathers.
struct LoadState {
  std::vector<PrimitiveSoup> soups;
  // What the soups may still take of maxSoupBytes.
  std::int64_t remainingSoupBytes = maxSoupBytes;
  // One description per geometry that failed.
  std::vector<LocalizedArgument> failures;
  MaterialCache materials;
  TextureCache textures;
};

// The soups of the scene at `url`. Throws USDLoaderError, CancellationError (checked before a
// Collada file goes to SceneFileLoader::load), the budgets of the scene reader and whatever
// SceneFileLoader::load throws.
std::vector<PrimitiveSoup> loadPrimitives(const std::filesystem::path& url);

// The readers loadPrimitives goes to.
struct Readers {
  // Throws PlatformSceneOpenFailed when the scene cannot be opened.
  std::function<PlatformScene::Scene(const std::filesystem::path&)> openScene;
  std::function<std::vector<PrimitiveSoup>(const std::filesystem::path&)> loadSceneFile;
};
// loadPrimitives over other readers.
std::vector<PrimitiveSoup> loadPrimitives(const std::filesystem::path& url, const Readers& readers);

// The walk's step for one node (its transform to world space given): the soups of its geometry,
// or the geometry's failure recorded.
void visitNode(const PlatformScene::Node& node, const PlatformScene::Matrix4f& worldTransform,
               LoadState& state);

// The soups of one geometry with its positions moved to world space by `worldTransform` (x, y
// and z of M · (x, y, z, 1), undivided). Throws USDLoaderError (missingVertexSource,
// unsupportedGeometry), and GLTFPackageResources::ResourceLimit when the soups would take more
// than `remainingBytes` (which they are charged to) before they are made.
std::vector<PrimitiveSoup> appendGeometry(const PlatformScene::Geometry& geometry,
                                          MaterialCache& materials, TextureCache& textures,
                                          const PlatformScene::Matrix4f& worldTransform,
                                          std::int64_t* remainingBytes = nullptr);

// One position per vector from components 0 to 2; empty for fewer than 3 components per vector,
// a count below 1, a negative offset or stride. Components outside the data read as 0.
std::vector<Vec3f> readPositions(const PlatformScene::GeometrySource& source);

// The element's index buffer, unsigned little-endian of 1, 2 or 4 bytes: primitiveCount × 3
// indices for triangles, primitiveCount + 2 for a strip, all of them otherwise; empty for another
// width or data too short for that count.
std::vector<std::int64_t> readElementIndices(const PlatformScene::GeometryElement& element);

// Three indices per triangle of a triangle, strip or polygon element (polygons as fans, laid out
// uniformly or counted). Throws USDLoaderError::unsupportedGeometry for any other type.
std::vector<std::int64_t> triangleIndices(const PlatformScene::GeometryElement& element);

}  // namespace Tessaria::USDLoader
