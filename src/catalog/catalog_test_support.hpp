// A scratch resource folder for the catalog's tests: files written into it are what the resource
// lookups find while the object lives.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/image.hpp"
#include "platform/resources.hpp"

namespace tessaria {

class ScratchResources {
 public:
  ScratchResources() {
    root_ = std::filesystem::temp_directory_path() /
            ("tessaria-catalog-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(root_);
    setResourceRootOverride(root_);
  }
  ~ScratchResources() {
    setResourceRootOverride({});
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  ScratchResources(const ScratchResources&) = delete;
  ScratchResources& operator=(const ScratchResources&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Writes `bytes` to the path below the root, creating folders.
  std::filesystem::path write(const std::string& relativePath, const std::string& bytes) const {
    const std::filesystem::path path = root_ / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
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
  static inline int counter_ = 0;
  std::filesystem::path root_;
};

}  // namespace tessaria
