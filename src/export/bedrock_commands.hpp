// The Bedrock function lines of one placement command and the structures they load: plain
// blocks as `setblock` and `fill`, every block whose Bedrock form needs data a command cannot
// carry (block entities, water in the same cell, two-block pairs, chests) by loading a structure.
// Lines go straight into the byte buffer of the current body, 1,000 to a part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bedrock/bedrock_state_map.hpp"
#include "core/cell_map.hpp"
#include "export/bedrock_neighbours.hpp"
#include "export/bedrock_pack_files.hpp"
#include "export/bedrock_translation.hpp"
#include "export/placement_commands.hpp"

namespace Tessaria::BedrockFunctionExporter {

// Command lines of one finished part.
inline constexpr std::int64_t linesPerPart = 1000;

// A one-block structure prepared for a block that Bedrock places only with its (default)
// block-entity data.
struct EmptyMarketplaceBlock {
  std::string id;    // "minecraft:" + the block name
  std::string data;  // the complete .mcstructure file
  bool operator==(const EmptyMarketplaceBlock&) const = default;
};

using PreparedStructures = std::unordered_map<BlockID, EmptyMarketplaceBlock>;

// The state of one export that every call of commandsForBlock reads and extends.
struct ExportState {
  const PreparedStructures& prepared;
  const std::unordered_map<BlockID, BedrockStateMap::Entry>& translations;
  const PlacementNeighbors& neighbours;
  const CellMap<BedrockCellEntity>& blockEntities;
  V3i origin;
  V3i offset;

  std::unordered_set<std::string> preparedWritten{};
  std::vector<StructureEntry> structures{};
  std::int64_t commandCount = 0;
  std::vector<FunctionBody> finishedParts{};
  FunctionBody current{};
  // Chest structures by (state, water, partner water), pairs by Java state, pieces by key.
  std::unordered_map<std::string, std::string> chestNames{};
  std::unordered_map<BlockID, std::string> pairNames{};
  std::unordered_map<std::string, std::string> structureNames{};
};

// "~dx ~dy ~dz" of the cell relative to the origin, shifted by the offset.
std::string relativeCoordinates(const V3i& cell, const V3i& origin, const V3i& offset);

// Appends the line: the text, and when a reference is given the 35-byte namespace placeholder
// (its offset recorded), ":" and the reference; then "\n". Nothing is checked here.
void appendCommandLine(std::string_view text, std::optional<std::string_view> reference,
                       FunctionBody& body);

// Writes one line into the export: closes the part before every 1,001st line, checks that the
// finished text holds no line break, control character or line separator (else
// MinecraftNBTError "worldError.export.lineBreak") and counts it.
void writeLine(ExportState& state, std::string_view text,
               std::optional<std::string_view> reference = std::nullopt);

// `setblock` and `fill` lines of a box of one block text, boxes of 32,769 cells or more cut in
// halves along their longest side (x, then z, then y on ties), lower half first.
void emitBoxCommands(const V3i& min, const V3i& max, std::string_view blockText,
                     ExportState& state);

// "empty_" and the id without its "minecraft:" prefix.
std::string emptyStructureName(std::string_view id);

// The lines and structures of one command; its state must be in the translations. Throws
// MinecraftNBTError for data a case cannot hold, UnsupportedBlock for a Bedrock state that cannot
// be written as command text, the families' errors and CancellationError.
void commandsForBlock(const McFunctionExporter::PlacementCommand& command, ExportState& state);

}  // namespace Tessaria::BedrockFunctionExporter
