// The pieces of a record's detail grid that run away from the UI thread: the archive's
// signature, the archive read, decoded and expanded, and the statistics its placement commands
// give. The library ties each grid to the state it was loaded under (SavedModelLibrary).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_grid.hpp"
#include "core/mesh_data.hpp"
#include "library/library_naming.hpp"
#include "library/saved_model_record.hpp"

namespace Tessaria {

// A record's expanded archive and the library state its load began under: an owner switch, a
// replaced archive or the record's deletion makes it stale.
struct DetailGrid {
  std::shared_ptr<const BlockGrid> grid;
  // The preview's mesh of the grid, when the save that wrote the archive handed it over.
  std::shared_ptr<const MeshData> mesh;
  std::string signature;
  std::uint64_t owner = 0;
  std::optional<RecordID> revision;
  RecordID recordID;
};

namespace DetailGrids {

// "placement-v1-" and the Base64 of the SHA-256 of the bytes as stored (57 characters).
std::string archiveSignature(std::string_view archiveBytes);

// Decodes and expands an archive's bytes, checking the caller's cancellation while it expands.
BlockGrid expandArchive(std::string_view archiveBytes);

// Reads, signs, decodes and expands the archive; the owner, revision and record are carried
// through. Throws the read's, the archive's and CancellationError (checked while expanding).
DetailGrid makeDetailGrid(const std::filesystem::path& archive, std::uint64_t owner,
                          std::optional<RecordID> revision, RecordID recordID);

// The statistics of the grid's placement commands (planned under the caller's cancellation).
LibraryNaming::DerivedStats computeDerivedStats(const BlockGrid& grid);

// The listed record with the statistics and the signature written into its eight fields.
SavedModelRecord withDerivedStats(SavedModelRecord listed, const LibraryNaming::DerivedStats& stats,
                                  const std::string& signature);

}  // namespace DetailGrids
}  // namespace Tessaria
