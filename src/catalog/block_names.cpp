/*
 * Turns block ids into readable names, and also holds the wood colour table and a filter for
 * repeated texts. When German is asked for, the canonical id is looked up in the German table
 * first, and a miss falls through to a name built from the id's own words. Nothing is kept between
 * calls.
 */
#include "catalog/block_names.hpp"

#include <unordered_set>

#include "catalog/block_catalog_entry.hpp"
#include "core/block_id.hpp"

namespace Tessaria {
namespace {

// The search resumes at the cut, so back-to-back repeats go too. The part must not be empty, or it
// would be found at the same place for ever.
void removeAll(std::string& text, std::string_view part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

char upperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<std::string> englishBlockName(std::string_view id) {
  std::string text(id);
  removeAll(text, "minecraft:");
  if (text.empty()) return std::nullopt;
  std::string name;
  bool wordStart = true;
  for (char c : text) {
    if (c == '_' || c == ' ') {
      wordStart = true;
      continue;
    }
    if (wordStart) {
      // Written only before a later word, so separators at the start, at the end or in a row add
      // no blank: "__a__b" gives "A", then " B".
      if (!name.empty()) name.push_back(' ');
      c = upperASCII(c);
      wordStart = false;
    }
    name.push_back(c);
  }
  return name;
}

std::optional<std::string> blockDisplayName(std::string_view id, std::string_view languageCode,
                                            const GermanBlockNames& germanNames) {
  const std::string canonical = canonicalBlockName(id);
  if (languageCode == "de") {
    if (const auto found = germanNames.find(canonical); found != germanNames.end()) {
      return found->second;
    }
  }
  return englishBlockName(canonical);
}

std::optional<std::array<float, 3>> woodTintMultipliers(std::string_view woodType) {
  struct Tint {
    std::string_view wood;
    std::array<float, 3> factors;
  };
  // Factors may exceed 1, as 2.223670 for the blue of "pale_oak", so a product can leave a colour
  // channel's range.
  static constexpr std::array<Tint, 11> tints{{
      {"spruce", {0.514156f, 0.502395f, 0.494149f}},
      {"poplar", {0.675164f, 0.820994f, 1.311457f}},
      {"birch", {0.865947f, 1.046656f, 1.245667f}},
      {"jungle", {0.721622f, 0.687802f, 0.823581f}},
      {"acacia", {0.757703f, 0.538280f, 0.514738f}},
      {"dark_oak", {0.297669f, 0.257178f, 0.205895f}},
      {"mangrove", {0.527686f, 0.322968f, 0.494149f}},
      {"cherry", {1.019291f, 1.064598f, 1.770700f}},
      {"pale_oak", {1.023802f, 1.297853f, 2.223670f}},
      {"crimson", {0.455524f, 0.287083f, 0.720634f}},
      {"warped", {0.193936f, 0.622012f, 1.019182f}},
  }};
  for (const Tint& tint : tints) {
    if (tint.wood == woodType) return tint.factors;
  }
  return std::nullopt;
}

std::vector<std::string> orderedUnique(const std::vector<std::string>& texts) {
  std::vector<std::string> result;
  // The views point into the input, not into the result, so they stay valid while the result
  // grows.
  std::unordered_set<std::string_view> seen;
  result.reserve(texts.size());
  for (const std::string& text : texts) {
    if (seen.insert(text).second) result.push_back(text);
  }
  return result;
}

}  // namespace Tessaria
