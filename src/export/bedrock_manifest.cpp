/*
 * Builds a behaviour pack's manifest and the two UUIDs inside it. The header UUID is settled first
 * because the module UUID is computed from it; both then go into the JSON and into the returned
 * struct. A usable given header therefore fixes both values, while without one each call draws a
 * new header.
 */
#include "export/bedrock_manifest.hpp"

#include <nlohmann/json.hpp>

#include "core/random_uuid.hpp"
#include "core/utf8.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria::ModelExportService {
namespace {

// Plain ASCII ranges keep the result independent of the locale.
bool isHexDigit(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<std::string> canonicalUUID(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // These positions separate groups of 8, 4, 4, 4 and 12 digits. Only the form is checked, not
    // the version or variant digits.
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? out[i] != '-' : !isHexDigit(out[i])) return std::nullopt;
    if (out[i] >= 'A' && out[i] <= 'F') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

std::string freshUUID() {
  // Expects 32 digits without hyphens; the last group takes whatever follows the first 20.
  const std::string hex = randomUUIDHex();
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string derivedModuleUUID(std::string_view headerUUID) {
  std::string text(headerUUID);
  // A header starting with "3f" gives a module starting with "af", and one starting with "a1"
  // gives "b1".
  if (const auto first = text.find_first_not_of('-'); first != std::string::npos) {
    text[first] = text[first] == 'a' ? 'b' : 'a';
  }
  // Text that is no UUID gets a random result, so repeatability holds just for valid headers.
  if (auto parsed = canonicalUUID(text)) return *parsed;
  return freshUUID();
}

BehaviorPackManifest makeBehaviorPackManifest(std::string_view name, std::string_view description,
                                              const std::optional<std::string>& headerUUID) {
  // Checked up front because dump() throws the JSON library's own exception on invalid UTF-8.
  if (!isValidUTF8(name) || !isValidUTF8(description)) throw MinecraftNBTError::malformed();
  BehaviorPackManifest manifest;
  // A given UUID that does not parse raises no error and is treated like a missing one.
  std::optional<std::string> given = headerUUID ? canonicalUUID(*headerUUID) : std::nullopt;
  manifest.headerUUID = given ? *given : freshUUID();
  manifest.moduleUUID = derivedModuleUUID(manifest.headerUUID);
  const nlohmann::json version = manifest.version;
  // The default json object sorts its keys, so the order of entries here does not affect the file.
  // The explicit array keeps "modules" a list although it has one element.
  const nlohmann::json file{
      {"format_version", 2},
      {"header",
       {{"name", std::string(name)},
        {"description", std::string(description)},
        {"uuid", manifest.headerUUID},
        {"version", version},
        {"min_engine_version", {1, 26, 50}}}},
      {"modules",
       nlohmann::json::array({{{"type", "data"}, {"uuid", manifest.moduleUUID}, {"version", version}}})}};
  manifest.data = file.dump(2);
  return manifest;
}

}  // namespace Tessaria::ModelExportService
