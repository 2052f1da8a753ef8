// Building a saved-model archive from a grid, rewriting its frame states, and expanding it back.
#include <algorithm>
#include <unordered_map>

#include "export/block_archive.hpp"
#include "java/block_tables.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria::BlockArchiveCodec {
namespace {

using McFunctionExporter::PlacementCommand;

// Applies the boxes in list order, so a later box overwrites or carves what an earlier one placed,
// and reordering them changes the result. expandToGrid and expandForExport differ just in the
// check they pass; a check stops the work by throwing.
template <class Check>
BlockGrid expand(const Archive& archive, const Check& check) {
  check();
  // Has to run before the loop, which uses box.blockIndex as a table index without testing it.
  validateArchive(archive);
  BlockGrid grid;
  std::vector<std::optional<BlockID>> names(archive.blockTable.size());
  bool carved = false;
  for (const Box& box : archive.boxes) {
    check();
    std::optional<BlockID>& name = names[static_cast<std::size_t>(box.blockIndex)];
    // A table entry is parsed on its first use and kept, since many boxes may share it.
    if (!name) name = BlockID(archive.blockTable[static_cast<std::size_t>(box.blockIndex)]);
    if (!isGridAir(*name)) {
      grid.fillCheckingCancellation(box.min, box.max, *name, check);
      continue;
    }
    // Every air box carves; only the part inside the grid so far can hold anything.
    const AABBInt& bounds = grid.bounds;
    // Both corners belong to a box, so boxes that share a single layer of cells still overlap;
    // hence > and not >=.
    if (bounds.isEmpty() || box.min.x > bounds.max.x || bounds.min.x > box.max.x ||
        box.min.y > bounds.max.y || bounds.min.y > box.max.y || box.min.z > bounds.max.z ||
        bounds.min.z > box.max.z) {
      continue;
    }
    // Clipping keeps a huge air box from costing more than the grid's own extent: with blocks at x
    // 0 to 9, a carve from 5 to 12 visits 5 to 9.
    const V3i from{std::max(box.min.x, bounds.min.x), std::max(box.min.y, bounds.min.y),
                   std::max(box.min.z, bounds.min.z)};
    const V3i to{std::min(box.max.x, bounds.max.x), std::min(box.max.y, bounds.max.y),
                 std::min(box.max.z, bounds.max.z)};
    for (std::int64_t x = from.x; x <= to.x; ++x) {
      for (std::int64_t y = from.y; y <= to.y; ++y) {
        for (std::int64_t z = from.z; z <= to.z; ++z) {
          if ((z & 0xFF) == 0) check();
          if (grid.blocks.erase({x, y, z})) grid.mayHaveLooseBounds = true;
          grid.blockEntities.erase({x, y, z});
        }
      }
    }
    carved = true;
  }
  if (carved) {
    // Carving can leave the bounds too wide, which does no harm to the clipping above. Shrinking
    // them waits until here, so the scan over the remaining cells runs once and not per box.
    grid.bounds = AABBInt::empty();
    for (const auto [cell, id] : grid.blocks) grid.bounds.include(cell);
    grid.mayHaveLooseBounds = false;
  }
  if (archive.blockEntities) {
    // Records go in after the last box, so the block test sees the final cells.
    for (const BlockEntityRecord& record : *archive.blockEntities) {
      // A record whose cell holds no block (a carve box emptied it) has nothing to belong to.
      if (!grid.blocks.contains(record.position)) continue;
      grid.blockEntities.insertOrAssign(record.position, record.data);
    }
  }
  check();
  return grid;
}

}  // namespace

// The grid supplies the block count, extent and block entities, the commands supply the boxes.
// Nothing here compares the two, so the caller has to pass commands that belong to this grid.
EncodedArchive encodeGrid(const BlockGrid& grid, const Metadata& metadataTemplate,
                          std::vector<PlacementCommand> commands) {
  for (const auto [cell, data] : grid.blockEntities) {
    const BlockID* block = grid.blocks.find(cell);
    if (block == nullptr || isItemFrameState(block->raw())) {
      throw ArchiveError::invalidArchive("export.archive.entityWithoutMatchingBlock");
    }
    MinecraftJavaStateRegistry::checkBlockEntityID(data, block->raw());
  }
  // Box order decides the result of an expansion and also numbers the block table. The stable sort
  // leaves commands that compare equal in the caller's order.
  std::stable_sort(commands.begin(), commands.end(), McFunctionExporter::placedBefore);

  Archive archive;
  std::unordered_map<std::string, std::int64_t> tableIndex;
  std::int64_t fills = 0;
  archive.boxes.reserve(commands.size());
  for (const PlacementCommand& command : commands) {
    if (!command.isSingleCell()) ++fills;
    std::string text = command.blockID.raw();
    if (isItemFrameState(text)) {
      const std::optional<TessariaFrameItemCatalog>& catalog =
          BlockTable<TessariaFrameItemCatalog>::shared();
      if (!catalog || command.blockEntity) {
        throw ArchiveError::invalidArchive("export.archive.invalidFrameData");
      }
      // Frames are stored by their preview state, so frames whose preview states agree share one
      // table entry.
      text = itemFramePreviewState(text, *catalog);
    }
    // The table size is the index a new text gets; for a known text try_emplace leaves the old
    // index in place. Stone, glass, stone gives 0, 1, 0.
    const auto [found, inserted] =
        tableIndex.try_emplace(text, static_cast<std::int64_t>(archive.blockTable.size()));
    if (inserted) archive.blockTable.push_back(text);
    archive.boxes.push_back(Box{command.min, command.max, found->second});
  }

  if (!grid.bounds.isEmpty()) {
    archive.origin = grid.bounds.min;
    archive.size = grid.bounds.size();
  }
  archive.version = grid.blockEntities.empty() ? 1 : 2;
  archive.metadata.createdAt = metadataTemplate.createdAt;
  archive.metadata.sourceFilename = metadataTemplate.sourceFilename;
  archive.metadata.inputKind = metadataTemplate.inputKind;
  archive.metadata.targetMaxEdgeBlocks = metadataTemplate.targetMaxEdgeBlocks;
  archive.metadata.estimatedBlockCount = metadataTemplate.estimatedBlockCount;
  archive.metadata.totalBlocks = static_cast<std::int64_t>(grid.blocks.size());
  archive.metadata.totalCommands = static_cast<std::int64_t>(commands.size());
  archive.metadata.fillCommands = fills;
  archive.metadata.setblockCommands = archive.metadata.totalCommands - fills;
  if (!grid.blockEntities.empty()) {
    std::vector<BlockEntityRecord> records;
    records.reserve(grid.blockEntities.size());
    for (const auto [cell, data] : grid.blockEntities) records.push_back({cell, data});
    // Positions are unique map keys, so y, then z, then x gives one fixed order, whatever order
    // the map iterates in.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
      if (a.position.y != b.position.y) return a.position.y < b.position.y;
      if (a.position.z != b.position.z) return a.position.z < b.position.z;
      return a.position.x < b.position.x;
    });
    archive.blockEntities = std::move(records);
  }
  // Encoding has to finish before the return statement moves the archive away.
  std::string data = encodeArchive(archive);
  return {std::move(archive), std::move(data)};
}

// Rewrites table entries one for one. Entries that become equal are not merged, because the boxes
// refer to them by position.
NormalizedArchive normalizeFrameStates(std::string_view data) {
  Archive archive = decodeArchive(data);
  std::vector<std::string> table;
  table.reserve(archive.blockTable.size());
  bool hasFrames = false;
  for (const std::string& entry : archive.blockTable) {
    // The table entry with "minecraft:" in front when it has no namespace.
    const std::string named = BlockID(entry).raw();
    if (isItemFrameState(named)) {
      hasFrames = true;
      const std::optional<TessariaFrameItemCatalog>& catalog =
          BlockTable<TessariaFrameItemCatalog>::shared();
      if (!catalog) throw ArchiveError::invalidArchive("export.frameCatalogMissing");
      table.push_back(itemFramePreviewState(named, *catalog));
    } else if (entry.find("preview_") != std::string::npos) {
      BlockStateProperties properties = parseBlockStateProperties(named);
      std::erase_if(properties,
                    [](const auto& property) { return property.first.starts_with("preview_"); });
      table.push_back(formatBlockState(blockStateNameText(named), properties, named));
    } else {
      table.push_back(entry);
    }
  }
  const bool hasRecords = archive.blockEntities && !archive.blockEntities->empty();
  // With nothing to change, the input bytes go back as they came instead of being encoded again.
  // The flag can still be true here, for frames already in preview form.
  if (!hasRecords && table == archive.blockTable) {
    return {std::move(archive), std::string(data), hasFrames};
  }
  archive.blockTable = std::move(table);
  // Block entities are dropped even when the table stayed the same; the version number is left as
  // it was.
  archive.blockEntities.reset();
  std::string rewritten = encodeArchive(archive);
  return {std::move(archive), std::move(rewritten), true};
}

// The check must hold a callable: an empty std::function throws std::bad_function_call on its
// first use.
BlockGrid expandToGrid(const Archive& archive, const std::function<void()>& check) {
  return expand(archive, [&check] { check(); });
}

BlockGrid expandForExport(const Archive& archive) {
  return expand(archive, [] {});
}

}  // namespace Tessaria::BlockArchiveCodec
