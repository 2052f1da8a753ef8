// The comparison of one chunk with the targets of an edit, which decides the undo cells.
#include <map>
#include <string>
#include <unordered_map>

#include "java/java_state_registry.hpp"
#include "nbt/nbt_writer.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/chunk_sections.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/undo_snapshot.hpp"

namespace Tessaria {

namespace {

// Both ends are allowed: a target at y -64 or 319 is planned, one at -65 or 320 is refused.
constexpr std::int64_t lowestY = -64;
constexpr std::int64_t highestY = 319;

// The shift rounds towards minus infinity, so block -1 lies in chunk or section -1; a division by
// 16 would give 0.
std::int64_t floorDiv16(std::int64_t value) noexcept { return value >> 4; }
// Always 0 to 15, also below zero: -1 gives 15, the last place in section -1.
std::int64_t mod16(std::int64_t value) noexcept { return value & 15; }

bool isFullStatus(const JavaNBTCompound& chunk) {
  const auto status = chunk.stringValue("Status");
  return status && (*status == "full" || *status == "minecraft:full");
}

// What the planning needs to know about a current state, asked of the table once per state text.
struct StateFacts {
  bool hasBlockEntityType = false;
  // True for half=upper and half=lower alone. Stairs use half=top and half=bottom and so never
  // count as one part of a pair.
  bool isHalf = false;
};

// Holds the state of planning one chunk: copies of its sections and block entities, the sections
// decoded so far, and the halves that are replaced. The registry is kept by reference and must
// outlive the planner.
class ChunkPlanner {
 public:
  ChunkPlanner(const MinecraftJavaStateRegistry& registry, const JavaNBTCompound& chunk,
               std::int64_t chunkX, std::int64_t chunkZ)
      : registry_(registry), chunkX_(chunkX), chunkZ_(chunkZ) {
    // A malformed section or block-entity list throws here, before a target is looked at.
    sections_ = sectionsByY(chunk, registry.dataVersion);
    entities_ = blockEntitiesByPosition(chunk, chunkX, chunkZ);
  }

  bool inChunk(const V3i& position) const noexcept {
    return floorDiv16(position.x) == chunkX_ && floorDiv16(position.z) == chunkZ_;
  }

  // The block stored at the position: a section is decoded on first use; a missing one is air.
  const std::string& currentBlock(const V3i& position) {
    // Position 1 65 1 is in section 4, at row 1: index 1 * 256 + 1 * 16 + 1 = 273.
    const std::int64_t sectionY = floorDiv16(position.y);
    auto decoded = decoded_.find(sectionY);
    if (decoded == decoded_.end()) {
      const auto section = sections_.find(sectionY);
      DecodedSection blocks;
      if (section == sections_.end()) {
        // With a single palette entry, index 0 is the one valid index.
        blocks.palette = {"minecraft:air"};
      } else {
        blocks = decodeSection(section->second, registry_.dataVersion);
      }
      decoded = decoded_.emplace(sectionY, std::move(blocks)).first;
    }
    const auto index = static_cast<std::size_t>(mod16(position.y) * 256 + mod16(position.z) * 16 +
                                                mod16(position.x));
    // No bounds test is needed for a stored section, since decodeSection refuses an index outside
    // the palette. The returned reference points into a map that never drops an entry, so it lasts
    // as long as the planner.
    return decoded->second.palette[decoded->second.indices[index]];
  }

  // The key is the state text as stored, so two spellings of one state are worked out separately.
  // The reference stays valid when later states are added, as an unordered_map doesn't move its
  // elements.
  const StateFacts& facts(const std::string& state) {
    auto found = facts_.find(state);
    if (found != facts_.end()) return found->second;
    StateFacts facts;
    // A block the table doesn't know counts as having no block entity.
    const auto entry = registry_.blocks.find(canonicalBlockName(state));
    facts.hasBlockEntityType = entry != registry_.blocks.end() && entry->second.blockEntity;
    // Air skips the normalising and keeps isHalf false.
    if (!isAirBlockName(canonicalBlockName(state))) {
      std::string normalised;
      try {
        normalised = registry_.normalizedState(state);
      } catch (const MinecraftJavaStateRegistry::ValidationError&) {
        // A state the table refuses is still searched for its half property, in the text as
        // stored, so asking for facts doesn't fail on it.
        normalised = state;
      }
      const auto properties = parseBlockStateProperties(normalised);
      const auto half = properties.find("half");
      facts.isHalf =
          half != properties.end() && (half->second == "upper" || half->second == "lower");
    }
    return facts_.emplace(state, facts).first->second;
  }

  // The position must hold no block entity, and the current block's type must declare none.
  void requireNoEntity(const V3i& position, const std::string& current) {
    // The second test catches a block such as a chest whose entry is absent from the chunk's list;
    // the first catches an entry under a block whose type declares none.
    if (entities_.contains(position) || facts(current).hasBlockEntityType) {
      throw MinecraftWorldError::worldWriteFailed("worldError.java.entityPosition",
                                                  {position.x, position.y, position.z});
    }
  }

  const JavaNBTCompound* existingEntity(const V3i& position) const {
    return entities_.find(position);
  }

  // Collects the replaced halves, in normalised form, for the pair check that applyToChunk makes
  // after its last target.
  void rememberHalf(const V3i& position, const std::string& normalised) {
    halves_.insertOrAssign(position, BlockID::fromRaw(normalised));
  }
  const CellMap<BlockID>& halves() const noexcept { return halves_; }

 private:
  const MinecraftJavaStateRegistry& registry_;
  std::int64_t chunkX_;
  std::int64_t chunkZ_;
  std::map<std::int64_t, JavaNBTCompound> sections_;
  // Filled by currentBlock on demand, so sections without a target are never decoded.
  std::map<std::int64_t, DecodedSection> decoded_;
  CellMap<JavaNBTCompound> entities_;
  std::unordered_map<std::string, StateFacts> facts_;
  CellMap<BlockID> halves_;
};

std::optional<std::string> encodedEntity(const std::optional<JavaNBTCompound>& compound) {
  if (!compound) return std::nullopt;
  return NBTWriter::encodeRoot(*compound, false);
}

}  // namespace

// Checks the chunk as a whole, then compares it target by target and hands each change to report.
// Without carve, a target is the block to place; with carve, the target positions are emptied,
// provided the chunk still holds what carve lists. Returns the number of cells reported.
std::int64_t MinecraftJavaWorldStore::applyToChunk(
    const CellMap<BlockID>& targets, std::int64_t chunkX, std::int64_t chunkZ,
    const JavaNBTCompound& chunk, const CellMap<MinecraftBlockEntityData>& blockEntities,
    const CellMap<BlockID>* carve, const std::function<void(JavaUndoCell&&)>& report,
    const JavaRegistryLookup& registryFor) {
  const JavaNBT* version = chunk.find("DataVersion");
  const auto dataVersion = version != nullptr ? version->integerValue() : std::nullopt;
  // A chunk without an integer DataVersion and one whose version has no table end in the same
  // error.
  const MinecraftJavaStateRegistry* registry = dataVersion ? registryFor(*dataVersion) : nullptr;
  if (registry == nullptr) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.registryMissing");
  }
  // chunkDataCompound returns either the root itself or the compound inside "Level", so a
  // different address means that the data isn't at the root.
  if (&chunkDataCompound(chunk) != &chunk) throw MinecraftWorldError::worldWriteFailed("worldError.java.oldLevel");
  for (const auto [position, data] : blockEntities) {
    (void)data;
    // The loop below visits targets only, so an entity without one would otherwise be dropped
    // unnoticed.
    if (!targets.contains(position)) throwWorldFault(WorldFault::orphanedEntity);
  }
  const JavaNBT* xPos = chunk.find("xPos");
  const JavaNBT* zPos = chunk.find("zPos");
  // A position tag that isn't an integer yields an empty optional, which never equals the number,
  // so it is refused as well.
  if (*dataVersion != registry->dataVersion || !isFullStatus(chunk) || xPos == nullptr ||
      zPos == nullptr || xPos->integerValue() != chunkX || zPos->integerValue() != chunkZ) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.incompleteChunk",
                                                {registry->minecraftVersion});
  }

  ChunkPlanner planner(*registry, chunk, chunkX, chunkZ);
  std::int64_t reported = 0;
  for (const auto [position, target] : targets) {
    // Must come before currentBlock, which reduces x and z modulo 16 and would read a wrong cell
    // for a position in another chunk.
    if (!planner.inChunk(position) || position.y < lowestY || position.y > highestY) throwWorldFault(WorldFault::targetOutsideChunk);
    const std::string current = planner.currentBlock(position);
    if (carve == nullptr) {
      // Throws a ValidationError for a target the table doesn't accept, such as stone with a lit
      // property.
      const std::string after = registry->normalizedState(target.raw());
      std::string currentNormalised;
      try {
        currentNormalised = registry->normalizedState(current);
      } catch (const MinecraftJavaStateRegistry::ValidationError&) {
        currentNormalised = current;
      }
      const MinecraftBlockEntityData* modelEntity = blockEntities.find(position);
      const std::optional<MinecraftBlockEntityData> entityArgument =
          modelEntity != nullptr ? std::optional(*modelEntity) : std::nullopt;
      // The block is already there, so no cell is reported. Model data for it must then match the
      // stored entity byte for byte; a difference is an error, not a change to write.
      if (currentNormalised == after) {
        if (modelEntity == nullptr) continue;
        const auto placed =
            registry->blockEntityData(after, entityArgument, position.x, position.y, position.z);
        const JavaNBTCompound* existing = planner.existingEntity(position);
        const bool same = placed ? existing != nullptr && NBTWriter::encodeRoot(*existing, false) ==
                                                              NBTWriter::encodeRoot(*placed, false)
                                 : existing == nullptr;
        if (!same) throw MinecraftWorldError::worldWriteFailed("worldError.java.existingEntity");
        continue;
      }
      const auto placed =
          registry->blockEntityData(after, entityArgument, position.x, position.y, position.z);
      planner.requireNoEntity(position, current);
      // The current block must be one the table knows, in full form, to be put back later.
      const std::string before = registry->normalizedState(current);
      if (!isAirBlockName(canonicalBlockName(current)) && planner.facts(current).isHalf) {
        planner.rememberHalf(position, before);
      }
      report(JavaUndoCell{position, BlockID::fromRaw(before), BlockID::fromRaw(after),
                          encodedEntity(placed)});
    } else {
      const BlockID* shown = carve->find(position);
      // The comparison uses the stored text, not the normalised one, so another spelling of the
      // same state also counts as changed.
      if (shown == nullptr || shown->raw() != current ||
          isAirBlockName(canonicalBlockName(current))) {
        throw MinecraftWorldError::worldWriteFailed("worldPreview.carve.changed");
      }
      planner.requireNoEntity(position, current);
      const std::string before = registry->normalizedState(current);
      if (planner.facts(current).isHalf) planner.rememberHalf(position, before);
      report(JavaUndoCell{position, BlockID::fromRaw(before), BlockID::fromRaw("minecraft:air"),
                          std::nullopt});
    }
    ++reported;
  }
  // Pairs can be judged only when all targets have been seen. This may throw after cells were
  // reported, so the caller can rely on them only once the function has returned.
  registry->validatePairs(planner.halves());
  return reported;
}

}  // namespace Tessaria
