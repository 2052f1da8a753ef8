/*
 * Indexes the entries of a ZIP archive by normalized path and serves a stage's layers as parsed
 * bytes and its textures as URLs pointing into the archive itself. Opening yields two descriptors
 * of one file: the ZIP reader owns the first, and local headers are read through the second. A
 * layer name goes through the index, is inflated under a size limit and is parsed. A texture name
 * goes through the same index but becomes a URL only if its bytes lie uncompressed in the file.
 */
#include "importers/usd/usdz_package.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/ascii.hpp"
#include "core/import_types.hpp"
#include "importers/mesh/obj_files.hpp"
#include "importers/usd/usd_stage_files.hpp"
#include "platform/log.hpp"

namespace Tessaria::USD {
namespace {

constexpr std::uint32_t localSignature = 0x04034B50;
constexpr std::size_t localHeaderBytes = 30;

// The casts through unsigned char keep a byte such as 0xFF from being sign-extended where char is
// signed, which would set the upper bits of the result.
std::uint32_t u16(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8;
}

std::uint32_t u32(const char* p) { return u16(p) | u16(p + 2) << 16; }

std::string joinedPieces(std::string_view path) {
  std::string joined;
  for (const std::string& piece : archivePathPieces(path)) {
    if (!joined.empty()) joined.push_back('/');
    joined += piece;
  }
  return joined;
}

bool isLayerName(std::string_view name) {
  const std::string extension = lowerExtension(std::filesystem::path(name));
  return extension == "usda" || extension == "usdc" || extension == "usd";
}

// Runs `read` with the ZIP reader's failures as the stage's: a damaged archive is a malformed
// layer, a passed archive budget the stage's limit.
template <class Read>
auto asStageErrors(Read&& read) {
  try {
    return read();
  } catch (const BoundedImportZIP::InvalidArchive&) {
    throw MalformedLayer("damaged USDZ package");
  } catch (const BoundedImportZIP::ArchiveLimit&) {
    throw GLTFPackageResources::ResourceLimit();
  }
}

}  // namespace

USDZPackage::USDZPackage(std::filesystem::path path, FileHandle file, BoundedImportZIP zip)
    : path_(std::move(path)), file_(std::move(file)), zip_(std::move(zip)) {
  const std::vector<BoundedImportZIP::Entry>& entries = zip_.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].isFolder()) continue;
    std::string name = joinedPieces(entries[i].path);
    if (name.empty()) continue;
    // Copies the name, since the next statement moves from it.
    if (rootLayer_.empty() && isLayerName(name)) rootLayer_ = name;
    // The index counts skipped entries too, so it fits zip_.entries() directly. try_emplace leaves
    // the first entry of a repeated name in place.
    byName_.try_emplace(std::move(name), i);
  }
}

USDZPackage USDZPackage::open(const std::filesystem::path& path) {
  FileHandle file = openRecordedModelFile(path);
  // Must come before `file` is moved into the ZIP reader. Both descriptors refer to the same open
  // file, so header checks see the archive that was indexed even if another file takes its path.
  FileHandle second(::dup(file.get()));
  if (!second) throw PosixError(errno);
  return asStageErrors([&] {
    ImportArchiveBudget budget = ImportArchiveBudget::standard();
    BoundedImportZIP zip = BoundedImportZIP::open(std::move(file), budget);
    return USDZPackage(std::filesystem::absolute(path), std::move(second), std::move(zip));
  });
}

const BoundedImportZIP::Entry* USDZPackage::entry(std::string_view name) const {
  const auto found = byName_.find(std::string(name));
  return found == byName_.end() ? nullptr : &zip_.entries()[found->second];
}

std::vector<std::uint8_t> USDZPackage::read(const BoundedImportZIP::Entry& entry,
                                            std::int64_t maxBytes) const {
  // Checked before the reserve below, which would otherwise allocate whatever size the entry
  // claims.
  if (entry.expanded > maxBytes) throwStageLimit();
  return asStageErrors([&] {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(entry.expanded));
    zip_.readEntry(entry, [&](std::string_view chunk) {
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    });
    return bytes;
  });
}

std::optional<USDZPackage::ByteRange> USDZPackage::storedRange(
    const BoundedImportZIP::Entry& entry) const {
  if (entry.method != 0 || entry.compressed != entry.expanded || entry.offset < 0) {
    return std::nullopt;
  }
  const std::int64_t headerEnd = entry.offset + static_cast<std::int64_t>(localHeaderBytes);
  if (headerEnd > zip_.directoryStart()) return std::nullopt;
  std::array<char, localHeaderBytes> header{};
  if (!readExactlyAt(file_.get(), entry.offset, header)) return std::nullopt;
  if (u32(header.data()) != localSignature || u16(header.data() + 8) != 0) return std::nullopt;
  // The name and extra field lengths come from the local header, as they may differ from the
  // directory's. An entry at offset 0 with a 13-byte name and no extra field has its data at 30 +
  // 13 + 0 = 43.
  const std::int64_t start = headerEnd + u16(header.data() + 26) + u16(header.data() + 28);
  if (start + entry.compressed > zip_.directoryStart()) return std::nullopt;
  return ByteRange{start, entry.compressed};
}

std::optional<Layer> PackageStageFiles::readLayer(const std::string& name,
                                                  const LayerLimits& limits) {
  const BoundedImportZIP::Entry* entry = package_.entry(name);
  // A missing entry gives none, while a damaged one throws from read, so the caller can tell the
  // two apart.
  if (entry == nullptr) return std::nullopt;
  return parseLayer(name, package_.read(*entry, limits.maxLayerBytes), limits);
}

PlatformScene::Contents PackageStageFiles::texture(const std::string& name) {
  const BoundedImportZIP::Entry* entry = package_.entry(name);
  if (entry == nullptr) return std::monostate{};
  const std::optional<USDZPackage::ByteRange> range = package_.storedRange(*entry);
  if (!range) {
    logOnce(LogLevel::warning, "usd.stage.compressedTexture",
            "USD: a texture compressed inside a USDZ package cannot be read as a byte range");
    return std::monostate{};
  }
  PlatformScene::URL url = PlatformScene::fileURL(package_.path());
  url.absoluteString +=
      "?offset=" + std::to_string(range->offset) + "&size=" + std::to_string(range->size);
  return url;
}

}  // namespace Tessaria::USD
