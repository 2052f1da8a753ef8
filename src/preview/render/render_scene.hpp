// The 3D scene the preview draws: a flat array of nodes (each with its parent's index, parents
// before children) that carry transforms, geometry, a camera or a light. Geometry holds shared
// vertex sources and one index element per material; clones of a node share both, and materials
// are shared objects that the material passes configure in place. Plain C++: the renderer
// (render_gl.hpp) draws a scene, nothing here knows OpenGL.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "core/matrix4.hpp"
#include "core/mesh_data.hpp"
#include "platform/image.hpp"

namespace Tessaria {

struct RenderColor {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const RenderColor&) const = default;
};

// How a material answers light. Blinn and Lambert shade diffusely by the omni, directional and
// ambient lights (the preview's materials have no specular colour); constant ignores lights;
// physically based is shaded as Lambert.
enum class RenderLightingModel : std::uint8_t { constant, lambert, blinn, physicallyBased };
// How a transparent fragment meets what lies behind it.
enum class RenderBlendMode : std::uint8_t { alpha, add, replace };
// Where the opacity of a fragment comes from: its alpha, or one minus the luminance of the
// transparent colour (rgbZero, the look of a black-is-opaque mask).
enum class RenderTransparencyMode : std::uint8_t { aOne, rgbZero };
enum class RenderWrapMode : std::uint8_t { clamp, repeat, mirror };
enum class RenderFilterMode : std::uint8_t { nearest, linear };

// Fragment programs beyond plain shading, chosen per material.
enum class RenderShaderEffect : std::uint8_t {
  none,
  // Fragments whose alpha is below 0.5 are discarded (cut-out leaves, glass panes' frames).
  alphaCutout,
  // Vertices pushed a little along their normal, so coplanar overlays win the depth test; their
  // fragments are cut out as with alphaCutout.
  normalPush,
  // A screen-space starfield in layers, the look of an end portal.
  endPortal,
};

struct RenderMaterial {
  std::string name;
  RenderLightingModel lighting = RenderLightingModel::blinn;
  RenderColor diffuse;
  // Drawn instead of the diffuse colour when set; premultiplied RGBA, rows from the top. Texture
  // coordinate (0, 0) (after the contents transform) is the image's top-left corner.
  std::shared_ptr<const Image> diffuseTexture;
  RenderColor emission{0, 0, 0, 0};
  // Multiplies the fragment's opacity.
  float transparency = 1;
  RenderTransparencyMode transparencyMode = RenderTransparencyMode::aOne;
  RenderBlendMode blend = RenderBlendMode::alpha;
  bool readsDepth = true;
  bool writesDepth = true;
  bool doubleSided = false;
  // Draws the material in the transparent pass even when its colour is opaque (textures with
  // translucent texels).
  bool translucent = false;
  RenderWrapMode wrapS = RenderWrapMode::repeat;
  RenderWrapMode wrapT = RenderWrapMode::repeat;
  RenderFilterMode magnification = RenderFilterMode::nearest;
  RenderFilterMode minification = RenderFilterMode::nearest;
  // Maps texture coordinates (u, v, 0, 1) before sampling.
  Matrix4f contentsTransform = identityMatrix4f;
  RenderShaderEffect effect = RenderShaderEffect::none;
  // Lit faces are shaded by the way they face (top brightest, bottom darkest); off for sheets
  // without a direction, such as crossed plants, which take the full light.
  bool faceShading = true;

  bool operator==(const RenderMaterial&) const = default;
};

// The vertex arrays of one or more geometries: its own, or those of a mesh shared with the mesh's
// other holders (then its own stay empty). Normals and texture coordinates are empty or one per
// position. Readers go through the vertex accessors.
struct RenderGeometrySources {
  std::vector<Vec3f> positions;
  std::vector<Vec3f> normals;
  std::vector<Vec2f> uvs;
  std::shared_ptr<const MeshData> mesh;

  const std::vector<Vec3f>& vertexPositions() const noexcept {
    return mesh ? mesh->positions : positions;
  }
  const std::vector<Vec3f>& vertexNormals() const noexcept {
    return mesh ? mesh->normals : normals;
  }
  const std::vector<Vec2f>& vertexUVs() const noexcept { return mesh ? mesh->uvs : uvs; }
};

// The triangles of one material: indices into the sources, 16-bit when every index fits. 32-bit
// indices are the element's own or a list shared with a mesh's other holders (then its own stay
// empty); readers go through wideIndices.
struct RenderElement {
  std::vector<std::uint16_t> indices16;
  std::vector<std::uint32_t> indices32;
  std::shared_ptr<const std::vector<std::uint32_t>> sharedIndices32;
  bool wide = false;
  // Over sources without texture coordinates, the element's coordinates as planes over the
  // positions, worked out per fragment.
  std::optional<TexturePlanes> texturePlanes;

  const std::vector<std::uint32_t>& wideIndices() const noexcept {
    return sharedIndices32 ? *sharedIndices32 : indices32;
  }
  std::size_t indexCount() const noexcept { return wide ? wideIndices().size() : indices16.size(); }
  // Stores the indices 16-bit when the largest is at most 65,535, else (and when empty) 32-bit.
  static RenderElement fromIndices(const std::vector<std::uint32_t>& indices);
  // The same, keeping the vector itself when the indices stay 32-bit.
  static RenderElement fromIndices(std::vector<std::uint32_t>&& indices);
  // The same over a shared list, which the element shares instead of copying when the indices
  // stay 32-bit.
  static RenderElement fromIndices(std::shared_ptr<const std::vector<std::uint32_t>> indices);
};

struct RenderGeometry {
  std::shared_ptr<const RenderGeometrySources> sources;
  std::vector<RenderElement> elements;
  // One per element, in the same order.
  std::vector<std::shared_ptr<RenderMaterial>> materials;
};

struct RenderCamera {
  // The vertical field of view.
  double fieldOfViewDegrees = 60;
  double zNear = 1;
  double zFar = 100;
  bool operator==(const RenderCamera&) const = default;
};

// Omni lights shade every lit face by the way it faces (the game's block shading); an ambient
// light adds its colour to every lit fragment; a directional light shines along its node's -z
// axis, wherever the node stands, on the faces turned toward it (Lambert's cosine).
enum class RenderLightKind : std::uint8_t { omni, ambient, directional };

struct RenderLight {
  RenderLightKind kind = RenderLightKind::omni;
  RenderColor color;
  // 1000 lights a surface facing the light with its full colour.
  double intensity = 1000;
  bool operator==(const RenderLight&) const = default;
};

// Names one node for as long as it is in its scene (indices move when nodes are removed); ids are
// never reused within a process (a copy of a whole scene keeps them), so an id kept from another
// scene names no node here. 0 names no node.
using RenderNodeID = std::uint64_t;

struct RenderNode {
  std::string name;
  // Given by the scene when the node is added; copies get their own.
  RenderNodeID id = 0;
  // The index of the parent node; -1 only for the root (node 0).
  std::int32_t parent = -1;
  // Maps the node's coordinates into its parent's.
  Matrix4f transform = identityMatrix4f;
  std::shared_ptr<const RenderGeometry> geometry;
  std::optional<RenderCamera> camera;
  std::optional<RenderLight> light;
  // Multiplies the opacity of the node's and its descendants' fragments.
  float opacity = 1;
  bool hidden = false;
  // Lower orders draw first within each pass.
  std::int32_t renderingOrder = 0;
};

// An axis-aligned box; empty when min exceeds max on some axis.
struct RenderBox {
  Vec3f min{1, 1, 1};
  Vec3f max{-1, -1, -1};
  bool empty() const noexcept { return min.x > max.x || min.y > max.y || min.z > max.z; }
  void include(const Vec3f& point) noexcept;
};

class RenderScene {
 public:
  // A scene holds its root node.
  RenderScene();

  static constexpr std::int32_t root = 0;

  const std::vector<RenderNode>& nodes() const noexcept { return nodes_; }
  RenderNode& node(std::int32_t index) { return nodes_.at(static_cast<std::size_t>(index)); }
  const RenderNode& node(std::int32_t index) const {
    return nodes_.at(static_cast<std::size_t>(index));
  }
  std::int32_t nodeCount() const noexcept { return static_cast<std::int32_t>(nodes_.size()); }

  // Appends `node` as the last child of `parent`; returns its index. Throws std::out_of_range for
  // a parent that does not exist.
  std::int32_t addNode(RenderNode node, std::int32_t parent = root);
  // Copies the subtree of `source` (names, transforms, cameras, lights) under `parent`, sharing
  // geometry and materials; returns the copy's index.
  std::int32_t cloneNode(std::int32_t source, std::int32_t parent);
  // Copies the subtree of `source` from another scene under `parent`, sharing geometry.
  std::int32_t addSubtree(const RenderScene& from, std::int32_t source, std::int32_t parent);
  // Removes the node and its descendants; later nodes move down and keep their parents. The root
  // cannot be removed.
  void removeNode(std::int32_t index);

  // The direct children of `parent`, in order.
  std::vector<std::int32_t> children(std::int32_t parent) const;
  // The node's current index, or -1 when no node has the id.
  std::int32_t indexOf(RenderNodeID id) const noexcept;
  // The first node in array order with this name, or -1.
  std::int32_t find(std::string_view name) const noexcept;
  // The first direct child of the root that carries a camera, or -1.
  std::int32_t firstCameraNode() const noexcept;

  // Maps the node's coordinates into the scene's.
  Matrix4f worldTransform(std::int32_t index) const;
  // Every node's world transform, by index (parents come before children).
  void worldTransforms(std::vector<Matrix4f>& out) const;
  // The box around the world positions of all geometry in the subtree of `index`.
  RenderBox worldBounds(std::int32_t index) const;
  // The same box in the coordinates of the node itself.
  RenderBox localBounds(std::int32_t index) const;

  RenderColor background{0, 0, 0, 1};

 private:
  RenderBox subtreeBounds(std::int32_t index, bool local) const;

  std::vector<RenderNode> nodes_;
};

// Transforms for nodes and cameras.
Matrix4f translationMatrix(const Vec3f& offset) noexcept;
// A turn about the y axis by `radians` (counter-clockwise seen from above).
Matrix4f rotationYMatrix(float radians) noexcept;
Matrix4f scaleMatrix(const Vec3f& factors) noexcept;
// The transform of a node at `eye` whose -z axis points at `target`, with y toward `up` (world
// up (0, 1, 0) by default; a view straight along it takes z as up instead).
Matrix4f lookAtTransform(const Vec3f& eye, const Vec3f& target,
                         const Vec3f& up = Vec3f{0, 1, 0}) noexcept;
// OpenGL's perspective projection for a vertical field of view.
Matrix4f perspectiveMatrix(double fieldOfViewDegrees, double aspect, double zNear,
                           double zFar) noexcept;
// The inverse of a rigid transform with uniform or axis scale, through core's inverse; the
// identity for a singular matrix.
Matrix4f inverted(const Matrix4f& m) noexcept;

// The pixel (x from the left, y from the top, depth 0 near to 1 far) where a world point lands
// in a viewport of `width` × `height` pixels for the camera node, or none behind the camera.
std::optional<Vec3f> projectPoint(const RenderScene& scene, std::int32_t cameraNode,
                                  std::int32_t width, std::int32_t height, const Vec3f& point);

}  // namespace Tessaria
