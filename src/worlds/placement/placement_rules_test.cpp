/*
 * Pins the placement rules with fixed inputs and exact results, down to the wording of the English
 * and German messages. The first tests cover the small calculations: direction sums, radius and
 * growth of the loaded area, footprints and chunk grouping, where negative coordinates matter
 * because chunks are found by rounding down. The later ones cover the two decisions that combine
 * many inputs, the ordered placement check and the readiness of the write. Those two start from a
 * state that passes, and each case gets its own copy with a few fields changed, so no case depends
 * on another. A case that sets off several checks at once fixes which message wins.
 */
#include "worlds/placement/placement_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/direct_terrain.hpp"

namespace Tessaria {
namespace {

using TestingSupport::blockBox;
using Edition = MinecraftWorldDescriptor::Edition;

TEST(PlacementRulesTest, Directions) {
  using D = PlacementMoveDirection;
  EXPECT_EQ(placementMoveSum({D::forward, D::left}), (V3i{-1, 0, -1}));
  // Opposite directions held together cancel to no movement, the same result as holding nothing.
  EXPECT_EQ(placementMoveSum({D::forward, D::backward}), (V3i{0, 0, 0}));
  EXPECT_EQ(placementMoveSum({D::up, D::right}), (V3i{1, 1, 0}));
  EXPECT_EQ(placementMoveSum({}), (V3i{0, 0, 0}));
  // Each direction must survive the trip to text and back, so the two conversions have to change
  // together when a direction is added or renamed.
  for (const D d : {D::forward, D::backward, D::left, D::right, D::up, D::down}) {
    EXPECT_EQ(placementMoveDirectionFromRawValue(placementMoveDirectionRawValue(d)), d);
  }
  EXPECT_EQ(placementMoveDirectionRawValue(D::backward), "backward");
  // The lookup is case-sensitive: a capital letter makes the text unknown and gives no direction,
  // not an error.
  EXPECT_EQ(placementMoveDirectionFromRawValue("Forward"), std::nullopt);
}

// The longer side counts blocks inclusively, so z from 0 to 299 is 300 blocks and gives 300 / 2 +
// 48 = 198. A side of 500 gives 298, which stays the model's minimum while the initial radius is
// cut to 284. An empty box falls back to 124.
TEST(PlacementRulesTest, RadiusOfTheLoadedArea) {
  struct Case {
    AABBInt bounds;
    std::int64_t minimum;
    std::int64_t initial;
  };
  const std::vector<Case> cases = {
      {blockBox({0, 0, 0}, {9, 3, 299}), 198, 198},
      {blockBox({0, 0, 0}, {499, 3, 499}), 298, 284},
      {AABBInt::empty(), 124, 124},
      {blockBox({0, 0, 0}, {153, 0, 0}), 125, 125},  // 153 / 2 + 48 = 124 is not above 124, 154 is
      {blockBox({0, 0, 0}, {152, 0, 0}), 124, 124},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modelMinimumPreviewRadius(c.bounds), c.minimum) << c.bounds.max.x;
    EXPECT_EQ(initialPreviewRadius(modelMinimumPreviewRadius(c.bounds)), c.initial) << c.bounds.max.x;
  }
}

TEST(PlacementRulesTest, ExpansionTaps) {
  PreviewAreaExpansion expansion;
  std::vector<std::int64_t> taps;
  // Growth is fed back in until the function refuses, so the loop also proves that the steps come
  // to an end. Radius plus expansion on a side may not pass 284: from 124 three full steps reach
  // 274, and the fourth is shortened to 10, ending at 124 + 160 = 284.
  while (auto grown = expandedPreviewArea(124, expansion, PreviewAreaDirection::negativeZ)) {
    expansion = *grown;
    taps.push_back(expansion.negativeZ);
  }
  EXPECT_EQ(taps, (std::vector<std::int64_t>{50, 100, 150, 160}));
  EXPECT_FALSE(canExpandPreviewArea(124, expansion, PreviewAreaDirection::negativeZ));
  // The sides have separate limits: using up negative z leaves positive x free to grow and its
  // expansion at 0.
  EXPECT_TRUE(canExpandPreviewArea(124, expansion, PreviewAreaDirection::positiveX));
  EXPECT_EQ(expansion.positiveX, 0);
  for (const auto side : {PreviewAreaDirection::negativeX, PreviewAreaDirection::positiveX,
                          PreviewAreaDirection::negativeZ, PreviewAreaDirection::positiveZ}) {
    // A radius already at the maximum leaves no room, so even an area without expansion cannot
    // grow on any side.
    EXPECT_FALSE(canExpandPreviewArea(284, {}, side));
    EXPECT_EQ(expandedPreviewArea(284, {}, side), std::nullopt);
  }
}

// One quarter turn makes the 3 × 5 footprint 5 × 3, and the origin stays the minimum corner: x
// runs from 10 to 14 and z from -3 to -1.
TEST(PlacementRulesTest, PlacedBoxAndFootprintChecks) {
  const AABBInt model = blockBox({0, 0, 0}, {2, 0, 4});  // 3 × 1 × 5
  const auto turned = placedModelBounds(model, true, 1, {10, 64, -3});
  // The box is dereferenced below, so the test has to stop here when there is none.
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->min, (V3i{10, 64, -3}));
  EXPECT_EQ(turned->max, (V3i{14, 64, -1}));
  EXPECT_EQ(placedModelBounds(model, false, 0, {}), std::nullopt);

  const AABBInt preview = blockBox({-10, 0, -10}, {10, 0, 10});
  // Box edges are inclusive, so a box ending at x = 10 still fits a preview ending at 10.
  EXPECT_EQ(columnsOutsidePreview(blockBox({7, 0, 0}, {10, 0, 3}), preview), 0);
  // Only x = 11 lies outside, over four values of z, which makes 4 columns.
  EXPECT_EQ(columnsOutsidePreview(blockBox({8, 0, 0}, {11, 0, 3}), preview), 4);
  EXPECT_EQ(columnsOutsidePreview(blockBox({20, 0, 20}, {23, 0, 23}), preview), 16);
  // The box has 16 columns, of which the 2 × 2 at x and z 9 to 10 are inside. Adding up the
  // overhang of each side would count the shared corner twice and give 16 instead of 12.
  EXPECT_EQ(columnsOutsidePreview(blockBox({9, 0, 9}, {12, 0, 12}), preview), 12);  // over a corner
  EXPECT_EQ(columnsOutsidePreview(AABBInt::empty(), preview), 0);

  // x from -1 to 0 around the player covers chunks -1 and 0 in x.
  const std::unordered_set<MinecraftWorldChunkKey> saved{{0, 0}};
  EXPECT_EQ(unsavedChunks(blockBox({-1, 0, 0}, {0, 0, 0}), {0, 64, 0}, saved),
            (std::vector<MinecraftWorldChunkKey>{{-1, 0}}));
  // Block z = -17 belongs to chunk -2, because -17 / 16 is rounded down; cutting toward zero would
  // give -1. Both chunks are missing from the saved set and come back with the lower x first.
  EXPECT_EQ(unsavedChunks(blockBox({-1, 0, -17}, {0, 0, -17}), {0, 64, 0}, saved),
            (std::vector<MinecraftWorldChunkKey>{{-1, -2}, {0, -2}}));
  EXPECT_TRUE(unsavedChunks(AABBInt::empty(), {}, saved).empty());
}

// The outer key is the chunk, but the cells inside keep their full coordinates: the block at (-1,
// 64, -17) is filed under chunk (-1, -2) and is still found by its original position.
TEST(PlacementRulesTest, CarveChangesByChunk) {
  CellMap<BlockID> targets;
  targets.insertOrAssign({-1, 64, -17}, BlockID("minecraft:stone"));
  targets.insertOrAssign({16, 64, 0}, BlockID("minecraft:dirt"));
  const auto changes = javaCarveChanges(targets);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(*changes.at({-1, -2}).find({-1, 64, -17}), BlockID("minecraft:air"));
  EXPECT_TRUE(changes.at({1, 0}).contains({16, 64, 0}));
}

// Columns are found by rounding down, so x = -1 and x = -16 share column -1, while -1 and 0 are
// neighbours in different columns. A division that cuts toward zero would merge those two and miss
// a change of column.
TEST(PlacementRulesTest, FocusColumns) {
  EXPECT_TRUE(sameFocusColumn({-1, 0, 5}, {-16, 0, 0}));
  EXPECT_FALSE(sameFocusColumn({-1, 0, 5}, {0, 0, 5}));
  EXPECT_TRUE(sameFocusColumn({16, 0, 31}, {31, 0, 16}));
  EXPECT_FALSE(sameFocusColumn({16, 0, 31}, {16, 0, 32}));
}

TEST(PlacementRulesTest, CopyStatusTexts) {
  EXPECT_EQ(copyStatusText("pending", "Hill", "en"), "Build ready. Open “Hill” in Minecraft.");
  EXPECT_EQ(copyStatusText("pending", "Hill", "de"), "Bauauftrag bereit. Öffne „Hill“ in Minecraft.");
  EXPECT_EQ(copyStatusText("undoPending", "Hill", "en"), "Undo is ready. Open “Hill” in Minecraft.");
  EXPECT_EQ(copyStatusText("done", "Hill", "en"), "Minecraft applied your edit.");
  // An unknown state gives no text, so callers must handle an empty result.
  EXPECT_EQ(copyStatusText("nothingLikeThis", "Hill", "en"), std::nullopt);
  // Both halves of an edit can block: an apply or an undo that is waiting or in doubt keeps a new
  // placement from starting, while a finished job does not. The comparison is exact, so "Pending"
  // with a capital does not block.
  for (const char* status : {"pending", "loading", "checking", "started", "uncertain", "undoPending",
                             "undoInterrupted", "undoFailed"}) {
    EXPECT_TRUE(isBlockingCaptureStatus(status)) << status;
  }
  EXPECT_FALSE(isBlockingCaptureStatus("done"));
  EXPECT_FALSE(isBlockingCaptureStatus("Pending"));
}

TEST(PlacementRulesTest, NewerFormatNeedsOneUnknownChunkAndNamesTheFirst) {
  TestingSupport::DirectTerrain terrain;
  terrain.set(0, 64, 0, "minecraft:stone");
  terrain.set(20, 64, 0, "minecraft:stone");
  const auto world = terrain.data(blockBox({0, 0, 0}, {31, 0, 15}));
  // The version is read from the built terrain, so the lookup below fails for exactly the version
  // these chunks carry.
  const std::int64_t version = world.chunks.begin()->second->dataVersion;
  static const int marker = 0;
  // Only null or not null matters to the function under test. This pointer leads to an int, so the
  // function must not read a registry through it.
  const auto* known = reinterpret_cast<const MinecraftJavaStateRegistry*>(&marker);
  const AABBInt both = blockBox({0, 0, 0}, {31, 0, 15});
  EXPECT_EQ(firstChunkWithoutRegistry(world, both, {}, [&](std::int64_t) { return known; }), std::nullopt);
  const auto unknown = [&](std::int64_t v) { return v == version ? nullptr : known; };
  EXPECT_EQ(firstChunkWithoutRegistry(world, both, {}, unknown), (MinecraftWorldChunkKey{0, 0}));
  // Only the chunks under the box count, as for the edit.
  EXPECT_EQ(firstChunkWithoutRegistry(world, blockBox({4, 0, 0}, {5, 0, 0}), {16, 0, 0}, unknown),
            (MinecraftWorldChunkKey{1, 0}));
  // x from 40 to 41 lies in chunk 2, which the terrain does not contain. A chunk that is not
  // loaded is not reported, even though the lookup fails for the version of the others.
  EXPECT_EQ(firstChunkWithoutRegistry(world, blockBox({40, 0, 0}, {41, 0, 0}), {}, unknown), std::nullopt);
}

// Builds the starting point of the check cases: a Java world in place mode, with the box inside
// chunk (0, 0), that chunk saved and the preview reaching 124 blocks each way. Unchanged it yields
// no message and no preflight. A new check that refuses this input would disturb nearly every case
// below.
PlacementCheckInput fitting() {
  PlacementCheckInput input;
  input.hasSnapshot = true;
  input.placedBox = blockBox({0, 0, 0}, {3, 3, 3});
  input.previewBounds = blockBox({-124, -64, -124}, {124, 64, 124});
  input.availableWorldChunks = {{0, 0}};
  input.hasDirectWorld = true;
  input.worldDisplayName = "Hill";
  return input;
}

// Each case names its change and the full expected outcome. Where a change sets off more than one
// refusal, the expected text shows which check runs first, so reordering the checks fails here.
TEST(PlacementRulesTest, ChecksInOrder) {
  const std::string frame =
      "Item frames are Java entities. Save the model as a world function and run it in Minecraft.";
  struct Case {
    const char* label;
    std::function<void(PlacementCheckInput&)> change;
    PlacementCheck expected;
  };
  const std::vector<Case> cases = {
      {"fits", [](auto&) {}, {}},
      {"hidden model passes everything",
       [](auto& in) {
         // Hiding the model ends the check before the item frames are looked at, so the frames set
         // next cause no message.
         in.showsPlacementModel = false;
         in.containsJavaFrame = true;
       },
       {}},
      {"no snapshot", [](auto& in) { in.hasSnapshot = false; }, {}},
      {"preparation failure before frames",
       [](auto& in) {
         in.modelPreparationError = "cannot";
         in.containsJavaFrame = true;
       },
       {"cannot"}},
      {"frames before the position",
       [](auto& in) {
         in.containsJavaFrame = true;
         // This box is also far outside the preview. The frame message must win, since moving the
         // model would not solve it.
         in.placedBox = blockBox({500, 0, 0}, {503, 0, 0});
       },
       {frame}},
      {"frames do not matter when carving",
       [](auto& in) {
         in.containsJavaFrame = true;
         in.mode = WorldEditMode::remove;
       },
       {std::nullopt, PlacementPreflight::carve}},
      {"no placed box", [](auto& in) { in.placedBox.reset(); }, {}},
      {"open Bedrock job whatever the position",
       [](auto& in) {
         in.edition = Edition::bedrock;
         in.bedrockUndoID = "u";
         in.captureEditStatus = "checking";
         // The box lies outside the loaded area as well, yet the open job is reported first.
         in.placedBox = blockBox({500, 0, 0}, {503, 0, 0});
       },
       {"Minecraft has started checking the target blocks. Open the world again to continue."}},
      {"finished Bedrock job",
       [](auto& in) {
         in.edition = Edition::bedrock;
         in.bedrockUndoID = "u";
         in.captureEditStatus = "done";
       },
       {std::nullopt, PlacementPreflight::bedrockCapture}},
      {"outside a smaller area",
       [](auto& in) { in.placedBox = blockBox({123, 0, 0}, {126, 0, 0}); },
       {"The model extends beyond the loaded generated surface in 2 columns. Load a larger area or move "
        "it back over terrain."}},
      {"outside the largest area",
       [](auto& in) {
         in.placedBox = blockBox({123, 0, 0}, {126, 0, 0});
         // The box has the same 2 columns outside, x = 125 and 126, but at the maximum radius the
         // text no longer offers to load a larger area.
         in.currentPreviewRadius = 284;
       },
       {"The model extends beyond the generated surface in 2 columns. Move it back over terrain before "
        "inserting it."}},
      {"unsaved Java chunks",
       [](auto& in) { in.placedBox = blockBox({-1, 0, 0}, {16, 0, 0}); },
       {"The model touches 2 unsaved chunks. Open the world in Minecraft and change a block there."}},
      // A stored chunk that could not be read is named, before the unsaved ones.
      {"a damaged Java chunk under the model",
       [](auto& in) {
         // Moved by the player's block, the box covers x 10 to 20 and z -20 to 10, which is chunks
         // 0 to 1 by -2 to 0. Damaged chunk (1, -1) comes before (1, 0) in chunk order, and (5, 5)
         // is not under the box. Five of the six chunks are also unsaved, but the damaged one is
         // named first.
         in.playerBlock = {40, 64, -20};
         in.placedBox = blockBox({-30, 0, 0}, {-20, 0, 30});
         in.damagedWorldChunks = {{1, -1}, {1, 0}, {5, 5}};
       },
       {"Could not read chunk 1, -1."}},
      {"a damaged chunk beside the model",
       [](auto& in) { in.damagedWorldChunks = {{1, 0}}; },
       {}},
      {"Bedrock ignores unsaved chunks",
       [](auto& in) {
         in.edition = Edition::bedrock;
         in.placedBox = blockBox({-1, 0, 0}, {16, 0, 0});
       },
       {std::nullopt, PlacementPreflight::bedrockCapture}},
      {"newer format",
       [](auto& in) { in.newerFormat = true; },
       {"You can preview this world. Editing is unavailable for this world version."}},
      // A world that cannot be written says so before it sends the user anywhere.
      {"newer format before unsaved and damaged chunks",
       [](auto& in) {
         in.newerFormat = true;
         // The box passes the preview edge at -284, touches unsaved chunks and covers the damaged
         // chunk (-3, -3), so three later checks would also refuse it.
         in.placedBox = blockBox({-300, 0, -300}, {16, 0, 0});
         in.previewBounds = blockBox({-284, -64, -284}, {284, 64, 284});
         in.currentPreviewRadius = 284;
         in.damagedWorldChunks = {{-3, -3}};
       },
       {"You can preview this world. Editing is unavailable for this world version."}},
      {"newer format in German",
       [](auto& in) {
         in.newerFormat = true;
         in.languageCode = "de";
         in.placedBox = blockBox({-1, 0, 0}, {16, 0, 0});
       },
       {"Du kannst diese Welt ansehen. Für diese Weltversion ist die Bearbeitung nicht verfügbar."}},
      // A chunk the game saved in a newer format than the tables is named.
      {"chunk of a newer format",
       [](auto& in) {
         // The box covers only chunk (0, 0), yet chunk (3, -2) is reported: the check takes this
         // field as already matched to the model and does not compare it with the box. Whoever
         // fills the input must do that.
         in.newerChunk = MinecraftWorldChunkKey{3, -2};
         in.damagedWorldChunks = {{0, 0}};
       },
       {"Chunk 3, -2 was saved by a newer version of Minecraft, which this version of Tessaria cannot edit. "
        "Move the model elsewhere."}},
      {"chunk of a newer format in German",
       [](auto& in) {
         in.newerChunk = MinecraftWorldChunkKey{3, -2};
         in.languageCode = "de";
       },
       {"Chunk 3, -2 wurde von einer neueren Minecraft-Version gespeichert, die diese Tessaria-Version nicht "
        "bearbeiten kann. Setze das Modell an eine andere Stelle."}},
      // A sound chunk kept outside its region is shown but not edited in place, and the refusal
      // says so (it was read).
      {"chunk in an external file under the model",
       [](auto& in) { in.externalChunk = MinecraftWorldChunkKey{1, 0}; },
       {"Chunk 1, 0 is stored outside its region file, which this program cannot edit in place. Move the "
        "model elsewhere."}},
      {"chunk in an external file in German",
       [](auto& in) {
         in.externalChunk = MinecraftWorldChunkKey{1, 0};
         in.languageCode = "de";
       },
       {"Chunk 1, 0 ist außerhalb seiner Regionsdatei gespeichert, und solche Chunks kann dieses Programm nicht "
        "an Ort und Stelle bearbeiten. Setze das Modell an eine andere Stelle."}},
      {"Bedrock ignores the Java format",
       [](auto& in) {
         // The flag counts only for Java, so a Bedrock world goes on to its capture.
         in.edition = Edition::bedrock;
         in.newerFormat = true;
       },
       {std::nullopt, PlacementPreflight::bedrockCapture}},
      {"carve without loaded terrain",
       [](auto& in) {
         in.mode = WorldEditMode::remove;
         // Without loaded terrain there is nothing to start the carve preflight on, so the result
         // has neither a message nor a preflight.
         in.hasDirectWorld = false;
       },
       {}},
      {"Bedrock carve with terrain",
       [](auto& in) {
         in.edition = Edition::bedrock;
         // Carving takes precedence over the edition: a Bedrock world gets the carve preflight
         // here, not the capture.
         in.mode = WorldEditMode::remove;
       },
       {std::nullopt, PlacementPreflight::carve}},
      {"German text",
       [](auto& in) {
         in.languageCode = "de";
         // One column wide at x = 125, just past the edge at 124, and 2000 long, so every column
         // is outside whatever its z.
         in.placedBox = blockBox({125, 0, 0}, {125, 0, 1999});
       },
       {"Das Modell ragt in 2000 Spalten über die geladene generierte Oberfläche hinaus. Lade einen "
        "größeren Bereich oder schiebe es zurück über Gelände."}},
  };
  for (const Case& c : cases) {
    // A fresh input for each case keeps changes from leaking into the next one.
    PlacementCheckInput input = fitting();
    c.change(input);
    const PlacementCheck check = checkPlacement(input);
    EXPECT_EQ(check.message, c.expected.message) << c.label;
    EXPECT_EQ(check.preflight, c.expected.preflight) << c.label;
  }
}

TEST(PlacementRulesTest, ReadinessInOrder) {
  PlacementReadiness ready;
  ready.snapshotMatchesSelection = true;
  ready.hasDirectWorld = true;
  ready.directModelReady = true;
  // Most cases below expect a refusal. If the starting state were refused already, they would pass
  // without testing their change.
  ASSERT_TRUE(canSetInWorld(ready));
  ASSERT_FALSE(isPlacementBusy(ready));
  struct Case {
    const char* label;
    std::function<void(PlacementReadiness&)> change;
    bool canSet;
    bool busy;
  };
  // Busy and ready to write are separate answers. Refining with terrain loaded blocks the write
  // but leaves the controls free, while a model not placed yet is busy although the write is
  // allowed, so neither can be derived from the other.
  const std::vector<Case> cases = {
      {"loading", [](auto& s) { s.isLoadingPreview = true; }, false, true},
      {"refining with terrain", [](auto& s) { s.isRefiningPreview = true; }, false, false},
      {"refining without terrain",
       [](auto& s) {
         s.isRefiningPreview = true;
         // Without terrain to work on, refining counts as busy too.
         s.hasDirectWorld = false;
       },
       false, true},
      {"writing", [](auto& s) { s.isWritingWorld = true; }, false, true},
      {"supports on the way", [](auto& s) { s.isPreparingDirectSupports = true; }, false, false},
      {"another world chosen", [](auto& s) { s.snapshotMatchesSelection = false; }, false, false},
      {"model hidden", [](auto& s) { s.showsPlacementModel = false; }, false, false},
      {"model not placed yet", [](auto& s) { s.directModelReady = false; }, true, true},
      {"Bedrock without a planned edit", [](auto& s) { s.isBedrockWorld = true; }, false, false},
      {"Bedrock with a planned edit",
       [](auto& s) {
         s.isBedrockWorld = true;
         // A Bedrock world needs its edit planned beforehand; the flag alone turns the refusal of
         // the case above into permission.
         s.hasPreparedBedrockEdit = true;
       },
       true, false},
      {"carve with nothing marked", [](auto& s) { s.mode = WorldEditMode::remove; }, false, false},
      {"carve with marks",
       [](auto& s) {
         s.mode = WorldEditMode::remove;
         // One marked block is enough for a carve, while a count of 0 refuses the write without
         // making the controls busy.
         s.carveCount = 1;
       },
       true, false},
      {"a message", [](auto& s) { s.hasValidationMessage = true; }, false, false},
  };
  for (const Case& c : cases) {
    PlacementReadiness state = ready;
    c.change(state);
    EXPECT_EQ(canSetInWorld(state), c.canSet) << c.label;
    EXPECT_EQ(isPlacementBusy(state), c.busy) << c.label;
  }
}

}  // namespace
}  // namespace Tessaria
