// The height layers of a conversion as the fine-tune panel and the STL page edit them: the base
// layer, adding with an even spread over 0 to 100 percent, deleting, and moving a layer's lower
// or upper bound. The fine-tune panel moves only the immediate neighbour out of the way; the STL
// page pushes the change on through the list, so that no two layers ever overlap. All pure, on
// lists kept in the user's order (index 0 is the lowest layer).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_config.hpp"

namespace Tessaria::Convert {

// The nearest integer, halves away from zero; 0 for a value that is not finite, and the ends of
// the 64-bit range for values beyond it.
std::int64_t roundedHalfAwayFromZero(double value) noexcept;

// {"base", "Base", 0, 100, block}.
HeightLayerRule makeBaseLayer(std::string blockID);

// With n layers, layer i gets the band round(100 i / n) to the larger of that and
// round(100 (i + 1) / n); ids, titles and blocks stay. Nothing for an empty list.
void spreadLayersEvenly(std::vector<HeightLayerRule>& layers);

// The rule with `id`, or null.
HeightLayerRule* findLayer(std::vector<HeightLayerRule>& layers, std::string_view id);
const HeightLayerRule* findLayer(const std::vector<HeightLayerRule>& layers, std::string_view id);

// The band of the layer with `id` as the range sliders read it: 0 and 100 when there is none.
double layerLowerBound(const std::vector<HeightLayerRule>& layers, std::string_view id);
double layerUpperBound(const std::vector<HeightLayerRule>& layers, std::string_view id);

// The fine-tune panel's layer editing.
namespace FineTuneLayers {

// The one base layer when the list is empty; otherwise nothing.
void ensureBaseLayer(std::vector<HeightLayerRule>& layers, const std::string& defaultBlockID);
// Ensures the base layer, appends {newID, "Layer", 0, 100, default block} and spreads evenly.
void addHeightLayer(std::vector<HeightLayerRule>& layers, const std::string& defaultBlockID,
                    std::string newID);
// Removes every layer with `id`; switches layering off when none is left. Other bands stay.
void deleteHeightLayer(std::vector<HeightLayerRule>& layers, bool& layeringEnabled,
                       std::string_view id);
// The lower bound, rounded and kept within 0 and the layer's upper bound; a previous layer that
// ends above it is cut back to it. Nothing when no layer has `id`.
void setLowerBound(std::vector<HeightLayerRule>& layers, std::string_view id, double value);
// The upper bound, rounded and kept within the layer's lower bound and 100; a next layer that
// starts below it is moved up to it. Nothing when no layer has `id`.
void setUpperBound(std::vector<HeightLayerRule>& layers, std::string_view id, double value);
// The text key of a row's title ("Base", "Bottom", "Middle", "Top" and the empty title), or
// none when the title is shown as it is.
std::string_view titleKey(std::string_view title) noexcept;

}  // namespace FineTuneLayers

// The STL page's layer editing.
namespace STLPageLayers {

// Appends {newID, title, 0, 100, base block} and spreads evenly.
void addLayer(std::vector<HeightLayerRule>& layers, std::string newID, std::string title,
              const std::string& baseBlockID);
// Removes every layer with `id`; an emptied list becomes the single base layer.
void removeLayer(std::vector<HeightLayerRule>& layers, std::string_view id,
                 const std::string& baseBlockID);
// The lower edge, rounded and kept within 0 and the layer's upper edge; the layers below give
// way one after the other so that none overlaps the next.
void setLowerEdge(std::vector<HeightLayerRule>& layers, std::string_view id, double value);
// The upper edge, mirrored: the layers above give way.
void setUpperEdge(std::vector<HeightLayerRule>& layers, std::string_view id, double value);
// The text key of a row's title ("Base", "Bottom", "Middle", "Top"), or none when the title is
// shown as it is (the empty title too).
std::string_view titleKey(std::string_view title) noexcept;

}  // namespace STLPageLayers

}  // namespace Tessaria::Convert
