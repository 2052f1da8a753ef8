#include "meshing/shapes/water_shapes.hpp"

#include <gtest/gtest.h>

#include "java/java_state_registry.hpp"

namespace Tessaria {
namespace {

using Shapes::SixteenthBox;
using Shapes::waterloggedShapeBoxes;

TEST(WaterShapes, BuiltInRulesAndTheShippedTable) {
  struct Case {
    std::string_view state;
    std::optional<std::size_t> count;
    std::optional<SixteenthBox> last;
  };
  const std::vector<Case> cases{
      {"minecraft:kelp_plant", 0, std::nullopt},
      {"kelp[age=3]", 0, std::nullopt},
      // Seagrass always stands in water; a waterlogged barrier, unseen, leaves it the whole cell.
      {"minecraft:seagrass", 0, std::nullopt},
      {"minecraft:tall_seagrass[half=upper]", 0, std::nullopt},
      {"minecraft:barrier[waterlogged=true]", 0, std::nullopt},
      {"minecraft:barrier[waterlogged=false]", std::nullopt, std::nullopt},
      {"minecraft:hopper[facing=down,preview_bedrock_water=true]", 7,
       SixteenthBox{6, 0, 6, 10, 4, 10}},
      {"minecraft:hopper[facing=east,preview_bedrock_water=true]", 7,
       SixteenthBox{12, 4, 6, 16, 8, 10}},
      {"minecraft:hopper[facing=up,preview_bedrock_water=true]", 7,
       SixteenthBox{6, 0, 6, 10, 4, 10}},
      {"minecraft:brewing_stand[has_bottle_0=true,preview_bedrock_water=true]", 4,
       SixteenthBox{1, 0, 9, 7, 2, 15}},
      // Without the Bedrock marker a hopper is not in the shipped table and holds no water.
      {"minecraft:hopper[facing=down,waterlogged=true]", std::nullopt, std::nullopt},
      {"minecraft:brewing_stand", std::nullopt, std::nullopt},
      {"minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]",
       std::nullopt, std::nullopt},
      {"minecraft:stone", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto boxes = waterloggedShapeBoxes(c.state);
    ASSERT_EQ(boxes.has_value(), c.count.has_value()) << c.state;
    if (!boxes) continue;
    EXPECT_EQ(boxes->size(), *c.count) << c.state;
    if (c.last) {
      EXPECT_EQ(boxes->back(), *c.last) << c.state;
    }
  }
  const auto hopper = waterloggedShapeBoxes("minecraft:hopper[preview_bedrock_water=true]");
  ASSERT_TRUE(hopper);
  EXPECT_EQ(hopper->front(), (SixteenthBox{0, 10, 0, 16, 11, 16}));

  // A waterlogged stair that gives no facing, half or shape takes the default state's.
  const auto& table = Meshing::waterloggedShapeTable();
  ASSERT_TRUE(table.contains("minecraft:oak_stairs"));
  const auto& straight =
      table.at("minecraft:oak_stairs").states.at("facing=north,half=bottom,shape=straight");
  EXPECT_EQ(waterloggedShapeBoxes("minecraft:oak_stairs[waterlogged=true]"), straight);
  const auto& east =
      table.at("minecraft:oak_stairs").states.at("facing=east,half=top,shape=straight");
  EXPECT_EQ(waterloggedShapeBoxes("oak_stairs[facing=east,half=top,waterlogged=true]"), east);
}

TEST(WaterShapes, MissingKeysComeFromTheRegistryOrGiveNoAnswer) {
  Meshing::WaterloggedShape::Table table;
  table["minecraft:hopper"] = {{"facing", "enabled"},
                               {{"facing=down,enabled=true", {{4, 4, 4, 12, 10, 12}}},
                                {"facing=down,enabled=", {{0, 0, 0, 1, 1, 1}}}}};
  MinecraftJavaStateRegistry registry;
  registry.blocks["minecraft:hopper"].defaultState = "minecraft:hopper[enabled=true,facing=down]";
  struct Case {
    std::string_view state;
    const MinecraftJavaStateRegistry* registry;
    std::optional<std::vector<SixteenthBox>> boxes;
  };
  MinecraftJavaStateRegistry withoutEnabled;
  withoutEnabled.blocks["minecraft:hopper"].defaultState = "minecraft:hopper[facing=down]";
  const MinecraftJavaStateRegistry unknown;
  const std::vector<Case> cases{
      {"minecraft:hopper[waterlogged=true]", &registry,
       std::vector<SixteenthBox>{{4, 4, 4, 12, 10, 12}}},
      {"minecraft:hopper[facing=down,enabled=true]", nullptr,
       std::vector<SixteenthBox>{{4, 4, 4, 12, 10, 12}}},
      // A key neither the state nor the default gives reads as empty text.
      {"minecraft:hopper[facing=down]", &withoutEnabled,
       std::vector<SixteenthBox>{{0, 0, 0, 1, 1, 1}}},
      {"minecraft:hopper[waterlogged=true]", nullptr, std::nullopt},
      {"minecraft:hopper[waterlogged=true]", &unknown, std::nullopt},
      {"minecraft:hopper[facing=east,enabled=true]", &registry, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<SixteenthBox> boxes;
    const bool answered = Shapes::appendWaterloggedShapeBoxes(c.state, "minecraft:hopper", true,
                                                              boxes, table, c.registry);
    EXPECT_EQ(answered, c.boxes.has_value()) << c.state;
    if (c.boxes) {
      EXPECT_EQ(boxes, *c.boxes) << c.state;
    }
  }
  // A block that holds no water gives no answer even when the table knows it.
  std::vector<SixteenthBox> boxes;
  EXPECT_FALSE(Shapes::appendWaterloggedShapeBoxes("minecraft:hopper[facing=down,enabled=true]",
                                                   "minecraft:hopper", false, boxes, table,
                                                   &registry));
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace Tessaria
