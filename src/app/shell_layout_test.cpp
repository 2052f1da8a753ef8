#include "app/shell_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace Tessaria {
namespace {

TEST(ShellLayout, WindowWidthDecidesTheSidebarAndThePanel) {
  struct Case {
    double width;
    bool panelShown;
    double sidebar;
    bool compact;
    bool floats;
    double trailingInset;
  };
  const Case cases[] = {
      {760, true, 88, true, true, 0},
      {1099, false, 88, true, false, 0},
      {1099.9, true, 88, true, true, 0},
      {1100, true, 178, false, true, 0},
      {1279, true, 178, false, true, 0},
      {1280, true, 178, false, false, 421},
      {1280, false, 178, false, false, 0},
      {2000, true, 178, false, false, 421},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << (c.panelShown ? " with panel" : ""));
    EXPECT_EQ(sidebarColumnWidth(c.width), c.sidebar);
    EXPECT_EQ(isCompactWindow(c.width), c.compact);
    EXPECT_EQ(settingsPanelFloats(c.panelShown, c.width), c.floats);
    EXPECT_EQ(contentTrailingInset(c.panelShown, c.width), c.trailingInset);
  }
  // The panel never gets wider than the window.
  EXPECT_EQ(settingsPanelWidth(300), 300);
  EXPECT_EQ(settingsPanelWidth(1000), 420);
}

// The first window fits the screen's free area with its frame: a 900-pixel screen with a panel
// gets a window that shows its bottom row, one under a title bar of 20 and a bottom edge of 4
// that much less; a large screen the preferred size; a tiny one the minimum.
TEST(ShellLayout, TheFirstWindowFitsTheScreen) {
  const WindowSize preferred{1440, 920};
  const FrameMargins titled{1, 20, 1, 4};
  const struct {
    WindowSize available;
    WindowSize expected;
    FrameMargins frame{};
  } cases[] = {
      {{1600, 900}, {1440, 900}},
      {{1440, 868}, {1440, 868}},
      {{2560, 1400}, {1440, 920}},
      {{1280, 1024}, {1280, 920}},
      {{640, 480}, {760, 540}},
      {{0, 0}, {1440, 920}},
      {{1440, 900}, {1438, 876}, titled},
      {{2560, 1400}, {1440, 920}, titled},
      {{640, 480}, {760, 540}, titled},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstWindowSize(preferred, c.available, c.frame), c.expected)
        << c.available.width << "x" << c.available.height;
  }
}

// A window restored from the last run stands inside the free area of the screen it is on: the
// last run's 1440x900 window 20 pixels down on a 900-pixel screen comes up to the top; one larger
// than the screen shrinks to it; one on a screen that is gone starts as the first window does.
// Under a title bar it is the frame that stands inside: a 1440x900 window at the top of a
// 1440x900 screen moves down under its title bar and shrinks by the frame, one that stands inside
// with its frame stays exactly where it is, and a panel at the top keeps the title bar below it.
TEST(ShellLayout, ARestoredWindowIsFittedIntoItsScreen) {
  const WindowRect laptop{0, 0, 1600, 900};
  const WindowRect panelled{0, 32, 1440, 868};
  const WindowRect right{1600, 0, 1920, 1080};
  const struct {
    const char* name;
    WindowRect restored;
    std::vector<WindowRect> screens;
    std::optional<WindowRect> expected;
    FrameMargins frame{};
  } cases[] = {
      {"moved down by the last run", {0, 20, 1440, 900}, {laptop}, WindowRect{0, 0, 1440, 900}},
      {"inside stays as it was", {40, 30, 1200, 800}, {laptop}, WindowRect{40, 30, 1200, 800}},
      {"taller than the free area", {0, 0, 1440, 920}, {panelled}, WindowRect{0, 32, 1440, 868}},
      {"hanging off the right", {600, 100, 1200, 700}, {laptop}, WindowRect{400, 100, 1200, 700}},
      {"above the top", {10, -40, 1000, 700}, {laptop}, WindowRect{10, 0, 1000, 700}},
      {"on the second screen", {1700, 500, 1440, 900}, {laptop, right},
       WindowRect{1700, 180, 1440, 900}},
      {"mostly on the second screen", {1500, 0, 1400, 800}, {laptop, right},
       WindowRect{1600, 0, 1400, 800}},
      {"never below the minimum", {0, 0, 1440, 900}, {{0, 0, 640, 480}}, WindowRect{0, 0, 760, 540}},
      {"saved on a screen that is gone", {1700, 100, 1440, 900}, {laptop}, std::nullopt},
      {"no screen at all", {0, 0, 1440, 900}, {}, std::nullopt},
      {"an empty screen", {0, 0, 1440, 900}, {{0, 0, 0, 0}}, std::nullopt},
      {"a title bar above the screen", {0, 0, 1440, 900}, {{0, 0, 1440, 900}}, WindowRect{1, 20, 1438, 876},
       {1, 20, 1, 4}},
      {"a frame reaching below the screen", {1, 20, 1440, 900}, {{0, 0, 1440, 900}},
       WindowRect{1, 20, 1438, 876}, {1, 20, 1, 4}},
      {"inside with its frame", {200, 150, 1000, 700}, {{0, 0, 1440, 900}}, WindowRect{200, 150, 1000, 700},
       {1, 20, 1, 4}},
      {"under a panel at the top", {0, 32, 1200, 700}, {panelled}, WindowRect{0, 56, 1200, 700}, {0, 24, 0, 0}},
      {"a frame mostly on the second screen", {1590, 100, 1000, 700}, {laptop, right},
       WindowRect{1601, 100, 1000, 700}, {1, 20, 1, 4}},
      {"never below the minimum, framed", {0, 0, 1440, 900}, {{0, 0, 640, 480}}, WindowRect{1, 20, 760, 540},
       {1, 20, 1, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fittedWindowGeometry(c.restored, c.screens, c.frame), c.expected) << c.name;
  }
}

TEST(ShellLayout, TheGatesPaddingAndCardFollowTheWindow) {
  const std::pair<double, double> paddings[] = {{0, 44}, {300, 44}, {440, 44}, {700, 70},
                                                {1100, 110}, {2000, 110}};
  for (const auto& [height, padding] : paddings) {
    EXPECT_DOUBLE_EQ(loginGateTopPadding(height), padding) << height;
  }
  const std::pair<double, double> cards[] = {{300, 252}, {608, 560}, {3000, 560}, {20, 0}};
  for (const auto& [width, card] : cards) EXPECT_EQ(loginGateCardWidth(width), card) << width;
}

TEST(ShellLayout, AdministratorsSeeTheirFiveToolsAfterEveryonesThree) {
  const auto everyone = sidebarEntries(false);
  const auto administrator = sidebarEntries(true);
  ASSERT_EQ(everyone.size(), 3U);
  ASSERT_EQ(administrator.size(), 8U);
  EXPECT_TRUE(std::equal(everyone.begin(), everyone.end(), administrator.begin(),
                         [](const SidebarEntry& a, const SidebarEntry& b) { return a.tab == b.tab; }));
  for (std::size_t i = 0; i < administrator.size(); ++i) {
    EXPECT_EQ(administrator[i].isAdminTool, i >= 3) << administrator[i].titleKey;
    EXPECT_NE(administrator[i].tab, AppTab::aiTessaria);
  }
  EXPECT_EQ(administrator[3].tab, AppTab::statistics);
  EXPECT_EQ(administrator[7].tab, AppTab::adminHistory);
}

}  // namespace
}  // namespace Tessaria
