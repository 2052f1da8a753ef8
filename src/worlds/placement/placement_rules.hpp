// The rules of the placement screen that need no world and no task: move directions, the size of
// the loaded area and its growth, the placed box, the checks that decide whether a model may be set
// at its place (in the order the screen shows their messages), the texts of unfinished Bedrock
// jobs, and when the screen is busy or may write.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "platform/error.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

struct MinecraftDirectWorldData;
struct MinecraftJavaStateRegistry;

enum class PlacementMoveDirection { forward, backward, left, right, up, down };

// "forward", "backward", "left", "right", "up", "down", and back (any other text is none).
std::string_view placementMoveDirectionRawValue(PlacementMoveDirection direction) noexcept;
std::optional<PlacementMoveDirection> placementMoveDirectionFromRawValue(std::string_view text);

// The unit step of a direction; y points up, forward is -z.
V3i placementMoveStep(PlacementMoveDirection direction) noexcept;

// The sum of the steps of the held directions (opposite ones cancel).
V3i placementMoveSum(const std::set<PlacementMoveDirection>& held) noexcept;

// What an edit does: set the model, or carve its shape out of the world.
enum class WorldEditMode { place, remove };

// The four sides on which the loaded area can grow.
enum class PreviewAreaDirection { negativeX, positiveX, negativeZ, positiveZ };

// Extra blocks loaded beyond the radius on single sides.
struct PreviewAreaExpansion {
  std::int64_t negativeX = 0;
  std::int64_t positiveX = 0;
  std::int64_t negativeZ = 0;
  std::int64_t positiveZ = 0;
  bool operator==(const PreviewAreaExpansion&) const = default;

  std::int64_t& side(PreviewAreaDirection direction) noexcept;
  std::int64_t side(PreviewAreaDirection direction) const noexcept;
};

inline constexpr std::int64_t minPreviewRadius = 124;
inline constexpr std::int64_t maxPreviewRadius = 284;
inline constexpr std::int64_t previewExpansionStep = 50;

// The smallest radius that shows the whole model: half its longer side plus 48, at least 124.
std::int64_t modelMinimumPreviewRadius(const AABBInt& modelBounds) noexcept;
// The radius a world is first loaded with: the model's minimum, held between 124 and 284.
std::int64_t initialPreviewRadius(std::int64_t modelMinimum) noexcept;

// Whether a side can still grow, and the expansion after one more step on it (none when it cannot).
bool canExpandPreviewArea(std::int64_t radius, const PreviewAreaExpansion& expansion,
                          PreviewAreaDirection direction) noexcept;
std::optional<PreviewAreaExpansion> expandedPreviewArea(std::int64_t radius,
                                                        const PreviewAreaExpansion& expansion,
                                                        PreviewAreaDirection direction) noexcept;

// The box the placed model occupies at `origin` (the inserted origin plus the user's offset): an
// odd number of quarter turns exchanges its width and depth. None for a model without cells.
std::optional<AABBInt> placedModelBounds(const AABBInt& modelBounds, bool hasCells,
                                         std::int64_t quarterTurns, const V3i& origin) noexcept;

// The (x, z) columns of the box outside the preview rectangle; 0 for an empty box.
std::int64_t columnsOutsidePreview(const AABBInt& box, const AABBInt& previewBounds) noexcept;

// The chunks under the box (local, moved by the player's block) that the world has not saved,
// in chunk order; none for an empty box.
std::vector<MinecraftWorldChunkKey> unsavedChunks(
    const AABBInt& box, const V3i& playerBlock,
    const std::unordered_set<MinecraftWorldChunkKey>& available);

// The first chunk under the box (local, moved by the player's block), in chunk order, that is one
// of `chunks` (the damaged ones, say); none for an empty box or when the box touches none.
std::optional<MinecraftWorldChunkKey> firstChunkUnder(
    const AABBInt& box, const V3i& playerBlock,
    const std::unordered_set<MinecraftWorldChunkKey>& chunks);

// The refusal of the first region under the box (local, moved by the player's block), in chunk
// order, among `refused` (by region x, z: MinecraftDirectWorldData::refusedRegions); none for an
// empty box or when the box touches none.
std::optional<LocalizedArgument> firstRefusedRegion(
    const AABBInt& box, const V3i& playerBlock,
    const std::map<std::pair<std::int64_t, std::int64_t>, LocalizedArgument>& refused);

// The changes of a Java carve: every target becomes air, grouped by the chunk it lies in.
std::unordered_map<MinecraftWorldChunkKey, CellMap<BlockID>> javaCarveChanges(const CellMap<BlockID>& targets);

// Whether the report of a camera focus lies in the same 16 × 16 column as the last one.
bool sameFocusColumn(const V3i& focus, const V3i& report) noexcept;

// The job states of a Bedrock edit that keep a new placement from starting.
bool isBlockingCaptureStatus(std::string_view status) noexcept;

// The text of a Bedrock job's state in the language (its table, then English); the pending and
// undo-pending texts name the world, and the folder that tells it apart from worlds of its name
// when one is given. None when neither table has the state.
std::optional<std::string> copyStatusText(std::string_view status, std::string_view worldName,
                                          std::string_view languageCode,
                                          const std::optional<std::string>& worldFolder = std::nullopt);

// The first loaded Java chunk under the box (local, moved by the player's block), in chunk order,
// of a data version without a state table; none when every such chunk has one. With the level's
// data version, a chunk older than the level is left out: the game upgraded the world and has
// not saved that chunk since (firstOlderChunk). As the edit, which refuses such a chunk when it
// edits it, a chunk elsewhere refuses nothing.
using StateRegistryLookup = std::function<const MinecraftJavaStateRegistry*(std::int64_t)>;
std::optional<MinecraftWorldChunkKey> firstChunkWithoutRegistry(
    const MinecraftDirectWorldData& world, const AABBInt& box, const V3i& playerBlock,
    const StateRegistryLookup& lookup, std::optional<std::int64_t> levelVersion = std::nullopt);

// The first loaded chunk under the box (local, moved by the player's block), in chunk order, that
// an older game saved (its data version below the level's) and that has no state table; none
// without a level version or when the box touches no such chunk. A visit in the game saves it
// anew.
std::optional<MinecraftWorldChunkKey> firstOlderChunk(const MinecraftDirectWorldData& world, const AABBInt& box,
                                                      const V3i& playerBlock, std::int64_t levelVersion,
                                                      const StateRegistryLookup& lookup);

// Everything the placement check reads.
struct PlacementCheckInput {
  bool showsPlacementModel = true;
  bool hasSnapshot = false;
  WorldEditMode mode = WorldEditMode::place;
  std::optional<std::string> modelPreparationError;
  bool containsJavaFrame = false;
  std::optional<AABBInt> placedBox;
  MinecraftWorldDescriptor::Edition edition = MinecraftWorldDescriptor::Edition::java;
  std::string worldDisplayName;
  // The folder that tells the world apart from listed worlds of its name (distinguishingFolderName).
  std::optional<std::string> worldFolder;
  std::optional<std::string> bedrockUndoID;
  std::optional<std::string> captureEditStatus;
  AABBInt previewBounds;
  std::int64_t currentPreviewRadius = minPreviewRadius;
  V3i playerBlock;
  std::unordered_set<MinecraftWorldChunkKey> availableWorldChunks;
  // Stored chunks that could not be read.
  std::unordered_set<MinecraftWorldChunkKey> damagedWorldChunks;
  bool hasDirectWorld = false;
  // The loaded Java world's level data is of a version the program cannot edit, or else its
  // first chunk of such a version (the game has begun to save the world in a newer format).
  bool newerFormat = false;
  std::optional<MinecraftWorldChunkKey> newerChunk;
  // A Java chunk under the model kept in an external chunk file, which no edit changes in place.
  std::optional<MinecraftWorldChunkKey> externalChunk;
  // The edit's refusal of the first Java region under the model whose header is at fault (it
  // names the file and what is wrong): the edit refuses every chunk of such a region.
  std::optional<LocalizedArgument> regionRefusal;
  // Bedrock columns of `damagedWorldChunks` with a sub-chunk of a version or state this program
  // does not read (a newer game's format).
  std::unordered_set<MinecraftWorldChunkKey> newerFormatChunks;
  // And those of an older layout, which the game converts when it loads them.
  std::unordered_set<MinecraftWorldChunkKey> olderFormatChunks;
  // A Java chunk under the model that an older game saved and that the program cannot edit.
  std::optional<MinecraftWorldChunkKey> olderChunk;
  // The loaded world's refusal of every edit: a Java world's unfinished job of the program, a
  // Bedrock world of a version the edits do not support (known when it loads).
  std::optional<std::string> worldRefusal;
  std::string languageCode = "en";
};

enum class PlacementPreflight { none, carve, bedrockCapture };

struct PlacementCheck {
  std::optional<std::string> message;
  PlacementPreflight preflight = PlacementPreflight::none;
  bool operator==(const PlacementCheck&) const = default;
};

// The checks in order: a hidden model or no snapshot passes; in place mode a failed preparation,
// then item frames; a Java world of a version the program cannot edit ("worldPreview.newerFormat"
// for its level data, before anything that asks the user to move the model or to visit the world
// in the game; "worldError.java.newerChunk" naming a chunk under the model of such a version); the world's own refusal; an
// unfinished Bedrock job;
// columns outside the loaded area; a Java region whose header is at fault (the edit's refusal);
// chunks that could not be read ("worldError.java.readChunk" naming the first, or for a Bedrock
// column of a newer format "worldError.bedrock.newerChunk", of an older layout
// "worldError.bedrock.olderChunk"); a Java chunk kept in an external file ("worldError.java.externalChunk"); a
// Java chunk an older game saved ("worldError.java.olderChunk"); unsaved
// Java chunks. Without a message, a carve with loaded terrain starts
// the carve preflight, a Bedrock world the capture.
PlacementCheck checkPlacement(const PlacementCheckInput& input);

// The flags that decide whether the controls are busy and whether the write may start.
struct PlacementReadiness {
  bool isLoadingPreview = false;
  bool isRefiningPreview = false;
  bool isWritingWorld = false;
  bool isPreparingDirectSupports = false;
  bool hasDirectWorld = false;
  bool showsPlacementModel = true;
  bool directModelReady = false;
  // The snapshot's world is the chosen one.
  bool snapshotMatchesSelection = false;
  bool isBedrockWorld = false;
  bool hasPreparedBedrockEdit = false;
  WorldEditMode mode = WorldEditMode::place;
  std::int64_t carveCount = 0;
  bool hasValidationMessage = false;
};

bool isPlacementBusy(const PlacementReadiness& state) noexcept;
bool canSetInWorld(const PlacementReadiness& state) noexcept;

}  // namespace Tessaria
