// For tests that render: one offscreen renderer per test program (making an EGL context costs
// tens of milliseconds), pixel reads, and the PNG of every rendered image written out when
// TESSARIA_WRITE_SNAPSHOTS names a folder, so a person can look at it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/image.hpp"
#include "preview/render/offscreen_renderer.hpp"

namespace tessaria::testing_support {

inline OffscreenRenderer& offscreen() {
  static const std::unique_ptr<OffscreenRenderer> renderer = std::make_unique<OffscreenRenderer>();
  return *renderer;
}

inline std::array<int, 4> pixelAt(const Image& image, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

inline void writeSnapshotIfAsked(const Image& image, const std::string& name) {
  const char* folder = std::getenv("TESSARIA_WRITE_SNAPSHOTS");
  if (folder == nullptr || *folder == '\0') return;
  std::filesystem::create_directories(folder);
  std::ofstream(std::filesystem::path(folder) / (name + ".png"), std::ios::binary)
      << encodePNG(image);
}

inline void writeBytesIfAsked(const std::string& bytes, const std::string& fileName) {
  const char* folder = std::getenv("TESSARIA_WRITE_SNAPSHOTS");
  if (folder == nullptr || *folder == '\0') return;
  std::filesystem::create_directories(folder);
  std::ofstream(std::filesystem::path(folder) / fileName, std::ios::binary) << bytes;
}

}  // namespace tessaria::testing_support
