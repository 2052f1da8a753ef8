/*
 * Turns widths, heights and insets into column counts, sheet sizes and panel positions by
 * arithmetic on the arguments alone. No state is kept between calls, so they may come in any
 * order. Odd input is absorbed at the start of a rule: some pass it through length(), others clamp
 * the room or the count themselves. The placement of two panels takes its split from
 * adaptiveColumnWidths, so widths and positions agree.
 */
#include "platform/ui/layout_rules.hpp"

#include <algorithm>
#include <cmath>

namespace Tessaria::UI {

namespace {

// Non-finite and negative lengths count as 0.
double length(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

// The floor of 1 applies to the room, not to `preferred`: 10 available less an inset of 24 is -14,
// which is raised to 1.
double boundedDimension(double preferred, double available, double inset) {
  return std::min(preferred, std::max(available - inset, 1.0));
}

}  // namespace

ModelGridColumns modelGridColumns(double width) {
  const bool infinite = std::isinf(width) && width > 0;
  // Infinity is swapped for 0 to keep the arithmetic below finite; its count and minimum are
  // picked separately. NaN becomes 0 in length().
  const double x = infinite ? 0 : length(width);
  ModelGridColumns columns;
  columns.minimumWidth = infinite ? ModelGridColumns::cardMinimumWidth
                                  : std::min(x, ModelGridColumns::cardMinimumWidth);
  // n cards have n - 1 gaps, so one extra spacing on the width makes each card cost 190 + 12 =
  // 202: a width of 392 gives 404 / 202 = 2, and 391 still gives 1.
  const double fitting = std::floor((x + ModelGridColumns::spacing) /
                                    (ModelGridColumns::cardMinimumWidth + ModelGridColumns::spacing));
  columns.count = infinite ? ModelGridColumns::maximumCount
                           : static_cast<int>(std::clamp(
                                 fitting, 1.0, static_cast<double>(ModelGridColumns::maximumCount)));
  return columns;
}

AdaptiveGridColumns adaptiveGridColumns(double width, double minimumWidth, double maximumWidth,
                                        double spacing) {
  // The negated test also catches NaN, which `width <= 0` would let through.
  if (!(width > 0)) return {1, 1};
  const double step = std::max(minimumWidth, 1.0) + std::max(spacing, 0.0);
  const double fitting = std::floor((width + std::max(spacing, 0.0)) / step);
  // Clamping before the cast keeps an infinite width within the range of int.
  const int count = static_cast<int>(std::clamp(fitting, 1.0, 10000.0));
  const double shared = (width - (count - 1) * std::max(spacing, 0.0)) / count;
  // A lone column narrower than the minimum takes the whole width (100 stays 100 for a minimum of
  // 160). Otherwise the share is capped, and a maximum below the minimum counts as the minimum.
  return {count, std::max(1.0, count == 1 && shared < minimumWidth
                                   ? shared
                                   : std::min(shared, std::max(maximumWidth, minimumWidth)))};
}

LayoutSize boundedSheetSize(LayoutSize preferred, LayoutSize inset,
                            std::optional<LayoutSize> measuredParent,
                            std::optional<LayoutSize> presenting) {
  const std::optional<LayoutSize> available = measuredParent ? measuredParent : presenting;
  if (!available) return preferred;
  return {boundedDimension(preferred.width, available->width, inset.width),
          boundedDimension(preferred.height, available->height, inset.height)};
}

AdaptiveColumnWidths adaptiveColumnWidths(bool usesColumns, double spacing, double leadingMaxWidth,
                                          double width) {
  if (!usesColumns) return {width, width};
  const double room = width - spacing;
  // With a gap wider than the width, half is 0 rather than negative, so both panels come out 0
  // wide.
  const double half = room >= 0 ? room / 2 : 0;
  const double leading = std::min(leadingMaxWidth, half);
  return {leading, std::max(room, 0.0) - leading};
}

AdaptiveColumnPlacement adaptiveColumnPlacement(bool usesColumns, double spacing,
                                                double leadingMaxWidth, double width,
                                                double leadingHeight, double trailingHeight) {
  AdaptiveColumnPlacement placement;
  if (usesColumns) {
    const AdaptiveColumnWidths widths =
        adaptiveColumnWidths(true, spacing, leadingMaxWidth, width);
    placement.size = {width, std::max(leadingHeight, trailingHeight)};
    placement.trailingX = spacing + widths.leading;
  } else {
    // Coordinates not set here stay 0, which puts the trailing panel at the top: heights 300 and
    // 500 with a gap of 24 place the leading panel at 524 in a total of 824.
    placement.size = {width, spacing + leadingHeight + trailingHeight};
    placement.leadingY = trailingHeight + spacing;
  }
  return placement;
}

double closeButtonSymbolSize(double size) { return std::max(0.36 * size, 12.0); }

double profilePageContentWidth(double pageWidth) { return length(pageWidth - 32); }

double coverPreviewSide(LayoutSize available) {
  return std::min(length(available.width), length(available.height));
}

double worldSelectionMaximumHeight(double screenHeight) { return 0.32 * length(screenHeight); }

}  // namespace Tessaria::UI
