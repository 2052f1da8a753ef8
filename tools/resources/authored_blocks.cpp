// The blocks of the 26.3 release that the data package's newest Java release (26.1) lacks: the
// poplar wood set, the sulfur and cinnabar stone sets, potent sulfur, the sulfur spike, the straw
// bed, the shelf mushroom and the red shrub. The package's Bedrock state list holds all of them.
// Each takes its Java states, default and collision shapes from a block of its family in the Java
// data (or, where no family fits, from the properties written here), and its models from that
// block's models with the family word exchanged. Its Bedrock pairing comes from the package's
// Java-to-Bedrock map when the map knows it, else from the family block's pairing renamed the
// same way, else from the rule written here.
#include <functional>
#include <set>

#include "generator.hpp"

namespace Tessaria::Resources {
namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every string inside `value` with `from` exchanged for `to`.
nlohmann::json renamedJSON(const nlohmann::json& value, const std::string& from,
                           const std::string& to) {
  if (value.is_string()) return replaced(value.get<std::string>(), from, to);
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& element : value) out.push_back(renamedJSON(element, from, to));
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, element] : value.items()) out[key] = renamedJSON(element, from, to);
    return out;
  }
  return value;
}

std::string shortName(const std::string& name) { return name.substr(name.find(':') + 1); }

std::string modelKey(std::string reference) {
  for (const char* prefix : {"minecraft:", "block/"}) {
    if (reference.starts_with(prefix)) reference.erase(0, std::string(prefix).size());
  }
  return reference;
}

// The Bedrock state of an authored block without a family pairing, from its Java properties.
using BedrockRule = std::function<std::string(const StateProperties&)>;

struct AuthoredBlock {
  std::string name;  // namespaced
  // The family block whose states, shapes and models it takes, and the word exchanged in its
  // names ("cherry" for "poplar"); empty for a block whose properties are written here.
  std::string statesFrom;
  std::string familyWord;
  std::string ownWord;
  std::vector<JavaProperty> properties;  // when statesFrom is empty
  StateProperties defaults;              // when statesFrom is empty
  std::string shapeFrom;                 // when statesFrom is empty: a block of the same shape
  BedrockRule bedrock;                   // when neither the map nor the family pairs it
};

std::string bit(const StateProperties& java, const std::string& key, const std::string& on) {
  return java.at(key) == on ? "true" : "false";
}

std::vector<AuthoredBlock> authoredBlocks(const JavaRelease& java) {
  std::vector<AuthoredBlock> out;
  const auto family = [&](const std::string& templateName, const std::string& familyWord,
                          const std::string& ownWord) {
    AuthoredBlock block;
    block.name = replaced(templateName, familyWord, ownWord);
    block.statesFrom = templateName;
    block.familyWord = familyWord;
    block.ownWord = ownWord;
    out.push_back(std::move(block));
  };
  // Poplar is a wood like the others: every cherry block has a poplar twin; the cherry leaves
  // have three, the poplar leaves of three colours.
  for (const auto& block : java.blocks) {
    if (block.name.find("cherry") == std::string::npos) continue;
    if (block.name == "minecraft:cherry_leaves") {
      for (const char* colour : {"orange", "red", "yellow"}) {
        family(block.name, "cherry", std::string(colour) + "_poplar");
      }
    } else {
      family(block.name, "cherry", "poplar");
    }
  }
  // Sulfur and cinnabar are stone sets like tuff: the stone, its polished and chiseled forms and
  // bricks, each with stairs, slab and wall where tuff has them (tuff's chiseled bricks have no
  // sulfur or cinnabar twin).
  for (const char* stone : {"sulfur", "cinnabar"}) {
    for (const char* base : {"tuff", "polished_tuff", "tuff_brick"}) {
      for (const char* suffix : {"_stairs", "_slab", "_wall"}) {
        family("minecraft:" + std::string(base) + suffix, "tuff", stone);
      }
    }
    for (const char* block : {"tuff", "polished_tuff", "chiseled_tuff", "tuff_bricks"}) {
      family("minecraft:" + std::string(block), "tuff", stone);
    }
  }
  family("minecraft:pointed_dripstone", "pointed_dripstone", "sulfur_spike");
  family("minecraft:bush", "bush", "red_shrub");

  // The straw bed has the states of the beds; its Bedrock block is a block of its own, facing by
  // "minecraft:cardinal_direction" where the coloured bed has "direction".
  AuthoredBlock straw;
  straw.name = "minecraft:straw_bed";
  straw.statesFrom = "minecraft:white_bed";
  straw.bedrock = [](const StateProperties& state) {
    return formatState("minecraft:straw_bed", {{"head_piece_bit", bit(state, "part", "head")},
                                               {"minecraft:cardinal_direction", state.at("facing")},
                                               {"occupied_bit", state.at("occupied")}});
  };
  out.push_back(std::move(straw));

  // Potent sulfur is a full block with the five phases of "potent_sulfur_state"; a freshly placed
  // one is dry.
  AuthoredBlock potent;
  potent.name = "minecraft:potent_sulfur";
  potent.properties = {
      {"potent_sulfur_state", {"dry", "wet", "dormant", "erupting", "continuous"}}};
  potent.defaults = {{"potent_sulfur_state", "dry"}};
  potent.shapeFrom = "minecraft:stone";
  out.push_back(std::move(potent));

  // The shelf mushroom hangs on the side of a block, turned by "facing" as the game's side-mounted
  // blocks are. Bedrock also counts two growth stages, which no Java property of the data names;
  // the Java block is the first stage. It has no full face and no collision worth recording.
  AuthoredBlock mushroom;
  mushroom.name = "minecraft:shelf_mushroom";
  mushroom.properties = {{"facing", {"north", "south", "west", "east"}}};
  mushroom.defaults = {{"facing", "north"}};
  mushroom.bedrock = [](const StateProperties& state) {
    return formatState("minecraft:shelf_mushroom",
                       {{"growth", "0"}, {"minecraft:cardinal_direction", state.at("facing")}});
  };
  out.push_back(std::move(mushroom));
  return out;
}

// The Java state text as the Java-to-Bedrock map keys it ("name[]" without properties).
std::string mapKey(const std::string& state) {
  return state.find('[') == std::string::npos ? state + "[]" : state;
}

void addModels(Sources& sources, const AuthoredBlock& authored) {
  const auto source = shortName(authored.statesFrom);
  if (authored.familyWord.empty() || !sources.blockStates.contains(source)) return;
  const auto& from = authored.familyWord;
  const auto& to = authored.ownWord;
  sources.blockStates[shortName(authored.name)] =
      renamedJSON(sources.blockStates.at(source), from, to);
  // The models the family block's definition names, with their parents, copied under the new
  // names where the name holds the family word; shared models stay shared.
  std::function<void(const nlohmann::json&)> copyModels = [&](const nlohmann::json& value) {
    if (value.is_object() || value.is_array()) {
      for (const auto& element : value) copyModels(element);
      return;
    }
    if (!value.is_string()) return;
    const auto key = modelKey(value.get<std::string>());
    if (key.find(from) == std::string::npos || !sources.models.contains(key)) return;
    const auto copy = replaced(key, from, to);
    if (sources.models.contains(copy)) return;
    const auto& model = sources.models.at(key);
    sources.models[copy] = renamedJSON(model, from, to);
    if (model.contains("parent")) copyModels(model.at("parent"));
  };
  copyModels(sources.blockStates.at(source));
}

}  // namespace

void addAuthoredBlocks(Sources& sources) {
  auto& java = sources.java;
  // Java block names of the package's Java-to-Bedrock map.
  std::map<std::string, std::set<std::string>> mapStates;
  for (const auto& [key, value] : sources.javaToBedrock.items()) {
    mapStates[stateName(key)].insert(key);
  }
  nlohmann::json record = nlohmann::json::object();
  for (const auto& authored : authoredBlocks(java)) {
    if (java.find(authored.name)) {
      throw GeneratorError("the Java data now holds " + authored.name +
                           "; take it out of the authored blocks");
    }
    JavaBlock block;
    const JavaBlock* family = nullptr;
    if (!authored.statesFrom.empty()) {
      family = java.find(authored.statesFrom);
      if (!family) throw GeneratorError("no family block " + authored.statesFrom);
      block = *family;
      block.name = authored.name;
    } else {
      block.name = authored.name;
      block.properties = authored.properties;
      for (const auto& property : block.properties) block.stateCount *= property.values.size();
      block.defaultIndex = block.indexOf(authored.defaults);
      if (const auto* shape = java.find(authored.shapeFrom)) {
        block.collision.assign(block.stateCount, shape->collision.at(shape->defaultIndex));
      }
    }

    // The package's map may already know the block (from a newer Java release): then its Java
    // states must be exactly those taken from the family.
    std::string pairing = "package map";
    std::set<std::string> states;
    for (std::size_t i = 0; i < block.stateCount; ++i) states.insert(mapKey(block.stateText(i)));
    if (const auto known = mapStates.find(block.name); known != mapStates.end()) {
      if (known->second != states) {
        throw GeneratorError("the Java states of " + block.name +
                             " differ from the package's Java-to-Bedrock map");
      }
    } else {
      pairing = authored.bedrock ? "authored" : "family";
      for (std::size_t i = 0; i < block.stateCount; ++i) {
        const auto properties = block.propertiesOf(i);
        std::string bedrock;
        if (authored.bedrock) {
          bedrock = authored.bedrock(properties);
        } else {
          const auto templateKey = mapKey(formatState(family->name, properties));
          const auto mapped = sources.javaToBedrock.find(templateKey);
          if (mapped == sources.javaToBedrock.end()) {
            throw GeneratorError("no Bedrock pairing of " + templateKey);
          }
          const auto templateBedrock = mapped->get<std::string>();
          bedrock = replaced(templateBedrock, authored.familyWord, authored.ownWord);
          // The family block's reading, renamed, is the reading of the new Bedrock state.
          const auto back = sources.bedrockToJava.find(templateBedrock);
          if (bedrock != templateBedrock && back != sources.bedrockToJava.end() &&
              stateName(back->get<std::string>()) == family->name &&
              !sources.bedrockToJava.contains(bedrock)) {
            sources.bedrockToJava[bedrock] =
                replaced(back->get<std::string>(), authored.familyWord, authored.ownWord);
          }
        }
        sources.javaToBedrock[mapKey(block.stateText(i))] = bedrock;
      }
    }
    addModels(sources, authored);
    record[block.name] = {
        {"statesFrom", authored.statesFrom.empty() ? nlohmann::json(nullptr)
                                                   : nlohmann::json(authored.statesFrom)},
        {"bedrockPairing", pairing}};
    java.byName[block.name] = java.blocks.size();
    java.blocks.push_back(std::move(block));
  }
  sources.authoredBlocks = record;
}

}  // namespace Tessaria::Resources
