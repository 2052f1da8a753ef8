/*
 * Checks how outside images become bounded thumbnails: the size arithmetic, decoding from bytes
 * and reading from a file. The inputs are drawn pixel by pixel and encoded in memory, so their
 * sizes, colours and alpha are known beforehand; the file tests first write them into a scratch
 * folder. Refusals are provoked by cutting an encoded image short, by tight limits and by paths
 * that are not plain image files, and an empty optional counts as a refusal.
 */
#include "platform/ui/thumbnail.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using namespace UI;

// An opaque PNG of a single colour: the loop steps four bytes per pixel and sets only red (200)
// and alpha.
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
  // 4000 × 3000 shrinks by 1280 / 4000 = 0.32 to 1280 × 960. For 100000 × 1 the ratio would leave
  // a height of 0.0128, which the minimum of one pixel lifts to 1.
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
  // Averaging pixels of one colour must give that colour again, so the red value is compared
  // exactly.
  EXPECT_EQ(qRed(large->pixel(640, 480)), 200);
  const std::optional<QImage> small = downsampledImage(png(30, 20));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), QSize(30, 20));
}

TEST(Thumbnail, RefusesWhatIsNoWholeImage) {
  const std::string whole = png(64, 64);
  // The PNG signature (8 bytes) and the IHDR chunk (25) fill the first 33 bytes, so the last input
  // declares a size but carries no pixel data.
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

// A gradient, so that the JPEG has a photo's content and the scaling something to average.
Image gradient(int width, int height, std::uint8_t alpha) {
  Image image = Image::transparent(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      // Colours run up to alpha instead of 255, so no channel exceeds alpha and the pixels are
      // also valid as premultiplied ones. The max keeps a side of one pixel from dividing by zero.
      p[0] = static_cast<std::uint8_t>(x * alpha / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>(y * alpha / std::max(1, height - 1));
      p[2] = static_cast<std::uint8_t>(alpha / 2);
      p[3] = alpha;
    }
  }
  return image;
}

TEST(Thumbnail, AnImageFileBecomesASmallPNGOrJPEG) {
  TestingSupport::ScratchFolder scratch("thumbnail-file");
  const auto folder = scratch.path();
  scratch.write("photo.jpg", encodeJPEG(gradient(800, 600, 255), 0.9));
  scratch.write("clear.png", encodePNG(gradient(100, 400, 128)));
  scratch.write("small.png", encodePNG(gradient(30, 20, 255)));
  struct Case {
    const char* file;
    ImageFormat format;
    int width, height;
  };
  // The longer side becomes 216: 800 × 600 scales by 0.27 to 216 × 162, and 100 × 400 by 0.54 to
  // 54 × 216.
  const Case cases[] = {
      {"photo.jpg", ImageFormat::jpeg, 216, 162},
      // Transparency stays: a PNG.
      {"clear.png", ImageFormat::png, 54, 216},
      // An opaque image is a JPEG, and a small one is not enlarged.
      {"small.png", ImageFormat::jpeg, 30, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::optional<std::string> thumbnail = thumbnailOfImageFile(folder / c.file);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(detectImageFormat(*thumbnail), c.format);
    const Image decoded = decodeImage(*thumbnail);
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
  }
  const Image clear = decodeImage(*thumbnailOfImageFile(folder / "clear.png"));
  // Alpha is 128 all over the source, so scaling has to keep it.
  EXPECT_EQ(clear.pixel(20, 100)[3], 128);
}

TEST(Thumbnail, AFileThatIsNoReadableImageGivesNoThumbnail) {
  TestingSupport::ScratchFolder scratch("thumbnail-hostile");
  const auto folder = scratch.path();
  const std::string whole = png(64, 64);
  scratch.write("whole.png", whole);
  scratch.write("truncated.png", whole.substr(0, whole.size() / 2));
  scratch.write("header.png", whole.substr(0, 33));
  scratch.write("text.png", "no image at all");
  scratch.write("empty.png", "");
  scratch.write("huge.png", whole);
  // The file still begins with a whole PNG; what changes is its length, now one byte over the
  // limit.
  std::filesystem::resize_file(folder / "huge.png", imageFileThumbnailMaxBytes + 1);  // sparse
  std::filesystem::create_symlink(folder / "whole.png", folder / "link.png");
  // A pipe nobody writes to: a plain blocking open for reading would wait for ever, so this case
  // also checks that the call returns.
  ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
  // Shows that the target of link.png is acceptable by itself, so that the refusal below is due to
  // the link.
  ASSERT_TRUE(thumbnailOfImageFile(folder / "whole.png"));
  for (const std::filesystem::path& path :
       {std::filesystem::path("whole.png"), folder / "missing.png", folder, folder / "truncated.png",
        folder / "header.png", folder / "text.png", folder / "empty.png", folder / "huge.png",
        folder / "link.png", folder / "pipe.png"}) {
    EXPECT_FALSE(thumbnailOfImageFile(path)) << path;
  }
}

}  // namespace
}  // namespace Tessaria
