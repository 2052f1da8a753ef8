// The shared map between the application's Java-style block states and Bedrock block states, in
// both directions, built once from the two gzip TSV tables of the Core/Blocks resources plus the
// rules for Bedrock states that the tables do not pair one to one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/block_id.hpp"

namespace Tessaria {

// Hashing of whole state texts that also takes views, so look-ups never build a string.
struct BedrockTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
template <typename Value>
using BedrockTextMap = std::unordered_map<std::string, Value, BedrockTextHash, std::equal_to<>>;
using BedrockTextSet = std::unordered_set<std::string, BedrockTextHash, std::equal_to<>>;

// A table, or why it was refused: a reason in English for the log and for tools that check
// tables (which table, which line, what was wrong).
template <typename Table>
struct BedrockTableResult {
  std::optional<Table> table;
  std::string refusal;  // empty exactly when `table` holds a value
};

// Keys compare as whole texts: two states whose properties differ only in order are different
// keys. Every table state and every state the rules build is written with its keys ascending.
struct BedrockStateMap {
  // One pairing of a Java state with a Bedrock state.
  struct Entry {
    BlockID native;           // the Bedrock state, namespaced
    bool water = false;       // the Bedrock block shares its cell with water (second layer)
    bool reversible = false;  // `native` with `water` reads back as this Java state
    bool exportable = false;  // the Java state may be written to Bedrock as `native` with `water`
    bool operator==(const Entry&) const = default;
  };

  // The counts the two tables of one release must give; a table that gives others is refused.
  struct TableCounts {
    std::size_t states = 0;              // distinct lines of the states table
    std::size_t paletteLines = 0;        // distinct non-empty lines of the palette table
    std::size_t paletteForwardKeys = 0;  // distinct Java states of the palette table
    bool operator==(const TableCounts&) const = default;
  };

  // Bedrock block name to every Bedrock state of it in the states table, in ascending text order.
  BedrockTextMap<std::vector<BlockID>> variants;
  // Java state to the Bedrock state it is written as.
  BedrockTextMap<Entry> forward;
  // Every line of the states table, as written.
  BedrockTextSet nativeStates;
  // Bedrock state to the Java state it reads back as without water in its cell.
  BedrockTextMap<BlockID> dry;
  // Bedrock state to the (waterlogged) Java state it reads back as with water in its cell.
  BedrockTextMap<BlockID> wet;

  // The one map of the process, built by load() on first use under a once-only guard; null for
  // the rest of the run when that build failed (it is not retried, and its reason was logged).
  static const BedrockStateMap* shared();
  // Why shared() is null, so that a caller can tell a missing map from a real "no"; empty while
  // the map is there.
  static const std::string& sharedRefusal();

  // Reads the expected counts ("bedrock_tables_1_26_50.json") and both tables from the block
  // resources and parses them. A refusal is logged once per distinct reason. Never throws.
  static BedrockTableResult<BedrockStateMap> load();
  // The same with the counts given.
  static BedrockTableResult<BedrockStateMap> load(const TableCounts& expected);
  // The counts file from the block resources ("Core/Blocks", "Blocks", then the top level; the
  // first that reads and parses wins); a refusal is logged once.
  static BedrockTableResult<TableCounts> loadTableCounts();

  // Builds the map from the inflated texts of the states table and the palette table, checked
  // against `expected`: refused when a text is not UTF-8, a count differs, a line is malformed,
  // or a rule finds a state it needs missing. Logs nothing and never throws; tools that write
  // the tables run it on their output.
  static BedrockTableResult<BedrockStateMap> parse(std::string_view statesText,
                                                   std::string_view paletteText,
                                                   const TableCounts& expected);
  // The counts file's text {"states", "paletteLines", "paletteForwardKeys"}, each a whole number
  // of 0 or more; other keys are ignored. Logs nothing and never throws.
  static BedrockTableResult<TableCounts> parseTableCounts(std::string_view json);
};

// The resource names of the tables, each with the extension "gz", and of the counts file (json).
inline constexpr std::string_view bedrockStatesResource = "bedrock_states_1_26_50.tsv";
inline constexpr std::string_view bedrockPaletteResource = "bedrock_palette_1_26_50.tsv";
inline constexpr std::string_view bedrockTableCountsResource = "bedrock_tables_1_26_50";

}  // namespace Tessaria
