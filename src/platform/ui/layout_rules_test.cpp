/*
 * Checks the layout rules with tables of inputs and expected results, mostly at the points where a
 * rule changes its answer: an exact fit, one unit less, a zero, negative, NaN or infinite width.
 * The rules are pure functions, so the tests need no application object or set-up and do not
 * depend on one another. Each loop streams the case's input or name into the failure message,
 * since the line number alone would not tell which row failed.
 */
#include "platform/ui/layout_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace Tessaria {
namespace {

using namespace UI;

TEST(LayoutRules, GridColumnsForTheWidth) {
  struct Case {
    double width;
    int count;
    double minimumWidth;
  };
  // 392 is exactly two cards and a gap, and 1200 exactly six cards and five gaps. 2000 would fit
  // nine cards but stops at the maximum of six.
  const Case cases[] = {
      {-40, 1, 0}, {0, 1, 0},      {120, 1, 120},  {190, 1, 190},
      {392, 2, 190}, {1000, 5, 190}, {1200, 6, 190}, {2000, 6, 190},
      {std::numeric_limits<double>::quiet_NaN(), 1, 0},
      {std::numeric_limits<double>::infinity(), 6, 190},
  };
  for (const Case& c : cases) {
    const ModelGridColumns columns = modelGridColumns(c.width);
    EXPECT_EQ(columns.count, c.count) << c.width;
    EXPECT_EQ(columns.minimumWidth, c.minimumWidth) << c.width;
  }
}

TEST(LayoutRules, AdaptiveGridColumnsShareTheRoomUpToTheirMaximum) {
  struct Case {
    double width;
    AdaptiveGridColumns columns;
  };
  // The single sheet's cards: 160 to 200 wide, 14 apart.
  const Case cases[] = {
      {-5, {1, 1}},
      {std::numeric_limits<double>::quiet_NaN(), {1, 1}},
      {100, {1, 100}},
      {160, {1, 160}},
      {333, {1, 200}},
      {334, {2, 160}},
      {420, {2, 200}},
      {1000, {5, 188.8}},
      {std::numeric_limits<double>::infinity(), {10000, 200}},
  };
  // 333 and 334 straddle the second column: (333 + 14) / 174 is just under 2, so one column is
  // capped at 200, while 334 gives exactly 2 columns of (334 - 14) / 2 = 160. At 1000, five
  // columns share 1000 - 4 * 14 = 944.
  for (const Case& c : cases) {
    const AdaptiveGridColumns columns = adaptiveGridColumns(c.width, 160, 200, 14);
    EXPECT_EQ(columns.count, c.columns.count) << c.width;
    // 188.8 has no exact binary form, so widths are compared within a tolerance.
    EXPECT_NEAR(columns.width, c.columns.width, 1e-9) << c.width;
  }
}

TEST(LayoutRules, SheetsStayInsideThePresentingWindow) {
  const BoundedSheet upload = marketplaceUploadSheet;
  struct Case {
    const char* what;
    std::optional<LayoutSize> measured;
    std::optional<LayoutSize> presenting;
    LayoutSize expected;
  };
  // The insets are 24 and 44, so a window of 1000 by 700 leaves 976 by 656. The last row gives
  // both sizes, to show that the measured one wins.
  const Case cases[] = {
      {"nothing known yet", std::nullopt, std::nullopt, {1120, 900}},
      {"a larger window", std::nullopt, LayoutSize{2000, 1400}, {1120, 900}},
      {"a 1000-wide window", std::nullopt, LayoutSize{1000, 700}, {976, 656}},
      {"narrower than the inset", std::nullopt, LayoutSize{10, 20}, {1, 1}},
      {"the measured parent decides", LayoutSize{800, 600}, LayoutSize{1000, 700}, {776, 556}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(boundedSheetSize(upload.preferred, upload.inset, c.measured, c.presenting),
              c.expected)
        << c.what;
  }
  EXPECT_EQ(boundedSheetSize(blockPickerSheet.preferred, blockPickerSheet.inset, std::nullopt,
                             LayoutSize{1000, 700}),
            (LayoutSize{936, 628}));
}

TEST(LayoutRules, AdaptiveColumns) {
  struct Case {
    bool columns;
    double spacing, leadingMax, width;
    double leading, trailing;
  };
  // The room is 1000 - 24 = 976, half of it 488. A limit of 420 binds and leaves 556 for the
  // trailing panel; a limit of 600 does not, so the halves are equal. A width of 10 is less than
  // the gap.
  const Case cases[] = {
      {true, 24, 420, 1000, 420, 556},
      {true, 24, 600, 1000, 488, 488},
      {true, 24, 600, 10, 0, 0},
      {false, 24, 420, 1000, 1000, 1000},
  };
  for (const Case& c : cases) {
    const AdaptiveColumnWidths widths =
        adaptiveColumnWidths(c.columns, c.spacing, c.leadingMax, c.width);
    EXPECT_EQ(widths.leading, c.leading) << c.width << " " << c.leadingMax;
    EXPECT_EQ(widths.trailing, c.trailing) << c.width << " " << c.leadingMax;
  }
  // Side by side: as high as the higher panel. Stacked: the trailing panel on top.
  const AdaptiveColumnPlacement beside = adaptiveColumnPlacement(true, 24, 420, 1000, 300, 500);
  EXPECT_EQ(beside.size, (LayoutSize{1000, 500}));
  // The trailing panel starts after the leading width and the gap, 420 + 24.
  EXPECT_EQ(beside.trailingX, 444);
  const AdaptiveColumnPlacement stacked = adaptiveColumnPlacement(false, 24, 420, 1000, 300, 500);
  EXPECT_EQ(stacked.size, (LayoutSize{1000, 824}));
  EXPECT_EQ(stacked.trailingY, 0);
  EXPECT_EQ(stacked.leadingY, 524);
}

TEST(LayoutRules, SmallFrames) {
  EXPECT_EQ(closeButtonSymbolSize(20), 12);
  // 0.36 is not exact in binary, so the product is compared within a few units in the last place.
  // The size of 20 above gives 7.2 and meets the floor of 12 exactly.
  EXPECT_DOUBLE_EQ(closeButtonSymbolSize(50), 18);
  EXPECT_EQ(profilePageContentWidth(800), 768);
  EXPECT_EQ(profilePageContentWidth(20), 0);
  EXPECT_EQ(coverPreviewSide({520, 400}), 400);
  EXPECT_EQ(coverPreviewSide({300, 500}), 300);
  EXPECT_EQ(coverPreviewSide({-5, 500}), 0);
  EXPECT_DOUBLE_EQ(worldSelectionMaximumHeight(1000), 320);
}

}  // namespace
}  // namespace Tessaria
