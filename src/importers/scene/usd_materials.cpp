#include "importers/scene/usd_materials.hpp"

namespace tessaria::USDLoader {

class TextureCache {};

MaterialVisual materialVisual(const PlatformScene::Material&, TextureCache&) { return {}; }

}  // namespace tessaria::USDLoader
