// The records that the model readers hand to the conversion: coloured triangle sets with their
// textures (GLBLoader), bare triangles for the geometry path (SurfaceVoxelizer), and the one limit
// error that every model reader throws for its byte, count and lookup limits. Plain values; the
// colour rules that read them live with the readers and the conversion.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/geometry.hpp"
#include "platform/error.hpp"

namespace tessaria {

// Red, green, blue and alpha, normally each in [0, 1].
using ColorRGBA = std::array<float, 4>;

// The colour of a surface for which a reader finds none: grey 0.82, opaque.
inline constexpr ColorRGBA defaultImportColor{0.82f, 0.82f, 0.82f, 1.0f};

namespace GLBLoader {

// How a texture coordinate outside [0, 1] is wrapped; the values are the glTF sampler codes.
enum class TextureWrap : std::int64_t {
  repeating = 10497,
  mirroredRepeat = 33648,
  clampToEdge = 33071,
};

// How the final alpha of a sampled colour is treated. Readers of formats without glTF alpha
// rules set `legacy` (alpha kept, whatever it is).
enum class AlphaMode : std::uint8_t { opaque, mask, blend, legacy };

// The texture-coordinate transform of the glTF texture-transform extension: scale, then rotate
// (radians), then offset.
struct TextureTransform {
  Vec2f offset{0, 0};
  Vec2f scale{1, 1};
  float rotation = 0;

  bool operator==(const TextureTransform&) const = default;

  // Offset (0, 0), scale (1, 1), rotation 0.
  static constexpr TextureTransform identity() noexcept { return {}; }
};

// A decoded texture: 4 bytes a texel (R, G, B, A), rows one after another from the top; the texel
// in column x of row y starts at byte (y × width + x) × 4.
struct TextureImage {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> rgba;
  // The largest alpha byte divided by 255.
  float maximumAlpha = 1;
  // The plain mean of each channel's bytes divided by 255.
  ColorRGBA averageColor{1, 1, 1, 1};
  // The only fields that change after creation: the glTF readers set them from the sampler.
  TextureWrap wrapS = TextureWrap::repeating;
  TextureWrap wrapT = TextureWrap::repeating;

  bool operator==(const TextureImage&) const = default;
};

}  // namespace GLBLoader

// The way every TextureImage is made: the bytes with their maximum alpha and average colour, both
// wraps repeating. Bytes too few for the size leave the statistics at their defaults.
GLBLoader::TextureImage rgbaImageStatistics(std::int64_t width, std::int64_t height,
                                            std::vector<std::uint8_t> rgba);

namespace SpecularGlossinessMaterial {

// One channel (diffuse or specular) of a specular-glossiness material.
struct Channel {
  // The linear factor; (1, 1, 1, 1) when the file gives none.
  ColorRGBA factor{1, 1, 1, 1};
  std::optional<GLBLoader::TextureImage> texture;
  // The texture's averageColor, or (1, 1, 1, 1) without a texture.
  ColorRGBA averageColor{1, 1, 1, 1};
  // The texture-coordinate transform as a 4 × 4 matrix stored by columns; the identity by default.
  std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The texture-coordinate set the texture uses ("TEXCOORD_" followed by this number).
  std::int64_t texCoord = 0;

  bool operator==(const Channel&) const = default;
};

struct Material {
  Channel diffuse;
  Channel specular;

  bool operator==(const Material&) const = default;
};

// The material of one primitive with the coordinates its two channels read, one per vertex.
struct Surface {
  Material material;
  std::optional<std::vector<Vec2f>> diffuseUVs;
  std::optional<std::vector<Vec2f>> specularUVs;

  bool operator==(const Surface&) const = default;
};

}  // namespace SpecularGlossinessMaterial

namespace GLBLoader {

// A vertex list that several primitives of one model share by pointer instead of each holding a
// copy (the OBJ reader's flat-coloured primitives all index the model's one list). Two are equal
// when both are absent or both hold equal lists.
struct SharedPositions {
  std::shared_ptr<const std::vector<Vec3f>> list;

  bool operator==(const SharedPositions& other) const noexcept {
    if (list == other.list) return true;
    return list && other.list && *list == *other.list;
  }
};

// One coloured triangle set, the hand-over record of every colour-preserving model reader.
struct PrimitiveSoup {
  // Present when the colour comes from a specular-glossiness material.
  std::optional<SpecularGlossinessMaterial::Surface> specularGlossiness;
  // Vertex positions in the model's common space.
  std::vector<Vec3f> positions;
  // Three per triangle, each at least 0 and below the number of positions.
  std::vector<std::int64_t> indices;
  // The colour that stands for the whole record where it is not sampled point by point.
  ColorRGBA baseColor{1, 1, 1, 1};
  // Linear colour multiplier.
  ColorRGBA baseColorFactor{1, 1, 1, 1};
  // Linear per-vertex colours; used only when there is one per position.
  std::optional<std::vector<ColorRGBA>> vertexColors;
  // Per-vertex (u, v) of the base colour texture; used only when there is one per position.
  std::optional<std::vector<Vec2f>> texcoords;
  std::optional<TextureImage> baseColorTexture;
  TextureTransform baseColorTextureTransform = TextureTransform::identity();
  AlphaMode alphaMode = AlphaMode::opaque;
  // The threshold of the mask mode.
  float alphaCutoff = 0.5f;
  // When set, the positions of the record, shared with other records; `positions` is then empty.
  SharedPositions sharedPositions;

  // The positions to read: the shared list when there is one, else `positions`.
  const std::vector<Vec3f>& vertexPositions() const noexcept {
    return sharedPositions.list ? *sharedPositions.list : positions;
  }

  bool operator==(const PrimitiveSoup&) const = default;
};

}  // namespace GLBLoader

namespace SurfaceVoxelizer {

// Bare triangles for the geometry path.
struct TriangleSoup {
  // Model units, y up.
  std::vector<Vec3f> positions;
  // Three per triangle, each an index into `positions`; the voxeliser skips a trailing group of
  // fewer than three and every triangle with an index outside the positions.
  std::vector<std::int64_t> indices;
  // One colour per triangle, in triangle order; absent when the source has no colours.
  std::optional<std::vector<ColorRGBA>> triangleColors;

  bool operator==(const TriangleSoup&) const = default;
};

}  // namespace SurfaceVoxelizer

namespace PLYLoader {

// One triangle-bearing part of a PLY mesh: the mesh's positions, shared by every part of it.
struct PrimitiveSoup {
  std::vector<Vec3f> positions;
  // Three per triangle; a consumer skips every triangle with an index outside the positions.
  std::vector<std::int64_t> indices;
  // The mean of the vertex colours, or defaultImportColor.
  ColorRGBA baseColor = defaultImportColor;
  // Present only when there is exactly one colour per position.
  std::optional<std::vector<ColorRGBA>> vertexColors;

  bool operator==(const PrimitiveSoup&) const = default;
};

}  // namespace PLYLoader

namespace USDLoader {

// A decoded texture of a scene: 4 bytes a texel (R, G, B, A), rows from the top.
struct TextureImage {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> rgba;

  bool operator==(const TextureImage&) const = default;
};

// One coloured triangle set of a scene reader (USD and the scene files of the import bridge).
struct PrimitiveSoup {
  std::optional<SpecularGlossinessMaterial::Surface> specularGlossiness;
  std::vector<Vec3f> positions;
  // Three per triangle; a consumer skips every triangle with an index outside the positions.
  std::vector<std::int64_t> indices;
  ColorRGBA baseColor{1, 1, 1, 1};
  std::optional<std::vector<ColorRGBA>> vertexColors;
  std::optional<std::vector<Vec2f>> texcoords;
  std::optional<TextureImage> baseColorTexture;
  // A 4 × 4 matrix stored by columns; the identity by default.
  std::array<float, 16> baseColorTextureTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // When set, the positions of the record, shared with the other records of its geometry;
  // `positions` is then empty.
  GLBLoader::SharedPositions sharedPositions;

  // The positions to read: the shared list when there is one, else `positions`.
  const std::vector<Vec3f>& vertexPositions() const noexcept {
    return sharedPositions.list ? *sharedPositions.list : positions;
  }

  bool operator==(const PrimitiveSoup&) const = default;
};

}  // namespace USDLoader

namespace GLTFPackageResources {

// The limit error of the model readers and the staging of side files: a byte, count or lookup
// limit was exceeded. It carries no detail; it is shown as "convert.modelResourceLimit".
class ResourceLimit : public LimitError {
 public:
  ResourceLimit() : LimitError("convert.modelResourceLimit") {}
};

}  // namespace GLTFPackageResources

}  // namespace tessaria
