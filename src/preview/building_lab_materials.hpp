// The materials of a generated building shown in the building lab: the faces of plain catalog
// cubes and of a few families the lab draws get their full block material, every other material
// keeps the look its geometry gave it. Beside it, three small operations of the preview: which
// blocks' block entities change their look, the display colour of a material key and the
// little-endian float reader of the STL quick scan.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/material_key.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

class BlockCatalog;

// Configures, children before their parent, the materials of `node` and its descendants whose
// names (material keys) the lab gives full block materials. `hasFlowerPot`: the building holds a
// flower pot, whose soil ("minecraft:dirt") is then configured too.
void applyBuildingLabMaterials(RenderScene& scene, std::int32_t node,
                               const BlockCatalog& catalog, bool hasFlowerPot);

// Whether the lab gives the material named `key` its full block material.
bool isBuildingLabMaterial(const MaterialKey& key, const BlockCatalog& catalog,
                           bool hasFlowerPot);

// Decorated pots, standing and wall banners and player heads: blocks whose block entity changes
// how they look.
bool hasBlockEntityLook(std::string_view state);

// The swatch colour of a material key (materialSwatchColor).
std::string materialKeyColor(std::string_view materialKey);

// The four bytes at `offset` as a little-endian single-precision number; 0 when the offset is
// negative or the bytes end before offset + 4.
float readFloat32LittleEndian(std::int64_t offset, std::span<const std::uint8_t> bytes) noexcept;

}  // namespace Tessaria
