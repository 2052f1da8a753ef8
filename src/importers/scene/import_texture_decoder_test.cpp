// The texture decoder: the pixel gate against forged headers, the thumbnail path, the budgets,
// straight colours and the colour recovery of fully transparent PNGs.
#include "importers/scene/import_texture_decoder.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "platform/image.hpp"

namespace tessaria {
namespace {

using Mode = ImportTextureDecoder::ColorMode;

void appendChunk(std::string& out, const char* type, const std::string& data) {
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(length >> shift));
  const std::string body = std::string(type, 4) + data;
  out += body;
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(crc >> shift));
}

std::string ihdr(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                 int interlace = 0) {
  std::string data;
  for (const std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<char>(v >> shift));
  }
  data +=
      {static_cast<char>(depth), static_cast<char>(colorType), 0, 0, static_cast<char>(interlace)};
  return data;
}

// An 8-bit RGBA PNG of straight bytes, unfiltered, with extra chunks before IDAT.
std::string rgbaPNG(std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& rgba,
                    const std::vector<std::pair<const char*, std::string>>& extra = {}) {
  std::string out = "\x89PNG\r\n\x1a\n";
  appendChunk(out, "IHDR", ihdr(width, height, 8, 6));
  for (const auto& [type, data] : extra) appendChunk(out, type, data);
  std::string raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.append(reinterpret_cast<const char*>(rgba.data()) + y * width * 4, width * 4);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(size, '\0');
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  compressed.resize(size);
  appendChunk(out, "IDAT", compressed);
  appendChunk(out, "IEND", "");
  return out;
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

TEST(ImportTextureDecoder, StraightColoursAndTransparentRecovery) {
  ImportTextureDecoder decoder;
  const auto half = decoder.decode(bytesOf(rgbaPNG(1, 1, {200, 100, 50, 128})), Mode::straight);
  ASSERT_TRUE(half);
  EXPECT_NEAR(half->rgba[0], 200, 2);
  EXPECT_NEAR(half->rgba[1], 100, 2);
  EXPECT_EQ(half->rgba[3], 128);
  const std::string clear =
      rgbaPNG(2, 1, {200, 100, 50, 0, 10, 20, 30, 0}, {{"gAMA", std::string(4, '\1')}});
  const auto straight = decoder.decode(bytesOf(clear), Mode::straight);
  ASSERT_TRUE(straight);
  EXPECT_EQ(std::vector<std::uint8_t>(straight->rgba.begin(), straight->rgba.end()),
            (std::vector<std::uint8_t>{200, 100, 50, 0, 10, 20, 30, 0}));
  const auto opaque = decoder.decode(bytesOf(clear), Mode::straightOpaque);
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->rgba[3], 255);
  EXPECT_EQ(opaque->rgba[0], 200);
  const std::string animated = rgbaPNG(1, 1, {200, 100, 50, 0}, {{"acTL", std::string(8, '\0')}});
  EXPECT_FALSE(ImportTextureDecoder::scanPNGChunks(bytesOf(animated), 1, 1));
}

TEST(ImportTextureDecoder, OpaqueCopyKeepsColourChunksOnly) {
  const std::string png =
      rgbaPNG(1, 1, {9, 8, 7, 0},
              {{"gAMA", std::string(4, '\1')}, {"tEXt", "a\0b"}, {"pHYs", std::string(9, '\0')}});
  const auto copy = ImportTextureDecoder::scanPNGChunks(bytesOf(png), 1, 1);
  ASSERT_TRUE(copy);
  const std::string text(copy->begin(), copy->end());
  EXPECT_NE(text.find("gAMA"), std::string::npos);
  EXPECT_EQ(text.find("tEXt"), std::string::npos);
  EXPECT_EQ(text.find("pHYs"), std::string::npos);
  EXPECT_EQ(text[25], 2);  // colour type RGB
  const Image decoded = decodeImage(text);
  EXPECT_EQ(decoded.pixels, (std::vector<std::uint8_t>{9, 8, 7, 255}));
  EXPECT_FALSE(ImportTextureDecoder::scanPNGChunks(bytesOf(png), 2, 1));
  std::string interlaced = "\x89PNG\r\n\x1a\n";
  appendChunk(interlaced, "IHDR", ihdr(1, 1, 8, 6, 1));
  appendChunk(interlaced, "IEND", "");
  EXPECT_FALSE(ImportTextureDecoder::scanPNGChunks(bytesOf(interlaced), 1, 1));
}

TEST(UnpremultiplyRGBA, RoundsAndClamps) {
  std::vector<std::uint8_t> pixels{100, 50, 25, 128, 200, 0, 0, 128, 7, 7, 7, 0};
  unpremultiplyRGBA(pixels);
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{199, 100, 50, 128, 255, 0, 0, 128, 7, 7, 7, 0}));
}

}  // namespace
}  // namespace tessaria
