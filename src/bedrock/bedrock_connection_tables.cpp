/*
 * Expands short lists of connection properties into every Java and Bedrock state of three blocks
 * and answers lookups on the result. The specs give each block its rows, a recursive walk turns
 * them into a forward and a reverse map, and the tables are built on first use and kept until the
 * program ends. Lookups pick the table by block name and then compare the whole state text, so a
 * state must be spelled exactly as the formatter writes it. A separate set holds the Bedrock
 * states without connection keys.
 */
#include "bedrock/bedrock_connection_tables.hpp"

#include <utility>

#include "core/block_id.hpp"

namespace Tessaria {
namespace {

// These views serve as map keys and as table names, so they must refer to text that outlives the
// maps, as literals do.
constexpr std::string_view chorusPlant = "minecraft:chorus_plant";
constexpr std::string_view fireName = "minecraft:fire";
constexpr std::string_view redstoneWire = "minecraft:redstone_wire";

std::vector<std::string_view> levelValues() {
  const auto& levels = sixteenLevelValues();
  return {levels.begin(), levels.end()};
}

ConnectionProperty connectionRow(std::string_view direction, std::string_view bedrockKey) {
  return {direction, bedrockKey, BedrockStateType::boolean, {"false", "true"}};
}

ConnectionProperty redstoneRow(std::string_view direction, std::string_view bedrockKey) {
  return {direction, bedrockKey, BedrockStateType::string, {"none", "side", "up"}};
}

// Depth first over the rows, the first row outermost, values in their listed order.
void enumerate(std::string_view block, const std::vector<ConnectionProperty>& rows, std::size_t row,
               BlockStateProperties& java, BlockStateProperties& bedrock, ConnectionTable& table) {
  // Each row has set its value by now, so both property maps describe one complete state.
  if (row == rows.size()) {
    std::string javaText = withDefaultNamespace(formatBlockState(block, java));
    std::string bedrockText = withDefaultNamespace(formatBlockState(block, bedrock));
    // The reverse map copies both texts first, because the next line moves them away. In the other
    // order it would store moved-from strings.
    table.reverse.emplace(bedrockText, javaText);
    table.forward.emplace(std::move(javaText), std::move(bedrockText));
    return;
  }
  const ConnectionProperty& property = rows[row];
  for (std::string_view value : property.values) {
    // Assigning overwrites the value of the previous round, so nothing has to be removed after the
    // recursion. The last row changes fastest: fire starts with age 0 and all sides false, and its
    // second state differs in west alone.
    java.insert_or_assign(std::string(property.javaKey), std::string(value));
    bedrock.insert_or_assign(std::string(property.bedrockKey), std::string(value));
    enumerate(block, rows, row + 1, java, bedrock, table);
  }
}

// The size is the product of the value counts: 2^6 = 64 for chorus plants, 16 × 2^5 = 512 for fire
// and 16 × 3^4 = 1,296 for redstone wire. `block` must have a row list, as at() throws for any
// other name.
ConnectionTable buildConnectionTable(std::string_view block) {
  ConnectionTable table;
  const std::vector<ConnectionProperty>& rows = connectionPropertySpecs().at(block);
  BlockStateProperties java;
  BlockStateProperties bedrock;
  enumerate(block, rows, 0, java, bedrock, table);
  return table;
}

}  // namespace

const std::array<std::string_view, 16>& sixteenLevelValues() {
  static constexpr std::array<std::string_view, 16> values{
      "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"};
  return values;
}

const std::unordered_map<std::string_view, std::vector<ConnectionProperty>>&
connectionPropertySpecs() {
  static const std::unordered_map<std::string_view, std::vector<ConnectionProperty>> specs = [] {
    std::unordered_map<std::string_view, std::vector<ConnectionProperty>> map;
    map[chorusPlant] = {
        connectionRow("down", "minecraft:connection_down"),
        connectionRow("east", "minecraft:connection_east"),
        connectionRow("north", "minecraft:connection_north"),
        connectionRow("south", "minecraft:connection_south"),
        connectionRow("up", "minecraft:connection_up"),
        connectionRow("west", "minecraft:connection_west"),
    };
    // Fire has five sides here, without "down", and its age uses the same key in both editions.
    map[fireName] = {
        {"age", "age", BedrockStateType::integer, levelValues()},
        connectionRow("east", "minecraft:connection_east"),
        connectionRow("north", "minecraft:connection_north"),
        connectionRow("south", "minecraft:connection_south"),
        connectionRow("up", "minecraft:connection_up"),
        connectionRow("west", "minecraft:connection_west"),
    };
    // The Java key "power" becomes "redstone_signal", and the sides take three texts where the
    // other two blocks have booleans.
    map[redstoneWire] = {
        {"power", "redstone_signal", BedrockStateType::integer, levelValues()},
        redstoneRow("east", "redstone_east"),
        redstoneRow("north", "redstone_north"),
        redstoneRow("south", "redstone_south"),
        redstoneRow("west", "redstone_west"),
    };
    return map;
  }();
  return specs;
}

// Each table is a separate static, so asking for one block does not build the others, and the
// returned pointer stays valid. The name has to include "minecraft:".
const ConnectionTable* connectionTable(std::string_view blockName) {
  if (blockName == chorusPlant) {
    static const ConnectionTable table = buildConnectionTable(chorusPlant);
    return &table;
  }
  if (blockName == fireName) {
    static const ConnectionTable table = buildConnectionTable(fireName);
    return &table;
  }
  if (blockName == redstoneWire) {
    static const ConnectionTable table = buildConnectionTable(redstoneWire);
    return &table;
  }
  return nullptr;
}

bool isKnownConnectionState(std::string_view state) {
  const ConnectionTable* table = connectionTable(canonicalBlockName(state));
  // The block name alone is not enough: "minecraft:fire[age=3]" selects the fire table but is not
  // found in it, since it lacks the connection keys.
  return table != nullptr && table->reverse.find(state) != table->reverse.end();
}

std::optional<BedrockStateMap::Entry> connectionStateEntry(std::string_view javaState) {
  const ConnectionTable* table = connectionTable(canonicalBlockName(javaState));
  if (table == nullptr) return std::nullopt;
  const auto found = table->forward.find(javaState);
  if (found == table->forward.end()) return std::nullopt;
  return BedrockStateMap::Entry{BlockID(found->second), false, true, true};
}

bool isPlainConnectionState(std::string_view state) {
  // 1 + 16 + 16 texts. None of them is in the generated tables, where each state carries its
  // connection keys.
  static const BedrockTextSet plain = [] {
    BedrockTextSet set{std::string(chorusPlant)};
    for (std::string_view level : sixteenLevelValues()) {
      set.insert("minecraft:fire[age=" + std::string(level) + "]");
      set.insert("minecraft:redstone_wire[redstone_signal=" + std::string(level) + "]");
    }
    return set;
  }();
  return plain.find(state) != plain.end();
}

}  // namespace Tessaria
