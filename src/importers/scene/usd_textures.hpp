// The images that scene material properties hold (image objects, texture files, file URLs and byte
// ranges of a USDZ package) decoded into TextureImages, cached once per source and decode mode for
// one load, and the texel lookup and average colour of those images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/import_types.hpp"
#include "importers/scene/import_texture_decoder.hpp"
#include "importers/scene_model/scene_model.hpp"

namespace Tessaria::USDLoader {

// The texel nearest to (u, v), both repeating, as stored (bytes ÷ 255); (1, 1, 1, 1) for an image
// without texels or with fewer than width × height × 4 bytes. A coordinate that is not finite
// reads column (or row) 0.
ColorRGBA sampleTexture(const TextureImage& image, float u, float v) noexcept;

// The mean of each channel over all texels, ÷ 255; (1, 1, 1, 1) under the guard of sampleTexture.
ColorRGBA averageColor(const TextureImage& image) noexcept;

// What a cached image was decoded from: a URL's absolute text or an image object's identity,
// together with the decode mode (straight or plain).
struct TextureSourceKey {
  enum class Kind : std::uint8_t { url, image };
  Kind kind = Kind::url;
  std::string url;
  const PlatformScene::Image* image = nullptr;
  bool straight = false;

  bool operator==(const TextureSourceKey&) const = default;

  struct Hash {
    std::size_t operator()(const TextureSourceKey& key) const noexcept;
  };
};

// One cache entry: the decoded image (none when the source did not decode) with its average
// colour, and the image object of an `image` key, held so that its identity stays in use.
struct PreparedTexture {
  std::optional<TextureImage> texture;
  std::optional<ColorRGBA> averageColor;
  std::shared_ptr<const PlatformScene::Image> sourceImage;
};

// The images decoded during one load, by source and decode mode, and the one decoder whose
// budgets cover every image of the load. Entries are added, never replaced or removed.
class TextureCache {
 public:
  // Budgets of one load: decoded RGBA bytes, encoded bytes handed to the decoder, images.
  static constexpr std::int64_t maxRGBABytes = 256LL * 1024 * 1024;
  static constexpr std::int64_t maxSourceBytes = 256LL * 1024 * 1024;
  static constexpr std::int64_t maxImages = 1024;

  TextureCache() : decoder_({}, maxRGBABytes, maxSourceBytes, maxImages) {}
  // A cache whose images go through `decoder` (tests use it to set small budgets).
  explicit TextureCache(ImportTextureDecoder decoder) : decoder_(std::move(decoder)) {}

  ImportTextureDecoder& decoder() noexcept { return decoder_; }
  const ImportTextureDecoder& decoder() const noexcept { return decoder_; }

  // The entry under `key`, or null.
  const PreparedTexture* find(const TextureSourceKey& key) const;
  // Stores `entry` under `key` (which must not be there yet); the reference stays valid for the
  // cache's lifetime.
  const PreparedTexture& insert(TextureSourceKey key, PreparedTexture entry);
  std::size_t size() const noexcept { return entries_.size(); }

  // The average colours of the whole files that range URLs name, by path, for ranges that gave
  // no image: each such file is read and decoded at most once per load.
  std::unordered_map<std::string, std::optional<ColorRGBA>>& wholeFileColors() noexcept {
    return wholeFileColors_;
  }

 private:
  ImportTextureDecoder decoder_;
  std::unordered_map<TextureSourceKey, PreparedTexture, TextureSourceKey::Hash> entries_;
  std::unordered_map<std::string, std::optional<ColorRGBA>> wholeFileColors_;
};

// The cache key of `contents` in a decode mode: URLs and path texts (as the file URL of the path)
// by their text, image objects by identity; none for other contents.
std::optional<TextureSourceKey> textureSourceKey(const PlatformScene::Contents& contents,
                                                 bool straight);

// The cached entry of `contents` in a decode mode, decoding it on a miss (a failed decode is
// cached too, so it is not tried again in the load). Contents without a key are decoded each time
// and give an empty entry. Throws ImportTextureDecoder::Limit when the load's texture budgets run
// out.
const PreparedTexture& preparedTexture(const PlatformScene::Contents& contents, bool straight,
                                       TextureCache& cache);

// The plain decode (premultiplied colours) of an image object, a path text or a URL; none for
// anything else or when the source cannot be read or decoded. Throws ImportTextureDecoder::Limit.
std::optional<TextureImage> decodeTexture(const PlatformScene::Contents& contents,
                                          ImportTextureDecoder& decoder);
// The straight decode (un-premultiplied colours, alpha kept) of the same kinds.
std::optional<TextureImage> decodeStraightTexture(const PlatformScene::Contents& contents,
                                                  ImportTextureDecoder& decoder);

// Encoded image bytes decoded with premultiplied colours; none for bytes that are no image.
std::optional<TextureImage> imagePixels(std::span<const std::uint8_t> encoded,
                                        ImportTextureDecoder& decoder);

// The plain decode of the file a path names (recorded as a dependency).
std::optional<TextureImage> textureFromPath(const std::string& path, ImportTextureDecoder& decoder);
// The plain decode of a URL: its byte range when the URL names one, else the whole file.
std::optional<TextureImage> textureFromURL(const PlatformScene::URL& url,
                                           ImportTextureDecoder& decoder);

// The local file a "file:" URL names (percent-decoded path, query and fragment dropped); none for
// another scheme, a remote host, a path that is not absolute or one holding a NUL byte.
std::optional<std::filesystem::path> filePathOfURL(std::string_view url);

// The byte range that the URL's query items "offset" and "size" name.
struct EmbeddedRange {
  std::filesystem::path file;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// The largest range read: the largest encoded image the decoder takes.
inline constexpr std::int64_t maxEmbeddedRangeBytes = ImportTextureDecoder::maxEncodedBytes;

// The range of a URL whose first "offset" and "size" query items both hold whole decimal numbers
// (an optional sign) that are not negative, with a size of at most maxEmbeddedRangeBytes; none
// otherwise.
std::optional<EmbeddedRange> embeddedRange(std::string_view url);

// The bytes of the URL's range (recorded as a dependency): fewer when the file ends first, none
// without a range or when the file cannot be opened as a regular file or read.
std::optional<std::vector<std::uint8_t>> readEmbeddedRange(const PlatformScene::URL& url);

// The whole regular file at `path` (recorded as a dependency), symbolic links followed; none when
// it is missing or no regular file (a folder, a device, a named pipe, which is never waited on)
// or cannot be read. Throws ImportTextureDecoder::Limit for a file larger than the decoder takes.
std::optional<std::vector<std::uint8_t>> readTextureFile(const std::filesystem::path& path);

}  // namespace Tessaria::USDLoader
