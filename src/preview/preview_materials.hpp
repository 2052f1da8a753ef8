// The look of one preview material from its block key: the catalog's texture of the face (or the
// named preview texture), cut-out and double-sided for blocks with transparent texels, the average
// colour where no texture is found, and the end portal's starfield.
#pragma once

#include <string_view>

#include "preview/preview_scene.hpp"
#include "preview/render/render_scene.hpp"

namespace tessaria {

// Does nothing without a catalog.
void configurePreviewMaterial(RenderMaterial& material, std::string_view key, int faceIndex,
                              const PreviewMaterialOptions& options);

}  // namespace tessaria
