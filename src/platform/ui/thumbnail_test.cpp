#include "platform/ui/thumbnail.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Tessaria {
namespace {

using namespace UI;

std::string png(int width, int height) {
  Image image = Image::transparent(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 200;
    image.pixels[i + 3] = 255;
  }
  return encodePNG(image);
}

TEST(Thumbnail, SizesKeepTheRatioAndNeverGrow) {
  struct Case {
    int width, height;
    QSize expected;
  };
  const Case cases[] = {{4000, 3000, {1280, 960}}, {3000, 4000, {960, 1280}}, {1280, 10, {1280, 10}},
                        {640, 480, {640, 480}},    {100000, 1, {1280, 1}}};
  for (const Case& c : cases) {
    EXPECT_EQ(thumbnailSize(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

TEST(Thumbnail, DecodesAndBoundsAnImage) {
  const std::optional<QImage> large = downsampledImage(png(2000, 1500));
  ASSERT_TRUE(large);
  EXPECT_EQ(large->size(), QSize(1280, 960));
  EXPECT_EQ(qRed(large->pixel(640, 480)), 200);
  const std::optional<QImage> small = downsampledImage(png(30, 20));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), QSize(30, 20));
}

TEST(Thumbnail, RefusesWhatIsNoWholeImage) {
  const std::string whole = png(64, 64);
  const std::string inputs[] = {
      "",
      "no image at all",
      whole.substr(0, whole.size() / 2),  // truncated
      whole.substr(0, 33),                // the header alone
  };
  for (const std::string& bytes : inputs) {
    EXPECT_FALSE(downsampledImage(bytes)) << bytes.size() << " bytes";
  }
  // More pixels than the budget allows: refused before decoding.
  EXPECT_FALSE(downsampledImage(whole, ImageLimits{.maxPixels = 1000, .maxFileBytes = 1 << 20}));
}

}  // namespace
}  // namespace Tessaria
