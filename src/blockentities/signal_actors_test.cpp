/*
 * Exercises the conversions of comparators and daylight detectors: Java block and entity to actor,
 * actor to and from a Bedrock compound, Bedrock state to preview text, Java block to state-map
 * entry, and actor to and from stored JSON. Refusals are checked by the key they carry, while a
 * Bedrock compound that does not read must give an empty optional instead. Most inputs are built
 * in place; only the state-map test depends on shared data, and it skips itself when that data is
 * not loaded.
 */
#include "blockentities/signal_actors.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/family_json.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria {
namespace {

using TestingSupport::bedrockEntityCompound;
using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::javaEntity;
using TestingSupport::javaEntityCompound;
using TestingSupport::refusesWith;
using Actor = BedrockSignalActor;

// The one key expected of a refusal from fromJava, blockEntityCompound and bedrockSignalActorState
// alike, so a refusal raised under another key fails the check.
constexpr std::string_view signTextKey = "worldError.bedrock.signalActor";

TEST(SignalActors, FromJava) {
  const std::string comparator = "minecraft:comparator";
  const auto signal = [](std::int32_t value) {
    return javaEntity(
        javaEntityCompound("minecraft:comparator", {{"OutputSignal", JavaNBT::ofInt(value)}}));
  };
  // One row of the table. An empty `actor` means that fromJava must refuse the input, not that it
  // returns nothing.
  struct Case {
    std::string block;
    std::optional<MinecraftBlockEntityData> entity;
    std::optional<Actor> actor;
  };
  // The property must be the exact decimal text of 0 to 15: "07" and "+7" are refused although
  // both could be read as 7, and 15 passes where 16 does not. The unknown marker is refused even
  // when it says false. Property and entity have to agree, so 4 beside a stored 5 is refused,
  // while a stored 5 alone gives 5. An empty "components" is tolerated, and an entity without
  // "OutputSignal" counts as signal 0.
  const Case cases[] = {
      {"minecraft:comparator[preview_bedrock_comparator_output=15]", std::nullopt,
       Actor::comparator(15)},
      {"minecraft:comparator[preview_bedrock_comparator_output=16]", std::nullopt, std::nullopt},
      {"minecraft:comparator[preview_bedrock_comparator_output=-1]", std::nullopt, std::nullopt},
      {"minecraft:comparator[preview_bedrock_comparator_output=07]", std::nullopt, std::nullopt},
      {"minecraft:comparator[preview_bedrock_comparator_output=+7]", std::nullopt, std::nullopt},
      {"minecraft:comparator[preview_bedrock_comparator_output=x]", std::nullopt, std::nullopt},
      {"minecraft:daylight_detector[preview_bedrock_comparator_output=3]", std::nullopt,
       std::nullopt},
      {"minecraft:daylight_detector", std::nullopt, Actor::daylight()},
      {"minecraft:comparator[preview_bedrock_signal_actor_unknown=false]", std::nullopt,
       std::nullopt},
      {"minecraft:repeater", std::nullopt, std::nullopt},
      {"minecraft:comparator[preview_bedrock_comparator_output=4]", signal(5), std::nullopt},
      {comparator, signal(5), Actor::comparator(5)},
      {comparator, signal(16), std::nullopt},
      {comparator,
       javaEntity(javaEntityCompound("minecraft:comparator",
                                     {{"components", compoundValue({{"a", JavaNBT::ofByte(1)}})}})),
       std::nullopt},
      {comparator,
       javaEntity(javaEntityCompound("minecraft:comparator", {{"components", compoundValue({})}})),
       Actor::comparator(0)},
      {"minecraft:daylight_detector",
       javaEntity(javaEntityCompound("minecraft:daylight_detector",
                                     {{"OutputSignal", JavaNBT::ofInt(1)}})),
       std::nullopt},
      {comparator, javaEntity(javaEntityCompound("minecraft:comparator"), 2), std::nullopt},
  };
  // The block text is streamed into each check so that a failure names its row; rows sharing a
  // block differ only in their entity.
  for (const Case& c : cases) {
    if (c.actor) {
      EXPECT_EQ(Actor::fromJava(c.block, c.entity), *c.actor) << c.block;
    } else {
      EXPECT_TRUE(refusesWith([&] { Actor::fromJava(c.block, c.entity); }, signTextKey)) << c.block;
    }
  }
}

TEST(SignalActors, BedrockCompounds) {
  const std::string unpowered = "minecraft:unpowered_comparator";
  // Out of range on the reading side gives none rather than a throw, because fromBedrockCompound
  // reports unreadable data through its optional.
  EXPECT_EQ(
      Actor::fromBedrockCompound(
          bedrockEntityCompound("Comparator", {{"OutputSignal", JavaNBT::ofInt(16)}}), unpowered),
      std::nullopt);
  EXPECT_EQ(
      Actor::fromBedrockCompound(
          bedrockEntityCompound("Comparator", {{"OutputSignal", JavaNBT::ofInt(0)}}), unpowered),
      Actor::comparator(0));
  // Bedrock compounds get no default: a missing "OutputSignal" is unreadable here, while the Java
  // direction takes it as 0.
  EXPECT_FALSE(Actor::fromBedrockCompound(bedrockEntityCompound("Comparator"), unpowered));
  // A detector compound has no signal, so the extra key makes it unreadable even with the value 0.
  EXPECT_FALSE(Actor::fromBedrockCompound(
      bedrockEntityCompound("DaylightDetector", {{"OutputSignal", JavaNBT::ofInt(0)}}),
      "minecraft:daylight_detector"));
  // The inverted detector gives the same actor as the plain one, since inversion belongs to the
  // block name and not to the entity.
  EXPECT_EQ(Actor::fromBedrockCompound(bedrockEntityCompound("DaylightDetector"),
                                       "minecraft:daylight_detector_inverted"),
            Actor::daylight());
  EXPECT_TRUE(refusesWith(
      [] {
        Actor::daylight().blockEntityCompound({0, 0, 0}, "minecraft:powered_comparator");
      },
      signTextKey));
  // The comparator factory stores 16 without a check; the range is enforced when the compound is
  // written.
  EXPECT_TRUE(refusesWith(
      [] {
        Actor::comparator(16).blockEntityCompound({0, 0, 0}, "minecraft:powered_comparator");
      },
      signTextKey));
  const JavaNBTCompound written = Actor::comparator(3).blockEntityCompound({1, 2, 3}, unpowered);
  EXPECT_TRUE(sameEncodedCompound(written, compoundOf({{"id", JavaNBT::ofString("Comparator")},
                                                       {"x", JavaNBT::ofInt(1)},
                                                       {"y", JavaNBT::ofInt(2)},
                                                       {"z", JavaNBT::ofInt(3)},
                                                       {"isMovable", JavaNBT::ofByte(1)},
                                                       {"OutputSignal", JavaNBT::ofInt(3)}})));
  // Reading back what was written shows that the position and "isMovable" keys do not count as
  // foreign data.
  EXPECT_EQ(Actor::fromBedrockCompound(written, unpowered), Actor::comparator(3));
}

TEST(SignalActors, Previews) {
  // The name says powered but the lit bit is false. "powered" follows the bit, and the disagreeing
  // name is kept in preview_bedrock_comparator_id so that it is not lost. With no actor given, the
  // unknown marker stands in for the output.
  EXPECT_EQ(previewSignalActorBlock("minecraft:powered_comparator[output_lit_bit=false]", false,
                                    std::nullopt),
            "minecraft:comparator[mode=compare,powered=false,preview_bedrock_comparator_id="
            "minecraft:powered_"
            "comparator,preview_bedrock_signal_actor_unknown=true]");
  // Here name and lit bit agree, so no id property appears. The output of 4 comes from the actor,
  // the other properties from the state.
  EXPECT_EQ(
      previewSignalActorBlock("minecraft:unpowered_comparator[minecraft:cardinal_direction=east,"
                              "output_lit_bit=false,output_subtract_bit=true]",
                              false, Actor::comparator(4)),
      "minecraft:comparator[facing=east,mode=subtract,powered=false,preview_bedrock_comparator_"
      "output=4]");
  // The block name supplies inverted=true, redstone_signal=3 becomes power=3, and the water
  // property comes from the `waterlogged` argument.
  EXPECT_EQ(previewSignalActorBlock("minecraft:daylight_detector_inverted[redstone_signal=3]", true,
                                    Actor::daylight()),
            "minecraft:daylight_detector[inverted=true,power=3,preview_bedrock_water=true]");
}

TEST(SignalActors, BedrockStates) {
  const BedrockStateMap* map = BedrockStateMap::shared();
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  // Both pointers are dereferenced below, so the test has to stop here when either is null.
  if (map == nullptr || registry == nullptr)
    GTEST_SKIP() << "the state map or the registry is not there";
  const std::string java = "minecraft:comparator[facing=north,mode=compare,powered=false]";
  // The normalized text is the key into the forward rows. The block text passed beside it may
  // carry preview properties that this key leaves out.
  const std::string normalized = registry->normalizedState(java);
  const BedrockStateMap::Entry plain =
      bedrockSignalActorState(java, normalized, map->variants, map->forward);
  // Without a preview id the forward row's own Bedrock block is kept unchanged.
  EXPECT_EQ(plain.native, map->forward.at(normalized).native);
  EXPECT_FALSE(plain.reversible);
  EXPECT_TRUE(plain.exportable);
  // The same normalized key as before is used, so the new name and the water flag can only come
  // from the preview properties.
  const BedrockStateMap::Entry renamed = bedrockSignalActorState(
      "minecraft:comparator[facing=north,mode=compare,powered=false,preview_bedrock_comparator_id="
      "minecraft:"
      "powered_comparator,preview_bedrock_water=true]",
      normalized, map->variants, map->forward);
  EXPECT_EQ(canonicalBlockName(renamed.native.raw()), "minecraft:powered_comparator");
  EXPECT_TRUE(renamed.water);
  EXPECT_TRUE(refusesWith(
      [&] {
        bedrockSignalActorState(
            "minecraft:comparator[preview_bedrock_comparator_id=minecraft:stone]", normalized,
            map->variants, map->forward);
      },
      signTextKey));
  EXPECT_TRUE(refusesWith(
      [&] {
        bedrockSignalActorState("minecraft:comparator[preview_bedrock_water=maybe]", normalized,
                                map->variants, map->forward);
      },
      signTextKey));
  // The block itself is acceptable here; the refusal comes from a normalized state that does not
  // lead to a comparator row.
  EXPECT_TRUE(refusesWith(
      [&] { bedrockSignalActorState(java, "minecraft:stone", map->variants, map->forward); },
      signTextKey));
}

TEST(SignalActors, StoredForm) {
  EXPECT_EQ(toJson(Actor::comparator(7)), (nlohmann::json{{"comparator", {{"_0", 7}}}}));
  EXPECT_EQ(toJson(Actor::daylight()), (nlohmann::json{{"daylight", nlohmann::json::object()}}));
  EXPECT_EQ(bedrockSignalActorFromJson(toJson(Actor::comparator(7))), Actor::comparator(7));
  EXPECT_EQ(bedrockSignalActorFromJson(toJson(Actor::daylight())), Actor::daylight());
  // An object must hold exactly one known case: an unknown name and two cases at once both fail
  // with the case count error.
  EXPECT_THROW(bedrockSignalActorFromJson(nlohmann::json{{"other", 1}}), CaseCountDecodingError);
  EXPECT_THROW(bedrockSignalActorFromJson(nlohmann::json{{"comparator", {{"_0", 1}}},
                                                         {"daylight", nlohmann::json::object()}}),
               CaseCountDecodingError);
  // The case is recognised but its payload has the wrong type, which is a different error from a
  // wrong case count.
  EXPECT_THROW(bedrockSignalActorFromJson(nlohmann::json{{"comparator", {{"_0", "x"}}}}),
               JSONDecodingError);
  // The kind takes part in the hash: a detector hashes as 1, while a comparator starts from 0 and
  // mixes its signal in, so signal 0 does not fall together with the detector.
  EXPECT_NE(std::hash<Actor>{}(Actor::comparator(0)), std::hash<Actor>{}(Actor::daylight()));
}

}  // namespace
}  // namespace Tessaria
