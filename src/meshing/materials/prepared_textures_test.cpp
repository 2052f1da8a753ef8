/*
 * Checks how face textures are adjusted and cached, using small images built in memory. A source
 * image and its adjustments go through prepareFaceTexture, and the tests read single pixels of the
 * result or compare image addresses. Tests that prepare textures use a cache of their own, so
 * entry counts, hits and costs depend on nothing that ran before. The pixel operations are also
 * called directly on byte buffers, and four threads fill a small cache together.
 */
#include "meshing/materials/prepared_textures.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

namespace Tessaria {
namespace {

using Materials::FaceTextureAdjustments;
using Materials::PreparedTextureCache;
using Materials::Tint;

// A 16 × 16 image of one premultiplied colour, with pixel 0 of another alpha when asked.
TextureImage texture(std::array<std::uint8_t, 4> fill,
                     std::optional<std::array<std::uint8_t, 4>> first = std::nullopt) {
  Image image = Image::transparent(16, 16);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    for (std::size_t c = 0; c < 4; ++c) image.pixels[i + c] = fill[c];
  if (first)
    for (std::size_t c = 0; c < 4; ++c) image.pixels[c] = (*first)[c];
  // A new image object on each call: equal arguments give equal pixels at different addresses,
  // which the cache tests rely on to get separate entries.
  return std::make_shared<Image>(std::move(image));
}

// Copies one pixel; index counts pixels, not bytes, and is not checked against the image size.
std::array<std::uint8_t, 4> pixel(const TextureImage& image, std::size_t index) {
  const std::uint8_t* p = image->pixels.data() + index * 4;
  return {p[0], p[1], p[2], p[3]};
}

using Bytes = std::array<std::uint8_t, 4>;

TEST(PreparedTextures, AdjustmentsChangeThePixelsAsTheyShould) {
  // One row: a source, its adjustments and two expected pixels. Pixel 0 is the one texture() can
  // set apart from the rest.
  struct Case {
    const char* what;
    TextureImage source;
    FaceTextureAdjustments adjust;
    Bytes first;  // pixel 0 afterwards
    Bytes other;  // pixel 1 afterwards
  };
  const Tint wool{233, 236, 236, 255};
  // The tint row works per channel as colour × tint / 255: 200 × 128 / 255 = 100.4 gives 100, and
  // 50 × 0 gives 0. In the bedrock row 250 stops at 255, the pixel's alpha.
  const std::vector<Case> cases{
      {"an opaque palette block shows its average colour in transparent texels",
       texture({10, 20, 30, 255}, Bytes{0, 0, 0, 0}),
       {.blockName = "minecraft:white_wool", .averageColor = wool},
       {233, 236, 236, 255},
       {10, 20, 30, 255}},
      {"a block outside the palette keeps its transparent texels",
       texture({10, 20, 30, 255}, Bytes{0, 0, 0, 0}),
       {.blockName = "minecraft:glass", .averageColor = wool},
       {0, 0, 0, 0},
       {10, 20, 30, 255}},
      {"the hard mask drops alpha 8 and keeps alpha 9 fully opaque",
       texture({5, 5, 5, 9}, Bytes{4, 4, 4, 8}),
       {.blockName = "minecraft:cake", .hardAlphaMask = true},
       {0, 0, 0, 0},
       {5, 5, 5, 255}},
      {"a tint multiplies the colour and keeps the alpha shape",
       texture({200, 100, 50, 255}, Bytes{0, 0, 0, 0}),
       {.blockName = "minecraft:oak_leaves", .tint = Tint{128, 255, 0, 255}},
       {0, 0, 0, 0},
       {100, 100, 0, 255}},
      {"bedrock is brightened",
       texture({100, 200, 250, 255}),
       {.blockName = "minecraft:bedrock"},
       {104, 209, 255, 255},
       {104, 209, 255, 255}},
      {"stained glass is scaled to its colour",
       texture({200, 200, 200, 255}),
       {.blockName = "minecraft:red_stained_glass", .colorScale = Tint{255, 0, 128, 255}},
       {200, 0, 100, 255},
       {200, 0, 100, 255}},
      {"smooth sandstone moves toward its mean",
       texture({100, 100, 100, 255}, Bytes{200, 0, 0, 255}),
       {.blockName = "minecraft:smooth_sandstone"},
       // mean r = (200 + 255 × 100) / 256 = 100.39; 200 × 0.22 + 100.39 × 0.78 = 122.3
       {122, 78, 78, 255},
       {100, 100, 100, 255}},
      {"nothing to do leaves the bytes",
       texture({1, 2, 3, 4}),
       {.blockName = "minecraft:stone"},
       {1, 2, 3, 4},
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // A fresh cache per row, so that no row can be answered from an entry of an earlier one.
    PreparedTextureCache cache(4096, 33'554'432);
    const TextureImage prepared = Materials::prepareFaceTexture(c.source, c.adjust, cache);
    ASSERT_TRUE(prepared) << c.what;
    EXPECT_EQ(pixel(prepared, 0), c.first) << c.what;
    EXPECT_EQ(pixel(prepared, 1), c.other) << c.what;
    // Colours are premultiplied, so no channel may exceed its pixel's alpha anywhere in the image.
    for (std::size_t i = 0; i < prepared->pixels.size(); i += 4)
      for (std::size_t k = 0; k < 3; ++k)
        ASSERT_LE(prepared->pixels[i + k], prepared->pixels[i + 3]) << c.what;
  }
}

TEST(PreparedTextures, TheCacheReturnsTheSameImageAndCountsItsCost) {
  PreparedTextureCache cache(4096, 33'554'432);
  const TextureImage source = texture({10, 20, 30, 255});
  const FaceTextureAdjustments leaves{.blockName = "minecraft:oak_leaves",
                                      .tint = Tint{106, 166, 73, 255}};
  const TextureImage first = Materials::prepareFaceTexture(source, leaves, cache);
  // Same source and same adjustments: this second call is the single hit counted below, and it
  // must return the same object, not an equal copy.
  const TextureImage again = Materials::prepareFaceTexture(source, leaves, cache);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(cache.size(), 1U);
  EXPECT_EQ(cache.totalCost(), 1024U);
  EXPECT_EQ(cache.counts().hits, 1U);
  // Another tint, or another source with equal pixels, is another entry.
  FaceTextureAdjustments other = leaves;
  other.tint = Tint{97, 153, 97, 255};
  EXPECT_NE(Materials::prepareFaceTexture(source, other, cache).get(), first.get());
  EXPECT_NE(Materials::prepareFaceTexture(texture({10, 20, 30, 255}), leaves, cache).get(),
            first.get());
  EXPECT_EQ(cache.size(), 3U);
  // The shared cache's limits.
  EXPECT_EQ(Materials::preparedTextureCache().countLimit(), 4096U);
  EXPECT_EQ(Materials::preparedTextureCache().costLimit(), 33'554'432U);
}

TEST(PreparedTextures, FlattenedWaterIsTwoEntries) {
  PreparedTextureCache cache(4096, 33'554'432);
  const TextureImage water = texture({40, 40, 40, 128}, Bytes{0, 0, 0, 0});
  const FaceTextureAdjustments flat{.blockName = "minecraft:water",
                                    .averageColor = Tint{60, 90, 200, 255},
                                    .flattenWater = true,
                                    .tint = Tint{72, 116, 255, 255}};
  const TextureImage prepared = Materials::prepareFaceTexture(water, flat, cache);
  EXPECT_EQ(cache.size(), 2U);
  // Transparent texels got the opaque base colour, then the tint: 60 × 72 / 255 = 16.9.
  EXPECT_EQ(pixel(prepared, 0), (Bytes{17, 41, 200, 255}));
  // Pixel 1 had alpha 128; flattening makes it opaque too.
  EXPECT_EQ(pixel(prepared, 1)[3], 255);
}

TEST(PreparedTextures, UnusableSourcesComeBackUnchanged) {
  PreparedTextureCache cache(4096, 33'554'432);
  EXPECT_EQ(Materials::prepareFaceTexture(nullptr, {.blockName = "minecraft:stone"}, cache),
            nullptr);
  const auto empty = std::make_shared<Image>();
  EXPECT_EQ(Materials::prepareFaceTexture(empty, {.blockName = "minecraft:stone"}, cache), empty);
  // 4 × 4 pixels need 64 bytes and this image has 10. The bedrock name asks for brightening, so a
  // usable image would come back changed.
  auto broken = std::make_shared<Image>(Image{4, 4, std::vector<std::uint8_t>(10)});
  EXPECT_EQ(Materials::prepareFaceTexture(broken, {.blockName = "minecraft:bedrock"}, cache).get(),
            broken.get());
  EXPECT_EQ(cache.size(), 0U);
}

TEST(PreparedTextures, PixelOperationsLeaveTransparentAndShortBuffersAlone) {
  std::vector<std::uint8_t> clear(64, 0);
  Materials::smoothTowardMean(clear, 0.78F);
  EXPECT_EQ(clear, std::vector<std::uint8_t>(64, 0));
  std::vector<std::uint8_t> shortBuffer{9, 9, 9};
  Materials::scaleBrightness(shortBuffer, 2);
  Materials::smoothTowardMean(shortBuffer, 1);
  EXPECT_EQ(shortBuffer, (std::vector<std::uint8_t>{9, 9, 9}));
  // One pixel at half alpha: doubling 100 would give 200, which is above the alpha of 128 and
  // would break the premultiplied form.
  std::vector<std::uint8_t> half{100, 100, 100, 128};
  Materials::scaleColorChannels(half, 1.00001F, 1, 1);  // within the tolerance: untouched
  Materials::scaleBrightness(half, 2);                  // capped by the alpha
  EXPECT_EQ(half, (std::vector<std::uint8_t>{128, 128, 128, 128}));
  std::vector<std::uint8_t> pixels{10, 10, 10, 255};
  // A NaN strength must not reach the bytes: converting NaN to an integer is undefined in C++.
  Materials::smoothTowardMean(pixels, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(pixels[0], 10);
}

TEST(PreparedTextures, TheCacheHoldsItsLimitsUnderSeveralThreads) {
  // 64 entries of 1,024 bytes fit a 16 KiB budget 16 at a time.
  PreparedTextureCache cache(4096, 16 * 1024);
  std::vector<TextureImage> sources;
  // Equal pixels but 64 separate images, hence 64 possible entries for 16 places.
  for (int i = 0; i < 64; ++i) sources.push_back(texture({10, 20, 30, 255}));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop changes it while the threads run; the cache and the sources are
    // shared by reference, and the sources are only read.
    threads.emplace_back([&cache, &sources, t] {
      for (int round = 0; round < 50; ++round) {
        // 7 and 64 share no factor, so the 50 rounds of one thread ask for 50 different sources,
        // more than the budget can hold at once.
        const TextureImage& source = sources[static_cast<std::size_t>((round * 7 + t) % 64)];
        const TextureImage prepared =
            Materials::prepareFaceTexture(source, {.blockName = "minecraft:bedrock"}, cache);
        // The shared pointer held here keeps the image alive even if its entry is dropped
        // meanwhile. A failed ASSERT leaves this thread's function only.
        ASSERT_EQ(pixel(prepared, 0), (Bytes{10, 21, 31, 255}));
      }
    });
  }
  // Join before reading the totals, and before the cache and sources captured by reference go
  // away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(cache.totalCost(), 16U * 1024U);
  EXPECT_LE(cache.size(), 16U);
}

}  // namespace
}  // namespace Tessaria
