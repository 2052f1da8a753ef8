/*
 * Pins down the exact text and NBT that the hanging sign, item frame and banner helpers must
 * produce, mostly as tables of input and expected output. States are compared as whole strings, so
 * property order, dropped keys and kept spellings all count. The frame tests share one small
 * hand-built catalog and pass it in together with a test registry, so their results do not hang on
 * loaded data. They follow a frame from sprite cell representatives, through the normalised state,
 * to reading and writing its entity compound.
 */
#include "java/frames_and_banners.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "java/java_state_registry.hpp"
#include "java/registry_test_support.hpp"

namespace Tessaria {
namespace {

// The match is exact on the name and then needs either the end of the text or "[". An empty
// property list still counts, while a longer name sharing the prefix ("item_frames",
// "glow_item_frame_x"), a missing namespace, a capital or a leading space is refused.
TEST(FramesAndBannersTest, RecognisesItemFrameStates) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"minecraft:item_frame", true},   {"minecraft:glow_item_frame[facing=up]", true},
      {"minecraft:item_frame[]", true}, {"item_frame[facing=up]", false},
      {"minecraft:item_frames", false}, {"Minecraft:item_frame", false},
      {" minecraft:item_frame", false}, {"minecraft:glow_item_frame_x", false},
  };
  for (const auto& [state, expected] : cases) EXPECT_EQ(isItemFrameState(state), expected) << state;
}

// Both directions are checked on the same pair of strings, so a change to one converter that the
// other does not mirror fails here. The Bedrock text has no waterlogged property, which is why
// previewHangingSignState takes it as a separate argument.
TEST(FramesAndBannersTest, WallHangingSignRoundTrip) {
  // With hanging=false the Java block becomes the wall form, and facing code 5 becomes
  // facing=east. The raw code, angle and attached flag travel along in the preview keys, since
  // facing alone could not restore all three.
  const std::string preview =
      "minecraft:oak_wall_hanging_sign[facing=east,preview_bedrock_hanging_angle=0,"
      "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=5,waterlogged=false]";
  const std::string bedrock =
      "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=5,ground_sign_direction=0,"
      "hanging=false]";
  EXPECT_EQ(bedrockHangingSignState(preview), bedrock);
  EXPECT_EQ(previewHangingSignState(false, bedrock), preview);

  // With hanging=true the name has no "wall" and a rotation replaces facing. As the sign is
  // attached, rotation 7 comes from the ground direction 7; facing code 2 survives only in its
  // preview key.
  const std::string ceiling =
      "minecraft:cherry_hanging_sign[attached=true,preview_bedrock_hanging_angle=7,"
      "preview_bedrock_hanging_attached=true,preview_bedrock_hanging_facing=2,rotation=7,"
      "waterlogged=true]";
  const std::string ceilingBedrock =
      "minecraft:cherry_hanging_sign[attached_bit=true,facing_direction=2,ground_sign_direction=7,"
      "hanging=true]";
  EXPECT_EQ(bedrockHangingSignState(ceiling), ceilingBedrock);
  EXPECT_EQ(previewHangingSignState(true, ceilingBedrock), ceiling);

  // Anything the Bedrock form cannot give back makes the state lossy.
  const std::vector<std::string> lossy{
      "minecraft:oak_wall_hanging_sign[facing=north,preview_bedrock_hanging_angle=0,"
      "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=5,waterlogged=false]",
      "minecraft:oak_wall_hanging_sign[facing=east,lit=true,preview_bedrock_hanging_angle=0,"
      "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=5,waterlogged=false]",
      "minecraft:oak_wall_hanging_sign[facing=east,preview_bedrock_hanging_angle=0,"
      "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=5]",
      "minecraft:oak_wall_hanging_sign[facing=east,preview_bedrock_hanging_angle=0,"
      "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=5,waterlogged=maybe]",
      "minecraft:cherry_hanging_sign[attached=true,preview_bedrock_hanging_angle=7,"
      "preview_bedrock_hanging_attached=true,preview_bedrock_hanging_facing=2,rotation=8,"
      "waterlogged=true]",
      "minecraft:oak_sign[preview_bedrock_hanging_angle=0,preview_bedrock_hanging_attached=false,"
      "preview_bedrock_hanging_facing=5,waterlogged=false]",
  };
  // Each row breaks the round trip in its own way: facing=north against code 5, which gives east;
  // an extra lit property; waterlogged missing; waterlogged neither true nor false; rotation 8
  // against an attached angle of 7; and a sign that is not a hanging one. The preview keys being
  // present is therefore not enough, as the ordinary properties must agree with them.
  for (const std::string& state : lossy)
    EXPECT_EQ(bedrockHangingSignState(state), std::nullopt) << state;
}

TEST(FramesAndBannersTest, PreviewOfBedrockHangingSigns) {
  // The ground direction is fixed at 11, a value absent from the rotation table below, so a
  // rotation taken from the wrong source shows up at once.
  const auto ceiling = [](std::string_view facing, std::string_view attached) {
    return "minecraft:oak_hanging_sign[attached_bit=" + std::string(attached) +
           ",facing_direction=" + std::string(facing) + ",ground_sign_direction=11,hanging=true]";
  };
  // Not attached: the rotation follows the facing code.
  const std::vector<std::pair<std::string, std::string>> rotations{
      {"0", "8"}, {"1", "8"}, {"2", "8"}, {"3", "0"}, {"4", "4"}, {"5", "12"}};
  // Codes 0 and 1 are not horizontal directions but are still accepted, and give the same rotation
  // 8 as code 2. For code 5 the rotation is 12 while the angle key still holds 11, so the unused
  // ground direction is not lost.
  for (const auto& [facing, rotation] : rotations) {
    EXPECT_EQ(previewHangingSignState(false, ceiling(facing, "false")),
              "minecraft:oak_hanging_sign[attached=false,preview_bedrock_hanging_angle=11,"
              "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=" +
                  facing + ",rotation=" + rotation + ",waterlogged=false]")
        << facing;
  }
  // The same facing code 3 that gave rotation 0 above now gives 11, because an attached sign takes
  // its rotation from the ground direction.
  EXPECT_EQ(previewHangingSignState(false, ceiling("3", "true")),
            "minecraft:oak_hanging_sign[attached=true,preview_bedrock_hanging_angle=11,"
            "preview_bedrock_hanging_attached=true,preview_bedrock_hanging_facing=3,rotation=11,"
            "waterlogged=false]");
  // Covers a wall-named block, facing codes outside 0 to 5, empty or space-padded numbers, a flag
  // that is not true or false, a ground direction of 16, and missing properties. No default is
  // filled in: leaving out "hanging" or "ground_sign_direction" refuses the whole state.
  const std::vector<std::string> refused{
      "minecraft:oak_wall_hanging_sign[attached_bit=false,facing_direction=5,ground_sign_direction="
      "0,hanging=false]",
      ceiling("6", "false"),
      ceiling("-1", "false"),
      ceiling("", "false"),
      ceiling(" 5", "false"),
      ceiling("5", "yes"),
      "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=5,ground_sign_direction=16,"
      "hanging=true]",
      "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=5,hanging=true]",
      "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=5,ground_sign_direction=0]",
      "minecraft:oak_hanging_sign",
  };
  for (const std::string& state : refused)
    EXPECT_EQ(previewHangingSignState(false, state), std::nullopt) << state;
  // A sign is accepted with a "+" before its facing code; the text is kept as written.
  EXPECT_EQ(previewHangingSignState(false, ceiling("+4", "false")),
            "minecraft:oak_hanging_sign[attached=false,preview_bedrock_hanging_angle=11,"
            "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=+4,rotation=4,"
            "waterlogged=false]");
}

TEST(FramesAndBannersTest, InvalidItemIDCharacters) {
  // The empty ID gives false because it holds no offending byte, so a false result does not mean
  // that an ID is present. The accented letter is written as two UTF-8 bytes, both outside the
  // allowed set. The trailing newline row shows that the scan covers the last byte too.
  const std::vector<std::pair<std::string, bool>> cases{
      {"minecraft:oak_planks", false}, {"", false},
      {"mod.name:a/b-c", false},       {"Minecraft:stone", true},
      {"minecraft:stone block", true}, {"minecraft:st\xc3\xa9in", true},
      {"minecraft:stone\n", true},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(hasInvalidItemIDCharacter(id), expected) << id;
}

TEST(FramesAndBannersTest, BannerPatternCodes) {
  // Equal sizes matter as well as the number: if two codes shared a name, the map keyed by name
  // would come out smaller.
  EXPECT_EQ(bannerPatternCodes().size(), 42u);
  EXPECT_EQ(bannerPatternCodeByName().size(), 42u);
  for (const auto& [code, name] :
       std::vector<std::pair<std::string, std::string>>{{"moj", "mojang"},
                                                        {"cbo", "curly_border"},
                                                        {"flw", "flow"},
                                                        {"bl", "square_bottom_left"},
                                                        {"rud", "diagonal_right"},
                                                        {"gus", "guster"}}) {
    EXPECT_EQ(bannerPatternCodes().at(code), name);
    EXPECT_EQ(bannerPatternCodeByName().at(name), code);
  }
  EXPECT_FALSE(bannerPatternCodes().contains("b"));
  EXPECT_FALSE(bannerPatternCodeByName().contains("base"));
}

// Several items share a cell on purpose, so that picking a representative has something to decide:
// cells 3, 5, 7 and 9 each hold more than one. The two stairs are also listed as models, which
// sets them apart from flat sprites. "minecraft:diamond" is left out, and later tests rely on that
// for an item unknown to the catalog.
TessariaFrameItemCatalog catalog() {
  TessariaFrameItemCatalog c;
  c.columns = 4;
  c.rows = 4;
  c.sprites = {{"minecraft:stick", 3},      {"minecraft:blaze_rod", 3},    {"minecraft:apple", 5},
               {"minecraft:wooden_axe", 5}, {"minecraft:wooden_sword", 5}, {"minecraft:compass", 7},
               {"minecraft:map", 7},        {"minecraft:filled_map", 8},   {"minecraft:torch", 4},
               {"minecraft:oak_stairs", 9}, {"minecraft:acacia_stairs", 9}};
  c.models = {"minecraft:oak_stairs", "minecraft:acacia_stairs"};
  return c;
}

TEST(FramesAndBannersTest, SpriteCellRepresentatives) {
  // The catalog is passed in, which avoids the cached map. Cell 3 goes to blaze_rod although stick
  // is listed first, so the order is that of the IDs and not of the list. Cells 5 and 7 depart
  // from it: apple and compass sort first, yet wooden_sword and map are chosen.
  const auto representatives = frameItemRepresentatives(catalog());
  EXPECT_EQ(representatives.at(3), "minecraft:blaze_rod");     // first in order
  EXPECT_EQ(representatives.at(5), "minecraft:wooden_sword");  // the last wooden item wins
  EXPECT_EQ(representatives.at(7), "minecraft:map");
  EXPECT_EQ(representatives.at(4), "minecraft:torch");
  EXPECT_FALSE(representatives.contains(9));  // models stand for no cell
}

TEST(FramesAndBannersTest, NormalisesItemFrameStates) {
  const MinecraftJavaStateRegistry registry = TestingSupport::testRegistry();
  const TessariaFrameItemCatalog items = catalog();
  // A bad facing falls back to north, and an out-of-range rotation such as 8 is dropped, not
  // wrapped. "preview_item" is rewritten as "preview_stack", gaining the namespace if needed, but
  // loses to a "preview_stack" already there. An item outside the catalog takes its rotation and
  // block properties with it. "map=true" is derived from a filled map and not copied from the
  // input, and block properties stay only on model items, and only with values the registry
  // accepts.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"minecraft:item_frame", "minecraft:item_frame[facing=north]"},
      {"minecraft:item_frame[facing=sideways,lit=true,map=yes,preview_invisible=true]",
       "minecraft:item_frame[facing=north,preview_invisible=true]"},
      {"minecraft:glow_item_frame[facing=up,preview_item=minecraft:stick]",
       "minecraft:glow_item_frame[facing=up,preview_stack=minecraft:blaze_rod]"},
      {"minecraft:item_frame[preview_item=torch,preview_item_rotation=+3]",
       "minecraft:item_frame[facing=north,preview_item_rotation=3,preview_stack=minecraft:torch]"},
      {"minecraft:item_frame[preview_stack=minecraft:torch,preview_item=minecraft:stick,preview_"
       "item_rotation=8]",
       "minecraft:item_frame[facing=north,preview_stack=minecraft:torch]"},
      {"minecraft:item_frame[preview_stack=minecraft:diamond,preview_item_rotation=2,preview_block_"
       "facing=east]",
       "minecraft:item_frame[facing=north]"},
      {"minecraft:item_frame[preview_stack=minecraft:filled_map,preview_item_rotation=7]",
       "minecraft:item_frame[facing=north,map=true,preview_item_rotation=7,preview_stack=minecraft:"
       "filled_map]"},
      {"minecraft:item_frame[preview_stack=minecraft:oak_stairs,preview_block_facing=east,"
       "preview_block_half=sideways,preview_block_bogus=1]",
       "minecraft:item_frame[facing=north,preview_block_facing=east,preview_stack=minecraft:oak_"
       "stairs]"},
      {"minecraft:item_frame[preview_stack=minecraft:torch,preview_block_facing=east]",
       "minecraft:item_frame[facing=north,preview_stack=minecraft:torch]"},
      {"minecraft:item_frame[preview_bedrock_frame_unknown=true,facing=down]",
       "minecraft:item_frame[facing=down,preview_bedrock_frame_unknown=true]"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(itemFramePreviewState(input, items, &registry), expected) << input;
  }
  // Without a registry model items keep no block properties.
  EXPECT_EQ(
      itemFramePreviewState(
          "minecraft:item_frame[preview_stack=minecraft:oak_stairs,preview_block_facing=east]",
          items, nullptr),
      "minecraft:item_frame[facing=north,preview_stack=minecraft:oak_stairs]");
}

// An empty optional leaves its key out altogether, and facing and rotation are taken as ready-made
// tags. That lets a case tell a missing key from one of the wrong type or width.
JavaNBTCompound frameEntity(std::optional<JavaNBT> facing, std::optional<JavaNBTCompound> item,
                            std::optional<JavaNBT> rotation = std::nullopt) {
  JavaNBTCompound entity;
  if (facing) entity.set("Facing", *facing);
  if (item) entity.set("Item", JavaNBT::ofCompound(*item));
  if (rotation) entity.set("ItemRotation", *rotation);
  return entity;
}

// The count key can be renamed because frames are read with either "count" or "Count"; the count
// tag itself can be of any type or left out.
JavaNBTCompound item(std::string_view id, std::optional<JavaNBT> count = JavaNBT::ofByte(1),
                     std::string_view countKey = "count") {
  JavaNBTCompound compound;
  compound.set("id", JavaNBT::ofString(std::string(id)));
  if (count) compound.set(std::string(countKey), *count);
  return compound;
}

TEST(FramesAndBannersTest, ReadsFrameEntities) {
  const MinecraftJavaStateRegistry registry = TestingSupport::testRegistry();
  const TessariaFrameItemCatalog items = catalog();
  // Block properties sit two levels down, under "components" and then "minecraft:block_state". Of
  // the three set here only facing reaches the expected state: "sideways" is no valid half, and
  // waterlogged is given as a byte instead of text.
  JavaNBTCompound stairs = item("minecraft:oak_stairs");
  JavaNBTCompound blockState;
  blockState.set("facing", JavaNBT::ofString("east"));
  blockState.set("half", JavaNBT::ofString("sideways"));
  blockState.set("waterlogged", JavaNBT::ofByte(1));
  JavaNBTCompound components;
  components.set("minecraft:block_state", JavaNBT::ofCompound(blockState));
  stairs.set("components", JavaNBT::ofCompound(components));
  JavaNBTCompound invisible = frameEntity(JavaNBT::ofByte(1), std::nullopt);
  invisible.set("Invisible", JavaNBT::ofByte(1));

  // An expected value of nullopt means the entity is refused outright, which differs from a frame
  // that is kept but empty.
  struct Case {
    std::string label;
    JavaNBTCompound entity;
    std::optional<std::string> expected;
  };
  // Numeric facings outside 0 to 5 are refused, but a missing or textual one becomes north. A
  // count of zero or less empties the frame, while a count that is text is ignored and the item
  // stays. Rotations wrap into 0 to 7 here, unlike in a state string: 9 gives 1, and -1 gives 7,
  // which a plain C++ remainder would not. A frame with an item always spells out its rotation,
  // even 0.
  const std::vector<Case> cases{
      {"facing 6", frameEntity(JavaNBT::ofByte(6), std::nullopt), std::nullopt},
      {"facing -1", frameEntity(JavaNBT::ofInt(-1), std::nullopt), std::nullopt},
      {"no facing", frameEntity(std::nullopt, std::nullopt), "minecraft:item_frame[facing=north]"},
      {"facing as text", frameEntity(JavaNBT::ofString("1"), std::nullopt),
       "minecraft:item_frame[facing=north]"},
      {"invisible", invisible, "minecraft:item_frame[facing=up,preview_invisible=true]"},
      {"count 0", frameEntity(JavaNBT::ofByte(3), item("minecraft:torch", JavaNBT::ofByte(0))),
       "minecraft:item_frame[facing=south]"},
      {"old Count -1",
       frameEntity(JavaNBT::ofByte(3), item("minecraft:torch", JavaNBT::ofInt(-1), "Count")),
       "minecraft:item_frame[facing=south]"},
      {"air", frameEntity(JavaNBT::ofByte(3), item("minecraft:air")),
       "minecraft:item_frame[facing=south]"},
      {"bad id", frameEntity(JavaNBT::ofByte(3), item("minecraft:Torch")),
       "minecraft:item_frame[facing=south]"},
      {"count as text",
       frameEntity(JavaNBT::ofByte(3), item("minecraft:torch", JavaNBT::ofString("0"))),
       "minecraft:item_frame[facing=south,preview_item_rotation=0,preview_stack=minecraft:torch]"},
      {"rotation 9", frameEntity(JavaNBT::ofByte(4), item("minecraft:torch"), JavaNBT::ofByte(9)),
       "minecraft:item_frame[facing=west,preview_item_rotation=1,preview_stack=minecraft:torch]"},
      {"rotation -1", frameEntity(JavaNBT::ofByte(5), item("minecraft:torch"), JavaNBT::ofByte(-1)),
       "minecraft:item_frame[facing=east,preview_item_rotation=7,preview_stack=minecraft:torch]"},
      {"item outside the catalog",
       frameEntity(JavaNBT::ofByte(0), item("minecraft:diamond"), JavaNBT::ofByte(2)),
       "minecraft:item_frame[facing=down]"},
      {"filled map",
       frameEntity(JavaNBT::ofByte(1), item("minecraft:filled_map"), JavaNBT::ofLong(3)),
       "minecraft:item_frame[facing=up,map=true,preview_item_rotation=3,preview_stack=minecraft:"
       "filled_map]"},
      {"model with block state", frameEntity(JavaNBT::ofByte(2), stairs),
       "minecraft:item_frame[facing=north,preview_block_facing=east,preview_item_rotation=0,"
       "preview_stack=minecraft:oak_stairs]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(itemFramePreviewStateFromNBT("minecraft:item_frame", c.entity, items, &registry),
              c.expected)
        << c.label;
  }
  // The block name passed in is kept, and the item is already swapped for its cell's
  // representative: stick goes in and blaze_rod comes out.
  EXPECT_EQ(itemFramePreviewStateFromNBT("minecraft:glow_item_frame",
                                         frameEntity(JavaNBT::ofByte(1), item("minecraft:stick")),
                                         items, &registry),
            "minecraft:glow_item_frame[facing=up,preview_item_rotation=0,preview_stack=minecraft:"
            "blaze_rod]");
}

TEST(FramesAndBannersTest, WritesFrameEntities) {
  const MinecraftJavaStateRegistry registry = TestingSupport::testRegistry();
  const TessariaFrameItemCatalog items = catalog();

  const JavaNBTCompound empty = itemFrameEntityNBT(
      "minecraft:item_frame[facing=west,preview_invisible=true]", items, &registry);
  // The size check proves that an empty frame carries no item, rotation or drop chance keys, only
  // the facing code (west is 4) and the invisible flag.
  EXPECT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty.find("Facing")->byteValue(), 4);
  EXPECT_EQ(empty.find("Invisible")->byteValue(), 1);

  // The state is normalised before writing, so the unknown facing becomes north, code 2. A single
  // key also shows that "Invisible" is left out when it is not set, not written as 0.
  const JavaNBTCompound bare =
      itemFrameEntityNBT("minecraft:item_frame[facing=nowhere]", items, &registry);
  EXPECT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare.find("Facing")->byteValue(), 2);

  const JavaNBTCompound torch = itemFrameEntityNBT(
      "minecraft:item_frame[facing=up,preview_stack=minecraft:torch,preview_item_rotation=6]",
      items, &registry);
  // The four keys are Facing, Item, ItemRotation and ItemDropChance; the last three appear only
  // when there is an item.
  EXPECT_EQ(torch.size(), 4u);
  EXPECT_EQ(torch.find("Facing")->byteValue(), 1);
  EXPECT_EQ(torch.find("ItemRotation")->byteValue(), 6);
  EXPECT_EQ(torch.find("ItemDropChance")->floatValue(), 0.0f);
  const JavaNBTCompound* torchItem = torch.find("Item")->compoundValue();
  // ASSERT ends the test at a null pointer, where EXPECT would carry on into the dereferences
  // below.
  ASSERT_NE(torchItem, nullptr);
  // Just the ID and the count: an item that is not a model gets no "components" key.
  EXPECT_EQ(torchItem->size(), 2u);
  EXPECT_EQ(*torchItem->stringValue("id"), "minecraft:torch");
  EXPECT_EQ(torchItem->find("count")->intValue(), 1);

  const JavaNBTCompound stairs = itemFrameEntityNBT(
      "minecraft:item_frame[preview_stack=minecraft:oak_stairs,preview_block_facing=east]", items,
      &registry);
  // The state names no rotation, yet the entity still gets an explicit 0.
  EXPECT_EQ(stairs.find("ItemRotation")->byteValue(), 0);
  const JavaNBTCompound* components =
      stairs.find("Item")->compoundValue()->find("components")->compoundValue();
  ASSERT_NE(components, nullptr);
  const JavaNBTCompound* blockState = components->find("minecraft:block_state")->compoundValue();
  ASSERT_NE(blockState, nullptr);
  // Only the property named in the state is written; the other stairs properties are not filled in
  // with defaults. This is the same nesting that the reading test feeds in, so block properties
  // can pass both ways.
  EXPECT_EQ(blockState->size(), 1u);
  EXPECT_EQ(*blockState->stringValue("facing"), "east");
}

}  // namespace
}  // namespace Tessaria
