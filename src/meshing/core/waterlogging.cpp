/*
 * Answers whether a block's cell also holds water, using name sets filtered from the Java state
 * registry. registryNames does the filtering for the overloads that take a registry; the overloads
 * without one run it on the shared registry and keep the result for the whole process.
 * isWaterFilled normalises the state, settles the special cases, then needs the name in one of the
 * sets before it looks at the state's properties. The kept sets are not rebuilt, so they reflect
 * the registry as it was at their first use.
 */
#include "meshing/core/waterlogging.hpp"

#include <map>
#include <mutex>

#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/preview_block_tables.hpp"

namespace Tessaria {
namespace {

// The registry's block names whose entry passes `keep`; empty without a registry.
template <typename Keep>
BlockTableSet registryNames(const MinecraftJavaStateRegistry* registry, const Keep& keep) {
  BlockTableSet names;
  if (registry == nullptr) return names;
  for (const auto& [name, entry] : registry->blocks) {
    if (keep(name, entry)) names.insert(name);
  }
  return names;
}

}  // namespace

BlockTableSet waterloggableBlocks(std::string_view suffix,
                                  const MinecraftJavaStateRegistry* registry) {
  return registryNames(registry, [&](const std::string& name, const auto& entry) {
    return name.ends_with(suffix) && entry.properties.contains("waterlogged");
  });
}

// Without a registry the empty set is stored like any other, so a call made before the registry is
// available fixes that suffix as empty.
const BlockTableSet& waterloggableBlocks(std::string_view suffix) {
  // One set per suffix for the life of the process; map nodes never move, so the references
  // handed out stay valid. Never destroyed: a pool job may still mesh while the process exits.
  static std::mutex mutex;
  static auto& sets = *new std::map<std::string, BlockTableSet, std::less<>>();
  // The lock is held while the set is built as well, so two threads asking for the same new suffix
  // cannot both build it.
  const std::scoped_lock lock(mutex);
  if (const auto found = sets.find(suffix); found != sets.end()) return found->second;
  return sets
      .emplace(std::string(suffix),
               waterloggableBlocks(suffix, MinecraftJavaStateRegistry::current()))
      .first->second;
}

const BlockTableSet& waterloggableBarsBlocks() {
  // Keeping the reference in a static means later calls skip the mutex and the map lookup.
  static const BlockTableSet& names = waterloggableBlocks("_bars");
  return names;
}

const BlockTableSet& copperGrateBlocks() {
  static const BlockTableSet& names = waterloggableBlocks("copper_grate");
  return names;
}

const BlockTableSet& waterloggableHangingSignBlocks() {
  static const BlockTableSet& names = waterloggableBlocks("_hanging_sign");
  return names;
}

BlockTableSet waterloggableStatueBlocks(const MinecraftJavaStateRegistry* registry) {
  return registryNames(registry, [](const std::string&, const auto& entry) {
    return entry.properties.contains("copper_golem_pose") &&
           entry.properties.contains("waterlogged");
  });
}

const BlockTableSet& waterloggableStatueBlocks() {
  static const BlockTableSet names =
      waterloggableStatueBlocks(MinecraftJavaStateRegistry::current());
  return names;
}

BlockTableSet defaultWaterloggedBlocks(const MinecraftJavaStateRegistry* registry) {
  return registryNames(registry, [](const std::string&, const auto& entry) {
    // This searches the text of the default state, so it depends on the property being written
    // exactly as "waterlogged=true", without spaces.
    return entry.defaultState.find("waterlogged=true") != std::string::npos;
  });
}

const BlockTableSet& defaultWaterloggedBlocks() {
  static const BlockTableSet names =
      defaultWaterloggedBlocks(MinecraftJavaStateRegistry::current());
  return names;
}

BlockTableSet standingSignBlocks(const MinecraftJavaStateRegistry* registry) {
  return registryNames(registry, [](const std::string& name, const auto& entry) {
    // The "_sign" ending also matches "_hanging_sign" names. Requiring "rotation" drops wall
    // signs, and refusing "attached" drops the hanging signs that do rotate.
    return name.ends_with("_sign") && entry.properties.contains("rotation") &&
           entry.properties.contains("waterlogged") && !entry.properties.contains("attached");
  });
}

const BlockTableSet& standingSignBlocks() {
  static const BlockTableSet names = standingSignBlocks(MinecraftJavaStateRegistry::current());
  return names;
}

const BlockTableSet& ladderAndScaffoldingBlocks() {
  static const BlockTableSet names{"minecraft:ladder", "minecraft:scaffolding"};
  return names;
}

const BlockTableSet& campfireBlocks() {
  static const BlockTableSet names{"minecraft:campfire", "minecraft:soul_campfire"};
  return names;
}

bool isWaterFilled(std::string_view state) {
  const std::string s = withDefaultNamespace(state);
  const std::string name = canonicalBlockName(s);
  // Kelp is answered before any property is read, because its states carry no "waterlogged" value
  // that could say yes.
  if (name == "minecraft:kelp" || name == "minecraft:kelp_plant") return true;
  if (isUnderwaterBedrockTorch(s) || hasBedrockWaterPreview(s)) return true;
  // A decorated pot skips only the membership test; its "waterlogged" value still decides below.
  if (name != "minecraft:decorated_pot") {
    const bool listed =
        Meshing::waterloggedShapeTable().contains(name) ||
        waterloggableBarsBlocks().contains(name) || campfireBlocks().contains(name) ||
        ladderAndScaffoldingBlocks().contains(name) || copperGrateBlocks().contains(name) ||
        standingSignBlocks().contains(name) || waterloggableHangingSignBlocks().contains(name) ||
        waterloggableStatueBlocks().contains(name) || chestBlocks().contains(name);
    if (!listed) return false;
  }
  // A written property wins over the default: a block that is waterlogged by default but says
  // waterlogged=false is dry. The default set is asked only when the property is absent.
  if (const auto waterlogged = blockStateValue("waterlogged", s)) {
    if (*waterlogged != "true") return false;
  } else if (!defaultWaterloggedBlocks().contains(name)) {
    return false;
  }
  // A state without "type" gives an empty optional, which differs from "double" and so counts as
  // filled. Other values, such as "bottom", pass too.
  return blockStateValue("type", s) != std::optional<std::string_view>("double");
}

}  // namespace Tessaria
