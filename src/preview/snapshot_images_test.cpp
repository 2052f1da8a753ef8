/*
 * Checks the picture steps on synthetic images, mostly a flat picture in the preview background
 * colour with a red rectangle painted where content is wanted. The tests follow the path from
 * content box to centred crop, then the covers with their falling JPEG quality, and last the
 * thumbnail sizes. No renderer or picture file is needed.
 */
#include "preview/snapshot_images.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

// The colour is written out instead of read from snapshotBackground, so the tests hold their own
// copy of the expected value.
Image background(std::int32_t w, std::int32_t h) {
  Image image = Image::transparent(w, h);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 242;
    image.pixels[i + 1] = 244;
    image.pixels[i + 2] = 247;
    image.pixels[i + 3] = 255;
  }
  return image;
}

// x1 and y1 are inclusive: 40 to 50 paints 11 columns. The red differs from the background by 42 +
// 224 + 227 = 493, far above the limit of 22.
void paint(Image& image, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  for (std::int32_t y = y0; y <= y1; ++y) {
    for (std::int32_t x = x0; x <= x1; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[0] = 200;
      p[1] = 20;
      p[2] = 20;
      p[3] = 255;
    }
  }
}

TEST(SnapshotImages, FindsTheContentBoxWithItsMarginInsideThePicture) {
  struct Case {
    std::int32_t x0, y0, x1, y1;
    std::optional<PixelRect> expected;
  };
  // In the second case ten pixels give a margin of round(1.8) = 2, which remains only to the right
  // and below, hence 12. An x0 of -1 marks a picture left without content.
  for (const Case& c : {// 11 × 21 content: margin round(21 × 0.18) = 4.
                        Case{40, 30, 50, 50, PixelRect{36, 26, 19, 29}},
                        // Touching the border: clamped.
                        Case{0, 0, 9, 9, PixelRect{0, 0, 12, 12}},
                        Case{-1, 0, -1, 0, std::nullopt}}) {
    Image image = background(100, 100);
    if (c.x0 >= 0) paint(image, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(findSnapshotContentRect(image), c.expected);
  }
  // Faint differences and near-transparent pixels are no content.
  Image faint = background(10, 10);
  // This pixel differs by 10 + 6 + 3 = 19, within the limit of 22. The one at (6, 6) differs
  // strongly, but its alpha is exactly 12 and still counts as transparent.
  faint.pixel(5, 5)[0] = 252;
  faint.pixel(5, 5)[1] = 250;
  faint.pixel(5, 5)[2] = 250;
  faint.pixel(6, 6)[3] = 12;
  faint.pixel(6, 6)[0] = 0;
  EXPECT_FALSE(findSnapshotContentRect(faint));
}

TEST(SnapshotImages, CentresATallCropWithEqualSideBands) {
  Image image = background(100, 100);
  // Content of 10 × 80 gets a margin of 14: columns 31 to 68, and rows clamped to the full height.
  // The scale is therefore 1, with 31 background columns on either side.
  paint(image, 45, 10, 54, 89);
  std::optional<PixelRect> crop;
  const std::optional<Image> fitted =
      cropSnapshotImage(image, [&](const PixelRect& rect) { crop = rect; });
  ASSERT_TRUE(fitted && crop);
  EXPECT_GT(crop->height, crop->width);
  EXPECT_EQ(fitted->width, 100);
  // Left and right edges are background; the middle column is the content colour.
  EXPECT_EQ(fitted->pixel(1, 50)[0], 242);
  EXPECT_EQ(fitted->pixel(98, 50)[0], 242);
  EXPECT_NEAR(fitted->pixel(50, 50)[0], 200, 1);
  EXPECT_FALSE(cropSnapshotImage(background(8, 8)));
  // 90 + 20 reaches 110, past the 100-pixel border, so the rectangle is refused.
  EXPECT_FALSE(fitSnapshotCrop(image, {90, 90, 20, 20}));
}

TEST(SnapshotImages, NormalisesCoversTo512Squares) {
  for (const auto& [w, h] : {std::pair{1024, 1024}, {300, 100}}) {
    const std::optional<std::string> cover = normalizeCoverImage(background(w, h));
    ASSERT_TRUE(cover);
    const Image decoded = decodeImage(*cover);
    EXPECT_EQ(decoded.width, 512);
    EXPECT_EQ(decoded.height, 512);
  }
  EXPECT_FALSE(normalizeCoverImage(Image{}));
  EXPECT_FALSE(jpegSnapshotData(Image{}));
}

TEST(SnapshotImages, LowersTheCoverQualityUntilItFits) {
  // A flat picture fits at the first quality; noise stays large down to the last one.
  const Image flat = background(512, 512);
  EXPECT_EQ(encodeCoverJPEG(flat), encodeJPEG(flat, 0.82));
  Image noise = Image::transparent(512, 512);
  // The fixed seed repeats the same noise on every run. The top byte is used because the low bits
  // of such a generator repeat after short periods.
  std::uint32_t state = 7;
  for (std::uint8_t& byte : noise.pixels) {
    state = state * 1'664'525u + 1'013'904'223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  for (std::size_t i = 3; i < noise.pixels.size(); i += 4) noise.pixels[i] = 255;
  const std::optional<std::string> cover = encodeCoverJPEG(noise);
  ASSERT_TRUE(cover);
  EXPECT_GT(cover->size(), coverTargetBytes);
  // Equality with a direct encoding shows that the loop stopped at the last quality; it needs
  // encodeJPEG to give the same bytes for the same input.
  EXPECT_EQ(*cover, encodeJPEG(noise, 0.58));
  EXPECT_FALSE(encodeCoverJPEG(Image{}));
}

TEST(SnapshotImages, ScalesThumbnailsToTheirLongerSide) {
  // The last case scales by 1280 / 2561, so its width of 4.998 rounds to 5.
  const std::tuple<int, int, int, int> cases[] = {
      {4000, 3000, 1280, 960}, {512, 512, 512, 512}, {1280, 10, 1280, 10}, {10, 2561, 5, 1280}};
  for (const auto& [w, h, tw, th] : cases) {
    const Image thumbnail = thumbnailImage(background(w, h), 1280);
    EXPECT_EQ(thumbnail.width, tw) << w << "x" << h;
    EXPECT_EQ(thumbnail.height, th) << w << "x" << h;
  }
}

}  // namespace
}  // namespace Tessaria
