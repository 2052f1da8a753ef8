// Java function files (.mcfunction) straight into a block grid: the block-placing subset of the
// command language, `setblock` and `fill` lines (with block-entity data after a data-version
// header) and `summon` lines of item frames, including the exact frame line of the program's own
// Java export. Every other line ends the import with the reason and the line number.
//
// Positions are kept as written: absolute coordinates as world cells, relative ones ("~") as
// offsets; a file never mixes the two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_grid.hpp"
#include "core/geometry.hpp"
#include "platform/error.hpp"

namespace Tessaria::MinecraftFunctionBlockImporter {

// The limits the conversion imports with.
inline constexpr std::int64_t defaultBlockLimit = 1'048'576;
// The cells one import may visit in all (fills, block-entity passes, frame checks), so that a
// file that fills the same box again and again still ends soon.
inline constexpr std::int64_t defaultVisitLimit = 16'777'216;

// The header line that sets the data version of block-entity data.
inline constexpr std::string_view dataVersionHeader = "# tessaria-data-version:";

// Why a line was refused: "mcfunction.error" with the 1-based line (every line of the text
// counted) and the reason, a text of "mcfunction.reason.*" with its arguments.
class ImportError : public Error {
 public:
  ImportError(std::int64_t line, std::string reasonKey, std::vector<FormatArgument> arguments = {});

  std::int64_t line() const noexcept { return line_; }
  const LocalizedArgument& reason() const noexcept { return reason_; }

 private:
  std::int64_t line_;
  LocalizedArgument reason_;
};

// The import visited more than defaultVisitLimit cells: "mcfunction.workLimit" with the line.
class WorkLimit : public LimitError {
 public:
  explicit WorkLimit(std::int64_t line) : LimitError("mcfunction.workLimit", {line}), line_(line) {}
  std::int64_t line() const noexcept { return line_; }

 private:
  std::int64_t line_;
};

// The whole import. `blockLimit` bounds the grid's blocks and each box; `dataVersion` is the
// version of the data before any header; while `acceptsVersionHeader` holds, the first header
// may set any version; `visitLimit` bounds the cells visited in all. Throws ImportError, WorkLimit,
// CancellationError (checked on every line and while cells are visited), and the errors of the SNBT
// parser, the NBT writer and the Java export checks unchanged. Block-entity data is kept only when
// the Java export would place it: command blocks and text with command click actions are refused.
BlockGrid importGrid(std::string_view text, std::int64_t blockLimit = defaultBlockLimit,
                     std::int64_t dataVersion = 0, bool acceptsVersionHeader = true,
                     std::int64_t visitLimit = defaultVisitLimit);

// One coordinate of a `setblock` or `fill` line: "~" alone is 0, else the text after an optional
// "~" must be a decimal integer within ±30,000,000.
std::int64_t parseBlockCoordinate(std::string_view token, std::int64_t line);

// One coordinate of a frame line, rounded down: a finite decimal number within ±30,000,000; a
// relative one ("~" required exactly when `relative`) must be whole or lie half-way.
std::int64_t parseFrameCoordinate(std::string_view token, bool relative, std::int64_t line);

struct FrameCommand {
  V3i cell;
  bool relative = false;
  // The frame's block state.
  std::string state;

  bool operator==(const FrameCommand&) const = default;
};

// One item-frame line (trimmed): the plain `summon` form, or the export's
// "execute align xyz positioned ..." form, which must equal the export's own line exactly.
FrameCommand parseFrameCommand(std::string_view line, std::int64_t lineNumber);

}  // namespace Tessaria::MinecraftFunctionBlockImporter
