/*
 * Turns slider positions and typed text into one committed size, and copies the modifier options
 * between the configuration and an editable working copy. Sliding and typing touch only the slider
 * and the field; commitSize alone changes the committed size and brings slider, field and
 * configuration in line with it. The finish writes the modifiers first and then goes through the
 * same commit. Seeding has to come before applying, because applying overwrites the options with
 * whatever the working copy holds.
 */
#include "convert/size_rules.hpp"

#include <algorithm>
#include <charconv>

#include "convert/height_layers.hpp"
#include "core/unicode_text.hpp"

namespace Tessaria::Convert {

namespace {

double clampedToRange(double value, const SizeSliderRange& range) {
  return std::min(std::max(value, range.lower), range.upper);
}

}  // namespace

std::int64_t sliderSizeFor(double value, const SizeSliderRange& range) noexcept {
  // The bounds are rounded as well, so the result is whole even for a fractional range. 3.2
  // becomes 3 and is then raised to 8, with the default range.
  const std::int64_t rounded = roundedHalfAwayFromZero(value);
  const auto lower = roundedHalfAwayFromZero(range.lower);
  const auto upper = roundedHalfAwayFromZero(range.upper);
  return std::min(std::max(rounded, lower), upper);
}

std::optional<std::int64_t> parseManualSize(std::string_view text) {
  // Must outlive `digits`, which is only a view into it.
  const std::string trimmed = trimWhitespaceAndNewlines(text);
  std::string_view digits(trimmed);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Only one sign has been removed, so "+-5" fails here on its minus; without this check
  // from_chars would read it as -5. A lone "+" fails as empty.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // The sign goes with the digits so that the most negative value still fits.
  std::string signedDigits;
  signedDigits.reserve(digits.size() + 1);
  // from_chars accepts a leading minus but no plus, so a plus is dropped: "+0040" is read as
  // "0040" and gives 40.
  if (negative) signedDigits.push_back('-');
  signedDigits.append(digits);
  std::int64_t value = 0;
  const char* end = signedDigits.data() + signedDigits.size();
  const auto [stop, error] = std::from_chars(signedDigits.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

SizeStepState::SizeStepState(ConversionConfig config, SizeSliderRange range)
    : config_(std::move(config)), range_(range) {}

std::int64_t SizeStepState::startInitialPreview() {
  // Replaces the size the configuration came with: 96 from the setup becomes 16 if nothing was
  // committed yet.
  config_.targetMaxEdgeBlocks = committedSize_;
  return committedSize_;
}

void SizeStepState::slide(double value) {
  const std::int64_t size = sliderSizeFor(value, range_);
  sliderSize_ = static_cast<double>(size);
  manualSizeText_ = std::to_string(size);
}

std::int64_t SizeStepState::sliderReleaseSize() const {
  // Reads the slider, not the committed size: after a typed 2000 the slider stands at 512, and so
  // does this result.
  return roundedHalfAwayFromZero(sliderSize_);
}

// Does not check the size, so callers pass one already in range. Only the slider is clamped: 2000
// goes to the field and the configuration as it is.
void SizeStepState::commitSize(std::int64_t size) {
  committedSize_ = size;
  sliderSize_ = clampedToRange(static_cast<double>(size), range_);
  manualSizeText_ = std::to_string(size);
  manualSizeFieldFocused_ = false;
  config_.targetMaxEdgeBlocks = size;
}

std::optional<std::int64_t> SizeStepState::commitManualSize() {
  const std::optional<std::int64_t> size = parseManualSize(manualSizeText_);
  // The empty result is tested first, which makes the dereferences after it valid.
  if (!size || *size < smallestTypedSize || *size > largestTypedSize) {
    showSizeRangeError_ = true;
    return std::nullopt;
  }
  commitSize(*size);
  return size;
}

bool SizeStepState::hasPendingManualSize() const {
  const std::string trimmed = trimWhitespaceAndNewlines(manualSizeText_);
  // Compares text, not numbers: "016" counts as pending against 16, while a blank field does not.
  return !trimmed.empty() && trimmed != std::to_string(committedSize_);
}

std::optional<std::int64_t> SizeStepState::finishAndSave() {
  // Runs before the size check, so the modifiers are in the configuration even when the typed size
  // is then refused.
  applyFineTuneOptions();
  // Focus alone also sends the field through the check, so an emptied field is refused while
  // focused.
  if (hasPendingManualSize() || manualSizeFieldFocused_) return commitManualSize();
  // Committing the same size again puts its text back into a field that was left blank.
  commitSize(committedSize_);
  return committedSize_;
}

void SizeStepState::seedFineTuneOptions() {
  // A second copy would overwrite what the user has edited since the first.
  if (didSeedFineTuneOptions_) return;
  didSeedFineTuneOptions_ = true;
  const ConversionOptions& options = config_.options;
  fineTune_.roofEnabled = options.roofBlockID.has_value();
  // A block is filled in even while the roof is off, so switching it on starts from the base
  // block.
  fineTune_.roofBlockID = options.roofBlockID.value_or(options.baseBlockID);
  fineTune_.overlayEnabled = !options.overlayBlockIDs.empty();
  fineTune_.overlayBlockIDs = options.overlayBlockIDs;
  fineTune_.randomVariationEnabled = options.randomDiscoloration.has_value();
  fineTune_.randomVariationBlockIDs =
      options.randomDiscoloration ? options.randomDiscoloration->blockIDs
                                  : std::vector<std::string>{};
  fineTune_.randomVariationDensity =
      options.randomDiscoloration ? options.randomDiscoloration->densityPercent : 12;
  fineTune_.layeringEnabled = options.heightLayers.has_value();
  fineTune_.heightLayers =
      options.heightLayers ? options.heightLayers->rules : std::vector<HeightLayerRule>{};
}

std::string SizeStepState::fineTuneDefaultBlockID() const {
  std::string trimmed = trimWhitespaceAndNewlines(config_.options.baseBlockID);
  return trimmed.empty() ? std::string("minecraft:white_concrete") : trimmed;
}

void SizeStepState::applyFineTuneOptions() {
  const std::string fallback = fineTuneDefaultBlockID();
  ConversionOptions& options = config_.options;
  // Each optional modifier is cleared first and set only when enabled, so switching one off
  // removes its earlier option. The working copy keeps its values.
  options.roofBlockID.reset();
  if (fineTune_.roofEnabled) {
    options.roofBlockID = fineTune_.roofBlockID.empty() ? fallback : fineTune_.roofBlockID;
  }
  // The overlay has no fallback block: enabled with an empty list, it writes an empty list, which
  // seeding would read as off.
  options.overlayBlockIDs =
      fineTune_.overlayEnabled ? fineTune_.overlayBlockIDs : std::vector<std::string>{};
  options.randomDiscoloration.reset();
  if (fineTune_.randomVariationEnabled) {
    // An empty list becomes the fallback block alone, and a density of 150 is stored as 100.
    options.randomDiscoloration = RandomDiscolorationOptions{
        fineTune_.randomVariationBlockIDs.empty() ? std::vector<std::string>{fallback}
                                                  : fineTune_.randomVariationBlockIDs,
        std::clamp<std::int64_t>(fineTune_.randomVariationDensity, 0, 100)};
  }
  options.heightLayers.reset();
  if (fineTune_.layeringEnabled) {
    options.heightLayers = HeightLayerOptions{
        fineTune_.heightLayers.empty() ? std::vector<HeightLayerRule>{makeBaseLayer(fallback)}
                                       : fineTune_.heightLayers};
  }
}

bool SizeStepState::isAnyFineTuneEnabled() const {
  return fineTune_.roofEnabled || fineTune_.overlayEnabled || fineTune_.randomVariationEnabled ||
         fineTune_.layeringEnabled;
}

std::set<std::string> SizeStepState::paletteSelection() const {
  // The set drops duplicates and the order of the configured list.
  return {config_.options.paletteBlockIDs.begin(), config_.options.paletteBlockIDs.end()};
}

void SizeStepState::setPaletteSelection(const std::set<std::string>& ids) {
  // A std::set iterates in plain string order already.
  config_.options.paletteBlockIDs.assign(ids.begin(), ids.end());
}

void SizeStepState::recordStatistics(std::optional<std::int64_t> blocks) {
  config_.estimatedBlockCount = blocks;
}

}  // namespace Tessaria::Convert
