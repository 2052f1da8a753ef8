// Scene textures: the repeating texel lookup and the average colour, the file URLs and byte
// ranges of packages, the two decode modes, the cache of one load, and hostile files.
#include "importers/scene/usd_textures.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "importers/mesh/input_mutation_test_support.hpp"
#include "importers/scene/usd_texture_test_support.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using namespace USDLoader;

namespace fs = std::filesystem;
using PlatformScene::Contents;
using PlatformScene::PathText;
using PlatformScene::URL;
using TestingSupport::imageObject;
using TestingSupport::pngOf;
using TestingSupport::RecordedFiles;
using TestingSupport::ScratchFolder;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The query is appended after fileURL has percent-encoded the path, so a "?" in a file name is
// already "%3F" and cannot start the query early. An empty query adds no "?" at all.
URL urlOf(const fs::path& file, const std::string& query = "") {
  URL url = PlatformScene::fileURL(file);
  if (!query.empty()) url.absoluteString += "?" + query;
  return url;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(SampleTexture, RepeatsAndGuards) {
  // Two texels side by side, so u alone picks the texel: 0.75 lies in the second half, and -0.25
  // wraps round to the same 0.75.
  const TextureImage pair{2, 1, {10, 20, 30, 40, 50, 60, 70, 80}};
  const ColorRGBA first{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f};
  const ColorRGBA second{50 / 255.0f, 60 / 255.0f, 70 / 255.0f, 80 / 255.0f};
  const ColorRGBA white{1, 1, 1, 1};
  // Red above blue: v 0 has to give red and v 0.5 blue, which fixes the direction in which rows
  // are counted.
  const TextureImage column{1, 2, {255, 0, 0, 255, 0, 0, 255, 255}};
  struct Case {
    const char* name;
    TextureImage image;
    float u, v;
    ColorRGBA expected;
  };
  // White stands for an image that cannot be read: no texels, a negative width, or 15 bytes where
  // 2 × 2 × 4 = 16 are needed. For -1e-9f, adding 1 rounds to exactly 1.0f in float, which would
  // index one texel past the row; the last texel is expected instead. A coordinate that is not
  // finite counts as 0.
  const Case cases[] = {
      {"empty", {0, 0, {}}, 0.5f, 0.5f, white},
      {"negative size", {-1, 1, {1, 2, 3, 4}}, 0, 0, white},
      {"short rgba", {2, 2, std::vector<std::uint8_t>(15, 9)}, 0, 0, white},
      {"u 0", pair, 0, 0, first},
      {"u 0.75", pair, 0.75f, 0, second},
      {"u 1", pair, 1.0f, 0, first},
      {"u -0.25", pair, -0.25f, 0, second},
      {"u just below 0", pair, -1e-9f, 0, second},
      {"v 0 is the top row", column, 0, 0, {1, 0, 0, 1}},
      {"v 0.5", column, 0, 0.5f, {0, 0, 1, 1}},
      {"u nan", pair, nan, 0, first},
      {"u inf", pair, inf, 0, first},
      {"v -inf", column, 0, -inf, {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sampleTexture(c.image, c.u, c.v), c.expected) << c.name;
  }
}

TEST(AverageColor, MeansEveryChannelUnderTheGuard) {
  EXPECT_EQ(averageColor({1, 1, {255, 0, 0, 255}}), (ColorRGBA{1, 0, 0, 1}));
  // Channels are averaged independently: red is (255 + 0) / 2 / 255 = 0.5 exactly, with no
  // rounding to a byte, and the blue of the fully transparent texel counts in full rather than
  // being weighted by its alpha.
  EXPECT_EQ(averageColor({2, 1, {255, 0, 0, 255, 0, 0, 255, 0}}), (ColorRGBA{0.5f, 0, 0.5f, 0.5f}));
  // Bytes past width × height × 4 are not texels.
  EXPECT_EQ(averageColor({1, 1, {0, 0, 0, 0, 255, 255, 255, 255}}), (ColorRGBA{0, 0, 0, 0}));
  EXPECT_EQ(averageColor({0, 0, {}}), (ColorRGBA{1, 1, 1, 1}));
  // A 2 × 1 image needs 8 bytes and has 4, so the answer is white and not the mean of the one
  // texel present.
  EXPECT_EQ(averageColor({2, 1, {1, 2, 3, 4}}), (ColorRGBA{1, 1, 1, 1}));
}

TEST(FilePathOfURL, TakesLocalFileURLsOnly) {
  struct Case {
    const char* url;
    std::optional<fs::path> path;
  };
  // The scheme matches in either case, the host may be empty or "localhost", and the path must be
  // absolute. Query and fragment are cut off before decoding. An encoded zero byte is refused,
  // since it would end the path early in a system call, and so is "%zz", which is not a valid
  // escape.
  const Case cases[] = {
      {"file:///a/b%20c.png", fs::path("/a/b c.png")},
      {"file:///a/b.usdz?offset=1&size=2", fs::path("/a/b.usdz")},
      {"file:///a/b.png#x?y", fs::path("/a/b.png")},
      {"file://localhost/a.png", fs::path("/a.png")},
      {"FILE:///a.png", fs::path("/a.png")},
      {"file:/a.png", fs::path("/a.png")},
      {"file://server/a.png", std::nullopt},
      {"file://", std::nullopt},
      {"file:a.png", std::nullopt},
      {"http://example.com/a.png", std::nullopt},
      {"/a/b.png", std::nullopt},
      {"file:///a%00b.png", std::nullopt},
      {"file:///a%zz.png", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(filePathOfURL(c.url), c.path) << c.url;
}

TEST(EmbeddedRange, ParsesOffsetAndSizeItems) {
  struct Case {
    const char* query;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
  };
  // Items may come in either order, the first of a repeated name wins, and values are
  // percent-decoded before parsing, so "%31%30" reads as 10. The largest size accepted is 33554432
  // (32 × 1024 × 1024); one byte more gives no range. Numbers must be plain decimal with an
  // optional sign, must not be negative and must fit in 64 bits.
  const Case cases[] = {
      {"offset=1024&size=2048", std::pair{1024, 2048}},
      {"size=2048&offset=1024", std::pair{1024, 2048}},
      {"offset=+5&size=-0", std::pair{5, 0}},
      {"offset=%31%30&size=3", std::pair{10, 3}},
      {"offset=1&offset=2&size=3", std::pair{1, 3}},
      {"x=1&offset=7&size=8#fragment", std::pair{7, 8}},
      {"offset=0&size=33554432", std::pair{0, 33554432}},
      {"offset=1024", std::nullopt},
      {"size=2048", std::nullopt},
      {"offset=abc&size=2", std::nullopt},
      {"offset=0x10&size=2", std::nullopt},
      {"offset= 1&size=2", std::nullopt},
      {"offset=1.0&size=2", std::nullopt},
      {"offset&size=2", std::nullopt},
      {"offset=&size=2", std::nullopt},
      {"offset=%zz&size=2", std::nullopt},
      {"offset=-1&size=2", std::nullopt},
      {"offset=1&size=-2", std::nullopt},
      {"offset=0&size=33554433", std::nullopt},
      {"offset=0&size=9223372036854775807", std::nullopt},
      {"offset=99999999999999999999&size=1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto range = embeddedRange(std::string("file:///p.usdz?") + c.query);
    // Stops the test on a mismatch, because the comparison below dereferences the expected range.
    ASSERT_EQ(range.has_value(), c.range.has_value()) << c.query;
    if (!range) continue;
    EXPECT_EQ(range->file, fs::path("/p.usdz")) << c.query;
    EXPECT_EQ(std::pair(range->offset, range->size), *c.range) << c.query;
  }
  EXPECT_FALSE(embeddedRange("file:///p.usdz"));
  // Here the "?" comes after "#" and belongs to the fragment, so the URL has no query.
  EXPECT_FALSE(embeddedRange("file:///p.usdz#?offset=1&size=2"));
  EXPECT_FALSE(embeddedRange("http://host/p.usdz?offset=1&size=2"));
}

// Gives each test its own folder and records the files that the texture code reads, so that tests
// can check which files a load depends on.
class TextureFiles : public ::testing::Test {
 protected:
  ScratchFolder folder{"usd-textures"};
  RecordedFiles recorded;
  // Declared after `recorded`, whose address it takes: members are destroyed in reverse order, so
  // the scope ends while the recorder still exists.
  ModelSourceDependencies::RecorderScope scope{&recorded};

  // A file of `count` bytes, byte i being i mod 251.
  fs::path numberedFile(const char* name, std::size_t count) {
    std::string bytes(count, '\0');
    // A period of 251 shares no factor with powers of two, so a read shifted by such an offset
    // shows up: byte 0 holds 0, but byte 1024 holds 1024 - 4 × 251 = 20.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 251);
    return folder.write(name, bytes);
  }
};

TEST_F(TextureFiles, ReadsExactlyTheRangeAndRecordsTheFile) {
  const fs::path file = numberedFile("p.usdz", 4096);
  const auto bytes = readEmbeddedRange(urlOf(file, "offset=1024&size=2048"));
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 2048u);
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    ASSERT_EQ((*bytes)[i], static_cast<std::uint8_t>((1024 + i) % 251)) << i;
  }
  // Compares the whole list, so a second recording of the same file would fail as well.
  EXPECT_EQ(recorded.files, std::vector<fs::path>{file});
}

TEST_F(TextureFiles, RangesAtAndPastTheEnd) {
  const fs::path file = numberedFile("p.usdz", 4096);
  struct Case {
    const char* query;
    std::optional<std::size_t> size;
  };
  // A valid range is cut to what the file holds, 4096 - 4000 = 96 bytes in the first row, and one
  // that starts at or past the end gives an empty result that is still present. Only a query that
  // is no valid range gives no value. The row with the largest 64-bit offset would overflow if
  // offset and size were simply added.
  const Case cases[] = {
      {"offset=4000&size=2048", 96},  // the bytes that are there
      {"offset=4096&size=10", 0},     // at the end
      {"offset=100000&size=10", 0},   // past the end
      {"offset=9223372036854775807&size=33554432", 0},
      {"offset=0&size=0", 0},
      {"offset=-1&size=10", std::nullopt},
      {"offset=1&size=1099511627776", std::nullopt},  // a huge size
      {"offset=1", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto bytes = readEmbeddedRange(urlOf(file, c.query));
    ASSERT_EQ(bytes.has_value(), c.size.has_value()) << c.query;
    if (bytes) {
      EXPECT_EQ(bytes->size(), *c.size) << c.query;
    }
  }
}

TEST_F(TextureFiles, OpensRegularFilesOnly) {
  const fs::path fifo = folder.path() / "pipe";
  // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
  // reader that opened it in the ordinary way would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(folder.path() / "folder");
  const fs::path link = folder.path() / "link.png";
  const fs::path target = folder.write("target.png", pngOf(1, 1, {1, 2, 3, 255}));
  fs::create_symlink(target, link);
  // "/dev/zero" never reaches an end, so reading it whole would not finish; a folder and a missing
  // path complete the set of things that are not regular files.
  for (const fs::path& path : {fifo, folder.path() / "folder", fs::path("/dev/zero"),
                               fs::path("/dev/null"), folder.path() / "missing"}) {
    EXPECT_FALSE(readEmbeddedRange(urlOf(path, "offset=0&size=16"))) << path;
    EXPECT_FALSE(readTextureFile(path)) << path;
  }
  // A link to a regular file is followed, as any path is.
  EXPECT_TRUE(readTextureFile(link));
  EXPECT_FALSE(recorded.files.empty());
}

TEST_F(TextureFiles, RefusesAFileTooLargeForTheDecoder) {
  const fs::path large = folder.write("large.png", "");
  // Growing the empty file sets its length without writing the contents, which keeps the test
  // quick at one byte over the limit.
  fs::resize_file(large, ImportTextureDecoder::maxEncodedBytes + 1);
  EXPECT_THROW(readTextureFile(large), ImportTextureDecoder::Limit);
  ImportTextureDecoder decoder;
  // The limit must pass through this call as an exception and not turn into an empty result, which
  // would look like an ordinary undecodable image.
  EXPECT_THROW(textureFromPath(large.string(), decoder), ImportTextureDecoder::Limit);
  // As a range it is more than any image the decoder takes: the URL falls back to the file.
  EXPECT_FALSE(readEmbeddedRange(urlOf(large, "offset=0&size=33554433")));
}

TEST_F(TextureFiles, DecodesRangesURLsAndPaths) {
  const std::string png = pngOf(2, 1, {255, 0, 0, 128, 0, 255, 0, 255});
  // The image starts at byte 100 and has other bytes on both sides, so a range that is off at its
  // start would not begin with the PNG signature.
  std::string package(100, 'x');
  package += png;
  package += std::string(50, 'y');
  const fs::path packageFile = folder.write("model.usdz", package);
  const fs::path pngFile = folder.write("a b.png", png);
  const std::string range = "offset=100&size=" + std::to_string(png.size());

  // Premultiplying scales colour by alpha: red 255 × 128 / 255 = 128 in the first texel. The
  // second is opaque and is the same in both modes.
  const std::vector<std::uint8_t> premultiplied{128, 0, 0, 128, 0, 255, 0, 255};
  const std::vector<std::uint8_t> straight{255, 0, 0, 128, 0, 255, 0, 255};
  struct Case {
    const char* name;
    Contents contents;
  };
  // The same picture is reached by every route. A query that does not form a range leaves an
  // ordinary URL, and its file is then decoded whole.
  const Case cases[] = {
      {"range", urlOf(packageFile, range)},
      {"only offset: the whole file", urlOf(pngFile, "offset=100")},
      {"non-decimal offset: an ordinary URL", urlOf(pngFile, "offset=ten&size=4")},
      {"plain URL", urlOf(pngFile)},
      {"path", PathText{pngFile.string()}},
      {"image object", imageObject(png)},
  };
  for (const Case& c : cases) {
    ImportTextureDecoder decoder;
    const auto plain = decodeTexture(c.contents, decoder);
    ASSERT_TRUE(plain) << c.name;
    EXPECT_EQ(plain->width, 2) << c.name;
    EXPECT_EQ(plain->height, 1) << c.name;
    EXPECT_EQ(plain->rgba, premultiplied) << c.name;
    const auto unpremultiplied = decodeStraightTexture(c.contents, decoder);
    ASSERT_TRUE(unpremultiplied) << c.name;
    EXPECT_EQ(unpremultiplied->rgba, straight) << c.name;
  }
  // The range's file is recorded, and so is every file opened whole.
  for (const fs::path& file : {packageFile, pngFile}) {
    EXPECT_NE(std::find(recorded.files.begin(), recorded.files.end(), file), recorded.files.end())
        << file;
  }
}

TEST_F(TextureFiles, HostileSourcesGiveNoImage) {
  const std::string png = pngOf(4, 4, std::vector<std::uint8_t>(64, 200));
  const fs::path truncated = folder.write("truncated.png", png.substr(0, png.size() / 2));
  const fs::path text = folder.write("notes.png", "not an image at all");
  // A PNG signature takes 8 bytes and the header chunk 25, so 40 bytes declare a complete 4 × 4
  // size but carry no complete pixel data.
  const fs::path header = folder.write("header.png", png.substr(0, 40));
  std::string package(64, 'p');
  package += png;
  const fs::path packageFile = folder.write("p.usdz", package);
  fs::create_directories(folder.path() / "textures");
  // The huge size is not accepted as a range, so that URL means the whole package, which starts
  // with 64 filler bytes and is no image. The path with a zero byte is built with its length, as
  // the literal alone would end at "a".
  const Contents cases[] = {
      urlOf(truncated),
      PathText{truncated.string()},
      urlOf(text),
      urlOf(header),
      PathText{(folder.path() / "textures").string()},
      PathText{"/dev/zero"},
      PathText{"relative/missing.png"},
      PathText{std::string("a\0b", 3)},
      PathText{""},
      urlOf(packageFile, "offset=100000&size=100"),              // past the end
      urlOf(packageFile, "offset=64&size=9223372036854775807"),  // a huge size
      URL{"http://example.com/a.png"},
      imageObject("GIF89a"),
      imageObject(png.substr(0, 60)),
      std::shared_ptr<const PlatformScene::Image>(),
      PlatformScene::Number{1},
      PlatformScene::OtherContents{},
  };
  // One decoder serves all the cases, so whatever budget a failed source spends is missing for
  // those after it.
  ImportTextureDecoder decoder;
  for (const Contents& contents : cases) {
    EXPECT_FALSE(decodeTexture(contents, decoder)) << contents.index();
    EXPECT_FALSE(decodeStraightTexture(contents, decoder)) << contents.index();
  }
}

TEST_F(TextureFiles, DamagedURLsAndImagesReadNothingWrong) {
  const std::string png = pngOf(3, 2, std::vector<std::uint8_t>(24, 77));
  std::string package(40, 'q');
  package += png;
  const fs::path packageFile = folder.write("m.usdz", package);
  const std::string url =
      urlOf(packageFile, "offset=40&size=" + std::to_string(png.size())).absoluteString;
  TestingSupport::Random random{17};
  TextureCache cache;
  for (int round = 0; round < 300; ++round) {
    const URL damagedURL{TestingSupport::mutated(url, random)};
    if (const auto bytes = readEmbeddedRange(damagedURL)) {
      // A damaged offset or size can still form a valid range, but it must not yield more bytes
      // than the package has.
      EXPECT_LE(bytes->size(), package.size()) << damagedURL.absoluteString;
    }
    for (const Contents& contents :
         {Contents{damagedURL}, Contents{imageObject(TestingSupport::mutated(
                                    png, random, TestingSupport::Edits::binary))}}) {
      for (const bool straight : {false, true}) {
        // A pointer, because a reference could not be declared before the try block and bound
        // inside it.
        const PreparedTexture* found = nullptr;
        try {
          found = &preparedTexture(contents, straight, cache);
        } catch (const ImportTextureDecoder::Limit&) {
          continue;  // a header that declares too many pixels
        }
        const PreparedTexture& entry = *found;
        // Texture and average colour are present together or missing together, even for damaged
        // input.
        ASSERT_EQ(entry.texture.has_value(), entry.averageColor.has_value());
        if (entry.texture) {
          EXPECT_EQ(entry.texture->rgba.size(),
                    static_cast<std::size_t>(entry.texture->width * entry.texture->height * 4));
        }
      }
    }
  }
}

TEST_F(TextureFiles, BytesOfNoImageFormatSpendNoBudget) {
  ImportTextureDecoder decoder;
  const std::int64_t before = decoder.remainingSourceBytes();
  // Bytes that match no image format are turned away before they are charged, so neither the byte
  // budget nor the image count moves.
  EXPECT_FALSE(imagePixels(bytesOf(std::string(4096, 'z')), decoder));
  EXPECT_EQ(decoder.remainingSourceBytes(), before);
  EXPECT_EQ(decoder.remainingImages(), ImportTextureDecoder().remainingImages());
}

TEST_F(TextureFiles, CachesEachSourceOncePerMode) {
  const std::string png = pngOf(1, 1, {255, 0, 0, 255});
  const fs::path file = folder.write("red.png", png);
  const fs::path broken = folder.write("broken.png", png.substr(0, 20));
  const auto image = imageObject(png);
  TextureCache cache;
  // Each decode uses up one image of the budget, so the remaining count tells a cache hit (no
  // change) from a new decode (one less).
  const std::int64_t images = cache.decoder().remainingImages();

  const PreparedTexture& first = preparedTexture(image, false, cache);
  ASSERT_TRUE(first.texture);
  EXPECT_EQ(first.averageColor, (ColorRGBA{1, 0, 0, 1}));
  // The entry shares ownership of the image object. As an image is identified by its address, this
  // keeps that address from being reused by another image while the entry exists.
  EXPECT_EQ(first.sourceImage, image);
  // Comparing addresses proves that the same entry came back, not merely an equal one.
  EXPECT_EQ(&preparedTexture(image, false, cache), &first);
  EXPECT_EQ(cache.decoder().remainingImages(), images - 1);
  // The straight mode has an entry of its own, so the same image is decoded a second time.
  EXPECT_TRUE(preparedTexture(image, true, cache).texture);
  EXPECT_EQ(cache.decoder().remainingImages(), images - 2);

  // A path and the file URL of the same path are one source; the entry holds no image object.
  const PreparedTexture& byPath = preparedTexture(PathText{file.string()}, false, cache);
  EXPECT_TRUE(byPath.texture);
  EXPECT_FALSE(byPath.sourceImage);
  EXPECT_EQ(&preparedTexture(urlOf(file), false, cache), &byPath);
  EXPECT_EQ(cache.decoder().remainingImages(), images - 3);

  // A source that does not decode is not opened again in the same load.
  recorded.files.clear();
  const PreparedTexture& failed = preparedTexture(urlOf(broken), false, cache);
  EXPECT_FALSE(failed.texture);
  EXPECT_FALSE(failed.averageColor);
  // Only the count after the second request matters: it must equal this one, however often the
  // first attempt recorded the file.
  const std::size_t opened = recorded.files.size();
  EXPECT_GT(opened, 0u);
  EXPECT_EQ(&preparedTexture(urlOf(broken), false, cache), &failed);
  EXPECT_EQ(recorded.files.size(), opened);

  // Contents without a source key are not cached.
  const std::size_t entries = cache.size();
  EXPECT_FALSE(preparedTexture(PlatformScene::Number{2}, false, cache).texture);
  EXPECT_FALSE(preparedTexture(Contents{}, true, cache).texture);
  EXPECT_EQ(cache.size(), entries);
}

TEST_F(TextureFiles, AnExhaustedBudgetFailsTheDecode) {
  const auto image = imageObject(pngOf(1, 1, {1, 2, 3, 255}));
  // With the last budget at 0, the very first decode goes over it.
  TextureCache cache(ImportTextureDecoder({}, 64 * 1024 * 1024, 256 * 1024 * 1024, 0));
  EXPECT_THROW(preparedTexture(image, false, cache), ImportTextureDecoder::Limit);
  // Unlike a source that fails to decode, one stopped by a limit leaves no entry behind.
  EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace Tessaria
