// Enchanting tables and ender chests: the book angle ("rott") of a table and the always-empty
// ender chest that Bedrock keeps in their block entities, carried in the application's state as
// "preview_bedrock_book_rotation".
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/block_entity_data.hpp"
#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

struct BedrockEnchantingActor {
  struct Table {
    float bookRotation = 0.0F;
    // Floats compare as numbers: 0.0 equals -0.0, NaN equals nothing.
    bool operator==(const Table& other) const noexcept {
      return bookRotation == other.bookRotation;
    }
  };
  struct Chest {
    bool operator==(const Chest&) const = default;
  };

  std::variant<Table, Chest> value;
  bool operator==(const BedrockEnchantingActor&) const = default;

  static BedrockEnchantingActor table(float bookRotation) { return {Table{bookRotation}}; }
  static BedrockEnchantingActor chest() { return {Chest{}}; }

  // The actor of an application state with its optional Java entity. Refuses, with
  // MinecraftNBTError::unsupported carrying "worldError.bedrock.enchantingActor", other blocks,
  // the unknown and water markers, a book angle on an ender chest or one that is not a finite
  // float of the whole text, and an entity of another data version, id or with other data.
  // Errors reading the record pass on.
  static BedrockEnchantingActor fromJava(std::string_view state,
                                         const std::optional<MinecraftBlockEntityData>& entity);
  // The actor of a Bedrock compound on `bedrockState`, or none. Never throws.
  static std::optional<BedrockEnchantingActor> fromBedrockCompound(const JavaNBTCompound& compound,
                                                                   std::string_view bedrockState);

  // {"id" "EnchantTable", "rott"} or {"id" "EnderChest", "Items" [], "Findable" 0}, with the
  // position and "isMovable" 1; refused for the other block or an infinite angle.
  JavaNBTCompound blockEntityCompound(const V3i& position, std::string_view bedrockState) const;
};

// "minecraft:enchanting_table" and "minecraft:ender_chest".
bool isEnchantingActorBlock(std::string_view name) noexcept;

// The state with the unknown marker set (no actor) or removed, and a table's book angle as the
// shortest decimal text that reads back as the same float ("0.0", "22.5").
std::string previewEnchantingActorBlock(std::string_view state,
                                        const std::optional<BedrockEnchantingActor>& actor);

// Stored form {"table": {"_0": angle}} or {"chest": {}}.
nlohmann::json toJson(const BedrockEnchantingActor& actor);
BedrockEnchantingActor bedrockEnchantingActorFromJson(const nlohmann::json& json);

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::BedrockEnchantingActor> {
  std::size_t operator()(const Tessaria::BedrockEnchantingActor& actor) const noexcept;
};
