/*
 * Turns a stored block archive into the grid, signature and statistics kept for a record.
 * makeDetailGrid reads the bytes once and gives that one buffer to both the hashing and the
 * expansion, so signature and grid describe the same content. The counts are a separate step on
 * the finished grid, and withDerivedStats then joins them with the signature.
 */
#include "library/detail_grids.hpp"

#include "export/block_archive.hpp"
#include "export/placement_commands.hpp"
#include "library/library_index.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "preview/material_fingerprint.hpp"

namespace Tessaria::DetailGrids {

std::string archiveSignature(std::string_view archiveBytes) {
  // The digest comes as hexadecimal text; the signature carries its 32 bytes in Base64.
  const std::string hex = sha256Hex(archiveBytes);
  // Handles 0-9 and a-f, so the digest text has to be lower case: "3f" gives 3 * 16 + 15 = 63.
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string digest;
  digest.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    digest.push_back(static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return "placement-v1-" + encodeBase64(digest);
}

BlockGrid expandArchive(std::string_view archiveBytes) {
  const auto decoded = BlockArchiveCodec::decodeArchive(archiveBytes);
  return BlockArchiveCodec::expandToGrid(decoded, [] { checkCancellation(); });
}

DetailGrid makeDetailGrid(const std::filesystem::path& archive, std::uint64_t owner,
                          std::optional<RecordID> revision, RecordID recordID) {
  const std::string bytes = readFileBytes(archive, LibraryIndex::maxAdoptedArchiveBytes);
  DetailGrid detail;
  detail.signature = archiveSignature(bytes);
  // Reading and hashing are given no cancellation callback, so a cancelled load stops here, before
  // the decoding starts.
  checkCancellation();
  detail.grid = std::make_shared<const BlockGrid>(expandArchive(bytes));
  detail.owner = owner;
  detail.revision = revision;
  detail.recordID = recordID;
  return detail;
}

LibraryNaming::DerivedStats computeDerivedStats(const BlockGrid& grid) {
  const auto commands =
      McFunctionExporter::placementCommandsCancellable(grid, [] { checkCancellation(); });
  return LibraryNaming::deriveStats(grid, commands);
}

SavedModelRecord withDerivedStats(SavedModelRecord listed, const LibraryNaming::DerivedStats& stats,
                                  const std::string& signature) {
  LibraryNaming::applyStats(listed, stats);
  // Written together with the counts, so that a stored signature tells which archive bytes they
  // came from.
  listed.statsSignature = signature;
  return listed;
}

}  // namespace Tessaria::DetailGrids
