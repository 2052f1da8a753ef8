// Player skins of our own art for tests and the stand-in server, and the count of a skin's red
// in a rendered picture. No test framework here: the stand-in links it too.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/image.hpp"

namespace Tessaria::TestingSupport {

// A 64 × 64 skin: a head of one colour with a lighter face and two eyes; with `hatBand`, a dark
// band on the hat layer around the head.
inline std::string drawnSkin(std::array<std::uint8_t, 3> head, std::array<std::uint8_t, 3> eyes,
                             bool hatBand) {
  Image skin = Image::transparent(64, 64);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = skin.pixel(x, y);
      const bool face = x >= 8 && x < 16 && y >= 8;
      const bool eye = face && y >= 11 && y < 13 && (x == 9 || x == 10 || x == 13 || x == 14);
      for (int c = 0; c < 3; ++c) {
        p[c] = eye ? eyes[c] : face ? static_cast<std::uint8_t>(155 + head[c] * 100 / 255) : head[c];
      }
      p[3] = 255;
    }
  }
  for (int y = 8; hatBand && y < 10; ++y) {
    for (int x = 32; x < 64; ++x) {
      std::uint8_t* p = skin.pixel(x, y);
      p[0] = p[1] = p[2] = 30;
      p[3] = 255;
    }
  }
  return encodePNG(skin);
}

// Pixels clearly red: a head of the red skins has many, the default head none.
inline int redPixels(const Image& image) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.pixel(x, y);
      if (p[0] > p[1] + 80 && p[0] > p[2] + 80) ++count;
    }
  }
  return count;
}

}  // namespace Tessaria::TestingSupport
