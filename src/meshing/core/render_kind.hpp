// The render-kind classifier: the one switch between cube meshing (kind 0) and the shape builders
// (kinds 1 to 99, one per builder family), by ordered tests on the block name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaria {

// The number from 0 to 99 that says how the preview draws a state; 0 is a plain cube, 17 and 80
// are never given. The first matching test of a fixed order decides: plants, models and corals
// the partial-block table describes (83), then exact names, prefixes, suffixes and words of the
// name without namespace, some refined by the state's properties or the block tables. Tests are
// exact and case-sensitive; any string has a kind.
std::uint8_t previewRenderKind(std::string_view state);

// The name the classifier tests: canonicalBlockName with every "minecraft:" removed.
std::string bareBlockName(std::string_view state);

// Amethyst clusters and buds, by the name without namespace.
bool isAmethystBlock(std::string_view name) noexcept;
// "rail", "powered_rail", "detector_rail", "activator_rail".
bool isRailBlock(std::string_view name) noexcept;
// Glass-like (names ending "_glass", "glass", "tinted_glass") and water-like blocks ("water",
// "bubble_column", names ending "_water").
bool isGlassOrWaterBlock(std::string_view state);

}  // namespace tessaria
