// What the binary and the JSON glTF reader share: the document's lists, the buffer-layout check,
// the accessor and attribute readers, primitive modes, the node hierarchy, materials and textures,
// and the building of records. Only the two readers, their tests and benchmarks include this.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/import_types.hpp"
#include "core/matrix4.hpp"
#include "importers/scene/gltf_json.hpp"

namespace Tessaria {
class ImportTextureDecoder;
namespace GLTFImportValidation {
class GeometryBudget;
}
namespace GLTFPackageResources {
class Package;
}
}  // namespace Tessaria

namespace Tessaria::GLTFReading {

using Matrix = Matrix4f;

// The accessor component types, by the codes the files give them.
namespace ComponentType {
inline constexpr std::int64_t signedByte = 5120;
inline constexpr std::int64_t unsignedByte = 5121;
inline constexpr std::int64_t signedShort = 5122;
inline constexpr std::int64_t unsignedShort = 5123;
inline constexpr std::int64_t unsignedInt = 5125;
inline constexpr std::int64_t floatingPoint = 5126;
}  // namespace ComponentType

// Which reader runs: its own steps throw its own error type.
enum class Format { glb, gltf };

enum class Fault {
  invalidLayout,
  unsupportedAccessor,
  truncated,
  invalidJSON,
  noTrianglesFound,
  unsupportedVersion,
  dracoCompressed,
};
[[noreturn]] void fail(Format format, Fault fault, std::string detail = {});

using Buffers = std::vector<std::vector<std::uint8_t>>;

// The parsed document (an object; otherwise invalidJSON of the format), within budgets of bytes
// (maxJSONBytes), nesting (128) and values (8 Mi).
GLTFJSON::Document parseDocument(std::span<const std::uint8_t> bytes, Format format);

// Refuses a glTF 1.0 document (an asset version below 2, or meshes kept in an object rather than a
// list, as 1.0 keeps them) with the version fault, before its lists are looked for.
void checkVersion(const GLTFJSON::Value& root, Format format);

// The document's lists as the readers see them.
struct Document {
  const GLTFJSON::Value* root = nullptr;
  const GLTFJSON::Value* accessors = nullptr;
  const GLTFJSON::Value* bufferViews = nullptr;
  const GLTFJSON::Value* buffers = nullptr;
  const GLTFJSON::Value* meshes = nullptr;
  const GLTFJSON::Value* materials = nullptr;
  const GLTFJSON::Value* textures = nullptr;
  const GLTFJSON::Value* samplers = nullptr;
  const GLTFJSON::Value* images = nullptr;
  const GLTFJSON::Value* nodes = nullptr;
  const GLTFJSON::Value* scenes = nullptr;
};
Document documentLists(const GLTFJSON::Value& root);

// The chosen scene's root nodes.
std::vector<std::int64_t> sceneRoots(const Document& document);

// Every node reached from the roots with its world matrix, in ascending node index.
std::map<std::int64_t, Matrix> resolveSceneGraph(const GLTFJSON::Value& nodes,
                                                 const std::vector<std::int64_t>& roots);
Matrix nodeLocalTransform(const GLTFJSON::Value& node);

// Throws GLTFImportValidation::Failure ("gltf.buffer.layout") when a buffer view or accessor does
// not fit the buffers' real lengths.
void validateBufferLayout(const Document& document, const std::vector<std::int64_t>& lengths);

// Builds the records of every mesh instance (or of every mesh once when no node names one) and
// checks that there are triangles.
std::vector<GLBLoader::PrimitiveSoup> buildRecords(Format format, const Document& document,
                                                   const Buffers& buffers,
                                                   const std::map<std::int64_t, Matrix>& world,
                                                   GLTFImportValidation::GeometryBudget& budget,
                                                   const GLTFPackageResources::Package& package);

// The primitive mode's triangles (exposed for the tests).
enum class SurfaceMode { triangles = 4, triangleStrip = 5, triangleFan = 6 };
std::vector<std::int64_t> triangleIndices(std::optional<std::vector<std::int64_t>> indices,
                                          std::int64_t vertexCount, SurfaceMode mode);

}  // namespace Tessaria::GLTFReading
