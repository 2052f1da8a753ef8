// USD stages read from a model's folder: the input is a root layer and, after a line "#--", a
// second layer "part.usda" beside it that the root may name as a sublayer or reference. Read into
// a scene or refused with the program's error; every texture the scene names is a file beneath
// the folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "importers/usd/usd_scene_reader.hpp"
#include "importers/usd/usd_stage_files.hpp"
#include "platform/error.hpp"
#include "usd_fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const std::filesystem::path folder = Fuzz::scratchFolder("usd-folder-fuzz");
  const std::string_view input = Fuzz::text(data, size);
  const std::size_t cut = input.find("\n#--\n");
  const std::string_view root = input.substr(0, cut);
  // A crate root layer keeps its extension; text is read either way.
  const bool crate = root.starts_with("PXR-USDC");
  const std::filesystem::path rootFile = folder / (crate ? "model.usdc" : "model.usda");
  std::filesystem::remove(folder / (crate ? "model.usda" : "model.usdc"));
  Fuzz::writeFile(rootFile, root);
  Fuzz::writeFile(folder / "part.usda", cut == std::string_view::npos ? "" : input.substr(cut + 5));
  const USD::StageLimits limits = Fuzz::smallStageLimits();
  try {
    USD::FolderStageFiles files(rootFile);
    const PlatformScene::Scene scene = USD::readUSDScene(files, limits);
    const std::string prefix = "file://" + std::filesystem::canonical(folder).string() + "/";
    Fuzz::forEachTextureURL(scene, [&](const std::string& text) {
      Fuzz::require(text.starts_with(prefix), "a texture is a file beneath the folder");
    });
  } catch (const Error&) {
  }
  return 0;
}
