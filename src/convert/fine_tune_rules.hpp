// The rules of the fine-tune panel: the modifier values it edits for its host (roof, overlay,
// random variation, height layers), its five cards with their switching on, collapsing and
// reset, the block picker routes with their titles, first selections and write-backs, and the
// list edits of the overlay and variation blocks. Plain C++; the panel widget calls these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_config.hpp"

namespace Tessaria {
class BlockCatalog;
}

namespace Tessaria::Convert {

// The host's working copy of the modifiers, which the panel edits in place.
struct FineTuneValues {
  bool roofEnabled = false;
  std::string roofBlockID = "minecraft:stone";
  bool overlayEnabled = false;
  std::vector<std::string> overlayBlockIDs;
  bool randomVariationEnabled = false;
  std::vector<std::string> randomVariationBlockIDs;
  std::int64_t randomVariationDensity = 12;
  bool layeringEnabled = false;
  std::vector<HeightLayerRule> heightLayers;

  bool operator==(const FineTuneValues&) const = default;
};

enum class FineTuneSection : std::uint8_t { baseBlock, roof, overlay, randomVariation, layering };
inline constexpr std::array<FineTuneSection, 5> allFineTuneSections{
    FineTuneSection::baseBlock, FineTuneSection::roof, FineTuneSection::overlay,
    FineTuneSection::randomVariation, FineTuneSection::layering};

// Which block a picker sheet edits.
struct FineTunePickerRoute {
  enum class Kind : std::uint8_t {
    overlayEdit,
    randomEdit,
    layerBlock,
    baseBlock,
    roof,
    overlayAdd,
    randomAdd,
  };
  Kind kind = Kind::roof;
  // The block being replaced (overlayEdit, randomEdit) or the layer's id (layerBlock).
  std::string payload;

  // "overlay-<id>", "random-<id>", "layer-<id>", "base", "roof", "overlay", "random".
  std::string id() const;
  bool operator==(const FineTunePickerRoute&) const = default;
};

// What the panel is built with besides the values.
struct FineTuneDefaults {
  std::string defaultBlockID;
  std::string defaultOverlayBlockID;
};

// The panel's state and operations over the host's values. `baseBlockID` is the host's base
// block when it offers one (the base-block card is shown only then).
class FineTunePanelModel {
 public:
  FineTunePanelModel(FineTuneValues& values, FineTuneDefaults defaults,
                     std::string* baseBlockID = nullptr);

  FineTuneValues& values() { return values_; }
  const FineTuneDefaults& defaults() const { return defaults_; }
  bool hasBaseBlock() const { return baseBlockID_ != nullptr; }
  const std::set<FineTuneSection>& expandedSections() const { return expanded_; }
  bool isExpanded(FineTuneSection section) const { return expanded_.contains(section); }
  // The modifier flag of a card; the base-block card counts as always on.
  bool isEnabled(FineTuneSection section) const;
  const std::optional<FineTunePickerRoute>& pickerRoute() const { return pickerRoute_; }

  // Runs when the panel is shown: an empty or "minecraft:stone" roof block becomes the default
  // block, an enabled empty overlay gets the default overlay block, enabled layering gets its
  // base layer.
  void seedDefaults();
  // A new default block seeds again.
  void setDefaultBlockID(std::string defaultBlockID);
  // Expands a collapsed card and switches its modifier on (with its starting values), or
  // collapses an expanded one and leaves the modifier as it is.
  void toggleSection(FineTuneSection section);
  // Switches the modifier off with its starting values and collapses the card.
  void resetSection(FineTuneSection section);
  // The host switched a modifier on (the panel's own switching goes through here too).
  void modifierSwitchedOn(FineTuneSection section);

  // The cards a panel built again (another language or scheme) shows expanded.
  void restoreExpandedSections(std::set<FineTuneSection> sections) { expanded_ = std::move(sections); }
  void openPicker(FineTunePickerRoute route) { pickerRoute_ = std::move(route); }
  void closePicker() { pickerRoute_.reset(); }
  // The sheet's title key and the block it shows as chosen.
  static std::string_view pickerTitleKey(FineTunePickerRoute::Kind kind) noexcept;
  std::string pickerSelection(const FineTunePickerRoute& route) const;
  // Writes a chosen block the route's way; the first block of an empty overlay or variation
  // list switches that modifier on.
  void pick(const FineTunePickerRoute& route, const std::string& blockID);
  // Removes a block from the overlay or variation list; the last one gone switches that
  // modifier off, so that the card and the build no longer show it.
  void removeListBlock(FineTuneSection section, const std::string& blockID);

  // Height layers (through the layer rules of height_layers.hpp).
  void addHeightLayer(std::string newID);
  void deleteHeightLayer(std::string_view id);

 private:
  FineTuneValues& values_;
  FineTuneDefaults defaults_;
  std::string* baseBlockID_;
  std::set<FineTuneSection> expanded_;
  std::optional<FineTunePickerRoute> pickerRoute_;
};

// The list rules of the overlay and variation blocks; edits never create a duplicate.
namespace BlockListRules {
// Appends `block` unless it is empty or the list holds it.
void add(std::vector<std::string>& list, const std::string& block);
// Puts `replacement` in the place of `old`: nothing for an empty replacement; when the
// replacement already stands in the list (and differs from `old`) every `old` goes; else the
// first `old` becomes it; when `old` is gone it is appended unless present.
void replace(std::vector<std::string>& list, const std::string& old, const std::string& replacement);
// Removes every entry equal to `block`.
void remove(std::vector<std::string>& list, const std::string& block);
}  // namespace BlockListRules

// The two lines of a block row: the display name (German from the catalog's names table; the id
// without "minecraft:" when there is none) and the id without "minecraft:".
struct BlockNameLines {
  std::string name;
  std::string id;
  bool operator==(const BlockNameLines&) const = default;
};
BlockNameLines blockNameLines(const BlockCatalog& catalog, std::string_view blockID,
                              std::string_view languageCode);

// The catalog's average colour of a block in 0...1, its opacity raised to at least 0.35; none
// without an entry or colour.
std::optional<std::array<float, 4>> blockAccentColor(const BlockCatalog& catalog,
                                                     std::string_view blockID);

}  // namespace Tessaria::Convert
