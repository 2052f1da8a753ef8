// The size step's state and rules: the slider and the typed size with their commit rules, the
// fine-tune values seeded from the setup page's options and written back into them, the palette
// presets and the finish. Plain C++ on the UI thread; the view sends the sizes these rules
// commit to its preview.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "convert/fine_tune_rules.hpp"
#include "core/conversion_config.hpp"

namespace Tessaria::Convert {

// Every size a preview or a conversion takes lies in 1...65,536.
inline constexpr std::int64_t smallestTypedSize = 1;
inline constexpr std::int64_t largestTypedSize = 65'536;

struct SizeSliderRange {
  double lower = 8;
  double upper = 512;
};

// The size a slider value stands for: rounded, halves away from zero, then raised to the lower
// bound and capped at the upper one.
std::int64_t sliderSizeFor(double value, const SizeSliderRange& range) noexcept;

// A typed size: trimmed of white space and line breaks, an optional "+" or "-" and one or more
// decimal digits that fit 64 bits; none otherwise. The range is not checked here.
std::optional<std::int64_t> parseManualSize(std::string_view text);

class SizeStepState {
 public:
  explicit SizeStepState(ConversionConfig config, SizeSliderRange range = {});

  const ConversionConfig& config() const { return config_; }
  const SizeSliderRange& sliderRange() const { return range_; }
  double sliderSize() const { return sliderSize_; }
  std::int64_t committedSize() const { return committedSize_; }
  const std::string& manualSizeText() const { return manualSizeText_; }
  bool showSizeRangeError() const { return showSizeRangeError_; }
  bool manualSizeFieldFocused() const { return manualSizeFieldFocused_; }

  void setManualSizeText(std::string text) { manualSizeText_ = std::move(text); }
  void setManualSizeFieldFocused(bool focused) { manualSizeFieldFocused_ = focused; }
  // The alert closed.
  void dismissSizeRangeError() { showSizeRangeError_ = false; }

  // The first preview: the committed size goes into the configuration.
  std::int64_t startInitialPreview();
  // A slider movement: the rounded, clamped value shows in the field; nothing is committed.
  void slide(double value);
  // The size the slider commits when its drag ends.
  std::int64_t sliderReleaseSize() const;
  // Commits `size` to the configuration; the view sends it to the preview.
  void commitSize(std::int64_t size);
  // Return in the size field: the committed size, or none (with the alert) for an empty,
  // unreadable or out-of-range text, which leaves everything else as it was.
  std::optional<std::int64_t> commitManualSize();
  bool hasPendingManualSize() const;
  // "Convert & Save": the modifiers written, then the typed size (when one is pending or the
  // field has focus) or the committed one again. The size to send to the preview, or none when
  // the typed size was refused.
  std::optional<std::int64_t> finishAndSave();

  // The modifiers' working copy, edited by the fine-tune panel.
  FineTuneValues& fineTune() { return fineTune_; }
  const FineTuneValues& fineTune() const { return fineTune_; }
  // Copies the configuration's modifiers into the working copy, once.
  void seedFineTuneOptions();
  // The base block trimmed, or "minecraft:white_concrete" when that leaves nothing.
  std::string fineTuneDefaultBlockID() const;
  // Writes the working copy into the configuration's options (base block and palette stay).
  void applyFineTuneOptions();
  bool isAnyFineTuneEnabled() const;

  std::set<std::string> paletteSelection() const;
  // A preset palette: its ids sorted into the configuration.
  void setPaletteSelection(const std::set<std::string>& ids);

  // The block count of the preview's latest statistics, or none.
  void recordStatistics(std::optional<std::int64_t> blocks);

 private:
  ConversionConfig config_;
  SizeSliderRange range_;
  double sliderSize_ = 16;
  std::int64_t committedSize_ = 16;
  std::string manualSizeText_ = "16";
  bool showSizeRangeError_ = false;
  bool manualSizeFieldFocused_ = false;
  FineTuneValues fineTune_;
  bool didSeedFineTuneOptions_ = false;
};

}  // namespace Tessaria::Convert
