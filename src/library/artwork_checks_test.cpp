/*
 * Checks the chest test, the contrast test and the cache writer against real files in scratch
 * folders. The contrast cases are painted pixel by pixel, encoded as PNG and read back through the
 * same path as a stored cover, so decoding and scaling are covered too. The writer is tried on a
 * fresh name, over an existing cache and on a name it cannot write.
 */
#include "library/artwork_checks.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::ScratchFolder;

// The false rows cover near misses: another block, a longer name that begins like a chest, a chest
// of another namespace and an empty state.
TEST(ArtworkChecks, ChestsByBlockName) {
  const std::pair<const char*, bool> cases[] = {
      {"minecraft:chest", true},
      {"minecraft:chest[facing=north,type=left]", true},
      {"chest[facing=east]", true},
      {"minecraft:trapped_chest", true},
      {"minecraft:waxed_oxidized_copper_chest[facing=west]", true},
      {"minecraft:barrel", false},
      {"minecraft:chest_minecart", false},
      {"other:chest", false},
      {"", false},
  };
  for (const auto& [state, chest] : cases) {
    EXPECT_EQ(ArtworkChecks::isChestBlock(state), chest) << state;
  }
}

// A cover of `width` × `height` whose pixel (x, y) has the grey (or transparent) value given.
struct CoverCase {
  // Also names the PNG written for the case, so it must be unique and valid as a file name.
  const char* name;
  std::int32_t width;
  std::int32_t height;
  // Called once per pixel; returns the red, green, blue and alpha bytes.
  std::function<std::array<std::uint8_t, 4>(std::int32_t x, std::int32_t y)> pixel;
  bool lowContrast;
};

std::array<std::uint8_t, 4> grey(std::uint8_t value) { return {value, value, value, 255}; }

// The false cases fail different limits. A third of the rows at 20 pulls the mean down to about
// 177, and grey 210 stays under 215. With a black corner the mean is still high, but hardly a
// pixel resembles the first one. Transparency counts as black, mean 0. In the last case 250 and
// 244 differ by 6 in three channels, 18 in all, which is within 24.
TEST(ArtworkChecks, LowContrastCovers) {
  const CoverCase cases[] = {
      {"white", 20, 10, [](auto, auto) { return grey(255); }, true},
      {"white, enlarged past the thumbnail", 300, 200, [](auto, auto) { return grey(255); }, true},
      {"a dark model over a third", 30, 30,
       [](auto, std::int32_t y) { return grey(y < 10 ? 20 : 255); }, false},
      {"light grey 210", 20, 10, [](auto, auto) { return grey(210); }, false},
      // 80 % white, 20 % of luminance 128: bright and flat, but the deviation is about 50.8.
      {"white with a grey fifth", 20, 10,
       [](auto, std::int32_t y) { return grey(y < 8 ? 255 : 128); }, false},
      {"a dark first pixel on white", 20, 10,
       [](std::int32_t x, std::int32_t y) { return grey(x == 0 && y == 0 ? 0 : 255); }, false},
      {"transparent", 20, 10, [](auto, auto) { return std::array<std::uint8_t, 4>{}; }, false},
      {"nearly white, within the distance", 20, 10,
       [](std::int32_t x, auto) { return grey(x % 2 == 0 ? 250 : 244); }, true},
  };
  ScratchFolder scratch("artwork-contrast");
  for (const CoverCase& c : cases) {
    Image image = Image::transparent(c.width, c.height);
    for (std::int32_t y = 0; y < c.height; ++y) {
      for (std::int32_t x = 0; x < c.width; ++x) {
        const auto value = c.pixel(x, y);
        std::copy(value.begin(), value.end(), image.pixel(x, y));
      }
    }
    const fs::path file = scratch.write(std::string(c.name) + ".png", encodePNG(image));
    EXPECT_EQ(ArtworkChecks::isLowContrastCover(file, scratch.path()), c.lowContrast) << c.name;
  }
  EXPECT_FALSE(ArtworkChecks::isLowContrastCover(scratch.path() / "missing.jpg", scratch.path()));
  // The PNG signature and header chunk take 33 bytes, so the first 30 end inside the header and no
  // picture can be decoded.
  const std::string white = encodePNG(Image::transparent(4, 4));
  EXPECT_FALSE(ArtworkChecks::isLowContrastCover(scratch.write("cut.png", white.substr(0, 30)), scratch.path()));
  EXPECT_FALSE(ArtworkChecks::isLowContrastCover(scratch.write("text.jpg", "not an image"), scratch.path()));
}

TEST(ArtworkChecks, TheRenderCacheReplacesTheOldMeshCache) {
  ScratchFolder scratch("artwork-cache");
  const fs::path cache = scratch.path() / "Castle.render-v263.tsf";
  ArtworkChecks::writeRenderCache("first", cache);
  EXPECT_EQ(readFileBytes(cache, 100), "first");

  const fs::path old = scratch.write("Castle.render-v263.tsmesh.json", "{}");
  ArtworkChecks::writeRenderCache("second", cache);
  EXPECT_EQ(readFileBytes(cache, 100), "second");
  EXPECT_FALSE(fs::exists(old));

  // A write that fails (a folder holds the name) leaves the old mesh cache where it is.
  const fs::path kept = scratch.write("Tower.render-v263.tsmesh.json", "{}");
  // Writing a file below the cache's name turns that name into a folder, which the atomic write
  // cannot replace.
  scratch.write("Tower.render-v263.tsf/inside", "x");
  EXPECT_THROW(ArtworkChecks::writeRenderCache("x", scratch.path() / "Tower.render-v263.tsf"),
               Error);
  // The mesh cache is removed only after a successful write, so the record still has one of its
  // two caches.
  EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
}  // namespace Tessaria
