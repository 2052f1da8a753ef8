// The measures of the window's frame as plain rules of the window's size, beneath the widgets
// that use them: the sidebar column and its entries, the settings panel beside or over the
// content, the account corner, and the sign-in gate's page. Sizes are in device-independent
// pixels (points).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "app/app_router.hpp"

namespace Tessaria {

struct WindowLayoutMetrics {
  // The window content never gets smaller than this.
  static constexpr double minimumWidth = 760;
  static constexpr double minimumHeight = 540;
  // Narrower windows get the compact sidebar: symbols only, in the narrow column.
  static constexpr double compactBelowWidth = 1100;
  static constexpr double sidebarWidth = 178;
  static constexpr double compactSidebarWidth = 88;
  // From this width on the settings panel sits beside the content; below it floats over it.
  static constexpr double panelBesideFromWidth = 1280;
  static constexpr double panelMaximumWidth = 420;
  static constexpr double dimmingOpacity = 0.18;
  static constexpr double accountTopInset = 47;
  static constexpr double accountTrailingInset = 18;
  static constexpr double accountSide = 50;
  // Room between the account button and a control beside it.
  static constexpr double accountClearance = 8;
};

// The administrators' screens lay their headers out to the content's trailing edge, less a
// margin of `pageTrailingMargin`; the tab host insets them further by this much, so that the
// account button over the corner covers none of their controls.
inline double accountCornerReserve(double pageTrailingMargin) {
  const double corner = WindowLayoutMetrics::accountTrailingInset + WindowLayoutMetrics::accountSide +
                        WindowLayoutMetrics::accountClearance;
  return corner > pageTrailingMargin ? corner - pageTrailingMargin : 0;
}

inline bool isCompactWindow(double width) { return width < WindowLayoutMetrics::compactBelowWidth; }

inline double sidebarColumnWidth(double width) {
  return isCompactWindow(width) ? WindowLayoutMetrics::compactSidebarWidth
                                : WindowLayoutMetrics::sidebarWidth;
}

inline double settingsPanelWidth(double width) {
  return width < WindowLayoutMetrics::panelMaximumWidth ? width
                                                        : WindowLayoutMetrics::panelMaximumWidth;
}

// The panel floats over the dimmed, disabled content.
inline bool settingsPanelFloats(bool panelShown, double width) {
  return panelShown && width < WindowLayoutMetrics::panelBesideFromWidth;
}

// Room kept free at the content's trailing edge: the panel and its 1-point edge line while it
// sits beside the content, else none.
inline double contentTrailingInset(bool panelShown, double width) {
  return panelShown && !settingsPanelFloats(panelShown, width) ? settingsPanelWidth(width) + 1 : 0;
}

// What the desktop's frame adds around a window's own rectangle on each side (the title bar at
// the top); none where no window manager draws one.
struct FrameMargins {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const FrameMargins&) const = default;
};

// The first window's size on a screen whose free area (without panels) is `available`: the
// preferred size, made smaller so that the window with its frame fits the area, but never below
// the window's minimum.
struct WindowSize {
  double width = 0;
  double height = 0;
  bool operator==(const WindowSize&) const = default;
};
WindowSize firstWindowSize(WindowSize preferred, WindowSize available, FrameMargins frame = {});

// A window's place on the desktop, or a screen's free area: the top left corner and the size.
struct WindowRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const WindowRect&) const = default;
};

// Where a window restored from the last run at `restored` (its own rectangle, inside the frame)
// stands, given the free areas of the screens there are now: its frame (`restored` grown by
// `frame`) on the screen whose area it overlaps most, no larger than that area (but the window
// never below its minimum) and moved inside it, title bar and all; the window's own rectangle
// inside that frame. None when it overlaps no screen (it was saved on one that is gone) or there
// is none: the window then starts as the first one does.
std::optional<WindowRect> fittedWindowGeometry(WindowRect restored, std::span<const WindowRect> screens,
                                               FrameMargins frame = {});

// The gate's top padding: a tenth of the height, kept between 44 and 110.
double loginGateTopPadding(double height);
// The gate's card: at most 560 wide, within 24-point side paddings.
double loginGateCardWidth(double width);

struct SidebarEntry {
  std::string_view titleKey;
  std::string_view symbol;
  AppTab tab;
  // The administrators' tools, drawn in amber.
  bool isAdminTool;
};

// The sidebar's entries for the user, in display order: the first three for everyone, then the
// administrators' five. The generator's slot has no entry.
std::span<const SidebarEntry> sidebarEntries(bool administrator);

}  // namespace Tessaria
