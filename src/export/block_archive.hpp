// The saved-model archive ("model.blockarchive"), the program's own storage form of a converted
// model: compact JSON with sorted keys and ISO 8601 dates in one zlib stream at level 9, nothing
// before or after it. The reader trusts nothing: unpacked size, nesting, box coordinates, the cells
// all boxes cover and every block-entity record are checked before an archive is returned.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/block_grid.hpp"
#include "core/geometry.hpp"
#include "export/iso_date.hpp"
#include "export/placement_commands.hpp"
#include "platform/error.hpp"

namespace Tessaria::BlockArchiveCodec {

// The most cells all boxes may cover, counting every box in full.
inline constexpr std::int64_t maxCells = 1048576;
// The longest text of one box with its separating comma: one cell at the widest coordinates,
// with the widest index a table of at most one state per cell needs.
inline constexpr std::size_t widestBoxBytes =
    sizeof(R"({"blockIndex":1048575,"max":{"x":-30000000,"y":-30000000,"z":-30000000},)"
           R"("min":{"x":-30000000,"y":-30000000,"z":-30000000}},)") -
    1;
// Room beside the boxes for the block table, the metadata and the block-entity records (one
// record of the largest block-entity data fits).
inline constexpr std::size_t otherJSONBytes = std::size_t{32} << 20;
// The largest JSON text written or read (155 MiB): every grid whose cells the budget admits,
// even as one single-cell box per cell, fits.
inline constexpr std::size_t maxJSONBytes =
    static_cast<std::size_t>(maxCells) * widestBoxBytes + otherJSONBytes;
// The largest absolute box coordinate.
inline constexpr std::int64_t maxCoordinate = 30000000;
// Compressed inputs must stay below this size.
inline constexpr std::uint64_t maxCompressedBytes = std::uint64_t{1} << 32;
// The deepest JSON nesting the reader accepts (a valid archive needs four levels).
inline constexpr int maxJSONDepth = 16;

// An inclusive box of cells that all hold the block-table entry at `blockIndex`. Later boxes
// overwrite earlier ones where they overlap.
struct Box {
  V3i min;
  V3i max;
  std::int64_t blockIndex = 0;
  bool operator==(const Box&) const = default;
};

struct Metadata {
  DateSeconds createdAt{};
  std::string sourceFilename;
  // Short lower-case name of the source format ("stl", "obj"); any text is accepted.
  std::string inputKind;
  std::optional<std::int64_t> targetMaxEdgeBlocks;
  std::optional<std::int64_t> estimatedBlockCount;
  std::int64_t totalBlocks = 0;
  std::int64_t totalCommands = 0;
  std::int64_t fillCommands = 0;
  std::int64_t setblockCommands = 0;
  bool operator==(const Metadata&) const = default;
};

struct BlockEntityRecord {
  V3i position;
  MinecraftBlockEntityData data;
  bool operator==(const BlockEntityRecord&) const = default;
};

struct Archive {
  // 1 without block entities, 2 with them.
  std::int64_t version = 1;
  // Informative only: neither checked against the boxes nor used by the expansion.
  V3i origin;
  V3i size;
  std::vector<std::string> blockTable;
  std::vector<Box> boxes;
  Metadata metadata;
  // Absent, or (version 2) the records of single cells.
  std::optional<std::vector<BlockEntityRecord>> blockEntities;
  bool operator==(const Archive&) const = default;
};

// The errors of the format, each a localisation key ("export.archive.*") with its raw arguments;
// the text is worded where the error is shown (localizedText).
class ArchiveError : public Error {
 public:
  enum class Case {
    invalidArchive,
    compressionFailed,
    decompressionFailed,
    expandedCellLimit,
    inflatedByteLimit,
  };

  static ArchiveError invalidArchive(std::string key, std::vector<FormatArgument> arguments = {});
  static ArchiveError compressionFailed(std::int32_t status);
  static ArchiveError decompressionFailed(std::int32_t status);
  static ArchiveError expandedCellLimit();
  static ArchiveError inflatedByteLimit();

  Case errorCase() const noexcept { return case_; }
  // The zlib status of the two coding cases, else 0.
  std::int32_t status() const noexcept { return status_; }
  // True for the two budget cases.
  bool isLimit() const noexcept {
    return case_ == Case::expandedCellLimit || case_ == Case::inflatedByteLimit;
  }

 private:
  ArchiveError(Case errorCase, std::string key, std::vector<FormatArgument> arguments,
               std::int32_t status)
      : Error(std::move(key), std::move(arguments)), case_(errorCase), status_(status) {}
  Case case_;
  std::int32_t status_;
};

// An archive's JSON text is not readable JSON ("export.archive.syntax").
class ArchiveSyntaxError : public Error {
 public:
  ArchiveSyntaxError() : Error("export.archive.syntax") {}
};

// The archive checked (validateArchive), serialised and compressed. Throws ArchiveError
// (inflatedByteLimit for JSON text over maxJSONBytes) and JSONDecodingError for a text field that
// is not valid UTF-8.
std::string encodeArchive(const Archive& archive);
// The JSON text that encodeArchive compresses, with the same checks and errors.
std::string archiveText(const Archive& archive);

// Decompresses, parses and checks an archive: its version, its boxes, and for version 2 every
// block-entity record (no duplicates, covered by a box, not on air or a frame, the entity id of
// the covering block). Throws ArchiveError, ArchiveSyntaxError, LimitError ("export.archive.depth")
// for nesting beyond maxJSONDepth, JSONDecodingError for missing keys, wrong types and dates,
// the errors of the block-entity records (MinecraftNBTError), and CancellationError when the
// running task is cancelled while the records are checked.
Archive decodeArchive(std::string_view data);

// One zlib stream inflated in 16 KiB steps, never beyond `limit` bytes (inflatedByteLimit as soon
// as it would). Bytes after the end of the stream are ignored; an empty input gives an empty
// result. Throws ArchiveError.
std::string inflateArchive(std::string_view data, std::size_t limit);

// One zlib stream at level 9 with zlib's defaults; an empty input gives an empty result. Throws
// ArchiveError.
std::string deflateArchive(std::string_view data);

// Every box's index into the block table, its coordinates and the running cell budget, in order.
void validateArchive(const Archive& archive);

// The cells of a box that fits into the `remaining` budget; throws for coordinates beyond
// +-30,000,000 or max below min ("Ungültige Boxkoordinaten im Modellarchiv.") and expandedCellLimit
// when it does not fit.
std::int64_t boxCellCount(const Box& box, std::int64_t remaining);

// --- Building and expansion -----------------------------------------------------------------

struct EncodedArchive {
  Archive archive;
  std::string data;
};

// The archive of a converted grid from its placement commands: one box per command (sorted as
// placementCommands sorts), a table of distinct states in first use, item frames canonical, the
// counts, block-entity records by position. Of the template only createdAt, sourceFilename,
// inputKind, targetMaxEdgeBlocks and estimatedBlockCount are used. Throws ArchiveError, the
// registry's block-entity check and the errors of encodeArchive.
EncodedArchive encodeGrid(const BlockGrid& grid, const Metadata& metadataTemplate,
                          std::vector<McFunctionExporter::PlacementCommand> commands);

struct NormalizedArchive {
  Archive archive;
  std::string data;
  // True when the data were rewritten or the block table holds an item frame.
  bool changedOrHasFrames = false;
};

// Rewrites an archive so that its frame states are canonical and no other state carries
// "preview_" properties; block entities are dropped when it rewrites. Returns the input bytes
// unchanged when nothing needs rewriting. Throws the errors of decodeArchive and encodeArchive and
// invalidArchive("export.frameCatalogMissing").
NormalizedArchive normalizeFrameStates(std::string_view data);

// The grid of an archive: boxes in order, a later box overwriting an earlier one; boxes of
// "minecraft:air", "minecraft:cave_air" and "minecraft:void_air" carve (remove the blocks and
// block entities of their cells that lie within the grid so far), and after carving the bounds
// are exact again. Table entries without a namespace get "minecraft:". Block-entity records are
// inserted last; a record whose cell holds no block (a carve box emptied it) is dropped.
// `check` (the caller's cancellation test) runs at the start, before every box, before every
// 256th cell of a fill or carve and at the end; its exception ends the call.
BlockGrid expandToGrid(const Archive& archive, const std::function<void()>& check);
// The same without checks.
BlockGrid expandForExport(const Archive& archive);

}  // namespace Tessaria::BlockArchiveCodec
