// The texture decoder: the pixel gate against forged headers, the thumbnail path, the budgets,
// straight colours at every alpha and their thumbnails.
#include "importers/scene/import_texture_decoder.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "importers/scene/gltf_test_support.hpp"
#include "platform/image.hpp"

namespace Tessaria {
namespace {

using Mode = ImportTextureDecoder::ColorMode;

using TestingSupport::appendChunk;
using TestingSupport::ihdr;

std::string rgbaPNG(std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& rgba) {
  return TestingSupport::straightPNG(width, height, rgba);
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A PNG header that declares a size, with no pixels behind it.
std::string forgedPNG(std::uint32_t width, std::uint32_t height) {
  std::string out = "\x89PNG\r\n\x1a\n";
  appendChunk(out, "IHDR", ihdr(width, height, 8, 6));
  return out;
}

// A baseline JPEG header (SOI, SOF0) that declares a size.
std::string forgedJPEG(std::uint16_t width, std::uint16_t height) {
  std::string out = "\xFF\xD8\xFF\xC0";
  out += {0,
          17,
          8,
          static_cast<char>(height >> 8),
          static_cast<char>(height & 0xFF),
          static_cast<char>(width >> 8),
          static_cast<char>(width & 0xFF),
          3};
  out += std::string(9, '\x11');
  return out;
}

TEST(ImportTextureDecoder, PixelGateTable) {
  struct Case {
    std::string bytes;
    bool limit;
  };
  const Case cases[] = {{forgedPNG(4097, 4096), true},  {forgedPNG(16385, 1), true},
                        {forgedJPEG(8193, 8192), true}, {forgedJPEG(16385, 1), true},
                        {forgedPNG(4096, 4096), false}, {forgedJPEG(8192, 8192), false}};
  for (const Case& c : cases) {
    ImportTextureDecoder decoder;
    if (c.limit) {
      EXPECT_THROW(decoder.decode(bytesOf(c.bytes), Mode::straight), ImportTextureDecoder::Limit);
    } else {
      // Passes the gate; the missing pixels then give no image.
      EXPECT_FALSE(decoder.decode(bytesOf(c.bytes), Mode::straight));
    }
  }
  std::string deep = "\x89PNG\r\n\x1a\n";
  appendChunk(deep, "IHDR", ihdr(1, 1, 32, 6));
  ImportTextureDecoder decoder;
  EXPECT_THROW(decoder.decode(bytesOf(deep), Mode::straight), ImportTextureDecoder::Limit);
}

TEST(ImportTextureDecoder, LargeJPEGsDecodeToTheThumbnailSize) {
  Image image = Image::transparent(8192, 8192);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 200, image.pixels[i + 1] = 100, image.pixels[i + 2] = 50,
    image.pixels[i + 3] = 255;
  }
  const std::string jpeg = encodeJPEG(image, 0.5);
  image = Image();
  std::int64_t reserved = 0;
  ImportTextureDecoder decoder([&](std::int64_t bytes) { reserved += bytes; }, 2048 * 2048 * 4);
  const auto texture = decoder.decode(bytesOf(jpeg), Mode::straight);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, 2048);
  EXPECT_EQ(texture->height, 2048);
  EXPECT_EQ(reserved, 2048 * 2048 * 4);
  EXPECT_NEAR(texture->averageColor[0], 200 / 255.0f, 0.02f);
  EXPECT_EQ(decoder.remainingRGBABytes(), 0);
  // The RGBA budget is now spent: even a one-pixel image is refused.
  EXPECT_THROW(decoder.decode(bytesOf(rgbaPNG(1, 1, {1, 2, 3, 255})), Mode::straight),
               ImportTextureDecoder::Limit);
}

TEST(ImportTextureDecoder, WideImagesKeepTheirShapeAndAreAveraged) {
  std::vector<std::uint8_t> rgba;
  for (int x = 0; x < 4000; ++x) {
    const std::uint8_t v = x % 2 == 0 ? 255 : 0;
    for (int y = 0; y < 1; ++y) rgba.insert(rgba.end(), {v, v, v, 255});
  }
  std::vector<std::uint8_t> tall;
  for (int y = 0; y < 1000; ++y) tall.insert(tall.end(), rgba.begin(), rgba.end());
  std::int64_t reserved = 0;
  ImportTextureDecoder decoder([&](std::int64_t bytes) { reserved += bytes; });
  const auto texture = decoder.decode(bytesOf(rgbaPNG(4000, 1000, tall)), Mode::straight);
  ASSERT_TRUE(texture);
  EXPECT_EQ(reserved, 4194304);
  EXPECT_EQ(texture->width, 2048);
  EXPECT_EQ(texture->height, 512);
  // Alternating columns average to grey rather than aliasing to black or white.
  EXPECT_NEAR(texture->rgba[4 * 1000], 128, 3);
}

TEST(ImportTextureDecoder, ImageAndSourceBudgets) {
  const std::string png = rgbaPNG(1, 1, {1, 2, 3, 255});
  ImportTextureDecoder decoder({}, 64 << 20, 1 << 20, 2);
  EXPECT_TRUE(decoder.decode(bytesOf(png), Mode::straight));
  const std::string junk = "not an image";
  EXPECT_FALSE(decoder.decode(bytesOf(junk), Mode::straight));
  EXPECT_EQ(decoder.remainingImages(), 1);
  EXPECT_TRUE(decoder.decode(bytesOf(png), Mode::straight));
  EXPECT_THROW(decoder.decode(bytesOf(png), Mode::straight), ImportTextureDecoder::Limit);
  ImportTextureDecoder small({}, 64 << 20, 10);
  EXPECT_THROW(small.decode(bytesOf(png), Mode::straight), ImportTextureDecoder::Limit);
  ImportTextureDecoder failing([](std::int64_t) { throw LimitError("test.reserve"); });
  EXPECT_THROW(failing.decode(bytesOf(png), Mode::straight), LimitError);
}

TEST(ImportTextureDecoder, StraightColoursKeepTheirValueAtEveryAlpha) {
  // Every alpha level in one 256 × 1 image, each texel (200, 100, 50): straight decoding hands
  // each one back as stored, and the opaque form only raises the alpha.
  std::vector<std::uint8_t> levels;
  for (int a = 0; a < 256; ++a) levels.insert(levels.end(), {200, 100, 50, std::uint8_t(a)});
  const std::string png = rgbaPNG(256, 1, levels);
  ImportTextureDecoder decoder;
  const auto straight = decoder.decode(bytesOf(png), Mode::straight);
  ASSERT_TRUE(straight);
  EXPECT_EQ(straight->rgba, levels);
  const auto opaque = decoder.decode(bytesOf(png), Mode::straightOpaque);
  ASSERT_TRUE(opaque);
  for (std::size_t i = 0; i < levels.size(); i += 4) {
    ASSERT_EQ(std::vector<std::uint8_t>(opaque->rgba.begin() + i, opaque->rgba.begin() + i + 4),
              (std::vector<std::uint8_t>{200, 100, 50, 255}))
        << "alpha " << i / 4;
  }
  // The premultiplied form is still what its callers get.
  const auto premultiplied =
      decoder.decode(bytesOf(rgbaPNG(1, 1, {200, 100, 50, 0})), Mode::premultiplied);
  ASSERT_TRUE(premultiplied);
  EXPECT_EQ(premultiplied->rgba, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(ImportTextureDecoder, StraightThumbnailsWeighColoursByAlpha) {
  // 4,096 columns: red opaque, then nearly transparent blue, then fully transparent green pairs.
  // Halved, an opaque and a faint texel stay nearly red; two transparent ones keep their green.
  std::vector<std::uint8_t> row;
  for (int x = 0; x < 4096; ++x) {
    if (x < 2048)
      row.insert(row.end(), x % 2 == 0 ? std::initializer_list<std::uint8_t>{255, 0, 0, 255}
                                       : std::initializer_list<std::uint8_t>{0, 0, 255, 1});
    else
      row.insert(row.end(), {0, 255, 0, 0});
  }
  ImportTextureDecoder decoder;
  const auto texture = decoder.decode(bytesOf(rgbaPNG(4096, 1, row)), Mode::straight);
  ASSERT_TRUE(texture);
  ASSERT_EQ(texture->width, 2048);
  EXPECT_EQ(std::vector<std::uint8_t>(texture->rgba.begin(), texture->rgba.begin() + 4),
            (std::vector<std::uint8_t>{254, 0, 1, 128}));
  EXPECT_EQ(std::vector<std::uint8_t>(texture->rgba.end() - 4, texture->rgba.end()),
            (std::vector<std::uint8_t>{0, 255, 0, 0}));
}

}  // namespace
}  // namespace Tessaria
