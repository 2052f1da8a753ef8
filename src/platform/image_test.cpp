#include "platform/image.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/files.hpp"
#include "support/heap_peak.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace fs = std::filesystem;
namespace {

std::string bigEndian32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return bigEndian32(static_cast<std::uint32_t>(data.size())) + body + bigEndian32(crc);
}

// A PNG file from raw scanlines (each row led by its filter byte), for the source kinds that the
// encoder never writes: grey, palette with transparency, 16 bits per channel.
std::string pngFile(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                    const std::string& scanlines, const std::string& palette = {},
                    const std::string& transparency = {}) {
  std::string header = bigEndian32(width) + bigEndian32(height);
  header += {static_cast<char>(bitDepth), static_cast<char>(colorType), 0, 0, 0};
  uLongf size = compressBound(static_cast<uLong>(scanlines.size()));
  std::string compressed(size, '\0');
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
           reinterpret_cast<const Bytef*>(scanlines.data()), static_cast<uLong>(scanlines.size()));
  compressed.resize(size);
  std::string file("\x89PNG\r\n\x1a\n", 8);
  file += pngChunk("IHDR", header);
  if (!palette.empty()) file += pngChunk("PLTE", palette);
  if (!transparency.empty()) file += pngChunk("tRNS", transparency);
  file += pngChunk("IDAT", compressed);
  file += pngChunk("IEND", "");
  return file;
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> result;
  for (int value : values) result.push_back(static_cast<std::uint8_t>(value));
  return result;
}

fs::path fuzzFixture(const std::string& name) {
  return fs::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/fuzz/image" / name;
}

TEST(ImageDecodeTest, SourceKindsBecomePremultipliedRGBA) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::uint8_t> pixels;
  };
  const Case cases[] = {
      // Straight (200, 100, 50) at alpha 128 premultiplies to (100, 50, 25); alpha 0 clears.
      {"rgba", pngFile(2, 1, 8, 6, std::string("\0\xC8\x64\x32\x80\xFF\xFF\xFF\x00", 9)),
       bytes({100, 50, 25, 128, 0, 0, 0, 0})},
      {"grey", pngFile(2, 1, 8, 0, std::string("\0\x00\xFF", 3)),
       bytes({0, 0, 0, 255, 255, 255, 255, 255})},
      // Palette entry 1 is half transparent through tRNS.
      {"palette",
       pngFile(2, 1, 8, 3, std::string("\0\x00\x01", 3), std::string("\xFF\x00\x00\x00\x00\xFF", 6),
               std::string("\xFF\x80", 2)),
       bytes({255, 0, 0, 255, 0, 0, 128, 128})},
      // 16 bits per channel keep their high byte.
      {"16-bit", pngFile(1, 1, 16, 2, std::string("\0\xFF\xFF\x80\x00\x00\x00", 7)),
       bytes({255, 128, 0, 255})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = decodeImage(c.file);
    EXPECT_EQ(image.width * image.height * 4, static_cast<std::int32_t>(c.pixels.size()));
    EXPECT_EQ(image.pixels, c.pixels);
  }
}

// The PNG predictor of a byte from its left, upper and upper-left neighbours.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Scanlines of 8-bit samples, row y filtered with filter y % 5 (rows above 5 repeat them).
std::string filteredScanlines(const std::vector<std::uint8_t>& samples, std::size_t rowBytes,
                              std::size_t step) {
  std::string out;
  const std::size_t rows = samples.size() / rowBytes;
  for (std::size_t y = 0; y < rows; ++y) {
    const int filter = static_cast<int>(y % 5);
    out += static_cast<char>(filter);
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int x = samples[y * rowBytes + i];
      const int a = i >= step ? samples[y * rowBytes + i - step] : 0;
      const int b = y > 0 ? samples[(y - 1) * rowBytes + i] : 0;
      const int c = y > 0 && i >= step ? samples[(y - 1) * rowBytes + i - step] : 0;
      const int predicted[5] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
      out += static_cast<char>((x - predicted[filter]) & 0xff);
    }
  }
  return out;
}

// The image chunks of a PNG file cut in two, with a text chunk before them and one after.
std::string withSplitData(const std::string& file) {
  const std::size_t idat = file.find("IDAT") - 4;
  const std::uint32_t length = static_cast<std::uint8_t>(file[idat]) << 24 |
                               static_cast<std::uint8_t>(file[idat + 1]) << 16 |
                               static_cast<std::uint8_t>(file[idat + 2]) << 8 |
                               static_cast<std::uint8_t>(file[idat + 3]);
  const std::string data = file.substr(idat + 8, length);
  return file.substr(0, idat) + pngChunk("tEXt", std::string("Comment\0a", 9)) +
         pngChunk("IDAT", data.substr(0, data.size() / 3)) +
         pngChunk("IDAT", data.substr(data.size() / 3)) + pngChunk("tEXt", std::string("b\0c", 3)) +
         file.substr(idat + 12 + length);
}

// The common 8-bit kinds are decoded without libpng: every filter, on the first row too, gives the
// pixels written, and the same as libpng gives for the same file with a suggested palette (which
// leaves RGB files to libpng). The widths take RGB rows spread one pixel at a time, four at a time
// and both.
TEST(ImageDecodeTest, PlainPNGsOfEveryFilterGiveTheirPixels) {
  constexpr std::uint32_t height = 11;
  constexpr std::pair<std::uint32_t, int> sizesAndKinds[] = {{7, 0}, {7, 4}, {7, 6}, {1, 2},
                                                             {5, 2}, {6, 2}, {7, 2}, {37, 2}};
  for (const auto& [width, colorType] : sizesAndKinds) {
    SCOPED_TRACE(testing::Message() << colorType << " " << width);
    const std::size_t channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    std::vector<std::uint8_t> samples(width * height * channels);
    std::vector<std::uint8_t> expected;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    for (std::size_t p = 0; p < width * height; ++p) {
      const std::uint8_t* s = samples.data() + p * channels;
      const bool grey = channels <= 2;
      expected.insert(expected.end(), {s[0], grey ? s[0] : s[1], grey ? s[0] : s[2],
                                       channels == 2   ? s[1]
                                       : channels == 4 ? s[3]
                                                       : std::uint8_t{255}});
    }
    const std::string scanlines = filteredScanlines(samples, width * channels, channels);
    const std::string file = pngFile(width, height, 8, colorType, scanlines);
    for (const std::string& variant : {file, withSplitData(file)}) {
      const Image image = decodeImage(variant, {}, ImageAlpha::straight);
      EXPECT_EQ(image.width, static_cast<std::int32_t>(width));
      EXPECT_EQ(image.height, static_cast<std::int32_t>(height));
      EXPECT_EQ(image.pixels, expected);
    }
    if (colorType == 2 || colorType == 6) {
      const std::string byLibpng =
          pngFile(width, height, 8, colorType, scanlines, std::string("\x01\x02\x03", 3));
      EXPECT_EQ(decodeImage(byLibpng, {}, ImageAlpha::straight).pixels, expected);
    }
    // An unknown filter is damage.
    std::string badFilter = scanlines;
    badFilter[(width * channels + 1) * 3] = 5;
    EXPECT_THROW(decodeImage(pngFile(width, height, 8, colorType, badFilter)), Error);
    // Rows short of the height, and rows beyond it, go to libpng, which refuses the first.
    EXPECT_THROW(decodeImage(pngFile(width, height + 1, 8, colorType, scanlines)), Error);
  }
}

TEST(ImageDecodeTest, PNGRoundTripIsExactForOpaqueAndStableForTranslucentPixels) {
  Image image = Image::transparent(3, 2);
  const std::vector<std::uint8_t> pixels =
      bytes({255, 0, 0, 255, 0, 255, 0, 255, 1, 2, 3, 255, 40, 20, 10, 64, 0, 0, 0, 0, 9, 9, 9, 9});
  image.pixels = pixels;
  const std::string png = encodePNG(image);
  EXPECT_EQ(detectImageFormat(png), ImageFormat::png);
  EXPECT_EQ(encodePNG(image), png);  // the same bytes every time
  const Image decoded = decodeImage(png);
  EXPECT_EQ(decoded, image);
}

TEST(ImageDecodeTest, JPEGRoundTripKeepsColoursClose) {
  Image image = Image::transparent(16, 16);
  for (std::int32_t y = 0; y < 16; ++y) {
    for (std::int32_t x = 0; x < 16; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[0] = 200;
      p[1] = 120;
      p[2] = 40;
      p[3] = 255;
    }
  }
  const std::string jpeg = encodeJPEG(image, 0.9);
  EXPECT_EQ(detectImageFormat(jpeg), ImageFormat::jpeg);
  EXPECT_LT(encodeJPEG(image, 0.1).size(), encodeJPEG(image, 1.0).size());
  const Image decoded = decodeImage(jpeg);
  ASSERT_EQ(decoded.width, 16);
  ASSERT_EQ(decoded.height, 16);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(decoded.pixel(7, 7)[c], image.pixel(7, 7)[c], 4);
  EXPECT_EQ(decoded.pixel(7, 7)[3], 255);
}

TEST(ImageDecodeTest, LosslessWebPDecodesExactly) {
  const Image image = decodeImageFile(fuzzFixture("webp_lossless_32x32.webp"));
  ASSERT_EQ(image.width, 32);
  ASSERT_EQ(image.height, 32);
  EXPECT_EQ(std::vector<std::uint8_t>(image.pixel(3, 5), image.pixel(3, 5) + 4),
            bytes({24, 255 - 40, 128, 255}));
}

// The sums a decode gives are those of the pixels it returns, whichever decoder made them and
// whether it took them on the way (the plain grey and RGB PNGs) or after.
TEST(ImageDecodeTest, DecodesGiveTheSumsOfThePixelsTheyReturn) {
  std::vector<std::pair<const char*, std::string>> files;
  constexpr std::uint32_t height = 3;
  // RGB rows 37 pixels wide are spread four pixels at a time but for the last five.
  constexpr std::pair<std::uint32_t, int> sizesAndKinds[] = {
      {5, 0}, {5, 2}, {5, 4}, {5, 6}, {37, 2}};
  for (const auto& [width, colorType] : sizesAndKinds) {
    const std::size_t channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    std::vector<std::uint8_t> samples(width * height * channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    static const char* const names[] = {"grey", "", "rgb", "", "grey and alpha", "", "rgba"};
    files.emplace_back(width == 37 ? "rgb, 37 wide" : names[colorType],
                       pngFile(width, height, 8, colorType,
                               filteredScanlines(samples, width * channels, channels)));
  }
  files.emplace_back(
      "palette", pngFile(2, 1, 8, 3, std::string("\0\x00\x01", 3),
                         std::string("\xFF\x00\x00\x00\x00\xFF", 6), std::string("\xFF\x80", 2)));
  files.emplace_back("16-bit", pngFile(1, 1, 16, 2, std::string("\0\xFF\xFF\x80\x00\x00\x00", 7)));
  Image picture = Image::transparent(9, 7);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 37);
  }
  files.emplace_back("jpeg", encodeJPEG(picture, 0.9));
  for (const char* name : {"webp_lossless_32x32.webp", "png_rgb_12x6_every_filter.png",
                           "png_grey_alpha_7x5_two_chunks.png", "png_rgba_4x4_text_chunk.png",
                           "png_grey_9x3_paeth.png"}) {
    files.emplace_back(name, readFileBytes(fuzzFixture(name), 1 << 20));
  }
  files.emplace_back("wood.png", readFileBytes(fs::path(TESSARIA_SOURCE_DIR) /
                                                   "tests/fixtures/usd/textures/wood.png",
                                               1 << 20));
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    for (const ImageAlpha alpha : {ImageAlpha::premultiplied, ImageAlpha::straight}) {
      ImageSums sums;
      const Image image = decodeImage(file, {}, alpha, sums);
      EXPECT_EQ(image, decodeImage(file, {}, alpha));
      ImageSums expected;
      for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        expected.channels[i % 4] += image.pixels[i];
        if (i % 4 == 3) expected.maximumAlpha = std::max(expected.maximumAlpha, image.pixels[i]);
      }
      EXPECT_EQ(sums, expected);
      EXPECT_EQ(imageSums(image.pixels), expected);
      // The plain PNGs are prepared, and their prepared decode, which allocates nothing, gives the
      // same pixels and sums; every other file is left to decodeImage, its bytes untouched.
      std::vector<std::uint8_t> raw(file.begin(), file.end());
      std::optional<PreparedImageDecode> prepared =
          PreparedImageDecode::prepare(std::move(raw), {});
      const std::string_view kind(name);
      const bool plain = kind == "grey" || kind == "rgb" || kind == "grey and alpha" ||
                         kind == "rgba" || kind == "rgb, 37 wide" || kind.starts_with("png_") ||
                         kind == "wood.png";
      ASSERT_EQ(prepared.has_value(), plain);
      if (!prepared) {
        EXPECT_EQ(raw.size(), file.size());
        continue;
      }
      bool ran = false;
      const std::optional<std::int64_t> peak = peakHeapDuring([&] { ran = prepared->run(alpha); });
      ASSERT_TRUE(ran);
      if (peak) {
        EXPECT_EQ(*peak, 0);
      }
      EXPECT_EQ(prepared->image(), image);
      EXPECT_EQ(prepared->sums(), expected);
    }
  }
}

TEST(ImageDecodeTest, HostileFilesFailWithAClearError) {
  struct Case {
    const char* file;
    bool limit;  // LimitError rather than a plain decode error
  };
  const Case cases[] = {
      {"png_30000x30000.png", true},   {"png_width_2147483647.png", true},
      {"png_truncated.png", false},    {"png_bad_crc.png", false},
      {"png_short_data.png", false},   {"png_signature_only.png", false},
      {"jpeg_65500x65500.jpg", true},  {"jpeg_truncated.jpg", false},
      {"jpeg_header_only.jpg", false}, {"webp_16384x16384.webp", true},
      {"webp_truncated.webp", false},  {"webp_truncated_header.webp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string data = readFileBytes(fuzzFixture(c.file), 1 << 20);
    try {
      decodeImage(data);
      ADD_FAILURE() << "decoded";
    } catch (const LimitError& error) {
      EXPECT_TRUE(c.limit);
      EXPECT_EQ(error.key(), "error.image.tooLarge");
    } catch (const Error& error) {
      EXPECT_FALSE(c.limit);
      EXPECT_EQ(error.key(), "error.image.decode");
    }
    // Nor does a prepared decode give an image: the oversized and damaged headers are not
    // prepared, and damaged data fail the run.
    std::vector<std::uint8_t> raw(data.begin(), data.end());
    if (std::optional<PreparedImageDecode> prepared =
            PreparedImageDecode::prepare(std::move(raw), {})) {
      EXPECT_FALSE(c.limit);
      EXPECT_FALSE(prepared->run(ImageAlpha::premultiplied));
    }
    // Every prefix fails as well (or, for the oversized headers, stops at the budget).
    for (std::size_t length = 0; length < data.size(); length += 7) {
      EXPECT_THROW(decodeImage(std::string_view(data).substr(0, length)), Error);
    }
  }
}

// An ancillary chunk that declares far more bytes than the file holds is refused as damaged
// without its declared length ever being allocated (libpng would, for each of these kinds, after
// only a warning about the chunk's size).
TEST(ImageDecodeTest, AnAncillaryChunkLongerThanTheFileAllocatesNothingOfItsLength) {
  const std::string image = pngFile(4, 4, 8, 6, std::string(4 * 17, '\0'));
  const std::size_t afterHeader = 8 + 25;
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "pCAL", "sCAL", "eXIf"}) {
    SCOPED_TRACE(type);
    const std::string file = image.substr(0, afterHeader) + bigEndian32(std::uint32_t{512} << 20) +
                             type + std::string("Comment\0seed", 12) + image.substr(afterHeader);
    bool refused = false;
    const auto peak = peakHeapDuring([&] {
      try {
        decodeImage(file);
      } catch (const Error& error) {
        refused = error.key() == "error.image.decode";
      }
    });
    EXPECT_TRUE(refused);
    if (peak) {
      EXPECT_LT(*peak, std::int64_t{16} << 20) << "peak of " << *peak;
    }
  }
}

TEST(ImageDecodeTest, ThePixelBudgetIsTheCallersAndNamesTheDeclaredSize) {
  const std::string png = pngFile(20, 10, 8, 0, std::string(10 * 21, '\0'));
  EXPECT_EQ(decodeImage(png, {.maxPixels = 200}).width, 20);
  try {
    decodeImage(png, {.maxPixels = 199});
    ADD_FAILURE();
  } catch (const LimitError& error) {
    ASSERT_EQ(error.arguments().size(), 2u);
    EXPECT_EQ(std::get<std::int64_t>(error.arguments()[0]), 20);
    EXPECT_EQ(std::get<std::int64_t>(error.arguments()[1]), 10);
  }
  const TestingSupport::ScratchFolder scratch("tessaria-image");
  const fs::path file = scratch.write("budget.png", png);
  EXPECT_THROW(decodeImageFile(file, {.maxFileBytes = png.size() - 1}), LimitError);
  EXPECT_THROW(decodeImageFile(file.string() + ".missing"), Error);
}

TEST(ImageDecodeTest, UnknownFormatsAndBadImagesAreRefused) {
  EXPECT_FALSE(detectImageFormat("GIF89a"));
  EXPECT_THROW(decodeImage("GIF89a....."), Error);
  EXPECT_THROW(decodeImage(""), Error);
  EXPECT_THROW(encodePNG(Image{}), Error);
  Image wrongSize = Image::transparent(2, 2);
  wrongSize.pixels.pop_back();
  EXPECT_THROW(encodePNG(wrongSize), Error);
  EXPECT_THROW(encodeJPEG(wrongSize, 0.8), Error);
  EXPECT_THROW(Image::transparent(30000, 30000), LimitError);
  EXPECT_THROW(Image::transparent(0, 4), LimitError);
}

TEST(ImageTest, CropCopiesRectanglesInsideTheImageOnly) {
  Image image = Image::transparent(4, 3);
  for (std::int32_t y = 0; y < 3; ++y) {
    for (std::int32_t x = 0; x < 4; ++x)
      image.pixel(x, y)[0] = static_cast<std::uint8_t>(y * 4 + x);
  }
  const std::optional<Image> crop = image.cropped(1, 1, 3, 2);
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->width, 3);
  EXPECT_EQ(crop->height, 2);
  EXPECT_EQ(crop->pixel(0, 0)[0], 5);
  EXPECT_EQ(crop->pixel(2, 1)[0], 11);
  EXPECT_FALSE(image.cropped(2, 0, 3, 1));
  EXPECT_FALSE(image.cropped(-1, 0, 1, 1));
  EXPECT_FALSE(image.cropped(0, 0, 0, 1));
  EXPECT_FALSE(image.cropped(0, 3, 1, 1));
  EXPECT_TRUE(image.cropped(0, 0, 4, 3));
}

}  // namespace
}  // namespace Tessaria
