/*
 * Holds the rules behind the fine-tune cards, free of widgets: which modifiers are on, which
 * blocks fill in for missing ones, and how a picked block is stored. A section's expansion and its
 * enabled flag are separate: expanding turns a modifier on, collapsing leaves it on, and resetting
 * both turns it off and collapses it. The overlay and variation lists are tied to their flags too,
 * as removing the last block switches the modifier off and picking a first one switches it on.
 * Edits to those lists go through BlockListRules, which keeps out empty IDs and duplicates.
 */
#include "convert/fine_tune_rules.hpp"

#include <algorithm>

#include "catalog/block_catalog.hpp"
#include "catalog/block_names.hpp"
#include "convert/height_layers.hpp"
#include "core/replace_text.hpp"

namespace Tessaria::Convert {

namespace {

using Kind = FineTunePickerRoute::Kind;

bool contains(const std::vector<std::string>& list, const std::string& block) {
  return std::find(list.begin(), list.end(), block) != list.end();
}

}  // namespace

// The payload keeps routes of the same kind apart: editing the overlay block "minecraft:dirt"
// gives "overlay-minecraft:dirt", while adding an overlay gives plain "overlay".
std::string FineTunePickerRoute::id() const {
  switch (kind) {
    case Kind::overlayEdit: return "overlay-" + payload;
    case Kind::randomEdit: return "random-" + payload;
    case Kind::layerBlock: return "layer-" + payload;
    case Kind::baseBlock: return "base";
    case Kind::roof: return "roof";
    case Kind::overlayAdd: return "overlay";
    case Kind::randomAdd: return "random";
  }
  return {};
}

FineTunePanelModel::FineTunePanelModel(FineTuneValues& values, FineTuneDefaults defaults,
                                       std::string* baseBlockID)
    : values_(values), defaults_(std::move(defaults)), baseBlockID_(baseBlockID) {}

bool FineTunePanelModel::isEnabled(FineTuneSection section) const {
  switch (section) {
    case FineTuneSection::baseBlock: return true;
    case FineTuneSection::roof: return values_.roofEnabled;
    case FineTuneSection::overlay: return values_.overlayEnabled;
    case FineTuneSection::randomVariation: return values_.randomVariationEnabled;
    case FineTuneSection::layering: return values_.layeringEnabled;
  }
  return false;
}

// Fills gaps and is harmless to repeat, since a filled list is left as it is. For the roof, both
// an empty ID and "minecraft:stone" count as not yet chosen and take the default block. Overlay
// and layers are filled only while their modifiers are on.
void FineTunePanelModel::seedDefaults() {
  if (values_.roofBlockID.empty() || values_.roofBlockID == "minecraft:stone") {
    values_.roofBlockID = defaults_.defaultBlockID;
  }
  if (values_.overlayEnabled && values_.overlayBlockIDs.empty()) {
    values_.overlayBlockIDs = {defaults_.defaultOverlayBlockID};
  }
  if (values_.layeringEnabled) {
    FineTuneLayers::ensureBaseLayer(values_.heightLayers, defaults_.defaultBlockID);
  }
}

void FineTunePanelModel::setDefaultBlockID(std::string defaultBlockID) {
  // Returns early for an unchanged default, so no seeding runs. A new default is stored first
  // because seedDefaults() reads it.
  if (defaultBlockID == defaults_.defaultBlockID) return;
  defaults_.defaultBlockID = std::move(defaultBlockID);
  seedDefaults();
}

// Gives a modifier that has just been turned on something to work with. Blocks already in a list
// are kept, so only an empty list gets the default.
void FineTunePanelModel::modifierSwitchedOn(FineTuneSection section) {
  switch (section) {
    case FineTuneSection::baseBlock: break;
    case FineTuneSection::roof: seedDefaults(); break;
    case FineTuneSection::overlay:
      if (values_.overlayBlockIDs.empty()) {
        values_.overlayBlockIDs = {defaults_.defaultOverlayBlockID};
      }
      break;
    case FineTuneSection::randomVariation:
      seedDefaults();
      // seedDefaults() does not cover the variation list, so its first block is set here.
      if (values_.randomVariationBlockIDs.empty()) {
        values_.randomVariationBlockIDs = {defaults_.defaultBlockID};
      }
      break;
    case FineTuneSection::layering:
      FineTuneLayers::ensureBaseLayer(values_.heightLayers, defaults_.defaultBlockID);
      break;
  }
}

// With the roof collapsed and off, the first click expands the card, sets roofEnabled and seeds
// the block. The second click only collapses it: erase() returns 1 and the function ends with
// roofEnabled still true. A third click expands it again but stops at the flag check, so nothing
// is seeded anew.
void FineTunePanelModel::toggleSection(FineTuneSection section) {
  if (expanded_.erase(section) > 0) return;
  expanded_.insert(section);
  // Only a change to on acts, as a flag watcher would.
  bool* flag = nullptr;
  switch (section) {
    case FineTuneSection::baseBlock: return;
    case FineTuneSection::roof: flag = &values_.roofEnabled; break;
    case FineTuneSection::overlay: flag = &values_.overlayEnabled; break;
    case FineTuneSection::randomVariation: flag = &values_.randomVariationEnabled; break;
    case FineTuneSection::layering: flag = &values_.layeringEnabled; break;
  }
  // The flag cannot be null here: the base block has returned and every other section has set it.
  if (*flag) return;
  *flag = true;
  modifierSwitchedOn(section);
}

// Leaves the section off and collapsed, so the next expansion counts as switching it on and seeds
// it again. The lists end up empty, while the roof goes straight back to the default block.
void FineTunePanelModel::resetSection(FineTuneSection section) {
  switch (section) {
    case FineTuneSection::baseBlock: break;
    case FineTuneSection::roof:
      values_.roofEnabled = false;
      values_.roofBlockID = defaults_.defaultBlockID;
      break;
    case FineTuneSection::overlay:
      values_.overlayEnabled = false;
      values_.overlayBlockIDs.clear();
      break;
    case FineTuneSection::randomVariation:
      values_.randomVariationEnabled = false;
      values_.randomVariationBlockIDs.clear();
      values_.randomVariationDensity = 12;
      break;
    case FineTuneSection::layering:
      values_.layeringEnabled = false;
      values_.heightLayers.clear();
      break;
  }
  expanded_.erase(section);
}

void FineTunePanelModel::removeListBlock(FineTuneSection section, const std::string& blockID) {
  const auto removeFrom = [&](std::vector<std::string>& list, bool& enabled) {
    BlockListRules::remove(list, blockID);
    // An enabled modifier with an empty list would have nothing to place, so the flag falls with
    // the last block. The section stays expanded, which keeps its add button within reach.
    if (list.empty()) enabled = false;
  };
  switch (section) {
    case FineTuneSection::overlay:
      removeFrom(values_.overlayBlockIDs, values_.overlayEnabled);
      break;
    case FineTuneSection::randomVariation:
      removeFrom(values_.randomVariationBlockIDs, values_.randomVariationEnabled);
      break;
    case FineTuneSection::baseBlock:
    case FineTuneSection::roof:
    case FineTuneSection::layering: break;
  }
}

std::string_view FineTunePanelModel::pickerTitleKey(Kind kind) noexcept {
  switch (kind) {
    case Kind::baseBlock: return "convert.baseBlock";
    case Kind::roof: return "convert.roofBlock";
    case Kind::overlayAdd:
    case Kind::overlayEdit: return "convert.addOverlayBlock";
    case Kind::randomAdd:
    case Kind::randomEdit: return "convert.addVariationBlock";
    case Kind::layerBlock: return "convert.layerBlock";
  }
  return {};
}

// Gives the block a picker sheet starts from. An add route has no block of its own and starts from
// the default; an edit route carries the block being replaced as its payload.
std::string FineTunePanelModel::pickerSelection(const FineTunePickerRoute& route) const {
  switch (route.kind) {
    case Kind::baseBlock: return baseBlockID_ != nullptr ? *baseBlockID_ : std::string();
    case Kind::roof: return values_.roofBlockID;
    case Kind::overlayAdd:
    case Kind::randomAdd: return defaults_.defaultBlockID;
    case Kind::overlayEdit:
    case Kind::randomEdit: return route.payload;
    case Kind::layerBlock: {
      // For a layer the payload is the layer's id, not a block. If no layer has that id, the
      // default block stands in.
      const HeightLayerRule* layer = findLayer(values_.heightLayers, route.payload);
      return layer != nullptr ? layer->blockID : defaults_.defaultBlockID;
    }
  }
  return {};
}

void FineTunePanelModel::pick(const FineTunePickerRoute& route, const std::string& blockID) {
  // Both states are noted before the switch, because afterwards a list that has just received its
  // first block can't be told from one that already had some. A pick into a filled list therefore
  // leaves the enabled flag alone.
  const bool overlayWasEmpty = values_.overlayBlockIDs.empty();
  const bool variationWasEmpty = values_.randomVariationBlockIDs.empty();
  switch (route.kind) {
    case Kind::baseBlock:
      if (baseBlockID_ != nullptr) *baseBlockID_ = blockID;
      break;
    case Kind::roof: values_.roofBlockID = blockID; break;
    case Kind::overlayAdd: BlockListRules::add(values_.overlayBlockIDs, blockID); break;
    case Kind::overlayEdit:
      BlockListRules::replace(values_.overlayBlockIDs, route.payload, blockID);
      break;
    case Kind::randomAdd: BlockListRules::add(values_.randomVariationBlockIDs, blockID); break;
    case Kind::randomEdit:
      BlockListRules::replace(values_.randomVariationBlockIDs, route.payload, blockID);
      break;
    case Kind::layerBlock:
      // A pick for a layer that is no longer in the list is dropped.
      if (HeightLayerRule* layer = findLayer(values_.heightLayers, route.payload)) {
        layer->blockID = blockID;
      }
      break;
  }
  // The first block of an emptied list switches its modifier on again, as removing the last
  // one switched it off.
  if (overlayWasEmpty && !values_.overlayBlockIDs.empty()) values_.overlayEnabled = true;
  if (variationWasEmpty && !values_.randomVariationBlockIDs.empty()) {
    values_.randomVariationEnabled = true;
  }
}

void FineTunePanelModel::addHeightLayer(std::string newID) {
  FineTuneLayers::addHeightLayer(values_.heightLayers, defaults_.defaultBlockID, std::move(newID));
}

void FineTunePanelModel::deleteHeightLayer(std::string_view id) {
  FineTuneLayers::deleteHeightLayer(values_.heightLayers, values_.layeringEnabled, id);
}

namespace BlockListRules {

void add(std::vector<std::string>& list, const std::string& block) {
  if (!block.empty() && !contains(list, block)) list.push_back(block);
}

// Keeps the position of the replaced block and never creates a duplicate. In {a, b, c}, replacing
// b with d gives {a, d, c}; replacing a with c, which is already there, just drops a and gives {b,
// c}. If old is no longer in the list, the replacement is appended.
void replace(std::vector<std::string>& list, const std::string& old,
             const std::string& replacement) {
  if (replacement.empty()) return;
  // The second condition matters when the same block is picked again: without it, old would be
  // erased and the block lost.
  if (contains(list, replacement) && replacement != old) {
    std::erase(list, old);
    return;
  }
  if (const auto found = std::find(list.begin(), list.end(), old); found != list.end()) {
    *found = replacement;
    return;
  }
  add(list, replacement);
}

void remove(std::vector<std::string>& list, const std::string& block) { std::erase(list, block); }

}  // namespace BlockListRules

// Returns the display name and the ID without its "minecraft:" prefix. For a block with no display
// name both lines are the same, such as "oak_planks" twice.
BlockNameLines blockNameLines(const BlockCatalog& catalog, std::string_view blockID,
                              std::string_view languageCode) {
  std::string bare = replacedAll(blockID, "minecraft:", "");
  std::optional<std::string> name = blockDisplayName(blockID, languageCode, catalog.germanNames());
  // Braced initializers are evaluated from left to right, so value_or() copies bare before it is
  // moved from. Swapping the two could leave the name empty.
  return {name.value_or(bare), std::move(bare)};
}

std::optional<std::array<float, 4>> blockAccentColor(const BlockCatalog& catalog,
                                                     std::string_view blockID) {
  std::optional<std::array<float, 4>> color = catalog.averageColor(blockID);
  // Raises the fourth component to at least 0.35 so that a faint average still shows: 0.1 becomes
  // 0.35, while 0.8 stays. A block without an average color yields an empty optional.
  if (color) (*color)[3] = std::max((*color)[3], 0.35f);
  return color;
}

}  // namespace Tessaria::Convert
