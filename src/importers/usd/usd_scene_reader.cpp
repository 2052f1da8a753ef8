#include "importers/usd/usd_scene_reader.hpp"

#include "importers/usd/usd_layer.hpp"

namespace tessaria::USD {

PlatformScene::Scene readUSDScene(const std::filesystem::path&) { throw MalformedLayer("stage"); }

}  // namespace tessaria::USD
