/*
 * Checks the compiled-in key table in three ways: totals over the whole map, exact key sets for
 * chosen ids, and the shelf test built on it. The totals notice a table whose overall contents
 * changed, while the named cases pin single entries. The tests read the same process-wide map and
 * none alters it.
 */
#include "core/bedrock_state_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/bedrock_state_keys_data.hpp"

namespace Tessaria {
namespace {

TEST(BedrockStateKeysTest, TableSize) {
  const auto& table = bedrockStateKeysByBlock();
  // Equal addresses show that a second call returns the same map instead of building another.
  EXPECT_EQ(&table, &bedrockStateKeysByBlock());
  EXPECT_EQ(table.size(), 1463U);
  std::size_t withKeys = 0;
  std::set<std::string_view> keys;
  // std::set has an ordering, which BedrockStateKeySet lacks, so equal key sets collapse into one
  // here and the size counts distinct sets.
  std::set<std::set<std::string_view>> keySets;
  for (const auto& [id, set] : table) {
    EXPECT_TRUE(id.starts_with("minecraft:")) << id;
    withKeys += set.empty() ? 0 : 1;
    keys.insert(set.begin(), set.end());
    keySets.emplace(set.begin(), set.end());
  }
  EXPECT_EQ(withKeys, 912U);
  EXPECT_EQ(keys.size(), 118U);
  EXPECT_EQ(keySets.size(), 103U);
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                          [](std::string_view key) { return key.starts_with("minecraft:"); }),
            9);
  EXPECT_TRUE(std::is_sorted(Detail::bedrockBlockKeys.begin(), Detail::bedrockBlockKeys.end(),
                             [](const auto& a, const auto& b) { return a.id < b.id; }));
}

TEST(BedrockStateKeysTest, KeySetsOfKnownBlocks) {
  using Keys = BedrockStateKeySet;
  struct Case {
    std::string_view id;
    Keys keys;
  };
  const Case cases[] = {
      {"minecraft:acacia_button", {"button_pressed_bit", "facing_direction"}},
      {"minecraft:oak_shelf",
       {"minecraft:cardinal_direction", "powered_bit", "powered_shelf_type"}},
      {"minecraft:chiseled_bookshelf", {"books_stored", "direction"}},
      {"minecraft:observer", {"minecraft:facing_direction", "powered_bit"}},
      {"minecraft:piston", {"facing_direction"}},
      {"minecraft:air", {}},
      {"minecraft:unknown", {}},
      {"minecraft:light_gray_wool", {}},
      {"minecraft:silver_glazed_terracotta", {"facing_direction"}},
      {"minecraft:hard_light_blue_stained_glass_pane",
       {"minecraft:connection_east", "minecraft:connection_north", "minecraft:connection_south",
        "minecraft:connection_west"}},
      {"minecraft:trip_wire",
       {"attached_bit", "disarmed_bit", "minecraft:connection_east", "minecraft:connection_north",
        "minecraft:connection_south", "minecraft:connection_west", "powered_bit", "suspended_bit"}},
  };
  const auto& table = bedrockStateKeysByBlock();
  for (const auto& c : cases) {
    const auto found = table.find(c.id);
    // ASSERT ends the test before the next line would dereference an end iterator.
    ASSERT_NE(found, table.end()) << c.id;
    EXPECT_EQ(found->second, c.keys) << c.id;
  }
  // Element ids run from 0 to 118 inclusive, 119 blocks, each present with an empty key set.
  for (int element = 0; element <= 118; ++element) {
    const std::string id = "minecraft:element_" + std::to_string(element);
    ASSERT_TRUE(table.contains(id)) << id;
    EXPECT_TRUE(table.at(id).empty());
  }
  EXPECT_FALSE(table.contains("minecraft:element_119"));
  EXPECT_FALSE(table.contains("minecraft:light_gray_glazed_terracotta"));
  // Lookups need the full id; the table adds no namespace.
  EXPECT_FALSE(table.contains("oak_shelf"));
}

TEST(BedrockStateKeysTest, ShelfQuestion) {
  for (const char* wood : {"acacia", "bamboo", "birch", "cherry", "crimson", "dark_oak", "jungle",
                           "mangrove", "oak", "pale_oak", "poplar", "spruce", "warped"}) {
    EXPECT_TRUE(isShelfBlock(std::string("minecraft:") + wood + "_shelf")) << wood;
  }
  // The two bookshelves and "minecraft:shelf" lack the "_shelf" ending, as do the id with a
  // property list and the empty text. "oak_shelf" and "minecraft:stone_shelf" have it and are
  // turned down by the table instead.
  for (const char* id :
       {"minecraft:bookshelf", "minecraft:chiseled_bookshelf", "oak_shelf", "minecraft:stone_shelf",
        "minecraft:shelf", "minecraft:oak_shelf[x=1]", ""}) {
    EXPECT_FALSE(isShelfBlock(id)) << id;
  }
}

}  // namespace
}  // namespace Tessaria
