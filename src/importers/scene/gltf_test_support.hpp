// Small glTF documents for the tests, built in memory: accessors over one binary buffer, images,
// and the ".glb" container or a ".gltf" text with its buffer beside it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "importers/scene/gltf_reader.hpp"
#include "platform/error.hpp"
#include "platform/image.hpp"
#include "support/glb_container.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria::TestingSupport {

// A new, empty folder for the running test, removed again with the value.
using TestFolder = TestingSupport::ScratchFolder;

// The error's key followed by its first argument, when it has one.
inline std::string errorText(const Error& error) {
  std::string text = error.key();
  if (error.arguments().empty()) return text;
  if (const auto* s = std::get_if<std::string>(&error.arguments()[0])) text.append(" ").append(*s);
  if (const auto* n = std::get_if<std::int64_t>(&error.arguments()[0])) {
    text.append(" ").append(std::to_string(*n));
  }
  return text;
}

// `text` read as the glTF readers read their documents (within their nesting and value budgets).
inline GLTFJSON::Document gltfJSON(std::string_view text) {
  return GLTFJSON::Document::parse(text, {std::size_t{1} << 25, 128, std::size_t{1} << 23});
}

// The text of the program error the action throws, or "no error".
template <class Action>
std::string failure(Action&& action) {
  try {
    action();
  } catch (const Error& error) {
    return errorText(error);
  }
  return "no error";
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A solid-colour or patterned opaque PNG: pixel i of row-major order takes colors[i % size].
inline std::string pngOf(std::int32_t width, std::int32_t height,
                         const std::vector<std::array<std::uint8_t, 4>>& colors) {
  Image image = Image::transparent(width, height);
  for (std::int32_t i = 0; i < width * height; ++i) {
    const auto& c = colors[static_cast<std::size_t>(i) % colors.size()];
    std::memcpy(image.pixels.data() + static_cast<std::size_t>(i) * 4, c.data(), 4);
  }
  return encodePNG(image);
}

// One PNG chunk with its length and CRC.
inline void appendChunk(std::string& out, const char* type, const std::string& data) {
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(length >> shift));
  const std::string body = std::string(type, 4) + data;
  out += body;
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(crc >> shift));
}

inline std::string ihdr(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                        int interlace = 0) {
  std::string data;
  for (const std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<char>(v >> shift));
  }
  data +=
      {static_cast<char>(depth), static_cast<char>(colorType), 0, 0, static_cast<char>(interlace)};
  return data;
}

// An 8-bit RGBA PNG of straight bytes as given (a transparent pixel keeps its colour bytes, which
// pngOf's premultiplied images cannot hold), unfiltered.
inline std::string straightPNG(std::uint32_t width, std::uint32_t height,
                               const std::vector<std::uint8_t>& rgba) {
  std::string out = "\x89PNG\r\n\x1a\n";
  appendChunk(out, "IHDR", ihdr(width, height, 8, 6));
  std::string raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.append(reinterpret_cast<const char*>(rgba.data()) + y * width * 4, width * 4);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(size, '\0');
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  compressed.resize(size);
  appendChunk(out, "IDAT", compressed);
  appendChunk(out, "IEND", "");
  return out;
}

class Builder {
 public:
  nlohmann::json doc = {{"asset", {{"version", "2.0"}}}};
  std::vector<std::uint8_t> bin;

  int view(const void* data, std::size_t bytes, nlohmann::json extra = nlohmann::json::object()) {
    while (bin.size() % 4 != 0) bin.push_back(0);
    nlohmann::json v = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes}};
    v.update(extra);
    const auto* p = static_cast<const std::uint8_t*>(data);
    bin.insert(bin.end(), p, p + bytes);
    return push("bufferViews", v);
  }
  int accessor(int viewIndex, int componentType, std::size_t count, const char* type,
               nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json a = {{"componentType", componentType}, {"count", count}, {"type", type}};
    if (viewIndex >= 0) a["bufferView"] = viewIndex;
    a.update(extra);
    return push("accessors", a);
  }
  // FLOAT data of `components` per element; positions get their bounds.
  int floats(const std::vector<float>& values, int components, const char* type,
             bool bounds = false) {
    const int v = view(values.data(), values.size() * 4);
    nlohmann::json extra = nlohmann::json::object();
    if (bounds) {
      std::vector<float> lo(static_cast<std::size_t>(components), 1e30f),
          hi(static_cast<std::size_t>(components), -1e30f);
      for (std::size_t i = 0; i < values.size(); ++i) {
        lo[i % lo.size()] = std::min(lo[i % lo.size()], values[i]);
        hi[i % hi.size()] = std::max(hi[i % hi.size()], values[i]);
      }
      extra = {{"min", lo}, {"max", hi}};
    }
    return accessor(v, GLTFReading::ComponentType::floatingPoint,
                    values.size() / static_cast<std::size_t>(components), type, extra);
  }
  int indices(const std::vector<std::uint16_t>& values) {
    const int v = view(values.data(), values.size() * 2);
    return accessor(v, GLTFReading::ComponentType::unsignedShort, values.size(), "SCALAR");
  }
  int image(const std::string& png) {
    const int v = view(png.data(), png.size());
    return push("images", {{"bufferView", v}, {"mimeType", "image/png"}});
  }
  int texture(int imageIndex, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json t = {{"source", imageIndex}};
    t.update(extra);
    return push("textures", t);
  }
  int material(nlohmann::json m) { return push("materials", m); }
  int mesh(nlohmann::json primitive) { return push("meshes", {{"primitives", {primitive}}}); }
  int node(nlohmann::json n) { return push("nodes", n); }
  void scene(const std::vector<int>& roots) {
    doc["scenes"] = {{{"nodes", roots}}};
    doc["scene"] = 0;
  }

  // The ".glb" container of the document with its buffer as the BIN chunk.
  std::string glb() {
    nlohmann::json d = doc;
    d["buffers"] = {{{"byteLength", bin.size()}}};
    std::string data(bin.begin(), bin.end());
    while (data.size() % 4 != 0) data.push_back('\0');
    return TestingSupport::glbContainer(d.dump(), data);
  }
  // The ".gltf" text naming its buffer by `uri`, and the buffer's bytes.
  std::string gltf(const std::string& uri) {
    nlohmann::json d = doc;
    d["buffers"] = {{{"byteLength", bin.size()}, {"uri", uri}}};
    return d.dump(1);
  }
  std::string binBytes() const { return std::string(bin.begin(), bin.end()); }

  static void append32(std::string& out, std::uint32_t value) {
    TestingSupport::appendLE32(out, value);
  }

 private:
  int push(const char* key, nlohmann::json value) {
    doc[key].push_back(std::move(value));
    return static_cast<int>(doc[key].size()) - 1;
  }
};

// A unit quad in the xy plane (two triangles) with texture coordinates; returns the mesh index.
inline int quad(Builder& b, nlohmann::json primitiveExtra = nlohmann::json::object(),
                int material = -1) {
  const int position = b.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 3, "VEC3", true);
  const int uv = b.floats({0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f}, 2, "VEC2");
  const int index = b.indices({0, 1, 2, 0, 2, 3});
  nlohmann::json primitive = {{"attributes", {{"POSITION", position}, {"TEXCOORD_0", uv}}},
                              {"indices", index}};
  if (material >= 0) primitive["material"] = material;
  primitive.update(primitiveExtra, true);
  return b.mesh(primitive);
}

}  // namespace Tessaria::TestingSupport
