// The FBX reader: binary files (7.x with 32- or 64-bit record offsets, zlib arrays, 6.x files
// upgraded to the 7.x layout) and ASCII files read into the same node tree, within byte, node,
// depth and mesh budgets into coloured, textured triangle sets in world space, or into one flat
// triangle soup.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/import_types.hpp"
#include "core/matrix4.hpp"
#include "platform/error.hpp"

namespace Tessaria::FBXLoader {

// The limits of one import; every caller passes the defaults.
struct ImportLimits {
  std::int64_t fileBytes = 134'217'728;    // files with the binary magic (and any file at all)
  std::int64_t asciiBytes = 33'554'432;    // files without it
  std::int64_t arrayBytes = 67'108'864;    // one array or string
  std::int64_t parserBytes = 201'326'592;  // estimate of the decoded tree
  std::int64_t meshBytes = 268'435'456;    // estimate of the geometry and decoded textures
  std::int64_t nodes = 100'000;            // binary records or ASCII "Geometry:" blocks
  std::int64_t depth = 64;                 // record nesting, ASCII braces, model parent chains
};

// A fault of an FBX file; the key is "fbx.error.<case>", `corruptBinary` with its detail as the
// argument. Limits are GLTFPackageResources::ResourceLimit ("convert.modelResourceLimit").
class FBXLoaderError : public Error {
 public:
  enum class Case { corruptBinary, notFBX, unsupportedFMX, noMeshData, compressedArrayFailed };
  explicit FBXLoaderError(Case which, std::string detail = {});
  Case which() const noexcept { return which_; }

 private:
  Case which_;
};

[[noreturn]] void throwCorrupt(std::string detail);
[[noreturn]] void throwImportLimit();

// The bookkeeping of one import: every stage charges it before it allocates; it only decreases.
class Budget {
 public:
  explicit Budget(const ImportLimits& limits) noexcept
      : limits(limits),
        parserBytes(limits.parserBytes),
        meshBytes(limits.meshBytes),
        nodes(limits.nodes) {}

  // Takes count × stride parser bytes, or throws the limit error and changes nothing.
  void chargeParser(std::int64_t count, std::int64_t stride);
  // Admits one node at `depth` (top level 1): one node and 256 parser bytes.
  void enterNode(std::int64_t depth);
  // Takes `bytes` from the mesh budget, or throws the limit error and changes nothing.
  void chargeMesh(std::int64_t bytes);

  const ImportLimits limits;
  std::int64_t parserBytes;
  std::int64_t meshBytes;
  std::int64_t nodes;
};

// One property value; scalars are one-element arrays. `std::monostate` stands for the ignored
// kinds (booleans, 16-bit integers, raw bytes, boolean arrays).
using Property = std::variant<std::monostate, std::vector<double>, std::vector<float>,
                              std::vector<std::int32_t>, std::vector<std::int64_t>, std::string>;

struct Node {
  std::string name;
  std::vector<Property> properties;
  std::vector<Node> children;

  bool operator==(const Node&) const = default;
};

// "Kaydara FBX Binary  " then 00 1A 00.
std::span<const std::uint8_t> binaryMagic() noexcept;
bool hasBinaryMagic(std::span<const std::uint8_t> bytes) noexcept;
bool looksLikeASCIIFBX(std::string_view text) noexcept;
// The binary magic, or a first 4,096 bytes that are strict UTF-8 and look like ASCII FBX.
bool containsFBXData(std::span<const std::uint8_t> bytes) noexcept;

// Reads a regular file whole within `byteLimit` (and `textLimit` when it lacks the binary magic
// and `binaryOnly` is false). Throws notFBX for anything but a regular file, the limit error,
// and PosixError.
std::vector<std::uint8_t> readBoundedFile(const std::filesystem::path& file, std::int64_t byteLimit,
                                          std::int64_t textLimit, bool binaryOnly);

// --- Binary records ---------------------------------------------------------------------------

struct BinaryTree {
  std::uint32_t version = 0;
  std::vector<Node> nodes;
};
// Reads the records, then inflates their zlib arrays over the conversion's workers; a damaged
// array throws compressedArrayFailed, as does one before any other fault of the file.
BinaryTree readBinaryTree(std::span<const std::uint8_t> bytes, Budget& budget);

// --- Object graph -----------------------------------------------------------------------------

// The first element of a non-empty 32- or 64-bit integer array.
std::optional<std::int64_t> propertyID(const Property& property) noexcept;
// The id of a node: propertyID of its first property.
std::optional<std::int64_t> nodeID(const Node& node) noexcept;
// The first direct child of the name, or null.
const Node* firstChild(const Node& node, std::string_view name) noexcept;
// Every node of the name, depth-first in pre-order.
std::vector<const Node*> collectNodes(std::span<const Node> nodes, std::string_view name);
// At most three numbers from the numeric properties in [start, end).
std::vector<double> leadingNumbers(std::span<const Property> properties, std::size_t start,
                                   std::size_t end);

struct ObjectLinks {
  // Every model a geometry is linked to, in the order of the links, each once.
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> geometryModel;
  std::unordered_map<std::int64_t, std::int64_t> modelParent;
};
ObjectLinks objectLinks(std::span<const Node> nodes);
Matrix4f eulerRotation(float x, float y, float z) noexcept;
// The model's transform in its parent: translation, rotation with its offset, pivot, pre- and
// post-rotation, and scaling with its offset and pivot, from the "Properties70" list.
Matrix4f localTransform(const Node& model);
// The transform of the model's own geometry only, not passed to its children: the geometric
// translation, rotation and scaling.
Matrix4f geometricTransform(const Node& model);
// World matrix by model id. Throws the limit error past `depthLimit` and corruptBinary for a cycle.
std::unordered_map<std::int64_t, Matrix4f> worldTransforms(
    std::span<const Node> nodes, const std::unordered_map<std::int64_t, std::int64_t>& modelParent,
    std::int64_t depthLimit);
// The world matrix of each model's geometry by model id: its world transform times its geometric
// transform.
std::unordered_map<std::int64_t, Matrix4f> meshTransforms(
    std::span<const Node> nodes, const std::unordered_map<std::int64_t, Matrix4f>& world);
// Rewrites a file below version 7000 into the 7.x layout ("Objects" and "Connections" only).
std::vector<Node> upgradeLegacyScene(std::vector<Node> nodes, Budget& budget);

// --- Geometry ---------------------------------------------------------------------------------

// Every corner of every triangle has its own position (and texture coordinate): `indices` is
// 0, 1, 2, ... as a soup's indices, and `trianglePolygons` the polygon ordinal of each triangle.
struct Triangulation {
  std::vector<Vec3f> positions;
  std::vector<std::uint32_t> indices;
  std::optional<std::vector<Vec2f>> texcoords;
  std::vector<std::int64_t> trianglePolygons;
};
// Cuts the polygons in runs spread over the conversion's workers; the result does not depend on
// their number. `polygonOrdinals` false leaves `trianglePolygons` empty.
Triangulation triangulatePolygons(Budget& budget, std::span<const double> controlPoints,
                                  std::span<const std::int32_t> polygonIndices,
                                  std::optional<std::span<const double>> uvs,
                                  std::optional<std::span<const std::int32_t>> uvIndices,
                                  const Matrix4f& transform, bool polygonOrdinals = true);

// --- Materials and textures -------------------------------------------------------------------

struct MaterialVisual {
  ColorRGBA color = defaultImportColor;
  ColorRGBA factor{1, 1, 1, 1};
  std::optional<GLBLoader::TextureImage> texture;
};

struct Materials {
  std::unordered_map<std::int64_t, MaterialVisual> visualsByMaterial;
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> modelMaterials;
  MaterialVisual defaultVisual;
};
Materials extractMaterials(std::span<const Node> nodes, const std::filesystem::path& model,
                           Budget& budget);
// 100 base colour, 90 diffuse/albedo/colour, 10 any other name, −100 for non-colour maps.
int textureNameScore(const std::filesystem::path& file);

std::vector<GLBLoader::PrimitiveSoup> buildGeometrySoups(
    std::span<const Node> nodes, const Materials& materials, const ObjectLinks& links,
    const std::unordered_map<std::int64_t, Matrix4f>& world, Budget& budget);

// --- ASCII ------------------------------------------------------------------------------------

// Throws the limit error past `maxDepth` braces and corruptBinary "ASCII-Klammern" when unbalanced.
void checkASCIIStructure(std::string_view text, std::int64_t maxDepth);
// The soups of an ASCII file: its text read into the node tree a binary file gives (6.x files
// upgraded like binary ones; a text holding only one mesh's lists read as that mesh), then
// readScene. Numbers that do not parse, and reals in an index list, throw corruptBinary
// "ASCII-Zahl".
std::vector<GLBLoader::PrimitiveSoup> readASCIIGeometry(std::string_view text,
                                                        const std::filesystem::path& file,
                                                        Budget& budget);

// --- Entry ------------------------------------------------------------------------------------

// The soups of a file's node tree (in the 7.x layout): materials, the object graph with its model
// transforms, and the geometry, as every FBX file is read.
std::vector<GLBLoader::PrimitiveSoup> readScene(std::span<const Node> nodes,
                                                const std::filesystem::path& file, Budget& budget);
std::vector<GLBLoader::PrimitiveSoup> parseBinary(std::span<const std::uint8_t> bytes,
                                                  const std::filesystem::path& file,
                                                  Budget& budget);
// The coloured triangle sets of an FBX (or FBX-bearing ".fmx") file; never empty. Throws
// FBXLoaderError, the limit errors, ImportTextureDecoder::Limit and PosixError.
std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& file,
                                                     const ImportLimits& limits = {});
// The same triangles joined into one soup without colours.
SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& file);

}  // namespace Tessaria::FBXLoader
