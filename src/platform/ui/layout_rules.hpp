// The measures shared by screens all over the program, as plain rules beneath the widgets: the
// columns of a grid of model cards, the size of a sheet bounded by the window that presents it,
// two panels side by side or stacked, and the small fixed frames (close button, profile page,
// cover capture, model detail, world screen). Sizes are in device-independent pixels (points);
// no Qt here.
#pragma once

#include <optional>

namespace Tessaria::UI {

struct LayoutSize {
  double width = 0;
  double height = 0;
  bool operator==(const LayoutSize&) const = default;
};

// A grid of model cards: `count` flexible columns, each at least `minimumWidth` wide, 12 apart.
struct ModelGridColumns {
  int count = 1;
  double minimumWidth = 0;
  static constexpr double spacing = 12;
  static constexpr double cardMinimumWidth = 190;
  static constexpr int maximumCount = 6;
};
// The columns for the width a grid is offered (negative counts as 0; an infinite width gets the
// most columns).
ModelGridColumns modelGridColumns(double width);

// A grid of adaptive columns: as many columns of at least `minimumWidth` as fit `width` with
// `spacing` between them (at least one), sharing the room, each at most `maximumWidth` (a
// column never grows beyond it; leftover room stays at the trailing edge). A width too narrow
// for one column gives one column of the whole width (at least 1).
struct AdaptiveGridColumns {
  int count = 1;
  double width = 0;
  bool operator==(const AdaptiveGridColumns&) const = default;
};
AdaptiveGridColumns adaptiveGridColumns(double width, double minimumWidth, double maximumWidth,
                                        double spacing);

// A sheet's size: what it asks for, but never more than the presenting window's content less
// `inset`, and never below 1 in either dimension. A measured parent window decides over the
// size the shell published; with neither the sheet keeps `preferred`.
LayoutSize boundedSheetSize(LayoutSize preferred, LayoutSize inset,
                            std::optional<LayoutSize> measuredParent,
                            std::optional<LayoutSize> presenting);

// The sheets the program bounds, with the room they keep free.
struct BoundedSheet {
  LayoutSize preferred;
  LayoutSize inset;
};
inline constexpr BoundedSheet marketplaceUploadSheet{{1120, 900}, {24, 44}};
inline constexpr BoundedSheet publishedModelEditorSheet{{1120, 860}, {24, 44}};
inline constexpr BoundedSheet coverCaptureSheet{{560, 680}, {24, 44}};
inline constexpr BoundedSheet blockPickerSheet{{1180, 820}, {64, 72}};

// Two panels: side by side (the leading one gets half the room after the gap, at most
// `leadingMaxWidth`, the trailing one the rest) or stacked, each at the full width.
struct AdaptiveColumnWidths {
  double leading = 0;
  double trailing = 0;
};
AdaptiveColumnWidths adaptiveColumnWidths(bool usesColumns, double spacing, double leadingMaxWidth,
                                          double width);
// Stacked panels put the trailing panel on top.
struct AdaptiveColumnPlacement {
  LayoutSize size;
  double leadingX = 0, leadingY = 0;
  double trailingX = 0, trailingY = 0;
};
AdaptiveColumnPlacement adaptiveColumnPlacement(bool usesColumns, double spacing,
                                                double leadingMaxWidth, double width,
                                                double leadingHeight, double trailingHeight);

// The cross of a round close button of side `size`: a little over a third of it, at least 12.
double closeButtonSymbolSize(double size);
// The width a full-window profile page gives its content: 16-point margins, never negative.
double profilePageContentWidth(double pageWidth);
// The square cover preview: the smaller side of the room it gets.
double coverPreviewSide(LayoutSize available);
// The world screen's list of choices takes at most this share of the screen's height.
double worldSelectionMaximumHeight(double screenHeight);

}  // namespace Tessaria::UI
