// One pass over the terrain meshes of the placement preview: which loaded chunks get a new mesh
// and at which detail (nearest to the model first), how many meshes are built at once, how the
// finished meshes are handed over in batches, and the timing line the screen shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "preview/world_placement_scene.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

struct MinecraftDirectWorldData;

struct DirectChunkMeshJob {
  MinecraftWorldChunkKey chunk;
  bool detailed = false;
  // World cells worked in detail; Bedrock worlds only.
  std::optional<AABBInt> detailRegion;
};

struct ChunkMeshPassInput {
  // What the scene shows now, by chunk.
  std::map<ChunkKey, DirectChunkState> existing;
  // The placed model, relative to the player's block.
  std::optional<AABBInt> placedBox;
  // The camera's orbit target, relative to the player's block.
  std::optional<V3i> cameraFocus;
  bool showsPlacementModel = true;
  // Java: rebuild each chunk at the detail it has; Bedrock: overview meshes everywhere.
  bool keepExistingDetail = false;
  bool nearestChunkOnly = false;
};

// The Bedrock detail region around the placed box, in world cells: grown by 4 (2 below, 1 above)
// and widened to whole 8 × 4 × 8 cells.
AABBInt bedrockDetailRegion(const AABBInt& placedBox, const V3i& playerBlock) noexcept;

// The jobs of a pass, nearest chunk first (equal distances by chunk x, then z), leaving out
// chunks whose node is already current.
std::vector<DirectChunkMeshJob> planChunkMeshJobs(const MinecraftDirectWorldData& world,
                                                  const ChunkMeshPassInput& input);

// How many meshes are built at once: at most 4, one per job, and one processor left free.
std::size_t chunkMeshWorkerCount(std::size_t jobs, std::size_t processors) noexcept;

// Whether a batch holding `pending` meshes is handed over now: the first mesh of the pass alone,
// afterwards every eighth.
bool handsOverChunkBatch(std::size_t pending, bool firstHandedOver) noexcept;

// The timings of one direct load.
struct DirectLoadTimings {
  double overviewMS = 0;
  double detailMS = 0;
  double sceneMS = 0;
  double modelMS = 0;
  std::optional<double> firstChunkMS;
  std::optional<double> readyMS;
};

// The screen's timing line for the loaded data ("…" for times not reached yet).
std::string directTimingSummary(const MinecraftDirectWorldData& world, const DirectLoadTimings& timings,
                                std::string_view languageCode);

}  // namespace Tessaria
