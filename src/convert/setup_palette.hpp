// The palette choice both setup pages share, beneath their views: the standard palette or the
// user's own set of blocks, the picker's open state with its one automatic opening, the
// effective palette and its validity, and the conversion options it gives.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/conversion_config.hpp"

namespace Tessaria {
class BlockCatalog;
}

namespace Tessaria::Convert {

class SetupPalette {
 public:
  // `catalog` (the page's own copy) must outlive the palette.
  explicit SetupPalette(const BlockCatalog& catalog);

  bool usesCustomPalette() const { return useCustom_; }
  const std::set<std::string>& selectedBlockIDs() const { return selected_; }
  bool isPickerOpen() const { return pickerOpen_; }
  const std::vector<std::string>& standardPalette() const;
  const std::vector<std::string>& completePalette() const;

  // The custom selection in ascending order, or the standard palette in its own order.
  std::vector<std::string> effectivePalette() const;
  // Not empty, and every block (by its name before "[") has a catalog colour.
  bool isValid() const;

  // What the preset buttons show as selected, and their write (custom mode from then on).
  std::set<std::string> presetSelection() const;
  void writeSelection(std::set<std::string> ids);
  // A preset press: writes the preset's blocks unless they are the selection already (so the
  // standard preset leaves standard mode alone).
  void choosePreset(const std::vector<std::string>& ids);
  // The chips' removal in custom mode.
  void removeBlock(const std::string& id);

  // Empty selection: the standard palette.
  void fillIfEmpty();
  void openPicker();
  void closePicker() { pickerOpen_ = false; }
  void chooseCustomBlocks();
  void customizeStandardPalette();
  // The one automatic opening: true (and custom mode) the first time when `opensOnAppear`; the
  // caller then opens the picker one turn later.
  bool beginInitialOpening(bool opensOnAppear);

  // What the user chose, for the palette of a page built again (another language or scheme).
  struct Choice {
    bool useCustom = false;
    std::set<std::string> selected;
    bool pickerOpen = false;
    bool didOpenInitialPicker = false;
  };
  Choice choice() const { return {useCustom_, selected_, pickerOpen_, didOpenInitialPicker_}; }
  void restore(Choice choice) {
    useCustom_ = choice.useCustom;
    selected_ = std::move(choice.selected);
    pickerOpen_ = choice.pickerOpen;
    didOpenInitialPicker_ = choice.didOpenInitialPicker;
  }

  // The options of a start: the first effective block as the base, the whole effective palette,
  // no roof, overlay, variation or layers; none when the palette is not valid.
  std::optional<ConversionOptions> conversionOptions() const;

 private:
  const BlockCatalog& catalog_;
  bool useCustom_ = false;
  std::set<std::string> selected_;
  bool pickerOpen_ = false;
  bool didOpenInitialPicker_ = false;
};

}  // namespace Tessaria::Convert
