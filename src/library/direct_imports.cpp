/*
 * Turns a file that already holds blocks into a grid. kindOf chooses the format by extension, and
 * read uses that kind to select both the parser and the error reported for a bad file. Opening and
 * size checks are shared; after them voxel models return early, while structure files go to the
 * supplied reader and keep their bytes.
 */
#include "library/direct_imports.hpp"

#include <system_error>

#include "conversion/model_readers.hpp"
#include "core/ascii.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/confined_files.hpp"

namespace Tessaria::DirectImports {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void voxMalformed() {
  throw MagicaVoxelImporter::ImportError(MagicaVoxelImporter::Failure::malformed);
}
[[noreturn]] void structureMalformed() { throw MinecraftNBTError::malformed(); }

}  // namespace

std::optional<Kind> kindOf(const fs::path& file) {
  const std::string extension = lowerExtension(file);
  if (extension == "vox") return Kind{ModelInputKind::vox, "MagicaVoxel", "vox", false};
  if (extension == "mcstructure") {
    return Kind{ModelInputKind::bedrockStructure, "Minecraft Bedrock", "bedrock", true};
  }
  if (extension == "nbt") return Kind{ModelInputKind::javaStructure, "Minecraft Java", "java", true};
  return std::nullopt;
}

ReadResult read(const fs::path& file, const Kind& kind,
                std::span<const MagicaVoxelImporter::PaletteBlock> palette,
                ExactPaletteColorSearch::Cache& searches, StructureFileReader* structures) {
  const bool voxel = kind.inputKind == ModelInputKind::vox;
  const ErrorThrower malformed = voxel ? &voxMalformed : &structureMalformed;
  FileHandle handle;
  try {
    // A missing file or a folder ends up as the format's malformed error, not as a system error.
    handle = ConfinedFiles::openRegularFile(FileHandle(), file);
  } catch (const PosixError&) {
    malformed();
  }
  // Exactly 128 MiB is still accepted. The limit is passed to readAll again because the file can
  // grow after this check.
  if (ConfinedFiles::fileSize(handle) > maxFileBytes) malformed();
  const std::vector<std::uint8_t> bytes = ConfinedFiles::readAll(handle, maxFileBytes, malformed);
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  ReadResult result;
  if (voxel) {
    result.grid = MagicaVoxelImporter::importGrid(view, palette, searches);
    return result;
  }
  // Reached only after the file was read, so a missing file is reported as malformed even without
  // a reader.
  if (structures == nullptr) throw ModelExportService::FormatUnavailable(std::string(kind.label));
  StructureRead structure = structures->read(view, kind.inputKind == ModelInputKind::javaStructure
                                                       ? StructureEdition::java
                                                       : StructureEdition::bedrock);
  result.grid = std::move(structure.grid);
  result.changes = std::move(structure.changes);
  // Copied because the view points into bytes, which is gone once this function returns.
  result.sourceBytes = std::string(view);
  return result;
}

}  // namespace Tessaria::DirectImports
