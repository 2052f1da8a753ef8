// The shipped palette and the family rules agree on the growing plants: every palette row of kelp,
// twisting and weeping vines and cave vines pairs its Java state with the Bedrock state, water
// flag and reversibility that the rules give, and a reversible row is what its Bedrock state
// reads back as.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bedrock/bedrock_family_rules.hpp"
#include "bedrock/bedrock_state_map.hpp"

namespace Tessaria {
namespace {

constexpr std::array<std::string_view, 4> plantHeads{"minecraft:kelp", "minecraft:twisting_vines",
                                                     "minecraft:weeping_vines",
                                                     "minecraft:cave_vines"};

bool isGrowingPlant(std::string_view java) {
  const std::string name = canonicalBlockName(java);
  for (std::string_view head : plantHeads) {
    if (name == head || name == std::string(head) + "_plant") return true;
  }
  return false;
}

std::optional<BedrockStateMap::Entry> ruleFor(std::string_view java, const BedrockTextSet& native) {
  const std::string name = canonicalBlockName(java);
  if (name == "minecraft:cave_vines" || name == "minecraft:cave_vines_plant") {
    return bedrockCaveVinesState(java, std::nullopt, native);
  }
  return bedrockColumnPlantState(java, name.substr(0, name.find("_plant")), std::nullopt, native);
}

TEST(BedrockPlantTable, ShippedRowsAgreeWithTheFamilyRules) {
  const char* resources = std::getenv("TESSARIA_RESOURCES");
  if (resources == nullptr || !std::filesystem::exists(std::filesystem::path(resources) /
                                                       "Core/Blocks/bedrock_tables_1_26_50.json")) {
    GTEST_SKIP() << "no shipped Bedrock tables in the resources";
  }
  const BedrockStateMap* map = BedrockStateMap::shared();
  ASSERT_NE(map, nullptr);

  std::size_t rows = 0;
  std::size_t reversible = 0;
  for (const auto& [java, entry] : map->forward) {
    // Rows the map's rules add carry "preview_" keys; only the palette's own rows are asked.
    if (java.find("preview_") != std::string::npos) continue;
    if (!isGrowingPlant(java)) continue;
    const auto rule = ruleFor(java, map->nativeStates);
    ASSERT_TRUE(rule) << java << " has no Bedrock state by the rules";
    ++rows;
    EXPECT_EQ(entry.native, rule->native) << java;
    EXPECT_EQ(entry.water, rule->water) << java;
    EXPECT_EQ(entry.reversible, rule->reversible) << java;
    EXPECT_TRUE(entry.exportable) << java;
    if (rule->reversible) {
      ++reversible;
      const auto& readings = rule->water ? map->wet : map->dry;
      const auto reading = readings.find(rule->native.raw());
      ASSERT_NE(reading, readings.end()) << java;
      EXPECT_EQ(reading->second.raw(), java);
    }
  }
  // Kelp and the two vines with 26 ages and a body each, cave vines with 26 ages and a body, each
  // with and without berries.
  EXPECT_EQ(rows, 3 * (26u + 1u) + 2 * (26u + 1u));
  EXPECT_EQ(rows - reversible, 4u);  // the bodies that share the head's state of age 0

  // The age-0 Bedrock heads read back as the Java heads, never as the bodies.
  const std::array<std::pair<std::string_view, std::string_view>, 4> heads{{
      {"minecraft:kelp[kelp_age=0]", "minecraft:kelp[age=0]"},
      {"minecraft:twisting_vines[twisting_vines_age=0]", "minecraft:twisting_vines[age=0]"},
      {"minecraft:weeping_vines[weeping_vines_age=0]", "minecraft:weeping_vines[age=0]"},
      {"minecraft:cave_vines[growing_plant_age=0]", "minecraft:cave_vines[age=0,berries=false]"},
  }};
  for (const auto& [bedrock, java] : heads) {
    const auto& readings = bedrock.starts_with("minecraft:kelp") ? map->wet : map->dry;
    const auto reading = readings.find(bedrock);
    ASSERT_NE(reading, readings.end()) << bedrock;
    EXPECT_EQ(reading->second.raw(), java);
  }
}

}  // namespace
}  // namespace Tessaria
