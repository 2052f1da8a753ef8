/*
 * Builds small Java and Bedrock structure files in memory, reads them back through readStructure
 * and checks the resulting Source: placed blocks, cells known to be air, kept block entity data
 * and the counted changes. The Java tests start from one valid root, change it and encode it
 * big-endian; the Bedrock tests encode with the other byte order, starting from a flat list of
 * palette indices. Damage tests run the read through a helper that turns exceptions into a short
 * string, so that a table of cases can compare reasons. The fixture stops a test early when the
 * shared block tables are not loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blockentities/block_state_compound.hpp"
#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/transfer/model_transfer.hpp"

namespace Tessaria {
namespace {

using MinecraftModelTransfer::readStructure;
using MinecraftModelTransfer::Source;
using MinecraftModelTransfer::StructureEdition;

// Produces a list tag with int elements, not an int array tag. Sizes and positions use this form,
// while the Bedrock index layers are built with ofIntArray.
JavaNBT ints(std::initializer_list<std::int32_t> values) {
  std::vector<JavaNBT> list;
  for (const std::int32_t value : values) list.push_back(JavaNBT::ofInt(value));
  return JavaNBT::ofList(NBTTag::int_, std::move(list));
}

// Entries are copied into the compound, because the elements of an initializer list are const and
// cannot be moved from.
JavaNBT compound(std::initializer_list<std::pair<std::string_view, JavaNBT>> entries) {
  JavaNBTCompound result;
  for (const auto& [key, value] : entries) result.set(key, value);
  return JavaNBT::ofCompound(std::move(result));
}

// The element tag is passed on as given and not derived from the elements, so an empty list still
// has a type. Lists of lists or of int arrays must name their tag, since the default is compound.
JavaNBT list(std::vector<JavaNBT> elements, NBTTag tag = NBTTag::compound) {
  return JavaNBT::ofList(tag, std::move(elements));
}

JavaNBT paletteEntry(std::string_view name) {
  return compound({{"Name", JavaNBT::ofString(name)}});
}

// The state is an index into the palette of the same root, so a test that shortens the palette
// must also replace the blocks that point past its end.
JavaNBT block(std::int32_t state, std::int32_t x, std::int32_t y, std::int32_t z) {
  return compound({{"state", JavaNBT::ofInt(state)}, {"pos", ints({x, y, z})}});
}

// A Java structure of size 2x2x2: stone at the origin, air at (1, 0, 0).
JavaNBTCompound javaRoot() {
  JavaNBTCompound root;
  root.set("DataVersion", JavaNBT::ofInt(4556));
  root.set("size", ints({2, 2, 2}));
  // The second name has no namespace on purpose: the cell that uses it must still be recognised as
  // air.
  root.set("palette", list({paletteEntry("minecraft:stone"), paletteEntry("air")}));
  root.set("blocks", list({block(0, 0, 0, 0), block(1, 1, 0, 0)}));
  return root;
}

// The flag selects the byte order: false here for Java, true in the Bedrock helpers. NBTReader
// must be given the same value to read the bytes back.
std::string bigEndian(const JavaNBTCompound& root) { return NBTWriter::encodeRoot(root, false); }

Source readJava(const JavaNBTCompound& root) {
  return readStructure(bigEndian(root), StructureEdition::java);
}

// What refused a file: "nbt" for the NBT reader's malformed error, the reason's key for a fault of
// the structure's layout; empty when the read succeeds or fails otherwise.
std::string refusal(const std::function<void()>& read) {
  try {
    read();
  } catch (const MinecraftNBTError& error) {
    // An NBT error that is not about malformed data gives the empty string, the same as a
    // successful read, so a test expecting a refusal fails on it. Exceptions of other types pass
    // through to the test.
    return error.isMalformed() ? "nbt" : "";
  } catch (const MinecraftWorldError& error) {
    return error.errorCase() == MinecraftWorldError::Case::malformedNBT ? error.key() : "";
  }
  return "";
}

// Accepts either kind of refusal, for damage where it does not matter whether the NBT reader or
// the layout check notices it first.
bool isMalformed(const std::function<void()>& read) { return !refusal(read).empty(); }

// Builds the key under which Source::changes counts a block whose data was dropped; the arrow is
// part of the key and must match exactly.
std::string appearance(std::string_view name) {
  return std::string(name) + " \u2192 transfer.appearance";
}

class StructureReading : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so a missing table shows up here
  // once and not as a string of confusing read failures.
  void SetUp() override {
    ASSERT_NE(MinecraftJavaStateRegistry::current(), nullptr);
    ASSERT_NE(BedrockStateMap::shared(), nullptr);
  }
};

TEST_F(StructureReading, JavaFileReadsPlainAndCompressed) {
  const std::string plain = bigEndian(javaRoot());
  const std::string gzip = deflateData(plain, CompressionFormat::gzip);
  // What follows the gzip stream (a line end, a second member) is not read.
  for (const std::string& bytes : {plain, gzip, gzip + "\n", gzip + deflateData("x", CompressionFormat::gzip)}) {
    const Source source = readStructure(bytes, StructureEdition::java);
    // The extra parentheses keep the preprocessor from splitting the braced value at its commas
    // into several macro arguments.
    EXPECT_EQ(source.size, (V3i{2, 2, 2}));
    // Two blocks are listed but one is counted: the air block goes to source.air and not into the
    // grid.
    EXPECT_EQ(source.grid.blocks.size(), 1u);
    EXPECT_EQ(*source.grid.blocks.find({0, 0, 0}), BlockID("minecraft:stone"));
    EXPECT_TRUE(source.air.contains({1, 0, 0}));
    EXPECT_FALSE(source.air.contains({0, 1, 0}));  // left unset: structure void
    EXPECT_TRUE(source.changes.empty());
  }
}

TEST_F(StructureReading, ExtraPalettesAreCountedAndThePaletteWins) {
  JavaNBTCompound root = javaRoot();
  // Three palettes are given, so two are extra and the change count is 3 - 1 = 2. The outer list
  // needs the list tag because its elements are lists themselves.
  root.set(
      "palettes",
      list({list({paletteEntry("minecraft:dirt"), paletteEntry("minecraft:air")}, NBTTag::compound),
            list({}, NBTTag::compound), list({}, NBTTag::compound)},
           NBTTag::list));
  const Source source = readJava(root);
  EXPECT_EQ(source.changes.at("palettes \u2192 1"), 2);
  EXPECT_EQ(*source.grid.blocks.find({0, 0, 0}), BlockID("minecraft:stone"));

  // With the single palette gone, state 0 resolves through the first entry of palettes, which
  // makes the origin dirt where it was stone before.
  root.erase("palette");
  EXPECT_EQ(*readJava(root).grid.blocks.find({0, 0, 0}), BlockID("minecraft:dirt"));
}

TEST_F(StructureReading, BlockEntityDataIsKeptOnlyForItsOwnBlock) {
  const JavaNBT items = list({}, NBTTag::compound);
  // Makes a root with one chest at (1, 1, 0) whose data carries the given id. Its x of 900
  // contradicts the cell, which lets the test tell a rewritten position from a copied one.
  const auto chest = [&](std::string_view id) {
    JavaNBTCompound root = javaRoot();
    // Now the palette has one entry, so the base root's block with state 1 would be out of range;
    // the block list is replaced below for that reason.
    root.set("palette", list({paletteEntry("minecraft:chest")}));
    JavaNBT element = block(0, 1, 1, 0);
    element.compoundValue()->set(
        "nbt",
        compound({{"id", JavaNBT::ofString(id)}, {"Items", items}, {"x", JavaNBT::ofInt(900)}}));
    root.set("blocks", list({element}));
    return root;
  };

  // A furnace's data on a chest block costs the data but not the block: the chest stays in the
  // grid and one change is counted.
  const Source foreign = readJava(chest("minecraft:furnace"));
  EXPECT_EQ(foreign.changes.at(appearance("minecraft:chest")), 1);
  EXPECT_TRUE(foreign.grid.blockEntities.empty());
  EXPECT_EQ(foreign.grid.blocks.size(), 1u);

  const Source own = readJava(chest("minecraft:chest"));
  EXPECT_TRUE(own.changes.empty());
  // The lookup gives null when the cell has no data, so the fatal assertion has to come before the
  // pointer is used.
  const MinecraftBlockEntityData* data = own.grid.blockEntities.find({1, 1, 0});
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->dataVersion, 4556);
  // Kept data is a complete big-endian root compound of its own, hence the false flag, and can be
  // decoded without the surrounding file.
  NBTReader reader(std::string_view(data->nbt), false);
  const JavaNBTCompound stored = reader.readRootCompound();
  EXPECT_EQ(stored.intValue("x"), 1);  // the cell's position, not the file's
  EXPECT_EQ(stored.intValue("y"), 1);
  EXPECT_EQ(stored.intValue("z"), 0);

  // Kept data needs a data version.
  JavaNBTCompound unversioned = chest("minecraft:chest");
  // The same file was read without complaint a moment ago, so the refusal comes from the missing
  // version alone.
  unversioned.erase("DataVersion");
  EXPECT_EQ(refusal([&] { readJava(unversioned); }), "worldError.data.structureFormat");

  // Data on a block that carries no block entity is never kept.
  JavaNBTCompound stone = chest("minecraft:chest");
  // Swapping the palette turns the chest cell into stone while its data stays in the block
  // element, which must then be dropped and counted.
  stone.set("palette", list({paletteEntry("minecraft:stone")}));
  const Source onStone = readJava(stone);
  EXPECT_TRUE(onStone.grid.blockEntities.empty());
  EXPECT_EQ(onStone.changes.at(appearance("minecraft:stone")), 1);
}

// Each case breaks one rule of the layout and names the fault expected for it. A palette name must
// be a bare name: properties written in brackets inside it are refused as a palette fault.
TEST_F(StructureReading, DamagedJavaFilesAreRefused) {
  const struct {
    const char* what;
    WorldFault reason;
    std::function<void(JavaNBTCompound&)> damage;
  } cases[] = {
      {"more blocks than cells", WorldFault::structureBlocks,
       [](JavaNBTCompound& root) {
         std::vector<JavaNBT> blocks;
         // Nine blocks for a 2x2x2 structure, which has 8 cells.
         for (int i = 0; i < 9; ++i) blocks.push_back(block(0, 0, 0, 0));
         root.set("blocks", list(blocks));
       }},
      {"negative state", WorldFault::structureBlocks,
       [](JavaNBTCompound& root) { root.set("blocks", list({block(-1, 0, 0, 0)})); }},
      {"state past the palette", WorldFault::structureBlocks,
       [](JavaNBTCompound& root) { root.set("blocks", list({block(2, 0, 0, 0)})); }},
      {"position outside", WorldFault::structureBlocks,
       [](JavaNBTCompound& root) { root.set("blocks", list({block(0, 0, 2, 0)})); }},
      {"position twice", WorldFault::structureBlocks,
       [](JavaNBTCompound& root) {
         // The two blocks have different valid states but share the cell (1, 1, 1); the reader
         // refuses the file and does not let one of them win.
         root.set("blocks", list({block(0, 1, 1, 1), block(1, 1, 1, 1)}));
       }},
      {"no palette", WorldFault::structurePalette, [](JavaNBTCompound& root) { root.erase("palette"); }},
      {"zero size", WorldFault::structureSize,
       [](JavaNBTCompound& root) {
         // One zero edge makes the volume 0, and an empty structure is refused.
         root.set("size", ints({2, 0, 2}));
       }},
      {"size of two numbers", WorldFault::structureSize,
       [](JavaNBTCompound& root) {
         root.set("size", ints({2, 2}));
       }},
      {"volume past the limit", WorldFault::structureSize,
       [](JavaNBTCompound& root) {
         // The volume is 16,842,752, one 256x256 layer more than 256 cubed, while each edge is
         // harmless taken alone.
         root.set("size", ints({256, 256, 257}));
       }},
      {"products that overflow", WorldFault::structureSize,
       [](JavaNBTCompound& root) {
         // Each edge is the largest 32-bit int. The product of two still fits in a signed 64-bit
         // integer, but that of three does not, so a plain multiplication could not be trusted to
         // show that the limit is passed.
         root.set("size", ints({2147483647, 2147483647, 2147483647}));
       }},
      {"entity without anything", WorldFault::structureEntities,
       [](JavaNBTCompound& root) { root.set("entities", list({JavaNBT::ofCompound({})})); }},
      {"entity without an id", WorldFault::structureEntities,
       [](JavaNBTCompound& root) {
         // The entity has an nbt compound with content but no id in it. Java refuses this, whereas
         // a Bedrock entity without an identifier is merely counted as dropped.
         JavaNBTCompound nbt;
         nbt.set("x", JavaNBT::ofInt(1));
         JavaNBTCompound entity;
         entity.set("nbt", JavaNBT::ofCompound(std::move(nbt)));
         root.set("entities", list({JavaNBT::ofCompound(std::move(entity))}));
       }},
      {"palette name with a bracket", WorldFault::structurePalette,
       [](JavaNBTCompound& root) { root.set("palette", list({paletteEntry("stone[a=b]")})); }},
  };
  for (const auto& entry : cases) {
    // A fresh root for each case keeps one damage from leaking into the next.
    JavaNBTCompound root = javaRoot();
    entry.damage(root);
    EXPECT_EQ(refusal([&] { readJava(root); }), worldFaultKey(entry.reason)) << entry.what;
  }
}

TEST_F(StructureReading, HostileBytesGiveClearErrors) {
  const std::string bytes = bigEndian(javaRoot());
  // Three bytes are cut from the end, so the data stops before the root compound is complete.
  EXPECT_TRUE(isMalformed([&] {
    readStructure(std::string_view(bytes).substr(0, bytes.size() - 3), StructureEdition::java);
  })) << "truncated";
  // The same big-endian bytes are now read as Bedrock, whose byte order differs, so lengths and
  // numbers come out wrong as well; this too must end in a refusal and not in a crash.
  EXPECT_TRUE(isMalformed([&] {
    readStructure(std::string_view(bytes).substr(0, bytes.size() - 3), StructureEdition::bedrock);
  })) << "truncated, other byte order";

  // Lists nested far deeper than the NBT reader's depth budget.
  std::string nested = std::string("\x0A\x00\x00\x09\x00\x01x", 7);
  // The explicit length is needed because the literal holds zero bytes, at which construction from
  // a plain C string would stop. Each round adds one more level of nesting.
  for (int i = 0; i < 200; ++i) nested += std::string("\x09\x00\x00\x00\x01", 5);
  nested += std::string("\x00\x00\x00\x00\x00", 5);
  EXPECT_TRUE(isMalformed([&] { readStructure(nested, StructureEdition::java); })) << "nested";

  // One byte over the limit is enough. The expected key shows that the size decides here, not the
  // content.
  const std::string oversized(MinecraftModelTransfer::structureByteLimit + 1, '\0');
  EXPECT_EQ(refusal([&] { readStructure(oversized, StructureEdition::bedrock); }),
            "worldError.data.tooLarge");

  // A small gzip stream that inflates past the limit.
  const std::string bomb =
      deflateData(std::string(MinecraftModelTransfer::structureByteLimit + 16, '\0'),
                  CompressionFormat::gzip, 9);
  // The compressed input is small, so the failure arises while inflating and has a different key
  // from the plain size check. Separate handlers make an NBT error fail the test with its own
  // message.
  try {
    readStructure(bomb, StructureEdition::java);
    ADD_FAILURE() << "an inflated file past the limit was read";
  } catch (const MinecraftNBTError&) {
    ADD_FAILURE() << "the inflate failure must be its own error";
  } catch (const MinecraftWorldError& error) {
    EXPECT_EQ(error.errorCase(), MinecraftWorldError::Case::malformedNBT);
    EXPECT_EQ(error.key(), "worldError.java.readData");
  }
}

TEST_F(StructureReading, ItemFrameEntitiesBecomeFramesOverEmptyCells) {
  ASSERT_TRUE(BlockTable<TessariaFrameItemCatalog>::shared().has_value());
  JavaNBTCompound root = javaRoot();
  // An item frame entity attached at (x, 0, 0). Used with x = 0 it meets the stone, with x = 1 the
  // air cell.
  const auto frame = [](std::int32_t x) {
    return compound({{"blockPos", ints({x, 0, 0})},
                     {"nbt", compound({{"id", JavaNBT::ofString("minecraft:item_frame")},
                                       {"Facing", JavaNBT::ofByte(2)}})}});
  };
  root.set("entities", list({frame(0), frame(1),
                             compound({{"blockPos", ints({0, 1, 0})},
                                       {"nbt", compound({{"id", JavaNBT::ofString("pig")}})}})}));
  const Source source = readJava(root);
  EXPECT_EQ(source.changes.at("minecraft:item_frame \u2192 \u2205"), 1);  // over the stone
  // The pig has no block form and is counted as dropped. Its key keeps the id as the file wrote
  // it, without a namespace.
  EXPECT_EQ(source.changes.at("pig \u2192 \u2205"), 1);
  // The cell was listed as air, and the frame takes it over: it appears in the grid and must
  // vanish from source.air, or the cell would be both placed and empty.
  const BlockID* placed = source.grid.blocks.find({1, 0, 0});
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(placed->raw().starts_with("minecraft:item_frame")) << placed->raw();
  EXPECT_FALSE(source.air.contains({1, 0, 0}));
}

// A Bedrock structure over the given palette; every cell -1 (no block) except those set.
std::string mcstructure(V3i size, const std::vector<std::string>& palette,
                        const std::vector<std::pair<int, std::pair<int, int>>>& cells,
                        JavaNBTCompound positionData = {}) {
  // The layers are flat arrays with one index per cell, so both must have exactly this length.
  const auto volume = static_cast<std::size_t>(size.x * size.y * size.z);
  std::vector<std::int32_t> layer0(volume, -1);
  std::vector<std::int32_t> layer1(volume, -1);
  // Each entry is a cell index followed by its palette indices in the first and second layer. For
  // example {0, {-1, 1}} leaves the first layer of cell 0 empty and puts palette entry 1 in the
  // second.
  for (const auto& [index, pair] : cells) {
    layer0[static_cast<std::size_t>(index)] = pair.first;
    layer1[static_cast<std::size_t>(index)] = pair.second;
  }
  std::vector<JavaNBT> entries;
  for (const std::string& state : palette) {
    entries.push_back(JavaNBT::ofCompound(bedrockBlockStateCompound(state)));
  }
  JavaNBTCompound defaults;
  defaults.set("block_palette", list(std::move(entries)));
  // Keyed by the flat cell index written as a string, such as "0" for the first cell.
  defaults.set("block_position_data", JavaNBT::ofCompound(std::move(positionData)));
  JavaNBTCompound paletteCompound;
  paletteCompound.set("default", JavaNBT::ofCompound(std::move(defaults)));
  JavaNBTCompound structure;
  structure.set("block_indices",
                list({JavaNBT::ofIntArray(layer0), JavaNBT::ofIntArray(layer1)}, NBTTag::intArray));
  structure.set("entities", list({}));
  structure.set("palette", JavaNBT::ofCompound(std::move(paletteCompound)));
  JavaNBTCompound root;
  root.set("format_version", JavaNBT::ofInt(1));
  root.set("size", ints({static_cast<std::int32_t>(size.x), static_cast<std::int32_t>(size.y),
                         static_cast<std::int32_t>(size.z)}));
  root.set("structure", JavaNBT::ofCompound(std::move(structure)));
  return NBTWriter::encodeRoot(root, true);
}

Source readBedrock(const std::string& bytes) {
  return readStructure(bytes, StructureEdition::bedrock);
}

TEST_F(StructureReading, BedrockCellsRunWithZFastest) {
  // With z fastest and x slowest the index is x * 12 + y * 4 + z, so 13 = 1 * 12 + 0 * 4 + 1 means
  // (1, 0, 1). With x fastest the same index would land on (1, 0, 2), so the test tells the orders
  // apart.
  const Source source = readBedrock(mcstructure({2, 3, 4}, {"minecraft:stone"}, {{13, {0, -1}}}));
  EXPECT_EQ(source.size, (V3i{2, 3, 4}));
  ASSERT_EQ(source.grid.blocks.size(), 1u);
  EXPECT_NE(source.grid.blocks.find({1, 0, 1}), nullptr);
  EXPECT_TRUE(source.air.empty());
}

TEST_F(StructureReading, BedrockLayersAndAir) {
  // With size 1x1x4 the index equals z. Cell 0 has water in the second layer only and still gets a
  // block; cells 1 and 3 have no index in either layer and are neither block nor air; cell 2 names
  // air explicitly.
  const Source source =
      readBedrock(mcstructure({1, 1, 4}, {"minecraft:air", "minecraft:water[liquid_depth=0]"},
                              {{0, {-1, 1}}, {1, {-1, -1}}, {2, {0, -1}}}));
  const BlockID* water = source.grid.blocks.find({0, 0, 0});
  ASSERT_NE(water, nullptr);
  EXPECT_TRUE(water->raw().starts_with("minecraft:water")) << water->raw();
  EXPECT_FALSE(source.air.contains({0, 0, 1}));
  EXPECT_FALSE(source.grid.blocks.contains({0, 0, 1}));
  EXPECT_TRUE(source.air.contains({0, 0, 2}));
  EXPECT_FALSE(source.air.contains({0, 0, 3}));
}

TEST_F(StructureReading, BedrockEntitiesAreCountedAsDropped) {
  std::string bytes = mcstructure({1, 1, 1}, {"minecraft:stone"}, {{0, {0, -1}}});
  NBTReader reader(std::string_view(bytes), true);
  JavaNBTCompound root = reader.readRootCompound();
  // This is a copy of the nested compound, so the changed version has to be set back into the root
  // before encoding.
  JavaNBTCompound structure = *root.find("structure")->compoundValue();
  structure.set("entities", list({compound({{"identifier", JavaNBT::ofString("minecraft:cow")}}),
                                  compound({{"Pos", ints({0, 0, 0})}}), compound({})}));
  root.set("structure", JavaNBT::ofCompound(structure));
  const Source source = readBedrock(NBTWriter::encodeRoot(root, true));
  EXPECT_EQ(source.changes.at("minecraft:cow \u2192 \u2205"), 1);
  // The two entities without an identifier, one with a position and one wholly empty, share a
  // generic key.
  EXPECT_EQ(source.changes.at("entity \u2192 \u2205"), 2);
}

TEST_F(StructureReading, DamagedBedrockFilesAreRefused) {
  const std::string good = mcstructure({1, 1, 2}, {"minecraft:stone"}, {{0, {0, -1}}});
  // Decodes the intact file anew on each call, applies the damage to the root and a copy of its
  // structure, and encodes the result, so cases stay independent.
  const auto damaged = [&](const std::function<void(JavaNBTCompound&, JavaNBTCompound&)>& damage) {
    NBTReader reader(std::string_view(good), true);
    JavaNBTCompound root = reader.readRootCompound();
    JavaNBTCompound structure = *root.find("structure")->compoundValue();
    damage(root, structure);
    root.set("structure", JavaNBT::ofCompound(structure));
    return NBTWriter::encodeRoot(root, true);
  };
  const struct {
    const char* what;
    std::function<void(JavaNBTCompound&, JavaNBTCompound&)> damage;
  } cases[] = {
      {"format version 3", [](JavaNBTCompound& root,
                              JavaNBTCompound&) { root.set("format_version", JavaNBT::ofInt(3)); }},
      {"one layer",
       [](JavaNBTCompound&, JavaNBTCompound& structure) {
         // The layer has the right length of two cells, but the second layer is absent.
         structure.set("block_indices", list({JavaNBT::ofIntArray({0, -1})}, NBTTag::intArray));
       }},
      {"short layer",
       [](JavaNBTCompound&, JavaNBTCompound& structure) {
         // Both layers are present with one index each, although 1x1x2 needs two.
         structure.set("block_indices", list({JavaNBT::ofIntArray({0}), JavaNBT::ofIntArray({-1})},
                                             NBTTag::intArray));
       }},
      {"index past the palette",
       [](JavaNBTCompound&, JavaNBTCompound& structure) {
         // The palette has a single entry, so 0 is the highest valid index and 1 is the first one
         // past it.
         structure.set(
             "block_indices",
             list({JavaNBT::ofIntArray({1, -1}), JavaNBT::ofIntArray({-1, -1})}, NBTTag::intArray));
       }},
      {"index below -1",
       [](JavaNBTCompound&, JavaNBTCompound& structure) {
         // A value of -1 means no block; anything lower has no meaning and must not be treated the
         // same way.
         structure.set("block_indices",
                       list({JavaNBT::ofIntArray({-2, -1}), JavaNBT::ofIntArray({-1, -1})},
                            NBTTag::intArray));
       }},
      {"no palette",
       [](JavaNBTCompound&, JavaNBTCompound& structure) { structure.erase("palette"); }},
  };
  // Proves that the undamaged file reads, so that the refusals below can be put down to the
  // damage.
  ASSERT_NO_THROW(readBedrock(good));
  for (const auto& entry : cases) {
    const std::string bytes = damaged(entry.damage);
    EXPECT_TRUE(isMalformed([&] { readBedrock(bytes); })) << entry.what;
  }
}

TEST_F(StructureReading, BedrockBlockEntityDataOfOtherKindsIsNotKept) {
  JavaNBTCompound data;
  JavaNBTCompound chestData;
  chestData.set("id", JavaNBT::ofString("Chest"));
  JavaNBTCompound entry;
  entry.set("block_entity_data", JavaNBT::ofCompound(chestData));
  // Attaches the chest's data to cell 0, the one cell of the structure.
  data.set("0", JavaNBT::ofCompound(entry));
  const Source source = readBedrock(mcstructure(
      {1, 1, 1}, {"minecraft:chest[minecraft:cardinal_direction=north]"}, {{0, {0, -1}}}, data));
  EXPECT_EQ(source.grid.blocks.size(), 1u);
  EXPECT_TRUE(source.grid.blockEntities.empty());
  EXPECT_EQ(source.changes.size(), 1u);  // a cell with data always reports a change
}

}  // namespace
}  // namespace Tessaria
