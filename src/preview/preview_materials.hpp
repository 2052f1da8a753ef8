// The look of one preview material from its material key: which texture or flat colour it shows,
// how it blends, whether both sides are drawn, its lighting model, its emission and its shader
// effect. Knows the needs of many block families (glass, water, plants, wires, lanterns, honey,
// beacons, end portals, item-frame sprites, sea pickles) and redirects bubble columns to still
// water and the fluid of a filled cauldron to the fluid block. Images, tints and prepared textures
// come from the face materials of the meshing layer.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "preview/preview_scene.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

// Configures `material` in place for the key (a block state with the preview properties) and the
// face (0-5 px, nx, py, ny, pz, nz; 6 none). Properties no rule names keep their values. Does
// nothing without a catalog.
void configurePreviewMaterial(RenderMaterial& material, std::string_view key, int faceIndex,
                              const PreviewMaterialOptions& options);
// The same for a shared material, the one a scene shows: a player head that shows the default
// head while its skin loads is bound to the skin's key, so that the skin replaces it on arrival
// (through the head store's delivery); any earlier binding of the material ends first.
void configurePreviewMaterial(const std::shared_ptr<RenderMaterial>& material, std::string_view key,
                              int faceIndex, const PreviewMaterialOptions& options);

// The colour of a redstone or tripwire drawn as a plain colour ("preview" "solid_wire"), with its
// emission (already scaled by its intensity; zero for no glow).
struct SolidWireLook {
  RenderColor color;
  RenderColor emission{0, 0, 0, 0};
  bool operator==(const SolidWireLook&) const = default;
};
SolidWireLook solidWireLook(std::string_view key);

// The emission intensity of a sea pickle key; none when it does not glow (not waterlogged).
std::optional<float> seaPickleEmissionIntensity(std::string_view key);

}  // namespace Tessaria
