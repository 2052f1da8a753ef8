// Whether a Java block entity holds nothing that the default Bedrock compound of its block would
// lose (no items, bees, spawner settings, commands or progress), so that the exporter may write
// the block with its default compound.
#pragma once

#include <string_view>

#include "core/block_entity_data.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The check per kind of block: pistons and blocks without kind never; decorated pots and
// crafters when their conversions accept the data; the others by comparing with the 26.3
// registry's default entity or by an explicit list of keys. A registry that is missing or of
// another data version makes every rule that needs it answer false. Errors reading the record or
// a registry default, of the state normalisation and of the pot, crafter and bookshelf
// conversions pass on.
bool isReproducibleJavaBlockEntity(const MinecraftBlockEntityData& data, std::string_view block);

// Whether a Java vault compound holds only coordinates, empty "components" and a "config" that is
// absent, empty (not ominous only) or the standard key item and loot table of its kind.
bool isReproducibleJavaVault(const JavaNBTCompound& compound, bool ominous);

}  // namespace Tessaria
