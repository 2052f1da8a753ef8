// The STL page's state: the options, configuration and preview signature built from its
// settings, the large-file test, the sections, the picker routes with the base block's
// carry-over, the working copy and the page's column layout.
#include "convert/stl_page_state.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "catalog/block_catalog.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

using Section = STLAccordionSection;
using Route = STLPickerRoute;
using List = std::vector<std::string>;
using TestingSupport::ScratchFolder;

// Built on the first call and shared from then on, so a test can keep references into it, as the
// colour-mapping test does with both palettes.
const BlockCatalog& shippedCatalog() {
  static const BlockCatalog catalog{TestingSupport::testCatalog()};
  return catalog;
}

// A page that can finish straight away: the constructor alone makes the path the file to convert,
// without a call to appear(). Nothing creates /tmp/a.stl, so tests that use this path work on
// settings, not on file contents.
STLPageState pageAt(std::string path) {
  STLPageState page("a.stl", std::filesystem::path(path), 1000);
  return page;
}

TEST(STLPageState, SignatureAndOptionsFollowTheSettings) {
  struct Case {
    std::string_view name;
    void (*edit)(STLPageState&);
    std::string_view signature;
    std::optional<RandomDiscolorationOptions> discoloration;
  };
  // The signature's fields are, in order: file, preview size, palette mode, base block, roof,
  // overlays, variation and layers. A "-" marks a switched-off roof, variation or layering, while
  // an empty overlay list leaves its field blank, hence the ";-;;-;-" ending. Variation switched
  // on without blocks shows as "20:" in the signature, yet the options carry no discoloration at
  // all.
  for (const Case& c : {
           Case{"initial page", [](STLPageState&) {},
                "/tmp/a.stl;16;standardColors;minecraft:stone;-;;-;-", std::nullopt},
           Case{"variation on without blocks",
                [](STLPageState& p) { p.discolorationEnabled = true; },
                "/tmp/a.stl;16;standardColors;minecraft:stone;-;;20:;-", std::nullopt},
           Case{"density 150 is 100 in the options, 150 in the signature",
                [](STLPageState& p) {
                  p.discolorationEnabled = true;
                  // The signature takes the raw density and the options the limited one. Densities
                  // of 150 and 100 would therefore give equal options but different signatures.
                  p.discolorationDensity = 150;
                  p.discolorationBlockIDs = {"minecraft:dirt", "minecraft:sand"};
                },
                "/tmp/a.stl;16;standardColors;minecraft:stone;-;;150:minecraft:dirt,minecraft:sand;-",
                RandomDiscolorationOptions{{"minecraft:dirt", "minecraft:sand"}, 100}},
           Case{"density below 1 is 0",
                [](STLPageState& p) {
                  p.discolorationEnabled = true;
                  // The lower end of the same limit: -4 stays in the signature and reaches the
                  // options as 0.
                  p.discolorationDensity = -4;
                  p.discolorationBlockIDs = {"minecraft:dirt"};
                },
                "/tmp/a.stl;16;standardColors;minecraft:stone;-;;-4:minecraft:dirt;-",
                RandomDiscolorationOptions{{"minecraft:dirt"}, 0}},
           Case{"roof set but off",
                [](STLPageState& p) { p.roofBlockID = "minecraft:bricks"; },
                "/tmp/a.stl;16;standardColors;minecraft:stone;-;;-;-", std::nullopt},
           Case{"everything on",
                [](STLPageState& p) {
                  // Variation stays off in this row, so its field is still "-" between the overlay
                  // list and the layers.
                  p.livePreviewSize = 128;
                  p.useAllColorBlocks = true;
                  p.roofEnabled = true;
                  p.roofBlockID = "minecraft:bricks";
                  p.overlayBlockIDs = {"minecraft:snow", "minecraft:moss_carpet"};
                  p.layeringEnabled = true;
                  // A layer enters the signature as id:min-max:block, here
                  // X:50-100:minecraft:sand. The label "Top" does not appear there.
                  p.heightLayers.push_back({"X", "Top", 50, 100, "minecraft:sand"});
                  // Index 0 is the base layer that a new page starts with. Its range runs from 0,
                  // and lowering the upper end to 50 lets it meet the new layer without overlap.
                  p.heightLayers[0].maxPercent = 50;
                },
                "/tmp/a.stl;128;allColors;minecraft:stone;minecraft:bricks;"
                "minecraft:snow,minecraft:moss_carpet;-;"
                "base:0-50:minecraft:stone|X:50-100:minecraft:sand",
                std::nullopt},
       }) {
    // A fresh page for each row keeps one row's edits out of the next.
    STLPageState page = pageAt("/tmp/a.stl");
    c.edit(page);
    EXPECT_EQ(page.previewSignature(), c.signature) << c.name;
    const ConversionOptions options = page.pageOptions(shippedCatalog());
    EXPECT_EQ(options.randomDiscoloration, c.discoloration) << c.name;
    // The option's presence follows the switch, not the stored block: the row with bricks chosen
    // but the roof off must give no roof.
    EXPECT_EQ(options.roofBlockID.has_value(), page.roofEnabled) << c.name;
    EXPECT_EQ(options.heightLayers.has_value(), page.layeringEnabled) << c.name;
    EXPECT_EQ(options.paletteBlockIDs, page.chosenPalette(shippedCatalog())) << c.name;
  }
  // Without a file the first field is "-", and the rest of the signature is still built.
  STLPageState none("a.stl", std::nullopt, std::nullopt);
  EXPECT_TRUE(none.previewSignature().starts_with("-;16;"));
}

TEST(STLPageState, TheConfigurationCarriesTheSettings) {
  STLPageState page = pageAt("/tmp/a.stl");
  page.livePreviewSize = 200;
  // The input comes from the argument, not from the page's own /tmp/a.stl, while the display name
  // stays the name the page was opened with.
  const ConversionConfig config = page.pageConfig("/tmp/work.stl", shippedCatalog());
  EXPECT_EQ(config.input, (InputSource{InputSource::Kind::stl, "/tmp/work.stl"}));
  EXPECT_EQ(config.displayFilename, "a.stl");
  EXPECT_EQ(config.targetMaxEdgeBlocks, 200);
  EXPECT_EQ(config.estimatedBlockCount, std::nullopt);
  EXPECT_EQ(config.modelFolderAccess, nullptr);
  // A new configuration only for a new input.
  page.refreshPendingConfig("/tmp/work.stl", shippedCatalog());
  // The input path is unchanged, so the refresh below must ignore this edit and leave 200 in the
  // pending configuration.
  page.livePreviewSize = 300;
  page.refreshPendingConfig("/tmp/work.stl", shippedCatalog());
  EXPECT_EQ(page.pendingConfig->targetMaxEdgeBlocks, 200);
  // Another path forces a rebuild, which picks up the 300 that the previous refresh passed over.
  page.refreshPendingConfig("/tmp/other.stl", shippedCatalog());
  EXPECT_EQ(page.pendingConfig->targetMaxEdgeBlocks, 300);
  // The finish takes the state of the moment.
  page.livePreviewSize = 40;
  // Unlike a refresh, finishing rebuilds the configuration each time, from the page's own file:
  // the size becomes 40 and the input goes back from /tmp/other.stl to /tmp/a.stl.
  ASSERT_TRUE(page.finish(shippedCatalog()));
  EXPECT_EQ(page.pendingConfig->targetMaxEdgeBlocks, 40);
  EXPECT_EQ(page.pendingConfig->input.url, "/tmp/a.stl");
}

TEST(STLPageState, FinishNeedsAFileAndAColouredPalette) {
  STLPageState page("a.stl", std::nullopt, std::nullopt);
  EXPECT_FALSE(page.canFinish(shippedCatalog()));
  // A refused finish leaves the pending configuration empty, so the progress screen has nothing to
  // start from.
  EXPECT_FALSE(page.finish(shippedCatalog()));
  EXPECT_FALSE(page.pendingConfig);
  // The working file alone lifts the refusal. The source path and the file size may stay unset.
  page.stlURL = "/tmp/a.stl";
  EXPECT_TRUE(page.canFinish(shippedCatalog()));
  // The switch changes which palette is checked for colours, so both palettes have to pass.
  page.useAllColorBlocks = true;
  EXPECT_TRUE(page.canFinish(shippedCatalog()));
}

TEST(STLPageState, LargeFilesAreAbove100MiB) {
  struct Case {
    std::optional<std::string> url;
    std::optional<std::int64_t> allocated, selected;
    bool large;
  };
  // The limit is 100 × 1024 × 1024 = 104,857,600 bytes, and a file of exactly that size is not
  // large. In the first two rows the copy's size decides and the selected size of 1 is ignored. In
  // the fourth there is no working file, so the copy's size is ignored and the selected 5 bytes
  // decide.
  for (const Case& c : {
           Case{"/tmp/a.stl", 104'857'600, 1, false},
           Case{"/tmp/a.stl", 104'857'601, 1, true},
           // The selection's size when the copy's size cannot be read or there is no file.
           Case{"/tmp/a.stl", std::nullopt, 104'857'601, true},
           Case{std::nullopt, 104'857'601, 5, false},
           Case{std::nullopt, std::nullopt, std::nullopt, false},
       }) {
    // The constructor gets no path, so the working file and the selected size can be varied
    // independently.
    STLPageState page("a.stl", std::nullopt, c.selected);
    if (c.url) page.stlURL = *c.url;
    EXPECT_EQ(page.isLargeFile(c.allocated), c.large)
        << c.allocated.value_or(-1) << " " << c.selected.value_or(-1);
  }
}

TEST(STLPageState, SectionsOpenWithTheirDefaultsAndReset) {
  STLPageState page = pageAt("/tmp/a.stl");
  // A base block other than the initial stone shows whether a section takes the current base block
  // or merely keeps its starting value.
  page.baseBlockID = "minecraft:oak_planks";
  EXPECT_EQ(page.expandedSTLSections, std::set<Section>{Section::base});
  // The roof still holds its initial stone, so opening the section switches it on and gives it the
  // base block.
  page.toggleSection(Section::roof);
  EXPECT_TRUE(page.roofEnabled);
  EXPECT_EQ(page.roofBlockID, "minecraft:oak_planks");
  page.toggleSection(Section::overlay);
  EXPECT_EQ(page.overlayBlockIDs, List{"minecraft:snow"});
  page.overlayBlockIDs.clear();
  // The first toggle closes the section and the second opens it again. Opening puts the default
  // overlay back into the emptied list.
  page.toggleSection(Section::overlay);
  page.toggleSection(Section::overlay);
  EXPECT_EQ(page.overlayBlockIDs, List{"minecraft:snow"});
  // The variation list is empty at this point, so opening fills it with the current base block.
  page.toggleSection(Section::randomVariation);
  EXPECT_EQ(page.discolorationBlockIDs, List{"minecraft:oak_planks"});
  // Several sections stay open together.
  EXPECT_EQ(page.expandedSTLSections.size(), 4u);
  // Collapsing keeps the values: a closed roof still counts.
  page.toggleSection(Section::roof);
  EXPECT_TRUE(page.pageOptions(shippedCatalog()).roofBlockID);
  // Bricks differ from both stone and the base block, so reopening must treat them as the user's
  // choice and keep them.
  page.roofBlockID = "minecraft:bricks";
  page.toggleSection(Section::roof);
  EXPECT_EQ(page.roofBlockID, "minecraft:bricks");

  page.discolorationDensity = 55;
  // A reset undoes all that opening did: it switches the variation off, empties its list, restores
  // the density from 55 to 20 and closes the section.
  page.resetSection(Section::randomVariation);
  EXPECT_FALSE(page.discolorationEnabled);
  EXPECT_TRUE(page.discolorationBlockIDs.empty());
  EXPECT_EQ(page.discolorationDensity, 20);
  EXPECT_FALSE(page.expandedSTLSections.contains(Section::randomVariation));
  // The roof goes from bricks to the current base block, not to the initial stone.
  page.resetSection(Section::roof);
  EXPECT_EQ(page.roofBlockID, "minecraft:oak_planks");
  // With no layers left, opening the section must supply one, so the layer list is not shown
  // empty.
  page.heightLayers.clear();
  page.toggleSection(Section::layering);
  EXPECT_EQ(page.heightLayers.size(), 1u);
  page.heightLayers.push_back({"x", "Layer", 50, 100, "minecraft:sand"});
  page.resetSection(Section::layering);
  // Both the added layer and the old ones are gone. The single layer that remains is built from
  // the current base block.
  EXPECT_EQ(page.heightLayers, std::vector<HeightLayerRule>{STLPageState::makeSTLBaseLayer(
                                   "minecraft:oak_planks")});
  // The base section is never reset.
  page.resetSection(Section::base);
  EXPECT_TRUE(page.expandedSTLSections.contains(Section::base));
}

TEST(STLPageState, ANewBaseBlockCarriesOverWhereTheOthersStillFollowIt) {
  struct Case {
    std::string_view name;
    std::string base, roof;
    List variation;
    std::vector<HeightLayerRule> layers;
    std::string roofAfter;
    List variationAfter;
    std::vector<std::string> layerBlocksAfter;
  };
  // Label and range are the same for each layer here, so only the id and the block can decide
  // whether a layer follows.
  const auto layer = [](std::string id, std::string block) {
    return HeightLayerRule{std::move(id), "Base", 0, 100, std::move(block)};
  };
  // The variation list follows when it is empty or holds just the old base block: {"A"} becomes
  // {"B"}, but {"A", "C"} stays. A layer follows when it is the only one, has the id "base" and
  // holds the old base block or stone. So the two A layers of the second row stay, as do the D
  // layer and the lone A layer with the id "other".
  for (const Case& c : {
           Case{"initial page", "minecraft:stone", "minecraft:stone", {},
                {layer("base", "minecraft:stone")}, "B", {"B"}, {"B"}},
           Case{"roof follows A, the lists do not", "A", "A", {"A", "C"},
                {layer("base", "A"), layer("L2", "A")}, "B", {"A", "C"}, {"A", "A"}},
           Case{"a stone roof follows though it was never A", "A", "minecraft:stone", {"A"},
                {layer("base", "D")}, "B", {"B"}, {"D"}},
           Case{"another roof stays", "A", "minecraft:bricks", {"C"}, {layer("other", "A")},
                "minecraft:bricks", {"C"}, {"A"}},
           Case{"a stone base layer follows", "A", "A", {}, {layer("base", "minecraft:stone")},
                "B", {"B"}, {"B"}},
       }) {
    STLPageState page = pageAt("/tmp/a.stl");
    page.baseBlockID = c.base;
    page.roofBlockID = c.roof;
    page.discolorationBlockIDs = c.variation;
    page.heightLayers = c.layers;
    // The base route needs no payload. The change goes through the picker, as it does for a user,
    // so routing and carry-over are tested together.
    page.pick({Route::Kind::base, ""}, "B");
    EXPECT_EQ(page.baseBlockID, "B") << c.name;
    EXPECT_EQ(page.roofBlockID, c.roofAfter) << c.name;
    EXPECT_EQ(page.discolorationBlockIDs, c.variationAfter) << c.name;
    std::vector<std::string> blocks;
    for (const HeightLayerRule& rule : page.heightLayers) blocks.push_back(rule.blockID);
    EXPECT_EQ(blocks, c.layerBlocksAfter) << c.name;
    // The roof's block may change with the base block, but that must not switch the roof on.
    EXPECT_FALSE(page.roofEnabled) << c.name;
  }
}

TEST(STLPageState, PickerRoutesShowAndWrite) {
  STLPageState page = pageAt("/tmp/a.stl");
  page.baseBlockID = "minecraft:oak_planks";
  page.roofBlockID = "minecraft:bricks";
  page.overlayBlockIDs = {"X", "Y"};
  struct Case {
    Route route;
    std::string_view id, title, selected;
  };
  // A replace route shows its payload as selected even when no list holds it, as with "Z". A layer
  // route looks its id up and falls back to the base block when that layer is gone. The add routes
  // have nothing to show yet, so they start from the base block too.
  for (const Case& c : {
           Case{{Route::Kind::overlayReplace, "X"}, "overlayReplace:X", "convert.addOverlayBlock",
                "X"},
           Case{{Route::Kind::discolorationReplace, "Z"}, "discolorationReplace:Z",
                "convert.addVariationBlock", "Z"},
           Case{{Route::Kind::layerBlock, "base"}, "layerBlock:base", "convert.layerBlock",
                "minecraft:stone"},
           Case{{Route::Kind::layerBlock, "gone"}, "layerBlock:gone", "convert.layerBlock",
                "minecraft:oak_planks"},
           Case{{Route::Kind::base, ""}, "base", "convert.baseBlock", "minecraft:oak_planks"},
           Case{{Route::Kind::roof, ""}, "roof", "convert.roofBlock", "minecraft:bricks"},
           Case{{Route::Kind::overlayAdd, ""}, "overlayAdd", "convert.addOverlayBlock",
                "minecraft:oak_planks"},
           Case{{Route::Kind::discolorationAdd, ""}, "discolorationAdd",
                "convert.addVariationBlock", "minecraft:oak_planks"},
       }) {
    EXPECT_EQ(c.route.id(), c.id);
    EXPECT_EQ(STLPageState::pickerTitleKey(c.route.kind), c.title) << c.id;
    EXPECT_EQ(page.pickerSelection(c.route), c.selected) << c.id;
  }
  // X is already in the list, so adding it again changes nothing.
  page.pick({Route::Kind::overlayAdd, ""}, "X");
  EXPECT_EQ(page.overlayBlockIDs, (List{"X", "Y"}));
  // The page's replace keeps a duplicate.
  page.pick({Route::Kind::overlayReplace, "X"}, "Y");
  EXPECT_EQ(page.overlayBlockIDs, (List{"Y", "Y"}));
  // The block to replace is no longer in the list, so the pick is dropped and Z is not appended.
  page.pick({Route::Kind::overlayReplace, "gone"}, "Z");
  EXPECT_EQ(page.overlayBlockIDs, (List{"Y", "Y"}));
  // Removal goes by block id, so one call takes out both copies of Y.
  page.removeOverlayBlock("Y");
  EXPECT_TRUE(page.overlayBlockIDs.empty());
  // The variation's last block gone switches it off; the first one added switches it on.
  page.toggleSection(Section::randomVariation);
  ASSERT_TRUE(page.discolorationEnabled);
  // The loop runs over a copy because each removal changes the list itself, which would invalidate
  // the iteration.
  for (const std::string& block : List(page.discolorationBlockIDs)) page.removeVariationBlock(block);
  EXPECT_FALSE(page.discolorationEnabled);
  page.pick({Route::Kind::discolorationAdd, ""}, "Z");
  EXPECT_TRUE(page.discolorationEnabled);
  EXPECT_EQ(page.discolorationBlockIDs, List{"Z"});
  // No layer has this id, so the pick must leave the existing layer on stone.
  page.pick({Route::Kind::layerBlock, "gone"}, "Z");
  // Picking a roof block stores it without switching the roof on. Opening the section is what does
  // that.
  page.pick({Route::Kind::roof, ""}, "Z");
  EXPECT_EQ(page.heightLayers[0].blockID, "minecraft:stone");
  EXPECT_FALSE(page.roofEnabled);
  // Rounded, not cut off: 37.5 is stored as 38, and 0.4 as 0.
  for (const auto& [value, stored] : {std::pair{37.5, 38}, std::pair{0.4, 0}}) {
    page.setDiscolorationDensity(value);
    EXPECT_EQ(page.discolorationDensity, stored);
  }
}

TEST(STLPageState, PreviewPaletteLooksUpCanonicalNamesAndKeepsTheWrittenID) {
  // The first id is looked up as "minecraft:oak_log" and the second as "minecraft:stone". The
  // third has no catalog colour and is left out, so two entries remain, in input order.
  const std::vector<PreviewPaletteEntry> palette = previewPaletteOf(
      {"minecraft:oak_log[axis=y]", "stone", "minecraft:no_such_block"}, shippedCatalog());
  // Stops the test here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(palette.size(), 2u);
  EXPECT_EQ(palette[0].blockID, "minecraft:oak_log[axis=y]");
  EXPECT_EQ(palette[1].blockID, "stone");
  EXPECT_EQ(palette[1].rgba, *shippedCatalog().averageColor("minecraft:stone"));
}

TEST(STLPageState, ColourMappingPresets) {
  STLPageState page = pageAt("/tmp/a.stl");
  const std::vector<std::string>& complete = shippedCatalog().completeConversionPalette();
  // There is no separate flag to pass: choosing the complete set of ids is what switches the page
  // to the complete palette.
  page.setColorMappingSelection({complete.begin(), complete.end()}, shippedCatalog());
  EXPECT_TRUE(page.useAllColorBlocks);
  // The palette is turned into a set before counting because the selection is one, and repeated
  // ids would otherwise make the sizes differ.
  EXPECT_EQ(page.colorMappingSelection(shippedCatalog()).size(),
            std::set<std::string>(complete.begin(), complete.end()).size());
  const std::vector<std::string>& standard = shippedCatalog().standardConversionPalette();
  page.setColorMappingSelection({standard.begin(), standard.end()}, shippedCatalog());
  EXPECT_FALSE(page.useAllColorBlocks);
}

TEST(STLPageState, WorkingCopiesLiveInTheTemporaryFolder) {
  ScratchFolder temporary("tessaria-stl-temp");
  ScratchFolder chosen("tessaria-stl-chosen");
  const std::filesystem::path inside = temporary.write("already.stl", "solid x");
  // A file already in the temporary folder is used as it is, under its own name.
  EXPECT_EQ(makeWorkingCopy(inside, temporary.path()), inside);
  struct Case {
    std::string name;
    std::string extension;
  };
  // The extension keeps its case, so "STL" stays "STL", and a name without one gets "stl".
  for (const Case& c : {Case{"Model.STL", "STL"}, Case{"model", "stl"}}) {
    const std::filesystem::path source = chosen.write(c.name, "solid y");
    const std::filesystem::path copy = makeWorkingCopy(source, temporary.path());
    EXPECT_EQ(copy.parent_path(), temporary.path()) << c.name;
    EXPECT_TRUE(copy.filename().string().starts_with("tessaria_")) << c.name;
    EXPECT_EQ(copy.extension().string(), "." + c.extension) << c.name;
    // "tessaria_", 36 characters of UUID, ".", the extension.
    EXPECT_EQ(copy.filename().string().size(), 9 + 36 + 1 + c.extension.size()) << c.name;
  }
  // A folder named like the temporary one is not inside it.
  const std::filesystem::path sibling = temporary.path().string() + "-other";
  // The sibling's path begins with the temporary folder's full path, so a plain text prefix test
  // would wrongly take it as inside and make no copy.
  std::filesystem::create_directories(sibling);
  {
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // file is copied.
    std::ofstream(sibling / "x.stl") << "solid s";
  }
  EXPECT_EQ(makeWorkingCopy(sibling / "x.stl", temporary.path()).parent_path(), temporary.path());
  // The sibling lies outside both scratch folders, so it is removed by hand.
  std::filesystem::remove_all(sibling);
  // A copy that fails leaves the chosen file.
  const std::filesystem::path missing = chosen.path() / "missing.stl";
  EXPECT_EQ(makeWorkingCopy(missing, temporary.path()), missing);

  // Showing the page twice makes one copy and keeps the pending configuration.
  STLPageState page("model.stl", chosen.write("model.stl", "solid z"), 7);
  page.appear(temporary.path(), shippedCatalog());
  const std::optional<std::filesystem::path> first = page.stlURL;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->parent_path(), temporary.path());
  page.livePreviewSize = 99;
  // The page already has its working copy, so the path stays the same. With the input unchanged,
  // the pending configuration keeps the initial size of 16 and not the new 99.
  page.appear(temporary.path(), shippedCatalog());
  EXPECT_EQ(page.stlURL, first);
  EXPECT_EQ(page.pendingConfig->targetMaxEdgeBlocks, 16);
  // The page's own copy goes with it; a file converted in place stays.
  page.removeWorkingCopy();
  EXPECT_FALSE(std::filesystem::exists(*first));
  // This file was in the temporary folder from the start, so the page makes no copy, owns none and
  // has nothing to delete.
  STLPageState inPlace("already.stl", inside, 7);
  inPlace.appear(temporary.path(), shippedCatalog());
  inPlace.removeWorkingCopy();
  EXPECT_TRUE(std::filesystem::exists(inside));
}

TEST(STLPageLayout, BreakpointsAndHeights) {
  struct Case {
    double width, height;
    STLPageLayout layout;
  };
  // Two columns need a width of at least 1056 and a height of at least 700. The wide rows fit a
  // preview of height − 370, capped at 620, with the settings 150 taller: 800 gives 430 and 580.
  // The narrow rows fit 48% of the height, kept within 240 to 420: 600 gives 288, 1000 would give
  // 480 and becomes 420, and 400 would give 192 and becomes 240.
  for (const Case& c : {
           Case{1056, 700, {true, 330, 480}},
           Case{1055, 700, {false, 336, 0}},
           Case{1056, 699, {false, 335.52, 0}},
           Case{1400, 800, {true, 430, 580}},
           Case{1400, 1200, {true, 620, 770}},
           Case{800, 600, {false, 288, 0}},
           Case{800, 1000, {false, 420, 0}},
           Case{800, 400, {false, 240, 0}},
       }) {
    const STLPageLayout layout = stlPageLayout(c.width, c.height);
    EXPECT_EQ(layout.wide, c.layout.wide) << c.width << "x" << c.height;
    // Compared with a small tolerance because heights such as 335.52 have no exact binary form.
    EXPECT_DOUBLE_EQ(layout.previewHeight, c.layout.previewHeight) << c.width << "x" << c.height;
    EXPECT_DOUBLE_EQ(layout.settingsScrollHeight, c.layout.settingsScrollHeight)
        << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace Tessaria
