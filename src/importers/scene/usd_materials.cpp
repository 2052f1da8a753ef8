#include "importers/scene/usd_materials.hpp"

namespace tessaria::USDLoader {

MaterialVisual materialVisual(const PlatformScene::Material&, TextureCache&) { return {}; }

}  // namespace tessaria::USDLoader
