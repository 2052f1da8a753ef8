// The program's compiled-in table of Bedrock state keys by block (src/core/
// bedrock_state_keys_data.cpp), written from the package's Bedrock state list: every block id with
// the set of its state keys, each distinct set stored once.
#include <algorithm>
#include <set>

#include "generator.hpp"

namespace Tessaria::Resources {
namespace {

// Block ids of the state list that the program's schema leaves out: technical, legacy and
// block-entity-only blocks that no table of the program reads or writes.
const std::set<std::string> leftOutIDs = {"minecraft:chalkboard",
                                          "minecraft:client_request_placeholder_block",
                                          "minecraft:deprecated_anvil",
                                          "minecraft:deprecated_purpur_block_1",
                                          "minecraft:deprecated_purpur_block_2",
                                          "minecraft:end_gateway",
                                          "minecraft:glowingobsidian",
                                          "minecraft:info_update",
                                          "minecraft:info_update2",
                                          "minecraft:invisible_bedrock",
                                          "minecraft:moving_block",
                                          "minecraft:netherreactor",
                                          "minecraft:reserved6",
                                          "minecraft:stonecutter"};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Key sets by the number of keys, then alphabetically.
bool keySetBefore(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// One constexpr array of the table: its element type, name, element count and element lines
// (aggregates take a second pair of braces).
std::string arrayText(const std::string& type, const std::string& name, std::size_t count,
                      const std::string& lines, bool aggregates) {
  const std::string open = aggregates ? "{{" : "{";
  const std::string close = aggregates ? "}};" : "};";
  return "constexpr std::array<" + type + ", " + std::to_string(count) + "> " + name + open + "\n" +
         lines + close + "\n";
}

}  // namespace

std::string generateBedrockKeyTable(const Sources& sources) {
  // Block id (bytewise order) to its keys (alphabetical).
  std::map<std::string, std::set<std::string>> keysByID;
  for (const auto& entry : sources.bedrockStates) {
    const auto id = "minecraft:" + entry.at("name").get<std::string>();
    auto& keys = keysByID[id];
    for (const auto& [key, unused] : entry.at("states").items()) keys.insert(key);
  }
  for (const auto& id : leftOutIDs) {
    if (keysByID.erase(id) == 0) throw GeneratorError("the Bedrock state list lacks " + id);
  }
  // Every distinct key set once, by the number of keys, then alphabetically.
  std::vector<std::vector<std::string>> sets;
  for (const auto& [id, keys] : keysByID) sets.emplace_back(keys.begin(), keys.end());
  std::sort(sets.begin(), sets.end(), keySetBefore);
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());

  std::string keyLines;
  std::string sliceLines;
  std::size_t keyCount = 0;
  for (const auto& set : sets) {
    for (const auto& key : set) keyLines += "    " + quoted(key) + ",\n";
    sliceLines += "    {" + std::to_string(keyCount) + ", " + std::to_string(set.size()) + "},\n";
    keyCount += set.size();
  }
  std::string blockLines;
  for (const auto& [id, keys] : keysByID) {
    const std::vector<std::string> set(keys.begin(), keys.end());
    const auto position = std::lower_bound(sets.begin(), sets.end(), set, keySetBefore);
    blockLines += "    {" + quoted(id) + ", " + std::to_string(position - sets.begin()) + "},\n";
  }
  if (keyCount > 0xFFFF || sets.size() > 0xFFFF) throw GeneratorError("key table too large");

  const std::string source = "the Bedrock " + std::string(bedrockSourceRelease) +
                             " state list of minecraft-data " + sources.dataPackageVersion;
  const std::string head =
      "// The compiled-in Bedrock state keys of every block id of game version 1.26.50, written\n"
      "// by tools/resources from " +
      source + ".\n// Do not edit: run tools/resources/regenerate.\n";
  return head +
         "#include \"core/bedrock_state_keys_data.hpp\"\n\n"
         "#include <array>\n\n"
         "namespace Tessaria::Detail {\n"
         "namespace {\n\n"
         "// clang-format off\n"
         "// Every distinct key set once, by the number of keys, then alphabetically.\n" +
         arrayText("std::string_view", "keySetKeys", keyCount, keyLines, false) + "\n" +
         arrayText("BedrockKeySetSlice", "keySets", sets.size(), sliceLines, true) + "\n" +
         arrayText("BedrockBlockKeys", "blockKeys", keysByID.size(), blockLines, true) +
         "// clang-format on\n\n"
         "}  // namespace\n\n"
         "constexpr std::span<const std::string_view> bedrockKeySetKeys{keySetKeys};\n"
         "constexpr std::span<const BedrockKeySetSlice> bedrockKeySets{keySets};\n"
         "constexpr std::span<const BedrockBlockKeys> bedrockBlockKeys{blockKeys};\n\n"
         "}  // namespace Tessaria::Detail\n";
}

}  // namespace Tessaria::Resources
