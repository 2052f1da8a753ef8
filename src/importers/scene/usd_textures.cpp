/*
 * Turns the contents of a scene material property into decoded pixels and answers colour questions
 * about them. preparedTexture is the cached way in: it builds a key, looks it up, and on a miss
 * decodes, averages and stores the result. Decoding reduces path texts and URLs to a local file,
 * reads either a byte range of it or the whole of it, and hands the bytes to the load's shared
 * decoder. Sources that cannot be resolved, read or recognised give none, while
 * ImportTextureDecoder::Limit travels up to the caller. Files are reported to the current recorder
 * before they are touched.
 */
#include "importers/scene/usd_textures.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/ascii.hpp"
#include "core/model_source_dependencies.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/scene/gltf_package_resources.hpp"
#include "platform/confined_files.hpp"
#include "platform/image.hpp"

namespace Tessaria::USDLoader {
namespace {

namespace fs = std::filesystem;
using PlatformScene::Contents;

constexpr ColorRGBA white{1, 1, 1, 1};

// Whether `image` holds width × height × 4 bytes; compared by division, so nothing overflows.
bool hasAllTexels(const TextureImage& image) noexcept {
  // The sign checks come first because they keep the division away from a zero height. For 2 × 2
  // texels and 15 bytes, 15 / 4 / 2 is 1, less than the width 2, so the image is refused.
  return image.width > 0 && image.height > 0 &&
         static_cast<std::int64_t>(image.rgba.size()) / 4 / image.height >= image.width;
}

// The repeating texel index of a coordinate along an extent; a non-finite coordinate gives 0.
std::int64_t texelIndex(float value, std::int64_t extent) noexcept {
  // Subtracting the floor wraps negative coordinates as well: -0.25 becomes 0.75, which is index 3
  // of an extent of 4. Infinities and NaN both end up as NaN here.
  const float fraction = value - std::floor(value);
  const double scaled = std::floor(static_cast<double>(extent) * static_cast<double>(fraction));
  // Written as a negated comparison so that NaN, for which every ordering test is false, also
  // takes this exit.
  if (!(scaled >= 0)) return 0;
  // The fraction can round up to exactly 1 for a tiny negative coordinate, since 1 - 1e-9 is 1 as
  // a float. Without the clamp the index would then equal the extent and read outside the row or
  // image.
  return scaled >= static_cast<double>(extent - 1) ? extent - 1 : static_cast<std::int64_t>(scaled);
}

// Does nothing when no recorder is installed, so the readers work the same outside a recorded
// load.
void recordFile(const fs::path& path) noexcept {
  if (auto* recorder = ModelSourceDependencies::currentRecorder()) recorder->record(path);
}

// The file at `path` open for reading (recorded first), or none when it is missing or no regular
// file. The status is looked at before the open, so a device is never opened, and again on the
// open descriptor, so a file swapped in between is refused too; a named pipe cannot stall the open.
std::optional<FileHandle> openTextureFile(const fs::path& path) {
  // Recorded before any check can fail, so a missing or refused file still counts as a dependency
  // of the load.
  recordFile(path);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  try {
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    return ConfinedFiles::regularFileHandle(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  } catch (const PosixError&) {
    return std::nullopt;
  }
}

// Handed to readRange as its failure callback; readEmbeddedRange catches the Error and gives none.
[[noreturn]] void throwReadFailed() { throw Error("error.file.read"); }

// Both colour modes pass through here, so the format check and the decoder's budgets apply alike
// to either.
std::optional<TextureImage> decoded(std::span<const std::uint8_t> encoded,
                                    ImportTextureDecoder& decoder,
                                    ImportTextureDecoder::ColorMode mode) {
  // Bytes of no known image format are not handed to the decoder, so they spend no budget.
  const std::string_view head(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  if (!detectImageFormat(head)) return std::nullopt;
  return decoder.decode(encoded, mode);
}

std::optional<TextureImage> straightPixels(std::span<const std::uint8_t> encoded,
                                           ImportTextureDecoder& decoder) {
  return decoded(encoded, decoder, ImportTextureDecoder::ColorMode::straight);
}

// The query of a URL (after the first "?", before a "#"), or none.
std::optional<std::string_view> queryOf(std::string_view url) noexcept {
  const std::size_t mark = url.find('?');
  const std::size_t fragment = url.find('#');
  // A "?" behind the "#" belongs to the fragment, so "file:/a#b?size=1" has no query.
  if (mark == std::string_view::npos || (fragment != std::string_view::npos && fragment < mark))
    return std::nullopt;
  const std::string_view rest = url.substr(mark + 1);
  return rest.substr(0, rest.find('#'));
}

// The percent-decoded value of the first query item named `name`; none when there is no such
// item, it has no "=", or its text does not decode.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  // Looking for "size" in "offset=10&size=20", the first pass sees "offset=10", drops those 9
  // characters and the "&", and the second pass returns "20".
  for (;;) {
    const std::size_t separator = query.find('&');
    const std::string_view item = query.substr(0, separator);
    const std::size_t equals = item.find('=');
    // The name is decoded before it is compared, so an escaped spelling matches too; a name that
    // does not decode matches nothing and is skipped. The first match decides, even if a later
    // item of the same name would have a usable value.
    if (percentDecoded(item.substr(0, equals)) == name) {
      if (equals == std::string_view::npos) return std::nullopt;
      return percentDecoded(item.substr(equals + 1));
    }
    if (separator == std::string_view::npos) return std::nullopt;
    query.remove_prefix(separator + 1);
  }
}

// The URL of path texts and URLs alike: a path text is taken as the file URL of its path.
std::optional<PlatformScene::URL> urlOf(const Contents& contents) {
  if (const auto* url = std::get_if<PlatformScene::URL>(&contents)) return *url;
  if (const auto* text = std::get_if<PlatformScene::PathText>(&contents)) {
    // A NUL would cut the path short where the system reads it.
    if (text->path.empty() || text->path.find('\0') != std::string::npos) return std::nullopt;
    // Made absolute here, where a missing working folder gives no URL instead of an exception.
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(text->path), error);
    if (error) return std::nullopt;
    return PlatformScene::fileURL(absolute);
  }
  return std::nullopt;
}

// The image object of `contents`, or null.
const std::shared_ptr<const PlatformScene::Image>* imageOf(const Contents& contents) noexcept {
  const auto* image = std::get_if<std::shared_ptr<const PlatformScene::Image>>(&contents);
  // A variant that holds a null pointer counts as no image, so callers may dereference the result
  // twice without further checks.
  return image != nullptr && *image ? image : nullptr;
}

}  // namespace

ColorRGBA sampleTexture(const TextureImage& image, float u, float v) noexcept {
  if (!hasAllTexels(image)) return white;
  // Row 0 is the first stored row; v is not flipped. In a 4 × 2 image, (0.6, 0.5) gives x = 2 and
  // y = 1, so the texel starts at byte (1 * 4 + 2) * 4 = 24.
  const std::int64_t x = texelIndex(u, image.width), y = texelIndex(v, image.height);
  const std::uint8_t* texel = image.rgba.data() + (y * image.width + x) * 4;
  return {texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, texel[3] / 255.0f};
}

ColorRGBA averageColor(const TextureImage& image) noexcept {
  if (!hasAllTexels(image)) return white;
  // Whole sums are exact: even 2^32 texels of 255 stay far below 2^53.
  const ImageSums sums =
      imageSums({image.rgba.data(), static_cast<std::size_t>(image.width * image.height) * 4});
  // Dividing by 255 together with the texel count scales and averages in one step: red values 255
  // and 0 in a 2 × 1 image give 255 / 510 = 0.5.
  const double divisor = static_cast<double>(image.width) * static_cast<double>(image.height) * 255;
  return {static_cast<float>(static_cast<double>(sums.channels[0]) / divisor),
          static_cast<float>(static_cast<double>(sums.channels[1]) / divisor),
          static_cast<float>(static_cast<double>(sums.channels[2]) / divisor),
          static_cast<float>(static_cast<double>(sums.channels[3]) / divisor)};
}

// The low two bits hold the kind and the decode mode, so the straight and plain keys of one source
// hash apart. Wrapping of the unsigned product is harmless, as equality compares all the fields.
std::size_t TextureSourceKey::Hash::operator()(const TextureSourceKey& key) const noexcept {
  const std::size_t source = key.kind == Kind::url ? std::hash<std::string>()(key.url)
                                                   : std::hash<const void*>()(key.image);
  return source * 4 + static_cast<std::size_t>(key.kind) * 2 + (key.straight ? 1 : 0);
}

const PreparedTexture* TextureCache::find(const TextureSourceKey& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

const PreparedTexture& TextureCache::insert(TextureSourceKey key, PreparedTexture entry) {
  // References to elements of an unordered_map survive rehashing, which is what lets callers keep
  // the result while more entries are added. emplace leaves an existing entry in place and would
  // return that one.
  return entries_.emplace(std::move(key), std::move(entry)).first->second;
}

std::optional<TextureSourceKey> textureSourceKey(const Contents& contents, bool straight) {
  // The key holds a bare address, so it is only meaningful while the image object is alive;
  // preparedTexture sees to that for stored entries.
  if (const auto* image = imageOf(contents)) {
    return TextureSourceKey{TextureSourceKey::Kind::image, {}, image->get(), straight};
  }
  if (auto url = urlOf(contents)) {
    return TextureSourceKey{TextureSourceKey::Kind::url, std::move(url->absoluteString), nullptr,
                            straight};
  }
  return std::nullopt;
}

const PreparedTexture& preparedTexture(const Contents& contents, bool straight,
                                       TextureCache& cache) {
  // Contents without a key are nothing the decoders read.
  static const PreparedTexture nothing;
  std::optional<TextureSourceKey> key = textureSourceKey(contents, straight);
  if (!key) return nothing;
  if (const PreparedTexture* cached = cache.find(*key)) return *cached;
  PreparedTexture entry;
  // A Limit thrown here leaves before the insert, so nothing is cached for this key. An ordinary
  // failure comes back as none and is stored below.
  entry.texture = straight ? decodeStraightTexture(contents, cache.decoder())
                           : decodeTexture(contents, cache.decoder());
  if (entry.texture) entry.averageColor = averageColor(*entry.texture);
  // Sharing ownership stops the address in the key from being reused by a later image, which would
  // otherwise hit this entry and get the wrong pixels.
  if (const auto* image = imageOf(contents)) entry.sourceImage = *image;
  return cache.insert(std::move(*key), std::move(entry));
}

std::optional<TextureImage> decodeTexture(const Contents& contents, ImportTextureDecoder& decoder) {
  if (const auto* image = imageOf(contents)) return imagePixels((*image)->encoded, decoder);
  // A path text is read as a whole file, whereas a URL may name a byte range.
  if (const auto* text = std::get_if<PlatformScene::PathText>(&contents))
    return textureFromPath(text->path, decoder);
  if (const auto* url = std::get_if<PlatformScene::URL>(&contents))
    return textureFromURL(*url, decoder);
  return std::nullopt;
}

std::optional<TextureImage> decodeStraightTexture(const Contents& contents,
                                                  ImportTextureDecoder& decoder) {
  if (const auto* image = imageOf(contents)) return straightPixels((*image)->encoded, decoder);
  const std::optional<PlatformScene::URL> url = urlOf(contents);
  if (!url) return std::nullopt;
  // Checked before any reading, so a URL that names no local file ends here without a file being
  // opened.
  const std::optional<fs::path> file = filePathOfURL(url->absoluteString);
  if (!file) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> bytes = readEmbeddedRange(*url);
  // The fallback covers both a URL without a range and a range whose file could not be read; in
  // the second case the file is recorded twice. An empty range result is still a value and does
  // not lead here.
  if (!bytes) bytes = readTextureFile(*file);
  if (!bytes) return std::nullopt;
  return straightPixels(*bytes, decoder);
}

std::optional<TextureImage> imagePixels(std::span<const std::uint8_t> encoded,
                                        ImportTextureDecoder& decoder) {
  return decoded(encoded, decoder, ImportTextureDecoder::ColorMode::premultiplied);
}

std::optional<TextureImage> textureFromPath(const std::string& path,
                                            ImportTextureDecoder& decoder) {
  // Going through a URL and back puts path texts under the same rules as URLs: absolute, not empty
  // and free of NUL bytes.
  const std::optional<PlatformScene::URL> url = urlOf(PlatformScene::PathText{path});
  if (!url) return std::nullopt;
  const std::optional<fs::path> file = filePathOfURL(url->absoluteString);
  if (!file) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> bytes = readTextureFile(*file);
  if (!bytes) return std::nullopt;
  return imagePixels(*bytes, decoder);
}

std::optional<TextureImage> textureFromURL(const PlatformScene::URL& url,
                                           ImportTextureDecoder& decoder) {
  std::optional<std::vector<std::uint8_t>> bytes = readEmbeddedRange(url);
  // Tests for a missing result, not for empty bytes: a range past the end of the file yields an
  // empty vector and must not turn into a read of the whole package.
  if (!bytes) {
    const std::optional<fs::path> file = filePathOfURL(url.absoluteString);
    if (!file) return std::nullopt;
    bytes = readTextureFile(*file);
    if (!bytes) return std::nullopt;
  }
  return imagePixels(*bytes, decoder);
}

std::optional<fs::path> filePathOfURL(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || asciiLowercased(url.substr(0, colon)) != "file")
    return std::nullopt;
  std::string_view path = url.substr(colon + 1);
  // Cut before decoding, so an escaped "?" or "#" stays part of the file name.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.starts_with("//")) {
    path.remove_prefix(2);
    const std::size_t slash = path.find('/');
    const std::string_view host = path.substr(0, slash);
    if (!host.empty() && asciiLowercased(host) != "localhost") return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    path.remove_prefix(slash);
  }
  if (!path.starts_with('/')) return std::nullopt;
  const std::optional<std::string> decodedPath = percentDecoded(path);
  // The NUL check has to follow the decoding, because "%00" only becomes a NUL byte there.
  if (!decodedPath || decodedPath->find('\0') != std::string::npos) return std::nullopt;
  return fs::path(*decodedPath);
}

std::optional<EmbeddedRange> embeddedRange(std::string_view url) {
  const std::optional<std::string_view> query = queryOf(url);
  if (!query) return std::nullopt;
  const std::optional<std::string> offsetText = queryValue(*query, "offset");
  const std::optional<std::string> sizeText = queryValue(*query, "size");
  if (!offsetText || !sizeText) return std::nullopt;
  const std::optional<std::int64_t> offset = parseDecimalInteger(*offsetText);
  const std::optional<std::int64_t> size = parseDecimalInteger(*sizeText);
  // A size of 0 passes, and the offset has no upper bound here; readEmbeddedRange fits both to the
  // real file size.
  if (!offset || !size || *offset < 0 || *size < 0 || *size > maxEmbeddedRangeBytes)
    return std::nullopt;
  std::optional<fs::path> file = filePathOfURL(url);
  if (!file) return std::nullopt;
  return EmbeddedRange{std::move(*file), *offset, *size};
}

std::optional<std::vector<std::uint8_t>> readEmbeddedRange(const PlatformScene::URL& url) {
  const std::optional<EmbeddedRange> range = embeddedRange(url.absoluteString);
  if (!range) return std::nullopt;
  const std::optional<FileHandle> file = openTextureFile(range->file);
  if (!file) return std::nullopt;
  try {
    // Taken from the open descriptor, so the size belongs to the same file that is read. With 100
    // bytes, offset 90 and size 20, the count is min(20, 10) = 10. Subtracting instead of adding
    // offset and size avoids overflow for huge offsets.
    const std::int64_t fileBytes = ConfinedFiles::fileSize(*file);
    // A range that runs past the end gives the bytes that are there, one past the end none.
    const std::int64_t count =
        range->offset >= fileBytes ? 0 : std::min(range->size, fileBytes - range->offset);
    return ConfinedFiles::readRange(*file, range->offset, range->offset + count, throwReadFailed);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::optional<std::vector<std::uint8_t>> readTextureFile(const fs::path& path) {
  const std::optional<FileHandle> file = openTextureFile(path);
  if (!file) return std::nullopt;
  try {
    return ConfinedFiles::readAll(*file, ImportTextureDecoder::maxEncodedBytes,
                                  GLTFPackageResources::throwTextureLimit);
  } catch (const ImportTextureDecoder::Limit&) {
    // Must stand before the Error handler, since handlers are tried in order: an exceeded limit
    // has to reach the caller instead of looking like an unreadable file.
    throw;
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace Tessaria::USDLoader
