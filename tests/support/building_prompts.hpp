// Ten building prompts in English and German for the planner's end-to-end test, its snapshots and
// its benchmark, and the catalog tag resolver the generator's tests compile with.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "catalog/block_catalog.hpp"
#include "generator/building_compiler.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria::TestingSupport {

struct BuildingPrompt {
  const char* name;  // file-name friendly
  const char* prompt;
};

inline const std::array<BuildingPrompt, 10>& buildingPrompts() {
  static const std::array<BuildingPrompt, 10> prompts{{
      {"stone_house_tower", "A two-storey stone house with a tower and a garden"},
      {"modern_townhouse", "Baue ein modernes Haus mit 3 Etagen in U-Form."},
      {"hospital_wings", "Build a hospital with 7 floors and wings."},
      {"church_tower", "Baue eine Kirche mit Kirchenschiff und Turm."},
      {"smithy", "Kleine Schmiede mit Werkstatt und Rauch aus dem Schornstein"},
      {"courtyard_flat", "Ein großes Haus mit Innenhof und Flachdach"},
      {"crooked_harbor", "A crooked wooden cottage at the harbor"},
      {"round_dome", "Runder Turm mit Kuppel, 5 Etagen"},
      {"factory_shed", "Industrial factory hall with a shed roof"},
      {"cozy_balcony", "Gemütliches Holzhaus mit Balkon, zwei Etagen"},
  }};
  return prompts;
}

// The catalog's members of a tag, each id without a namespace given "minecraft:".
inline TagResolver catalogTagResolver() {
  return [](const std::string& tag) {
    std::vector<BlockID> ids;
    const auto& tags = TestingSupport::testCatalog().tagToBlockIDs();
    if (const auto found = tags.find(tag); found != tags.end()) {
      for (const std::string& id : found->second)
        ids.emplace_back(id.find(':') == std::string::npos ? "minecraft:" + id : id);
    }
    return ids;
  };
}

}  // namespace Tessaria::TestingSupport
