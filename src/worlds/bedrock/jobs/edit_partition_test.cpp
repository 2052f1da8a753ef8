/*
 * Runs partitionEditCells on small hand-made edits and compares the resulting parts, or the text
 * of the refusal. Positions are chosen right at a tile border, where a wrong division or a lost
 * link would show. Partner directions come from the code under test or are found by trying, so the
 * tests do not fix which way a chest or bed points.
 */
#include "worlds/bedrock/jobs/edit_partition.hpp"

#include <gtest/gtest.h>

#include "blockentities/chests.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;

BedrockUndoCell placed(V3i p, const char* after) {
  return TestingSupport::undoCell(p, "minecraft:air", after);
}

const char* chest = "minecraft:chest[minecraft:cardinal_direction=north]";

// The two halves of a double chest facing north, the left one at `left`.
std::pair<BedrockUndoCell, BedrockUndoCell> chestPair(V3i left) {
  const auto offset = chestPartnerOffset("north", BedrockChestHalf::left);
  // The partner must lie along x, because the split test places the pair across a border on that
  // axis.
  EXPECT_TRUE(offset && offset->z == 0);
  BedrockUndoCell a = placed(left, chest);
  BedrockUndoCell b = placed({left.x + offset->x, left.y, left.z}, chest);
  a.chestHalf = BedrockChestHalf::left;
  b.chestHalf = BedrockChestHalf::right;
  return {a, b};
}

// Turns indices back into positions, so that expectations read as places and also check the order
// within a part.
std::vector<std::vector<V3i>> positions(const std::vector<BedrockUndoCell>& cells,
                                        const std::vector<std::vector<std::size_t>>& parts) {
  std::vector<std::vector<V3i>> out;
  for (const auto& part : parts) {
    out.emplace_back();
    for (const std::size_t i : part) out.back().push_back(cells[i].p);
  }
  return out;
}

TEST(BedrockEditPartition, SplitsAtTileBordersUnlessAPairCrossesThem) {
  const V3i origin{100, 10, -50};
  const std::vector<BedrockUndoCell> loose = {placed({163, 10, -50}, "minecraft:stone"),
                                              placed({164, 10, -50}, "minecraft:stone"),
                                              placed({100, 11, -50}, "minecraft:stone")};
  // From origin x 100, x 163 is offset 63, the last of the first tile, and 164 opens the next. The
  // third cell returns to the first tile and follows the first cell there, in input order.
  EXPECT_EQ(positions(loose, partitionEditCells(loose, origin)),
            (std::vector<std::vector<V3i>>{{{163, 10, -50}, {100, 11, -50}}, {{164, 10, -50}}}));

  // The chest's halves at offsets 63 and 64 stay together, anchored at the lower x.
  auto [left, right] = chestPair({163, 12, -50});
  const V3i lowX = left.p.x < right.p.x ? left.p : right.p;
  if (lowX.x != 163) {  // the right half lies below: start the left half one further
    std::tie(left, right) = chestPair({164, 12, -50});
  }
  const std::vector<BedrockUndoCell> withChest{loose[2], left, right};
  const auto parts = partitionEditCells(withChest, origin);
  ASSERT_EQ(parts.size(), 2u);
  // Tile parts come before group parts, so the loose cell is part 0 and the chest part 1.
  EXPECT_EQ(positions(withChest, parts)[0], std::vector<V3i>{loose[2].p});
  EXPECT_EQ(parts[1].size(), 2u);
}

TEST(BedrockEditPartition, RefusesIncompletePairs) {
  auto [left, right] = chestPair({0, 0, 0});
  BedrockUndoCell unpaired = right;
  // A copy of the right half that claims to be a left one, at the position where the partner is
  // expected.
  unpaired.chestHalf = BedrockChestHalf::left;
  BedrockUndoCell halfless = left;
  halfless.chestHalf.reset();
  const char* foot = "minecraft:bed[direction=0,head_piece_bit=false,occupied_bit=false]";
  const char* head = "minecraft:bed[direction=0,head_piece_bit=true,occupied_bit=false]";
  BedrockUndoCell bedFoot = placed({0, 5, 0}, foot);
  bedFoot.bedColor = 3;
  struct Case {
    const char* name;
    std::vector<BedrockUndoCell> cells;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a lone chest half", {left}, "Incomplete or inconsistent double chest."},
      {"two left halves", {left, unpaired}, "Incomplete or inconsistent double chest."},
      {"a partner without its half", {halfless, right}, "Incomplete or inconsistent double chest."},
      {"a lone bed half", {bedFoot}, "Incomplete or inconsistent bed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorText([&] { partitionEditCells(c.cells, {}); }), c.text);
  }
  // The other bed half, whichever way it lies, with another colour.
  for (const V3i step : {V3i{0, 0, 1}, V3i{0, 0, -1}, V3i{1, 0, 0}, V3i{-1, 0, 0}}) {
    BedrockUndoCell other = placed({step.x, 5, step.z}, head);
    other.bedColor = 4;
    const std::string text = errorText([&] { partitionEditCells({bedFoot, other}, {}); });
    other.bedColor = 3;
    // Only in the right direction does the bed pass with equal colours. There, the refusal
    // recorded just before can come only from the colour; in other directions both attempts are
    // refused and the loop goes on.
    if (errorText([&] { partitionEditCells({bedFoot, other}, {}); }).empty()) {
      EXPECT_EQ(text, "Incomplete or inconsistent bed.");
      return;
    }
  }
  ADD_FAILURE() << "no position completes the bed";
}

}  // namespace
}  // namespace Tessaria
