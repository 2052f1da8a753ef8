// The platform's scene reader: opens a scene file by its extension into the platform scene
// model, USD files (.usd, .usda, .usdc, .usdz) through the USD stage and Collada files (.dae)
// through the Collada adapter.
#pragma once

#include <filesystem>

#include "platform/error.hpp"
#include "importers/scene_model/scene_model.hpp"

namespace Tessaria {

// The scene could not be opened: an extension the reader does not open, a file that is not
// readable as its format, or a file that cannot be opened or read. Shown as
// "usd.error.sceneLoadFailed".
class PlatformSceneOpenFailed : public Error {
 public:
  PlatformSceneOpenFailed() : Error("usd.error.sceneLoadFailed") {}
};

// The scene at `url`, opened with no options (the extension compared in lower case). Throws
// PlatformSceneOpenFailed for every failure of the readers but a passed budget (LimitError) and
// a cancellation (CancellationError), which pass through unchanged.
PlatformScene::Scene openPlatformScene(const std::filesystem::path& url);

}  // namespace Tessaria
