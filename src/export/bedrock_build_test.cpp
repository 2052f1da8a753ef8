/*
 * Runs small boxes and block grids through the exporter and compares the resulting function lines,
 * structure bytes or error keys with exact expectations. The helpers `box` and `build` fix
 * everything a test does not vary, and `refusal` turns a thrown `UnsupportedBlock` into text and
 * key. The later tests go through `buildGrid`, so block-entity data takes part too, and structure
 * bytes are checked by reading them and encoding them again. The expectations depend on phase
 * order, part size and structure names, so a change to any of these shows up here.
 */
#include "export/bedrock_build.hpp"

#include <gtest/gtest.h>

#include "blockentities/registry_states_test_support.hpp"
#include "export/bedrock_test_support.hpp"
#include "export/export_test_support.hpp"
#include "java/java_state_registry.hpp"
#include "localization/localizer.hpp"
#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {
namespace {

using namespace BedrockFunctionExporter;
using McFunctionExporter::PlacementCommand;
using TestingSupport::bedrockGrid;
using TestingSupport::buildGrid;
using TestingSupport::buildLines;

// Whole-line expectations put this before the colon of a structure name, because `buildLines`
// returns lines with the namespace present.
const std::string S(TestingSupport::testStructureNamespace);

// Both corners are inclusive, so a single cell repeats its corner and {0,0,0}..{2,0,1} covers 3 ×
// 1 × 2 = 6 cells. The box carries no block-entity data; a test that needs some sets it
// afterwards.
PlacementCommand box(const V3i& min, const V3i& max, const std::string& state) {
  return PlacementCommand{min, max, BlockID(state), std::nullopt};
}

// Origin and offset are zero, so the numbers after "~" equal the model's own cells. No prepared
// structures are passed either, so even a barrel takes the ordinary translated path here.
BedrockBuild build(const std::vector<PlacementCommand>& commands, const std::string& name = "model") {
  return buildCommands(commands, name, {}, {}, PlacementNeighbors{}, {});
}

// The English text of the UnsupportedBlock `run` throws, with its reason key; "" for none.
std::pair<std::string, std::string> refusal(const std::function<void()>& run) {
  // Only `UnsupportedBlock` is caught; an exception of another type leaves the helper and fails
  // the calling test.
  try {
    run();
  } catch (const UnsupportedBlock& error) {
    return {localizedText(error, "en"), error.reason().key};
  }
  // An empty key equals no expected reason, so a run that wrongly succeeds fails the comparison.
  return {};
}

TEST(BedrockBuild, EmptyModelsNamesAndBoxesWithData) {
  const BedrockBuild empty = build({});
  // An assertion that stops the test, because the next line indexes the first body.
  ASSERT_EQ(empty.bodies.size(), 1u);
  EXPECT_EQ(empty.bodies[0].bytes, "# Empty model\n");
  EXPECT_TRUE(empty.structures.empty());

  // One case each for an upper-case letter, a space, a dot and the empty name. Even an empty model
  // has its name checked.
  for (const std::string name : {"My", "a b", "a.b", ""}) {
    EXPECT_EQ(refusal([&] { build({}, name); }).second, "worldError.export.name") << name;
  }
  EXPECT_NO_THROW(build({}, "my_model-2"));
  // Data on a box is refused before the name is looked at.
  PlacementCommand withData = box({0, 0, 0}, {1, 0, 0}, "minecraft:chest");
  withData.blockEntity = TestingSupport::chestData({0, 0, 0});
  // Box data and name are both unacceptable here, so the key that comes back shows which check ran
  // first.
  EXPECT_EQ(refusal([&] { build({withData}, "Bad Name"); }).second, "worldError.export.entity");
}

TEST(BedrockBuild, EveryFailingStateIsReportedOnceWithItsCells) {
  const auto [text, key] = refusal([] {
    // The unknown state fills 3 × 1 × 2 = 6 cells in one box, while the lit furnace sits in two
    // separate boxes of one cell. The counts therefore have to be summed by state, not by box.
    build({box({0, 0, 0}, {2, 0, 1}, "minecraft:no_such_block"),
           box({5, 0, 0}, {5, 0, 0}, "minecraft:furnace[facing=north,lit=true]"),
           box({6, 0, 0}, {6, 0, 0}, "minecraft:stone"),
           box({7, 0, 0}, {7, 0, 0}, "minecraft:furnace[facing=north,lit=true]")});
  });
  const std::string furnace =
      "2 \u00D7 Bedrock export failed for minecraft:furnace[facing=north,lit=true]. Placement "
      "requires a cold, empty furnace with no stored experience, processing progress or extra "
      "data.";
  // Matching the start of the text fixes the order as well: the furnace entry comes first although
  // its boxes come later, since entries are sorted by state text.
  ASSERT_TRUE(text.starts_with("Bedrock export failed for model. " + furnace + "\n6 \u00D7 "))
      << text;
  EXPECT_NE(text.find("minecraft:no_such_block"), std::string::npos) << text;
}

TEST(BedrockBuild, UpTo8000LinesMakeOneBodyBeyondThatPartsOf1000) {
  const auto lines = [](int count) {
    std::vector<PlacementCommand> commands;
    // Stones at every second x never touch, so each one remains a `setblock` line of its own and
    // the line count equals `count`.
    for (int i = 0; i < count; ++i) commands.push_back(box({2 * i, 0, 0}, {2 * i, 0, 0}, "minecraft:stone"));
    return build(commands);
  };
  const BedrockBuild joined = lines(8000);
  ASSERT_EQ(joined.bodies.size(), 1u);
  EXPECT_EQ(std::count(joined.bodies[0].bytes.begin(), joined.bodies[0].bytes.end(), '\n'), 8000);
  // One line over the limit gives up the joined form: 8,001 lines become eight bodies of 1,000 and
  // a ninth holding one line.
  const BedrockBuild split = lines(8001);
  ASSERT_EQ(split.bodies.size(), 9u);
  EXPECT_EQ(std::count(split.bodies[7].bytes.begin(), split.bodies[7].bytes.end(), '\n'), 1000);
  // The last stone has i = 8000 and therefore x = 16000.
  EXPECT_EQ(split.bodies[8].bytes, "setblock ~16000 ~0 ~0 minecraft:stone\n");
}

TEST(BedrockBuild, TwoThousandBodiesAreTooMany) {
  // A prepared structure writes one line a cell: 1,999,000 lines fill 1,999 bodies, one more
  // needs a 2,000th.
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  ASSERT_NE(registry, nullptr);
  // Prepared structures are looked up by the normalised state, so the bare name would not match a
  // key.
  const std::string barrel = registry->normalizedState("minecraft:barrel");
  const auto run = [&](std::int64_t cells) {
    return buildCommands({box({0, 0, 0}, {cells - 1, 0, 0}, barrel)}, "model", {}, {},
                         PlacementNeighbors{}, emptyMarketplaceBlocks());
  };
  // 1,999,001 cells fill 1,999 bodies of 1,000 lines and leave one line for body 2,000, which is
  // refused.
  EXPECT_EQ(refusal([&] { run(1999001); }).second, "worldError.export.size");
  EXPECT_EQ(run(1999000).bodies.size(), 1999u);
}

TEST(BedrockBuild, PlantsAttachedBlocksAndHangingSignsArePlacedInPhases) {
  std::vector<PlacementCommand> commands{
      box({0, 0, 0}, {0, 4, 0}, "minecraft:kelp[age=0]"),
      box({1, 0, 0}, {1, 4, 0}, "minecraft:weeping_vines[age=0]"),
      box({2, 0, 0}, {2, 2, 0}, "minecraft:oak_hanging_sign[attached=true,rotation=0,waterlogged=false]"),
      box({3, 0, 0}, {3, 0, 0}, "minecraft:lever[face=wall,facing=north,powered=false]"),
      box({4, 0, 0}, {4, 1, 0}, "minecraft:stone"),
  };
  // Holds each line from its first "~" on, so `setblock`, `fill` and `structure load` lines can be
  // compared by position alone.
  std::vector<std::string> order;
  for (const std::string& line : buildLines(build(commands))) {
    // The cell of each line: the first coordinates after the command word.
    order.push_back(line.substr(line.find('~')));
  }
  // One fill, five kelp, five vines, one lever and three signs make 15; the indices below rely on
  // that total.
  ASSERT_EQ(order.size(), 15u);
  EXPECT_TRUE(order[0].starts_with("~4 ~0 ~0 ~4 ~1 ~0"));  // the ordinary fill first
  // Kelp takes entries 1 to 5 with y rising from its root at the bottom. The vines take entries 6
  // to 10 with y falling from 4 to 0, since their root is at the top.
  for (int y = 0; y < 5; ++y) {
    EXPECT_TRUE(order[1 + y].starts_with("~0 ~" + std::to_string(y) + " ~0")) << order[1 + y];
    EXPECT_TRUE(order[6 + y].starts_with("~1 ~" + std::to_string(4 - y) + " ~0")) << order[6 + y];
  }
  EXPECT_TRUE(order[11].starts_with("~3 ~0 ~0"));  // the lever after the plants
  // The hanging signs last, each layer alone from the top down.
  EXPECT_TRUE(order[12].starts_with("~2 ~2 ~0"));
  EXPECT_TRUE(order[13].starts_with("~2 ~1 ~0"));
  EXPECT_TRUE(order[14].starts_with("~2 ~0 ~0"));
}

// Both states use the same three-cell column, so only the `hanging` property can account for the
// different order.
TEST(BedrockBuild, HangingPropagulesArePlacedFromTheTop) {
  const auto firstCells = [](const std::string& state) {
    std::vector<std::string> cells;
    for (const std::string& line : buildLines(build({box({0, 0, 0}, {0, 2, 0}, state)}))) {
      // Eight characters are exactly one position such as "~0 ~2 ~0"; this holds only while every
      // coordinate has a single digit.
      cells.push_back(line.substr(line.find('~'), 8));
    }
    return cells;
  };
  EXPECT_EQ(firstCells("minecraft:mangrove_propagule[age=0,hanging=true,stage=0,waterlogged=false]"),
            (std::vector<std::string>{"~0 ~2 ~0", "~0 ~1 ~0", "~0 ~0 ~0"}));
  EXPECT_EQ(firstCells("minecraft:mangrove_propagule[age=0,hanging=false,stage=0,waterlogged=false]"),
            (std::vector<std::string>{"~0 ~0 ~0", "~0 ~1 ~0", "~0 ~2 ~0"}));
}

TEST(BedrockBuild, SingleBlockPlacements) {
  const auto stone = singleBlockPlacement(BlockID("minecraft:stone"));
  ASSERT_TRUE(stone);
  EXPECT_EQ(std::get<SingleCommand>(*stone).text, "minecraft:stone");
  // An unknown state gives an empty optional here, where a full build would throw.
  EXPECT_FALSE(singleBlockPlacement(BlockID("minecraft:no_such_block")));
  const auto slab = singleBlockPlacement(BlockID("minecraft:oak_slab[type=bottom,waterlogged=true]"));
  ASSERT_TRUE(slab);
  EXPECT_TRUE(std::get<SingleCommand>(*slab).text.starts_with("water minecraft:oak_slab["))
      << std::get<SingleCommand>(*slab).text;
  const auto barrel = singleBlockPlacement(BlockID("minecraft:barrel"));
  ASSERT_TRUE(barrel);
  // `std::get` throws if the variant holds the other type, so this also proves that a barrel is
  // answered by a prepared structure and not by a command text.
  EXPECT_EQ(std::get<EmptyMarketplaceBlock>(*barrel).id, "minecraft:barrel");
}

TEST(BedrockBuild, PreparedStructuresOfEmptyBlockEntityBlocks) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  ASSERT_NE(registry, nullptr);
  const PreparedStructures& prepared = emptyMarketplaceBlocks();
  const BlockID barrel(registry->normalizedState("minecraft:barrel"));
  ASSERT_TRUE(prepared.contains(barrel));
  EXPECT_EQ(prepared.at(barrel).id, "minecraft:barrel");
  // The prepared bytes must equal those of an ordinary export of one barrel, so both ways of
  // placing it give the same block.
  EXPECT_EQ(prepared.at(barrel).data,
            buildGrid(bedrockGrid({{{0, 0, 0}, barrel.raw()}})).structures.at(0).data);
  // `preparedStructure` names its file after `id`, so an id that differed from the key's block
  // would store one block under the name of another.
  for (const auto& [state, block] : prepared) {
    EXPECT_EQ(canonicalBlockName(state.raw()), block.id);
  }
  // Used in a build: one shared structure, one line a cell.
  const BedrockBuild withPrepared = buildCommands({box({0, 0, 0}, {1, 0, 0}, barrel.raw())}, "model",
                                                  {}, {}, PlacementNeighbors{}, prepared);
  ASSERT_EQ(withPrepared.structures.size(), 1u);
  EXPECT_EQ(withPrepared.structures[0].name, "empty_barrel");
  EXPECT_EQ(buildLines(withPrepared),
            (std::vector<std::string>{"structure load " + S + ":empty_barrel ~0 ~0 ~0",
                                      "structure load " + S + ":empty_barrel ~1 ~0 ~0"}));
}

// A grid of many structure kinds: each structure file reads back through the NBT reader and
// encodes to the same bytes.
TEST(BedrockBuild, EveryStructureReadsBackAndEncodesToTheSameBytes) {
  BlockGrid grid = bedrockGrid({
      {{0, 0, 0}, "minecraft:chest[facing=north,type=left,waterlogged=false]"},
      {{1, 0, 0}, "minecraft:chest[facing=north,type=right,waterlogged=true]"},
      {{0, 0, 3}, "minecraft:red_bed[facing=north,occupied=false,part=foot]"},
      {{0, 0, 2}, "minecraft:red_bed[facing=north,occupied=false,part=head]"},
      {{4, 0, 0}, "minecraft:sticky_piston[extended=true,facing=up]"},
      {{4, 1, 0}, "minecraft:piston_head[facing=up,short=false,type=sticky]"},
      {{6, 0, 0}, "minecraft:oak_sign[rotation=4,waterlogged=false]"},
      {{7, 0, 0}, "minecraft:barrel[facing=up,open=false]"},
      {{8, 0, 0}, "minecraft:potted_red_tulip"},
      {{9, 0, 0}, "minecraft:skeleton_skull[powered=false,rotation=3]"},
      {{10, 0, 0}, "minecraft:shulker_box[facing=east]"},
      {{11, 0, 0}, "minecraft:white_banner[rotation=0]"},
      {{12, 0, 0}, "minecraft:cauldron"},
  });
  // The run is 41 cells long in x, more than the 32-cell edge of a structure piece. As one box it
  // is cut into pieces of 32 and 9.
  grid.fill({0, 5, 0}, {40, 5, 2}, BlockID("minecraft:oak_slab[type=top,waterlogged=true]"));
  grid.blockEntities.insertOrAssign(
      {6, 0, 0}, TestingSupport::signData({6, 0, 0}, TestingSupport::plainLines("Hi")));
  const BedrockBuild result = buildGrid(grid);
  // Keeps the loop below from passing merely because few or no structures were written.
  ASSERT_GE(result.structures.size(), 12u);
  for (const StructureEntry& structure : result.structures) {
    // The second argument must be the same for reader and writer, otherwise the two sides would
    // use different encodings and the bytes could not agree.
    NBTReader reader(structure.data, true);
    const JavaNBTCompound root = reader.readRootCompound();
    EXPECT_EQ(NBTWriter::encodeRoot(root, true), structure.data) << structure.name;
  }
}

// Every state of the registry that translates, exported alone: each structure it writes reads
// back and encodes to the same bytes.
TEST(BedrockBuild, StructuresOfEveryRegistryStateReadBack) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  ASSERT_NE(registry, nullptr);
  std::size_t structures = 0;
  for (const auto& [name, entry] : registry->blocks) {
    for (const BlockStateProperties& properties : TestingSupport::everyPropertyCombination(entry)) {
      const BlockID state(formatBlockState(name, properties));
      BedrockBuild result;
      try {
        result = build({box({0, 0, 0}, {0, 0, 0}, state.raw())});
      } catch (const Error&) {
        continue;
      }
      for (const StructureEntry& structure : result.structures) {
        ++structures;
        NBTReader reader(structure.data, true);
        EXPECT_EQ(NBTWriter::encodeRoot(reader.readRootCompound(), true), structure.data)
            << state.raw();
      }
    }
  }
  // Without this count the test would also pass if every state were refused.
  EXPECT_GT(structures, 0u);
}

// Outside text never reaches a line: hostile states and entity texts are refused, and whatever
// is written holds only plain command text.
TEST(BedrockBuild, HostileStatesAndTextsNeverReachALine) {
  const std::vector<std::string> states{
      "minecraft:stone[foo=bar\nsay hi]",
      "minecraft:stone\nsay hi",
      "minecraft:oak_log[axis=y\r]",
      "minecraft:skeleton_skull[powered=false,rotation=0,preview_bedrock_skull_down=true\x01]",
      "minecraft:oak_hanging_sign[attached=false,preview_bedrock_hanging_facing=2\n,rotation=0,waterlogged=false]",
      "minecraft:white_banner[preview_bedrock_banner_layers=stripe_top.red\n,rotation=0]",
      "minecraft:stone[preview_bedrock_wall_sign_facing=\"]",
      std::string(100000, 'a'),
  };
  for (const std::string& state : states) {
    // A valid stone stands beside each bad state, so the test also shows that one bad cell stops
    // the whole build.
    BlockGrid grid = bedrockGrid({{{0, 0, 0}, state}, {{1, 0, 0}, "minecraft:stone"}});
    EXPECT_THROW(buildGrid(grid), Error) << ::testing::PrintToString(state);
  }
  const std::string sign = "minecraft:oak_sign[rotation=0,waterlogged=false]";
  // The second literal is split because a hex escape takes every hex digit after it; the "c" would
  // otherwise become part of the escape.
  for (const std::string text : {"a\nsay hi", "\xC2\xA7" "cred", "bell\x07", "x\xE2\x80\xAEy"}) {
    BlockGrid grid = bedrockGrid({{{0, 0, 0}, sign}});
    grid.blockEntities.insertOrAssign(
        {0, 0, 0}, TestingSupport::signData({0, 0, 0}, TestingSupport::plainLines(text)));
    EXPECT_THROW(buildGrid(grid), Error) << ::testing::PrintToString(text);
  }
  // Container data nested past the reader's depth, and data cut short.
  MinecraftBlockEntityData deep = TestingSupport::chestData({0, 0, 0});
  // The length is given because the literal contains zero bytes, at which a plain C string would
  // end.
  deep.nbt = std::string("\x0A\x00\x00", 3);
  // Each round opens one more compound named "a": tag byte, two-byte name length, name. The
  // literal is split since "a" is itself a hex digit.
  for (int depth = 0; depth < 200; ++depth) deep.nbt += std::string("\x0A\x00\x01" "a", 4);
  // 200 nested compounds and the root need 201 end tags, so the data is complete and only its
  // depth can be refused.
  deep.nbt += std::string(201, '\0');
  MinecraftBlockEntityData truncated = TestingSupport::chestData({0, 0, 0});
  truncated.nbt.resize(truncated.nbt.size() / 2);
  for (const MinecraftBlockEntityData& data : {deep, truncated}) {
    BlockGrid grid = bedrockGrid({{{0, 0, 0}, "minecraft:chest[facing=north,type=single,waterlogged=false]"}});
    grid.blockEntities.insertOrAssign({0, 0, 0}, data);
    EXPECT_THROW(buildGrid(grid), Error);
  }
  // A build that passes writes nothing but printable text and line feeds.
  const BedrockBuild fine = buildGrid(bedrockGrid({{{0, 0, 0}, sign}, {{1, 0, 0}, "minecraft:stone"}}));
  for (const std::string& line : buildLines(fine)) {
    // The cast matters where `char` is signed: a byte of 0x80 or more would be negative and fail
    // the comparison.
    for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
  }
}

}  // namespace
}  // namespace Tessaria
