// Cauldrons, crafters, chiseled bookshelves, lecterns and jukeboxes: the few non-default Bedrock
// values these blocks keep (cauldron contents, disabled crafter slots, the last used bookshelf
// slot) carried in preview properties of the application's states, the readers of their Bedrock
// compounds and their preview blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrock/bedrock_state_map.hpp"
#include "core/block_entity_data.hpp"
#include "core/block_id.hpp"
#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// "minecraft:cauldron" and its water, lava and powder snow forms.
const BlockTableSet& cauldronBlockNames();

// The preview of a Bedrock "minecraft:cauldron" with "cauldron_liquid" water, powder_snow or lava
// and "fill_level" 0 to 6: the Java cauldron of that liquid and level, carrying the Bedrock fill
// and liquid (and the unknown marker when not reproducible); none for anything else.
std::optional<std::string> previewCauldronBlock(std::string_view bedrockState, bool reproducible);

// The Bedrock state a cauldron is written as: the forward entry of its Java state, or the
// cauldron whose fill and liquid the application state carries when that reads back as the same
// Java cauldron and level. Throws MinecraftNBTError::unsupported with "worldError.bedrock.cauldron"
// for a cauldron marked unknown, one whose Java state has no cauldron entry, one that carries
// only one of the fill and liquid, and one whose carried contents do not read back.
BedrockStateMap::Entry bedrockCauldronState(std::string_view applicationState,
                                            std::string_view javaState,
                                            const BedrockTextMap<std::vector<BlockID>>& variants,
                                            const BedrockTextMap<BedrockStateMap::Entry>& forward);

// Whether a Bedrock compound is the default cauldron compound (no potion, no items).
bool isDefaultCauldronCompound(const JavaNBTCompound& compound);

// The disabled-slot mask (bit n for slot n, 0 to 511) of a crafter, from its preview property and
// its Java entity, which must agree. Refuses, with MinecraftNBTError::unsupported carrying
// "worldError.bedrock.crafterData", a mask that is not a decimal 0 to 511, a crafting or busy
// crafter, items, components, a "triggered" that contradicts the state, slots outside 0 to 8 or
// named twice, an entity of another data version than the 26.3 registry's, and unknown keys.
// Errors reading the record pass on.
std::uint16_t bedrockCrafterMask(std::string_view applicationState,
                                 const std::optional<MinecraftBlockEntityData>& entity);

// The "disabled_slots" short (0 to 511) of a "Crafter" compound.
std::optional<std::uint16_t> crafterMaskFromCompound(const JavaNBTCompound& compound);

// The preview of a crafter: the inventory marker by `reproducible`, and
// "preview_bedrock_crafter_disabled_slots" when the mask is not 0.
std::string previewCrafterBlock(std::string_view state, std::uint16_t mask, bool reproducible);

// The last interacted slot of a chiseled bookshelf, from "preview_bedrock_last_interacted_slot"
// (-1 to 6); none for other blocks and without the property. Refuses, with
// MinecraftNBTError::unsupported carrying "worldError.bedrock.bookshelfData", a slot outside that
// range and a Java entity whose "last_interacted_slot" is present and not the int -1.
std::optional<std::int32_t> bedrockBookshelfSlot(
    std::string_view applicationState, const std::optional<MinecraftBlockEntityData>& entity);

// The preview of a lectern: "has_book", and the inventory marker by `reproducible`.
std::string previewLecternBlock(std::string_view state, bool hasBook, bool reproducible);

// "minecraft:jukebox[has_record=true,preview_bedrock_inventory_unknown=true]".
std::string previewJukeboxBlock();

}  // namespace Tessaria
