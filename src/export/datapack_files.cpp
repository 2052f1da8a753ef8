/*
 * Builds the text of a data pack's side files and of the functions that spread a large model over
 * several ticks. Everything is returned as strings or pairs of path and bytes; nothing is written
 * to disk. The ticked functions share no state but the tags on marker entities, so the order of
 * the commands within a step is what keeps parallel runs apart.
 */
#include "export/datapack_files.hpp"

#include <nlohmann/json.hpp>
#include <set>

#include "core/utf8.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria::McFunctionExporter {

const std::string& targetVersionLabel() {
  // Built once, so the returned reference stays valid. The numbers 121 and 0 stand again in
  // packMcmeta and must change together with these.
  static const std::string label =
      "Java 26.3 (data pack " + std::to_string(121) + "." + std::to_string(0) + ")";
  return label;
}

std::string packMcmeta(std::string_view description) {
  // Checked first because dump would otherwise throw the JSON library's own exception for such
  // text.
  if (!isValidUTF8(description)) throw MinecraftNBTError::malformed();
  const nlohmann::json pack{{"pack",
                             {{"description", std::string(description)},
                              {"min_format", {121, 0}},
                              {"max_format", {121, 0}}}}};
  return pack.dump(2);
}

PackFile frameSupportTagFile(std::string_view name, const BlockTableSet& blocks) {
  // The set sorts and drops duplicates, so the names added below land in their place and appear
  // once.
  std::set<std::string> values(blocks.begin(), blocks.end());
  if (name != "frame_support") {
    values.insert("minecraft:repeater");
    values.insert("minecraft:comparator");
  }
  nlohmann::json file{{"values", nlohmann::json::array()}};
  for (const std::string& value : values) file["values"].push_back(value);
  return {"data/tessaria/tags/block/" + std::string(name) + ".json",
          file.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::vector<PackFile> frameSupportTags() {
  const std::optional<BlockTableSet>& blocks = frameSupportBlocks();
  if (!blocks) throw MinecraftNBTError::unsupportedLocalized("export.frameSupportsMissing");
  return {frameSupportTagFile("frame_support", *blocks),
          frameSupportTagFile("frame_support_wall", *blocks)};
}

TickedParts partsOneATick(std::string_view tag, std::size_t parts,
                          const std::function<std::string(std::size_t)>& partFunction,
                          const std::function<std::string(std::size_t)>& stepFunction) {
  const std::string base(tag);
  // "+" is no character of a function name, so these tags never meet another model's.
  const auto atStep = [&](std::size_t part) { return base + "+" + std::to_string(part); };
  const std::string now = base + "+now";
  const auto markers = [](const std::string& withTag) {
    return "@e[type=minecraft:marker,tag=" + withTag + "]";
  };
  const auto schedule = [&](std::size_t part) {
    // "append" keeps a call of the same function that is already pending; replacing it would drop
    // another run's step.
    return "schedule function " + stepFunction(part) + " 1t append\n";
  };
  TickedParts result;
  result.build =
      "# The parts run one a tick; keep the area loaded until the last one has run. Each run builds\n"
      "# at its own marker, so runs started while another one builds are built whole as well.\n";
  result.build += "summon minecraft:marker ~ ~ ~ {Tags:[\"" + base + "\",\"" + atStep(2) + "\"]}\n";
  result.build += "function " + partFunction(1) + "\n";
  result.build += schedule(2);
  for (std::size_t part = 2; part <= parts; ++part) {
    // One marker a call (each call has its own command budget): the marker that takes the "now"
    // tag is the one whose part runs; a marker left at this step calls the step again.
    std::string step = "tag @e[type=minecraft:marker,tag=" + atStep(part) + ",limit=1] add " + now + "\n";
    // Removed before the part runs, so the check at the end of the step finds only other markers.
    step += "tag " + markers(now) + " remove " + atStep(part) + "\n";
    step += "execute as " + markers(now) + " at @s run function " + partFunction(part) + "\n";
    if (part < parts) {
      step += "tag " + markers(now) + " add " + atStep(part + 1) + "\n";
      // Needs the "now" tag, which is therefore removed only afterwards. When no marker was taken,
      // nothing is scheduled.
      step += "execute if entity " + markers(now) + " run " + schedule(part + 1);
      step += "tag " + markers(now) + " remove " + now + "\n";
    } else {
      step += "kill " + markers(now) + "\n";
    }
    step += "execute if entity " + markers(atStep(part)) + " run " + schedule(part);
    result.steps.push_back(std::move(step));
  }
  return result;
}

}  // namespace Tessaria::McFunctionExporter
