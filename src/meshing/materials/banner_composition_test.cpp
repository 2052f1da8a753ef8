#include "meshing/materials/banner_composition.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "meshing/core/banner_patterns.hpp"

namespace Tessaria {
namespace {

using Materials::bannerPatternCoverage;

using Colour = std::array<std::uint8_t, 4>;

TextureImage solid(Colour colour, std::int32_t size = 64) {
  Image image = Image::transparent(size, size);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    for (std::size_t c = 0; c < 4; ++c) image.pixels[i + c] = colour[c];
  return std::make_shared<Image>(std::move(image));
}

const std::map<char, Colour> colours{
    {'W', {255, 255, 255, 255}}, {'R', {255, 0, 0, 255}}, {'B', {0, 0, 255, 255}}};

// Dye textures of one colour each; a dye can be made to go missing or be replaced.
class DyeImages final : public Materials::FaceImageSource {
 public:
  std::map<std::string, TextureImage> images{
      {"minecraft:block/tessaria_banner_red", solid(colours.at('R'))},
      {"minecraft:block/tessaria_banner_blue", solid(colours.at('B'))}};
  TextureImage image(std::string_view id) override {
    const auto found = images.find(std::string(id));
    return found == images.end() ? nullptr : found->second;
  }
  TextureImage faceImage(std::string_view, VoxelFace) override { return nullptr; }
  TextureImage faceTexture(std::string_view, std::string_view) override { return nullptr; }
  TextureImage resourceTexture(std::string_view, std::string_view) override { return nullptr; }
  TextureImage cubeTexture(std::string_view) override { return nullptr; }
};

// The 20 × 40 face, one letter per pixel, as `colours` names them.
std::vector<std::string> faceOf(const Image& image) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < 40; ++y) {
    std::string row;
    for (std::int32_t x = 0; x < 20; ++x) {
      const std::uint8_t* p = image.pixel(x, y);
      char letter = '?';
      for (const auto& [name, colour] : colours)
        if (std::equal(colour.begin(), colour.end(), p)) letter = name;
      row += letter;
    }
    rows.push_back(row);
  }
  return rows;
}

// A white banner with a red top stripe and a blue left stripe over it.
const std::vector<std::string> twoLayerFixture{
    "WWWWWWWWWWWWWWWWWWWW", "WBBBBRRRRRRRRRRRRRRW", "WBBBBRRRRRRRRRRRRRRW", "WBBBBRRRRRRRRRRRRRRW",
    "WBBBBRRRRRRRRRRRRRRW", "WBBBBRRRRRRRRRRRRRRW", "WBBBBRRRRRRRRRRRRRRW", "WBBBBRRRRRRRRRRRRRRW",
    "WBBBBRRRRRRRRRRRRRRW", "WBBBBRRRRRRRRRRRRRRW", "WBBBBRRRRRRRRRRRRRRW", "WBBBBWWWWWWWWWWWWWWW",
    "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW",
    "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW",
    "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW",
    "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW",
    "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW",
    "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW",
    "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WBBBBWWWWWWWWWWWWWWW", "WWWWWWWWWWWWWWWWWWWW"};

TEST(BannerComposition, TwoLayersPaintInOrderOverTheBase) {
  DyeImages dyes;
  const TextureImage base = solid(colours.at('W'));
  const TextureImage composed =
      Materials::composeBannerTexture(base, "stripe_top.red~stripe_left.blue", dyes);
  ASSERT_TRUE(composed);
  ASSERT_NE(composed.get(), base.get());
  EXPECT_EQ(faceOf(*composed), twoLayerFixture);
  // Outside the face the base stays.
  EXPECT_EQ(composed->pixel(40, 50)[1], 255);
  EXPECT_EQ(composed->pixel(20, 0)[1], 255);
  // The same images and list come from the cache; a reloaded dye image is a new entry.
  EXPECT_EQ(Materials::composeBannerTexture(base, "stripe_top.red~stripe_left.blue", dyes).get(),
            composed.get());
  dyes.images["minecraft:block/tessaria_banner_red"] = solid(colours.at('R'));
  const TextureImage reloaded =
      Materials::composeBannerTexture(base, "stripe_top.red~stripe_left.blue", dyes);
  EXPECT_NE(reloaded.get(), composed.get());
  EXPECT_EQ(faceOf(*reloaded), twoLayerFixture);
}

TEST(BannerComposition, UnusableListsAndImagesGiveTheBase) {
  DyeImages dyes;
  const TextureImage base = solid(colours.at('W'));
  std::string seventeen;
  for (int i = 0; i < 16; ++i) seventeen += "bogus.red~";
  seventeen += "stripe_top.red";
  for (const std::string& list :
       {std::string(), std::string("~~"), std::string("stripe_top"),
        std::string("stripe_top.red.x"), std::string("stripe_top.teal"), std::string("bogus.red"),
        seventeen, std::string("stripe_top.green")}) {
    EXPECT_EQ(Materials::composeBannerTexture(base, list, dyes).get(), base.get()) << list;
  }
  // Images that are not 64 × 64.
  const TextureImage small = solid(colours.at('W'), 32);
  EXPECT_EQ(Materials::composeBannerTexture(small, "stripe_top.red", dyes).get(), small.get());
  dyes.images["minecraft:block/tessaria_banner_blue"] = solid(colours.at('B'), 16);
  EXPECT_EQ(Materials::composeBannerTexture(base, "stripe_top.blue", dyes).get(), base.get());
  EXPECT_EQ(Materials::composeBannerTexture(nullptr, "stripe_top.red", dyes), nullptr);
  // Skipped pieces leave the rest: only the red top stripe is painted.
  const TextureImage one =
      Materials::composeBannerTexture(base, "stripe_top.red~~bogus.blue~stripe_left", dyes);
  EXPECT_EQ(faceOf(*one)[5], "WRRRRRRRRRRRRRRRRRRW");
  EXPECT_EQ(faceOf(*one)[20], std::string(20, 'W'));
}

TEST(BannerComposition, PatternCoverage) {
  // Gradient rows from the top: 255 on row 1, then 191, 127, 63, and 0 from row 30 on.
  struct Row {
    std::uint32_t y;
    std::uint8_t coverage;
  };
  for (const Row row : {Row{0, 0}, Row{1, 255}, Row{2, 191}, Row{10, 191}, Row{11, 127},
                        Row{20, 127}, Row{21, 63}, Row{29, 63}, Row{30, 0}, Row{38, 0}}) {
    EXPECT_EQ(bannerPatternCoverage("gradient", 5, row.y), row.coverage) << row.y;
  }
  EXPECT_EQ(bannerPatternCoverage("gradient_up", 5, 38), 255);
  // base and curly_border reach the outer ring; other patterns stop inside it.
  EXPECT_EQ(bannerPatternCoverage("base", 0, 0), 255);
  EXPECT_EQ(bannerPatternCoverage("base", 19, 39), 255);
  EXPECT_EQ(bannerPatternCoverage("curly_border", 0, 0), 255);
  EXPECT_EQ(bannerPatternCoverage("stripe_left", 0, 5), 0);
  EXPECT_EQ(bannerPatternCoverage("base", 20, 0), 0);
  EXPECT_EQ(bannerPatternCoverage("base", 0, 40), 0);
  EXPECT_EQ(bannerPatternCoverage("nothing", 5, 5), 0);
  // The creeper lies in columns 4 to 14 and rows 9 to 26 (nine art rows, two pixel rows each).
  std::uint32_t minX = 99, maxX = 0, minY = 99, maxY = 0;
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 20; ++x)
      if (bannerPatternCoverage("creeper", x, y) != 0) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  EXPECT_EQ(minX, 4U);
  EXPECT_EQ(maxX, 14U);
  EXPECT_EQ(minY, 9U);
  EXPECT_EQ(maxY, 26U);
  // Every pattern name answers without failing and covers something of the face.
  for (const std::string& name : bannerPatternNames()) {
    bool any = false;
    for (std::uint32_t y = 0; y < 40 && !any; ++y)
      for (std::uint32_t x = 0; x < 20 && !any; ++x) any = bannerPatternCoverage(name, x, y) != 0;
    EXPECT_TRUE(any) << name;
  }
}

}  // namespace
}  // namespace Tessaria
