// Shared pieces of the scene material and texture tests: PNG files of given texels, image objects
// and the files a load records.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/model_source_dependencies.hpp"
#include "platform/image.hpp"
#include "importers/scene_model/scene_model.hpp"

namespace Tessaria::TestingSupport {

// A PNG of width × height texels given as straight RGBA bytes, rows from the top.
inline std::string pngOf(std::int32_t width, std::int32_t height,
                         const std::vector<std::uint8_t>& straight) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels = straight;
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const unsigned a = image.pixels[i + 3];
    for (std::size_t k = 0; k < 3; ++k) {
      image.pixels[i + k] = static_cast<std::uint8_t>((image.pixels[i + k] * a + 127) / 255);
    }
  }
  return encodePNG(image);
}

// An image object holding `encoded`.
inline std::shared_ptr<const PlatformScene::Image> imageObject(const std::string& encoded) {
  return std::make_shared<const PlatformScene::Image>(
      PlatformScene::Image{std::vector<std::uint8_t>(encoded.begin(), encoded.end())});
}

// The files recorded while it is installed (RecorderScope), in order, repeats kept.
class RecordedFiles : public ModelSourceDependencies::Recorder {
 public:
  std::vector<std::filesystem::path> files;
  void record(const std::filesystem::path& file) noexcept override { files.push_back(file); }
  void recordConfined(const std::filesystem::path& file, const FileHandle*,
                      Reopen) noexcept override {
    files.push_back(file);
  }
};

}  // namespace Tessaria::TestingSupport
