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
constexpr std::size_t everyonesEntries = 3;

}  // namespace

WindowSize firstWindowSize(WindowSize preferred, WindowSize available) {
  const auto fit = [](double wanted, double room, double least) {
    return room > 0 ? std::max(std::min(wanted, room), least) : wanted;
  };
  return {fit(preferred.width, available.width, WindowLayoutMetrics::minimumWidth),
          fit(preferred.height, available.height, WindowLayoutMetrics::minimumHeight)};
}

double loginGateTopPadding(double height) { return std::min(std::max(height * 0.1, 44.0), 110.0); }

double loginGateCardWidth(double width) { return std::clamp(width - 48, 0.0, 560.0); }

std::span<const SidebarEntry> sidebarEntries(bool administrator) {
  return std::span<const SidebarEntry>(sidebarTable)
      .first(administrator ? sidebarTable.size() : everyonesEntries);
}

}  // namespace Tessaria
