/*
 * Hashes the look of a subtree's materials by writing each one as text, with its texture's PNG
 * bytes between two stretches of that text, into one running SHA-256. The walk goes up the node
 * indices from the given root and marks the nodes whose parent is already marked. Separators,
 * number format and field order are all part of the hashed bytes, so changing a text helper
 * changes the fingerprints.
 */
#include "preview/material_fingerprint.hpp"

#include <charconv>
#include <memory>
#include <vector>

#include "platform/error.hpp"
#include "platform/image.hpp"
#include "platform/sha256.hpp"

namespace Tessaria {

namespace {

// The running digest of a snapshot, finished as its text.
class Digest {
 public:
  void feed(std::string_view bytes) { hasher_.update(bytes); }
  // Ends the hash, so it is called once, after the last feed.
  std::string hex() { return sha256HexString(hasher_.finish()); }

 private:
  SHA256Hasher hasher_;
};

std::string_view lightingName(RenderLightingModel model) {
  // blinn breaks out to the last return, so a value outside the enumerators is written as blinn
  // too.
  switch (model) {
    case RenderLightingModel::constant: return "constant";
    case RenderLightingModel::lambert: return "lambert";
    case RenderLightingModel::physicallyBased: return "physicallyBased";
    case RenderLightingModel::blinn: break;
  }
  return "blinn";
}

void appendColour(std::string& text, const RenderColor& c) {
  text += fingerprintNumber(c.r);
  text += ',';
  text += fingerprintNumber(c.g);
  text += ',';
  text += fingerprintNumber(c.b);
  text += ',';
  text += fingerprintNumber(c.a);
}

void appendMatrix(std::string& text, const Matrix4f& m) {
  text += '[';
  const std::array<double, 16> elements = matrixElements(m);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) text += ", ";
    text += fingerprintNumber(elements[i]);
  }
  text += ']';
}

// Enumerators enter the hash as their numbers, so renumbering one changes fingerprints.
int code(auto value) { return static_cast<int>(value); }

}  // namespace

std::string fingerprintNumber(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), result.ptr);
  // A dot, an exponent, nan or inf needs no suffix. Only plain digits get one: 1 becomes 1.0,
  // while 1e-05 stays as it is.
  if (text.find_first_of(".eanif") == std::string::npos) text += ".0";
  return text;
}

std::array<double, 16> matrixElements(const Matrix4f& matrix) noexcept {
  std::array<double, 16> elements{};
  for (std::size_t i = 0; i < 16; ++i) elements[i] = matrix[i];
  return elements;
}

std::string snapshotSceneMaterials(const RenderScene& scene, std::int32_t root) {
  Digest digest;
  std::vector<bool> inside(static_cast<std::size_t>(scene.nodeCount()), false);
  for (std::int32_t i = root; i < scene.nodeCount(); ++i) {
    const RenderNode& node = scene.node(i);
    // Reads the parent's mark, which relies on parents having lower indices than their children.
    // With root 3, a sibling at index 2 is not visited at all.
    inside[static_cast<std::size_t>(i)] =
        i == root || (node.parent >= root && inside[static_cast<std::size_t>(node.parent)]);
    // A group without geometry keeps its mark, so the nodes below it still count.
    if (!inside[static_cast<std::size_t>(i)] || !node.geometry) continue;
    for (const auto& pointer : node.geometry->materials) {
      const RenderMaterial& m = *pointer;
      // Shading, then the diffuse and emission properties: wraps, filters, contents transform,
      // contents (the texture as PNG, else the colour), then the flags the renderer reads. Built
      // by appending, which GCC's release build does not misread as overlapping copies.
      std::string text(lightingName(m.lighting));
      const auto field = [&text](const std::string& value) {
        text += '|';
        text += value;
      };
      field(fingerprintNumber(m.transparency));
      field(m.doubleSided ? "true" : "false");
      field(std::to_string(code(m.blend)));
      text += "1.0";
      for (const int value : {code(m.wrapS), code(m.wrapT), code(m.magnification),
                              code(m.minification)}) {
        field(std::to_string(value));
      }
      text += '|';
      appendMatrix(text, m.contentsTransform);
      digest.feed(text);
      if (m.diffuseTexture && !m.diffuseTexture->empty()) {
        // The encoded bytes are hashed, not the pixels, so a different PNG encoding of the same
        // image changes the fingerprint.
        digest.feed(encodePNG(*m.diffuseTexture));
      } else {
        digest.feed("nil");
      }
      // The first stretch is already in the hash and would be hashed twice if it stayed.
      text.clear();
      appendColour(text, m.diffuse);
      text += '|';
      appendColour(text, m.emission);
      field(std::to_string(code(m.transparencyMode)));
      field(std::to_string(code(m.effect)));
      text += '|';
      text += m.readsDepth ? 'r' : '-';
      text += m.writesDepth ? 'w' : '-';
      text += m.translucent ? 't' : '-';
      text += ';';
      digest.feed(text);
    }
  }
  return digest.hex();
}

}  // namespace Tessaria
