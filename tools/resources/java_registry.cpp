// The Java state registries: every block with its properties, default state, block-entity type
// and default block-entity data. The data package lists blocks and states; block-entity types
// and their fresh data are game code, so they are authored below as small tables.
#include <optional>
#include <set>

#include "generator.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria::Resources {
namespace {

// Block-entity type of a block, as the game registers its block-entity types. Names are without
// the namespace; families are matched by suffix.
std::optional<std::string> blockEntityType(const std::string& name) {
  // Keys are block names and values are type names, which can differ, as for spawner and
  // mob_spawner. Several blocks may share one type. This table is consulted before the suffix
  // rules, so an entry here wins over them.
  static const std::map<std::string, std::string> exact = {
      {"furnace", "furnace"},
      {"smoker", "smoker"},
      {"blast_furnace", "blast_furnace"},
      {"chest", "chest"},
      {"trapped_chest", "trapped_chest"},
      {"ender_chest", "ender_chest"},
      // Copper chests share the chest's block-entity type.
      {"copper_chest", "chest"},
      {"exposed_copper_chest", "chest"},
      {"weathered_copper_chest", "chest"},
      {"oxidized_copper_chest", "chest"},
      {"waxed_copper_chest", "chest"},
      {"waxed_exposed_copper_chest", "chest"},
      {"waxed_weathered_copper_chest", "chest"},
      {"waxed_oxidized_copper_chest", "chest"},
      {"jukebox", "jukebox"},
      {"dispenser", "dispenser"},
      {"dropper", "dropper"},
      {"spawner", "mob_spawner"},
      {"creaking_heart", "creaking_heart"},
      {"moving_piston", "piston"},
      {"brewing_stand", "brewing_stand"},
      {"enchanting_table", "enchanting_table"},
      {"end_portal", "end_portal"},
      {"beacon", "beacon"},
      {"daylight_detector", "daylight_detector"},
      {"hopper", "hopper"},
      {"comparator", "comparator"},
      {"structure_block", "structure_block"},
      {"end_gateway", "end_gateway"},
      {"command_block", "command_block"},
      {"chain_command_block", "command_block"},
      {"repeating_command_block", "command_block"},
      {"shulker_box", "shulker_box"},
      {"conduit", "conduit"},
      {"barrel", "barrel"},
      {"lectern", "lectern"},
      {"bell", "bell"},
      {"jigsaw", "jigsaw"},
      {"campfire", "campfire"},
      {"soul_campfire", "campfire"},
      {"beehive", "beehive"},
      {"bee_nest", "beehive"},
      {"sculk_sensor", "sculk_sensor"},
      {"calibrated_sculk_sensor", "calibrated_sculk_sensor"},
      {"sculk_catalyst", "sculk_catalyst"},
      {"sculk_shrieker", "sculk_shrieker"},
      {"chiseled_bookshelf", "chiseled_bookshelf"},
      {"suspicious_sand", "brushable_block"},
      {"suspicious_gravel", "brushable_block"},
      {"decorated_pot", "decorated_pot"},
      {"crafter", "crafter"},
      {"trial_spawner", "trial_spawner"},
      {"vault", "vault"},
      {"test_block", "test_block"},
      {"test_instance_block", "test_instance_block"},
      {"potent_sulfur", "potent_sulfur"},
  };
  // Without a colon, find returns npos, and adding 1 wraps it to 0, so a name that has no
  // namespace is kept whole.
  const auto shortName = name.substr(name.find(':') + 1);
  if (const auto it = exact.find(shortName); it != exact.end()) {
    return "minecraft:" + it->second;
  }
  // Must precede the "_sign" test: oak_hanging_sign ends with both suffixes and would otherwise
  // become a plain sign. Wall variants such as oak_wall_hanging_sign match here too.
  if (shortName.ends_with("_hanging_sign")) {
    return "minecraft:hanging_sign";
  }
  if (shortName.ends_with("_sign")) {
    return "minecraft:sign";
  }
  // The leading underscore limits this to prefixed names such as white_shulker_box; the plain
  // shulker_box is found in the exact table.
  if (shortName.ends_with("_shulker_box")) {
    return "minecraft:shulker_box";
  }
  if (shortName.ends_with("_bed")) {
    return "minecraft:bed";
  }
  if (shortName.ends_with("_banner")) {
    return "minecraft:banner";
  }
  // Because of the underscore, bookshelf does not match and gets no block entity, while
  // chiseled_bookshelf has already been found in the exact table.
  if (shortName.ends_with("_shelf")) {
    return "minecraft:shelf";
  }
  // Searches the whole name instead of its end, so text on either side of it is accepted.
  if (shortName.find("copper_golem_statue") != std::string::npos) {
    return "minecraft:copper_golem_statue";
  }
  // piston_head ends with "_head" but is no skull, so it is excluded by name and falls through to
  // the empty result.
  if (shortName != "piston_head" &&
      (shortName.ends_with("_skull") || shortName.ends_with("_head"))) {
    return "minecraft:skull";
  }
  // With no type, registryJSON leaves out both block-entity fields of the block.
  return std::nullopt;
}

// The fields the game writes for a freshly placed block entity of each type, beside "id", "x",
// "y" and "z". Types not listed write nothing else, or more than is recorded here (trial
// spawners, vaults, sculk sensors and shriekers, creaking hearts: their vibration and spawner
// state); the program compares such data with these defaults and refuses what differs, so a
// missing field only makes it more careful.
NBTNodeCompound freshFields(const std::string& type) {
  using T = NBTNode;
  // Each call builds a new compound, so the branches below can add their own fields to the result
  // without affecting one another.
  const auto emptyItems = [] { return NBTNodeCompound{{"Items", T::emptyList()}}; };
  // Makes one side of a sign; the sign branch calls it once for the back and once for the front.
  // The message list has four entries, one per line of text.
  const auto signText = [] {
    return T::compoundValue({{"color", T::string("black")},
                             {"has_glowing_text", T::byteValue(0)},
                             {"messages", T::stringList({"", "", "", ""})}});
  };
  const auto cooking = [&] {
    auto fields = emptyItems();
    fields["RecipesUsed"] = T::compoundValue({});
    fields["cooking_time_spent"] = T::shortValue(0);
    fields["cooking_total_time"] = T::shortValue(0);
    fields["lit_time_remaining"] = T::shortValue(0);
    fields["lit_total_time"] = T::shortValue(0);
    return fields;
  };
  // From here on the comparison is by type, not by block: a copper chest arrives as "chest", and a
  // bee nest as "beehive".
  const auto shortType = type.substr(type.find(':') + 1);
  // ender_chest is a type of its own that is not listed here, so it reaches the final return and
  // gets no "Items" field.
  if (shortType == "chest" || shortType == "trapped_chest" || shortType == "barrel" ||
      shortType == "dispenser" || shortType == "dropper" || shortType == "shulker_box") {
    return emptyItems();
  }
  if (shortType == "furnace" || shortType == "smoker" || shortType == "blast_furnace") {
    return cooking();
  }
  if (shortType == "hopper") {
    auto fields = emptyItems();
    fields["TransferCooldown"] = T::intValue(-1);
    return fields;
  }
  // The number's tag type is part of the encoded data: "triggered" is an int here, whereas
  // "powered" of the command block is a byte. The empty array still writes its type, name and a
  // count of zero.
  if (shortType == "crafter") {
    auto fields = emptyItems();
    fields["crafting_ticks_remaining"] = T::intValue(0);
    fields["disabled_slots"] = T::intArray({});
    fields["triggered"] = T::intValue(0);
    return fields;
  }
  if (shortType == "brewing_stand") {
    auto fields = emptyItems();
    fields["BrewTime"] = T::shortValue(0);
    fields["Fuel"] = T::byteValue(0);
    return fields;
  }
  if (shortType == "sign" || shortType == "hanging_sign") {
    return {{"back_text", signText()}, {"front_text", signText()}, {"is_waxed", T::byteValue(0)}};
  }
  if (shortType == "chiseled_bookshelf") {
    auto fields = emptyItems();
    fields["last_interacted_slot"] = T::intValue(-1);
    return fields;
  }
  if (shortType == "shelf") {
    auto fields = emptyItems();
    fields["align_items_to_bottom"] = T::byteValue(0);
    return fields;
  }
  // The chain and repeating variants were mapped to this type as well, so the three blocks receive
  // identical data.
  if (shortType == "command_block") {
    return {{"Command", T::string("")},       {"SuccessCount", T::intValue(0)},
            {"TrackOutput", T::byteValue(1)}, {"UpdateLastExecution", T::byteValue(1)},
            {"auto", T::byteValue(0)},        {"conditionMet", T::byteValue(0)},
            {"powered", T::byteValue(0)}};
  }
  // All the numbers of this type are shorts. MaxSpawnDelay, for instance, is written as type 2
  // with the payload 03 20; using intValue would change the type byte and double the payload to
  // four bytes.
  if (shortType == "mob_spawner") {
    return {{"Delay", T::shortValue(20)},
            {"MaxNearbyEntities", T::shortValue(6)},
            {"MaxSpawnDelay", T::shortValue(800)},
            {"MinSpawnDelay", T::shortValue(200)},
            {"RequiredPlayerRange", T::shortValue(16)},
            {"SpawnCount", T::shortValue(4)},
            {"SpawnPotentials", T::emptyList()},
            {"SpawnRange", T::shortValue(4)}};
  }
  if (shortType == "structure_block") {
    // "mode" follows the block state; the default state's mode is load.
    return {{"author", T::string("")},
            {"ignoreEntities", T::byteValue(1)},
            {"integrity", T::floatValue(1.0F)},
            {"metadata", T::string("")},
            {"mirror", T::string("NONE")},
            {"mode", T::string("LOAD")},
            {"name", T::string("")},
            {"posX", T::intValue(0)},
            {"posY", T::intValue(1)},
            {"posZ", T::intValue(0)},
            {"powered", T::byteValue(0)},
            {"rotation", T::string("NONE")},
            {"seed", T::longValue(0)},
            {"showair", T::byteValue(0)},
            {"showboundingbox", T::byteValue(1)},
            {"sizeX", T::intValue(0)},
            {"sizeY", T::intValue(0)},
            {"sizeZ", T::intValue(0)},
            {"strict", T::byteValue(0)}};
  }
  if (shortType == "jigsaw") {
    return {{"final_state", T::string("minecraft:air")}, {"joint", T::string("rollable")},
            {"name", T::string("minecraft:empty")},      {"placement_priority", T::intValue(0)},
            {"pool", T::string("minecraft:empty")},      {"selection_priority", T::intValue(0)},
            {"target", T::string("minecraft:empty")}};
  }
  // One array element for each of the campfire's four cooking slots. The arrays are written at
  // full length even though the values are zero, so each has a count of 4 and sixteen bytes of
  // numbers.
  if (shortType == "campfire") {
    auto fields = emptyItems();
    fields["CookingTimes"] = T::intArray({0, 0, 0, 0});
    fields["CookingTotalTimes"] = T::intArray({0, 0, 0, 0});
    return fields;
  }
  if (shortType == "beehive") {
    return {{"bees", T::emptyList()}};
  }
  if (shortType == "comparator") {
    return {{"OutputSignal", T::intValue(0)}};
  }
  if (shortType == "beacon") {
    return {{"Levels", T::intValue(0)}};
  }
  if (shortType == "end_gateway") {
    return {{"Age", T::longValue(0)}};
  }
  if (shortType == "sculk_catalyst") {
    return {{"cursors", T::emptyList()}};
  }
  // The caller adds the common fields, so a type that ends here still yields a valid compound with
  // "id", "x", "y" and "z".
  return {};
}

// Completes the type's own fields with the common ones. The id keeps its namespace, and the
// position is zero because the data belongs to no placed block. The order of the assignments does
// not matter: the map sorts by byte value, so uppercase names come first, and a beacon is written
// as Levels, id, x, y, z.
std::string defaultEntityData(const std::string& type) {
  auto root = freshFields(type);
  root["id"] = NBTNode::string(type);
  root["x"] = NBTNode::intValue(0);
  root["y"] = NBTNode::intValue(0);
  root["z"] = NBTNode::intValue(0);
  return encodeNBTRoot(root);
}

// Builds one table from a release. JSON objects sort their keys, so blocks and property names lose
// the data's order, while the values of a property sit in an array and keep it. The version and
// data version are taken from the caller and not from the release, which lets a table be published
// under another identity than its source.
nlohmann::json registryJSON(const JavaRelease& release, const std::string& minecraftVersion,
                            long long dataVersion, const std::string& sourceNote) {
  nlohmann::json blocks = nlohmann::json::object();
  for (const auto& block : release.blocks) {
    nlohmann::json entry;
    nlohmann::json properties = nlohmann::json::object();
    for (const auto& property : block.properties) {
      properties[property.name] = property.values;
    }
    entry["properties"] = properties;
    entry["defaultState"] = block.stateText(block.defaultIndex);
    if (const auto type = blockEntityType(block.name)) {
      entry["blockEntity"] = *type;
      // The NBT bytes are binary, for example 3F 80 00 00 for the float 1.0, and not valid UTF-8
      // in general. dumpJSON would throw on them, so they are stored as Base64.
      entry["defaultBlockEntityNBT"] = encodeBase64(defaultEntityData(*type));
    }
    // A second block of the same name would replace the first, since the name is the key.
    blocks[block.name] = entry;
  }
  nlohmann::json table;
  table["minecraftVersion"] = minecraftVersion;
  table["dataVersion"] = dataVersion;
  table["sourceSHA256"] = sourceNote;
  table["blocks"] = blocks;
  return table;
}

}  // namespace

// Works on sources.java as it stands, so blocks from addAuthoredBlocks appear in the table only if
// they were added before this call. Nothing is returned unless the check on the current table
// passes.
std::vector<GeneratedFile> generateJavaRegistries(const Sources& sources) {
  std::vector<GeneratedFile> out;
  const auto current =
      registryJSON(sources.java, tableVersion, tableDataVersion, sources.java.blocksSHA256);
  const auto older = registryJSON(sources.javaOlder, javaOlderRelease, olderDataVersion,
                                  sources.javaOlder.blocksSHA256);
  // Spot checks that would reveal a changed data layout.
  const auto& stairs = current.at("blocks").at("minecraft:oak_stairs");
  // Comparing the whole state text covers several steps at once: the property names, their values
  // and the default index. Two different indices never give the same text, so a default that is
  // off by one is caught. The chest comparison covers the block-entity lookup. A block missing
  // altogether throws from at() before this point.
  if (stairs.at("defaultState") !=
          "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]" ||
      current.at("blocks").at("minecraft:chest").at("blockEntity") != "minecraft:chest") {
    throw GeneratorError("registry spot checks failed");
  }
  // dumpJSON gives the same bytes for the same data, so an unchanged source leaves the committed
  // table unchanged.
  out.push_back({"java_world_safety_26_3.json", dumpJSON(current)});
  out.push_back({"java_world_safety_1_21_10.json", dumpJSON(older)});
  return out;
}

}  // namespace Tessaria::Resources
