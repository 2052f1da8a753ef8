// The frame item table "bedrock_frame_items_26_50.tsv": every item of the program's frame item
// catalog paired with the Bedrock item that a Bedrock frame holds for it. Lines "id<TAB>Bedrock
// name<TAB>data value", sorted by id; the data value is 0 throughout (the Bedrock item list gives
// no other). The items Bedrock lacks are left out and listed, with the reason, in the manifest.
#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "blockentities/item_frames.hpp"
#include "generator.hpp"
#include "java/block_tables.hpp"

namespace Tessaria::Resources {
namespace {

constexpr const char* bedrockItemsRelease = bedrockSourceRelease;

struct BedrockItems {
  std::set<std::string> names;                             // without namespace
  std::map<std::string, std::string> placerByBlock;        // Bedrock block to the item placing it
  std::map<std::string, std::set<std::string>> byDisplay;  // display name to item names
  std::string sha256;
};

BedrockItems loadBedrockItems(const Sources& sources) {
  const auto data = sources.nodeModules / "minecraft-data" / "minecraft-data" / "data";
  const auto paths = readJSON(data / "dataPaths.json").at("bedrock");
  if (!paths.contains(bedrockItemsRelease) || !paths.at(bedrockItemsRelease).contains("items")) {
    throw GeneratorError(std::string("the data package holds no items for bedrock ") +
                         bedrockItemsRelease);
  }
  const auto text =
      readFile(data / paths.at(bedrockItemsRelease).at("items").get<std::string>() / "items.json");
  const auto items = nlohmann::json::parse(text);
  BedrockItems result;
  result.sha256 = sha256Hex(text);
  for (const auto& item : items) {
    const auto name = item.at("name").get<std::string>();
    // "item.frame" and the like name the block form of an item; no frame holds them.
    if (name.starts_with("item.")) continue;
    result.names.insert(name);
    result.byDisplay[item.at("displayName").get<std::string>()].insert(name);
    if (item.contains("blockStateId")) {
      const auto index = item.at("blockStateId").get<std::size_t>();
      if (index >= sources.bedrockStates.size()) {
        throw GeneratorError("the Bedrock item " + name + " names no state of the state list");
      }
      const auto block = sources.bedrockStates.at(index).at("name").get<std::string>();
      result.placerByBlock.emplace(block.starts_with("minecraft:") ? block.substr(10) : block,
                                   name);
    }
  }
  return result;
}

// The Bedrock block (without namespace) that the package's Java-to-Bedrock map gives for the
// default state of a Java block, or empty.
std::string bedrockBlockOf(const Sources& sources, const std::string& id) {
  const auto* block = sources.java.find(id);
  if (block == nullptr) return {};
  auto key = formatState(block->name, block->defaults());
  if (key.find('[') == std::string::npos) key += "[]";
  const auto mapped = sources.javaToBedrock.find(key);
  if (mapped == sources.javaToBedrock.end()) return {};
  const auto name = stateName(mapped->get<std::string>());
  return name.starts_with("minecraft:") ? name.substr(10) : name;
}

std::string javaDisplayName(const Sources& sources, const std::string& shortName) {
  for (const auto& item : sources.items) {
    if (item.at("name").get<std::string>() == shortName) {
      return item.at("displayName").get<std::string>();
    }
  }
  return {};
}

}  // namespace

// The Bedrock item of each catalog item, in this order: for a block, the item that places the
// block the Java-to-Bedrock map gives for its default state (so the editions' renames such as
// "cobweb" and "web" follow the block pairing); then the item of the same name; then the one item
// with the Java item's display name (the renames of items that are no blocks, such as "map" and
// "empty_map"). The last two never take an item that places another catalog block. A block the
// map pairs with "unknown" and an item none of these finds are left out.
FrameItemTable generateFrameItemTable(const Sources& sources,
                                      const std::vector<GeneratedFile>& generated) {
  const auto catalogFile = std::string(TessariaFrameItemCatalog::resourceName) + ".json";
  const GeneratedFile* catalogBytes = nullptr;
  for (const auto& file : generated) {
    if (file.name == catalogFile) catalogBytes = &file;
  }
  if (catalogBytes == nullptr) throw GeneratorError("no generated " + catalogFile);
  const auto catalog = BlockTable<TessariaFrameItemCatalog>::fromBytes(catalogBytes->bytes);
  std::set<std::string> ids;
  for (const auto& [id, cell] : catalog.sprites) ids.insert(id);
  for (const auto& id : catalog.models) ids.insert(id);

  const auto bedrock = loadBedrockItems(sources);
  // The items that place a catalog block's Bedrock block belong to that block: "nether_brick"
  // places the Bedrock block of "nether_bricks", so the Java item "nether_brick" is not it.
  std::map<std::string, std::string> placers;  // id to the item placing its block
  std::set<std::string> placed;
  for (const auto& id : ids) {
    const auto placer = bedrock.placerByBlock.find(bedrockBlockOf(sources, id));
    if (placer == bedrock.placerByBlock.end()) continue;
    placers.emplace(id, placer->second);
    placed.insert(placer->second);
  }
  const auto isFree = [&](const std::string& item) { return !placed.count(item); };
  std::string lines;
  nlohmann::json leftOut = nlohmann::json::object();
  nlohmann::json renamed = nlohmann::json::object();
  for (const auto& id : ids) {
    const auto shortName = id.starts_with("minecraft:") ? id.substr(10) : id;
    const auto block = bedrockBlockOf(sources, id);
    std::string item;
    if (block == "unknown") {
      leftOut[id] = "the Java-to-Bedrock map pairs the block with minecraft:unknown";
      continue;
    }
    std::vector<std::string> byDisplay;
    if (const auto display = bedrock.byDisplay.find(javaDisplayName(sources, shortName));
        display != bedrock.byDisplay.end()) {
      std::copy_if(display->second.begin(), display->second.end(), std::back_inserter(byDisplay),
                   isFree);
    }
    if (const auto placer = placers.find(id); placer != placers.end()) {
      item = placer->second;
    } else if (bedrock.names.count(shortName) && isFree(shortName)) {
      item = shortName;
    } else if (byDisplay.size() == 1) {
      item = byDisplay.front();
    } else {
      leftOut[id] = block.empty() ? "no Bedrock item of that name or display name"
                                  : "no Bedrock item places minecraft:" + block +
                                        " and none has the item's name or display name";
      continue;
    }
    if (item != shortName) renamed[id] = "minecraft:" + item;
    lines += id + "\tminecraft:" + item + "\t0\n";
  }
  FrameItemTable table;
  table.file = {std::string(frameItemTableResource) + ".tsv", lines};
  table.manifest = {
      {"bedrockItems", {{"release", bedrockItemsRelease}, {"itemsSHA256", bedrock.sha256}}},
      {"renamed", renamed},
      {"leftOut", leftOut}};
  return table;
}

}  // namespace Tessaria::Resources
