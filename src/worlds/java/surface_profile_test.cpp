/*
 * These tests pin down how block columns get their surface heights, biome categories and ground
 * blocks. Two of them are plain tables of input and expected result. The third packs heights into
 * a chunk record, builds a context over an area from it and asks for the profile of one chunk, so
 * it runs the whole path from stored heightmap to padded height range. The last feeds the bit
 * unpacking and the quintile search directly with hand-made arrays.
 */
#include "worlds/java/surface_profile.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/java_world_writer.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Category = MinecraftJavaBiomeCategory;

TEST(SurfaceProfileTest, BiomeNames) {
  const std::pair<const char*, Category> table[] = {
      {"minecraft:frozen_river", Category::snowy},
      {"minecraft:mangrove_swamp", Category::mangrove},
      {"minecraft:stony_shore", Category::mountain},
      {"minecraft:meadow", Category::mountain},
      {"minecraft:windswept_savanna", Category::plains},
      {"minecraft:small_end_islands", Category::end},
      {"minecraft:beach", Category::unknown},
      {"minecraft:cherry_grove", Category::forest},
      {"minecraft:grove", Category::snowy},
      {"minecraft:soul_sand_valley", Category::nether},
      {"minecraft:deep_dark", Category::cave},
      {"minecraft:mushroom_fields", Category::mushroom},
      {"minecraft:bamboo_jungle", Category::jungle},
      {"minecraft:old_growth_pine_taiga", Category::taiga},
      {"minecraft:birch_forest", Category::forest},
      {"minecraft:deep_lukewarm_ocean", Category::ocean},
      {"MINECRAFT:DESERT", Category::desert},
      {"minecraft:eroded_badlands", Category::badlands},
  };
  for (const auto& [name, category] : table) EXPECT_EQ(biomeCategoryForName(name), category) << name;
  // Numeric ids are mapped one by one, not in runs: 36 and 165 share a category while 38 and 39
  // have none.
  const std::pair<int, Category> legacy[] = {{36, Category::badlands}, {38, Category::unknown},
                                             {39, Category::unknown}, {165, Category::badlands},
                                             {0, Category::ocean},     {8, Category::nether}};
  for (const auto& [id, category] : legacy) EXPECT_EQ(biomeCategoryForLegacyID(id), category) << id;
  EXPECT_EQ(biomeCategoryRawValue(Category::unknown), "unknown");
  EXPECT_EQ(biomeCategoryRawValue(Category::snowy), "snowy");
}

TEST(SurfaceProfileTest, GroundSubstitution) {
  // `category` may be absent and `floor` may be false; in both cases the table expects the block
  // back unchanged. Dirt in a taiga becomes podzol only with both given.
  struct Row {
    const char* block;
    std::optional<Category> category;
    bool floor;
    const char* result;
  };
  // Block states may carry properties: grass_block[snowy=false] is matched by its name, and the
  // substitute comes back without them.
  const Row rows[] = {
      {"minecraft:dirt", Category::taiga, true, "minecraft:podzol"},
      {"minecraft:coarse_dirt", Category::taiga, true, "minecraft:coarse_dirt"},
      {"minecraft:grass_block[snowy=false]", Category::snowy, true, "minecraft:snow_block"},
      {"minecraft:grass_block[snowy=false]", Category::desert, true, "minecraft:sand"},
      {"minecraft:podzol[snowy=false]", Category::swamp, true, "minecraft:mud"},
      {"minecraft:sand", Category::badlands, true, "minecraft:red_sand"},
      {"minecraft:stone", Category::end, true, "minecraft:end_stone"},
      {"minecraft:stone", Category::mountain, true, "minecraft:stone"},
      {"minecraft:grass_block", Category::plains, true, "minecraft:grass_block"},
      {"minecraft:dirt", Category::taiga, false, "minecraft:dirt"},
      {"minecraft:dirt", std::nullopt, true, "minecraft:dirt"},
      {"minecraft:moss_block", Category::nether, true, "minecraft:netherrack"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(biomeSurfaceBlock(row.block, row.category, row.floor), row.result) << row.block;
  }
  EXPECT_TRUE(isDirtLikeBlock("minecraft:mycelium[snowy=true]"));
  // The whole name counts, not its beginning: dirt_path starts like dirt and is still refused.
  EXPECT_FALSE(isDirtLikeBlock("minecraft:dirt_path"));
}

// Builds a chunk as if loaded from disk, taiga throughout, with one height per column in `tops`
// and `floors`. Empty `floors` leave the second heightmap out.
ChunkLoadRecord chunkWithHeights(std::int64_t cx, std::int64_t cz, const std::vector<int>& tops,
                                 const std::vector<int>& floors) {
  ChunkLoadRecord record;
  record.chunkX = cx;
  record.chunkZ = cz;
  JavaNBTCompound heightmaps;
  heightmaps.set("WORLD_SURFACE", JavaNBT::ofLongArray(heightmapWords(tops)));
  if (!floors.empty()) heightmaps.set("WORLD_SURFACE_WG", JavaNBT::ofLongArray(heightmapWords(floors)));
  record.levelCompound.set("Heightmaps", JavaNBT::ofCompound(std::move(heightmaps)));
  // A palette of one entry needs no index data, so the section is taiga in every cell. Section 4
  // covers y 64 to 79, where the usual surface of 65 lies.
  JavaNBTCompound biomes = compoundOf({{"palette", listOf(NBTTag::string, {nbtString("minecraft:taiga")})}});
  record.sections.push_back(JavaNBT::ofCompound(
      compoundOf({{"Y", JavaNBT::ofInt(4)}, {"biomes", JavaNBT::ofCompound(std::move(biomes))}})));
  // Stored heights count from the world's bottom to one above the surface: 130 becomes -64 + 130 -
  // 1 = 65, and 115 becomes 50.
  record.worldMinY = -64;
  return record;
}

TEST(SurfaceProfileTest, ProfilesFromHeightmaps) {
  // Tops at 130 (y = 65), the ground 15 lower (a tree) except in column 0, which stands alone.
  std::vector<int> tops(256, 130);
  std::vector<int> floors(256, 115);
  // Equal top and floor mean that nothing stands on this column: both give y = 71.
  tops[0] = 136;
  floors[0] = 136;
  ChunkLoadRecords chunks;
  chunks.emplace(MinecraftWorldChunkKey{0, 0}, chunkWithHeights(0, 0, tops, floors));
  AABBInt area;
  area.include(0, -64, 0);
  // Both corners belong to the area, hence the width of 16 for x from 0 to 15.
  area.include(15, 319, 15);
  const SurfaceProfileContext context = makeSurfaceProfileContext(chunks, area);
  EXPECT_EQ(context.width, 16);
  EXPECT_EQ(context.topYByColumn[1], 65);
  EXPECT_EQ(context.biomeCategoryByColumn[1], Category::taiga);
  const auto profile = chunkSurfaceProfile(0, 0, context, area, 3);
  // ASSERT ends the test here, since the lines below dereference the profile.
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->floorYByLocalColumn[1], 50);
  // Column 0 stands 6 above its neighbours: the lower quintile (65) lies only 6 below, so the
  // floor stays.
  EXPECT_EQ(profile->floorYByLocalColumn[0], 71);
  // The lowest floor, 50, less the margin of 3 passed above; the upper bound starts from the
  // highest surface, 71.
  EXPECT_EQ(profile->minY, 47);
  EXPECT_EQ(profile->maxY, 75);
  // Outside the area, and for an empty area, there is no profile.
  EXPECT_FALSE(chunkSurfaceProfile(1, 0, context, area, 3));
  AABBInt empty;
  const SurfaceProfileContext none = makeSurfaceProfileContext(chunks, empty);
  EXPECT_EQ(none.width, 0);
  EXPECT_FALSE(chunkSurfaceProfile(0, 0, none, empty, 3));
  // A chunk without heightmaps leaves its columns unknown.
  ChunkLoadRecords bare;
  bare.emplace(MinecraftWorldChunkKey{0, 0}, ChunkLoadRecord{});
  EXPECT_FALSE(chunkSurfaceProfile(0, 0, makeSurfaceProfileContext(bare, area), area, 3));
}

TEST(SurfaceProfileTest, SmallPieces) {
  // 256 heights of nine bits fill 36 words only when values run across word borders; with whole
  // values per word they need 37. The last column must still read as 0.
  std::vector<std::int64_t> short36(36, 0);
  const auto heights = unpackHeightmap(short36);
  EXPECT_EQ(heights[255], 0);
  SurfaceProfileContext context;
  context.width = 40;
  context.depth = 40;
  context.topYByColumn.assign(1600, unknownHeight);
  context.explicitFloorYByColumn.assign(1600, unknownHeight);
  context.biomeCategoryByColumn.assign(1600, std::nullopt);
  EXPECT_FALSE(lowerQuintileTopY(20, 20, context));
  // Ten known heights, 100 down to 91, in row 20 at columns 4 to 22. In ascending order index 10 /
  // 5 = 2 holds 93, so the unknown columns around them take no part.
  for (int i = 0; i < 10; ++i) context.topYByColumn[static_cast<std::size_t>(20 * 40 + 4 + 2 * i)] = 100 - i;
  EXPECT_EQ(lowerQuintileTopY(20, 20, context), 93);
  const std::array<std::uint32_t, 64> one = unpackBiomeIndices(1, std::nullopt);
  EXPECT_EQ(one[63], 0u);
  // A palette of 3 takes two bits per index, and 64 indices fill these two words. The lowest pair,
  // 10, is index 2 for cell 0; read as single bits it would give 0 and then 1.
  const std::vector<std::int64_t> words{0b10, 0};
  EXPECT_EQ(unpackBiomeIndices(3, std::span<const std::int64_t>(words))[1], 0u);
  EXPECT_EQ(unpackBiomeIndices(3, std::span<const std::int64_t>(words))[0], 2u);
}

}  // namespace
}  // namespace Tessaria
