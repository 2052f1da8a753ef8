// The structure file of one entity block, or of a box of equal entity blocks, for the Bedrock
// exporter: the payloads of the block's family are checked against the block, and every cell
// gets the compound of that family's builder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "blockentities/banners.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/decorated_pots.hpp"
#include "blockentities/enchanting_actors.hpp"
#include "blockentities/end_portals.hpp"
#include "blockentities/flower_pots.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/signal_actors.hpp"
#include "blockentities/signs.hpp"
#include "blockentities/skulls.hpp"

namespace Tessaria {

// The family values an entity block may carry; at most those that fit the block. The names are
// those under which the Bedrock world store keeps the same values in its undo cells.
struct BedrockEntityPayloads {
  std::optional<BedrockFrame> frame;
  std::optional<BedrockSign> sign;
  std::optional<BedrockBanner> banner;
  std::optional<BedrockSkull> skull;
  std::optional<BedrockFlowerPot> pot;
  std::optional<BedrockSignalActor> signal;
  std::optional<BedrockEndPortal> portal;
  std::optional<BedrockEnchantingActor> enchanting;
  std::optional<BedrockStatuePose> statuePose;
  std::optional<std::int32_t> shelfSlot;
  std::optional<std::uint8_t> shulkerFacing;
  std::optional<BedrockPotSherds> potSherds;
  std::uint16_t crafterMask = 0;
};

// The most cells one entity-block structure holds; a larger box is refused as malformed.
inline constexpr std::int64_t entityStructureCellLimit = 1 << 20;

// The little-endian structure file of a box of `size` cells of `bedrockState` (with water in the
// second layer when `water`), each with the compound of its family. Throws MinecraftNBTError:
// malformed for a size that is not positive or beyond entityStructureCellLimit, and for payloads
// that do not fit the block; the family's "worldError." key where its data cannot be placed (the
// block's own key for a state or water its compound cannot keep, statues, enchanting tables,
// portals, frames); the errors of the state compounds, the builders and the writer pass on.
std::string bedrockEntityStructure(std::string_view bedrockState, const V3i& size, bool water,
                                   const BedrockEntityPayloads& payloads);

}  // namespace Tessaria
