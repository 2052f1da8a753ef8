/*
 * Chooses a scene reader by the file's extension and turns its failures into one error, so callers
 * need not know which reader ran.
 */
#include "importers/scene/platform_scene_reader.hpp"

#include <string>

#include "core/ascii.hpp"
#include "importers/mesh/obj_files.hpp"
#include "importers/scene/collada_scene.hpp"
#include "importers/usd/usd_scene_reader.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {

PlatformScene::Scene openPlatformScene(const std::filesystem::path& url) {
  const std::string extension = lowerExtension(url);
  try {
    if (extension == "usd" || extension == "usda" || extension == "usdc" || extension == "usdz") {
      return USD::readUSDScene(url);
    }
    if (extension == "dae") return ColladaScene::readColladaScene(url);
  } catch (const LimitError&) {
    // Handled ahead of Error, which would otherwise turn a passed budget into an open failure.
    throw;
  } catch (const CancellationError&) {
    throw;
  } catch (const Error&) {
    // A malformed layer, a document the adapter refuses, a file that cannot be opened or read.
    throw PlatformSceneOpenFailed();
  } catch (const std::filesystem::filesystem_error&) {
    throw PlatformSceneOpenFailed();
  }
  // Reached only when no reader matched, as with "obj" or no extension.
  throw PlatformSceneOpenFailed();
}

}  // namespace Tessaria
