// USDZ packages: read into a scene or refused with an error of the program, and every texture
// byte range the scene names lies inside the package file.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "importers/usd/usd_scene_reader.hpp"
#include "importers/usd/usdz_package.hpp"
#include "platform/error.hpp"

namespace {

// The package file, in a folder of its own made once per run.
const std::filesystem::path& packageFile() {
  static const std::filesystem::path file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaria-usdz-fuzz-XXXXXX");
    tessaria::fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    return std::filesystem::path(pattern) / "input.usdz";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaria;
  {
    std::ofstream out(packageFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  USD::StageLimits limits;
  // Small budgets keep each input fast; the readers check them before they allocate.
  limits.layer.maxArrayElements = 1 << 20;
  limits.layer.maxTotalArrayElements = 1 << 22;
  limits.layer.maxDecompressedBytes = 64 << 20;
  limits.layer.maxRecords = 1 << 16;
  limits.maxPrims = 1 << 16;
  limits.maxCompositionWork = 1 << 20;
  limits.maxPoints = 1 << 20;
  limits.maxFaceVertexIndices = 1 << 22;
  try {
    USD::PackageStageFiles files(USD::USDZPackage::open(packageFile()));
    const PlatformScene::Scene scene = USD::readUSDScene(files, limits);
    scene.enumerateChildNodes([&](const PlatformScene::Node& node, const PlatformScene::Matrix4f&) {
      if (!node.geometry) return;
      for (const auto& material : node.geometry->materials) {
        for (const PlatformScene::MaterialProperty* property :
             {&material->diffuse, &material->emission, &material->specular, &material->metalness,
              &material->roughness, &material->transparency}) {
          const auto* url = std::get_if<PlatformScene::URL>(&property->contents);
          if (url == nullptr) continue;
          const std::string& text = url->absoluteString;
          const std::size_t offset = text.find("?offset=");
          fuzz::require(offset != std::string::npos, "a package texture is a byte range");
          const std::size_t sizeAt = text.find("&size=", offset);
          fuzz::require(sizeAt != std::string::npos, "a byte range has a size");
          const auto start = std::stoull(text.substr(offset + 8));
          const auto length = std::stoull(text.substr(sizeAt + 6));
          fuzz::require(start + length <= size, "a texture range lies inside the package");
        }
      }
    });
  } catch (const Error&) {
  }
  return 0;
}
