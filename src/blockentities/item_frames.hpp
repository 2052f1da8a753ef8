// Item frames: the Bedrock content of a frame (item name and data value, the block a block item
// shows, the eighth-turn rotation) between the application's frame state and the Bedrock
// "ItemFrame"/"GlowItemFrame" compound, the frame item table that pairs the two item vocabularies,
// and the placement helpers of frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bedrock/bedrock_state_map.hpp"
#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

struct BedrockFrame {
  struct Item {
    std::string name;         // Bedrock item name, namespaced
    std::int16_t damage = 0;  // Bedrock data value
    bool operator==(const Item&) const = default;
  };

  std::optional<Item> item;           // absent for an empty frame
  std::optional<BlockID> blockState;  // the Bedrock block a block item shows
  std::int32_t rotation = 0;          // eighths of a turn, 0 to 7
  bool operator==(const BedrockFrame&) const = default;

  // The frame of an application frame state, with the shared item table. Refuses, with
  // MinecraftNBTError::unsupported carrying "worldError.export.frame", a state that is not in
  // canonical form, invisible frames, maps, shown block properties, an unknown facing, a turn
  // outside 0 to 7 or without an item, and items the catalog, the table or the state map cannot
  // carry.
  static BedrockFrame fromJava(std::string_view state);
  // The same with a given item table.
  static BedrockFrame fromJava(std::string_view state, const BlockTableMap<Item>& itemTable);

  // {"id" "ItemFrame"/"GlowItemFrame", "isMovable" 1, position}, with "Item", "ItemRotation"
  // and "ItemDropChance" 0 when the frame holds an item. Refuses a block that is no Bedrock frame
  // with "worldError.export.frame"; the block-state compound's error passes on.
  JavaNBTCompound blockEntityCompound(const V3i& position, std::string_view bedrockState) const;
};

// Bedrock frame block to the application's frame name, and to its block-entity id.
const BlockTableMap<std::string>& bedrockFrameJavaNames();
const BlockTableMap<std::string>& bedrockFrameEntityIDs();

// The resource of the frame item table, with the extension "tsv".
inline constexpr std::string_view frameItemTableResource = "bedrock_frame_items_26_50";
// The most bytes the table file may have.
inline constexpr std::size_t frameItemTableByteLimit = 4 * 1024 * 1024;

// The item table of a file's text: lines of three tab-separated fields (application item id,
// Bedrock item name, decimal 16-bit data value); empty lines ignored, a later key wins. Refused,
// naming the line, when a line has another number of fields or a data value that does not read
// (a carriage return included), or when the text is not UTF-8. Never throws.
BedrockTableResult<BlockTableMap<BedrockFrame::Item>> parseFrameItemTable(std::string_view text);
// The table of the first candidate that exists and reads (an unreadable one is passed over); a
// malformed file ends the search with its refusal, and no file is a refusal too. Never throws.
BedrockTableResult<BlockTableMap<BedrockFrame::Item>> loadFrameItemTable(
    const std::vector<std::filesystem::path>& candidates);
// The process's table from the block resources, loaded once on first use; empty when it was
// refused, which is logged once as an error and kept in frameItemTableRefusal() for start-up
// checks.
const BlockTableMap<BedrockFrame::Item>& frameItemTable();
const std::string& frameItemTableRefusal();
// The reverse of a table: each item (keyed by its name, a tab and its decimal data value) to every
// item id that maps to it, in no particular order.
std::unordered_map<std::string, std::vector<std::string>> frameItemKeysByItem(
    const BlockTableMap<BedrockFrame::Item>& table);

// The application frame state of a Bedrock frame with its optional compound, with the marker
// "preview_bedrock_frame_unknown" where the content cannot be reproduced; none for a block that
// is no frame or a facing that does not read. Never throws.
std::optional<std::string> previewFrameBlock(std::string_view bedrockState,
                                             const JavaNBTCompound* compound);
std::optional<std::string> previewFrameBlock(std::string_view bedrockState,
                                             const JavaNBTCompound* compound,
                                             const BlockTableMap<BedrockFrame::Item>& itemTable);

// The step from a Bedrock frame to the block it hangs on, or none.
std::optional<V3i> frameFacingDirection(std::string_view bedrockState);
// Whether a frame may hang on the block of that exact name.
bool isFrameSupportBlock(std::string_view name) noexcept;

// Stored form {"item": {"name", "damage"}, "blockState": {"raw"}, "rotation"}; "item" and
// "blockState" are left out when absent.
nlohmann::json toJson(const BedrockFrame& frame);
BedrockFrame bedrockFrameFromJson(const nlohmann::json& json);

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::BedrockFrame> {
  std::size_t operator()(const Tessaria::BedrockFrame& frame) const noexcept {
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t value) {
      seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(frame.item ? 1 : 0);
    if (frame.item) {
      mix(std::hash<std::string>{}(frame.item->name));
      mix(std::hash<std::int16_t>{}(frame.item->damage));
    }
    mix(frame.blockState ? 1 : 0);
    if (frame.blockState) mix(std::hash<std::string_view>{}(frame.blockState->raw()));
    mix(std::hash<std::int32_t>{}(frame.rotation));
    return seed;
  }
};
