// The Java state registries: every block with its properties, default state, block-entity type
// and default block-entity data. The data package lists blocks and states; block-entity types
// and their fresh data are game code, so they are authored below as small tables.
#include <functional>
#include <optional>
#include <set>

#include "generator.hpp"

namespace tessaria::resources {
namespace {

// Block-entity type of a block, as the game registers its block-entity types. Names are without
// the namespace; families are matched by suffix.
std::optional<std::string> blockEntityType(const std::string& name) {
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
  const auto shortName = name.substr(name.find(':') + 1);
  if (const auto it = exact.find(shortName); it != exact.end()) {
    return "minecraft:" + it->second;
  }
  if (shortName.ends_with("_hanging_sign")) {
    return "minecraft:hanging_sign";
  }
  if (shortName.ends_with("_sign")) {
    return "minecraft:sign";
  }
  if (shortName.ends_with("_shulker_box")) {
    return "minecraft:shulker_box";
  }
  if (shortName.ends_with("_bed")) {
    return "minecraft:bed";
  }
  if (shortName.ends_with("_banner")) {
    return "minecraft:banner";
  }
  if (shortName.ends_with("_shelf")) {
    return "minecraft:shelf";
  }
  if (shortName.find("copper_golem_statue") != std::string::npos) {
    return "minecraft:copper_golem_statue";
  }
  if (shortName != "piston_head" &&
      (shortName.ends_with("_skull") || shortName.ends_with("_head"))) {
    return "minecraft:skull";
  }
  return std::nullopt;
}

// The fields the game writes for a freshly placed block entity of each type, beside "id", "x",
// "y" and "z". Types not listed write nothing else, or more than is recorded here (trial
// spawners, vaults, sculk sensors and shriekers, creaking hearts: their vibration and spawner
// state); the program compares such data with these defaults and refuses what differs, so a
// missing field only makes it more careful.
NbtCompound freshFields(const std::string& type) {
  using T = NbtTag;
  const auto emptyItems = [] { return NbtCompound{{"Items", T::emptyList()}}; };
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
  const auto shortType = type.substr(type.find(':') + 1);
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
  if (shortType == "command_block") {
    return {{"Command", T::string("")},       {"SuccessCount", T::intValue(0)},
            {"TrackOutput", T::byteValue(1)}, {"UpdateLastExecution", T::byteValue(1)},
            {"auto", T::byteValue(0)},        {"conditionMet", T::byteValue(0)},
            {"powered", T::byteValue(0)}};
  }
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
  return {};
}

std::string defaultEntityData(const std::string& type) {
  auto root = freshFields(type);
  root["id"] = NbtTag::string(type);
  root["x"] = NbtTag::intValue(0);
  root["y"] = NbtTag::intValue(0);
  root["z"] = NbtTag::intValue(0);
  return encodeNbtRoot(root);
}

// Reads the top level of a big-endian root compound: name -> (tag type, string payload).
std::map<std::string, std::pair<int, std::string>> readRootTopLevel(const std::string& bytes) {
  std::size_t at = 0;
  auto need = [&](std::size_t count) {
    if (at + count > bytes.size()) {
      throw GeneratorError("truncated default block-entity data");
    }
  };
  auto u8 = [&] {
    need(1);
    return static_cast<unsigned char>(bytes[at++]);
  };
  auto u16 = [&] {
    const unsigned hi = u8();
    return (hi << 8) | u8();
  };
  auto i32 = [&] {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | u8();
    return static_cast<std::int32_t>(v);
  };
  auto text = [&] {
    const auto n = u16();
    need(n);
    auto s = bytes.substr(at, n);
    at += n;
    return s;
  };
  std::function<void(int)> skip = [&](int type) {
    switch (type) {
      case 1:
        need(1);
        at += 1;
        break;
      case 2:
        need(2);
        at += 2;
        break;
      case 3:
      case 5:
        need(4);
        at += 4;
        break;
      case 4:
      case 6:
        need(8);
        at += 8;
        break;
      case 7: {
        const auto n = i32();
        need(static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
        break;
      }
      case 11: {
        const auto n = i32();
        need(4u * static_cast<std::size_t>(n));
        at += 4u * static_cast<std::size_t>(n);
        break;
      }
      case 12: {
        const auto n = i32();
        need(8u * static_cast<std::size_t>(n));
        at += 8u * static_cast<std::size_t>(n);
        break;
      }
      case 8:
        text();
        break;
      case 9: {
        const int element = u8();
        const auto n = i32();
        for (int i = 0; i < n; ++i) skip(element);
        break;
      }
      case 10:
        for (int t = u8(); t != 0; t = u8()) {
          text();
          skip(t);
        }
        break;
      default:
        throw GeneratorError("bad tag type in default block-entity data");
    }
  };
  if (u8() != 10 || !text().empty()) {
    throw GeneratorError("default block-entity data is not an unnamed root compound");
  }
  std::map<std::string, std::pair<int, std::string>> out;
  for (int type = u8(); type != 0; type = u8()) {
    const auto name = text();
    const auto start = at;
    skip(type);
    out[name] = {type, type == 8 ? bytes.substr(start + 2, at - start - 2) : std::string()};
  }
  if (at != bytes.size()) {
    throw GeneratorError("trailing bytes after default block-entity data");
  }
  return out;
}

nlohmann::json registryJson(const JavaRelease& release, const std::string& minecraftVersion,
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
      const auto nbt = defaultEntityData(*type);
      const auto top = readRootTopLevel(nbt);
      if (top.at("id") != std::pair<int, std::string>{8, *type} || top.at("x").first != 3 ||
          top.at("y").first != 3 || top.at("z").first != 3 || nbt.size() > 16777216) {
        throw GeneratorError("default block-entity data of " + block.name + " fails its checks");
      }
      entry["defaultBlockEntityNBT"] = base64Encode(nbt);
    }
    blocks[block.name] = entry;
  }
  nlohmann::json table;
  table["minecraftVersion"] = minecraftVersion;
  table["dataVersion"] = dataVersion;
  table["sourceSHA256"] = sourceNote;
  table["blocks"] = blocks;
  return table;
}

// The checks the program's registry loader and normaliser rely on.
void validateRegistry(const nlohmann::json& table) {
  // The name pattern ^[a-z0-9_.-]+:[a-z0-9_./-]+$ of the program's normaliser.
  const auto validName = [](const std::string& name) {
    const auto colon = name.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      const bool plain =
          (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
      if (i == colon) continue;
      if (!plain && !(i > colon && c == '/')) return false;
    }
    return true;
  };
  for (const auto& key : {"minecraftVersion", "sourceSHA256"}) {
    if (!table.at(key).is_string()) throw GeneratorError(std::string("registry ") + key);
  }
  if (!table.at("dataVersion").is_number_integer()) throw GeneratorError("registry dataVersion");
  for (const auto& [name, entry] : table.at("blocks").items()) {
    if (!validName(name)) throw GeneratorError("registry name " + name);
    const auto& properties = entry.at("properties");
    const auto defaults = stateProperties(entry.at("defaultState").get<std::string>());
    if (stateName(entry.at("defaultState").get<std::string>()) != name ||
        defaults.size() != properties.size()) {
      throw GeneratorError("registry default state of " + name);
    }
    for (const auto& [key, values] : properties.items()) {
      const auto& value = defaults.at(key);
      bool found = false;
      for (const auto& allowed : values) found = found || allowed.get<std::string>() == value;
      if (!found || values.empty()) throw GeneratorError("registry default of " + name + " " + key);
    }
    if (entry.contains("defaultBlockEntityNBT") != entry.contains("blockEntity")) {
      throw GeneratorError("registry block entity of " + name);
    }
  }
}

}  // namespace

std::vector<GeneratedFile> generateJavaRegistries(const Sources& sources) {
  std::vector<GeneratedFile> out;
  const auto current =
      registryJson(sources.java, tableVersion, tableDataVersion, sources.java.blocksSha256);
  const auto older = registryJson(sources.javaOlder, javaOlderRelease, olderDataVersion,
                                  sources.javaOlder.blocksSha256);
  for (const auto* table : {&current, &older}) {
    validateRegistry(*table);
  }
  // Spot checks that would reveal a changed data layout.
  const auto& stairs = current.at("blocks").at("minecraft:oak_stairs");
  if (stairs.at("defaultState") !=
          "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]" ||
      current.at("blocks").at("minecraft:chest").at("blockEntity") != "minecraft:chest") {
    throw GeneratorError("registry spot checks failed");
  }
  out.push_back({"java_world_safety_26_3.json", dumpJson(current)});
  out.push_back({"java_world_safety_1_21_10.json", dumpJson(older)});
  return out;
}

}  // namespace tessaria::resources
