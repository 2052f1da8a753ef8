/*
 * Gives the setup pages the blocks a conversion may use, read either from the catalog's standard
 * list or from the user's own set, with one flag deciding which. Presets, the picker and the
 * custom buttons turn that flag on, and from then on the stored set counts, even when it is empty.
 * Validity and the final options are both worked out from the same effective list, so they follow
 * the flag too.
 */
#include "convert/setup_palette.hpp"

#include "catalog/block_catalog.hpp"

namespace Tessaria::Convert {

SetupPalette::SetupPalette(const BlockCatalog& catalog) : catalog_(catalog) {}

const std::vector<std::string>& SetupPalette::standardPalette() const {
  return catalog_.standardConversionPalette();
}

const std::vector<std::string>& SetupPalette::completePalette() const {
  return catalog_.completeConversionPalette();
}

std::vector<std::string> SetupPalette::effectivePalette() const {
  if (useCustom_) return {selected_.begin(), selected_.end()};
  return standardPalette();
}

bool SetupPalette::isValid() const {
  const std::vector<std::string> palette = effectivePalette();
  return catalog_.allHaveAverageColor(std::span<const std::string>(palette));
}

std::set<std::string> SetupPalette::presetSelection() const {
  if (useCustom_) return selected_;
  return {standardPalette().begin(), standardPalette().end()};
}

void SetupPalette::writeSelection(std::set<std::string> ids) {
  selected_ = std::move(ids);
  useCustom_ = true;
}

void SetupPalette::choosePreset(const std::vector<std::string>& ids) {
  std::set<std::string> chosen(ids.begin(), ids.end());
  // An empty preset is written even if the selection is empty already, so pressing it still
  // switches to custom mode.
  if (chosen.empty() || chosen != presetSelection()) writeSelection(std::move(chosen));
}

void SetupPalette::removeBlock(const std::string& id) {
  if (useCustom_) selected_.erase(id);
}

void SetupPalette::fillIfEmpty() {
  if (selected_.empty()) selected_ = {standardPalette().begin(), standardPalette().end()};
}

void SetupPalette::openPicker() {
  fillIfEmpty();
  pickerOpen_ = true;
}

void SetupPalette::chooseCustomBlocks() {
  useCustom_ = true;
  openPicker();
}

void SetupPalette::customizeStandardPalette() {
  useCustom_ = true;
  openPicker();
}

// The selection is not filled here: a fresh palette stays empty, and so invalid, until the caller
// runs openPicker.
bool SetupPalette::beginInitialOpening(bool opensOnAppear) {
  if (!opensOnAppear || didOpenInitialPicker_) return false;
  didOpenInitialPicker_ = true;
  useCustom_ = true;
  return true;
}

std::optional<ConversionOptions> SetupPalette::conversionOptions() const {
  if (!isValid()) return std::nullopt;
  std::vector<std::string> palette = effectivePalette();
  ConversionOptions options;
  // The validity check has ruled out an empty list, so front() exists; it is read before the move
  // below.
  options.baseBlockID = palette.front();
  options.paletteBlockIDs = std::move(palette);
  return options;
}

}  // namespace Tessaria::Convert
