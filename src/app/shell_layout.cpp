/*
 * Computes window geometry from plain numbers, touching no widget, and hands out the sidebar's
 * entries from one constant table. A restored window is matched to a screen by the overlap of its
 * framed rectangle, sized by the same rule as a first window, then moved inside that screen's
 * area.
 */
#include "app/shell_layout.hpp"

#include <algorithm>
#include <array>

namespace Tessaria {

namespace {

constexpr std::array sidebarTable{
    SidebarEntry{"tab.marketplace", "square.grid.2x2", AppTab::home, false},
    SidebarEntry{"tab.convert", "wand.and.stars", AppTab::convert, false},
    SidebarEntry{"tab.myModels", "square.stack.3d.up", AppTab::MyModels, false},
    SidebarEntry{"tab.statistics", "chart.bar.xaxis", AppTab::statistics, true},
    SidebarEntry{"tab.adminReports", "flag", AppTab::adminReports, true},
    SidebarEntry{"tab.adminSupport", "envelope.badge", AppTab::adminSupport, true},
    SidebarEntry{"tab.adminUsers", "person.2.badge.gearshape", AppTab::adminUsers, true},
    SidebarEntry{"tab.adminHistory", "clock.arrow.circlepath", AppTab::adminHistory, true},
};
// Counts the leading rows without the tool flag. A new entry for everyone belongs before the tools
// and raises this number.
constexpr std::size_t everyonesEntries = 3;

}  // namespace

WindowSize firstWindowSize(WindowSize preferred, WindowSize available, FrameMargins frame) {
  // The minimum is applied last, so it wins over a room too small for it: 1440 wanted in 640 gives
  // 760. A room of zero or less sets no limit and the wanted size passes unchanged.
  const auto fit = [](double wanted, double room, double least) {
    return room > 0 ? std::max(std::min(wanted, room), least) : wanted;
  };
  return {fit(preferred.width, available.width - frame.left - frame.right, WindowLayoutMetrics::minimumWidth),
          fit(preferred.height, available.height - frame.top - frame.bottom, WindowLayoutMetrics::minimumHeight)};
}

std::optional<WindowRect> fittedWindowGeometry(WindowRect restored, std::span<const WindowRect> screens,
                                               FrameMargins frame) {
  const WindowRect outer{restored.x - frame.left, restored.y - frame.top,
                         restored.width + frame.left + frame.right, restored.height + frame.top + frame.bottom};
  const auto overlap = [&outer](const WindowRect& area) {
    const double width = std::min(outer.x + outer.width, area.x + area.width) - std::max(outer.x, area.x);
    const double height = std::min(outer.y + outer.height, area.y + area.height) - std::max(outer.y, area.y);
    return width > 0 && height > 0 ? width * height : 0.0;
  };
  const WindowRect* best = nullptr;
  double bestOverlap = 0;
  for (const WindowRect& area : screens) {
    if (area.width <= 0 || area.height <= 0) continue;
    // The strict comparison from zero rules out a screen that only touches the frame, and of equal
    // overlaps the earlier screen wins.
    if (const double shared = overlap(area); shared > bestOverlap) {
      best = &area;
      bestOverlap = shared;
    }
  }
  if (best == nullptr) return std::nullopt;
  const WindowRect& area = *best;
  // A minimum larger than the area sticks out at the right and the bottom, never at the top,
  // where the window's title bar and the detail's first rows are.
  const auto fit = [](double position, double size, double start, double room) {
    return std::max(start, std::min(position, start + room - size));
  };
  const WindowSize size = firstWindowSize({restored.width, restored.height}, {area.width, area.height}, frame);
  WindowRect fitted;
  fitted.width = size.width;
  fitted.height = size.height;
  // The frame is placed, then its margin added to get back to the window's own corner. With a left
  // margin of 1, a frame at -1 moves to 0 and the window stands at 1.
  fitted.x = fit(outer.x, size.width + frame.left + frame.right, area.x, area.width) + frame.left;
  fitted.y = fit(outer.y, size.height + frame.top + frame.bottom, area.y, area.height) + frame.top;
  return fitted;
}

double loginGateTopPadding(double height) { return std::min(std::max(height * 0.1, 44.0), 110.0); }

double loginGateCardWidth(double width) { return std::clamp(width - 48, 0.0, 560.0); }

// The span points into the constant table, so it stays valid for the whole run.
std::span<const SidebarEntry> sidebarEntries(bool administrator) {
  return std::span<const SidebarEntry>(sidebarTable)
      .first(administrator ? sidebarTable.size() : everyonesEntries);
}

}  // namespace Tessaria
