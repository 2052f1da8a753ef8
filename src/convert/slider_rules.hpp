// The rules of the conversion pages' sliders: the STL size slider (8 to 512, whole blocks), the
// whole-number percent slider, and the two-knob range slider of a height layer, whose knobs show
// the dragged value and write their bound once, when the drag ends. Plain C++.
#pragma once

#include <cstdint>
#include <optional>

namespace Tessaria::Convert {

inline constexpr double stlSizeSliderLower = 8;
inline constexpr double stlSizeSliderUpper = 512;

// The size a movement of the STL size slider writes: the value rounded, halves away from zero.
std::int64_t stlSizeSliderValue(double value) noexcept;
// The percent a movement writes: rounded and kept within 0 to 100.
std::int64_t percentSliderValue(double value) noexcept;

// The two-knob slider's geometry and drag state over a range of values.
class RangeSliderDrag {
 public:
  RangeSliderDrag(double rangeLower, double rangeUpper, double knobSize)
      : rangeLower_(rangeLower), rangeUpper_(rangeUpper), knobSize_(knobSize) {}

  // The width the knobs travel for a slider `width` points wide: at least 1.
  double trackWidth(double width) const noexcept;
  // The knob's leading edge for value `v`.
  double knobOffset(double v, double width) const noexcept;

  double shownLower(double lower) const noexcept { return displayedLower_.value_or(lower); }
  double shownUpper(double upper) const noexcept { return displayedUpper_.value_or(upper); }
  bool isDraggingLower() const noexcept { return lowerDragStart_.has_value(); }
  bool isDraggingUpper() const noexcept { return upperDragStart_.has_value(); }

  // A drag of the lower knob moved `translation` points on a slider `width` wide: the shown
  // value follows in whole numbers within the range, never past the upper knob.
  void dragLower(double translation, double width, double lower, double upper) noexcept;
  // The drag ended: the value to write into the lower bound (never above `upper`).
  double commitLower(double lower, double upper) noexcept;
  void dragUpper(double translation, double width, double lower, double upper) noexcept;
  double commitUpper(double lower, double upper) noexcept;
  // A bound changed from outside: the knob follows unless it is being dragged.
  void syncLower(double lower) noexcept;
  void syncUpper(double upper) noexcept;

 private:
  double candidate(double start, double translation, double width) const noexcept;

  double rangeLower_;
  double rangeUpper_;
  double knobSize_;
  std::optional<double> lowerDragStart_;
  std::optional<double> upperDragStart_;
  std::optional<double> displayedLower_;
  std::optional<double> displayedUpper_;
};

}  // namespace Tessaria::Convert
