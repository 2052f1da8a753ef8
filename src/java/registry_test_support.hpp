// Helpers shared by the registry and block-table tests: a scratch resource folder laid out like the
// application's resources, and a small synthetic Java state registry.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>

#include "java/block_tables.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "nbt/java_nbt.hpp"
#include "nbt/nbt_writer.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria::TestingSupport {

// A temporary resource root with the folders "Core/Blocks" and "Blocks"; removed on destruction.
class ScratchResources {
 public:
  // folder_ is initialised before this body runs, so root() already works here. create_directories
  // also makes missing parents and throws on failure, so a test never goes on with a half-built
  // tree.
  ScratchResources() {
    std::filesystem::create_directories(root() / "Core" / "Blocks");
    std::filesystem::create_directories(root() / "Blocks");
  }
  // Deleting the copy operations also suppresses the implicit moves, so one object stands for one
  // folder. Pass it by reference.
  ScratchResources(const ScratchResources&) = delete;
  ScratchResources& operator=(const ScratchResources&) = delete;

  // Writes `text` as "<folder>/<name>.json" ("" for the top level).
  std::filesystem::path write(std::string_view folder, std::string_view name,
                              std::string_view text) {
    // An empty folder adds no separator: path("") / "a.json" is just "a.json". The suffix is
    // joined as text rather than with replace_extension, so a dot inside the name survives: "a.b"
    // becomes "a.b.json".
    return folder_.write(std::filesystem::path(folder) / (std::string(name) + ".json"), text);
  }
  std::filesystem::path writeJSON(std::string_view folder, std::string_view name,
                                  const nlohmann::json& json) {
    // The string made by dump() is a temporary that lives until the end of this full expression,
    // so the view is valid for the whole call. Keeping that view in a variable first would leave
    // it dangling.
    return write(folder, name, std::string_view(json.dump()));
  }

  // The candidate paths of `name` in search order, present or not (a missing file is a failed
  // read, as a missing resource is).
  BlockTableCandidates candidates(std::string_view name) const {
    const std::string file = std::string(name) + ".json";
    // The three places match the folders a test can pass to write(): "Core/Blocks", "Blocks" and
    // "". The order here is the search order, so it decides which file comes first when several
    // hold the same name.
    return {root() / "Core" / "Blocks" / file, root() / "Blocks" / file, root() / file};
  }

  const std::filesystem::path& root() const { return folder_.path(); }

 private:
  // The class has no destructor of its own, so the removal of the folder rests on this member.
  TestingSupport::ScratchFolder folder_{"tessaria-java-tables"};
};

// The binary default NBT of a block entity: {"id": id, "x": 0, "y": 0, "z": 0} plus `extra`.
inline std::string defaultEntityNBT(std::string_view id, JavaNBTCompound extra = {}) {
  JavaNBTCompound compound = std::move(extra);
  compound.set("id", JavaNBT::ofString(std::string(id)));
  compound.set("x", JavaNBT::ofInt(0));
  compound.set("y", JavaNBT::ofInt(0));
  compound.set("z", JavaNBT::ofInt(0));
  // The result is raw bytes in a std::string, zero bytes included, not text. registryDocument
  // therefore passes it through encodeBase64 before storing it in JSON, whose strings must be
  // UTF-8.
  return NBTWriter::encodeRoot(compound, false);
}

// A registry document of a dozen blocks, as the resource files hold it.
inline nlohmann::json registryDocument(std::int64_t dataVersion = safePlacementDataVersion,
                                       std::string_view version = "26.3") {
  using nlohmann::json;
  JavaNBTCompound chestExtra;
  // The list is empty but still names its element type. The chest is the one block here whose
  // default NBT goes beyond the four common entries.
  chestExtra.set("Items", JavaNBT::ofList(NBTTag::compound, {}));
  // nlohmann::json reads a brace list as an object when every entry is a two-element array
  // starting with a string, and as an array otherwise. So {"half", {"top", "bottom"}} inside an
  // outer list becomes the member "half" with an array of two values. With auto, bare braces would
  // not give a json value, hence json::array.
  const auto bool2 = json::array({"false", "true"});
  const auto facing4 = json::array({"north", "south", "west", "east"});
  // A block without properties needs json::object(), since {} would become null. Each defaultState
  // names all properties of its block in alphabetical order, with values from their lists; keep
  // this when adding a block. The blockEntity key comes in three forms: a string, an explicit null
  // for copper_chest, and no key at all, as for stone. A string does not imply default NBT:
  // trapped_chest and furnace have none. Nor need it equal the block name: spawner uses
  // mob_spawner.
  json blocks = {
      {"minecraft:stone", {{"properties", json::object()}, {"defaultState", "minecraft:stone"}}},
      {"minecraft:air", {{"properties", json::object()}, {"defaultState", "minecraft:air"}}},
      {"minecraft:oak_stairs",
       {{"properties",
         {{"facing", facing4},
          {"half", {"top", "bottom"}},
          {"shape", {"straight", "inner_left", "inner_right", "outer_left", "outer_right"}},
          {"waterlogged", bool2}}},
        {"defaultState",
         "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]"}}},
      {"minecraft:chest",
       {{"properties",
         {{"facing", facing4}, {"type", {"single", "left", "right"}}, {"waterlogged", bool2}}},
        {"defaultState", "minecraft:chest[facing=north,type=single,waterlogged=false]"},
        {"blockEntity", "minecraft:chest"},
        {"defaultBlockEntityNBT", encodeBase64(defaultEntityNBT("minecraft:chest", chestExtra))}}},
      {"minecraft:trapped_chest",
       {{"properties", {{"facing", facing4}, {"type", {"single", "left", "right"}}}},
        {"defaultState", "minecraft:trapped_chest[facing=north,type=single]"},
        {"blockEntity", "minecraft:trapped_chest"}}},
      {"minecraft:copper_chest",
       {{"properties", {{"facing", facing4}, {"type", {"single", "left", "right"}}}},
        {"defaultState", "minecraft:copper_chest[facing=north,type=single]"},
        {"blockEntity", nullptr}}},
      {"minecraft:exposed_copper_chest",
       {{"properties", {{"facing", facing4}, {"type", {"single", "left", "right"}}}},
        {"defaultState", "minecraft:exposed_copper_chest[facing=north,type=single]"}}},
      {"minecraft:red_bed",
       {{"properties", {{"facing", facing4}, {"occupied", bool2}, {"part", {"head", "foot"}}}},
        {"defaultState", "minecraft:red_bed[facing=north,occupied=false,part=foot]"}}},
      {"minecraft:oak_door",
       {{"properties",
         {{"facing", facing4},
          {"half", {"upper", "lower"}},
          {"hinge", {"left", "right"}},
          {"open", bool2},
          {"powered", bool2}}},
        {"defaultState",
         "minecraft:oak_door[facing=north,half=lower,hinge=left,open=false,powered=false]"}}},
      {"minecraft:sunflower",
       {{"properties", {{"half", {"upper", "lower"}}}},
        {"defaultState", "minecraft:sunflower[half=lower]"}}},
      {"minecraft:pitcher_crop",
       {{"properties", {{"age", {"0", "1", "2", "3", "4"}}, {"half", {"upper", "lower"}}}},
        {"defaultState", "minecraft:pitcher_crop[age=0,half=lower]"}}},
      {"minecraft:end_portal",
       {{"properties", json::object()},
        {"defaultState", "minecraft:end_portal"},
        {"blockEntity", "minecraft:end_portal"},
        {"defaultBlockEntityNBT", encodeBase64(defaultEntityNBT("minecraft:end_portal"))}}},
      {"minecraft:sculk_catalyst",
       {{"properties", {{"bloom", bool2}}},
        {"defaultState", "minecraft:sculk_catalyst[bloom=false]"},
        {"blockEntity", "minecraft:sculk_catalyst"},
        {"defaultBlockEntityNBT", encodeBase64(defaultEntityNBT("minecraft:sculk_catalyst"))}}},
      {"minecraft:furnace",
       {{"properties", {{"facing", facing4}, {"lit", bool2}}},
        {"defaultState", "minecraft:furnace[facing=north,lit=false]"},
        {"blockEntity", "minecraft:furnace"}}},
      {"minecraft:spawner",
       {{"properties", json::object()},
        {"defaultState", "minecraft:spawner"},
        {"blockEntity", "minecraft:mob_spawner"},
        {"defaultBlockEntityNBT", encodeBase64(defaultEntityNBT("minecraft:mob_spawner"))}}},
      {"minecraft:barrel",
       {{"properties", {{"facing", facing4}, {"open", bool2}}},
        {"defaultState", "minecraft:barrel[facing=north,open=false]"},
        {"blockEntity", "minecraft:barrel"},
        {"defaultBlockEntityNBT", encodeBase64(defaultEntityNBT("minecraft:chest"))}}},
      {"minecraft:water",
       {{"properties", {{"level", {"0", "1", "2", "3"}}}},
        {"defaultState", "minecraft:water[level=0]"}}},
      {"minecraft:kelp_plant",
       {{"properties", json::object()}, {"defaultState", "minecraft:kelp_plant"}}},
      {"minecraft:conduit",
       {{"properties", {{"waterlogged", bool2}}},
        {"defaultState", "minecraft:conduit[waterlogged=true]"}}},
      {"minecraft:prismarine",
       {{"properties", json::object()}, {"defaultState", "minecraft:prismarine"}}},
      {"minecraft:piston",
       {{"properties",
         {{"facing", {"north", "east", "south", "west", "up", "down"}}, {"extended", bool2}}},
        {"defaultState", "minecraft:piston[extended=false,facing=north]"}}},
      {"minecraft:sticky_piston",
       {{"properties",
         {{"facing", {"north", "east", "south", "west", "up", "down"}}, {"extended", bool2}}},
        {"defaultState", "minecraft:sticky_piston[extended=false,facing=north]"}}},
      {"minecraft:piston_head",
       {{"properties",
         {{"facing", {"north", "east", "south", "west", "up", "down"}},
          {"short", bool2},
          {"type", {"normal", "sticky"}}}},
        {"defaultState", "minecraft:piston_head[facing=north,short=false,type=normal]"}}},
      {"minecraft:moving_piston",
       {{"properties", {{"facing", facing4}, {"type", {"normal", "sticky"}}}},
        {"defaultState", "minecraft:moving_piston[facing=north,type=normal]"}}},
  };
  return json{{"minecraftVersion", version},
              {"dataVersion", dataVersion},
              {"sourceSHA256", "00"},
              {"blocks", blocks},
              {"ignoredKey", 1}};
}

// Hands the in-memory document straight to fromJson, so no resource files are needed. The argument
// changes only the number; the version text stays at registryDocument's default.
inline MinecraftJavaStateRegistry testRegistry(
    std::int64_t dataVersion = safePlacementDataVersion) {
  return MinecraftJavaStateRegistry::fromJson(registryDocument(dataVersion));
}

}  // namespace Tessaria::TestingSupport
