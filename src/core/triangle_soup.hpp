// The one record in which every model reader hands a triangle mesh to the conversion (and the
// preview): positions (own or shared with the other records of a model), three 32-bit indices a
// triangle, the colour data of the reader's format with the rule that colours it, one decoded
// texture type and one texture-coordinate transform. The older names of the readers' records
// (GLBLoader::PrimitiveSoup, PLYLoader::PrimitiveSoup, USDLoader::PrimitiveSoup,
// SurfaceVoxelizer::TriangleSoup) name this record. Plain values; the colour rules that read them
// live with the readers and the conversion.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/geometry.hpp"

namespace Tessaria {

// Red, green, blue and alpha, normally each in [0, 1].
using ColorRGBA = std::array<float, 4>;

// The colour of a surface for which a reader finds none: grey 0.82, opaque.
inline constexpr ColorRGBA defaultImportColor{0.82f, 0.82f, 0.82f, 1.0f};

// A texture-coordinate transform: a 4 × 4 matrix stored by columns (the type of Matrix4f) that
// maps (s, t, 0, 1); only its x and y rows are read.
using TextureMatrix = std::array<float, 16>;
inline constexpr TextureMatrix identityTextureMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// (x, y) of M · (s, t, 0, 1).
inline Vec2f transformedCoordinate(const TextureMatrix& m, Vec2f st) noexcept {
  return {m[0] * st.x + m[4] * st.y + m[12], m[1] * st.x + m[5] * st.y + m[13]};
}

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

// The bytes of a decoded texture, fixed once made. Copies share them: the many records of a model
// that show one texture hold one buffer, not a copy each. Compared by content.
class TexturePixels {
 public:
  TexturePixels() = default;
  TexturePixels(std::vector<std::uint8_t> bytes)  // NOLINT: implicit, like the list it holds
      : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}
  TexturePixels(std::initializer_list<std::uint8_t> bytes)
      : TexturePixels(std::vector<std::uint8_t>(bytes)) {}
  // Bytes that another owner holds (a decoded image's pixels), shared rather than copied.
  explicit TexturePixels(std::shared_ptr<const std::vector<std::uint8_t>> bytes) noexcept
      : bytes_(std::move(bytes)) {}

  // The bytes as a list (empty when none were given).
  const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_ ? *bytes_ : none(); }
  operator const std::vector<std::uint8_t>&() const noexcept { return bytes(); }

  const std::uint8_t* data() const noexcept { return bytes().data(); }
  std::size_t size() const noexcept { return bytes().size(); }
  bool empty() const noexcept { return bytes().empty(); }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return bytes()[i]; }
  std::vector<std::uint8_t>::const_iterator begin() const noexcept { return bytes().begin(); }
  std::vector<std::uint8_t>::const_iterator end() const noexcept { return bytes().end(); }

  bool operator==(const TexturePixels& other) const noexcept {
    return bytes_ == other.bytes_ || bytes() == other.bytes();
  }
  bool operator==(const std::vector<std::uint8_t>& other) const noexcept {
    return bytes() == other;
  }

 private:
  static const std::vector<std::uint8_t>& none() noexcept {
    static const std::vector<std::uint8_t> empty;
    return empty;
  }

  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

// A decoded texture: 4 bytes a texel (R, G, B, A), rows one after another from the top; the texel
// in column x of row y starts at byte (y × width + x) × 4.
struct TextureImage {
  std::int64_t width = 0;
  std::int64_t height = 0;
  TexturePixels rgba;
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

namespace SpecularGlossinessMaterial {

// One channel (diffuse or specular) of a specular-glossiness material.
struct Channel {
  // The linear factor; (1, 1, 1, 1) when the file gives none.
  ColorRGBA factor{1, 1, 1, 1};
  std::optional<GLBLoader::TextureImage> texture;
  // The texture's averageColor, or (1, 1, 1, 1) without a texture.
  ColorRGBA averageColor{1, 1, 1, 1};
  // The texture-coordinate transform; the identity by default.
  TextureMatrix transform = identityTextureMatrix;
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

// A vertex list that several records of one model share by pointer instead of each holding a
// copy (the OBJ reader's flat-coloured records all index the model's one list, a scene's records
// of one geometry theirs). Two are equal when both are absent or both hold equal lists.
struct SharedPositions {
  std::shared_ptr<const std::vector<Vec3f>> list;

  bool operator==(const SharedPositions& other) const noexcept {
    if (list == other.list) return true;
    return list && other.list && *list == *other.list;
  }
};

}  // namespace GLBLoader

// The matrix of a glTF texture transform: scale, then rotate, then offset.
TextureMatrix textureMatrix(const GLBLoader::TextureTransform& transform) noexcept;

// Which rule colours the points of a record; each reader sets the rule of its format.
enum class SoupColoring : std::uint8_t {
  // The glTF material rules: vertex colour times factor times texel, the specular-glossiness
  // surface, the alpha mode. Records of the older formats (AlphaMode::legacy) keep their alpha
  // and take the first of vertex colours, the specular-glossiness surface, the texture and the
  // base colour that they hold.
  material,
  // The scene readers' rule: the vertex colours as they are, else the specular-glossiness
  // surface, else the nearest texel of the texture (both axes repeating), else the base colour.
  scene,
  // The mean of a triangle's three vertex colours, else the base colour (PLY).
  vertexMean,
  // One colour per triangle, from `triangleColors` (coloured STL facets).
  facet,
};

// One triangle mesh of a model, the hand-over record of every model reader.
struct TriangleSoup {
  // Vertex positions in the model's common space (model units, y up).
  std::vector<Vec3f> positions;
  // Three per triangle. A consumer skips a trailing group of fewer than three, every triangle
  // with an index outside the positions and every triangle with a corner that is not finite.
  std::vector<std::uint32_t> indices;
  SoupColoring coloring = SoupColoring::material;
  // The colour that stands for the whole record where it is not sampled point by point.
  ColorRGBA baseColor{1, 1, 1, 1};
  // Linear colour multiplier.
  ColorRGBA baseColorFactor{1, 1, 1, 1};
  // Linear per-vertex colours; used only when there is one per position.
  std::optional<std::vector<ColorRGBA>> vertexColors;
  // One colour per triangle, in triangle order (the facet rule).
  std::optional<std::vector<ColorRGBA>> triangleColors;
  // Per-vertex (u, v) of the base colour texture; used only when there is one per position.
  std::optional<std::vector<Vec2f>> texcoords;
  std::optional<GLBLoader::TextureImage> baseColorTexture;
  TextureMatrix baseColorTextureTransform = identityTextureMatrix;
  GLBLoader::AlphaMode alphaMode = GLBLoader::AlphaMode::opaque;
  // The threshold of the mask mode.
  float alphaCutoff = 0.5f;
  // Present when the colour comes from a specular-glossiness material.
  std::optional<SpecularGlossinessMaterial::Surface> specularGlossiness;
  // When set, the positions of the record, shared with other records; `positions` is then empty.
  GLBLoader::SharedPositions sharedPositions;

  // The positions to read: the shared list when there is one, else `positions`.
  const std::vector<Vec3f>& vertexPositions() const noexcept {
    return sharedPositions.list ? *sharedPositions.list : positions;
  }

  bool operator==(const TriangleSoup&) const = default;
};

// The corners of triangle `triangle` of the indices when it is usable: three indices below the
// number of positions and three finite corners. The triangle must be below indices.size() / 3.
inline bool usableCorners(const std::vector<Vec3f>& positions,
                          const std::vector<std::uint32_t>& indices, std::size_t triangle,
                          const Vec3f* (&corners)[3]) noexcept {
  for (std::size_t k = 0; k < 3; ++k) {
    const std::uint32_t index = indices[triangle * 3 + k];
    if (index >= positions.size()) return false;
    const Vec3f& p = positions[index];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    corners[k] = &p;
  }
  return true;
}

// Indices as the record holds them: each value outside [0, 2^32 − 1) becomes 2^32 − 1, an index
// that no position has.
std::vector<std::uint32_t> soupIndices(const std::vector<std::int64_t>& indices);

// The names the readers and the geometry path give the record.
namespace GLBLoader {
using PrimitiveSoup = TriangleSoup;
}
namespace PLYLoader {
using PrimitiveSoup = TriangleSoup;
}
namespace USDLoader {
using PrimitiveSoup = TriangleSoup;
using TextureImage = GLBLoader::TextureImage;
}
namespace SurfaceVoxelizer {
using TriangleSoup = Tessaria::TriangleSoup;
}

}  // namespace Tessaria
