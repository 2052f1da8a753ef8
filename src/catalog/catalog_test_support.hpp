// A scratch resource folder for the catalog's tests: files written into it are what the resource
// lookups find while the object lives.
#pragma once

#include <filesystem>
#include <string>

#include "platform/image.hpp"
#include "platform/resources.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {

class ScratchResources {
 public:
  ScratchResources() { setResourceRootOverride(folder_.path()); }
  ~ScratchResources() { setResourceRootOverride({}); }
  ScratchResources(const ScratchResources&) = delete;
  ScratchResources& operator=(const ScratchResources&) = delete;

  const std::filesystem::path& root() const { return folder_.path(); }

  // Writes `bytes` to the path below the root, creating folders.
  std::filesystem::path write(const std::string& relativePath, const std::string& bytes) const {
    return folder_.write(relativePath, bytes);
  }

  // Writes an opaque w × h PNG whose pixel (x, y) is (x, y, tag).
  std::filesystem::path writePNG(const std::string& relativePath, std::int32_t w, std::int32_t h,
                                 std::uint8_t tag) const {
    return write(relativePath, encodePNG(patternImage(w, h, tag)));
  }

  static Image patternImage(std::int32_t w, std::int32_t h, std::uint8_t tag) {
    Image image = Image::transparent(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        std::uint8_t* p = image.pixel(x, y);
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = tag;
        p[3] = 255;
      }
    }
    return image;
  }

 private:
  TestingSupport::ScratchFolder folder_{"tessaria-catalog"};
};

}  // namespace Tessaria
