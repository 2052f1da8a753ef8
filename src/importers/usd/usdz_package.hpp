// USDZ packages: a ZIP file read through the bounded import reader, whose first layer entry is
// the stage's root layer and whose other entries are the layers and textures that layer refers
// to. Layers are read (inflated and checked) from their entries; a texture is named by the byte
// range of its entry in the package file, which needs the entry to be stored, not compressed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "importers/mesh/bounded_import_zip.hpp"
#include "importers/usd/usd_stage.hpp"

namespace Tessaria::USD {

class USDZPackage {
 public:
  // Opens the package (a regular file; a final symbolic link refused), reports it to the
  // dependency recorder and reads its directory under ImportArchiveBudget::standard(). Throws
  // MalformedLayer for a file that is no readable ZIP, GLTFPackageResources::ResourceLimit when
  // the budget is passed, and PosixError or Error when the file cannot be opened or read.
  static USDZPackage open(const std::filesystem::path& path);

  const std::filesystem::path& path() const noexcept { return path_; }
  // The name of the first entry whose extension is "usda", "usdc" or "usd"; empty when none is.
  const std::string& rootLayer() const noexcept { return rootLayer_; }
  // The entry of a name (its pieces as archivePathPieces gives them, joined by "/"), or null;
  // the first entry of a name that occurs twice.
  const BoundedImportZIP::Entry* entry(std::string_view name) const;

  // The entry's bytes, inflated and checked. Throws GLTFPackageResources::ResourceLimit when it
  // holds more than `maxBytes`, MalformedLayer when its data is damaged, CancellationError.
  std::vector<std::uint8_t> read(const BoundedImportZIP::Entry& entry, std::int64_t maxBytes) const;

  struct ByteRange {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    bool operator==(const ByteRange&) const = default;
  };
  // Where a stored entry's bytes lie in the package file; none for a compressed entry and for
  // one whose local header disagrees with its directory record or whose bytes would reach into
  // the directory.
  std::optional<ByteRange> storedRange(const BoundedImportZIP::Entry& entry) const;

 private:
  USDZPackage(std::filesystem::path path, FileHandle file, BoundedImportZIP zip);

  std::filesystem::path path_;
  // A second descriptor of the package file, for reading local headers.
  FileHandle file_;
  BoundedImportZIP zip_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::string rootLayer_;
};

// The files of a stage inside a USDZ package; entry names are the file names.
class PackageStageFiles final : public StageFiles {
 public:
  explicit PackageStageFiles(USDZPackage package) : package_(std::move(package)) {}

  std::string rootLayer() const override { return package_.rootLayer(); }
  std::optional<Layer> readLayer(const std::string& name, const LayerLimits& limits) override;
  // The package's "file://" URL with the query "?offset=N&size=M" of a stored entry.
  PlatformScene::Contents texture(const std::string& name) override;

 private:
  USDZPackage package_;
};

}  // namespace Tessaria::USD
