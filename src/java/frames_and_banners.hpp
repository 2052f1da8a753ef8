// Small shared vocabularies: Bedrock hanging signs in their Java preview form, item frames carried
// through block grids as pseudo-block states, and the Bedrock banner pattern codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

struct MinecraftJavaStateRegistry;

// "minecraft:item_frame" or "minecraft:glow_item_frame", bare or followed by "[": the namespace
// must be written out; nothing is trimmed or lower-cased.
bool isItemFrameState(std::string_view state);

// The exact Bedrock state of a preview hanging sign (its "preview_bedrock_hanging_*" keys), only
// when converting that Bedrock state back gives the same properties; none otherwise.
std::optional<std::string> bedrockHangingSignState(std::string_view previewState);

// The Java preview state of a Bedrock hanging sign ("facing_direction", "ground_sign_direction",
// "attached_bit", "hanging"); none for any invalid value or a wall-named Bedrock state.
std::optional<std::string> previewHangingSignState(bool waterlogged, std::string_view bedrockState);

// True at the first UTF-8 byte that is not a-z, 0-9, "_", ":", "-", "." or "/"; false for "".
bool hasInvalidItemIDCharacter(std::string_view itemID);

// Bedrock banner pattern code ("moj") to Java pattern name ("mojang"), 42 pairs, and the inverse.
const std::unordered_map<std::string, std::string>& bannerPatternCodes();
const std::unordered_map<std::string, std::string>& bannerPatternCodeByName();

// Sprite cell to the one item id that stands for it, built once from the loaded frame item
// catalog; empty when the catalog is absent. The frame functions below take the representatives
// of the catalog they are given (this cached map when it is the loaded one).
const std::unordered_map<std::int64_t, std::string>& frameItemRepresentatives();
// The same built from a given catalog (not cached).
std::unordered_map<std::int64_t, std::string> frameItemRepresentatives(
    const TessariaFrameItemCatalog& catalog);

// The item-frame state of a Java frame entity; none only for a "Facing" outside 0 to 5. An
// unusable item leaves the frame empty.
std::optional<std::string> itemFramePreviewStateFromNBT(std::string_view blockName,
                                                        const JavaNBTCompound& entity,
                                                        const TessariaFrameItemCatalog& catalog);
// The same with the block properties of model items checked against `registry` (null: none kept)
// in place of the 26.3 registry.
std::optional<std::string> itemFramePreviewStateFromNBT(std::string_view blockName,
                                                        const JavaNBTCompound& entity,
                                                        const TessariaFrameItemCatalog& catalog,
                                                        const MinecraftJavaStateRegistry* registry);

// The normalised item-frame state every frame passes through before it is drawn, stored or
// written: known keys only, items mapped onto their sprite cell's representative.
std::string itemFramePreviewState(std::string_view state, const TessariaFrameItemCatalog& catalog);
std::string itemFramePreviewState(std::string_view state, const TessariaFrameItemCatalog& catalog,
                                  const MinecraftJavaStateRegistry* registry);

// The Java frame entity's compound ("Facing", "Invisible", "Item", "ItemRotation",
// "ItemDropChance") for the normalised state.
JavaNBTCompound itemFrameEntityNBT(std::string_view state, const TessariaFrameItemCatalog& catalog);
JavaNBTCompound itemFrameEntityNBT(std::string_view state, const TessariaFrameItemCatalog& catalog,
                                   const MinecraftJavaStateRegistry* registry);

}  // namespace Tessaria
