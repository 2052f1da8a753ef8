#include "export/datapack_files.hpp"

#include <nlohmann/json.hpp>
#include <set>

#include "core/utf8.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria::McFunctionExporter {

const std::string& targetVersionLabel() {
  static const std::string label =
      "Java 26.3 (data pack " + std::to_string(121) + "." + std::to_string(0) + ")";
  return label;
}

std::string packMcmeta(std::string_view description) {
  if (!isValidUTF8(description)) throw MinecraftNBTError::malformed();
  const nlohmann::json pack{{"pack",
                             {{"description", std::string(description)},
                              {"min_format", {121, 0}},
                              {"max_format", {121, 0}}}}};
  return pack.dump(2);
}

PackFile frameSupportTagFile(std::string_view name, const BlockTableSet& blocks) {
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
  const std::string markers = "@e[type=minecraft:marker,tag=" + std::string(tag);
  const std::string marker = markers + "]";
  TickedParts result;
  result.build = "# The parts run one a tick; keep the area loaded until the last one has run.\n";
  result.build += "kill " + marker + "\n";
  result.build += "summon minecraft:marker ~ ~ ~ {Tags:[\"" + std::string(tag) + "\"]}\n";
  result.build += "function " + partFunction(1) + "\n";
  result.build += "schedule function " + stepFunction(2) + " 1t\n";
  for (std::size_t part = 2; part <= parts; ++part) {
    std::string step =
        "execute as " + markers + ",limit=1] at @s run function " + partFunction(part) + "\n";
    step += part < parts ? "schedule function " + stepFunction(part + 1) + " 1t\n"
                         : "kill " + marker + "\n";
    result.steps.push_back(std::move(step));
  }
  return result;
}

}  // namespace Tessaria::McFunctionExporter
