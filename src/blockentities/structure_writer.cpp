/*
 * Builds a Bedrock structure as a tree of NBT compounds and encodes it in one go. The general
 * function checks the sizes, then both layers, and only then moves the palette and the position
 * data into nested compounds, so refused input costs no tree. The piston function derives a
 * two-cell box, the cell order and the base's block entity from a base and head pair. It ends in
 * the general function, so its result passes the same checks.
 */
#include "blockentities/structure_writer.hpp"

#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/block_state_compound.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {

namespace {

JavaNBT intList(std::initializer_list<std::int32_t> values) {
  std::vector<JavaNBT> elements;
  elements.reserve(values.size());
  for (const std::int32_t value : values) elements.push_back(JavaNBT::ofInt(value));
  return JavaNBT::ofList(NBTTag::int_, std::move(elements));
}

// With three palette entries the indices 0 to 2 pass and 3 is refused. A structure of zero cells
// takes an empty layer, even with an empty palette.
void checkLayer(std::span<const std::int32_t> layer, std::int64_t cells, std::size_t paletteSize) {
  if (static_cast<std::int64_t>(layer.size()) != cells) throw MinecraftNBTError::malformed();
  for (const std::int32_t index : layer) {
    if (index < 0 || static_cast<std::size_t>(index) >= paletteSize) {
      throw MinecraftNBTError::malformed();
    }
  }
}

}  // namespace

JavaNBT structureBlockEntityEntry(JavaNBTCompound blockEntity) {
  JavaNBTCompound entry;
  entry.set("block_entity_data", JavaNBT::ofCompound(std::move(blockEntity)));
  return JavaNBT::ofCompound(std::move(entry));
}

std::string bedrockStructureNBT(std::int64_t sizeX, std::int64_t sizeY, std::int64_t sizeZ,
                                std::vector<JavaNBTCompound> palette,
                                std::span<const std::int32_t> layer0,
                                std::span<const std::int32_t> layer1,
                                JavaNBTCompound positionData) {
  // The sizes are narrowed to 32 bits when "size" is written, so the range must be settled here.
  constexpr std::int64_t maxSize = std::numeric_limits<std::int32_t>::max();
  for (const std::int64_t size : {sizeX, sizeY, sizeZ}) {
    if (size < 0 || size > maxSize) throw MinecraftNBTError::malformed();
  }
  // The layers are in memory, so a product that overflows can never match their length.
  std::int64_t cells = 0;
  // After the range check the first product always fits: 2147483647 squared is about 4.6e18, below
  // the 64-bit limit. The third factor is the one that can overflow.
  if (__builtin_mul_overflow(sizeX, sizeY, &cells) ||
      __builtin_mul_overflow(cells, sizeZ, &cells)) {
    throw MinecraftNBTError::malformed();
  }
  checkLayer(layer0, cells, palette.size());
  checkLayer(layer1, cells, palette.size());

  std::vector<JavaNBT> paletteEntries;
  paletteEntries.reserve(palette.size());
  for (JavaNBTCompound& entry : palette)
    paletteEntries.push_back(JavaNBT::ofCompound(std::move(entry)));

  JavaNBTCompound defaultPalette;
  defaultPalette.set("block_palette", JavaNBT::ofList(NBTTag::compound, std::move(paletteEntries)));
  defaultPalette.set("block_position_data", JavaNBT::ofCompound(std::move(positionData)));
  JavaNBTCompound palettes;
  palettes.set("default", JavaNBT::ofCompound(std::move(defaultPalette)));

  JavaNBTCompound structure;
  structure.set("block_indices", JavaNBT::ofList(NBTTag::intArray, {JavaNBT::ofIntArray(layer0),
                                                                    JavaNBT::ofIntArray(layer1)}));
  // The empty list still names compound as its element type, which is part of the encoded bytes.
  structure.set("entities", JavaNBT::ofList(NBTTag::compound, {}));
  structure.set("palette", JavaNBT::ofCompound(std::move(palettes)));

  JavaNBTCompound root;
  root.set("format_version", JavaNBT::ofInt(2));
  root.set("size", intList({static_cast<std::int32_t>(sizeX), static_cast<std::int32_t>(sizeY),
                            static_cast<std::int32_t>(sizeZ)}));
  root.set("structure_world_origin", intList({0, 0, 0}));
  root.set("structure", JavaNBT::ofCompound(std::move(structure)));
  return NBTWriter::encodeRoot(root, true);
}

std::string bedrockPistonStructure(const BedrockPistonPair& pair) {
  std::vector<JavaNBTCompound> palette;
  // The order of these three pushes fixes the indices used in the layers below: 0 is the base, 1
  // the head, 2 air.
  palette.push_back(bedrockBlockStateCompound(pair.base.raw()));
  palette.push_back(bedrockBlockStateCompound(pair.head.raw()));
  palette.push_back(bedrockBlockStateCompound("minecraft:air"));

  const V3i& d = pair.offset;
  // An offset of (0, 0, -1) gives 1 x 1 x 2. The layers below hold two indices, so an offset that
  // is not one step along one axis, such as (0, 0, -2) with three cells, is refused by the layer
  // check.
  const std::int64_t sizeX = std::abs(d.x) + 1;
  const std::int64_t sizeY = std::abs(d.y) + 1;
  const std::int64_t sizeZ = std::abs(d.z) + 1;
  // With one nonzero component the sum is its sign, whichever axis it lies on.
  const bool baseFirst = d.x + d.y + d.z > 0;
  const std::array<std::int32_t, 2> layer0 =
      baseFirst ? std::array<std::int32_t, 2>{0, 1} : std::array<std::int32_t, 2>{1, 0};
  const std::array<std::int32_t, 2> layer1{2, 2};
  // The box starts at the origin, so a head at a negative offset takes the origin and pushes the
  // base to the negated offset: (0, 0, -1) puts the base at (0, 0, 1).
  const V3i baseCell = baseFirst ? V3i{0, 0, 0} : V3i{-d.x, -d.y, -d.z};

  const std::optional<BedrockEntityBlockKind> kind =
      entityBlockKind(canonicalBlockName(pair.base.raw()));
  if (!kind) throw MinecraftNBTError::malformed();
  BedrockBlockEntityOptions options;
  options.pistonExtended = true;
  JavaNBTCompound positionData;
  // The key is the base's cell index and must agree with where 0 stands in layer0.
  positionData.set(baseFirst ? "0" : "1",
                   structureBlockEntityEntry(bedrockBlockEntityCompound(*kind, baseCell, options)));
  return bedrockStructureNBT(sizeX, sizeY, sizeZ, std::move(palette), layer0, layer1,
                             std::move(positionData));
}

}  // namespace Tessaria
