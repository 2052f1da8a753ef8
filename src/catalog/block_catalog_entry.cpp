/*
 * Decodes the catalog, tag and German name tables from JSON into typed maps, and lists where those
 * files may lie. The small helpers check types strictly and throw on a mismatch. The loaders all
 * go through loadFirst, which turns such an error into an empty optional, so one bad value
 * discards its whole table instead of leaving a partly filled one.
 */
#include "catalog/block_catalog_entry.hpp"

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "java/block_tables.hpp"
#include "platform/files.hpp"
#include "platform/resources.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

// A missing key gives no value, while a value of another type is an error. This keeps "not stated"
// apart from false in the entry.
std::optional<bool> optionalBool(const json& object, std::string_view key) {
  const json* value = optionalMember(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) throw JSONDecodingError(key);
  return value->get<bool>();
}

std::optional<std::string> optionalString(const json& object, std::string_view key) {
  const json* value = optionalMember(object, key);
  if (value == nullptr) return std::nullopt;
  return stringValue(*value, key);
}

// The key only labels the error. A single element that is not a string fails the whole list.
std::vector<std::string> stringList(const json& value, std::string_view key) {
  if (!value.is_array()) throw JSONDecodingError(key);
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const json& element : value) list.push_back(stringValue(element, key));
  return list;
}

std::optional<std::vector<std::string>> optionalStringList(const json& object,
                                                           std::string_view key) {
  const json* value = optionalMember(object, key);
  if (value == nullptr) return std::nullopt;
  return stringList(*value, key);
}

// Value must be named by the caller, as it cannot be deduced, while the decoder's type is. The
// decoder receives the member's value without its name, and an exception from it abandons the map
// built so far.
template <typename Value, typename Decode>
std::map<std::string, Value, std::less<>> objectOf(const json& value, std::string_view key,
                                                   Decode decode) {
  if (!value.is_object()) throw JSONDecodingError(key);
  std::map<std::string, Value, std::less<>> result;
  for (const auto& [name, member] : value.items()) result.emplace(name, decode(member));
  return result;
}

template <typename Result, typename Decode>
std::optional<Result> loadFirst(const std::vector<std::filesystem::path>& candidates,
                                Decode decode) {
  // Only the front candidate is ever read. If it is missing or broken, the later ones are not
  // tried.
  if (candidates.empty()) return std::nullopt;
  try {
    // Reading, parsing and decoding share one try block, so callers cannot tell a missing file
    // from a malformed one.
    return decode(parseBlockTableJSON(readFileBytes(candidates.front(), maxBlockTableBytes)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

BlockCatalogEntry blockCatalogEntryFromJson(const json& value) {
  if (!value.is_object()) throw JSONDecodingError("block_catalog");
  BlockCatalogEntry entry;
  // The colour as a whole may be absent, but once present it needs its four components. Their
  // range is not checked here; BlockCatalog::averageColor clamps them when it scales.
  if (const json* color = optionalMember(value, "avgColor")) {
    if (!color->is_object()) throw JSONDecodingError("avgColor");
    entry.avgColor = BlockCatalogEntry::RGBA{requireInt64(*color, "r"), requireInt64(*color, "g"),
                                             requireInt64(*color, "b"), requireInt64(*color, "a")};
  }
  entry.transparentOrCutout = optionalBool(value, "transparentOrCutout");
  entry.tinted = optionalBool(value, "tinted");
  entry.cubeAll = optionalBool(value, "cubeAll");
  entry.cubeish = optionalBool(value, "cubeish");
  entry.tessariaCubeTexture = optionalString(value, "tessariaCubeTexture");
  if (const json* faces = optionalMember(value, "tessariaFaceTextures")) {
    entry.tessariaFaceTextures = objectOf<std::string>(
        *faces, "tessariaFaceTextures",
        [](const json& name) { return stringValue(name, "tessariaFaceTextures"); });
  }
  entry.texturesForColor = optionalStringList(value, "texturesForColor");
  entry.texturePathsForColor = optionalStringList(value, "texturePathsForColor");
  entry.blockstateFile = optionalString(value, "blockstateFile");
  return entry;
}

BlockCatalogEntries blockCatalogFromJson(const json& value) {
  // An empty JSON object gives an empty catalog, not a failed load.
  return objectOf<BlockCatalogEntry>(value, "block_catalog", blockCatalogEntryFromJson);
}

// "tags" is required and "blockTags" is optional. Names and ids are passed on untrimmed; loadTags
// in the catalog cleans them.
BlockTagsFile blockTagsFileFromJson(const json& value) {
  BlockTagsFile file;
  const auto lists = [](std::string_view key) {
    // The inner function keeps its own copy of the view, which points to a string literal, so it
    // stays valid after lists returns.
    return [key](const json& member) { return stringList(member, key); };
  };
  for (auto& [tag, ids] :
       objectOf<std::vector<std::string>>(requireMember(value, "tags"), "tags", lists("tags"))) {
    file.tags.emplace(tag, std::move(ids));
  }
  if (const json* blockTags = optionalMember(value, "blockTags")) {
    // Created before the loop so that an empty "blockTags" object counts as present with no
    // blocks.
    file.blockTags.emplace();
    for (auto& [id, tags] :
         objectOf<std::vector<std::string>>(*blockTags, "blockTags", lists("blockTags"))) {
      file.blockTags->emplace(id, std::move(tags));
    }
  }
  return file;
}

// The order of the resulting list matters, because loadFirst looks at nothing but its front.
std::vector<std::filesystem::path> blockCatalogCandidates() {
  return resourceCandidates(
      "block_catalog", "json",
      {"Core/Blocks/block_catalog", "Blocks/block_catalog", "Core/Blocks", ""});
}

std::vector<std::filesystem::path> blockTagsCandidates() {
  return resourceCandidates("block_tags", "json", {"Core/Blocks", "Blocks", ""});
}

std::vector<std::filesystem::path> germanBlockNamesCandidates() {
  return resourceCandidates("block_names_de", "json", {""});
}

std::optional<BlockCatalogEntries> loadBlockCatalog(
    const std::vector<std::filesystem::path>& candidates) {
  return loadFirst<BlockCatalogEntries>(candidates, blockCatalogFromJson);
}

std::optional<BlockTagsFile> loadBlockTags(const std::vector<std::filesystem::path>& candidates) {
  return loadFirst<BlockTagsFile>(candidates, blockTagsFileFromJson);
}

// One name that is not a string discards the table. BlockCatalog::load then falls back to an empty
// one, and the German list shows the English names.
std::optional<std::map<std::string, std::string, std::less<>>> loadGermanBlockNames(
    const std::vector<std::filesystem::path>& candidates) {
  return loadFirst<std::map<std::string, std::string, std::less<>>>(
      candidates, [](const json& value) {
        return objectOf<std::string>(value, "block_names_de", [](const json& name) {
          return stringValue(name, "block_names_de");
        });
      });
}

}  // namespace Tessaria
