// The frame item table the program ships, read through the program's loader.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "blockentities/item_frames.hpp"
#include "platform/resources.hpp"

namespace Tessaria {
namespace {

using ItemTable = BlockTableMap<BedrockFrame::Item>;

TEST(ShippedFrameItems, TheShippedTableLoads) {
  const auto candidates = blockResourceCandidates(frameItemTableResource, "tsv");
  ASSERT_FALSE(candidates.empty()) << "no " << frameItemTableResource << ".tsv in the resources";
  const auto loaded = loadFrameItemTable(candidates);
  ASSERT_TRUE(loaded.table) << loaded.refusal;
  EXPECT_EQ(frameItemTableRefusal(), "");
  EXPECT_EQ(frameItemTable(), *loaded.table);

  // Same names, and the renames between the editions.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"minecraft:diamond_sword", "minecraft:diamond_sword"},
      {"minecraft:stone", "minecraft:stone"},
      {"minecraft:cobweb", "minecraft:web"},
      {"minecraft:map", "minecraft:empty_map"},
      {"minecraft:snow", "minecraft:snow_layer"},
      {"minecraft:snow_block", "minecraft:snow"},
      {"minecraft:item_frame", "minecraft:frame"},
      {"minecraft:nether_brick", "minecraft:netherbrick"},
      {"minecraft:nether_bricks", "minecraft:nether_brick"},
  };
  for (const auto& [java, bedrock] : pairs) {
    const auto found = loaded.table->find(java);
    ASSERT_NE(found, loaded.table->end()) << java;
    EXPECT_EQ(found->second, (BedrockFrame::Item{bedrock, 0})) << java;
  }
  // Items Bedrock tells apart only by a data value the table does not carry are left out.
  EXPECT_EQ(loaded.table->count("minecraft:red_bed"), 0u);
}

// Every key is an item of the frame catalog, and no Bedrock item stands for two of them, so a
// framed item read from Bedrock finds its one application item.
TEST(ShippedFrameItems, KeysAreCatalogItemsAndReadBackUniquely) {
  const ItemTable& table = frameItemTable();
  ASSERT_FALSE(table.empty()) << frameItemTableRefusal();
  const auto& catalog = BlockTable<TessariaFrameItemCatalog>::shared();
  ASSERT_TRUE(catalog);
  for (const auto& [id, item] : table) {
    EXPECT_TRUE(catalog->sprites.count(id) || catalog->models.count(id)) << id;
  }
  for (const auto& [item, ids] : frameItemKeysByItem(table)) {
    EXPECT_EQ(ids.size(), 1u) << item;
  }
  const BedrockFrame frame = BedrockFrame::fromJava(
      "minecraft:item_frame[facing=north,preview_stack=minecraft:diamond_sword]");
  ASSERT_TRUE(frame.item);
  EXPECT_EQ(frame.item->name, "minecraft:diamond_sword");
}

}  // namespace
}  // namespace Tessaria
