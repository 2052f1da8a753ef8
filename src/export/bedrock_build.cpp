/*
 * Turns placement commands for Java blocks into the bodies and structures of a Bedrock function,
 * and finds out which states a player could place with one command. buildCommands collects the
 * block entities, translates each distinct block, writes the commands phase by phase into one
 * ExportState and finally cuts or joins the bodies. Translation has to finish before writing
 * starts, because the phase of a command depends on its Bedrock name. singleBlockPlacement and
 * emptyMarketplaceBlocks run that same path for a single block and read the resulting pack back,
 * so they follow changes in the written text and file names.
 */
#include "export/bedrock_build.hpp"

#include <algorithm>
#include <map>

#include "bedrock/bedrock_state_map.hpp"
#include "bedrock/bedrock_state_schema.hpp"
#include "core/utf8.hpp"
#include "export/bedrock_translation.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::BedrockFunctionExporter {
namespace {

using McFunctionExporter::PlacementCommand;
using Layers = std::map<std::int64_t, std::vector<PlacementCommand>>;

// The reason is kept as a key with arguments and not as finished text, so it can be worded in the
// language in use when it is shown.
struct Failure {
  std::int64_t cells = 0;
  LocalizedArgument reason;
};

// The box's cells, at most the largest 64-bit number.
std::int64_t cellCount(const PlacementCommand& command) {
  std::int64_t cells = 0;
  // Both corners belong to the box, so each side is max - min + 1: x 0 to 2, y 5 to 5, z 0 to 3
  // gives 3 × 1 × 4 = 12. The builtins return true on overflow.
  if (__builtin_mul_overflow(command.max.x - command.min.x + 1, command.max.y - command.min.y + 1,
                             &cells) ||
      __builtin_mul_overflow(cells, command.max.z - command.min.z + 1, &cells)) {
    return INT64_MAX;
  }
  return cells;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  // Compares before adding, since signed overflow is undefined. It holds for counts that are not
  // negative; a negative b would make the subtraction itself overflow.
  return a > INT64_MAX - b ? INT64_MAX : a + b;
}

// The joined report of every failing state, "<cells> × <reason>" a line, by state text.
UnsupportedBlock failureReport(const std::string& name,
                               const std::unordered_map<BlockID, Failure>& failures) {
  // Points into the map instead of copying. The sort gives the report a fixed order, which
  // iterating an unordered map would not.
  std::vector<std::pair<const BlockID*, const Failure*>> sorted;
  sorted.reserve(failures.size());
  for (const auto& [state, failure] : failures) sorted.emplace_back(&state, &failure);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first->raw() < b.first->raw(); });
  // The lines are a template of their own (no key of the tables), worded when shown.
  std::string lines;
  std::vector<FormatArgument> arguments;
  for (const auto& [state, failure] : sorted) {
    if (!lines.empty()) lines += '\n';
    // Two placeholders per line, filled in order, so the count has to be added before the reason.
    // Two failing states give two lines and four arguments.
    lines += "%@ \u00D7 %@";
    arguments.emplace_back(std::to_string(failure->cells));
    arguments.emplace_back(failure->reason);
  }
  return UnsupportedBlock(name, LocalizedArgument{std::move(lines), std::move(arguments)});
}

// Expects the canonical Bedrock name, not the Java one. The plain sign names are listed because
// the suffixes at the end begin with an underscore and do not match "minecraft:wall_sign".
bool isLateBlock(std::string_view name) {
  static const std::unordered_set<std::string_view> late{
      "minecraft:powered_comparator",     "minecraft:unpowered_comparator",
      "minecraft:daylight_detector",      "minecraft:daylight_detector_inverted",
      "minecraft:sculk_sensor",           "minecraft:calibrated_sculk_sensor",
      "minecraft:sculk_catalyst",         "minecraft:sculk_shrieker",
      "minecraft:flower_pot",             "minecraft:bed",
      "minecraft:lever",                  "minecraft:bell",
      "minecraft:skeleton_skull",         "minecraft:wither_skeleton_skull",
      "minecraft:zombie_head",            "minecraft:player_head",
      "minecraft:creeper_head",           "minecraft:dragon_head",
      "minecraft:piglin_head",            "minecraft:standing_banner",
      "minecraft:wall_banner",            "minecraft:standing_sign",
      "minecraft:wall_sign",              "minecraft:powered_repeater",
      "minecraft:unpowered_repeater"};
  return late.contains(name) || name.ends_with("_standing_sign") || name.ends_with("_wall_sign");
}

// The bytes as UTF-8 (invalid sequences replaced) without line breaks at either end.
std::string trimmedText(std::string_view bytes) {
  const std::string text = repairedUTF8(bytes);
  const std::size_t first = text.find_first_not_of("\r\n");
  // Text made of nothing but line breaks ends here, so the search from the end below has a
  // character to find.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of("\r\n") - first + 1);
}

// The values stand in the order in which writeInPlacementOrder writes them.
enum class Phase : std::uint8_t { now, upward, downward, late, hangingSign };

// Decides by the translated name, except for item frames, which are recognized by their Java
// state. Hanging signs are tested first, so they get their own last phase.
Phase phaseOf(const PlacementCommand& command, const BedrockStateMap::Entry& entry) {
  const std::string name = canonicalBlockName(entry.native.raw());
  if (name.ends_with("_hanging_sign")) return Phase::hangingSign;
  if (isItemFrameState(command.blockID.raw()) || isLateBlock(name)) return Phase::late;
  if (name == "minecraft:bamboo" || name == "minecraft:bamboo_sapling" ||
      name == "minecraft:pitcher_crop" || name == "minecraft:scaffolding" ||
      name == "minecraft:kelp" || name == "minecraft:twisting_vines") {
    return Phase::upward;
  }
  if (name == "minecraft:vine" || name == "minecraft:cave_vines" ||
      name == "minecraft:cave_vines_head_with_berries" ||
      name == "minecraft:cave_vines_body_with_berries" || name == "minecraft:weeping_vines") {
    return Phase::downward;
  }
  if (name == "minecraft:mangrove_propagule") {
    // One block with two directions: a hanging propagule waits for what is above it, while any
    // other value, or none, counts as growing from the ground.
    return blockStateValue("hanging", entry.native.raw()) == "true" ? Phase::downward
                                                                     : Phase::upward;
  }
  return Phase::now;
}

// Splits a box into slices one cell high, so that boxes of different heights can be written level
// by level: y 3 to 5 becomes three commands under the keys 3, 4 and 5. Without keepData the slices
// lose their block entity.
void addLayers(const PlacementCommand& command, bool keepData, Layers& layers) {
  for (std::int64_t y = command.min.y; y <= command.max.y; ++y) {
    PlacementCommand layer = command;
    layer.min.y = y;
    layer.max.y = y;
    if (!keepData) layer.blockEntity.reset();
    layers[y].push_back(std::move(layer));
  }
}

// The block entity of each single-cell command that carries one; a box with data is refused.
CellMap<BedrockCellEntity> commandEntities(const std::vector<PlacementCommand>& commands,
                                           const std::string& name) {
  CellMap<BedrockCellEntity> entities;
  for (const PlacementCommand& command : commands) {
    if (!command.blockEntity) continue;
    // A block entity belongs to one cell, so a larger box could not say which of its cells owns
    // the data.
    if (command.min != command.max) {
      throw UnsupportedBlock::withKey(name, "worldError.export.entity");
    }
    entities.insertOrAssign(command.min,
                            bedrockBlockEntity(*command.blockEntity, command.blockID.raw()));
  }
  return entities;
}

// The Bedrock state of each distinct block; every block that has none is reported at once,
// with its cell count and reason.
std::unordered_map<BlockID, BedrockStateMap::Entry> translateBlocks(
    const std::vector<PlacementCommand>& commands, const std::string& name,
    const PlacementNeighbors& neighbours) {
  std::unordered_map<BlockID, BedrockStateMap::Entry> translations;
  std::unordered_map<BlockID, Failure> failures;
  for (const PlacementCommand& command : commands) {
    // The first command with a block ID settles the translation for the later ones, with its own
    // block entity as input.
    if (translations.contains(command.blockID)) continue;
    auto failure = failures.find(command.blockID);
    // A state that failed before is not translated again; its further commands just add their
    // cells.
    if (failure == failures.end()) {
      try {
        translations.emplace(command.blockID,
                             translateJavaToBedrock(command.blockID, command.blockEntity,
                                                    neighbours));
        continue;
      } catch (const CancellationError&) {
        // Cancellation ends the build at once instead of entering the report as a failure of this
        // block.
        throw;
      } catch (const Error& error) {
        failure = failures
                      .emplace(command.blockID,
                               Failure{0, LocalizedArgument{error.key(), error.arguments()}})
                      .first;
      }
    }
    failure->second.cells = saturatingAdd(failure->second.cells, cellCount(command));
  }
  // Thrown after the last command, so the report is complete and its counts cover the whole model.
  if (!failures.empty()) throw failureReport(name, failures);
  return translations;
}

// Writes the commands in the order the game needs: plain blocks first, then what grows upward
// layer by layer from the bottom, what hangs down from the top, the late blocks, and hanging
// signs from the top.
void writeInPlacementOrder(const std::vector<PlacementCommand>& commands,
                           const std::unordered_map<BlockID, BedrockStateMap::Entry>& translations,
                           ExportState& state) {
  Layers upward;
  Layers downward;
  Layers hangingSigns;
  std::vector<PlacementCommand> late;
  std::size_t visited = 0;
  for (const PlacementCommand& command : commands) {
    // Looks for a cancellation on every 1024th command.
    if (++visited % 1024 == 0) checkCancellation();
    // The lookup with at() relies on translateBlocks, which throws unless each command's block has
    // an entry.
    switch (phaseOf(command, translations.at(command.blockID))) {
      // Plain blocks are written during this first pass and keep the order of the commands; the
      // other phases are collected and follow once it is done.
      case Phase::now: commandsForBlock(command, state); break;
      case Phase::upward: addLayers(command, false, upward); break;
      case Phase::downward: addLayers(command, false, downward); break;
      case Phase::late: late.push_back(command); break;
      // Hanging signs keep their data through the split, unlike the two growing phases.
      case Phase::hangingSign: addLayers(command, true, hangingSigns); break;
    }
  }
  // The map is ordered by y, so this runs from the lowest level up, and the reverse iterators
  // below run from the highest level down. A box over y 3 to 5 is written as 3, 4, 5 here and as
  // 5, 4, 3 there.
  for (const auto& [y, layer] : upward) {
    for (const PlacementCommand& command : layer) commandsForBlock(command, state);
  }
  for (auto layer = downward.rbegin(); layer != downward.rend(); ++layer) {
    for (const PlacementCommand& command : layer->second) commandsForBlock(command, state);
  }
  for (const PlacementCommand& command : late) commandsForBlock(command, state);
  for (auto layer = hangingSigns.rbegin(); layer != hangingSigns.rend(); ++layer) {
    for (const PlacementCommand& command : layer->second) commandsForBlock(command, state);
  }
}

// The function bodies of the written commands: one where they fit in a single body.
std::vector<FunctionBody> finishedBodies(ExportState& state, const std::string& name) {
  std::int64_t lines = state.commandCount;
  // An empty model still gets one comment line, so its function body is not empty.
  if (lines == 0) {
    appendCommandLine("# Empty model", std::nullopt, state.current);
    lines = 1;
  }
  std::vector<FunctionBody> bodies = std::move(state.finishedParts);
  // Leaves room for the current body, which is added next: at most bodyLimit - 1 finished parts
  // plus that one.
  if (bodies.size() > bodyLimit - 1) {
    throw UnsupportedBlock::withKey(name, "worldError.export.size");
  }
  bodies.push_back(std::move(state.current));
  // The parts are appended in the order they were written, which preserves the placement order. A
  // model with more lines than the limit stays split.
  if (lines <= singleBodyLineLimit && bodies.size() >= 2) {
    FunctionBody joined = std::move(bodies.front());
    for (std::size_t i = 1; i < bodies.size(); ++i) joined.append(bodies[i]);
    bodies.clear();
    bodies.push_back(std::move(joined));
  }
  return bodies;
}

}  // namespace

BedrockBuild buildCommands(const std::vector<PlacementCommand>& commands, const std::string& name,
                           const V3i& origin, const V3i& offset,
                           const PlacementNeighbors& neighbours,
                           const PreparedStructures& prepared) {
  // Runs before the name is checked, so a box with data is reported even if the name is invalid
  // too.
  const CellMap<BedrockCellEntity> entities = commandEntities(commands, name);
  if (name.empty() || containsInvalidNameCharacter(name)) {
    throw UnsupportedBlock::withKey(name, "worldError.export.name");
  }
  const std::unordered_map<BlockID, BedrockStateMap::Entry> translations =
      translateBlocks(commands, name, neighbours);
  ExportState state{prepared, translations, neighbours, entities, origin, offset};
  writeInPlacementOrder(commands, translations, state);
  std::vector<FunctionBody> bodies = finishedBodies(state, name);
  return {name, std::move(bodies), std::move(state.structures)};
}

// Looks first in the table of prepared empty blocks, then builds a one-block model and recognizes
// its output. A result of nullopt means that no single command or prepared structure was found;
// cancellation is passed on as an exception.
std::optional<SingleBlockPlacement> singleBlockPlacement(const BlockID& state) {
  const BedrockStateMap* map = BedrockStateMap::shared();
  if (map == nullptr) return std::nullopt;
  BlockID chosen = state;
  // A state the map knows is used as given. Others are normalized by the registry, and have to be
  // known after that.
  if (!map->forward.contains(state.raw())) {
    const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
    if (registry == nullptr) return std::nullopt;
    try {
      chosen = BlockID(registry->normalizedState(state.raw()));
    } catch (const Error&) {
      return std::nullopt;
    }
    if (!map->forward.contains(chosen.raw())) return std::nullopt;
  }
  const PreparedStructures& preparedTable = emptyMarketplaceBlocks();
  // The table is keyed by normalized states, so the lookup comes after the normalizing above.
  if (const auto found = preparedTable.find(chosen); found != preparedTable.end()) {
    return found->second;
  }
  const PlacementNeighbors none;
  std::vector<PackFile> files;
  try {
    const BedrockBuild build = buildCommands({PlacementCommand{{}, {}, chosen, std::nullopt}},
                                             "model", {}, {}, none, {});
    files = writeBehaviorPack(std::nullopt, build.name, build.bodies, build.structures);
  } catch (const CancellationError&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // One file means a function without structures. It counts if it is exactly one setblock at the
  // origin; the text after the prefix becomes the command, so "setblock ~0 ~0 ~0 minecraft:stone"
  // gives "minecraft:stone".
  if (files.size() == 1) {
    const std::string text = trimmedText(files.front().data);
    constexpr std::string_view prefix = "setblock ~0 ~0 ~0 ";
    if (text.starts_with(prefix) && text.find('\n') == std::string::npos) {
      return SingleCommand{text.substr(prefix.size())};
    }
    return std::nullopt;
  }
  // A second file with this name means that the block was written through a water structure. The
  // block is translated again to get its native state, as the pack holds just the finished files.
  if (files.size() == 2 && files[1].path.ends_with("/water_0.mcstructure")) {
    try {
      const BedrockStateMap::Entry entry = translateJavaToBedrock(chosen, std::nullopt, none);
      if (!entry.water) return std::nullopt;
      const std::optional<std::string> typed = bedrockTypedStates(entry.native.raw());
      // Without typed states there is nothing to put after "water ", so no command is offered.
      if (!typed || typed->empty()) return std::nullopt;
      return SingleCommand{"water " + *typed};
    } catch (const CancellationError&) {
      throw;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Candidates, written without a namespace. A name gets into the prepared table just if its trial
// build has the expected form.
const std::vector<std::string_view>& preparedEmptyBlockNames() {
  static const std::vector<std::string_view> names{
      "barrel",       "bee_nest",   "beehive",        "blast_furnace", "chain_command_block",
      "chiseled_bookshelf", "command_block", "crafter", "creaking_heart", "dispenser",
      "furnace",      "jigsaw",     "jukebox",        "lodestone",     "piston",
      "repeating_command_block", "sculk_catalyst", "smoker", "sticky_piston", "structure_block"};
  return names;
}

// Built on the first call and kept. The registry has to be available by then, as an empty table
// would be kept as well. If a cancellation leaves the initializer, the table stays unset and the
// next call builds it again.
const PreparedStructures& emptyMarketplaceBlocks() {
  static const PreparedStructures table = [] {
    PreparedStructures built;
    const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
    if (registry == nullptr) return built;
    const PlacementNeighbors none;
    for (const std::string_view blockName : preparedEmptyBlockNames()) {
      const std::string id = "minecraft:" + std::string(blockName);
      try {
        const BlockID state(registry->normalizedState(id));
        const BedrockBuild build = buildCommands({PlacementCommand{{}, {}, state, std::nullopt}},
                                                 "model", {}, {}, none, {});
        const std::vector<PackFile> files =
            writeBehaviorPack(std::nullopt, build.name, build.bodies, build.structures);
        // Exactly one function and one structure are wanted; with more files, one structure could
        // not stand for the block.
        if (files.size() != 2) continue;
        const std::string& path = files[1].path;
        const std::size_t firstSlash = path.find('/');
        const std::size_t secondSlash =
            firstSlash == std::string::npos ? std::string::npos : path.find('/', firstSlash + 1);
        // The path needs exactly two slashes. From "a/b/container_0.mcstructure" come the folder
        // "b" and the file "container_0.mcstructure".
        if (secondSlash == std::string::npos ||
            path.find('/', secondSlash + 1) != std::string::npos) {
          continue;
        }
        const std::string folder = path.substr(firstSlash + 1, secondSlash - firstSlash - 1);
        const std::string file = path.substr(secondSlash + 1);
        if (file != "container_0.mcstructure" && file != "sculk_0.mcstructure") continue;
        const std::string text = trimmedText(files[0].data);
        const std::string structure = file.substr(0, file.size() - std::string_view(".mcstructure").size());
        // The function may do nothing but load this structure. With any further command, the
        // structure alone would not give the same block.
        if (text != "structure load " + folder + ":" + structure + " ~0 ~0 ~0") continue;
        built.emplace(state, EmptyMarketplaceBlock{id, files[1].data});
      } catch (const CancellationError&) {
        throw;
      } catch (const std::exception&) {
        // A block that cannot be built is left out, and the remaining names are still tried.
        continue;
      }
    }
    return built;
  }();
  return table;
}

}  // namespace Tessaria::BedrockFunctionExporter
