/*
 * Checks the three steps of a Bedrock edit: reading the writer's version, resolving the layers of
 * a cell and translating a model. Version cases write real "level.dat" files into a scratch
 * folder, layer cases use hand-made entries, and only the translation test needs the shared state
 * map and the Java registry. Refusals are compared by their full English text, so rewording a
 * message means changing it here too.
 */
#include "worlds/bedrock/capture/edit_translation.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::ScratchFolder;

const std::string versionsText =
    "This operation supports Bedrock world versions 1.26.50 through 1.26.63.";

// The eight zero bytes stand in for the file header, which the reader skips without looking at it.
// Without versions the tag is left out entirely, which is not the same as an empty list.
void writeLevelDat(const std::filesystem::path& path, std::optional<JavaNBT> versions) {
  JavaNBTCompound root;
  root.set("LevelName", JavaNBT::ofString("w"));
  if (versions) root.set("lastOpenedWithVersion", *versions);
  std::ofstream(path, std::ios::binary) << std::string(8, '\0') << TestingSupport::littleEndianNBT(root);
}

// Gives the list the int tag, the element type that integerValue is expected to read back.
JavaNBT ints(std::vector<std::int32_t> values) {
  std::vector<JavaNBT> list;
  for (const std::int32_t v : values) list.push_back(JavaNBT::ofInt(v));
  return JavaNBT::ofList(NBTTag::int_, std::move(list));
}

TEST(BedrockEditTranslation, ReadsTheWritersVersion) {
  ScratchFolder scratch("bedrock-writer");
  const auto path = scratch.path() / "level.dat";
  struct Case {
    const char* name;
    std::optional<JavaNBT> versions;
    std::optional<std::int32_t> expected;
  };
  // The cases sit on the limits: 50 and 63 pass, 64 is one too high. 1.21.50 has an allowed third
  // number but the wrong second one, and 1.26 has too few numbers.
  const std::vector<Case> cases = {
      {"1.26.50.0.0", ints({1, 26, 50, 0, 0}), 50},
      {"1.26.63", ints({1, 26, 63}), 63},
      {"1.26.64", ints({1, 26, 64}), std::nullopt},
      {"1.21.50", ints({1, 21, 50}), std::nullopt},
      {"1.26", ints({1, 26}), std::nullopt},
      {"missing", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeLevelDat(path, c.versions);
    if (c.expected) {
      EXPECT_EQ(readBedrockWriterVersion(path), *c.expected);
    } else {
      EXPECT_EQ(errorText([&] { readBedrockWriterVersion(path); }), versionsText);
    }
  }
  // A list of compounds holds no integers.
  writeLevelDat(path, JavaNBT::ofList(NBTTag::compound, {JavaNBT::ofCompound({})}));
  EXPECT_EQ(errorText([&] { readBedrockWriterVersion(path); }), versionsText);
  // Both sizes leave nothing after the 8-byte header, so the size test fails before any NBT is
  // read and the fault is level data, not a version refusal.
  for (const std::size_t size : {std::size_t{0}, std::size_t{8}}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
    EXPECT_EQ(errorText([&] { readBedrockWriterVersion(path); }), TestingSupport::faultText(WorldFault::levelData));
  }
  // Writing a C string stops at its first zero, so only the byte 0x0a follows the header. The nine
  // bytes pass the size test, and the reader then meets a compound tag that breaks off after its
  // type.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(8, '\0') << "\x0a\x00";
  EXPECT_EQ(errorText([&] { readBedrockWriterVersion(path); }), TestingSupport::invalidText);
}

TEST(BedrockEditTranslation, ResolvesTheTwoLayersOfACell) {
  using Mode = BedrockWorldEditMode;
  const BlockID air("minecraft:air");
  const BlockID water("minecraft:water[liquid_depth=0]");
  const BlockID stone("minecraft:stone");
  // The last two values fill the reversible and exportable fields, which resolveEditCell does not
  // read.
  const auto entry = [](const char* state, bool wet = false) {
    return std::optional<BedrockStateMap::Entry>(BedrockStateMap::Entry{BlockID(state), wet, true, true});
  };
  // The target halves and the present halves differ in hinge, direction and open state, so each
  // property of a merged door shows which of the two it came from.
  const char* upper =
      "minecraft:wooden_door[door_hinge_bit=false,minecraft:cardinal_direction=east,open_bit=false,"
      "upper_block_bit=true]";
  const char* presentUpper =
      "minecraft:wooden_door[door_hinge_bit=true,minecraft:cardinal_direction=north,open_bit=true,"
      "upper_block_bit=true]";
  const char* lower =
      "minecraft:wooden_door[door_hinge_bit=false,minecraft:cardinal_direction=east,open_bit=false,"
      "upper_block_bit=false]";
  const char* presentLower =
      "minecraft:wooden_door[door_hinge_bit=true,minecraft:cardinal_direction=north,open_bit=true,"
      "upper_block_bit=false]";
  struct Case {
    const char* name;
    std::optional<BedrockStateMap::Entry> translation;
    BlockID existing1, existing2;
    Mode mode;
    BlockID after, fluidAfter;
  };
  // Stone and the fence gate go into the same water, yet only the gate keeps it. In the lower door
  // case the entry is dry and the second layer holds water, which shows that a door over a door
  // leaves that layer alone.
  const std::vector<Case> cases = {
      {"remove air", std::nullopt, air, air, Mode::remove, air, air},
      {"remove a waterlogged block", std::nullopt, stone, water, Mode::remove, water, air},
      {"remove stone", std::nullopt, stone, air, Mode::remove, air, air},
      {"stone into water", entry("minecraft:stone"), water, air, Mode::place, stone, air},
      {"a gate into water", entry("minecraft:fence_gate[open_bit=false]"), water, air, Mode::place,
       BlockID("minecraft:fence_gate[open_bit=false]"), water},
      {"a campfire into water", entry("minecraft:campfire[extinguished=false]"), water, air,
       Mode::place, BlockID("minecraft:campfire[extinguished=true]"), water},
      {"a waterlogged translation", entry("minecraft:stone", true), air, air, Mode::place, stone, water},
      {"an upper half keeps facing and open", entry(upper), BlockID(presentUpper), air, Mode::place,
       BlockID("minecraft:wooden_door[door_hinge_bit=false,minecraft:cardinal_direction=north,"
               "open_bit=true,upper_block_bit=true]"),
       air},
      {"a lower half keeps its hinge", entry(lower), BlockID(presentLower), water, Mode::place,
       BlockID("minecraft:wooden_door[door_hinge_bit=true,minecraft:cardinal_direction=east,"
               "open_bit=false,upper_block_bit=false]"),
       water},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [after, fluidAfter] = resolveEditCell(c.translation, c.existing1, c.existing2, c.mode);
    // The raw text is added because a failure should show the whole state, properties included.
    EXPECT_EQ(after, c.after) << after.raw();
    EXPECT_EQ(fluidAfter, c.fluidAfter) << fluidAfter.raw();
  }
  // A missing translation and one that leads to air have to be refused alike when a block is
  // placed.
  for (const auto& translation : {std::optional<BedrockStateMap::Entry>(), entry("minecraft:air")}) {
    EXPECT_EQ(errorText([&] { resolveEditCell(translation, air, air, Mode::place); }),
              "No unambiguous match exists in the Bedrock palette.");
  }
}

TEST(BedrockEditTranslation, TranslatesAModelOnceAndRefusesWhatCannotBeWritten) {
  const BedrockStateMap* map = BedrockStateMap::shared();
  const auto& registry = MinecraftJavaStateRegistry::load26_3();
  // Both are fatal checks because the lambda below dereferences the map and the registry.
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(registry.has_value());
  // Builds a grid from cells and state texts and translates it in mode place. The default engine
  // 50 lies below 60, so the connection tables are not used.
  const auto translate = [&](std::vector<std::pair<V3i, const char*>> cells, std::int32_t engine = 50) {
    BlockGrid grid;
    for (const auto& [cell, state] : cells) grid.setBlock(cell, BlockID(state));
    return translateEditModel(grid, BedrockWorldEditMode::place, engine, *registry, map->forward);
  };
  // Three cells hold two distinct states, hence two translations. The note 24 is the highest one
  // accepted, and it is stored under the state text exactly as given to the grid.
  const BedrockEditTranslation plain =
      translate({{{0, 0, 0}, "minecraft:stone"}, {{1, 0, 0}, "minecraft:stone"},
                 {{2, 0, 0}, "minecraft:note_block[instrument=harp,note=24,powered=false]"}});
  EXPECT_EQ(plain.translations.size(), 2u);
  EXPECT_EQ(plain.translations.at("minecraft:stone").native, BlockID("minecraft:stone"));
  EXPECT_EQ(plain.notes.at("minecraft:note_block[instrument=harp,note=24,powered=false]"), 24);

  struct Refusal {
    const char* state;
    std::string text;
  };
  // The second entry is plain stone that is refused for its marker property alone. The door is an
  // otherwise ordinary lower half, and its powered=true is refused before the pair check could
  // miss the upper half.
  const std::vector<Refusal> refusals = {
      {"minecraft:moving_piston", "This block was captured during piston movement. Let the piston "
                                  "stop in Minecraft and capture the settled model before placing it."},
      {"minecraft:stone[preview_bedrock_moving_block=true]",
       "This block was captured during piston movement. Let the piston stop in Minecraft and "
       "capture the settled model before placing it."},
      {"minecraft:oak_door[facing=east,half=lower,hinge=left,open=false,powered=true]",
       "Bedrock gets door power from nearby redstone. Set powered to false in the model and choose "
       "the desired open state."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.state);
    EXPECT_EQ(errorText([&] { translate({{{0, 0, 0}, r.state}}); }), r.text);
  }
  // Mode remove returns before looking at the grid, so there is nothing to look up when blocks are
  // only taken away.
  EXPECT_TRUE(translateEditModel(BlockGrid{}, BedrockWorldEditMode::remove, 50, *registry, map->forward)
                  .translations.empty());
}

}  // namespace
}  // namespace Tessaria
