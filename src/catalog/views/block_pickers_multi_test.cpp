// The palette presets, the chips, and the two multi-block pickers over the shipped catalog on
// Qt's offscreen platform: what each writes to the caller's selection, what they show, and how
// they look with a search applied.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "catalog/palette_lists.hpp"
#include "catalog/views/block_chips.hpp"
#include "catalog/views/block_option_grid.hpp"
#include "catalog/views/block_picker_multi.hpp"
#include "catalog/views/palette_preset_buttons.hpp"
#include "catalog/views/picker_test_support.hpp"

namespace Tessaria {
namespace {

using namespace UI;

using MultiPickersTest = TestingSupport::PickerWidgetTest;

// Clicks the middle of the widget, QTest's default position, then runs pending events so that
// whatever the click posted has happened before the next expectation.
void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton);
  QApplication::processEvents();
}

// An item view takes its mouse events on the viewport, so the click goes there and not to the grid
// itself. Nothing scrolls here: the card has to lie in the visible part.
void clickCard(BlockOptionGrid* grid, int row) {
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(row).center());
  QApplication::processEvents();
}

// A row is only valid for the options listed at that moment, as a search or filter renumbers them;
// look it up again after either. An id that is not listed gives -1.
int rowOf(BlockOptionGrid* grid, std::string_view id) {
  const std::vector<BlockOption>& options = grid->optionModel().options();
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// Starts from a block the standard palette lacks, so that replacing can be told from adding. The
// second press of a preset must leave the selection as it is instead of emptying it.
TEST_F(MultiPickersTest, PresetsReplaceTheSelectionAndAreNeverToggledOff) {
  const std::vector<std::string> standard(standardPaletteBlockIDs.begin(),
                                          standardPaletteBlockIDs.end());
  BlockSelection selection({"minecraft:stone"});
  int writes = 0;
  // Counts notifications, so a press that writes nothing shows as an unchanged number.
  selection.changes().observe([&] { ++writes; });
  PalettePresetButtons presets(standard, catalog_.completeConversionPalette(), selection,
                               language_);
  // The height depends on the width, because the buttons share a row at 900 and stack at 200; the
  // same width goes into both arguments.
  presets.resize(900, presets.heightForWidth(900));
  presets.show();
  ASSERT_NE(presets.moreColorsButton(), nullptr);
  EXPECT_EQ(presets.standardButton()->text().toStdString(), "Standard palette (55)");
  EXPECT_EQ(presets.moreColorsButton()->text().toStdString(), "More colors (371)");
  EXPECT_EQ(presets.standardButton()->symbol(), "paintpalette");
  EXPECT_EQ(presets.moreColorsButton()->symbol(), "paintpalette.fill");
  EXPECT_TRUE(presets.showsRow());

  click(presets.standardButton());
  EXPECT_EQ(selection.ids().size(), 55u);
  EXPECT_FALSE(selection.ids().contains("minecraft:stone"));
  EXPECT_EQ(presets.standardButton()->symbol(), "checkmark.circle.fill");
  click(presets.moreColorsButton());
  EXPECT_EQ(selection.ids().size(), 371u);
  // One notification for each press, although dozens or hundreds of ids change: a preset replaces
  // the whole set in a single write.
  EXPECT_EQ(writes, 2);
  // The second press of a selected preset writes nothing.
  click(presets.moreColorsButton());
  EXPECT_EQ(writes, 2);
  // A hand-made change unselects it.
  selection.replace(toggled(selection.ids(), "minecraft:stone_bricks"));
  // Toggling one id makes the set differ from the palette whether the id was in it or not, so the
  // check mark gives way to the preset's own symbol.
  EXPECT_EQ(presets.moreColorsButton()->symbol(), "paintpalette.fill");

  // In a narrow room the buttons stack, leading-aligned.
  presets.resize(200, presets.heightForWidth(200));
  QApplication::processEvents();
  EXPECT_FALSE(presets.showsRow());
  EXPECT_EQ(presets.moreColorsButton()->x(), 0);
  EXPECT_GT(presets.moreColorsButton()->y(), presets.standardButton()->y());

  // Empty lists: a disabled standard button ending in "(0)", and no more-colours button.
  BlockSelection none;
  PalettePresetButtons empty({}, {}, none, language_);
  EXPECT_FALSE(empty.standardButton()->isEnabled());
  EXPECT_TRUE(empty.standardButton()->text().endsWith("(0)"));
  EXPECT_EQ(empty.moreColorsButton(), nullptr);
}

// One counter, `opened`, runs through the whole test: it reaches 3 by way of a chip, the
// placeholder and a fixed chip, and the rows share it.
TEST_F(MultiPickersTest, ChipsAreSortedByNameAndRemoveOrOpenThePicker) {
  BlockSelection selection({"minecraft:stone", "minecraft:andesite"});
  int opened = 0;
  BlockChipsRow chips(selection, context(), true, [&] { ++opened; });
  chips.resize(600, 80);
  grab(chips, "chips.png");
  ASSERT_EQ(chips.chips().size(), 2u);
  EXPECT_EQ(chips.chips()[0]->name().toStdString(), "Andesite");
  EXPECT_EQ(chips.chips()[1]->name().toStdString(), "Stone");
  // The middle of a chip lies outside its remove area, so this opens the picker and keeps the
  // block.
  click(chips.chips()[1]);
  EXPECT_EQ(opened, 1);
  // The remove area is given in the chip's own coordinates. A click there takes the block out and
  // must not open the picker as well, so `opened` is still 1 below.
  QTest::mouseClick(chips.chips()[0], Qt::LeftButton, {}, chips.chips()[0]->removeRect().center());
  QApplication::processEvents();
  EXPECT_EQ(selection.ids(), std::set<std::string>{"minecraft:stone"});
  // The chips are fetched anew after each change, since the row follows the selection; a chip
  // pointer kept from before the click may no longer be valid.
  ASSERT_EQ(chips.chips().size(), 1u);
  EXPECT_EQ(opened, 1);

  // The last chip gone: the placeholder across the full width, never an empty row.
  QTest::mouseClick(chips.chips()[0], Qt::LeftButton, {}, chips.chips()[0]->removeRect().center());
  QApplication::processEvents();
  EXPECT_TRUE(chips.chips().empty());
  EXPECT_FALSE(chips.placeholder()->isHidden());
  EXPECT_EQ(chips.placeholder()->width(), chips.width());
  click(chips.placeholder());
  EXPECT_EQ(opened, 2);

  // A fixed palette without removal: a tap only opens the picker.
  BlockSelection fixed({"minecraft:stone"});
  BlockChipsRow constant(fixed, context(), false, [&] { ++opened; });
  constant.show();
  ASSERT_EQ(constant.chips().size(), 1u);
  // An empty rectangle is how a chip says that it offers no removal.
  EXPECT_TRUE(constant.chips()[0]->removeRect().isEmpty());
  click(constant.chips()[0]);
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(fixed.ids().size(), 1u);

  // The plain form removes and opens nothing.
  BlockChipsRow plain(fixed, context());
  plain.show();
  ASSERT_EQ(plain.chips().size(), 1u);
  // Without the further arguments removal is on, and there is no callback to call.
  EXPECT_FALSE(plain.chips()[0]->removeRect().isEmpty());
  QApplication::processEvents();
  click(plain.placeholder());
  EXPECT_EQ(opened, 3);
}

// Follows one panel through its states in order; each step builds on the selection, the open state
// and the search text left by the one before.
TEST_F(MultiPickersTest, ThePanelTogglesCountsResetsAndCollapses) {
  BlockSelection selection;
  bool expanded = false;
  // The open state belongs to the caller: the panel reads it through the first function and writes
  // it through the second.
  InlineBlockPickerMultiPanel panel("Conversion palette", {}, {}, context(), selection,
                                    {[&] { return expanded; }, [&](bool open) { expanded = open; }});
  panel.resize(1000, 900);
  // isVisible is true only if the ancestors are shown too, so the checks on the children need the
  // panel itself shown.
  panel.show();
  QApplication::processEvents();
  // No defaults: no presets. Collapsed: only title, count and the two buttons.
  EXPECT_EQ(panel.presets(), nullptr);
  EXPECT_FALSE(panel.searchField()->isVisible());
  EXPECT_FALSE(panel.grid()->isVisible());
  EXPECT_EQ(panel.countLabel()->text().toStdString(), "Selected: 0");
  EXPECT_FALSE(panel.resetButton()->isEnabled());

  click(panel.toggleButton());
  EXPECT_TRUE(expanded);
  EXPECT_TRUE(panel.searchField()->isVisible());
  EXPECT_EQ(panel.toggleButton()->symbol(), "chevron.up");
  ASSERT_EQ(panel.filterToggles().size(), 3u);
  EXPECT_EQ(panel.filterToggles()[0]->text().toStdString(), "Hide special blocks");

  // A copy, so that the id stays valid if the click makes the panel rebuild its options.
  const std::string first = panel.options().front().id;
  clickCard(panel.grid(), 0);
  EXPECT_EQ(selection.ids(), std::set<std::string>{first});
  EXPECT_EQ(panel.countLabel()->text().toStdString(), "Selected: 1");
  // The same card again takes its block out, so a click toggles and does not merely add.
  clickCard(panel.grid(), 0);
  EXPECT_TRUE(selection.ids().empty());
  clickCard(panel.grid(), 0);
  clickCard(panel.grid(), 1);
  EXPECT_EQ(panel.countLabel()->text().toStdString(), "Selected: 2");
  EXPECT_TRUE(panel.resetButton()->isEnabled());
  click(panel.resetButton());
  EXPECT_TRUE(selection.ids().empty());
  EXPECT_EQ(panel.countLabel()->text().toStdString(), "Selected: 0");

  // A chosen transparent block is hidden but counted; a search lists it after the visible
  // matches, marked as chosen.
  selection.replace({"minecraft:oak_leaves"});
  EXPECT_EQ(rowOf(panel.grid(), "minecraft:oak_leaves"), -1);
  EXPECT_EQ(panel.countLabel()->text().toStdString(), "Selected: 1");
  type(panel.searchField(), "oak");
  const int row = rowOf(panel.grid(), "minecraft:oak_leaves");
  // Above 0, not just found: at least one match that passes the filters has to stand before the
  // leaves.
  ASSERT_GT(row, 0);
  BlockOptionModel& model = panel.grid()->optionModel();
  EXPECT_TRUE(model.data(model.index(row), BlockOptionModel::selectedRole).toBool());
  EXPECT_FALSE(hiddenByFilters(catalog_, model.options().front().id, panel.filters()));
  // From the leaves to the last row each id must be one the filters hide; a visible match down
  // here would break the order.
  for (int after = row; after < model.rowCount(); ++after) {
    const std::string& id = model.options()[static_cast<std::size_t>(after)].id;
    EXPECT_TRUE(hiddenByFilters(catalog_, id, panel.filters())) << id;
  }
  grab(panel, "multi_panel_search.png");

  // Collapsing keeps the search text.
  click(panel.toggleButton());
  EXPECT_FALSE(expanded);
  EXPECT_FALSE(panel.grid()->isVisible());
  click(panel.toggleButton());
  EXPECT_EQ(panel.searchField()->lineEdit()->text().toStdString(), "oak");
}

TEST_F(MultiPickersTest, TheSheetPlacesAndAddsCuratedSetsAndShowsASearch) {
  BlockSelection selection({"minecraft:glass"});
  int dismissed = 0;
  BlockPickerMultiSheet sheet("Palette", "not shown", true, context(), selection,
                              [&] { ++dismissed; });
  sheet.resize(1320, 880);
  sheet.show();
  QApplication::processEvents();
  ASSERT_NE(sheet.presets(), nullptr);
  EXPECT_EQ(sheet.presets()->standardButton()->text().toStdString(), "Standard palette (55)");
  ASSERT_FALSE(sheet.curatedSets().empty());
  ASSERT_NE(sheet.curatedSetRow(), nullptr);
  EXPECT_EQ(sheet.filterToggles().size(), 3u);

  const BlockCatalog::CuratedBlockSet& set = sheet.curatedSets().front();
  // Made a set to compare with the selection's ids, where order and duplicates do not count.
  const std::set<std::string> members(set.blockIDs.begin(), set.blockIDs.end());
  click(sheet.placeButton(0));
  // Placing replaces: the glass chosen at the start is gone unless the curated set lists it.
  EXPECT_EQ(selection.ids(), members);
  // Add keeps what was chosen and counts shared blocks once.
  selection.replace({"minecraft:glass", *members.begin()});
  click(sheet.addButton(0));
  // For a set of 12 ids without glass this expects 13: glass stays, and the member already chosen
  // is not counted twice. With glass in the set it expects 12.
  EXPECT_EQ(selection.ids().size(), members.size() + (members.contains("minecraft:glass") ? 0 : 1));
  EXPECT_EQ(sheet.countLabel()->text().toStdString(),
            "Selected: " + std::to_string(selection.ids().size()));

  selection.replace({"minecraft:light_blue_wool", "minecraft:white_wool"});
  type(sheet.searchField(), "wool");
  ASSERT_FALSE(sheet.options().empty());
  for (const BlockOption& option : sheet.options()) {
    EXPECT_NE(option.id.find("wool"), std::string::npos) << option.id;
  }
  // Found by id, because the card's position depends on the search result.
  const int row = rowOf(sheet.grid(), "minecraft:red_wool");
  ASSERT_GE(row, 0);
  clickCard(sheet.grid(), row);
  EXPECT_TRUE(selection.ids().contains("minecraft:red_wool"));
  grab(sheet, "multi_sheet_search.png");

  click(sheet.doneButton());
  EXPECT_EQ(dismissed, 1);
  // The two wools put in above and the red one clicked: the click had already written its block,
  // and the done button only dismisses.
  EXPECT_EQ(selection.ids().size(), 3u);
}

}  // namespace
}  // namespace Tessaria
