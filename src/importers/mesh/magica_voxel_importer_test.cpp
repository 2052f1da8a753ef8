/*
 * Builds .vox files byte by byte in memory and checks what importGrid makes of them: the cells and
 * bounds of a good file, or the reason a bad one is refused. Small helpers make chunks, vox puts
 * them behind the header in the order given, and failure turns the outcome of an import into a
 * value to compare. Nothing is checked while building, so the same helpers also make the faulty
 * files.
 */
#include "importers/mesh/magica_voxel_importer.hpp"

#include <gtest/gtest.h>

#include <stop_token>

#include "importers/mesh/importers_test_support.hpp"
#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using namespace MagicaVoxelImporter;
using TestingSupport::put32;

struct Chunk {
  std::string id;
  std::string content;
  // Chunks already serialised by chunk, not Chunk values.
  std::string children;
};

std::string chunk(const Chunk& c) {
  std::string out = c.id;
  put32(out, static_cast<std::uint32_t>(c.content.size()));
  put32(out, static_cast<std::uint32_t>(c.children.size()));
  return out + c.content + c.children;
}

std::string vox(const std::vector<Chunk>& chunks, std::uint32_t version = 150) {
  std::string body;
  for (const Chunk& c : chunks) body += chunk(c);
  std::string out = "VOX ";
  put32(out, version);
  out += "MAIN";
  // MAIN has no content of its own: the chunks are its children and count in the second size. The
  // first of them starts at byte 20.
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

Chunk size(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  std::string content;
  put32(content, x);
  put32(content, y);
  put32(content, z);
  return {"SIZE", content, ""};
}

Chunk voxels(const std::vector<std::array<std::uint8_t, 4>>& list) {
  std::string content;
  put32(content, static_cast<std::uint32_t>(list.size()));
  for (const auto& v : list) content.append(reinterpret_cast<const char*>(v.data()), 4);
  return {"XYZI", content, ""};
}

Chunk pack(std::uint32_t models) {
  std::string content;
  put32(content, models);
  return {"PACK", content, ""};
}

// An embedded palette whose entry i (index i + 1) is `colors[i]`, the rest black.
Chunk rgba(const std::vector<std::array<std::uint8_t, 4>>& colors) {
  // 256 entries of four bytes; more colours than that would lengthen the string.
  std::string content(1024, '\0');
  for (std::size_t i = 0; i < colors.size(); ++i) {
    content.replace(4 * i, 4, reinterpret_cast<const char*>(colors[i].data()), 4);
  }
  return {"RGBA", content, ""};
}

PaletteColor rgb(int r, int g, int b) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
          static_cast<float>(b) / 255.0f};
}

const std::vector<PaletteBlock>& palette() {
  // White, red and gray equal entries 0, 215 and 254 of the default palette, so those matches are
  // exact. Two ids lack the namespace, which the tests expect to find in the grid. Air is blue
  // here so that a blue voxel can match it.
  static const std::vector<PaletteBlock> blocks{
      {"white_wool", rgb(255, 255, 255)},       {"red_wool", rgb(238, 0, 0)},
      {"minecraft:gray_wool", rgb(17, 17, 17)}, {"minecraft:air", rgb(0, 0, 255)},
      {"minecraft:green_wool", rgb(0, 200, 0)},
  };
  return blocks;
}

// The colour searches of these tests' palettes.
ExactPaletteColorSearch::Cache& searches() {
  static ExactPaletteColorSearch::Cache cache;
  return cache;
}

// Gives no value when the file reads. Only ImportError is caught; CellLimit and CancellationError
// pass through, so their tests call importGrid directly.
std::optional<Failure> failure(const std::string& file,
                               std::span<const PaletteBlock> blocks = palette()) {
  try {
    importGrid(file, blocks, searches());
    return std::nullopt;
  } catch (const ImportError& error) {
    return error.failure();
  }
}

TEST(MagicaVoxelImporterTest, TurnsVoxelsIntoCellsWithTheHeightFromTheFilesZ) {
  const std::string file = vox({pack(1), size(4, 3, 2), voxels({{0, 0, 0, 1}, {3, 2, 1, 216}})});
  const BlockGrid grid = importGrid(file, palette(), searches());
  ASSERT_EQ(grid.blocks.size(), 2u);
  // The file's z becomes y, and its y runs backwards along z: with a size of 3, y 0 lands at 3 − 1
  // − 0 = 2 and y 2 at 0. So {3, 2, 1} ends at {3, 1, 0}.
  EXPECT_EQ(*grid.blocks.find({0, 0, 2}), BlockID("minecraft:white_wool"));
  EXPECT_EQ(*grid.blocks.find({3, 1, 0}), BlockID("minecraft:red_wool"));
  EXPECT_EQ(grid.bounds.min, (V3i{0, 0, 0}));
  EXPECT_EQ(grid.bounds.max, (V3i{3, 1, 2}));
  EXPECT_TRUE(grid.blockEntities.empty());
  EXPECT_FALSE(grid.mayHaveLooseBounds);
}

TEST(MagicaVoxelImporterTest, UsesTheDefaultPaletteOrTheEmbeddedOne) {
  EXPECT_EQ(defaultPalette()[0], (VoxelColor{255, 255, 255, 255}));
  EXPECT_EQ(defaultPalette()[1], (VoxelColor{255, 255, 204, 255}));
  // Index 216 is entry 215, the first after the cube's 215 colours, where the red ramp starts.
  // Four ramps of ten end at entry 254.
  EXPECT_EQ(defaultPalette()[215], (VoxelColor{238, 0, 0, 255}));
  EXPECT_EQ(defaultPalette()[254], (VoxelColor{17, 17, 17, 255}));

  const std::string plain =
      vox({size(3, 1, 1), voxels({{0, 0, 0, 1}, {1, 0, 0, 216}, {2, 0, 0, 255}})});
  BlockGrid grid = importGrid(plain, palette(), searches());
  EXPECT_EQ(*grid.blocks.find({0, 0, 0}), BlockID("minecraft:white_wool"));
  EXPECT_EQ(*grid.blocks.find({1, 0, 0}), BlockID("minecraft:red_wool"));
  EXPECT_EQ(*grid.blocks.find({2, 0, 0}), BlockID("minecraft:gray_wool"));

  // Alpha and the 256th colour never matter; a colour matched to air leaves its cell empty.
  std::vector<std::array<std::uint8_t, 4>> colors(256, {0, 0, 0, 0});
  colors[0] = {0, 200, 0, 0};
  // Five steps of blue from air, its nearest colour, so the second voxel leaves no cell.
  colors[1] = {0, 0, 250, 255};
  colors[255] = {255, 255, 255, 255};
  // Version 200 is read as well as 150, while 151 is among the refusals below.
  const std::string embedded =
      vox({size(2, 1, 1), voxels({{0, 0, 0, 1}, {1, 0, 0, 2}}), rgba(colors)}, 200);
  grid = importGrid(embedded, palette(), searches());
  EXPECT_EQ(grid.blocks.size(), 1u);
  EXPECT_EQ(*grid.blocks.find({0, 0, 0}), BlockID("minecraft:green_wool"));
}

TEST(MagicaVoxelImporterTest, SkipsUnknownChunksAndRefusesScenesAndSeveralModels) {
  const Chunk material{"MATL", "anything", ""};
  const Chunk note{"NOTE", "", ""};
  EXPECT_EQ(
      failure(vox({material, size(1, 1, 1), note, voxels({{0, 0, 0, 1}}), {"rCAM", "x", ""}})),
      std::nullopt);
  const std::string body = chunk(size(1, 1, 1)) + chunk(voxels({{0, 0, 0, 1}}));
  // Shape and children also lack a size and voxels, yet expect unsupported: the refused chunk
  // decides before the missing model does. MATL is refused there for its child alone, since a
  // childless one is skipped above. The cut at 50 bytes falls inside the head of the voxel chunk,
  // which starts at byte 44.
  const struct {
    const char* name;
    std::string file;
    Failure failure;
  } cases[] = {
      {"scene graph", vox({size(1, 1, 1), voxels({{0, 0, 0, 1}}), {"nTRN", "t", ""}}),
       Failure::unsupported},
      {"group", vox({{"nGRP", "", ""}, size(1, 1, 1), voxels({{0, 0, 0, 1}})}),
       Failure::unsupported},
      {"shape", vox({{"nSHP", "", ""}}), Failure::unsupported},
      {"index map", vox({size(1, 1, 1), voxels({{0, 0, 0, 1}}), {"IMAP", "", ""}}),
       Failure::unsupported},
      {"two models", vox({pack(2), size(1, 1, 1), voxels({{0, 0, 0, 1}})}), Failure::unsupported},
      {"second size", vox({size(1, 1, 1), size(1, 1, 1), voxels({{0, 0, 0, 1}})}),
       Failure::unsupported},
      {"children", vox({{"MATL", "", chunk(note)}}), Failure::unsupported},
      {"version 151", vox({size(1, 1, 1), voxels({{0, 0, 0, 1}})}, 151), Failure::unsupported},
      {"header only", vox({}), Failure::malformed},
      {"empty", "", Failure::malformed},
      {"not vox", "VOXX" + body, Failure::malformed},
      {"bad pack", vox({{"PACK", "12345", ""}, size(1, 1, 1), voxels({{0, 0, 0, 1}})}),
       Failure::malformed},
      {"size 257", vox({size(257, 1, 1), voxels({{0, 0, 0, 1}})}), Failure::malformed},
      {"size 0", vox({size(1, 0, 1), voxels({{0, 0, 0, 1}})}), Failure::malformed},
      {"no size", vox({voxels({{0, 0, 0, 1}})}), Failure::malformed},
      {"no voxels", vox({size(1, 1, 1), voxels({})}), Failure::malformed},
      {"two voxel chunks", vox({size(1, 1, 1), voxels({{0, 0, 0, 1}}), voxels({{0, 0, 0, 1}})}),
       Failure::malformed},
      {"colour index 0", vox({size(1, 1, 1), voxels({{0, 0, 0, 0}})}), Failure::malformed},
      {"outside", vox({size(1, 1, 1), voxels({{0, 1, 0, 1}})}), Failure::malformed},
      {"duplicate", vox({size(2, 1, 1), voxels({{0, 0, 0, 1}, {0, 0, 0, 2}})}), Failure::malformed},
      {"more voxels than cells", vox({size(1, 1, 1), voxels({{0, 0, 0, 1}, {0, 0, 0, 2}})}),
       Failure::malformed},
      {"short palette", vox({size(1, 1, 1), voxels({{0, 0, 0, 1}}), {"RGBA", "abcd", ""}}),
       Failure::malformed},
      {"truncated chunk", vox({size(1, 1, 1), voxels({{0, 0, 0, 1}})}).substr(0, 50),
       Failure::malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.file), c.failure) << c.name;

  // A content size past the end is malformed, wherever the MAIN size says the end is.
  std::string oversized = vox({size(1, 1, 1), voxels({{0, 0, 0, 1}})});
  // The low byte of the SIZE chunk's content size, after 20 bytes of header and four of id. It
  // turns 12 into 127, with only 32 bytes left.
  oversized[24] = '\x7F';
  EXPECT_EQ(failure(oversized), Failure::malformed);
}

TEST(MagicaVoxelImporterTest, AcceptsTheLargestSizeAndChargesTheCellBudget) {
  // The volume has 16,777,216 cells, far above cellLimit, and still reads: the budget counts
  // voxels, and here is one.
  EXPECT_EQ(failure(vox({size(256, 256, 256), voxels({{255, 255, 255, 1}})})), std::nullopt);
  // All of these name the same cell, so the limit has to be met before duplicates are looked for.
  std::vector<std::array<std::uint8_t, 4>> many(cellLimit + 1, {0, 0, 0, 1});
  // 256 × 256 × 17 is 1,114,112 cells, enough for the 1,048,577 voxels. With a height of 16 the
  // list would also hold more voxels than cells, which is a different error.
  EXPECT_THROW(importGrid(vox({size(256, 256, 17), voxels(many)}), palette(), searches()),
               CellLimit);
}

TEST(MagicaVoxelImporterTest, NeedsABlockPaletteBeforeAnythingElse) {
  // The text is no .vox file either, so this result shows that the palette is tested first.
  EXPECT_EQ(failure("garbage", {}), Failure::missingPalette);
  EXPECT_EQ(failureFromRawValue("vox.unsupported"), Failure::unsupported);
  EXPECT_EQ(failureFromRawValue("vox.other"), std::nullopt);
  EXPECT_EQ(localizedText(ImportError(Failure::malformed), "de"),
            "Das MagicaVoxel-Modell ist beschädigt oder enthält keine Voxel.");
  EXPECT_EQ(localizedText(ImportError(Failure::missingPalette), "en"),
            "The block color palette is unavailable.");
}

TEST(MagicaVoxelImporterTest, StopsWhenCancelled) {
  std::stop_source source;
  source.request_stop();
  // Has to live until the import returns. The file itself is good, so the stop requested above is
  // what makes it throw.
  const CancellationScope scope(source.get_token());
  EXPECT_THROW(importGrid(vox({size(1, 1, 1), voxels({{0, 0, 0, 1}})}), palette(), searches()),
               CancellationError);
}

}  // namespace
}  // namespace Tessaria
