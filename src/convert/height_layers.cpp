/*
 * Edits lists of height layers, each a percent band with a block, for two editors that share
 * rounding, lookup and the even spread. A list runs from the lowest layer to the highest, and
 * neighbours are found by position in it. Both editors re-spread all bands when a layer is added.
 * They differ in bound moves, where FineTuneLayers adjusts one neighbour and STLPageLayers
 * cascades, and in an emptied list, which switches layering off in the first and gets a new base
 * layer in the second.
 */
#include "convert/height_layers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tessaria::Convert {

namespace {

using Layers = std::vector<HeightLayerRule>;

// Gives the first match, or -1, which callers must check before using at().
std::ptrdiff_t indexOf(const Layers& layers, std::string_view id) {
  const auto found = std::find_if(layers.begin(), layers.end(),
                                  [id](const HeightLayerRule& rule) { return rule.id == id; });
  return found == layers.end() ? -1 : found - layers.begin();
}

HeightLayerRule& at(Layers& layers, std::ptrdiff_t index) {
  return layers[static_cast<std::size_t>(index)];
}

// A layer squeezed upside down takes its upper bound as its lower one, and the layer below gives
// way in turn.
void pushDown(Layers& layers, std::ptrdiff_t k) {
  while (k >= 0 && k < std::ssize(layers) && at(layers, k).maxPercent < at(layers, k).minPercent) {
    at(layers, k).minPercent = at(layers, k).maxPercent;
    if (k == 0 || at(layers, k).minPercent >= at(layers, k - 1).maxPercent) return;
    at(layers, k - 1).maxPercent = at(layers, k).minPercent;
    --k;
  }
}

// The mirror of pushDown: a squeezed layer takes its lower bound as its upper one and pushes the
// layer above. It ends at the top layer or at the first one that starts high enough.
void pushUp(Layers& layers, std::ptrdiff_t k) {
  while (k >= 0 && k < std::ssize(layers) && at(layers, k).maxPercent < at(layers, k).minPercent) {
    at(layers, k).maxPercent = at(layers, k).minPercent;
    const std::ptrdiff_t last = std::ssize(layers) - 1;
    if (k == last || at(layers, k + 1).minPercent >= at(layers, k).maxPercent) return;
    at(layers, k + 1).minPercent = at(layers, k).maxPercent;
    ++k;
  }
}

}  // namespace

std::int64_t roundedHalfAwayFromZero(double value) noexcept {
  // NaN and both infinities become 0.
  if (!std::isfinite(value)) return 0;
  // Just under the int64 limit of about 9.22e18, since llround gives no defined result for a value
  // that does not fit.
  constexpr double limit = 9.2e18;
  if (value >= limit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
  return std::llround(value);
}

HeightLayerRule makeBaseLayer(std::string blockID) {
  return {"base", "Base", 0, 100, std::move(blockID)};
}

void spreadLayersEvenly(Layers& layers) {
  const auto n = static_cast<double>(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    // The upper bound of layer i and the lower bound of layer i + 1 come from the same expression,
    // so they round alike: with three layers, 1/3 gives 33 for both.
    const std::int64_t lower = roundedHalfAwayFromZero(static_cast<double>(i) / n * 100);
    const std::int64_t upper = roundedHalfAwayFromZero(static_cast<double>(i + 1) / n * 100);
    layers[i].minPercent = lower;
    layers[i].maxPercent = std::max(lower, upper);
  }
}

HeightLayerRule* findLayer(Layers& layers, std::string_view id) {
  const std::ptrdiff_t index = indexOf(layers, id);
  return index < 0 ? nullptr : &at(layers, index);
}

const HeightLayerRule* findLayer(const Layers& layers, std::string_view id) {
  const std::ptrdiff_t index = indexOf(layers, id);
  return index < 0 ? nullptr : &layers[static_cast<std::size_t>(index)];
}

double layerLowerBound(const Layers& layers, std::string_view id) {
  const HeightLayerRule* rule = findLayer(layers, id);
  // A missing layer reads as 0 here and as 100 in layerUpperBound, together the full range.
  return rule == nullptr ? 0.0 : static_cast<double>(rule->minPercent);
}

double layerUpperBound(const Layers& layers, std::string_view id) {
  const HeightLayerRule* rule = findLayer(layers, id);
  return rule == nullptr ? 100.0 : static_cast<double>(rule->maxPercent);
}

namespace FineTuneLayers {

void ensureBaseLayer(Layers& layers, const std::string& defaultBlockID) {
  if (layers.empty()) layers.push_back(makeBaseLayer(defaultBlockID));
}

void addHeightLayer(Layers& layers, const std::string& defaultBlockID, std::string newID) {
  // Runs before the new layer is appended; otherwise the list would no longer be empty and would
  // get no base layer.
  ensureBaseLayer(layers, defaultBlockID);
  layers.push_back({std::move(newID), "Layer", 0, 100, defaultBlockID});
  spreadLayersEvenly(layers);
}

void deleteHeightLayer(Layers& layers, bool& layeringEnabled, std::string_view id) {
  // The remaining bands stay as they are, so a deleted middle layer leaves a gap.
  std::erase_if(layers, [id](const HeightLayerRule& rule) { return rule.id == id; });
  if (layers.empty()) layeringEnabled = false;
}

void setLowerBound(Layers& layers, std::string_view id, double value) {
  const std::ptrdiff_t i = indexOf(layers, id);
  if (i < 0) return;
  HeightLayerRule& layer = at(layers, i);
  // The inner max keeps the upper limit of the clamp at 0 or more, because std::clamp needs its
  // low limit not to exceed its high one.
  layer.minPercent =
      std::clamp<std::int64_t>(roundedHalfAwayFromZero(value), 0, std::max<std::int64_t>(
                                                                      layer.maxPercent, 0));
  // Only an overlap moves the neighbour; raising the bound leaves a gap.
  if (i > 0 && layer.minPercent < at(layers, i - 1).maxPercent) {
    at(layers, i - 1).maxPercent = layer.minPercent;
  }
}

void setUpperBound(Layers& layers, std::string_view id, double value) {
  const std::ptrdiff_t i = indexOf(layers, id);
  if (i < 0) return;
  HeightLayerRule& layer = at(layers, i);
  // The inner min keeps the low limit at 100 or less, again for std::clamp.
  layer.maxPercent = std::clamp<std::int64_t>(roundedHalfAwayFromZero(value),
                                              std::min<std::int64_t>(layer.minPercent, 100), 100);
  if (i + 1 < std::ssize(layers) && at(layers, i + 1).minPercent < layer.maxPercent) {
    at(layers, i + 1).minPercent = layer.maxPercent;
  }
}

std::string_view titleKey(std::string_view title) noexcept {
  if (title.empty()) return "convert.layer";
  return STLPageLayers::titleKey(title);
}

}  // namespace FineTuneLayers

namespace STLPageLayers {

void addLayer(Layers& layers, std::string newID, std::string title,
              const std::string& baseBlockID) {
  layers.push_back({std::move(newID), std::move(title), 0, 100, baseBlockID});
  spreadLayersEvenly(layers);
}

void removeLayer(Layers& layers, std::string_view id, const std::string& baseBlockID) {
  // Like the fine-tune deletion, this does not re-spread what remains.
  std::erase_if(layers, [id](const HeightLayerRule& rule) { return rule.id == id; });
  if (layers.empty()) layers.push_back(makeBaseLayer(baseBlockID));
}

void setLowerEdge(Layers& layers, std::string_view id, double value) {
  const std::ptrdiff_t i = indexOf(layers, id);
  if (i < 0) return;
  HeightLayerRule& layer = at(layers, i);
  // The layer's own upper bound caps the value first, then 0 is the floor: 60 on a 0-33 layer
  // gives 33.
  layer.minPercent = std::max<std::int64_t>(0, std::min(roundedHalfAwayFromZero(value),
                                                        layer.maxPercent));
  if (i == 0 || layer.minPercent >= at(layers, i - 1).maxPercent) return;
  at(layers, i - 1).maxPercent = layer.minPercent;
  // Lowering the neighbour's end may have put it below its own start. With the top layer moved to
  // 5, the middle one becomes 33-5, is set to 5-5, and cuts the lowest to 0-5.
  pushDown(layers, i - 1);
}

void setUpperEdge(Layers& layers, std::string_view id, double value) {
  const std::ptrdiff_t i = indexOf(layers, id);
  if (i < 0) return;
  HeightLayerRule& layer = at(layers, i);
  layer.maxPercent = std::min<std::int64_t>(100, std::max(roundedHalfAwayFromZero(value),
                                                          layer.minPercent));
  // No overlap with the layer above, or no layer there, means nothing to push.
  if (i == std::ssize(layers) - 1 || at(layers, i + 1).minPercent >= layer.maxPercent) return;
  at(layers, i + 1).minPercent = layer.maxPercent;
  pushUp(layers, i + 1);
}

std::string_view titleKey(std::string_view title) noexcept {
  if (title == "Base") return "convert.baseBlock";
  if (title == "Bottom") return "convert.layerBottom";
  if (title == "Middle") return "convert.layerMiddle";
  if (title == "Top") return "convert.layerTop";
  // An empty result means that the title has no key.
  return {};
}

}  // namespace STLPageLayers

}  // namespace Tessaria::Convert
