// World records as the benchmarks write them: a Java region chunk of stone and ores, and Bedrock
// sub-chunk records of plain stone and of mixed blocks with a door and a waterlogged cell a row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nbt/nbt_writer.hpp"
#include "support/java_world_writer.hpp"

namespace Tessaria::Bench {

// A chunk of 24 sections over stone, ores and a few stairs, with a surface heightmap at y = 70.
inline JavaNBTCompound javaBenchChunk(std::int64_t cx, std::int64_t cz) {
  using namespace TestingSupport;
  // Order matters: the section loop below picks entries by position, with air last at 7 so that
  // the random draw can leave it out.
  const std::vector<std::string> palette{
      "minecraft:stone", "minecraft:deepslate", "minecraft:iron_ore", "minecraft:water",
      "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]",
      "minecraft:grass_block[snowy=false]", "minecraft:dirt", "minecraft:air"};
  std::vector<JavaNBT> sections;
  // The chunk's position fixes its blocks, so runs repeat; positions with equal cx * 31 + cz, such
  // as (0, 31) and (1, 0), get the same ones. The 1 starts chunk (0, 0) from a nonzero seed, as
  // xorshift would stay at zero for good.
  std::uint64_t seed = static_cast<std::uint64_t>(cx * 31 + cz) * 0x9E3779B97F4A7C15ULL + 1;
  for (int y = -4; y < 20; ++y) {
    std::vector<int> indices(4096);
    for (int& index : indices) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      // Sections from y = 5 up are all air; below, the remainder 0 to 6 reaches every entry but
      // air.
      index = y >= 5 ? 7 : static_cast<int>(seed % 7);
    }
    sections.push_back(modernSection(y, palette, indices));
  }
  JavaNBTCompound chunk = modernChunk(cx, cz, std::move(sections));
  chunk.set("Heightmaps", JavaNBT::ofCompound(compoundOf(
                              {{"WORLD_SURFACE", JavaNBT::ofLongArray(heightmapWords(std::vector<int>(256, 134)))}})));
  return chunk;
}

inline JavaNBTCompound bedrockState(const char* name, JavaNBTCompound states = {}) {
  JavaNBTCompound compound;
  compound.set("name", JavaNBT::ofString(name));
  compound.set("states", JavaNBT::ofCompound(std::move(states)));
  compound.set("version", JavaNBT::ofInt(18163713));
  return compound;
}

// Writes the low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
inline void appendBedrockWord(std::string& out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
}

// A layer at 8 bits per index.
inline void appendBedrockLayer(std::string& out, const std::vector<JavaNBTCompound>& palette,
                               const std::vector<std::uint8_t>& indices) {
  // The header holds the bits per index above its lowest bit, which stays 0 for a palette stored
  // as NBT: 8 << 1 = 16.
  out.push_back(static_cast<char>(8 << 1));
  // Four indices fill a word, the first in the lowest byte, giving 1,024 words. The caller must
  // pass 4,096 indices, each below the palette's size.
  for (std::size_t p = 0; p < 4096; p += 4) {
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < 4; ++j) word |= std::uint32_t{indices[p + j]} << (8 * j);
    appendBedrockWord(out, word);
  }
  appendBedrockWord(out, static_cast<std::uint32_t>(palette.size()));
  for (const JavaNBTCompound& entry : palette) out += NBTWriter::encodeRoot(entry, true);
}

inline std::string bedrockStoneSection(std::int8_t y) {
  // Version 9, one layer, the section's y, then a header of 0 bits per index: no words or palette
  // count follow, just the single state that fills the section.
  std::string out{9, 1, static_cast<char>(y), 0};
  return out + NBTWriter::encodeRoot(bedrockState("minecraft:stone"), true);
}

inline std::string bedrockMixedSection(std::int8_t y) {
  const auto bit = [](const char* key, bool on) {
    JavaNBTCompound c;
    c.set(key, JavaNBT::ofByte(on ? 1 : 0));
    return c;
  };
  JavaNBTCompound lower = bit("upper_block_bit", false);
  JavaNBTCompound upper = bit("upper_block_bit", true);
  for (JavaNBTCompound* half : {&lower, &upper}) {
    half->set("door_hinge_bit", JavaNBT::ofByte(0));
    half->set("open_bit", JavaNBT::ofByte(0));
    half->set("minecraft:cardinal_direction", JavaNBT::ofString("north"));
  }
  JavaNBTCompound depth;
  depth.set("liquid_depth", JavaNBT::ofInt(0));
  const std::vector<JavaNBTCompound> first = {
      bedrockState("minecraft:air"), bedrockState("minecraft:dirt"),
      bedrockState("minecraft:grass_block"), bedrockState("minecraft:barrier"),
      bedrockState("minecraft:wooden_door", lower), bedrockState("minecraft:wooden_door", upper)};
  std::vector<std::uint8_t> indices(4096);
  std::vector<std::uint8_t> water(4096, 0);
  for (std::size_t w = 0; w < 4096; ++w) {
    // Cells run in x, z, y order, w = 256x + 16z + y, so the remainder is the height: four layers
    // of dirt, one of grass, then air.
    const std::size_t ly = w % 16;
    indices[w] = ly < 4 ? 1 : ly == 4 ? 2 : 0;
    // Row z = 3 just above the grass, for example w = 53 (x = 0, z = 3, y = 5); the second layer
    // puts water in the same cells.
    if (ly == 5 && (w / 16) % 16 == 3) {
      indices[w] = 3;
      water[w] = 1;
    }
  }
  // The door's halves stand at x = 8, z = 8, y = 5 and 6 (cells 2181 and 2182), clear of the row
  // at z = 3.
  indices[8 * 256 + 8 * 16 + 5] = 4;
  indices[8 * 256 + 8 * 16 + 6] = 5;
  std::string out{9, 2, static_cast<char>(y)};
  appendBedrockLayer(out, first, indices);
  appendBedrockLayer(out, {bedrockState("minecraft:air"), bedrockState("minecraft:water", depth)},
                     water);
  return out;
}

}  // namespace Tessaria::Bench
