/*
 * Runs one table of block entities through previewBlockFromBedrock and compares the resulting
 * state text, or its absence. Most rows start from the default compound of a block kind and change
 * a single entry, so a failing row points to the entry that decides. Together they cover the three
 * outcomes: a plain preview, a preview with the unknown marker, and none.
 */
#include "blockentities/preview_blocks.hpp"

#include <gtest/gtest.h>

#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/blockentities_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::withEntry;
using Kind = BedrockEntityBlockKind;

// The compound that counts as reproducible for the kind, at the origin. `extended` has an effect
// on pistons only in the rows below, where it yields the arm's data.
JavaNBTCompound defaults(Kind kind, bool extended = false) {
  BedrockBlockEntityOptions options;
  options.pistonExtended = extended;
  return bedrockBlockEntityCompound(kind, {0, 0, 0}, options);
}

// One stone with Count 1, enough to make an inventory differ from the empty default.
JavaNBT oneItem() {
  return JavaNBT::ofList(NBTTag::compound,
                         {compoundValue({{"Name", JavaNBT::ofString("minecraft:stone")},
                                         {"Count", JavaNBT::ofByte(1)}})});
}

TEST(PreviewBlocks, FromBedrockWithEntities) {
  // Facing 1 is up on both sides. The Java text says extended=false, so an extended result can
  // only come from the entity.
  const std::string sticky = "minecraft:sticky_piston[facing_direction=1]";
  const std::string stickyJava = "minecraft:sticky_piston[extended=false,facing=up]";
  const std::string shulker = "minecraft:red_shulker_box";
  // Written out by hand rather than taken from defaults(), since the facing is part of the entity:
  // 3 must come out as south. The undyed row uses the same compound, as the colour lies in the
  // block name.
  const JavaNBTCompound red = compoundOf({{"id", JavaNBT::ofString("ShulkerBox")},
                                          {"x", JavaNBT::ofInt(0)},
                                          {"y", JavaNBT::ofInt(0)},
                                          {"z", JavaNBT::ofInt(0)},
                                          {"facing", JavaNBT::ofByte(3)},
                                          {"Items", JavaNBT::ofList(NBTTag::compound, {})}});
  const std::string chest = "minecraft:chest[minecraft:cardinal_direction=north]";
  const std::string chestJava = "minecraft:chest[facing=north,type=single,waterlogged=false]";
  const std::string lectern =
      "minecraft:lectern[minecraft:cardinal_direction=east,powered_bit=false]";
  const std::string lecternJava = "minecraft:lectern[facing=east,has_book=false,powered=false]";
  // Name and Count are the two entries that make the lectern's "book" count.
  const JavaNBT writtenBook = compoundValue(
      {{"Name", JavaNBT::ofString("minecraft:written_book")}, {"Count", JavaNBT::ofByte(1)}});
  const std::string bookshelf = "minecraft:chiseled_bookshelf[books_stored=0,direction=0]";
  const std::string hopper = "minecraft:hopper[facing_direction=0,toggle_bit=false]";
  // Carries the marker from the start, so the empty hopper row proves that the marker is removed,
  // not merely left out.
  const std::string hopperJava =
      "minecraft:hopper[enabled=true,facing=down,preview_bedrock_inventory_unknown=true]";
  // `java` is the map's preview, `compound` the entity and `bedrock` the block's state; an empty
  // `preview` means that no preview is expected.
  struct Case {
    const char* what;
    std::string java;
    JavaNBTCompound compound;
    std::string bedrock;
    std::optional<std::string> preview;
  };
  // Rows come in pairs that differ in little. The extended piston keeps its preview with
  // "AttachedBlocks" filled and gains the marker, whereas the retracted one with "Sticky" changed
  // loses its preview altogether. The lectern row sets "hasBook" to 0 beside a written book, so
  // the item must win over the flag. The air record must not count as a record, and as it also
  // differs from the default jukebox, the answer is none. The bookshelf's slot 3 shows that this
  // entry does not spoil reproducibility.
  const Case cases[] = {
      {"an extended sticky piston", stickyJava, defaults(Kind::stickyPiston, true), sticky,
       "minecraft:sticky_piston[extended=true,facing=up]"},
      {"an extended piston moving blocks", stickyJava,
       withEntry(defaults(Kind::stickyPiston, true), "AttachedBlocks",
                 JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(1)})),
       sticky,
       "minecraft:sticky_piston[extended=true,facing=up,preview_bedrock_inventory_unknown=true]"},
      {"a retracted piston", stickyJava, defaults(Kind::stickyPiston), sticky, stickyJava},
      {"a retracted piston with other data", stickyJava,
       withEntry(defaults(Kind::stickyPiston), "Sticky", JavaNBT::ofByte(0)), sticky, std::nullopt},
      {"a red shulker box facing south", "minecraft:red_shulker_box[facing=up]", red, shulker,
       "minecraft:red_shulker_box[facing=south]"},
      {"a red shulker box with an item", "minecraft:red_shulker_box[facing=up]",
       withEntry(red, "Items", oneItem()), shulker,
       "minecraft:red_shulker_box[facing=south,preview_bedrock_inventory_unknown=true]"},
      {"a shulker box facing 6", "minecraft:red_shulker_box",
       withEntry(red, "facing", JavaNBT::ofByte(6)), shulker, std::nullopt},
      {"an undyed shulker box", "minecraft:shulker_box[facing=up]", red,
       "minecraft:undyed_shulker_box", "minecraft:shulker_box[facing=south]"},
      {"a single chest", chestJava, defaults(Kind::chest), chest,
       "minecraft:chest[facing=north,type=single,waterlogged=false]"},
      {"a chest whose pair does not read", chestJava,
       withEntry(defaults(Kind::chest), "pairx", JavaNBT::ofInt(40)), chest, std::nullopt},
      {"a lectern of another id", lecternJava,
       withEntry(defaults(Kind::lectern), "id", JavaNBT::ofString("Chest")), lectern, std::nullopt},
      {"a lectern with a written book", lecternJava,
       withEntry(withEntry(defaults(Kind::lectern), "book", writtenBook), "hasBook",
                 JavaNBT::ofByte(0)),
       lectern,
       "minecraft:lectern[facing=east,has_book=true,powered=false,preview_bedrock_inventory_"
       "unknown=true]"},
      {"a jukebox with an air record", "minecraft:jukebox[has_record=false]",
       withEntry(defaults(Kind::jukebox), "RecordItem",
                 compoundValue({{"Name", JavaNBT::ofString("minecraft:air")},
                                {"Count", JavaNBT::ofByte(1)}})),
       "minecraft:jukebox", std::nullopt},
      {"a jukebox with a record", "minecraft:jukebox[has_record=false]",
       withEntry(defaults(Kind::jukebox), "RecordItem",
                 compoundValue({{"Name", JavaNBT::ofString("minecraft:music_disc_cat")},
                                {"Count", JavaNBT::ofByte(1)}})),
       "minecraft:jukebox",
       "minecraft:jukebox[has_record=true,preview_bedrock_inventory_unknown=true]"},
      {"a bookshelf's last slot", "minecraft:chiseled_bookshelf[facing=north]",
       withEntry(defaults(Kind::chiseledBookshelf), "LastInteractedSlot", JavaNBT::ofInt(3)),
       bookshelf,
       "minecraft:chiseled_bookshelf[facing=north,preview_bedrock_last_interacted_slot=3]"},
      {"an empty hopper", hopperJava, defaults(Kind::hopper), hopper,
       "minecraft:hopper[enabled=true,facing=down]"},
      {"a hopper holding items", hopperJava, withEntry(defaults(Kind::hopper), "Items", oneItem()),
       hopper, std::nullopt},
  };
  for (const Case& c : cases) {
    // `what` is printed on failure because several rows share the same Java and Bedrock states.
    EXPECT_EQ(previewBlockFromBedrock(c.java, c.compound, c.bedrock), c.preview) << c.what;
  }
}

}  // namespace
}  // namespace Tessaria
