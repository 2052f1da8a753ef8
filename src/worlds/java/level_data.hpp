// What a Java world says about itself: its name in level.dat, where its player stands, the dimension
// ids of its NBT, and the folder that holds a dimension's region files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nbt/java_nbt.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

// The "LevelName" string of level.dat's "Data" compound (of the root when there is no "Data"),
// else the name of the folder holding the file. The file is inflated with its framing detected.
// Throws the file, inflate and NBT errors.
std::string readLevelName(const std::filesystem::path& levelDataURL);

// The dimension of an NBT value: a string unchanged; an int or long 1 "minecraft:the_end", -1
// "minecraft:the_nether"; anything else, and no value, "minecraft:overworld".
std::string javaDimensionID(const JavaNBT* value);

// The player of a player compound: the first three numeric elements of "Pos", yaw and pitch from
// "Rotation" (0 when missing), the dimension from "Dimension". Throws missingPlayerData for a
// missing or short "Pos" and for a value that is not finite or beyond worldCoordinateLimit.
MinecraftPlayerSnapshot playerSnapshot(const JavaNBTCompound& player);

// The player of a world, `levelData` being the "Data" compound of its level.dat (or its root):
// the file named by "singleplayer_uuid" in "players/data", else the "Player" compound, else the
// "spawn" compound with its "pos", else SpawnX, SpawnY, SpawnZ. Throws missingPlayerData when none
// gives a valid player, and the file and NBT errors of a player file that exists.
MinecraftPlayerSnapshot readPlayer(const std::filesystem::path& worldFolder,
                                   const JavaNBTCompound& levelData);

// Whether a dimension id may become part of a path: a namespaced id (isNamespacedID) none of whose
// parts, split at the colon and at "/", is "." or "..".
bool isSafeDimensionID(std::string_view dimensionID) noexcept;

// The first existing region folder of the dimension: below "dimensions/<namespace>/<path>", and for
// the three game dimensions the older "region", "DIM-1/region" and "DIM1/region". None when no
// candidate exists. A dimension id that is not isSafeDimensionID throws malformedNBT: ids come
// from world files and never name a folder outside the world.
std::optional<std::filesystem::path> regionFolder(const std::filesystem::path& worldFolder,
                                                  std::string_view dimensionID);

}  // namespace Tessaria
