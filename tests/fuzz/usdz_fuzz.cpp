// USDZ packages: read into a scene or refused with an error of the program, and every texture
// byte range the scene names lies inside the package file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_check.hpp"
#include "importers/usd/usd_scene_reader.hpp"
#include "importers/usd/usdz_package.hpp"
#include "platform/error.hpp"
#include "usd_fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const std::filesystem::path packageFile = Fuzz::scratchFolder("usdz-fuzz") / "input.usdz";
  Fuzz::writeFile(packageFile, Fuzz::text(data, size));
  const USD::StageLimits limits = Fuzz::smallStageLimits();
  try {
    USD::PackageStageFiles files(USD::USDZPackage::open(packageFile));
    const PlatformScene::Scene scene = USD::readUSDScene(files, limits);
    Fuzz::forEachTextureURL(scene, [&](const std::string& text) {
      const std::size_t offset = text.find("?offset=");
      Fuzz::require(offset != std::string::npos, "a package texture is a byte range");
      const std::size_t sizeAt = text.find("&size=", offset);
      Fuzz::require(sizeAt != std::string::npos, "a byte range has a size");
      const auto start = std::stoull(text.substr(offset + 8));
      const auto length = std::stoull(text.substr(sizeAt + 6));
      Fuzz::require(start + length <= size, "a texture range lies inside the package");
    });
  } catch (const Error&) {
  }
  return 0;
}
