#include "export/datapack_files.hpp"

#include <nlohmann/json.hpp>
#include <set>

#include "core/utf8.hpp"
#include "nbt/java_nbt.hpp"

namespace tessaria::McFunctionExporter {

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

}  // namespace tessaria::McFunctionExporter
