// The scene model that the platform's scene reader produces and the scene readers of the import
// walk: a node tree with transforms, geometries made of typed vertex sources and index elements,
// and materials whose properties hold colours, images, URLs, paths or numbers. The USD reader
// and the Collada adapter fill it; the import reads it exactly as it finds it, so every layout
// field may describe bytes that are not there (the reader copes).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/matrix4.hpp"

namespace Tessaria::PlatformScene {

// The transforms of nodes and texture coordinates are core's 32-bit matrices.
using Tessaria::Matrix4f;

// A colour object. `rgb` holds red, green, blue and alpha; `grey` holds grey and alpha; any
// other space (a pattern, an unknown profile) cannot be converted to device RGB.
struct Color {
  enum class Space : std::uint8_t { rgb, grey, other };
  Space space = Space::rgb;
  std::vector<double> components;

  bool operator==(const Color&) const = default;
};

// An image object: the bytes of an encoded image file (PNG, JPEG, WebP) held in memory, such as a
// texture embedded in a scene file. Its identity is the object's address.
struct Image {
  std::vector<std::uint8_t> encoded;
};

// A URL as absolute text, "file://" followed by a percent-encoded absolute path and optionally a
// query ("?offset=1024&size=2048" names a byte range of the file).
struct URL {
  std::string absoluteString;

  bool operator==(const URL&) const = default;
};

// The file URL of a path made absolute: every byte but the unreserved characters and "/" is
// percent-encoded.
URL fileURL(const std::filesystem::path& path);

// A text holding a file path.
struct PathText {
  std::string path;

  bool operator==(const PathText&) const = default;
};

struct Number {
  double value = 0;

  bool operator==(const Number&) const = default;
};

// Contents of a kind the import does not read.
struct OtherContents {
  bool operator==(const OtherContents&) const = default;
};

// What a material property holds; std::monostate is nothing.
using Contents = std::variant<std::monostate, Color, std::shared_ptr<const Image>, URL, PathText,
                              Number, OtherContents>;

// How texture coordinates outside [0, 1] are treated by the property's image.
enum class WrapMode : std::uint8_t { repeat, clamp, mirror, clampToBorder };

struct MaterialProperty {
  Contents contents;
  // Applied to texture coordinates (u, v, 0, 1) before the image is read.
  Matrix4f contentsTransform = identityMatrix4f;
  // The texture-coordinate source (counted from 0) that the property's image uses.
  std::int64_t mappingChannel = 0;
  WrapMode wrapS = WrapMode::repeat;
  WrapMode wrapT = WrapMode::repeat;
  // A scalar strength where the format gives one (transparency, roughness).
  double intensity = 1;
};

enum class LightingModel : std::uint8_t { physicallyBased, blinn, phong, lambert, constant };

// A material; its identity is the object's address.
struct Material {
  std::string name;
  LightingModel lightingModel = LightingModel::physicallyBased;
  MaterialProperty diffuse;
  MaterialProperty multiply;
  MaterialProperty specular;
  MaterialProperty emission;
  MaterialProperty metalness;
  MaterialProperty roughness;
  MaterialProperty transparency;
};

// Texture coordinates put (0, 0) at the top-left corner of the image (v grows downwards, as image
// rows do); readers of formats that count v upwards store (u, 1 − v).
enum class Semantic : std::uint8_t { vertex, normal, color, texcoord };

// Where `vectorCount` vectors lie in `data`: vector j starts at dataOffset + j × dataStride, its
// component k at that start + k × bytesPerComponent.
struct GeometrySource {
  Semantic semantic = Semantic::vertex;
  std::int64_t vectorCount = 0;
  std::int64_t componentsPerVector = 0;
  std::int64_t bytesPerComponent = 0;
  bool floatComponents = true;
  std::int64_t dataOffset = 0;
  std::int64_t dataStride = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
};

// Primitive types by their numbers: 0 triangles, 1 a triangle strip, 2 lines, 3 points,
// 4 polygons.
enum class PrimitiveType : std::int64_t {
  triangles = 0,
  triangleStrip = 1,
  line = 2,
  point = 3,
  polygon = 4
};

// An index buffer of little-endian unsigned integers of `bytesPerIndex` bytes. A polygon element
// holds either primitiveCount polygons of k corners each, one after another, or for each polygon
// its corner count followed by its corners.
struct GeometryElement {
  PrimitiveType primitiveType = PrimitiveType::triangles;
  std::int64_t primitiveCount = 0;
  std::int64_t bytesPerIndex = 4;
  std::vector<std::uint8_t> data;
};

struct Geometry {
  std::vector<GeometrySource> sources;
  std::vector<GeometryElement> elements;
  // Element i uses material i, or the first when there are fewer.
  std::vector<std::shared_ptr<const Material>> materials;

  // The sources of one meaning, in order.
  std::vector<const GeometrySource*> sourcesForSemantic(Semantic semantic) const;
  // The first material, or null.
  const Material* firstMaterial() const noexcept;
};

struct Node {
  std::string name;
  // From this node's space to its parent's.
  Matrix4f transform = identityMatrix4f;
  std::shared_ptr<const Geometry> geometry;
  std::vector<Node> children;
};

struct Scene {
  Node rootNode;

  // Visits every descendant of the root node once (not the root itself), parents before their
  // children and children in order, with the node's transform to world space. Iterative: the
  // depth of the tree does not grow the stack.
  void enumerateChildNodes(
      const std::function<void(const Node&, const Matrix4f& worldTransform)>& visit) const;
};

}  // namespace Tessaria::PlatformScene
