// The picture cache, the block tile, and the single sheet's choice, close, search, filters and
// look, over the shipped catalog on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "catalog/views/block_option_grid.hpp"
#include "catalog/views/block_picker_single_sheet.hpp"
#include "catalog/views/block_preview.hpp"
#include "catalog/views/picker_test_support.hpp"
#include "core/task_runner.hpp"
#include "platform/ui/block_picker_parts.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/button_looks.hpp"

namespace Tessaria {
namespace {

using namespace UI;

using BlockPickersTest = TestingSupport::PickerWidgetTest;

TEST_F(BlockPickersTest, PicturesLandOnceOffTheUIThreadAndTheCacheStaysBounded) {
  ASSERT_GT(catalog_.entries().size(), 1000u);
  // Not there at first: the lookup queues it, and the same lookup does not queue it twice.
  EXPECT_FALSE(thumbnails_.picture("minecraft:cinnabar"));
  EXPECT_FALSE(thumbnails_.picture("minecraft:cinnabar"));
  EXPECT_FALSE(thumbnails_.picture("example:nothing"));
  int landed = 0;
  thumbnails_.observe([&] { ++landed; });
  thumbnails_.waitUntilIdle();
  EXPECT_EQ(landed, 2);
  const std::optional<QImage> cinnabar = thumbnails_.picture("minecraft:cinnabar");
  ASSERT_TRUE(cinnabar);
  EXPECT_FALSE(cinnabar->isNull());
  EXPECT_LE(std::max(cinnabar->width(), cinnabar->height()), BlockThumbnailCache::maxPictureSide);
  // A block without a texture is remembered as having none.
  const std::optional<QImage> none = thumbnails_.picture("example:nothing");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isNull());

  // A cache of two keeps the two used last.
  BlockThumbnailCache small(catalog_, TestingSupport::testTaskRunner(), 2);
  for (const char* id : {"minecraft:cinnabar", "minecraft:sulfur", "minecraft:stone"}) {
    small.picture(id);
    small.waitUntilIdle();
  }
  EXPECT_EQ(small.size(), 2u);
  EXPECT_FALSE(small.picture("minecraft:cinnabar"));
  EXPECT_TRUE(small.picture("minecraft:stone"));
  // Hostile ids are answered with no picture, not an error.
  for (const char* id : {"", "minecraft:../../etc/passwd", "minecraft:a/b", "\xFF\xFE"}) {
    small.picture(id);
    small.waitUntilIdle();
    const std::optional<QImage> answer = small.picture(id);
    ASSERT_TRUE(answer) << id;
    EXPECT_TRUE(answer->isNull()) << id;
  }
}

// The pictures are decoded by jobs on the runner the cache is given, a batch at a time: a run
// longer than a batch all lands, and a cache that ends with requests waiting waits for its job.
TEST_F(BlockPickersTest, PicturesAreDecodedOnTheRunnerAndTheCacheOutlivesNoJob) {
  TaskRunner runner(2);
  std::vector<std::string> ids;
  for (const std::string& key : catalog_.sortedBlockIDs()) {
    if (ids.size() == 80) break;
    ids.push_back(key);
  }
  ASSERT_EQ(ids.size(), 80u);
  {
    BlockThumbnailCache cache(catalog_, runner, 200);
    int landed = 0;
    cache.observe([&] { ++landed; });
    for (const std::string& id : ids) EXPECT_FALSE(cache.picture(id));
    cache.waitUntilIdle();
    EXPECT_EQ(landed, 80);
    EXPECT_EQ(cache.size(), 80u);
  }
  for (int round = 0; round < 5; ++round) {
    BlockThumbnailCache cache(catalog_, runner, 200);
    for (const std::string& id : ids) cache.picture(id);
  }
  // After the runner's shutdown a request is decoded on the calling thread.
  runner.shutdown();
  BlockThumbnailCache late(catalog_, runner, 4);
  late.picture(ids.front());
  late.waitUntilIdle();
  EXPECT_TRUE(late.picture(ids.front()));
}

TEST_F(BlockPickersTest, TheTileShowsPictureColourOrCubeAndBadgesTransparentBlocks) {
  const auto look = [&](std::string_view id) {
    blockPreviewLook(id, catalog_, thumbnails_);
    thumbnails_.waitUntilIdle();
    return blockPreviewLook(id, catalog_, thumbnails_);
  };
  const BlockPreviewLook cinnabar = look("minecraft:cinnabar");
  EXPECT_FALSE(cinnabar.picture.isNull());
  // The catalog's colour comes along whether or not the block has a picture; the swatch shows
  // only without one.
  BlockPreviewLook stone = look("minecraft:stone");
  ASSERT_TRUE(stone.color);
  EXPECT_EQ(stone.color->rgb(), QColor(126, 126, 126).rgb());
  EXPECT_FALSE(stone.transparentBadge);
  stone.picture = QImage();
  const BlockPreviewLook unknown = look("example:nothing");
  EXPECT_TRUE(unknown.picture.isNull());
  EXPECT_FALSE(unknown.color);
  // Doors by their name, glass by its entry.
  EXPECT_TRUE(look("minecraft:oak_door").transparentBadge);
  EXPECT_TRUE(look("minecraft:glass").transparentBadge);

  // The three contents differ on screen: a grey swatch, a cube symbol, and the badge's yellow.
  const auto render = [](const BlockPreviewLook& tile) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintBlockPreview(painter, QRectF(0, 0, 64, 64), tile, false);
    painter.end();
    return image;
  };
  EXPECT_EQ(QColor(render(stone).pixel(32, 32)).rgb(), QColor(126, 126, 126).rgb());
  EXPECT_NE(QColor(render(unknown).pixel(32, 32)).rgb(), QColor(126, 126, 126).rgb());
  // A picture is drawn sharp: a 2 × 2 checkerboard stays two colours at 64 pixels.
  BlockPreviewLook checker;
  checker.picture = QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
  checker.picture.setPixel(0, 0, qRgb(255, 0, 0));
  checker.picture.setPixel(1, 1, qRgb(255, 0, 0));
  checker.picture.setPixel(1, 0, qRgb(0, 0, 255));
  checker.picture.setPixel(0, 1, qRgb(0, 0, 255));
  const QImage sharp = render(checker);
  EXPECT_EQ(QColor(sharp.pixel(20, 20)).rgb(), qRgb(255, 0, 0));
  EXPECT_EQ(QColor(sharp.pixel(31, 20)).rgb(), qRgb(255, 0, 0));
  EXPECT_EQ(QColor(sharp.pixel(33, 20)).rgb(), qRgb(0, 0, 255));
  const QImage badged = render(look("minecraft:glass"));
  bool yellow = false;
  for (int y = 44; y < 60; ++y) {
    for (int x = 4; x < 18; ++x) {
      const QColor c = badged.pixelColor(x, y);
      yellow = yellow || (c.red() > 200 && c.green() > 150 && c.blue() < 80);
    }
  }
  EXPECT_TRUE(yellow);
}

// A tile keeps an edge that shows on the window's background, however dark or light its block:
// black concrete on the dark window, white concrete on the light one.
TEST_F(BlockPickersTest, TheTileKeepsAVisibleEdgeOnTheBackgroundForAnyBlockColour) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const QColor window = UI::uiColors(dark).windowBackground;
    BlockPreviewLook tile;
    tile.color = dark ? QColor(8, 10, 15) : QColor(207, 213, 214);
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(window);
    QPainter painter(&image);
    paintBlockPreview(painter, QRectF(0, 0, 64, 64), tile, dark);
    painter.end();
    // The edge along the middle of the left side, against the window beside the tile.
    EXPECT_GE(TestingSupport::contrastRatio(image.pixelColor(0, 32), window), 1.5);
  }
}

TEST_F(BlockPickersTest, TheGridFillsARowWithAsManyColumnsAsTheWidthHolds) {
  const std::vector<BlockOption> all = filteredOptions(catalog_, "en", "", {false, false, false});
  struct Case {
    BlockOptionGrid::Measures measures;
    int width;
  };
  // Widths where the last column ends on the grid's last pixel, and between.
  for (const Case& c : {Case{BlockOptionGrid::singleSheetMeasures, 1114},
                        Case{BlockOptionGrid::singleSheetMeasures, 1180},
                        Case{BlockOptionGrid::panelMeasures, 1000},
                        Case{BlockOptionGrid::panelMeasures, 527},
                        Case{BlockOptionGrid::multiSheetMeasures, 1264}}) {
    BlockOptionGrid grid(BlockOptionGrid::CardStyle::plain, c.measures, catalog_, thumbnails_);
    grid.optionModel().setOptions(all);
    grid.resize(c.width, 600);
    grid.show();
    QApplication::processEvents();
    const int scrollBar =
        grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid.verticalScrollBar());
    const int room = grid.contentsRect().width() - scrollBar;
    int inFirstRow = 0;
    while (grid.cardRect(inFirstRow).top() == grid.cardRect(0).top()) ++inFirstRow;
    EXPECT_GE(grid.columnWidth(), c.measures.minimumWidth) << c.width;
    EXPECT_LE(grid.columnWidth(), c.measures.maximumWidth) << c.width;
    // The first row spans the room but for less than one more column: no column wraps early.
    EXPECT_GT(grid.cardRect(inFirstRow - 1).right() + c.measures.minimumWidth +
                  c.measures.columnSpacing,
              room)
        << c.width;
  }
}

TEST_F(BlockPickersTest, TheSingleSheetWritesTheClickedBlockAndCloses) {
  std::string chosen = "minecraft:stone";
  int writes = 0;
  int dismissed = 0;
  BlockPickerSingleSheet sheet(
      "Base block", "", context(),
      {[&] { return chosen; },
       [&](std::string id) {
         chosen = std::move(id);
         ++writes;
       }},
      true, [&] { ++dismissed; });
  sheet.resize(1180, 820);
  grab(sheet, "single_sheet.png");
  ASSERT_FALSE(sheet.options().empty());
  EXPECT_EQ(sheet.filterChips().size(), 3u);
  EXPECT_TRUE(sheet.filters() == BlockPickerFilters{});

  // The close button keeps the previous choice.
  QTest::mouseClick(sheet.frame()->closeButton(), Qt::LeftButton);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(writes, 0);

  type(sheet.searchField(), "light blue wool");
  ASSERT_FALSE(sheet.options().empty());
  EXPECT_EQ(sheet.options().front().id, "minecraft:light_blue_wool");
  BlockOptionGrid* grid = sheet.grid();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(0).center());
  EXPECT_EQ(chosen, "minecraft:light_blue_wool");
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(dismissed, 2);
  EXPECT_TRUE(
      grid->optionModel().data(grid->optionModel().index(0), BlockOptionModel::selectedRole).toBool());
  // The chosen card again: the same id is written again and the sheet closes.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(0).center());
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(dismissed, 3);
}

TEST_F(BlockPickersTest, TheSingleSheetFiltersSearchesAndShowsThePlaceholder) {
  std::string chosen = "minecraft:grass_block[snowy=true]";
  BlockPickerSingleSheet sheet("Base block", "Pick one", context(),
                               {[&] { return chosen; }, [&](std::string id) { chosen = id; }},
                               false, [] {});
  sheet.resize(1180, 820);
  sheet.show();
  QApplication::processEvents();
  // Without its chip the special filter stays on; two chips remain.
  ASSERT_EQ(sheet.filterChips().size(), 2u);
  EXPECT_TRUE(sheet.filters().hideSpecialBlocks);
  const std::size_t all = sheet.options().size();
  EXPECT_FALSE(contains(sheet.options(), "minecraft:grass_block"));
  // The bound id in another form marks no card.
  BlockOptionModel& model = sheet.grid()->optionModel();
  for (int row = 0; row < model.rowCount(); ++row) {
    EXPECT_FALSE(model.data(model.index(row), BlockOptionModel::selectedRole).toBool());
  }
  // Switching the tinted filter off shows tinted blocks; searching finds hidden ones after the
  // visible matches.
  QTest::mouseClick(sheet.filterChips()[1], Qt::LeftButton);
  EXPECT_FALSE(sheet.filters().hideTinted);
  EXPECT_GT(sheet.options().size(), all);
  QTest::mouseClick(sheet.filterChips()[1], Qt::LeftButton);
  EXPECT_EQ(sheet.options().size(), all);
  type(sheet.searchField(), "stairs");
  ASSERT_FALSE(sheet.options().empty());
  EXPECT_TRUE(contains(sheet.options(), "minecraft:stone_brick_stairs"));
  EXPECT_TRUE(sheet.placeholder()->isHidden());

  type(sheet.searchField(), "zzzz no block");
  EXPECT_TRUE(sheet.options().empty());
  EXPECT_FALSE(sheet.placeholder()->isHidden());
  EXPECT_TRUE(sheet.grid()->isHidden());
  EXPECT_EQ(sheet.placeholder()->titleLabel()->text().toStdString(),
            "No results for \u201czzzz no block\u201d");
  type(sheet.searchField(), "   ");
  EXPECT_EQ(sheet.options().size(), all);
}

TEST_F(BlockPickersTest, TheSingleSheetInGermanWithASearch) {
  language_.setLanguage(AppLanguageStore::AppLanguage::german);
  std::string chosen = "minecraft:stone_bricks";
  BlockPickerSingleSheet sheet("Grundblock", "Wähle den Block der Wände", context(),
                               {[&] { return chosen; }, [&](std::string id) { chosen = id; }},
                               true, [] {});
  sheet.resize(1180, 820);
  type(sheet.searchField(), "stein");
  ASSERT_FALSE(sheet.options().empty());
  EXPECT_TRUE(contains(sheet.options(), "minecraft:stone_bricks"));
  for (const BlockOption& option : sheet.options()) {
    EXPECT_NE(QString::fromStdString(option.name).toLower().indexOf("stein"), -1) << option.id;
  }
  const QImage image = grab(sheet, "single_sheet_search_de.png");
  EXPECT_EQ(image.size(), sheet.size() * image.devicePixelRatio());
  // Blocks with pictures of their own: the cards draw them once they have landed.
  type(sheet.searchField(), "pappel");
  ASSERT_FALSE(sheet.options().empty());
  grab(sheet, "single_sheet_pictures_de.png");
  const QRect card = sheet.grid()->cardRect(0);
  const QImage cardImage = sheet.grid()->viewport()->grab(card).toImage();
  std::set<QRgb> colours;
  for (int y = cardImage.height() / 4; y < cardImage.height() / 2; ++y) {
    colours.insert(cardImage.pixel(cardImage.width() / 2, y));
  }
  EXPECT_GT(colours.size(), 3u);
}

}  // namespace
}  // namespace Tessaria
