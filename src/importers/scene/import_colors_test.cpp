// The colour rules of the import records, the geometry budget and the specular-glossiness base
// colour, as tables of edge cases.
#include "importers/scene/import_colors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "importers/scene/gltf_import_validation.hpp"
#include "importers/scene/import_texture_decoder.hpp"

namespace Tessaria {
namespace {

using GLBLoader::AlphaMode;
using GLBLoader::TextureWrap;

// Built through rgbaImageStatistics so that averageColor and maximumAlpha come from the bytes; the
// fallback tests below read them.
GLBLoader::TextureImage texture(std::int64_t width, std::int64_t height,
                                std::vector<std::uint8_t> rgba) {
  return rgbaImageStatistics(width, height, std::move(rgba));
}

void expectColor(const std::optional<ColorRGBA>& color, ColorRGBA expected,
                 float tolerance = 1e-4f) {
  // The assertion leaves this helper before an empty optional is dereferenced; the calling test
  // carries on.
  ASSERT_TRUE(color.has_value());
  for (int k = 0; k < 4; ++k) EXPECT_NEAR((*color)[k], expected[k], tolerance) << "component " << k;
}

TEST(TextureImageSample, WrapsAndAddressesTexelsAsTheEdgeCasesSay) {
  // A 2 × 1 texture whose red bytes name the column.
  auto image = texture(2, 1, {0, 0, 0, 255, 255, 0, 0, 255});
  struct Case {
    TextureWrap wrap;
    float u;
    float red;
  };
  // The rows sit on or beyond the edges, where the modes differ. Mirrored −0.25 becomes 1.75 after
  // adding 2, folds back to 0.25 and lands in column 0, since 2 × 0.25 is below 1. At u = 1
  // repeating wraps to column 0, while the other two modes stay on column 1.
  const Case cases[] = {
      {TextureWrap::repeating, 1.0f, 0},       {TextureWrap::clampToEdge, 1.0f, 1},
      {TextureWrap::mirroredRepeat, 1.0f, 1},  {TextureWrap::mirroredRepeat, -0.25f, 0},
      {TextureWrap::mirroredRepeat, 1.5f, 1},  {TextureWrap::mirroredRepeat, 2.25f, 0},
      {TextureWrap::mirroredRepeat, 1.75f, 0}, {TextureWrap::clampToEdge, -3.0f, 0}};
  for (const Case& c : cases) {
    image.wrapS = c.wrap;
    EXPECT_EQ(GLBLoader::sample(image, c.u, 0.5f)[0], c.red)
        << static_cast<int>(c.wrap) << " at " << c.u;
  }
  // Four columns: 0.9999999 is the last.
  const auto wide = texture(4, 1, {0, 0, 0, 255, 1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255});
  // 4 × 0.9999999 is just under 4, so the index must come out as 3 and not round up past the row.
  EXPECT_FLOAT_EQ(GLBLoader::sample(wide, 0.9999999f, 0)[0], 3 / 255.0f);
  EXPECT_EQ(GLBLoader::sample(wide, NAN, 0), (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(GLBLoader::sample(wide, 0, INFINITY), (ColorRGBA{1, 1, 1, 1}));
}

// Repeating coordinates pick the texel floor(7 × (u − floor(u))) (at most the last), for values
// near whole numbers, negative ones, signed zeros and ones too large to have a fraction.
TEST(TextureImageSample, RepeatingPicksTheTexelOfTheFloorRule) {
  std::vector<std::uint8_t> rgba;
  // Each red byte is its own column number, so the sampled red tells which texel was picked.
  for (std::uint8_t column = 0; column < 7; ++column) rgba.insert(rgba.end(), {column, 0, 0, 255});
  const auto image = texture(7, 1, rgba);
  std::vector<float> values{0.0f,   -0.0f,   1.0f,       -1.0f,       0.5f,       -0.5f,
                            1e-30f, -1e-30f, 8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f,
                            3e9f,   -3e9f,   1e30f,      -1e30f};
  // Multiples of 1/7 fall on the texel borders, where one rounding step changes the column, so the
  // nearest float on either side is tried as well.
  for (int step = -300; step <= 300; ++step) {
    const float u = static_cast<float>(step) / 7.0f;
    values.insert(values.end(), {u, std::nextafter(u, -INFINITY), std::nextafter(u, INFINITY)});
  }
  for (const float u : values) {
    // The subtraction is done in float, as in the sampler, and widened only afterwards, so both
    // round alike.
    const double wrapped = static_cast<double>(u - std::floor(u));
    // The cap matters for tiny negative values: −1e-30 minus its floor of −1 rounds to exactly 1,
    // which would give column 7 of 0 to 6.
    const double column = std::min(6.0, std::floor(7.0 * wrapped));
    EXPECT_EQ(GLBLoader::sample(image, u, 0)[0], static_cast<float>(column) / 255.0f) << u;
  }
}

TEST(TextureImageSample, AShortBufferIsWhiteWithWhiteStatistics) {
  // A 2 × 2 texture needs 16 bytes; one fewer makes the whole texture white, not just its last
  // texel.
  const auto image = texture(2, 2, std::vector<std::uint8_t>(15, 10));
  EXPECT_EQ(GLBLoader::sample(image, 0.1f, 0.1f), (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(image.averageColor, (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(image.maximumAlpha, 1.0f);
  const auto full = texture(1, 2, {0, 0, 0, 0, 255, 255, 255, 128});
  // The average is not weighted by alpha: transparent black and half-transparent white give 0.5,
  // where weighting would give 1. Alpha averages to (0 + 128) / 2 = 64.
  EXPECT_NEAR(full.averageColor[0], 0.5f, 1e-6f);
  EXPECT_NEAR(full.averageColor[3], 64 / 255.0f, 1e-6f);
  EXPECT_NEAR(full.maximumAlpha, 128 / 255.0f, 1e-6f);
}

TEST(TextureTransformApply, RotatesScalesAndOffsets) {
  // A quarter turn takes u to -v: glTF's texture space has v running downwards.
  GLBLoader::TextureTransform quarter;
  quarter.rotation = std::numbers::pi_v<float> / 2;
  const Vec2f turned = GLBLoader::apply(quarter, {1, 0});
  EXPECT_NEAR(turned.x, 0, 1e-6f);
  EXPECT_NEAR(turned.y, -1, 1e-6f);
  const Vec2f back = GLBLoader::apply(quarter, {0, 1});
  EXPECT_NEAR(back.x, 1, 1e-6f);
  EXPECT_NEAR(back.y, 0, 1e-6f);
  GLBLoader::TextureTransform scaled;
  scaled.scale = {2, 3};
  scaled.offset = {0.5f, -1};
  // Scale comes before offset: 1 × 2 + 0.5 = 2.5 and 1 × 3 − 1 = 2. The reverse order would give
  // (3, 0).
  EXPECT_EQ(GLBLoader::apply(scaled, {1, 1}), (Vec2f{2.5f, 2}));
  EXPECT_EQ(GLBLoader::apply(GLBLoader::TextureTransform::identity(), {0.3f, 0.7f}),
            (Vec2f{0.3f, 0.7f}));
}

// A bare triangle to which each case adds only the attribute it examines. It has three positions,
// so attribute lists of two are one short.
GLBLoader::PrimitiveSoup triangle() {
  GLBLoader::PrimitiveSoup p;
  p.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  p.indices = {0, 1, 2};
  return p;
}

TEST(PrimitiveSampleColor, TableOfColourRules) {
  // All the weight is on the first vertex, so no blending enters the expected values.
  const Vec3f corner{1, 0, 0};
  {
    // Decoding and encoding cancel for a texel.
    auto p = triangle();
    p.baseColorTexture = texture(1, 1, {128, 128, 128, 255});
    p.texcoords = std::vector<Vec2f>(3, {0.5f, 0.5f});
    expectColor(GLBLoader::sampleColor(p, 0, 1, 2, corner), {0.50196f, 0.50196f, 0.50196f, 1});
  }
  {
    auto p = triangle();
    // Factors are linear, so 0.5 comes back encoded as 0.7354, unlike the texel above, which is
    // decoded first.
    p.baseColorFactor = {0.5f, 0.5f, 0.5f, 1};
    expectColor(GLBLoader::sampleColor(p, 0, 1, 2, corner), {0.7354f, 0.7354f, 0.7354f, 1});
  }
  {
    // Texture coordinates one short: the average colour is used.
    auto p = triangle();
    p.baseColorTexture = texture(2, 1, {255, 255, 255, 255, 0, 0, 0, 255});
    // The coordinate (0, 0) would hit the white texel and give 1, so a result of 0.5 proves that
    // the average was used.
    p.texcoords = std::vector<Vec2f>(2, {0, 0});
    const auto c = GLBLoader::sampleColor(p, 0, 1, 2, corner);
    ASSERT_TRUE(c);
    EXPECT_NEAR((*c)[0], linearToSrgb(srgbToLinear(0.5f)), 1e-5f);
    // Vertex colours one short are ignored as well.
    auto q = triangle();
    q.vertexColors = std::vector<ColorRGBA>(2, {0, 0, 0, 1});
    expectColor(GLBLoader::sampleColor(q, 0, 1, 2, corner), {1, 1, 1, 1});
  }
  struct AlphaCase {
    AlphaMode mode;
    float alpha;
    std::optional<float> result;
  };
  // The mask rows rely on the default cutoff and pin its border: 0.5 is kept and becomes opaque,
  // 0.49 is dropped. Zero alpha is dropped by blend but passes through legacy unchanged.
  const AlphaCase alphaCases[] = {
      {AlphaMode::mask, 0.5f, 1.0f},       {AlphaMode::mask, 0.49f, std::nullopt},
      {AlphaMode::blend, 0, std::nullopt}, {AlphaMode::blend, 0.25f, 0.25f},
      {AlphaMode::legacy, 0, 0.0f},        {AlphaMode::opaque, 0, 1.0f},
      {AlphaMode::mask, NAN, std::nullopt}};
  for (const AlphaCase& c : alphaCases) {
    auto p = triangle();
    p.baseColorFactor = {1, 1, 1, c.alpha};
    p.alphaMode = c.mode;
    const auto color = GLBLoader::sampleColor(p, 0, 1, 2, corner);
    ASSERT_EQ(color.has_value(), c.result.has_value())
        << static_cast<int>(c.mode) << " " << c.alpha;
    if (color) {
      EXPECT_FLOAT_EQ((*color)[3], *c.result);
    }
  }
}

TEST(GeometryBudget, ChargesSixtyFourBytesAVertexAndEightOrThirtyTwoAnIndex) {
  struct Case {
    std::int64_t vertices, indices;
    bool expanded, accepted;
  };
  // With 1000 bytes, 15 vertices cost 960, leaving room for five indices at 8 bytes or one
  // expanded index at 32. The rows with no vertices, no indices or a negative count would fit by
  // size, yet must be refused with the same key.
  const Case cases[] = {{15, 5, false, true},  {15, 6, false, false}, {15, 2, true, false},
                        {15, 1, true, true},   {0, 3, false, false},  {3, 0, false, false},
                        {16, 0, false, false}, {-1, 3, false, false}};
  for (const Case& c : cases) {
    // A new budget for each row, because an accepted reservation uses up bytes.
    GLTFImportValidation::GeometryBudget budget(1000);
    if (c.accepted) {
      EXPECT_NO_THROW(budget.reserveGeometry(c.vertices, c.indices, c.expanded));
    } else {
      try {
        budget.reserveGeometry(c.vertices, c.indices, c.expanded);
        ADD_FAILURE() << c.vertices << " + " << c.indices << " accepted";
      } catch (const GLTFImportValidation::Failure& failure) {
        EXPECT_EQ(failure.key(), "gltf.geometry.tooLarge");
      }
    }
  }
  GLTFImportValidation::GeometryBudget exact(1000);
  exact.reserveGeometry(15, 5, false);
  EXPECT_EQ(exact.remainingBytes(), 0);
  GLTFImportValidation::GeometryBudget textures(10);
  textures.reserveTextureBytes(10);
  // Running out on texture bytes raises a different type from the geometry Failure above, so
  // callers can tell the two apart.
  EXPECT_THROW(textures.reserveTextureBytes(1), ImportTextureDecoder::Limit);
}

TEST(SpecularGlossiness, BaseColourTable) {
  struct Case {
    ColorRGBA diffuse, specular, expected;
    float tolerance;
  };
  // Row by row: a white specular gives full metalness; a grey one of 0.5 gives m of about 0.75;
  // 0.04 gives m = 0 and returns the diffuse colour merely encoded. With a black specular the
  // diffuse is divided by 0.96, so 0.96 reaches 1. The last row shows that alpha is not clamped.
  const Case cases[] = {
      {{0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, 1e-6f},
      {{0.5f, 0.2f, 0.1f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.9175f, 0.7669f, 0.7070f, 1}, 1e-4f},
      {{0.5f, 0.5f, 0.5f, 0.8f},
       {0.04f, 0.04f, 0.04f, 1},
       {0.7354f, 0.7354f, 0.7354f, 0.8f},
       1e-4f},
      {{0.96f, 0.96f, 0.96f, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, 1e-5f},
      {{0.5f, 0.5f, 0.5f, 1.5f}, {0, 0, 0, 1}, {0.7495f, 0.7495f, 0.7495f, 1.5f}, 1e-3f},
  };
  for (const Case& c : cases) {
    const ColorRGBA color = SpecularGlossinessMaterial::baseColor(c.diffuse, c.specular);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(color[k], c.expected[k], c.tolerance) << k;
  }
}

TEST(SpecularGlossiness, SurfaceUsesTheAverageColourForIndicesPastItsCoordinates) {
  SpecularGlossinessMaterial::Surface surface;
  surface.material.diffuse.texture = texture(2, 1, {255, 255, 255, 255, 0, 0, 0, 255});
  // channelColor falls back to the channel's own average, not the texture's, so it has to be
  // copied here.
  surface.material.diffuse.averageColor = surface.material.diffuse.texture->averageColor;
  surface.material.specular.factor = {0, 0, 0, 1};
  surface.diffuseUVs = std::vector<Vec2f>{{0.1f, 0}, {0.1f, 0}};
  const ColorRGBA inside =
      SpecularGlossinessMaterial::surfaceColor(surface, 0, 1, 1, {1, 0, 0}, {1, 1, 1, 1});
  // Index 2 lies past the two coordinates. Its weight is 0, yet the average colour replaces the
  // white texel that the first call finds at u = 0.1.
  const ColorRGBA past =
      SpecularGlossinessMaterial::surfaceColor(surface, 0, 1, 2, {1, 0, 0}, {1, 1, 1, 1});
  EXPECT_NEAR(inside[0], 1, 1e-5f);
  // The black specular adds the division by 0.96; in the first call it lifts white above 1, which
  // the encoding clamps back to 1.
  EXPECT_NEAR(past[0], linearToSrgb(srgbToLinear(0.5f) / 0.96f), 1e-4f);
}

}  // namespace
}  // namespace Tessaria
