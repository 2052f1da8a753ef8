// What the damaged-world tests of both editions ask of a reader's outcome for one chunk, and of
// the snapshot the screen shows: every damaged chunk it names is drawn grey and refused.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/placement/placement_rules.hpp"
#include "worlds/placement/preview_load.hpp"
#include "worlds/placement/preview_markers.hpp"

namespace Tessaria::TestingSupport {

// What a reader made of one chunk.
enum class Outcome { read, absent, damaged };

inline const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::read: return "read";
    case Outcome::absent: return "absent";
    case Outcome::damaged: return "damaged";
  }
  return "?";
}

// Every damaged chunk the snapshot names is drawn grey, and a placement over it is refused naming
// it: as unreadable, or a Bedrock column of a newer format as such.
inline void expectNamedGreyAndRefused(const PlacementSnapshot& snapshot, MinecraftWorldDescriptor::Edition edition) {
  std::unordered_set<MinecraftWorldChunkKey> newer, older;
  if (snapshot.bedrockEnvironment) {
    for (const auto& [x, z] : snapshot.bedrockEnvironment->newerFormatChunks) newer.insert({x, z});
    for (const auto& [x, z] : snapshot.bedrockEnvironment->olderFormatChunks) older.insert({x, z});
  }
  const V3i player = snapshot.playerBlock();
  const auto grey = unavailablePreviewChunks(snapshot.previewBounds, player, snapshot.availableWorldChunks);
  for (const MinecraftWorldChunkKey& key : snapshot.damagedWorldChunks) {
    SCOPED_TRACE("damaged " + std::to_string(key.x) + ", " + std::to_string(key.z));
    EXPECT_TRUE(grey.contains(key)) << "named but not drawn grey";
    PlacementCheckInput input;
    input.hasSnapshot = true;
    input.edition = edition;
    input.previewBounds = snapshot.previewBounds;
    input.currentPreviewRadius = maxPreviewRadius;
    input.playerBlock = player;
    input.availableWorldChunks = snapshot.availableWorldChunks;
    input.damagedWorldChunks = snapshot.damagedWorldChunks;
    input.newerFormatChunks = newer;
    input.olderFormatChunks = older;
    // One column of the chunk inside the preview.
    const std::int64_t x = std::max(key.x * 16, snapshot.previewBounds.min.x + player.x) - player.x;
    const std::int64_t z = std::max(key.z * 16, snapshot.previewBounds.min.z + player.z) - player.z;
    AABBInt box;
    box.include(x, 0, z);
    box.include(x, 1, z);
    input.placedBox = box;
    const std::string chunk = std::to_string(key.x) + ", " + std::to_string(key.z);
    EXPECT_EQ(checkPlacement(input).message,
              newer.contains(key)   ? "Chunk " + chunk +
                                        " was saved in a newer format than this version of Tessaria reads. It "
                                        "appears gray in the preview and cannot be edited; move the model elsewhere."
              : older.contains(key) ? "Chunk " + chunk +
                                          " was saved in an older format that this version of Tessaria does not "
                                          "read. It appears gray in the preview and cannot be edited; open the world "
                                          "in Minecraft and go to that place so that the game saves it again, or "
                                          "move the model elsewhere."
                                    : "Could not read chunk " + chunk + ".");
  }
}

}  // namespace Tessaria::TestingSupport
