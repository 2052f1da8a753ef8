/*
 * Joins the separate extension lists into two fixed arrays, each built once on its first call and
 * returned by reference from then on.
 */
#include "importers/mesh/importable_file_types.hpp"

#include <algorithm>

namespace Tessaria {

const std::array<std::string_view, 24>& importableContentTypes() {
  static const std::array<std::string_view, 24> types = [] {
    std::array<std::string_view, 24> all{};
    // Each copy starts where the last one ended: 17 + 4 + 3 fill the 24 places exactly. A type
    // added to a list needs the array size raised too, or the last copy writes past the end.
    auto out = std::copy(importableModelTypes.begin(), importableModelTypes.end(), all.begin());
    out = std::copy(importableBundleTypes.begin(), importableBundleTypes.end(), out);
    std::copy(importableBlockModelTypes.begin(), importableBlockModelTypes.end(), out);
    return all;
  }();
  return types;
}

const std::array<std::string_view, 22>& archiveModelExtensionPriority() {
  static const std::array<std::string_view, 22> priority = [] {
    constexpr std::array<std::string_view, 16> models{"obj",  "glb", "fbx",  "fmx",  "stl", "gltf",
                                                      "usdz", "usd", "usda", "usdc", "dae", "ply",
                                                      "off",  "amf", "x3d",  "3mf"};
    constexpr std::array<std::string_view, 3> bridged{"3ds", "blend", "abc"};
    std::array<std::string_view, 22> all{};
    // The block models take places 16 to 18, and the bridged types end the order at 19 to 21.
    auto out = std::copy(models.begin(), models.end(), all.begin());
    out = std::copy(importableBlockModelTypes.begin(), importableBlockModelTypes.end(), out);
    std::copy(bridged.begin(), bridged.end(), out);
    return all;
  }();
  return priority;
}

}  // namespace Tessaria
