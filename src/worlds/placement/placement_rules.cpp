/*
 * Works out, from plain values handed in, how a model moves in the placement preview, how far the
 * preview may grow, which chunks the model touches and whether the edit may go ahead. The
 * functions keep no state of their own, so each answer depends on the arguments, the constant
 * tables and, for texts, the translations. Boxes are inclusive and relative to the player's block;
 * the chunk searches add that block before they turn coordinates into chunk keys. checkPlacement
 * brings the box, chunk and status rules together in a fixed order and yields a refusal message, a
 * further preflight to run, or neither.
 */
#include "worlds/placement/placement_rules.hpp"

#include <algorithm>
#include <array>

#include "localization/localizer.hpp"
#include "localization/translation_tables.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria {
namespace {

// The position in this list is the enum's numeric value, and both conversions below rely on it.
// Reordering one without the other would silently swap directions.
constexpr std::array<std::string_view, 6> directionNames{"forward", "backward", "left",
                                                         "right",   "up",       "down"};

// The statuses of an earlier edit that hold back a new one, matched by exact spelling; a status
// not listed here does not block.
constexpr std::array<std::string_view, 8> blockingStatuses{
    "pending", "loading", "checking", "started", "uncertain", "undoPending", "undoInterrupted", "undoFailed"};

// Counts the whole numbers two inclusive ranges share: 0..9 and 5..20 give 9 - 5 + 1 = 5. Ranges
// that do not meet would give zero or less, so the result is held at 0; otherwise two negative
// overlaps could multiply into a positive area.
std::int64_t overlap(std::int64_t minA, std::int64_t maxA, std::int64_t minB, std::int64_t maxB) {
  return std::max<std::int64_t>(0, std::min(maxA, maxB) - std::max(minA, minB) + 1);
}

}  // namespace

std::string_view placementMoveDirectionRawValue(PlacementMoveDirection direction) noexcept {
  return directionNames[static_cast<std::size_t>(direction)];
}

// The reverse of the lookup above: the index of the match becomes the enum value. Text that
// differs in any way, letter case included, gives no direction.
std::optional<PlacementMoveDirection> placementMoveDirectionFromRawValue(std::string_view text) {
  const auto found = std::find(directionNames.begin(), directionNames.end(), text);
  if (found == directionNames.end()) return std::nullopt;
  return static_cast<PlacementMoveDirection>(found - directionNames.begin());
}

// One block along one axis, in the game's axes: forward is towards negative z, left towards
// negative x.
V3i placementMoveStep(PlacementMoveDirection direction) noexcept {
  switch (direction) {
    case PlacementMoveDirection::forward:
      return {0, 0, -1};
    case PlacementMoveDirection::backward:
      return {0, 0, 1};
    case PlacementMoveDirection::left:
      return {-1, 0, 0};
    case PlacementMoveDirection::right:
      return {1, 0, 0};
    case PlacementMoveDirection::up:
      return {0, 1, 0};
    case PlacementMoveDirection::down:
      return {0, -1, 0};
  }
  return {};
}

// Adds the steps of all held directions, so opposite ones cancel and neighbours combine: forward
// with left gives {-1, 0, -1}. Being a set, it counts a direction once however often it was
// pressed.
V3i placementMoveSum(const std::set<PlacementMoveDirection>& held) noexcept {
  V3i sum;
  for (PlacementMoveDirection direction : held) {
    const V3i step = placementMoveStep(direction);
    sum = {sum.x + step.x, sum.y + step.y, sum.z + step.z};
  }
  return sum;
}

// Returns a reference, so that growing the area can write to the chosen side. positiveZ leaves the
// switch for the shared return at the end, which gives the function a result on all paths.
std::int64_t& PreviewAreaExpansion::side(PreviewAreaDirection direction) noexcept {
  switch (direction) {
    case PreviewAreaDirection::negativeX:
      return negativeX;
    case PreviewAreaDirection::positiveX:
      return positiveX;
    case PreviewAreaDirection::negativeZ:
      return negativeZ;
    case PreviewAreaDirection::positiveZ:
      break;
  }
  return positiveZ;
}

std::int64_t PreviewAreaExpansion::side(PreviewAreaDirection direction) const noexcept {
  // The cast lets both overloads share one switch. The other overload does not write, and the side
  // is returned here by value, so the const object stays unchanged.
  return const_cast<PreviewAreaExpansion*>(this)->side(direction);
}

// Half the longer horizontal side plus a margin of 48 blocks, but at least minPreviewRadius. A
// model 10 by 300 gives 150 + 48 = 198. The result may exceed the largest radius (500 by 500 gives
// 298); initialPreviewRadius does that capping. Height plays no part.
std::int64_t modelMinimumPreviewRadius(const AABBInt& modelBounds) noexcept {
  std::int64_t m = 48;
  if (!modelBounds.isEmpty()) {
    const V3i size = modelBounds.size();
    m = std::max(size.x, size.z) / 2 + 48;
  }
  return m >= minPreviewRadius + 1 ? m : minPreviewRadius;
}

std::int64_t initialPreviewRadius(std::int64_t modelMinimum) noexcept {
  return std::min(std::max(modelMinimum, minPreviewRadius), maxPreviewRadius);
}

// Radius and expansion share one budget: each side may grow by maxPreviewRadius - radius,
// independently of the other sides. A preview that already starts at the largest radius cannot
// grow at all.
bool canExpandPreviewArea(std::int64_t radius, const PreviewAreaExpansion& expansion,
                          PreviewAreaDirection direction) noexcept {
  const std::int64_t remaining = maxPreviewRadius - radius;
  return remaining > 0 && expansion.side(direction) < remaining;
}

std::optional<PreviewAreaExpansion> expandedPreviewArea(std::int64_t radius,
                                                        const PreviewAreaExpansion& expansion,
                                                        PreviewAreaDirection direction) noexcept {
  if (!canExpandPreviewArea(radius, expansion, direction)) return std::nullopt;
  const std::int64_t limit = std::max<std::int64_t>(0, maxPreviewRadius - radius);
  PreviewAreaExpansion grown = expansion;
  // The last step is shortened to the room left, so a side ends exactly on the limit. The other
  // three sides keep their values.
  grown.side(direction) = std::min(grown.side(direction) + previewExpansionStep, limit);
  return grown;
}

// The box the model fills once turned, with origin as its lowest corner whatever the turn. A model
// without cells has no box.
std::optional<AABBInt> placedModelBounds(const AABBInt& modelBounds, bool hasCells,
                                         std::int64_t quarterTurns, const V3i& origin) noexcept {
  if (!hasCells) return std::nullopt;
  V3i size = modelBounds.size();
  // An odd number of quarter turns swaps width and length. The remainder of a negative number can
  // be negative in C++, hence the added 2: for -1 it is -1, then 1, so a turn the other way swaps
  // too.
  if (((quarterTurns % 2) + 2) % 2 == 1) std::swap(size.x, size.z);
  AABBInt box;
  box.min = origin;
  // The maximum is inclusive, hence the -1: a size of 3 from x = 10 covers 10 to 12.
  box.max = {origin.x + size.x - 1, origin.y + size.y - 1, origin.z + size.z - 1};
  return box;
}

// Counts the x/z columns of the box that the preview does not cover; height is ignored. A 10 by 10
// box with 5 of its x positions and all 10 z positions inside gives 100 - 5 * 10 = 50.
std::int64_t columnsOutsidePreview(const AABBInt& box, const AABBInt& previewBounds) noexcept {
  if (box.isEmpty()) return 0;
  const std::int64_t total = (box.max.x - box.min.x + 1) * (box.max.z - box.min.z + 1);
  return total - overlap(previewBounds.min.x, previewBounds.max.x, box.min.x, box.max.x) *
                     overlap(previewBounds.min.z, previewBounds.max.z, box.min.z, box.max.z);
}

// Lists the chunks under the box that are not among the available ones, row by row (z, then x).
std::vector<MinecraftWorldChunkKey> unsavedChunks(
    const AABBInt& box, const V3i& playerBlock,
    const std::unordered_set<MinecraftWorldChunkKey>& available) {
  std::vector<MinecraftWorldChunkKey> missing;
  if (box.isEmpty()) return missing;
  // Moves the box to world coordinates first, then divides by 16 rounding down. The shift matters
  // for negative positions: block -1 belongs to chunk -1, while -1 / 16 would give 0. Blocks 14 to
  // 17 span chunks 0 and 1.
  const std::int64_t x0 = (box.min.x + playerBlock.x) >> 4, x1 = (box.max.x + playerBlock.x) >> 4;
  const std::int64_t z0 = (box.min.z + playerBlock.z) >> 4, z1 = (box.max.z + playerBlock.z) >> 4;
  for (std::int64_t z = z0; z <= z1; ++z) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      if (!available.contains({x, z})) missing.push_back({x, z});
    }
  }
  return missing;
}

// The same walk over the box, stopping at the first chunk found in the set. The fixed order makes
// the reported chunk the same each time, although the set itself has no order.
std::optional<MinecraftWorldChunkKey> firstChunkUnder(
    const AABBInt& box, const V3i& playerBlock,
    const std::unordered_set<MinecraftWorldChunkKey>& chunks) {
  if (box.isEmpty() || chunks.empty()) return std::nullopt;
  const std::int64_t x0 = (box.min.x + playerBlock.x) >> 4, x1 = (box.max.x + playerBlock.x) >> 4;
  const std::int64_t z0 = (box.min.z + playerBlock.z) >> 4, z1 = (box.max.z + playerBlock.z) >> 4;
  for (std::int64_t z = z0; z <= z1; ++z) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      if (chunks.contains({x, z})) return MinecraftWorldChunkKey{x, z};
    }
  }
  return std::nullopt;
}

std::optional<LocalizedArgument> firstRefusedRegion(
    const AABBInt& box, const V3i& playerBlock,
    const std::map<std::pair<std::int64_t, std::int64_t>, LocalizedArgument>& refused) {
  if (box.isEmpty() || refused.empty()) return std::nullopt;
  const std::int64_t x0 = (box.min.x + playerBlock.x) >> 4, x1 = (box.max.x + playerBlock.x) >> 4;
  const std::int64_t z0 = (box.min.z + playerBlock.z) >> 4, z1 = (box.max.z + playerBlock.z) >> 4;
  for (std::int64_t z = z0; z <= z1; ++z) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      // A region is 32 chunks wide, so another shift by 5 leads from chunk to region: chunk 31
      // lies in region 0, chunk 32 in region 1 and chunk -1 in region -1. The map's keys are
      // region x, then z.
      if (const auto found = refused.find({x >> 5, z >> 5}); found != refused.end()) return found->second;
    }
  }
  return std::nullopt;
}

// Turns the cells to be carved into changes to air, grouped by the chunk that holds them.
// Positions are used as they come, without adding the player's block, and no targets give an empty
// result.
std::unordered_map<MinecraftWorldChunkKey, CellMap<BlockID>> javaCarveChanges(const CellMap<BlockID>& targets) {
  static const BlockID air("minecraft:air");
  std::unordered_map<MinecraftWorldChunkKey, CellMap<BlockID>> changes;
  for (const auto [position, expected] : targets) {
    changes[MinecraftWorldChunkKey::ofBlock(position.x, position.z)].insertOrAssign(position, air);
  }
  return changes;
}

bool sameFocusColumn(const V3i& focus, const V3i& report) noexcept {
  // Two coordinates share a 16-block column when they differ in the lowest four bits at most: 16 ^
  // 31 = 15 passes, 15 ^ 16 = 31 does not. The unsigned casts are needed for differing signs: -1 ^
  // 0 becomes a huge number, where a signed -1 would pass as below 16.
  return (static_cast<std::uint64_t>(report.x) ^ static_cast<std::uint64_t>(focus.x)) < 16 &&
         (static_cast<std::uint64_t>(report.z) ^ static_cast<std::uint64_t>(focus.z)) < 16;
}

bool isBlockingCaptureStatus(std::string_view status) noexcept {
  return std::find(blockingStatuses.begin(), blockingStatuses.end(), status) != blockingStatuses.end();
}

// The text for an edit's status, or none if the status has no entry in the chosen language or in
// English.
std::optional<std::string> copyStatusText(std::string_view status, std::string_view worldName,
                                          std::string_view languageCode,
                                          const std::optional<std::string>& worldFolder) {
  const std::string key = "worldPreview.copyStatus." + std::string(status);
  const TranslationTables& tables = translationTables();
  const TranslationTables::Table* table = tables.table(languageCode);
  // The status's own key decides this even when the folder wording below, which has a different
  // key, ends up being used. The language may have no table, hence the null check.
  const bool known = (table != nullptr && table->contains(key)) || tables.english.contains(key);
  if (!known) return std::nullopt;
  if (status == "pending" || status == "undoPending") {
    if (worldFolder) {
      return localizedString(status == "pending" ? "worldPreview.readyInFolder" : "worldPreview.undoReadyInFolder",
                             {std::string(worldName), *worldFolder}, languageCode);
    }
    return localizedString(key, {std::string(worldName)}, languageCode);
  }
  return localizedString(key, {}, languageCode);
}

namespace {

// The first loaded chunk under the box (local, moved by the player's block), in chunk order, whose
// data version `refuses`.
template <class Refuses>
std::optional<MinecraftWorldChunkKey> firstChunkOfVersionUnder(const MinecraftDirectWorldData& world,
                                                               const AABBInt& box, const V3i& playerBlock,
                                                               Refuses refuses) {
  if (box.isEmpty()) return std::nullopt;
  const std::int64_t x0 = (box.min.x + playerBlock.x) >> 4, x1 = (box.max.x + playerBlock.x) >> 4;
  const std::int64_t z0 = (box.min.z + playerBlock.z) >> 4, z1 = (box.max.z + playerBlock.z) >> 4;
  for (std::int64_t z = z0; z <= z1; ++z) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      const auto found = world.chunks.find({x, z});
      // A chunk that is absent or held as null has no version to judge, so it is passed over here;
      // unsavedChunks is the search for missing ones.
      if (found == world.chunks.end() || found->second == nullptr) continue;
      if (refuses(found->second->dataVersion)) return MinecraftWorldChunkKey{x, z};
    }
  }
  return std::nullopt;
}

}  // namespace

// Finds a chunk whose version has no state registry, leaving out those older than the level, which
// firstOlderChunk reports. With a level version of 100, a chunk of 90 is left to that search, and
// one of 100 or 110 is judged here. Without a level version all loaded chunks under the box are
// judged here.
std::optional<MinecraftWorldChunkKey> firstChunkWithoutRegistry(const MinecraftDirectWorldData& world,
                                                                const AABBInt& box, const V3i& playerBlock,
                                                                const StateRegistryLookup& lookup,
                                                                std::optional<std::int64_t> levelVersion) {
  return firstChunkOfVersionUnder(world, box, playerBlock, [&](std::int64_t version) {
    return !(levelVersion && version < *levelVersion) && lookup(version) == nullptr;
  });
}

std::optional<MinecraftWorldChunkKey> firstOlderChunk(const MinecraftDirectWorldData& world, const AABBInt& box,
                                                      const V3i& playerBlock, std::int64_t levelVersion,
                                                      const StateRegistryLookup& lookup) {
  return firstChunkOfVersionUnder(world, box, playerBlock, [&](std::int64_t version) {
    // Being older is not enough for a refusal: an older chunk whose version has a registry passes.
    return version < levelVersion && lookup(version) == nullptr;
  });
}

// The tests run in order of precedence and the first that applies ends the check, so moving one
// changes which message the user sees. A Java placement that passes them all returns an empty
// result, the same as when there is nothing to check.
PlacementCheck checkPlacement(const PlacementCheckInput& input) {
  PlacementCheck check;
  if (!input.showsPlacementModel || !input.hasSnapshot) return check;
  // These two concern the model's own blocks, so they stop placing but not removing.
  if (input.mode == WorldEditMode::place) {
    if (input.modelPreparationError) {
      check.message = input.modelPreparationError;
      return check;
    }
    if (input.containsJavaFrame) {
      check.message = localizedString("worldError.state.frame", {}, input.languageCode);
      return check;
    }
  }
  if (!input.placedBox) return check;
  const AABBInt& box = *input.placedBox;
  const bool isJava = input.edition == MinecraftWorldDescriptor::Edition::java;
  // The world's own refusal first: no move and no visit to the game makes such a world writable.
  if (isJava && input.hasDirectWorld && (input.newerFormat || input.newerChunk)) {
    // The world's format takes precedence over a single chunk. newerChunk is read only when
    // newerFormat is false, and the condition above then guarantees that it is set.
    check.message = input.newerFormat
                        ? localizedString("worldPreview.newerFormat", {}, input.languageCode)
                        : localizedString("worldError.java.newerChunk", {input.newerChunk->x, input.newerChunk->z},
                                          input.languageCode);
    return check;
  }
  if (input.worldRefusal) {
    check.message = input.worldRefusal;
    return check;
  }
  if (input.bedrockUndoID && input.captureEditStatus && isBlockingCaptureStatus(*input.captureEditStatus)) {
    check.message =
        copyStatusText(*input.captureEditStatus, input.worldDisplayName, input.languageCode, input.worldFolder);
    return check;
  }
  // Past this test the whole box lies within the preview's bounds horizontally, so the chunk tests
  // below deal with loaded surroundings.
  if (const std::int64_t outside = columnsOutsidePreview(box, input.previewBounds); outside > 0) {
    // The wording depends on whether the radius is still below the largest; expansions of single
    // sides are not considered.
    const std::string_view key = input.currentPreviewRadius < maxPreviewRadius
                                     ? "worldPreview.placementOutsideLoadedSurface"
                                     : "worldPreview.placementOutsideMaxSurface";
    check.message = localizedString(key, {outside}, input.languageCode);
    return check;
  }
  // The edit checks a region's header before any chunk of it.
  if (isJava && input.regionRefusal) {
    check.message = localizedString(input.regionRefusal->key, input.regionRefusal->arguments, input.languageCode);
    return check;
  }
  // A chunk the world stores but that could not be read is refused in either edition; a Bedrock
  // column of a newer format says so.
  if (const auto damaged = firstChunkUnder(box, input.playerBlock, input.damagedWorldChunks)) {
    // The two format sets only choose the wording. A chunk is refused for being in
    // damagedWorldChunks, so one listed only as newer or older would not be caught here.
    const char* key = input.newerFormatChunks.contains(*damaged)   ? "worldError.bedrock.newerChunk"
                      : input.olderFormatChunks.contains(*damaged) ? "worldError.bedrock.olderChunk"
                                                                   : "worldError.java.readChunk";
    check.message = localizedString(key, {damaged->x, damaged->z}, input.languageCode);
    return check;
  }
  if (isJava && input.externalChunk) {
    check.message = localizedString("worldError.java.externalChunk", {input.externalChunk->x, input.externalChunk->z},
                                    input.languageCode);
    return check;
  }
  if (isJava && input.olderChunk) {
    check.message = localizedString("worldError.java.olderChunk", {input.olderChunk->x, input.olderChunk->z},
                                    input.languageCode);
    return check;
  }
  if (isJava) {
    // Runs after the test for unreadable chunks, so a chunk that is stored but damaged is named as
    // such instead of being counted as missing.
    const auto missing = unsavedChunks(box, input.playerBlock, input.availableWorldChunks);
    if (!missing.empty()) {
      check.message = localizedString("worldPreview.placementUnavailableChunks",
                                      {static_cast<std::int64_t>(missing.size())}, input.languageCode);
      return check;
    }
  }
  // Removal with terrain loaded takes the carve preflight in both editions, so this must come
  // before the Bedrock case below.
  if (input.mode == WorldEditMode::remove && input.hasDirectWorld) {
    check.preflight = PlacementPreflight::carve;
    return check;
  }
  if (!isJava) check.preflight = PlacementPreflight::bedrockCapture;
  return check;
}

// Before any terrain is there, refining counts as busy. Once it is, the remaining mesh work no
// longer does, and a shown model that is not ready is what counts.
bool isPlacementBusy(const PlacementReadiness& state) noexcept {
  if (state.isLoadingPreview || state.isWritingWorld) return true;
  if (!state.hasDirectWorld) return state.isRefiningPreview;
  return state.showsPlacementModel && !state.directModelReady;
}

// Stricter than not being busy: refining and the building of supports also hold the edit back,
// even with terrain on screen.
bool canSetInWorld(const PlacementReadiness& state) noexcept {
  if (state.isLoadingPreview || state.isRefiningPreview || state.isWritingWorld ||
      state.isPreparingDirectSupports) {
    return false;
  }
  // The preview must belong to the world now selected; otherwise the edit would rest on another
  // world's surroundings.
  if (!state.snapshotMatchesSelection) return false;
  if (!state.showsPlacementModel) return false;
  // A Bedrock world needs its edit prepared beforehand, for placing and removing alike.
  if (state.isBedrockWorld && !state.hasPreparedBedrockEdit) return false;
  // Removing needs at least one block to carve.
  if (state.mode == WorldEditMode::remove && state.carveCount < 1) return false;
  return !state.hasValidationMessage;
}

}  // namespace Tessaria
