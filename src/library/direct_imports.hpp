// Files that already hold blocks and are saved without conversion settings: MagicaVoxel models
// (".vox") and Java (".nbt") and Bedrock (".mcstructure") structure files. The structure files
// are read by the world layer, which hands its reader in through StructureFileReader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/exact_palette_color_search.hpp"
#include "core/block_grid.hpp"
#include "importers/mesh/magica_voxel_importer.hpp"
#include "library/saved_model_record.hpp"

namespace Tessaria {

enum class StructureEdition : std::uint8_t { java, bedrock };

struct StructureRead {
  BlockGrid grid;
  // What was translated or changed while reading the blocks (description to count).
  std::map<std::string, std::int64_t> changes;
};

// Reads the blocks of a structure file (gzip NBT for Java, little-endian NBT for Bedrock).
class StructureFileReader {
 public:
  virtual ~StructureFileReader() = default;
  // Throws the reader's errors (MinecraftNBTError and its kin).
  virtual StructureRead read(std::string_view bytes, StructureEdition edition) = 0;
};

namespace DirectImports {

struct Kind {
  ModelInputKind inputKind = ModelInputKind::vox;
  // The record's subtitle: the format's name.
  std::string_view label;
  // The input kind text of the archive's metadata ("vox", "java", "bedrock").
  std::string_view metadataKind;
  // Structure files keep their bytes beside the archive.
  bool keepsSource = false;
};

// The kind of a file by its lower-cased extension; none for anything else.
std::optional<Kind> kindOf(const std::filesystem::path& file);

// Files above this size are refused before any byte is read.
inline constexpr std::int64_t maxFileBytes = std::int64_t{128} << 20;

struct ReadResult {
  BlockGrid grid;
  std::map<std::string, std::int64_t> changes;
  // The file's bytes, for structure files.
  std::optional<std::string> sourceBytes;
};

// Reads the file (a regular file only, within maxFileBytes: else the format's malformed error,
// "vox.invalid" or "worldError.nbt.invalid"). `palette` matches voxel colours; `structures`
// reads structure files (none: they are refused as malformed).
ReadResult read(const std::filesystem::path& file, const Kind& kind,
                std::span<const MagicaVoxelImporter::PaletteBlock> palette,
                ExactPaletteColorSearch::Cache& searches, StructureFileReader* structures);

}  // namespace DirectImports
}  // namespace Tessaria
