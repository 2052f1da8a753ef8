// 3MF packages (a ZIP of XML parts, with the production extension's cross-part references) as one
// coloured triangle record per emitted triangle, or as one bare triangle soup. The package layer
// (ZIP limits, entry table, part paths, the root part through the relationships, the namespace-
// aware part trees, required extensions, length units) sits beside the model layer (base
// materials, objects, meshes, components, build items, transforms).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import_types.hpp"
#include "core/matrix4.hpp"
#include "importers/mesh/xml_node_store.hpp"
#include "platform/error.hpp"

namespace Tessaria::ThreeMFLoader {

// The namespace of the production extension, the one extension a model may require.
inline constexpr std::string_view productionNamespace =
    "http://schemas.microsoft.com/3dmanufacturing/production/2015/06";

// Limits of one import beyond the ZIP reader's; exceeding one throws
// BoundedImportZIP::ArchiveLimit.
inline constexpr std::size_t maxObjectDepth = 512;
inline constexpr std::int64_t maxResolutions = 1'048'576;
inline constexpr std::size_t maxTriangles = 466'033;
// Kept elements of one part: far more than the triangle cap lets a part use.
inline constexpr std::size_t maxPartElements = 4'194'304;

class ThreeMFLoaderError : public Error {
 public:
  enum class Case : std::uint8_t {
    invalidPackage,
    missingReference,
    missingModelPart,
    invalidModelXML,
    unsupportedRequiredExtension,
    noTrianglesFound,
  };

  explicit ThreeMFLoaderError(Case errorCase) : Error(keyOf(errorCase)), case_(errorCase) {}
  Case errorCase() const noexcept { return case_; }
  static const char* keyOf(Case errorCase) noexcept;

 private:
  Case case_;
};

// A mesh triangle with what its colour is looked up by (p2 and p3 colour nothing here: a
// triangle takes one colour, the one of p1).
struct Triangle {
  std::int64_t v1 = 0;
  std::int64_t v2 = 0;
  std::int64_t v3 = 0;
  std::optional<std::int64_t> propertyID;
  std::optional<std::int64_t> p1;
};

struct MeshResource {
  std::vector<Vec3f> vertices;
  std::vector<Triangle> triangles;
};

// A build item or a component.
struct ObjectReference {
  std::int64_t objectID = 0;
  // The normalised path of the part holding the object; absent: the part the reference is in.
  std::optional<std::string> partPath;
  Matrix4f transform = identityMatrix4f;
};

struct ObjectResource {
  std::int64_t id = 0;
  std::string type = "model";
  std::optional<std::string> name;
  std::optional<std::int64_t> propertyID;
  std::optional<std::int64_t> propertyIndex;
  std::optional<MeshResource> mesh;
  std::vector<ObjectReference> components;
};

struct Resources {
  std::map<std::int64_t, std::vector<ColorRGBA>> baseMaterials;
  std::map<std::int64_t, ObjectResource> objects;
};

struct ModelDocument {
  Resources resources;
  std::vector<ObjectReference> buildItems;
  std::string unit = "millimeter";
};

// One record per placed mesh: three corners a triangle (indices 3t, 3t + 1, 3t + 2) and each
// triangle's colour (see FacetRecord). Throws ThreeMFLoaderError, the ZIP reader's InvalidArchive
// and ArchiveLimit, Error for an unreadable file, and CancellationError.
std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& url);
SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url);

// "/" and the pieces of the path (a leading "/" dropped), each percent-decoded (kept as written
// when that fails); throws invalidPackage for an empty piece, ".", "..", or a piece holding "/" or
// "\" after decoding.
std::string normalizePartPath(std::string_view path);

// The part's element tree with namespace processing: elements of another namespace than the
// root's are dropped with their subtrees; "item" and "component" keep the production path as
// their extra text. Throws unsupportedRequiredExtension, invalidModelXML and ArchiveLimit.
XMLNodeStore parseXMLTree(std::string_view bytes);

// The raw "Target" of the first relationship whose type contains "/3dmodel"; none for anything
// else, a document that does not parse included.
std::optional<std::string> modelTargetFromRelationships(std::string_view bytes);

// The model part's document; `root` is true only for the root part. Throws ThreeMFLoaderError.
ModelDocument parseModelPart(std::string_view bytes, bool root);

// The text of a "transform" attribute: twelve finite numbers in the row-vector convention.
std::optional<Matrix4f> parseTransform(std::string_view text);

// A "displaycolor" value ("#RRGGBB" or "#RRGGBBAA"), else defaultImportColor.
ColorRGBA displayColor(std::optional<std::string_view> text);

// Millimetres per unit, for the units of the table.
std::optional<float> unitScale(std::string_view unit) noexcept;

}  // namespace Tessaria::ThreeMFLoader
