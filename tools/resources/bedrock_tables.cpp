// The Bedrock state list and the Java/Bedrock palette, written as gzip TSV tables with a counts
// file beside them. The palette comes from the data package's Java-to-Bedrock map; where that
// map predates the Bedrock release of the state list, the missing state keys are filled in by
// the small rules below.
#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "generator.hpp"

namespace Tessaria::Resources {
namespace {

std::string bedrockStateText(const nlohmann::json& entry) {
  StateProperties properties;
  for (const auto& [key, value] : entry.at("states").items()) {
    const auto& type = value.at("type");
    const auto& raw = value.at("value");
    if (type == "byte") {
      properties[key] = raw.get<int>() != 0 ? "true" : "false";
    } else if (type == "int") {
      properties[key] = std::to_string(raw.get<long long>());
    } else {
      properties[key] = raw.get<std::string>();
    }
  }
  return formatState("minecraft:" + entry.at("name").get<std::string>(), properties);
}

std::string stripEmptyBrackets(std::string state) {
  if (state.size() > 2 && state.compare(state.size() - 2, 2, "[]") == 0) {
    state.resize(state.size() - 2);
  }
  return formatState(stateName(state), stateProperties(state));
}

// Java blocks whose Bedrock form always stands in the water layer of its cell.
const std::set<std::string> alwaysWaterBlocks = {"minecraft:kelp", "minecraft:kelp_plant",
                                                 "minecraft:seagrass", "minecraft:tall_seagrass"};

// The Java bodies of the growing plants (kelp, twisting and weeping vines, cave vines). Bedrock
// has no body block: a body without a state of its own is written as the head of age 0.
const std::set<std::string> growingPlantBodies = {
    "minecraft:kelp_plant", "minecraft:twisting_vines_plant", "minecraft:weeping_vines_plant",
    "minecraft:cave_vines_plant"};

// Bedrock state keys that the data package's Java-to-Bedrock map does not know yet, filled in
// from the Java state: stairs gained a corner key, fences, panes and bars their connections.
bool completeBedrockState(StateProperties& bedrock, const std::set<std::string>& bedrockKeys,
                          const StateProperties& java) {
  bool changed = false;
  if (bedrockKeys.count("minecraft:corner") && !bedrock.count("minecraft:corner") &&
      java.count("shape")) {
    const auto& shape = java.at("shape");
    bedrock["minecraft:corner"] = shape == "straight" ? "none" : shape;
    changed = true;
  }
  for (const char* side : {"north", "east", "south", "west"}) {
    const std::string key = std::string("minecraft:connection_") + side;
    if (bedrockKeys.count(key) && !bedrock.count(key) && java.count(side)) {
      bedrock[key] = java.at(side);
      changed = true;
    }
  }
  return changed;
}

struct PaletteLine {
  std::string java;
  std::string bedrock;
  bool water = false;
  char kind = 'U';
};

}  // namespace

std::vector<GeneratedFile> generateBedrockTables(const Sources& sources) {
  std::set<std::string> native;
  std::map<std::string, std::set<std::string>> keysByBlock;
  for (const auto& entry : sources.bedrockStates) {
    const auto text = bedrockStateText(entry);
    native.insert(text);
    auto& keys = keysByBlock[stateName(text)];
    for (const auto& [key, unused] : entry.at("states").items()) keys.insert(key);
  }
  if (!native.count("minecraft:unknown")) {
    throw GeneratorError("the Bedrock state list lacks minecraft:unknown");
  }

  // One palette line per Java state of the current registry.
  std::vector<PaletteLine> lines;
  std::vector<std::string> unmapped;
  for (const auto& block : sources.java.blocks) {
    for (std::size_t i = 0; i < block.stateCount; ++i) {
      const auto properties = block.propertiesOf(i);
      const auto java = formatState(block.name, properties);
      const auto key = java.find('[') == std::string::npos ? java + "[]" : java;
      PaletteLine line;
      line.java = java;
      line.water = (properties.count("waterlogged") && properties.at("waterlogged") == "true") ||
                   alwaysWaterBlocks.count(block.name);
      const auto mapped = sources.javaToBedrock.find(key);
      if (mapped == sources.javaToBedrock.end()) {
        unmapped.push_back(java);
        line.bedrock = "minecraft:unknown";
        line.kind = 'A';
        lines.push_back(line);
        continue;
      }
      auto bedrock = stripEmptyBrackets(mapped->get<std::string>());
      if (!native.count(bedrock)) {
        auto bedrockProperties = stateProperties(bedrock);
        const auto name = stateName(bedrock);
        if (keysByBlock.count(name) &&
            completeBedrockState(bedrockProperties, keysByBlock.at(name), properties)) {
          bedrock = formatState(name, bedrockProperties);
        }
      }
      // Bedrock sets a hopper's toggle bit while the hopper is disabled; the package's map
      // pairs it the other way round.
      if (block.name == "minecraft:hopper") {
        auto bedrockProperties = stateProperties(bedrock);
        bedrockProperties["toggle_bit"] = properties.at("enabled") == "true" ? "false" : "true";
        bedrock = formatState(stateName(bedrock), bedrockProperties);
      }
      if (!native.count(bedrock)) {
        unmapped.push_back(java);
        line.bedrock = "minecraft:unknown";
        line.kind = 'A';
      } else {
        line.bedrock = bedrock;
      }
      lines.push_back(line);
    }
  }
  if (!unmapped.empty()) {
    throw GeneratorError("Java states without a Bedrock state: " + std::to_string(unmapped.size()) +
                         ", first " + unmapped.front());
  }

  // Kind letters: among the Java states written as one Bedrock state (with one water flag),
  // the one the Bedrock state reads back as is reversible ("U"); the others only export ("D").
  // The reading is the data package's Bedrock-to-Java entry when it names one of them, else the
  // first in text order. Reversible lines come last in their group, since the reading of a
  // Bedrock state is taken from its last line.
  std::map<std::pair<std::string, bool>, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].bedrock == "minecraft:unknown") lines[i].kind = 'A';
    if (lines[i].kind != 'A') groups[{lines[i].bedrock, lines[i].water}].push_back(i);
  }
  for (const auto& [group, members] : groups) {
    std::size_t chosen = members.front();
    for (auto i : members) {
      if (lines[i].java < lines[chosen].java) chosen = i;
    }
    const auto back = sources.bedrockToJava.find(
        group.first.find('[') == std::string::npos ? group.first + "[]" : group.first);
    if (back != sources.bedrockToJava.end() && members.size() > 1) {
      auto reading = stateProperties(stripEmptyBrackets(back->get<std::string>()));
      if (reading.count("waterlogged")) reading["waterlogged"] = group.second ? "true" : "false";
      const auto text = formatState(stateName(back->get<std::string>()), reading);
      for (auto i : members) {
        if (lines[i].java == text) chosen = i;
      }
    }
    // A growing plant's body shares the Bedrock state of the head of age 0, which reads back as
    // the head; the package's map names the body.
    if (growingPlantBodies.count(stateName(lines[chosen].java))) {
      for (auto i : members) {
        if (!growingPlantBodies.count(stateName(lines[i].java))) chosen = i;
      }
    }
    for (auto i : members) lines[i].kind = i == chosen ? 'U' : 'D';
  }
  std::sort(lines.begin(), lines.end(), [](const PaletteLine& a, const PaletteLine& b) {
    return std::tie(a.bedrock, a.water, a.kind, a.java) <
           std::tie(b.bedrock, b.water, b.kind, b.java);
  });

  const std::vector<std::string> states(native.begin(), native.end());
  std::set<std::string> javaStates;
  for (const auto& line : lines) javaStates.insert(line.java);

  std::string statesText;
  for (const auto& state : states) statesText += state + "\n";
  std::string paletteText;
  for (const auto& line : lines) {
    paletteText +=
        line.java + "\t" + line.bedrock + "\t" + (line.water ? "W" : "-") + "\t" + line.kind + "\n";
  }
  nlohmann::json counts;
  counts["states"] = states.size();
  counts["paletteLines"] = lines.size();
  counts["paletteForwardKeys"] = javaStates.size();

  std::vector<GeneratedFile> out;
  out.push_back({"bedrock_states_1_26_50.tsv.gz", gzipDeterministic(statesText)});
  out.push_back({"bedrock_palette_1_26_50.tsv.gz", gzipDeterministic(paletteText)});
  out.push_back({"bedrock_tables_1_26_50.json", dumpJSON(counts)});
  return out;
}

}  // namespace Tessaria::Resources
