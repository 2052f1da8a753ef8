/*
 * Feeds literal Bedrock state strings to the state writer and the block-entity gate and checks
 * what comes back. The first three tests cover the writer: they read the returned compound through
 * childCompound, or expect the malformed error through isMalformed when a key or value does not
 * fit. The last test runs the gate over a table of states and expected answers. The tests share no
 * state of their own, but the results depend on the schema and the connection tables.
 */
#include "blockentities/block_state_compound.hpp"

#include <gtest/gtest.h>

#include "bedrock/bedrock_connection_tables.hpp"
#include "blockentities/blockentities_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::childCompound;
using TestingSupport::isMalformed;

TEST(BedrockBlockStateCompound, NameStatesAndVersion) {
  // The name without its namespace has to give the same compound, with the prefix filled in.
  for (const char* stone : {"minecraft:stone", "stone"}) {
    const JavaNBTCompound compound = bedrockBlockStateCompound(stone);
    EXPECT_EQ(compound.size(), 3U);
    EXPECT_EQ(compound.stringValue("name"), "minecraft:stone");
    EXPECT_TRUE(childCompound(compound, "states").empty());
    EXPECT_EQ(compound.intValue("version"), 18168865);
  }
  // The version's four bytes, most significant first.
  EXPECT_EQ(bedrockBlockStateVersion, (1 << 24) | (21 << 16) | (60 << 8) | 33);

  const JavaNBTCompound lectern = bedrockBlockStateCompound(
      "minecraft:lectern[powered_bit=false,minecraft:cardinal_direction=west]");
  // The reference points into lectern, so that compound has to stay a named local for as long as
  // states is read.
  const JavaNBTCompound& states = childCompound(lectern, "states");
  EXPECT_EQ(states.size(), 2U);
  // A bool key is stored as a byte, so false comes back as 0 and not as text.
  EXPECT_EQ(states.find("powered_bit")->byteValue(), 0);
  EXPECT_EQ(states.stringValue("minecraft:cardinal_direction"), "west");
}

TEST(BedrockBlockStateCompound, ValueTyping) {
  struct Case {
    const char* state;
    std::optional<std::int64_t> integer;  // the typed value of the one property; none: refused
  };
  // The integer rows sit on both sides of the 32-bit limit: -2147483648 is accepted and 2147483648
  // refused. A sign is allowed, a space or a fraction is not, and a bool takes only the lower-case
  // words.
  const Case cases[] = {
      {"minecraft:water[liquid_depth=+5]", 5},
      {"minecraft:water[liquid_depth=-0]", 0},
      {"minecraft:water[liquid_depth=-2147483648]", -2147483647LL - 1},
      {"minecraft:water[liquid_depth=5.0]", {}},
      {"minecraft:water[liquid_depth=2147483648]", {}},
      {"minecraft:water[liquid_depth= 5]", {}},
      {"minecraft:hopper[toggle_bit=true]", 1},
      {"minecraft:hopper[toggle_bit=false]", 0},
      {"minecraft:hopper[toggle_bit=True]", {}},
      {"minecraft:hopper[toggle_bit=1]", {}},
      {"minecraft:stone[no_such_key_anywhere=1]", {}},
  };
  for (const Case& c : cases) {
    if (!c.integer) {
      EXPECT_TRUE(isMalformed([&] { bedrockBlockStateCompound(c.state); })) << c.state;
      continue;
    }
    const JavaNBTCompound compound = bedrockBlockStateCompound(c.state);
    const JavaNBTCompound& states = childCompound(compound, "states");
    // Asserted, not just expected, because the next line dereferences begin(), which an empty
    // compound does not have.
    ASSERT_EQ(states.size(), 1U) << c.state;
    // integerValue reads bytes and ints alike here, so this check proves the number and not which
    // of the two tags holds it.
    EXPECT_EQ(states.begin()->value.integerValue(), c.integer) << c.state;
  }
  // An empty value is no property at all in the state grammar.
  EXPECT_TRUE(
      childCompound(bedrockBlockStateCompound("minecraft:water[liquid_depth=]"), "states").empty());
  // One unknown key refuses the whole state.
  EXPECT_TRUE(isMalformed(
      [] { bedrockBlockStateCompound("minecraft:hopper[facing_direction=0,toggle=false]"); }));
}

TEST(BedrockBlockStateCompound, ConnectionBlocks) {
  const ConnectionTable* wire = connectionTable("minecraft:redstone_wire");
  // A missing table has to end the test here, since the next line reads through the pointer.
  ASSERT_NE(wire, nullptr);
  // Taking the first key of the reverse map gives a state the table surely knows, without tying
  // the test to one wire shape.
  const std::string& known = wire->reverse.begin()->first;
  const JavaNBTCompound compound = bedrockBlockStateCompound(known);
  const JavaNBTCompound& states = childCompound(compound, "states");
  // Tag 3 is an NBT int and tag 8 a string: the signal is a number while the east connection is
  // text.
  EXPECT_EQ(states.find("redstone_signal")->tagID(), 3) << known;
  EXPECT_EQ(states.find("redstone_east")->tagID(), 8) << known;

  EXPECT_EQ(
      childCompound(bedrockBlockStateCompound("minecraft:fire[age=7]"), "states").intValue("age"),
      7);
  EXPECT_TRUE(childCompound(bedrockBlockStateCompound("minecraft:chorus_plant"), "states").empty());
  EXPECT_TRUE(isMalformed([] { bedrockBlockStateCompound("minecraft:fire[age=16]"); }));
  // Unlike plain stone, a fire state without its namespace is refused: it has to match a state the
  // tables know.
  EXPECT_TRUE(isMalformed([] { bedrockBlockStateCompound("fire[age=3]"); }));
  EXPECT_TRUE(isMalformed(
      [] { bedrockBlockStateCompound("minecraft:redstone_wire[redstone_signal=3,x=1]"); }));
}

TEST(BedrockStateProperties, EntityBlockStates) {
  // Many rows differ from a neighbour in one detail, so a failure points at one rule. A lectern
  // fails with a property too many or too few, while a hopper may carry an unknown one:
  // facing_direction=0,anything=else passes. Numeric limits are tried at the edge, such as
  // honey_level 5 on a beehive against 6 on a bee nest. The name has to be in full, so jukebox
  // fails, and so does an empty bracket pair.
  const std::pair<const char*, bool> cases[] = {
      {"minecraft:lectern[minecraft:cardinal_direction=west,powered_bit=false]", true},
      {"minecraft:lectern[minecraft:cardinal_direction=west,powered_bit=false,extra=1]", false},
      {"minecraft:lectern[minecraft:cardinal_direction=west]", false},
      {"minecraft:hopper[facing_direction=1,toggle_bit=false]", false},
      {"minecraft:hopper[facing_direction=0,toggle_bit=true]", true},
      {"minecraft:hopper[facing_direction=0,anything=else]", true},
      {"minecraft:furnace[minecraft:cardinal_direction=up]", true},
      {"minecraft:dropper", true},
      {"minecraft:stone", false},
      {"minecraft:vault[minecraft:cardinal_direction=north,ominous=false,vault_state=active]",
       false},
      {"minecraft:vault[minecraft:cardinal_direction=north,ominous=false,vault_state=inactive]",
       true},
      {"minecraft:lime_shulker_box", true},
      {"minecraft:undyed_shulker_box", true},
      {"minecraft:lime_shulker_box[facing_direction=1]", false},
      {"minecraft:shulker_box", false},
      {"minecraft:jukebox", true},
      {"jukebox", false},
      {"minecraft:jukebox[]", false},
      {"minecraft:chest[minecraft:cardinal_direction=south]", true},
      {"minecraft:waxed_copper_chest[minecraft:cardinal_direction=up]", false},
      {"minecraft:chest[minecraft:cardinal_direction=south,facing_direction=3]", false},
      {"minecraft:birch_shelf[minecraft:cardinal_direction=east,powered_bit=true,"
       "powered_shelf_type=3]",
       true},
      {"minecraft:birch_shelf[minecraft:cardinal_direction=east,powered_bit=true,"
       "powered_shelf_type=4]",
       false},
      {"minecraft:crafter[crafting=false,orientation=up_east,triggered_bit=true]", true},
      {"minecraft:crafter[crafting=true,orientation=up_east,triggered_bit=true]", false},
      {"minecraft:crafter[crafting=false,orientation=sideways,triggered_bit=true]", false},
      {"minecraft:structure_block[structure_block_type=corner]", true},
      {"minecraft:structure_block[structure_block_type=invalid]", false},
      {"minecraft:command_block[conditional_bit=false,facing_direction=2]", true},
      {"minecraft:jigsaw[facing_direction=5,rotation=3]", true},
      {"minecraft:jigsaw[facing_direction=5,rotation=4]", false},
      {"minecraft:trial_spawner[ominous=true,trial_spawner_state=0]", true},
      {"minecraft:trial_spawner[ominous=true,trial_spawner_state=1]", false},
      {"minecraft:sticky_piston[facing_direction=5]", true},
      {"minecraft:potent_sulfur[potent_sulfur_state=erupting]", true},
      {"minecraft:potent_sulfur[potent_sulfur_state=boiling]", false},
      {"minecraft:creaking_heart[creaking_heart_state=awake,natural=true,pillar_axis=y]", true},
      {"minecraft:suspicious_sand[brushed_progress=1,hanging=false]", false},
      {"minecraft:soul_campfire[extinguished=true,minecraft:cardinal_direction=east]", true},
      {"minecraft:beehive[direction=3,honey_level=5]", true},
      {"minecraft:bee_nest[direction=3,honey_level=6]", false},
      {"minecraft:barrel[facing_direction=1,open_bit=false,other=1]", true},
      {"minecraft:barrel[facing_direction=1]", false},
      {"minecraft:chiseled_bookshelf[books_stored=0,direction=2]", true},
      {"minecraft:chiseled_bookshelf[books_stored=1,direction=2]", false},
      {"minecraft:brewing_stand[brewing_stand_slot_a_bit=false,brewing_stand_slot_b_bit=false,"
       "brewing_stand_slot_c_bit=false]",
       true},
      {"minecraft:brewing_stand[brewing_stand_slot_a_bit=false,brewing_stand_slot_b_bit=true,"
       "brewing_stand_slot_c_bit=false]",
       false},
      {"minecraft:decorated_pot[direction=3]", true},
      {"minecraft:mob_spawner", true},
  };
  for (const auto& [state, passes] : cases)
    EXPECT_EQ(bedrockStateProperties(state), passes) << state;
}

}  // namespace
}  // namespace Tessaria
