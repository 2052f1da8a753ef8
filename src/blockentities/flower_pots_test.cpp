/*
 * Checks the flower pot conversions against one another: a Java pot name becomes a pot value, the
 * value becomes a Bedrock compound, and that compound with its block state becomes a preview name
 * again. Mismatches are mostly made by changing one entry of a compound that is known to match, so
 * a failure points at that entry. The plant test skips itself when the shared state map or the
 * registry is null.
 */
#include "blockentities/flower_pots.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/blockentities_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundValue;
using TestingSupport::refusesWith;
using TestingSupport::withEntry;

constexpr std::string_view signTextKey = "worldError.bedrock.flowerPot";

// The default compound stands for an empty pot; entries in extra are how the tests below add or
// replace a single value.
JavaNBTCompound potCompound(TestingSupport::Entries extra = {}) {
  return TestingSupport::bedrockEntityCompound("FlowerPot", extra);
}

TEST(FlowerPots, NamesAndStates) {
  EXPECT_TRUE(isFlowerPotBlock("minecraft:flower_pot"));
  EXPECT_TRUE(isFlowerPotBlock("minecraft:potted_cactus"));
  EXPECT_FALSE(isFlowerPotBlock("flower_pot"));
  // An empty pot is a value of its own, whereas a potted name without a known plant gives no value
  // at all.
  EXPECT_EQ(BedrockFlowerPot::fromJava("minecraft:flower_pot"), BedrockFlowerPot{});
  EXPECT_FALSE(BedrockFlowerPot::fromJava("minecraft:potted_nothing"));

  // A case without a bedrock text expects a refusal. The update bit follows hasPlant unless the
  // state overrides it, and an override other than true or false, such as "yes", is refused, as is
  // a state marked unknown.
  struct Case {
    const char* state;
    bool hasPlant;
    std::optional<std::string> bedrock;
  };
  const Case cases[] = {
      {"minecraft:flower_pot", false, "minecraft:flower_pot[update_bit=false]"},
      {"minecraft:potted_cactus", true, "minecraft:flower_pot[update_bit=true]"},
      {"minecraft:potted_cactus[preview_bedrock_pot_update=false]", true,
       "minecraft:flower_pot[update_bit=false]"},
      {"minecraft:potted_cactus[preview_bedrock_pot_update=yes]", true, std::nullopt},
      {"minecraft:potted_cactus[preview_bedrock_pot_unknown=false]", true, std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.bedrock) {
      EXPECT_EQ(bedrockFlowerPotState(c.state, c.hasPlant), *c.bedrock) << c.state;
    } else {
      EXPECT_TRUE(refusesWith([&] { bedrockFlowerPotState(c.state, c.hasPlant); }, signTextKey))
          << c.state;
    }
  }
}

TEST(FlowerPots, PlantTable) {
  const BedrockStateMap* map = BedrockStateMap::shared();
  // Both pointers are dereferenced below, so this check has to come first.
  if (map == nullptr || MinecraftJavaStateRegistry::current() == nullptr) {
    GTEST_SKIP() << "the state map or the registry is not there";
  }
  EXPECT_GT(pottedPlantTable().size(), 20U);
  const std::optional<BedrockFlowerPot> azalea =
      BedrockFlowerPot::fromJava("minecraft:potted_azalea_bush");
  ASSERT_TRUE(azalea);
  ASSERT_TRUE(azalea->plant);
  // The forward map is looked up by normalized state, so the bare block name has to go through the
  // registry before at().
  const std::string azaleaDefault =
      MinecraftJavaStateRegistry::current()->normalizedState("minecraft:azalea");
  EXPECT_EQ(azalea->plant->raw(), map->forward.at(azaleaDefault).native.raw());

  // A planted pot written and read back is known; a changed plant state is not.
  const BedrockFlowerPot cactus = *BedrockFlowerPot::fromJava("minecraft:potted_cactus");
  const JavaNBTCompound written = cactus.blockEntityCompound({1, 2, 3});
  EXPECT_TRUE(cactus.matchesCompound(written));
  EXPECT_EQ(previewFlowerPotBlock(written, "minecraft:flower_pot[update_bit=true]"),
            "minecraft:potted_cactus");
  JavaNBTCompound plant = TestingSupport::childCompound(written, "PlantBlock");
  // Rebuilds the whole pot with one entry of its plant changed; written itself stays as it was for
  // the next check.
  const auto plantWith = [&](std::string_view key, std::optional<JavaNBT> value) {
    return withEntry(written, "PlantBlock", JavaNBT::ofCompound(withEntry(plant, key, value)));
  };
  EXPECT_FALSE(cactus.matchesCompound(plantWith("extra", JavaNBT::ofInt(0))));
  EXPECT_FALSE(cactus.matchesCompound(plantWith("version", JavaNBT::ofInt(0))));
  EXPECT_FALSE(cactus.matchesCompound(plantWith("name", JavaNBT::ofString("minecraft:dirt"))));
  JavaNBTCompound states = TestingSupport::childCompound(plant, "states");
  // An empty compound has no first entry to take a name from. Otherwise the first state is used,
  // whatever it is called.
  if (!states.empty()) {
    const std::string key(states.begin()->name);
    EXPECT_FALSE(cactus.matchesCompound(
        plantWith("states", JavaNBT::ofCompound(withEntry(states, key, JavaNBT::ofString("x"))))));
  }
  // An unrecognised plant falls back to the empty pot's name with the unknown marker. The set
  // update bit is spelled out too, since an empty pot normally has it false.
  EXPECT_EQ(
      previewFlowerPotBlock(
          withEntry(written, "PlantBlock",
                    compoundValue({{"name", JavaNBT::ofString("minecraft:no_plant")}})),
          "minecraft:flower_pot[update_bit=true]"),
      "minecraft:flower_pot[preview_bedrock_pot_unknown=true,preview_bedrock_pot_update=true]");
}

TEST(FlowerPots, EmptyPotCompounds) {
  const BedrockFlowerPot empty;
  const JavaNBTCompound written = empty.blockEntityCompound({1, 2, 3});
  // An empty pot writes no "PlantBlock"; even an empty one added to the compound breaks the match
  // below.
  EXPECT_EQ(written.size(), 5U);
  EXPECT_TRUE(empty.matchesCompound(written));
  EXPECT_TRUE(empty.matchesCompound(potCompound()));
  EXPECT_FALSE(empty.matchesCompound(potCompound({{"PlantBlock", compoundValue({})}})));
  EXPECT_FALSE(empty.matchesCompound(potCompound({{"BlockEntityVersion", JavaNBT::ofInt(1)}})));
  EXPECT_FALSE(empty.matchesCompound(potCompound({{"isMovable", JavaNBT::ofByte(0)}})));
  // The id differs only in the case of one letter, which is enough to fail.
  EXPECT_FALSE(empty.matchesCompound(potCompound({{"id", JavaNBT::ofString("Flowerpot")}})));
  // matchesCompound is given no position to compare with, yet a coordinate held as a long does not
  // match.
  EXPECT_FALSE(empty.matchesCompound(withEntry(potCompound(), "y", JavaNBT::ofLong(0))));

  EXPECT_EQ(
      previewFlowerPotState("minecraft:flower_pot", "minecraft:flower_pot[update_bit=false]", true),
      "minecraft:flower_pot");
  // Only an update bit that differs from the pot's usual one shows up in the preview, so false
  // above leaves the plain name.
  EXPECT_EQ(
      previewFlowerPotState("minecraft:flower_pot", "minecraft:flower_pot[update_bit=true]", true),
      "minecraft:flower_pot[preview_bedrock_pot_update=true]");
  EXPECT_EQ(previewFlowerPotBlock(potCompound(), "minecraft:flower_pot[update_bit=false]"),
            "minecraft:flower_pot");
  EXPECT_EQ(previewFlowerPotBlock(potCompound({{"Extra", JavaNBT::ofInt(1)}}),
                                  "minecraft:flower_pot[update_bit=false]"),
            "minecraft:flower_pot[preview_bedrock_pot_unknown=true]");

  const BedrockFlowerPot planted{BlockID("minecraft:cactus[age=0]")};
  EXPECT_EQ(bedrockFlowerPotFromJson(toJson(planted)), planted);
  EXPECT_EQ(bedrockFlowerPotFromJson(toJson(empty)), empty);
  // Equal pots must hash alike, including one rebuilt from its stored form.
  EXPECT_EQ(std::hash<BedrockFlowerPot>{}(planted),
            std::hash<BedrockFlowerPot>{}(bedrockFlowerPotFromJson(toJson(planted))));
}

}  // namespace
}  // namespace Tessaria
