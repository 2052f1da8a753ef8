// PLY files for the tests, the fuzz loop and the benchmark: a coloured square with a triangle
// beside it in ASCII, the same in binary (either byte order), and a large generated binary grid.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace Tessaria::TestingSupport {

// Five vertices with RGBA bytes; a quad (two triangles) and a triangle.
inline const std::string coloredSquareASCII =
    "ply\nformat ascii 1.0\ncomment a square and a triangle\n"
    "element vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
    "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
    "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
    "0 0 0 255 0 0 255\n1 0 0 0 255 0 255\n1 1 0 0 0 255 255\n0 1 0 255 255 255 51\n"
    "2 2 2 255 0 255 255\n4 0 1 2 3\n3 1 4 2\n";

template <class T>
void appendValue(std::string& out, T value, bool bigEndian) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if (bigEndian != (std::endian::native == std::endian::big)) {
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  }
  out.append(bytes, sizeof(T));
}

// coloredSquareASCII in binary.
inline std::string binaryPLY(bool bigEndian) {
  std::string out = "ply\nformat ";
  out.append(bigEndian ? "binary_big_endian" : "binary_little_endian")
      .append(
          " 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
          "property uchar red\nproperty uchar green\nproperty uchar blue\n"
          "property uchar alpha\nelement face 2\nproperty list uchar int vertex_indices\n"
          "end_header\n");
  const float positions[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}};
  const std::uint8_t colors[5][4] = {{255, 0, 0, 255},
                                     {0, 255, 0, 255},
                                     {0, 0, 255, 255},
                                     {255, 255, 255, 51},
                                     {255, 0, 255, 255}};
  for (int v = 0; v < 5; ++v) {
    for (const float c : positions[v]) appendValue(out, c, bigEndian);
    for (const std::uint8_t c : colors[v]) out.push_back(static_cast<char>(c));
  }
  out.push_back(4);
  for (const std::int32_t i : {0, 1, 2, 3}) appendValue(out, i, bigEndian);
  out.push_back(3);
  for (const std::int32_t i : {1, 4, 2}) appendValue(out, i, bigEndian);
  return out;
}

// A little-endian grid of (side + 1)² float vertices and 2 · side² triangles, the usual layout of
// exported scans (uchar count, int indices).
inline std::string gridPLY(int side) {
  const std::int64_t vertices = static_cast<std::int64_t>(side + 1) * (side + 1);
  const std::int64_t faces = 2 * static_cast<std::int64_t>(side) * side;
  std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex ";
  out.append(std::to_string(vertices))
      .append("\nproperty float x\nproperty float y\nproperty float z\nelement face ")
      .append(std::to_string(faces))
      .append("\nproperty list uchar int vertex_indices\nend_header\n");
  out.reserve(out.size() + static_cast<std::size_t>(vertices * 12 + faces * 13));
  for (int y = 0; y <= side; ++y) {
    for (int x = 0; x <= side; ++x) {
      appendValue(out, static_cast<float>(x), false);
      appendValue(out, static_cast<float>(y), false);
      appendValue(out, static_cast<float>((x * 7 + y * 3) % 5), false);
    }
  }
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const std::int32_t a = y * (side + 1) + x;
      const std::int32_t b = a + 1;
      const std::int32_t c = a + side + 1;
      const std::int32_t d = c + 1;
      for (const auto& triangle : {std::array<std::int32_t, 3>{a, b, d}, {a, d, c}}) {
        out.push_back(3);
        for (const std::int32_t i : triangle) appendValue(out, i, false);
      }
    }
  }
  return out;
}

}  // namespace Tessaria::TestingSupport
