// The fine-tune panel's rules and the height layers of both editors: seeding, opening and reset
// of the cards, the picker routes, the list edits, the even spread, and how a moved bound pushes
// its neighbours.
#include "convert/fine_tune_rules.hpp"

#include <gtest/gtest.h>

#include "catalog/block_catalog.hpp"
#include "catalog/block_names.hpp"
#include "catalog/catalog_test_support.hpp"
#include "convert/height_layers.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

using Layers = std::vector<HeightLayerRule>;
using Section = FineTuneSection;
using Route = FineTunePickerRoute;

// The roof value a fresh FineTuneValues starts with, which seeding treats as not yet chosen.
// layersWith uses it too, as a block that plays no part in the bound checks.
constexpr std::string_view stone = "minecraft:stone";
// The two blocks differ so that a test can tell which default a card took: the overlay starts with
// snow, while the roof, the variation and the base layer take oak planks.
const FineTuneDefaults defaults{"minecraft:oak_planks", "minecraft:snow"};

// The bands of a list as "min-max" texts.
std::vector<std::string> bands(const Layers& layers) {
  std::vector<std::string> out;
  for (const HeightLayerRule& rule : layers) {
    out.push_back(std::to_string(rule.minPercent) + "-" + std::to_string(rule.maxPercent));
  }
  return out;
}

// Builds layers with the ids L0, L1, ... in the order of the spans, so a case can name a layer by
// its position from the bottom.
Layers layersWith(const std::vector<std::pair<int, int>>& spans) {
  Layers layers;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    layers.push_back({std::string("L").append(std::to_string(i)), "Layer", spans[i].first, spans[i].second,
                      std::string(stone)});
  }
  return layers;
}

// One move of a bound on the layers 0-33, 33-67, 67-100 and the bands it leaves.
struct BoundMove {
  std::string_view name;
  std::string id;
  // True moves the layer's lower bound through the first setter, false its upper bound through the
  // second.
  bool lower;
  double value;
  std::vector<std::string> bands;
};
using SetBound = void (*)(Layers&, std::string_view, double);

// Runs the same kind of table against either editor. The setters come in as function pointers
// because the two editors treat neighbours differently: one moves only the adjacent layer, the
// other cascades.
void expectBoundMoves(const std::vector<BoundMove>& moves, SetBound setLower, SetBound setUpper) {
  for (const BoundMove& c : moves) {
    // Each case starts from fresh layers, so one move never builds on the bands left by the one
    // before.
    Layers layers = layersWith({{0, 33}, {33, 67}, {67, 100}});
    (c.lower ? setLower : setUpper)(layers, c.id, c.value);
    EXPECT_EQ(bands(layers), c.bands) << c.name;
  }
}

// Stone counts as an unchosen roof because it is the value FineTuneValues starts with. Bricks and
// birch planks stand for a real choice and must survive seeding.
TEST(FineTunePanel, SeedingReplacesOnlyTheStoneOrEmptyRoof) {
  struct Case {
    std::string roof;
    std::string seeded;
  };
  for (const Case& c : {Case{"minecraft:stone", "minecraft:oak_planks"},
                        Case{"", "minecraft:oak_planks"}, Case{"minecraft:bricks", "minecraft:bricks"},
                        Case{"minecraft:birch_planks", "minecraft:birch_planks"}}) {
    FineTuneValues values;
    values.roofBlockID = c.roof;
    // The panel keeps a reference to the values, so its edits show up directly in the local
    // variable, which has to outlive the panel.
    FineTunePanelModel panel(values, defaults);
    panel.seedDefaults();
    EXPECT_EQ(values.roofBlockID, c.seeded) << c.roof;
    // Seeding fills in the block only; it must not turn the roof on.
    EXPECT_FALSE(values.roofEnabled);
  }
  // A new default seeds again: a roof equal to the old default stays.
  FineTuneValues values;
  FineTunePanelModel panel(values, defaults);
  panel.seedDefaults();
  // The first seeding turned stone into oak planks. That is neither empty nor stone, so the second
  // seeding takes it for a chosen block and leaves it.
  panel.setDefaultBlockID("minecraft:birch_planks");
  EXPECT_EQ(values.roofBlockID, "minecraft:oak_planks");
  // Emptying the roof makes it eligible again, and the next default, dirt, fills it.
  values.roofBlockID = "";
  panel.setDefaultBlockID("minecraft:dirt");
  EXPECT_EQ(values.roofBlockID, "minecraft:dirt");
}

// Walks one panel through its cards in sequence, so later steps depend on earlier ones: the reset
// loop needs all four modifiers switched on and expanded when it starts.
TEST(FineTunePanel, OpeningSwitchesOnClosingKeepsResetSwitchesOff) {
  FineTuneValues values;
  FineTunePanelModel panel(values, defaults);
  panel.toggleSection(Section::overlay);
  EXPECT_TRUE(values.overlayEnabled);
  // The overlay list was empty when the card opened, so it got the default overlay block as its
  // starting value.
  EXPECT_EQ(values.overlayBlockIDs, std::vector<std::string>{"minecraft:snow"});
  panel.toggleSection(Section::randomVariation);
  // The variation default is the default block, not the overlay's.
  EXPECT_EQ(values.randomVariationBlockIDs, std::vector<std::string>{"minecraft:oak_planks"});
  panel.toggleSection(Section::layering);
  // Opening the layering card on an empty list creates one full-height layer that carries the
  // default block.
  EXPECT_EQ(values.heightLayers, (Layers{{"base", "Base", 0, 100, "minecraft:oak_planks"}}));
  EXPECT_EQ(FineTuneLayers::titleKey(values.heightLayers[0].title), "convert.baseBlock");
  // Collapsing keeps the modifier on.
  panel.toggleSection(Section::overlay);
  EXPECT_FALSE(panel.isExpanded(Section::overlay));
  EXPECT_TRUE(panel.isEnabled(Section::overlay));
  // An overlay that already holds blocks stays as it is when opened again.
  values.overlayBlockIDs = {"minecraft:moss_carpet"};
  panel.toggleSection(Section::overlay);
  EXPECT_EQ(values.overlayBlockIDs, std::vector<std::string>{"minecraft:moss_carpet"});

  // Density and roof are moved away from their starting values so that the reset has something
  // visible to restore: 40 goes back to 12, and bricks to the default block.
  values.randomVariationDensity = 40;
  values.roofBlockID = "minecraft:bricks";
  panel.toggleSection(Section::roof);
  // The base-block card is left out because it counts as always on, so the check for a disabled
  // modifier could not hold for it.
  for (Section section : {Section::roof, Section::overlay, Section::randomVariation,
                          Section::layering}) {
    panel.resetSection(section);
    EXPECT_FALSE(panel.isEnabled(section));
    EXPECT_FALSE(panel.isExpanded(section));
  }
  // Compares every field at once, so a value that some reset leaves behind fails here. The roof
  // ends as oak planks, the panel's default block, and not as the stone of a fresh FineTuneValues.
  EXPECT_EQ(values, (FineTuneValues{false, "minecraft:oak_planks", false, {}, false, {}, 12,
                                    false, {}}));
  // The base-block card only expands and never looks switched off.
  panel.toggleSection(Section::baseBlock);
  EXPECT_TRUE(panel.isExpanded(Section::baseBlock));
  EXPECT_TRUE(panel.isEnabled(Section::baseBlock));
}

// Checks each route kind for its id, title key and preselected block, then checks what a pick
// writes. The edit routes carry a block id as payload and the layer route a layer id; the others
// leave it empty.
TEST(FineTunePanel, PickerRoutesTitlesSelectionsAndWrites) {
  FineTuneValues values;
  values.roofBlockID = "minecraft:bricks";
  values.overlayBlockIDs = {"minecraft:snow", "minecraft:moss_carpet"};
  values.heightLayers = {{"base", "Base", 0, 100, "minecraft:dirt"}};
  std::string base = "minecraft:oak_planks";
  // The panel gets a pointer to the caller's string, so a pick on the base route changes this
  // variable itself.
  FineTunePanelModel panel(values, defaults, &base);
  struct Case {
    Route route;
    std::string_view id, title, selection;
  };
  // The add routes have no current block and a vanished layer has none either, so these preselect
  // the default block. Edit routes preselect their own payload, even when no list holds it, as
  // with \"x\".
  for (const Case& c : {
           Case{{Route::Kind::overlayEdit, "minecraft:snow"}, "overlay-minecraft:snow",
                "convert.addOverlayBlock", "minecraft:snow"},
           Case{{Route::Kind::randomEdit, "x"}, "random-x", "convert.addVariationBlock", "x"},
           Case{{Route::Kind::layerBlock, "base"}, "layer-base", "convert.layerBlock",
                "minecraft:dirt"},
           Case{{Route::Kind::layerBlock, "gone"}, "layer-gone", "convert.layerBlock",
                "minecraft:oak_planks"},
           Case{{Route::Kind::baseBlock, ""}, "base", "convert.baseBlock", "minecraft:oak_planks"},
           Case{{Route::Kind::roof, ""}, "roof", "convert.roofBlock", "minecraft:bricks"},
           Case{{Route::Kind::overlayAdd, ""}, "overlay", "convert.addOverlayBlock",
                "minecraft:oak_planks"},
           Case{{Route::Kind::randomAdd, ""}, "random", "convert.addVariationBlock",
                "minecraft:oak_planks"},
       }) {
    EXPECT_EQ(c.route.id(), c.id);
    EXPECT_EQ(FineTunePanelModel::pickerTitleKey(c.route.kind), c.title) << c.id;
    EXPECT_EQ(panel.pickerSelection(c.route), c.selection) << c.id;
  }
  // Moss carpet already stands in the list, so replacing snow with it drops snow and leaves one
  // entry, not two.
  panel.pick({Route::Kind::overlayEdit, "minecraft:snow"}, "minecraft:moss_carpet");
  EXPECT_EQ(values.overlayBlockIDs, std::vector<std::string>{"minecraft:moss_carpet"});
  panel.pick({Route::Kind::layerBlock, "base"}, "minecraft:sand");
  // No layer has this id, so the pick must change nothing; the check on the first layer shows that
  // it still holds sand and not gravel.
  panel.pick({Route::Kind::layerBlock, "gone"}, "minecraft:gravel");
  EXPECT_EQ(values.heightLayers[0].blockID, "minecraft:sand");
  panel.pick({Route::Kind::baseBlock, ""}, "minecraft:cobblestone");
  EXPECT_EQ(base, "minecraft:cobblestone");
  // Without a base binding the base route writes nothing.
  FineTunePanelModel hosted(values, defaults);
  EXPECT_FALSE(hosted.hasBaseBlock());
  // Without a base block the selection is empty; it does not fall back to the default block as a
  // vanished layer does.
  EXPECT_EQ(hosted.pickerSelection({Route::Kind::baseBlock, ""}), "");
}

// Removing the last block switches the list's modifier off; adding the first one back switches
// it on again, for the variation and the overlay alike.
TEST(FineTunePanel, TheFirstBlockOfAnEmptiedListSwitchesItsModifierOn) {
  struct Case {
    Section section;
    Route::Kind add;
    // Pointers to members let the same steps run on the overlay and the variation, each with its
    // own flag and list.
    bool FineTuneValues::*enabled;
    std::vector<std::string> FineTuneValues::*list;
  };
  for (const Case& c : {
           Case{Section::randomVariation, Route::Kind::randomAdd,
                &FineTuneValues::randomVariationEnabled, &FineTuneValues::randomVariationBlockIDs},
           Case{Section::overlay, Route::Kind::overlayAdd, &FineTuneValues::overlayEnabled,
                &FineTuneValues::overlayBlockIDs},
       }) {
    FineTuneValues values;
    FineTunePanelModel panel(values, defaults);
    // Opening the card switches the modifier on and puts the starting block into the empty list,
    // which gives the removal below something to take away.
    panel.toggleSection(c.section);
    ASSERT_TRUE(values.*c.enabled);
    ASSERT_FALSE((values.*c.list).empty());
    // Loops over a copy because removeListBlock shrinks the real list; walking that list while
    // erasing from it would invalidate the iterators.
    for (const std::string& block : std::vector<std::string>(values.*c.list)) {
      panel.removeListBlock(c.section, block);
    }
    EXPECT_FALSE(values.*c.enabled);
    EXPECT_FALSE(panel.isEnabled(c.section));
    panel.pick({c.add, ""}, "minecraft:gravel");
    EXPECT_TRUE(values.*c.enabled);
    EXPECT_TRUE(panel.isEnabled(c.section));
    // The list was empty before the pick, so the chosen block is the only entry: switching on
    // again must not add the starting block beside it.
    EXPECT_EQ(values.*c.list, std::vector<std::string>{"minecraft:gravel"});
    // An empty choice adds nothing and switches nothing on.
    panel.removeListBlock(c.section, "minecraft:gravel");
    panel.pick({c.add, ""}, "");
    EXPECT_FALSE(values.*c.enabled);
  }
}

// The replace cases cover each pairing that matters: old block present or gone, replacement new,
// already listed, equal to the old one, or empty.
TEST(FineTunePanel, ListEditsNeverMakeDuplicates) {
  using List = std::vector<std::string>;
  struct Case {
    std::string_view name;
    List list;
    std::string old, replacement;
    List expected;
  };
  for (const Case& c : {
           Case{"replace in place", {"a", "b", "c"}, "b", "d", {"a", "d", "c"}},
           Case{"replacement elsewhere removes the old", {"a", "b", "c"}, "b", "c", {"a", "c"}},
           Case{"the same block changes nothing", {"a", "b"}, "b", "b", {"a", "b"}},
           Case{"an empty choice changes nothing", {"a", "b"}, "b", "", {"a", "b"}},
           Case{"old gone: appended", {"a"}, "x", "d", {"a", "d"}},
           Case{"old gone, new present", {"a", "d"}, "x", "d", {"a", "d"}},
       }) {
    // The case is const, and replace edits its list in place, so it works on a copy.
    List list = c.list;
    BlockListRules::replace(list, c.old, c.replacement);
    EXPECT_EQ(list, c.expected) << c.name;
  }
  List list{"a"};
  BlockListRules::add(list, "a");
  BlockListRules::add(list, "b");
  EXPECT_EQ(list, (List{"a", "b"}));
  // Written directly, since add would refuse the second \"a\". It shows that remove takes out each
  // equal entry and not just the first.
  list = {"a", "b", "a"};
  BlockListRules::remove(list, "a");
  EXPECT_EQ(list, List{"b"});
}

// With eight layers the bounds fall on halves: 1/8 is 12.5 and becomes 13, 3/8 is 37.5 and becomes
// 38. Neighbours share a rounded bound, so the spread leaves neither gaps nor overlaps.
TEST(HeightLayers, EvenSpreadRoundsHalvesAwayFromZero) {
  struct Case {
    std::size_t count;
    std::vector<std::string> bands;
  };
  for (const Case& c : {
           Case{1, {"0-100"}},
           Case{2, {"0-50", "50-100"}},
           Case{3, {"0-33", "33-67", "67-100"}},
           Case{4, {"0-25", "25-50", "50-75", "75-100"}},
           Case{6, {"0-17", "17-33", "33-50", "50-67", "67-83", "83-100"}},
           Case{8, {"0-13", "13-25", "25-38", "38-50", "50-63", "63-75", "75-88", "88-100"}},
       }) {
    // Every layer starts as 7-9 with the same id, which shows that the spread ignores old bounds
    // and goes by position, not by id.
    Layers layers(c.count, HeightLayerRule{"x", "T", 7, 9, "b"});
    spreadLayersEvenly(layers);
    EXPECT_EQ(bands(layers), c.bands) << c.count;
    EXPECT_EQ(layers.front().title, "T");
  }
  // An empty list must pass through unchanged; the loop does not run, so nothing is divided by the
  // count of zero.
  Layers none;
  spreadLayersEvenly(none);
  EXPECT_TRUE(none.empty());
}

TEST(HeightLayers, FineTuneAddingAndDeleting) {
  Layers layers;
  bool layering = true;
  // Adding to an empty list creates the base layer first and then the new one, so a single call
  // leaves two layers at half height each.
  FineTuneLayers::addHeightLayer(layers, "minecraft:dirt", "ID-1");
  EXPECT_EQ(layers, (Layers{{"base", "Base", 0, 50, "minecraft:dirt"},
                            {"ID-1", "Layer", 50, 100, "minecraft:dirt"}}));
  FineTuneLayers::addHeightLayer(layers, "minecraft:dirt", "ID-2");
  // Moves the top layer to 90-100, leaving a gap from 67 to 90 that the next addition must wipe
  // out.
  FineTuneLayers::setLowerBound(layers, "ID-2", 90);
  // A fourth layer re-spreads all of them, the user's bands included.
  FineTuneLayers::addHeightLayer(layers, "minecraft:dirt", "ID-3");
  EXPECT_EQ(bands(layers), (std::vector<std::string>{"0-25", "25-50", "50-75", "75-100"}));
  // Deleting a middle layer leaves a gap.
  FineTuneLayers::deleteHeightLayer(layers, layering, "ID-1");
  EXPECT_EQ(bands(layers), (std::vector<std::string>{"0-25", "50-75", "75-100"}));
  // Three layers remain, so layering stays on; only deleting the last one switches it off.
  EXPECT_TRUE(layering);
  for (const char* id : {"base", "ID-2", "ID-3"}) {
    FineTuneLayers::deleteHeightLayer(layers, layering, id);
  }
  EXPECT_FALSE(layering);
  // Adding afterwards fills the list but leaves layering off.
  FineTuneLayers::addHeightLayer(layers, "minecraft:dirt", "ID-4");
  // The list was empty, so the two layers are a new base layer and ID-4.
  EXPECT_EQ(layers.size(), 2u);
  EXPECT_FALSE(layering);
}

TEST(HeightLayers, FineTuneBoundsMoveOnlyTheNeighbour) {
  using Case = BoundMove;
  // In the case of 80, the start of the layer above moves from 33 to 80 while its end stays at 67
  // and the third layer is untouched. The STL page's table below has the same move with a
  // different result.
  expectBoundMoves({
           Case{"lower below the previous end pulls it down", "L1", true, 20,
                {"0-20", "20-67", "67-100"}},
           Case{"lower moved up leaves a gap", "L1", true, 50, {"0-33", "50-67", "67-100"}},
           Case{"lower stops at its own upper", "L1", true, 90, {"0-33", "67-67", "67-100"}},
           Case{"lower stays at 0 or more", "L0", true, -10, {"0-33", "33-67", "67-100"}},
           Case{"upper above the next start pushes it", "L0", false, 80,
                {"0-80", "80-67", "67-100"}},
           Case{"upper stops at its own lower", "L1", false, 10, {"0-33", "33-33", "67-100"}},
           Case{"upper stays at 100 or less", "L2", false, 140, {"0-33", "33-67", "67-100"}},
           Case{"a vanished layer changes nothing", "gone", false, 10, {"0-33", "33-67", "67-100"}},
           Case{"37.5 is stored as 38", "L1", true, 37.5, {"0-33", "38-67", "67-100"}},
                   },
                   &FineTuneLayers::setLowerBound, &FineTuneLayers::setUpperBound);
  // A single layer with bounds other than 0 and 100, so that values read from it cannot be
  // mistaken for the fallbacks of a missing layer.
  const Layers layers = layersWith({{10, 40}});
  EXPECT_EQ(layerLowerBound(layers, "L0"), 10);
  EXPECT_EQ(layerUpperBound(layers, "L0"), 40);
  // A layer that is gone reads as the full range, 0 to 100.
  EXPECT_EQ(layerLowerBound(layers, "gone"), 0);
  EXPECT_EQ(layerUpperBound(layers, "gone"), 100);
}

TEST(HeightLayers, STLPageBoundsCascadeThroughTheList) {
  using Case = BoundMove;
  // Raising the lowest upper bound to 80 shows the cascade: the middle layer starts at 80, past
  // its end of 67, so it shrinks to 80-80, and that in turn pushes the start of the top layer from
  // 67 to 80.
  expectBoundMoves({
           Case{"middle lower to 10 cuts the lowest", "L1", true, 10, {"0-10", "10-67", "67-100"}},
           Case{"middle lower to 50 opens a gap", "L1", true, 50, {"0-33", "50-67", "67-100"}},
           Case{"lowest upper to 80 pushes both above", "L0", false, 80,
                {"0-80", "80-80", "80-100"}},
           Case{"highest lower to 5 pushes both below", "L2", true, 5, {"0-5", "5-5", "5-100"}},
           Case{"lower stops at its own upper", "L0", true, 60, {"33-33", "33-67", "67-100"}},
           Case{"upper stops at its own lower", "L2", false, 20, {"0-33", "33-67", "67-67"}},
           Case{"62.5 is stored as 63", "L1", false, 62.5, {"0-33", "33-63", "67-100"}},
           Case{"lowest cannot go below 0", "L0", true, -3, {"0-33", "33-67", "67-100"}},
                   },
                   &STLPageLayers::setLowerEdge, &STLPageLayers::setUpperEdge);
  // addLayer does not create a base layer itself, so the list starts with one here.
  Layers layers{makeBaseLayer("a")};
  STLPageLayers::addLayer(layers, "N1", "Layer", "b");
  STLPageLayers::addLayer(layers, "N2", "Schicht", "b");
  EXPECT_EQ(bands(layers), (std::vector<std::string>{"0-33", "33-67", "67-100"}));
  // Removing the last layer puts a base layer back at once, with the block passed to that call.
  // The list of this editor is therefore not left empty by a removal.
  for (const char* id : {"base", "N1", "N2"}) STLPageLayers::removeLayer(layers, id, "c");
  EXPECT_EQ(layers, Layers{makeBaseLayer("c")});
}

// The two editors differ only for an empty title, which has a key in the fine-tune panel alone.
// The match is exact and case-sensitive, so \"base\" finds no key, and neither does \"Layer\".
TEST(HeightLayers, TitlesInTheUsersLanguage) {
  struct Case {
    std::string_view title, fineTuneKey, stlKey;
  };
  for (const Case& c : {Case{"Base", "convert.baseBlock", "convert.baseBlock"},
                        Case{"Bottom", "convert.layerBottom", "convert.layerBottom"},
                        Case{"Middle", "convert.layerMiddle", "convert.layerMiddle"},
                        Case{"Top", "convert.layerTop", "convert.layerTop"},
                        Case{"", "convert.layer", ""}, Case{"Layer", "", ""},
                        Case{"base", "", ""}}) {
    EXPECT_EQ(FineTuneLayers::titleKey(c.title), c.fineTuneKey) << c.title;
    EXPECT_EQ(STLPageLayers::titleKey(c.title), c.stlKey) << c.title;
  }
}

TEST(BlockRowParts, NameLinesAndAccentColour) {
  struct Case {
    std::string_view id;
    BlockNameLines lines;
  };
  ScratchResources resources;
  // Both resource files have to be written before loadFromResources reads them.
  resources.write("block_names_de.json", R"({"minecraft:stone": "Stein"})");
  resources.write("Core/Blocks/block_catalog.json", R"({
    "minecraft:glass": {"avgColor": {"r": 255, "g": 0, "b": 51, "a": 0}},
    "minecraft:stone": {"avgColor": {"r": 0, "g": 255, "b": 0, "a": 255}},
    "minecraft:air": {}
  })");
  const BlockCatalog catalog = BlockCatalog::loadFromResources();
  // German names come from the catalog's own table; a block without one keeps its English name.
  for (const Case& c :
       {Case{"minecraft:stone", {"Stone", "stone"}}, Case{"minecraft:", {"", ""}},
        Case{"minecraft:light_blue_wool", {"Light Blue Wool", "light_blue_wool"}}}) {
    EXPECT_EQ(blockNameLines(catalog, c.id, "en"), c.lines) << c.id;
  }
  // An id without the prefix finds the same table entry as the full one.
  EXPECT_EQ(blockNameLines(catalog, "stone", "de"), (BlockNameLines{"Stein", "stone"}));
  EXPECT_EQ(blockNameLines(catalog, "minecraft:glass", "de"), (BlockNameLines{"Glass", "glass"}));
  // The assertion returns from this lambda only, before the empty colour would be read; the test
  // then goes on with the next block.
  const auto expectColour = [&](std::string_view id, std::array<float, 4> expected) {
    const auto colour = blockAccentColor(catalog, id);
    ASSERT_TRUE(colour) << id;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*colour)[i], expected[i], 1e-6) << id;
  };
  // A transparent average still gives a visible swatch.
  expectColour("minecraft:glass", {1, 0, 0.2f, 0.35f});
  expectColour("stone", {0, 1, 0, 1});
  // Air has an entry but no colour, and dirt has no entry at all; both give no colour.
  EXPECT_EQ(blockAccentColor(catalog, "minecraft:air"), std::nullopt);
  EXPECT_EQ(blockAccentColor(catalog, "minecraft:dirt"), std::nullopt);
}

}  // namespace
}  // namespace Tessaria
