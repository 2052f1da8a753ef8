/*
 * Decides which chunks of a loaded world need a new preview mesh, in what order and at which
 * detail. Planning sorts the chunks by distance from the placed model, or from the player without
 * one, and drops those whose existing node already has the wanted revision. Small helpers set the
 * worker count, the moment finished chunks are handed over and the timing text.
 */
#include "worlds/placement/chunk_mesh_pass.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "localization/localizer.hpp"
#include "worlds/preview/direct_world_queries.hpp"

namespace Tessaria {
namespace {

// Works only for a step that is a power of two. It rounds down for negatives too: -5 with step 8
// gives -8, where division would give 0.
std::int64_t floorToMultiple(std::int64_t value, std::int64_t step) {
  return value & ~(step - 1);
}

std::string milliseconds(const std::optional<double>& value) {
  if (!value) return "\u2026";
  char text[64];
  std::snprintf(text, sizeof text, "%.0f ms", *value);
  return text;
}

}  // namespace

// Turns the local box into world coordinates with a margin, widened in x and z to whole steps of
// 8. A minimum and maximum of 10 become 0 and 15, and a box moved to 11 gives the same result, so
// small moves need not change the region.
AABBInt bedrockDetailRegion(const AABBInt& box, const V3i& p) noexcept {
  AABBInt region;
  region.min = {floorToMultiple(box.min.x + p.x - 4, 8), floorToMultiple(box.min.y + p.y - 2, 4),
                floorToMultiple(box.min.z + p.z - 4, 8)};
  region.max = {(box.max.x + p.x + 4) | 7, box.max.y + p.y + 1, (box.max.z + p.z + 4) | 7};
  return region;
}

std::vector<DirectChunkMeshJob> planChunkMeshJobs(const MinecraftDirectWorldData& world,
                                                  const ChunkMeshPassInput& input) {
  const bool bedrock = world.context.world.edition == MinecraftWorldDescriptor::Edition::bedrock;
  const V3i p = directPlayerBlock(world);
  const std::optional<AABBInt>& box = input.placedBox;
  std::optional<V3i> focus;
  // The focus carries no height: y is 0 and only x and z are compared later.
  if (input.cameraFocus) focus = V3i{input.cameraFocus->x + p.x, 0, input.cameraFocus->z + p.z};
  const std::int64_t centreX = box ? (box->min.x + box->max.x) / 2 + p.x : p.x;
  const std::int64_t centreZ = box ? (box->min.z + box->max.z) / 2 + p.z : p.z;
  std::optional<AABBInt> region;
  if (bedrock && input.showsPlacementModel && box) region = bedrockDetailRegion(*box, p);

  std::vector<MinecraftWorldChunkKey> chunks = directChunkKeysOverlappingBounds(world);
  const auto distance = [&](const MinecraftWorldChunkKey& c) {
    // Measured from the middle of the chunk and left squared, since only the order matters.
    const std::int64_t dx = 16 * c.x + 8 - centreX, dz = 16 * c.z + 8 - centreZ;
    return dx * dx + dz * dz;
  };
  std::sort(chunks.begin(), chunks.end(), [&](const auto& a, const auto& b) {
    const std::int64_t da = distance(a), db = distance(b);
    if (da != db) return da < db;
    // Ties are settled by x and then z, because std::sort does not keep equal elements in a fixed
    // order.
    return a.x != b.x ? a.x < b.x : a.z < b.z;
  });
  // Has to follow the sort, so that the one chunk kept is the nearest.
  if (input.nearestChunkOnly && chunks.size() > 1) chunks.resize(1);

  std::vector<DirectChunkMeshJob> jobs;
  for (const MinecraftWorldChunkKey& c : chunks) {
    const auto existing = input.existing.find({static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.z)});
    const bool hasNode = existing != input.existing.end();
    bool detailed = false;
    if (input.keepExistingDetail) {
      // In this mode a Java chunk keeps the detail of its node, and one without a node is planned
      // undetailed. Bedrock chunks are planned undetailed in either case.
      detailed = !bedrock && hasNode && existing->second.detailed;
    } else if (!box) {
      detailed = true;
    } else {
      // The chunk's middle must lie within 32 blocks on both axes. A focus at x = 100 takes chunks
      // 4 to 7, with middles from 72 to 120.
      const bool nearFocus = focus && std::abs(16 * c.x + 8 - focus->x) <= 32 &&
                             std::abs(16 * c.z + 8 - focus->z) <= 32;
      const bool nearModel = 16 * c.x <= box->max.x + p.x + 24 && 16 * c.x + 15 >= box->min.x + p.x - 24 &&
                             16 * c.z <= box->max.z + p.z + 24 && 16 * c.z + 15 >= box->min.z + p.z - 24;
      detailed = nearFocus || nearModel;
      // Far Java chunks keep whatever node they have.
      if (!detailed && !bedrock) continue;
    }
    std::optional<AABBInt> jobRegion;
    // A region that only touches the chunk from the next block still counts: for chunk 0 that
    // means reaching -1 or starting at 16.
    if (detailed && region && region->max.x >= 16 * c.x - 1 && region->min.x <= 16 * c.x + 16 &&
        region->max.z >= 16 * c.z - 1 && region->min.z <= 16 * c.z + 16) {
      jobRegion = region;
    }
    // The key is built from the detail and region wanted now, so a change in either can call for a
    // new mesh even when the world is the same.
    if (hasNode && existing->second.revision == directChunkMeshRevisionKey(world, c, detailed, jobRegion)) {
      continue;
    }
    jobs.push_back({c, detailed, jobRegion});
  }
  return jobs;
}

std::size_t chunkMeshWorkerCount(std::size_t jobs, std::size_t processors) noexcept {
  // Leaves one processor free, but counts at least one worker even when the processor count is
  // reported as 0.
  const std::size_t spare = processors > 1 ? processors - 1 : 1;
  // Eight processors and three jobs give 3 workers, twenty jobs give 4, and no jobs give 0.
  return std::min({std::size_t{4}, jobs, spare});
}

bool handsOverChunkBatch(std::size_t pending, bool firstHandedOver) noexcept {
  // The first finished chunk goes out at once so that something shows early. After that, chunks
  // wait until eight are pending.
  return firstHandedOver ? pending >= 8 : pending >= 1;
}

std::string directTimingSummary(const MinecraftDirectWorldData& world, const DirectLoadTimings& timings,
                                std::string_view languageCode) {
  return localizedString("worldPreview.timing.direct",
                         {world.loadMilliseconds, milliseconds(timings.firstChunkMS), timings.overviewMS,
                          timings.detailMS, timings.sceneMS, timings.modelMS, milliseconds(timings.readyMS),
                          world.diskChunks, world.cacheHits},
                         languageCode);
}

}  // namespace Tessaria
