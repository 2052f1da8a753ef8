/*
 * Unpacks the chunks' heightmaps and biome data into one context of parallel per-column vectors,
 * then derives each chunk's profile from that context. The context has to be filled from all
 * chunks first, because a profile compares a column with neighbours up to 16 columns away, across
 * chunk borders. A column's biome comes from the section palettes or, failing that, from a numeric
 * id per column, and both end in the same category. The block replacement at the end needs only a
 * state, a category and the floor flag, not the context. Missing data travels as an empty optional
 * or as unknownHeight, so heights must be tested against that value before any arithmetic.
 */
#include "worlds/java/surface_profile.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "core/block_id.hpp"
#include "core/replace_text.hpp"
#include "localization/text_case.hpp"

namespace Tessaria {
namespace {

using Category = MinecraftJavaBiomeCategory;

const JavaNBTCompound* compoundAt(const JavaNBTCompound& compound, std::string_view key) {
  const JavaNBT* value = compound.find(key);
  return value != nullptr ? value->compoundValue() : nullptr;
}

// None when the key is absent or holds no long array; an array that is present but empty still
// counts as found. The span doesn't own its values, so the compound must outlive it.
std::optional<std::span<const std::int64_t>> longArrayAt(const JavaNBTCompound& compound,
                                                         std::string_view key) {
  const JavaNBT* value = compound.find(key);
  if (value == nullptr) return std::nullopt;
  const auto array = value->longArrayValue();
  if (!array) return std::nullopt;
  return *array;
}

// The block's name without "minecraft:" and without its properties.
std::string shortBlockName(std::string_view state) {
  return replacedAll(blockStateNameText(state), "minecraft:", "");
}

// The palette name wins whenever there is one: a name that matches no rule gives Category::unknown
// and doesn't fall back to the numeric id. None means that neither source had an entry for the
// column.
std::optional<Category> columnBiome(const ChunkLoadRecord& chunk, int localX, std::int64_t y,
                                    int localZ) {
  if (const auto name = biomeName(localX, y, localZ, chunk.sections)) {
    return biomeCategoryForName(*name);
  }
  if (const auto id = legacyBiomeID(localX, localZ, chunk.levelCompound)) {
    return biomeCategoryForLegacyID(*id);
  }
  return std::nullopt;
}

}  // namespace

std::string_view biomeCategoryRawValue(MinecraftJavaBiomeCategory category) noexcept {
  // Indexed by the enum's numeric value, so the order must match the declaration of
  // MinecraftJavaBiomeCategory exactly. A case added or moved there needs the same change here, or
  // later categories get the wrong name.
  static constexpr std::array<std::string_view, 17> names{
      "snowy", "desert", "badlands", "swamp", "mangrove", "forest", "jungle", "plains",  "taiga",
      "ocean", "river",  "mountain", "cave",  "nether",   "end",    "mushroom", "unknown"};
  return names[static_cast<std::size_t>(category)];
}

std::optional<std::size_t> SurfaceProfileContext::index(std::int64_t x,
                                                        std::int64_t z) const noexcept {
  // Testing the lower bounds first keeps both differences non-negative before the cast to an
  // unsigned index. With minX -5, minZ 10 and width 20, column (-3, 12) gives 2 × 20 + 2 = 42. A
  // default context has width and depth 0 and so answers none for every column.
  if (x < minX || z < minZ || x - minX >= width || z - minZ >= depth) return std::nullopt;
  return static_cast<std::size_t>((z - minZ) * width + (x - minX));
}

std::array<std::int64_t, 256> unpackHeightmap(std::span<const std::int64_t> words) {
  std::array<std::int64_t, 256> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Values don't straddle words: seven of them take 63 bits and the top bit stays unused. Value
    // 17 sits in word 2 at shift 9 × 3 = 27, and all 256 values need 37 words.
    const std::size_t w = i / 7;
    if (w >= words.size()) continue;
    values[i] =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(words[w]) >> (9 * (i % 7))) & 0x1FF);
  }
  return values;
}

// Chunks without a usable top heightmap are skipped, which leaves their columns at unknownHeight
// and without a biome. An empty area returns the default context, whose vectors are empty and
// whose index() finds nothing.
SurfaceProfileContext makeSurfaceProfileContext(const ChunkLoadRecords& chunks,
                                                const AABBInt& area) {
  SurfaceProfileContext context;
  if (area.isEmpty()) return context;
  context.minX = area.min.x;
  context.minZ = area.min.z;
  // The area's max is inclusive, hence the + 1: x from 20 to 40 is 21 columns.
  context.width = area.max.x - area.min.x + 1;
  context.depth = area.max.z - area.min.z + 1;
  const auto columns = static_cast<std::size_t>(context.width * context.depth);
  // All three vectors get the same length because one index from context.index() addresses each of
  // them.
  context.topYByColumn.assign(columns, unknownHeight);
  context.explicitFloorYByColumn.assign(columns, unknownHeight);
  context.biomeCategoryByColumn.assign(columns, std::nullopt);
  for (const auto& [key, chunk] : chunks) {
    const JavaNBTCompound* heightmaps = compoundAt(chunk.levelCompound, "Heightmaps");
    if (heightmaps == nullptr) heightmaps = compoundAt(chunk.levelCompound, "heightmaps");
    if (heightmaps == nullptr) continue;
    std::optional<std::span<const std::int64_t>> top;
    // Takes the first heightmap present in this order of preference. One that is present but empty
    // ends the search too, and the check below then skips the whole chunk.
    for (const char* name : {"WORLD_SURFACE", "MOTION_BLOCKING", "OCEAN_FLOOR"}) {
      if ((top = longArrayAt(*heightmaps, name))) break;
    }
    if (!top || top->empty()) continue;
    std::optional<std::span<const std::int64_t>> floor;
    for (const char* name : {"WORLD_SURFACE_WG", "OCEAN_FLOOR_WG", "MOTION_BLOCKING_NO_LEAVES"}) {
      if ((floor = longArrayAt(*heightmaps, name))) break;
    }
    const std::array<std::int64_t, 256> tops = unpackHeightmap(*top);
    // Without a floor heightmap the floor equals the top, and chunkSurfaceProfile may still lower
    // it from the surrounding columns.
    const std::array<std::int64_t, 256> floors = floor ? unpackHeightmap(*floor) : tops;
    for (int localZ = 0; localZ < 16; ++localZ) {
      for (int localX = 0; localX < 16; ++localX) {
        const auto index =
            context.index(chunk.chunkX * 16 + localX, chunk.chunkZ * 16 + localZ);
        // Chunks may reach beyond the area; their outside columns have no slot in the vectors.
        if (!index) continue;
        const std::size_t local = static_cast<std::size_t>(localZ * 16 + localX);
        // Stored heights count from the bottom of the chunk and point one above the block, so
        // worldMinY -64 and a stored 128 give -64 + 128 - 1 = 63. A stored 0 gives -65, just below
        // the chunk, and the column still counts as known.
        const std::int64_t topY = chunk.worldMinY + tops[local] - 1;
        context.topYByColumn[*index] = topY;
        context.explicitFloorYByColumn[*index] = chunk.worldMinY + floors[local] - 1;
        context.biomeCategoryByColumn[*index] = columnBiome(chunk, localX, topY, localZ);
      }
    }
  }
  return context;
}

bool hasDropBeside(std::int64_t x, std::int64_t z, std::int64_t topY,
                   const SurfaceProfileContext& context) {
  constexpr std::array<std::pair<int, int>, 4> neighbours{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
  for (const auto& [dx, dz] : neighbours) {
    const auto index = context.index(x + dx, z + dz);
    // Neighbours outside the area are ignored, so a column at the area's edge is judged only by
    // those inside it.
    if (!index) continue;
    const std::int64_t top = context.topYByColumn[*index];
    // The unknownHeight test must come first: subtracting that minimum value could overflow. A
    // neighbour exactly 4 lower is no drop; 5 lower is.
    if (top != unknownHeight && topY - top > 4) return true;
  }
  return false;
}

std::optional<std::int64_t> lowerQuintileTopY(std::int64_t x, std::int64_t z,
                                              const SurfaceProfileContext& context) {
  std::vector<std::int64_t> samples;
  // 17 steps in each direction make at most 17 × 17 = 289 samples.
  samples.reserve(289);
  for (int dx = -16; dx <= 16; dx += 2) {
    for (int dz = -16; dz <= 16; dz += 2) {
      const auto index = context.index(x + dx, z + dz);
      if (!index || context.topYByColumn[*index] == unknownHeight) continue;
      samples.push_back(context.topYByColumn[*index]);
    }
  }
  // With no samples, size() - 1 below would wrap around and the index would read past the vector.
  if (samples.empty()) return std::nullopt;
  std::sort(samples.begin(), samples.end());
  // A full set of 289 picks index 57, while fewer than five samples give index 0, the lowest top.
  return samples[std::min(samples.size() / 5, samples.size() - 1)];
}

std::optional<ChunkSurfaceProfile> chunkSurfaceProfile(std::int64_t chunkX, std::int64_t chunkZ,
                                                       const SurfaceProfileContext& context,
                                                       const AABBInt& area,
                                                       std::int64_t depthBelowFloor) {
  if (area.isEmpty()) return std::nullopt;
  // Clips the area to local columns 0 to 15. For x from 20 to 40, chunk 1 (x 16 to 31) gets 4 to
  // 15, while chunk 0 gets 20 to 15, which is empty and returns none.
  const std::int64_t fromX = std::max<std::int64_t>(0, area.min.x - chunkX * 16);
  const std::int64_t toX = std::min<std::int64_t>(15, area.max.x - chunkX * 16);
  const std::int64_t fromZ = std::max<std::int64_t>(0, area.min.z - chunkZ * 16);
  const std::int64_t toZ = std::min<std::int64_t>(15, area.max.z - chunkZ * 16);
  if (fromX > toX || fromZ > toZ) return std::nullopt;
  ChunkSurfaceProfile profile;
  // Columns that the loop skips keep the area's lowest y as top and floor, and no biome, so these
  // entries are placeholders and not measured heights.
  profile.topYByLocalColumn.fill(area.min.y);
  profile.floorYByLocalColumn.fill(area.min.y);
  bool any = false;
  std::int64_t highestTop = unknownHeight;
  std::int64_t lowestFloor = std::numeric_limits<std::int64_t>::max();
  for (std::int64_t localZ = fromZ; localZ <= toZ; ++localZ) {
    for (std::int64_t localX = fromX; localX <= toX; ++localX) {
      const std::int64_t x = chunkX * 16 + localX;
      const std::int64_t z = chunkZ * 16 + localZ;
      const auto index = context.index(x, z);
      if (!index || context.topYByColumn[*index] == unknownHeight) continue;
      const std::int64_t top = context.topYByColumn[*index];
      std::int64_t floor = context.explicitFloorYByColumn[*index];
      if (floor == unknownHeight) floor = top;
      // A column whose floor is near its top but which stands above a neighbour may take its floor
      // from the surroundings. With top 100, floor 98, a neighbour at 90 and a quintile of 70, the
      // candidate is 70 and, being 30 below the top, becomes the floor. A quintile of 92 is only 8
      // below, so the floor stays 98. The quintile can lower the floor but never raise it.
      if (top - floor < 12 && hasDropBeside(x, z, top, context)) {
        const std::optional<std::int64_t> quintile = lowerQuintileTopY(x, z, context);
        const std::int64_t candidate = quintile && *quintile < floor ? *quintile : floor;
        if (top - candidate > 11) floor = candidate;
      }
      const auto local = static_cast<std::size_t>(localZ * 16 + localX);
      profile.topYByLocalColumn[local] = top;
      // The two heights come from different heightmaps, so the floor is capped to keep it from
      // lying above the top.
      profile.floorYByLocalColumn[local] = std::min(top, floor);
      profile.biomeCategoryByLocalColumn[local] = context.biomeCategoryByColumn[*index];
      highestTop = std::max(highestTop, top);
      lowestFloor = std::min(lowestFloor, std::min(top, floor));
      any = true;
    }
  }
  // Without a known column the two extremes still hold their start values and would give a
  // meaningless height range.
  if (!any) return std::nullopt;
  // The range runs from depthBelowFloor under the lowest floor to 4 above the highest top, with
  // the lower end held to the area's min and the upper end to its max.
  profile.minY = std::max(area.min.y, lowestFloor - depthBelowFloor);
  profile.maxY = std::min(highestTop + 4, area.max.y);
  return profile;
}

std::array<std::uint32_t, 64> unpackBiomeIndices(
    std::size_t paletteCount, std::optional<std::span<const std::int64_t>> data) {
  std::array<std::uint32_t, 64> indices{};
  // A palette of one entry needs no data, and index 0 is right for all 64 cells. This also keeps
  // paletteCount - 1 from wrapping when the count is 0.
  if (paletteCount < 2 || !data) return indices;
  // The width is the fewest bits that hold the highest index: 5 entries need 3 bits for index 4,
  // so 21 indices fit in a word and the 64 indices take 4 words. As with heightmaps, no index
  // straddles two words.
  const int bits = std::max(1, static_cast<int>(std::bit_width(paletteCount - 1)));
  // Shifting a 64-bit value by 64 is undefined, so the mask below can't be built for that width.
  if (bits >= 64) return indices;
  const std::size_t perWord = 64 / static_cast<std::size_t>(bits);
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    const std::size_t w = k / perWord;
    if (w >= data->size()) continue;
    indices[k] = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>((*data)[w]) >> (static_cast<std::size_t>(bits) * (k % perWord))) &
        mask);
  }
  return indices;
}

// Only the first section with a matching Y is consulted: if it has no biome container or no
// palette names, the result is none and the later sections aren't searched.
std::optional<std::string> biomeName(int localX, std::int64_t y, int localZ,
                                     std::span<const JavaNBT> sections) {
  // Integer division rounds toward zero, so negative heights need their own branch to round down:
  // y -1 and -16 give section -1, and y -17 gives -2.
  const std::int64_t sectionY = y >= 0 ? y / 16 : -((-y + 15) / 16);
  for (const JavaNBT& element : sections) {
    const JavaNBTCompound* section = element.compoundValue();
    if (section == nullptr) continue;
    const JavaNBT* sy = section->find("Y");
    if (sy == nullptr || sy->integerValue() != sectionY) continue;
    const JavaNBT* container = section->find("biomes");
    if (container == nullptr || container->compoundValue() == nullptr) {
      container = section->find("Biomes");
    }
    if (container == nullptr || container->compoundValue() == nullptr) return std::nullopt;
    const JavaNBTCompound& biomes = *container->compoundValue();
    const JavaNBT* paletteValue = biomes.find("palette");
    if (paletteValue == nullptr || !paletteValue->listValue()) paletteValue = biomes.find("Palette");
    std::vector<std::string_view> palette;
    if (paletteValue != nullptr && paletteValue->listValue()) {
      for (const JavaNBT& entry : *paletteValue->listValue()) {
        if (const auto text = entry.stringValue()) {
          palette.push_back(*text);
        } else if (const JavaNBTCompound* compound = entry.compoundValue()) {
          if (const auto name = compound->stringValue("Name")) {
            palette.push_back(*name);
          } else if (const auto lower = compound->stringValue("name")) {
            palette.push_back(*lower);
          }
        }
      }
    }
    if (palette.empty()) return std::nullopt;
    std::optional<std::span<const std::int64_t>> data = longArrayAt(biomes, "data");
    if (!data) data = longArrayAt(biomes, "Data");
    const std::array<std::uint32_t, 64> indices = unpackBiomeIndices(palette.size(), data);
    const int cx = std::clamp(localX / 4, 0, 3);
    const int cz = std::clamp(localZ / 4, 0, 3);
    // The double modulo brings negative heights into 0 to 15: y -3 becomes 13, in the cell layer
    // 3.
    const int cy = std::clamp(static_cast<int>(((y % 16) + 16) % 16) / 4, 0, 3);
    // Each cell covers 4 × 4 × 4 blocks, ordered by x, then z, then y. Local x 13, y 70, local z 6
    // is cell (3, 1, 1), index 3 + 16 + 4 = 23.
    const std::uint32_t value = indices[static_cast<std::size_t>(cx + cy * 16 + cz * 4)];
    // The bit width can encode more than the palette holds, such as index 7 with 5 entries; such
    // an index falls back to the first name.
    return std::string(value < palette.size() ? palette[value] : palette[0]);
  }
  return std::nullopt;
}

// Rules match parts of the name and the first hit wins, so their order decides names that fit
// several. "frozen_ocean" is snowy because "frozen" is tested before "ocean", and
// "wooded_badlands" is badlands because that rule precedes "mangrove" and "forest". Check a new
// word against all rules below it.
MinecraftJavaBiomeCategory biomeCategoryForName(std::string_view name) {
  const std::string word = unicodeLowercased(replacedAll(name, "minecraft:", ""));
  struct Rule {
    std::initializer_list<std::string_view> words;
    Category category;
  };
  // "cherry_grove" and "mangrove" come before the snowy words, one of which is "grove".
  static const std::array<Rule, 18> rules{{
      {{"nether", "crimson", "warped", "basalt", "soul_sand"}, Category::nether},
      {{"end"}, Category::end},
      {{"mushroom"}, Category::mushroom},
      {{"deep_dark", "dripstone", "lush_caves"}, Category::cave},
      {{"cherry_grove"}, Category::forest},
      {{"mangrove"}, Category::mangrove},
      {{"frozen", "snowy", "ice_spikes", "grove", "jagged_peaks", "frozen_peaks"}, Category::snowy},
      {{"desert"}, Category::desert},
      {{"badlands"}, Category::badlands},
      {{"mangrove"}, Category::mangrove},
      {{"swamp"}, Category::swamp},
      {{"jungle", "bamboo"}, Category::jungle},
      {{"taiga", "old_growth_pine", "old_growth_spruce"}, Category::taiga},
      {{"forest", "birch", "dark_forest"}, Category::forest},
      {{"ocean"}, Category::ocean},
      {{"river"}, Category::river},
      {{"mountain", "peak", "stony", "meadow"}, Category::mountain},
      {{"plains", "savanna", "sunflower"}, Category::plains},
  }};
  for (const Rule& rule : rules) {
    for (const std::string_view part : rule.words) {
      if (word.find(part) != std::string::npos) return rule.category;
    }
  }
  return Category::unknown;
}

// An int array under either spelling is preferred to a byte array, hence the two passes. An array
// too short for the column ends the search with none.
std::optional<std::int64_t> legacyBiomeID(int localX, int localZ, const JavaNBTCompound& chunk) {
  const auto index = static_cast<std::size_t>(localX + localZ * 16);
  for (const char* key : {"Biomes", "biomes"}) {
    const JavaNBT* value = chunk.find(key);
    if (value == nullptr) continue;
    if (const auto ints = value->intArrayValue()) {
      if (index < ints->size()) return (*ints)[index];
      return std::nullopt;
    }
  }
  for (const char* key : {"Biomes", "biomes"}) {
    const JavaNBT* value = chunk.find(key);
    if (value == nullptr) continue;
    if (const auto bytes = value->byteArrayValue()) {
      if (index < bytes->size()) return static_cast<std::int64_t>((*bytes)[index]);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Ids not listed give unknown. No id leads to mangrove or cave, which come only from biome names.
MinecraftJavaBiomeCategory biomeCategoryForLegacyID(std::int64_t id) noexcept {
  switch (id) {
    case 0: case 10: case 24: case 44: case 45: case 46: case 47:
      return Category::ocean;
    case 1: case 129:
      return Category::plains;
    case 2: case 17: case 130:
      return Category::desert;
    case 3: case 20: case 34: case 131: case 162:
      return Category::mountain;
    case 4: case 18: case 27: case 28: case 29: case 132: case 157:
      return Category::forest;
    case 5: case 19: case 30: case 31: case 32: case 33: case 133: case 158: case 160: case 161:
      return Category::taiga;
    case 6: case 134:
      return Category::swamp;
    case 7: case 11:
      return Category::river;
    case 8:
      return Category::nether;
    case 9:
      return Category::end;
    case 12: case 13: case 26: case 140:
      return Category::snowy;
    case 14: case 15:
      return Category::mushroom;
    case 21: case 22: case 23: case 149: case 151: case 168: case 169:
      return Category::jungle;
    case 35: case 36: case 37: case 163: case 164: case 165: case 166: case 167:
      return Category::badlands;
    default:
      return Category::unknown;
  }
}

// Names must match in full, and grass and moss blocks don't count; biomeSurfaceBlock adds those
// two itself.
bool isDirtLikeBlock(std::string_view state) {
  const std::string name = shortBlockName(state);
  return name == "dirt" || name == "coarse_dirt" || name == "rooted_dirt" || name == "podzol" ||
         name == "mycelium";
}

// A replacement is a bare block name, so the old properties are dropped:
// "minecraft:grass_block[snowy=false]" on a desert floor becomes "minecraft:sand". An unchanged
// state is returned with its properties.
std::string biomeSurfaceBlock(std::string_view state,
                              std::optional<MinecraftJavaBiomeCategory> category, bool isFloor) {
  if (!category || !isFloor) return std::string(state);
  const std::string name = shortBlockName(state);
  const bool grassOrMoss = name == "grass_block" || name == "moss_block";
  const bool soil = grassOrMoss || isDirtLikeBlock(state);
  const char* replacement = nullptr;
  switch (*category) {
    case Category::snowy:
      if (soil || name == "stone") replacement = "minecraft:snow_block";
      break;
    case Category::desert:
      if (soil) replacement = "minecraft:sand";
      break;
    case Category::badlands:
      if (soil || name == "sand") replacement = "minecraft:red_sand";
      break;
    case Category::swamp:
    case Category::mangrove:
      if (soil) replacement = "minecraft:mud";
      break;
    case Category::taiga:
      // Narrower than soil: moss, coarse dirt, rooted dirt and mycelium keep their look in a
      // taiga.
      if (name == "grass_block" || name == "dirt") replacement = "minecraft:podzol";
      break;
    case Category::mountain:
      if (name == "grass_block") replacement = "minecraft:stone";
      break;
    case Category::nether:
      if (soil || name == "stone") replacement = "minecraft:netherrack";
      break;
    case Category::end:
      if (soil || name == "stone") replacement = "minecraft:end_stone";
      break;
    case Category::mushroom:
      if (soil) replacement = "minecraft:mycelium";
      break;
    // Forest, jungle, plains, ocean, river, cave and unknown leave the block as it is.
    default:
      break;
  }
  return replacement != nullptr ? std::string(replacement) : std::string(state);
}

}  // namespace Tessaria
