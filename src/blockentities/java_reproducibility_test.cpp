/*
 * Checks the reproducibility decision through tables of block string, entity compound and expected
 * answer. Entities start either from the registry default or from a bare compound with an id, and
 * one entry is then changed so that a row shows the effect of that entry. The tests follow the
 * branches of the dispatcher: refusals, comparison with defaults, vaults, key lists and
 * containers, with thrown errors last. Most expectations of true depend on a registry of the same
 * data version as the entity.
 */
#include "blockentities/java_reproducibility.hpp"

#include <gtest/gtest.h>

#include "blockentities/blockentities_test_support.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::javaEntity;
using TestingSupport::javaEntityCompound;
using TestingSupport::withEntry;

// The 26.3 registry's default entity of a block, as the check reads it.
JavaNBTCompound registryDefault(std::string_view name) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  // Returns an empty compound instead of failing, so a missing registry shows up in the
  // expectations of the calling test.
  if (registry == nullptr) return {};
  // Throws for a block the registry does not have, so names that may be absent must be looked up
  // first.
  const auto& entry = registry->blocks.at(std::string(name));
  return blockEntityRootCompound({registry->dataVersion, *entry.defaultBlockEntityNBT, 0});
}

// The element tag is a parameter because an empty list can be written with either the end tag or
// the compound tag, and the rules treat the two differently in places.
JavaNBT emptyList(NBTTag tag) { return JavaNBT::ofList(tag, {}); }

// Stands for any non-empty list of compounds; the hive test also uses it as its list of bees.
JavaNBT oneItem() {
  return JavaNBT::ofList(NBTTag::compound,
                         {compoundValue({{"id", JavaNBT::ofString("minecraft:stone")},
                                         {"count", JavaNBT::ofInt(1)}})});
}

// One table row; the first field is printed when the expectation fails and does not affect the
// check.
struct Case {
  const char* what;
  std::string block;
  JavaNBTCompound compound;
  bool reproducible;
};

// Uses a non-fatal expectation, so one wrong row does not hide the results of the rows after it.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(isReproducibleJavaBlockEntity(javaEntity(c.compound), c.block), c.reproducible)
        << c.what;
  }
}

TEST(JavaReproducibility, FalseForPistonsAndBlocksWithoutKind) {
  // Stops this test alone when no registry is loaded; the other tests are not skipped by it.
  ASSERT_NE(MinecraftJavaStateRegistry::current(), nullptr);
  // The compounds have plausible ids, so the refusal comes from the block name and not from a
  // mismatch in the data. The undyed name is not among the known shulker boxes and is refused
  // although its entity id is valid.
  runCases({
      {"a piston", "minecraft:piston", javaEntityCompound("minecraft:piston"), false},
      {"a sticky piston", "minecraft:sticky_piston", javaEntityCompound("minecraft:piston"), false},
      {"a cauldron", "minecraft:cauldron", javaEntityCompound("minecraft:cauldron"), false},
      {"a lodestone", "minecraft:lodestone", javaEntityCompound("minecraft:lodestone"), false},
      {"an undyed shulker box", "minecraft:undyed_shulker_box",
       javaEntityCompound("minecraft:shulker_box"), false},
      {"a sign", "minecraft:oak_sign", javaEntityCompound("minecraft:sign"), false},
  });
}

TEST(JavaReproducibility, DefaultComparison) {
  // The defaults come from the registry instead of being written out here, so each row differs
  // from a known match by the change it names.
  const JavaNBTCompound spawner = registryDefault("minecraft:spawner");
  const JavaNBTCompound structure = registryDefault("minecraft:structure_block");
  const JavaNBTCompound lectern = registryDefault("minecraft:lectern");
  // The load row passes unchanged because the registry default already holds "LOAD", the value
  // that the rule derives from mode=load. For mode=save the entity must say "SAVE", and lower case
  // fails since the comparison is exact. The book and record rows keep the default compound, which
  // shows that the block state alone refuses them. Empty components fail on the lectern because
  // its default has none.
  runCases({
      {"the spawner default", "minecraft:spawner", spawner, true},
      {"empty potentials of compounds", "minecraft:spawner",
       withEntry(spawner, "SpawnPotentials", emptyList(NBTTag::compound)), true},
      {"another delay", "minecraft:spawner", withEntry(spawner, "Delay", JavaNBT::ofShort(5)),
       false},
      {"a load structure block", "minecraft:structure_block[mode=load]", structure, true},
      {"a save structure block", "minecraft:structure_block[mode=save]",
       withEntry(structure, "mode", JavaNBT::ofString("SAVE")), true},
      {"save mode in lower case", "minecraft:structure_block[mode=save]",
       withEntry(structure, "mode", JavaNBT::ofString("save")), false},
      {"the Bedrock mode marker",
       "minecraft:structure_block[mode=load,preview_bedrock_structure_mode=data]", structure,
       false},
      {"a lectern", "minecraft:lectern[has_book=false]", lectern, true},
      {"a lectern with a book", "minecraft:lectern[has_book=true]", lectern, false},
      {"components the default lacks", "minecraft:lectern",
       withEntry(lectern, "components", compoundValue({})), false},
      {"a lectern with a book key", "minecraft:lectern",
       withEntry(lectern, "Book", compoundValue({{"id", JavaNBT::ofString("minecraft:book")}})),
       false},
      {"a jukebox with a record", "minecraft:jukebox[has_record=true]",
       registryDefault("minecraft:jukebox"), false},
  });
}

TEST(JavaReproducibility, RegistryDefaultsOfTheDefaultComparison) {
  // Crafters and decorated pots are judged by their conversions and not by comparison, but their
  // defaults must be accepted just the same.
  for (const char* name : {"minecraft:command_block", "minecraft:chain_command_block",
                           "minecraft:trial_spawner", "minecraft:jigsaw", "minecraft:potent_sulfur",
                           "minecraft:jukebox", "minecraft:crafter", "minecraft:decorated_pot"}) {
    const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
    ASSERT_NE(registry, nullptr);
    // Skips blocks that the loaded registry lacks, for which the lookup in registryDefault would
    // throw.
    if (!registry->blocks.contains(name)) continue;
    EXPECT_TRUE(isReproducibleJavaBlockEntity(javaEntity(registryDefault(name)), name)) << name;
  }
  // A single altered entry is enough to fail, since command blocks need equality with the default.
  const JavaNBTCompound command = registryDefault("minecraft:command_block");
  EXPECT_FALSE(isReproducibleJavaBlockEntity(
      javaEntity(withEntry(command, "Command", JavaNBT::ofString("say hi"))),
      "minecraft:command_block"));
  // The pot's own conversion decides, and its refusal passes on.
  EXPECT_THROW(
      isReproducibleJavaBlockEntity(
          javaEntity(javaEntityCompound("minecraft:decorated_pot", {{"item", compoundValue({})}})),
          "minecraft:decorated_pot"),
      MinecraftNBTError);
}

TEST(JavaReproducibility, Vaults) {
  // Builds the config of a plain vault with a variable key count; 1 is the standard value, so 2
  // isolates that number.
  const auto config = [](std::int32_t count) {
    return compoundValue(
        {{"key_item", compoundValue({{"count", JavaNBT::ofInt(count)},
                                     {"id", JavaNBT::ofString("minecraft:trial_key")}})},
         {"loot_table", JavaNBT::ofString("minecraft:chests/trial_chambers/reward")}});
  };
  const JavaNBTCompound vault = javaEntityCompound("minecraft:vault");
  // A missing config passes for a plain vault and fails for an ominous one, which has a different
  // key and loot table. The active vault is refused on its state before its compound is examined.
  // The player data row fails although the compound is empty, because the mere presence of the key
  // counts. Rows without properties rely on normalisation to make the vault inactive and plain.
  runCases({
      {"plain without config", "minecraft:vault[ominous=false]", vault, true},
      {"ominous without config", "minecraft:vault[ominous=true]", vault, false},
      {"an active vault", "minecraft:vault[vault_state=active]", vault, false},
      {"the standard config", "minecraft:vault", withEntry(vault, "config", config(1)), true},
      {"two keys", "minecraft:vault", withEntry(vault, "config", config(2)), false},
      {"the plain config on an ominous vault", "minecraft:vault[ominous=true]",
       withEntry(vault, "config", config(1)), false},
      {"player data", "minecraft:vault", withEntry(vault, "server_data", compoundValue({})), false},
  });
  // Calls the vault check directly, where the entity id is tested before any other entry.
  EXPECT_FALSE(isReproducibleJavaVault(javaEntityCompound("minecraft:chest"), false));
}

TEST(JavaReproducibility, KeyListRules) {
  // The same compound serves both campfire blocks, as they share one entity id.
  const JavaNBTCompound campfire = javaEntityCompound("minecraft:campfire");
  // Used for the bee nest too, so the row with a bee fails on its content and not on its id.
  const JavaNBTCompound hive = javaEntityCompound("minecraft:beehive");
  // Extra keys fail here even with an empty or zero value, as the flower position and the lock
  // show. The sculk rows are the exception in this table: they are compared with the registry
  // default, where a bare id passes because missing keys are allowed. The bell and the beacon
  // reach the last rule, which wants the id of the block's own kind and nothing but coordinates
  // beside it.
  runCases({
      {"a campfire", "minecraft:campfire", campfire, true},
      {"four zero times", "minecraft:campfire",
       withEntry(campfire, "CookingTimes", JavaNBT::ofIntArray({0, 0, 0, 0})), true},
      {"three zero times", "minecraft:campfire",
       withEntry(campfire, "CookingTimes", JavaNBT::ofIntArray({0, 0, 0})), false},
      {"a soul campfire with its own id", "minecraft:soul_campfire",
       javaEntityCompound("minecraft:soul_campfire"), false},
      {"a soul campfire", "minecraft:soul_campfire", campfire, true},
      {"a cooking item", "minecraft:campfire", withEntry(campfire, "Items", oneItem()), false},
      {"an empty hive", "minecraft:beehive", withEntry(hive, "bees", emptyList(NBTTag::end)), true},
      {"a hive with a bee", "minecraft:bee_nest", withEntry(hive, "bees", oneItem()), false},
      {"a flower position", "minecraft:beehive",
       withEntry(hive, "flower_pos", JavaNBT::ofIntArray({0, 0, 0})), false},
      {"suspicious sand", "minecraft:suspicious_sand",
       javaEntityCompound("minecraft:brushable_block"), true},
      {"a creaking heart", "minecraft:creaking_heart",
       javaEntityCompound("minecraft:creaking_heart"), true},
      {"a dispenser", "minecraft:dispenser",
       javaEntityCompound("minecraft:dispenser", {{"Items", emptyList(NBTTag::compound)}}), true},
      {"a dispenser with an item", "minecraft:dropper",
       javaEntityCompound("minecraft:dropper", {{"Items", oneItem()}}), false},
      {"a dropper with a lock", "minecraft:dropper",
       javaEntityCompound("minecraft:dropper", {{"lock", compoundValue({})}}), false},
      {"a resting sculk sensor", "minecraft:sculk_sensor",
       javaEntityCompound("minecraft:sculk_sensor"), true},
      {"a sculk sensor with a listener", "minecraft:sculk_sensor",
       javaEntityCompound("minecraft:sculk_sensor", {{"listener", compoundValue({})}}), false},
      {"a bell", "minecraft:bell", javaEntityCompound("minecraft:bell"), true},
      {"a bell with a name", "minecraft:bell",
       javaEntityCompound("minecraft:bell", {{"CustomName", JavaNBT::ofString("x")}}), false},
      {"a beacon with the wrong id", "minecraft:beacon", javaEntityCompound("minecraft:bell"),
       false},
  });
  // Rule H does not need the registry.
  EXPECT_TRUE(isReproducibleJavaBlockEntity(javaEntity(javaEntityCompound("minecraft:bell"), 12),
                                            "minecraft:bell"));
  // The campfire compound that passed in the table fails here, because 12 is not the registry's
  // data version.
  EXPECT_FALSE(isReproducibleJavaBlockEntity(javaEntity(campfire, 12), "minecraft:campfire"));
}

TEST(JavaReproducibility, ContainersAgainstTheRegistryDefault) {
  // Has an empty item list, which is dropped before the comparison; what remains needs to agree
  // with the default but not to be complete.
  const JavaNBTCompound furnace =
      javaEntityCompound("minecraft:furnace", {{"Items", emptyList(NBTTag::compound)}});
  const JavaNBTCompound chest = javaEntityCompound("minecraft:chest");
  const JavaNBTCompound hopper = javaEntityCompound("minecraft:hopper");
  // The three hopper rows belong together: 0 is dropped as ready, -1 equals the default, and 5 is
  // neither. The chest with an empty end list passes because the list is removed before element
  // tags could be compared. The loot table fails as a key that the chest default lacks. The
  // bookshelf's slot of -1 is one the conversion accepts, after which the key is ignored.
  runCases({
      {"a cold furnace", "minecraft:furnace[lit=false]", furnace, true},
      {"a lit furnace", "minecraft:furnace[lit=true]", furnace, false},
      {"burning time", "minecraft:furnace",
       withEntry(furnace, "lit_time_remaining", JavaNBT::ofShort(5)), false},
      {"the furnace default", "minecraft:furnace", registryDefault("minecraft:furnace"), true},
      {"a chest with an item", "minecraft:chest", withEntry(chest, "Items", oneItem()), false},
      {"a chest with an empty end list", "minecraft:chest",
       withEntry(chest, "Items", emptyList(NBTTag::end)), true},
      {"a chest with a loot table", "minecraft:chest",
       withEntry(chest, "LootTable", JavaNBT::ofString("minecraft:chests/x")), false},
      {"a chest of another id", "minecraft:chest", javaEntityCompound("minecraft:barrel"), false},
      {"a hopper cooling down 0", "minecraft:hopper",
       withEntry(hopper, "TransferCooldown", JavaNBT::ofInt(0)), true},
      {"a hopper cooling down 5", "minecraft:hopper",
       withEntry(hopper, "TransferCooldown", JavaNBT::ofInt(5)), false},
      {"a hopper at the default -1", "minecraft:hopper",
       withEntry(hopper, "TransferCooldown", JavaNBT::ofInt(-1)), true},
      {"a shulker box", "minecraft:red_shulker_box", javaEntityCompound("minecraft:shulker_box"),
       true},
      {"a bookshelf", "minecraft:chiseled_bookshelf",
       javaEntityCompound("minecraft:chiseled_bookshelf",
                          {{"last_interacted_slot", JavaNBT::ofInt(-1)}}),
       true},
  });
  // Another data version fails every rule that needs the registry.
  EXPECT_FALSE(isReproducibleJavaBlockEntity(javaEntity(chest, 12), "minecraft:chest"));
}

TEST(JavaReproducibility, ErrorsPassOn) {
  // The version is the current one, so the unreadable bytes are the sole cause of the error.
  MinecraftBlockEntityData broken{TestingSupport::currentDataVersion(), "not nbt", 0};
  EXPECT_THROW(isReproducibleJavaBlockEntity(broken, "minecraft:chest"), MinecraftNBTError);
  // A coordinate of the wrong type is expected to throw, whereas removeIntCoordinates by itself
  // would merely answer false; the record is refused before that step is reached.
  EXPECT_THROW(
      isReproducibleJavaBlockEntity(
          javaEntity(javaEntityCompound("minecraft:lectern", {{"x", JavaNBT::ofShort(1)}})),
          "minecraft:lectern"),
      MinecraftNBTError);
  // The unknown mode is rejected while the state is normalised, so the caller gets an error and
  // not a false answer. The expected type is the general one, unlike the NBT errors above.
  EXPECT_THROW(
      isReproducibleJavaBlockEntity(javaEntity(javaEntityCompound("minecraft:structure_block")),
                                    "minecraft:structure_block[mode=sideways]"),
      Error);
}

}  // namespace
}  // namespace Tessaria
