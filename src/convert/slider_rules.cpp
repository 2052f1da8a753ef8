/*
 * Turns slider values into whole numbers and tracks a two-knob range slider through a drag. The
 * drag calls keep a provisional value for each knob, and the commit calls return the final value
 * and clear that knob's drag state. Sync calls feed in outside values between drags.
 */
#include "convert/slider_rules.hpp"

#include <algorithm>

#include "convert/height_layers.hpp"

namespace Tessaria::Convert {

std::int64_t stlSizeSliderValue(double value) noexcept { return roundedHalfAwayFromZero(value); }

std::int64_t percentSliderValue(double value) noexcept {
  // Rounds before clamping, so 99.5 gives 100 and -3 gives 0.
  return std::clamp<std::int64_t>(roundedHalfAwayFromZero(value), 0, 100);
}

double RangeSliderDrag::trackWidth(double width) const noexcept {
  // The floor of 1 keeps the division in candidate() from hitting zero on very narrow sliders.
  return std::max(width - knobSize_, 1.0);
}

double RangeSliderDrag::knobOffset(double v, double width) const noexcept {
  const double span = rangeUpper_ - rangeLower_;
  // An empty or inverted range puts the knob at offset 0 instead of dividing by zero.
  const double fraction = span > 0 ? std::clamp((v - rangeLower_) / span, 0.0, 1.0) : 0.0;
  return trackWidth(width) * fraction;
}

double RangeSliderDrag::candidate(double start, double translation, double width) const noexcept {
  // With range 0 to 200 and a track of 100, moving 25 from start 40 gives 90.
  const double moved = start + (rangeUpper_ - rangeLower_) * (translation / trackWidth(width));
  return static_cast<double>(roundedHalfAwayFromZero(std::clamp(moved, rangeLower_, rangeUpper_)));
}

void RangeSliderDrag::dragLower(double translation, double width, double lower,
                                double upper) noexcept {
  // Latched once per drag, because translation is applied to the starting value, not to the
  // previous step.
  if (!lowerDragStart_) lowerDragStart_ = shownLower(lower);
  displayedLower_ = std::min(candidate(*lowerDragStart_, translation, width), shownUpper(upper));
}

double RangeSliderDrag::commitLower(double lower, double upper) noexcept {
  const double value = std::min(shownLower(lower), upper);
  lowerDragStart_.reset();
  displayedLower_.reset();
  return value;
}

void RangeSliderDrag::dragUpper(double translation, double width, double lower,
                                double upper) noexcept {
  if (!upperDragStart_) upperDragStart_ = shownUpper(upper);
  displayedUpper_ = std::max(candidate(*upperDragStart_, translation, width), shownLower(lower));
}

double RangeSliderDrag::commitUpper(double lower, double upper) noexcept {
  const double value = std::max(shownUpper(upper), lower);
  upperDragStart_.reset();
  displayedUpper_.reset();
  return value;
}

void RangeSliderDrag::syncLower(double lower) noexcept {
  // Ignored mid-drag, so an outside update can't move the knob being dragged.
  if (!lowerDragStart_) displayedLower_ = lower;
}

void RangeSliderDrag::syncUpper(double upper) noexcept {
  if (!upperDragStart_) displayedUpper_ = upper;
}

}  // namespace Tessaria::Convert
