// Layers built in code for the stage's tests, and the stage files they are read from: a map of
// layers by name and a set of texture names that exist.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "importers/usd/usd_stage.hpp"

namespace Tessaria::TestingSupport {

// The helpers build the USD readers' records.
using namespace USD;

// Serves a stage's files from memory. The caller fills the public fields before the object is
// read, and a layer is found only under the exact text of its key.
class MemoryStageFiles final : public StageFiles {
 public:
  // Needs an entry of the same name in `layers`; without one, reading the root gives nullopt.
  std::string root = "root.usda";
  std::map<std::string, Layer> layers;
  // Only membership counts: the set holds names and no image data.
  std::set<std::string> textures;
  // Every name asked for, in order.
  std::vector<std::string> asked;

  std::string rootLayer() const override { return root; }
  // The name is noted before the lookup, so failed and repeated reads appear in `asked` as well.
  // The limits are ignored, and the caller gets a copy, which leaves the stored layer intact for
  // the next read.
  std::optional<Layer> readLayer(const std::string& name, const LayerLimits&) override {
    asked.push_back(name);
    const auto found = layers.find(name);
    if (found == layers.end()) return std::nullopt;
    return found->second;
  }
  PlatformScene::Contents texture(const std::string& name) override {
    if (!textures.contains(name)) return std::monostate{};
    return PlatformScene::URL{"file:///memory/" + name};
  }
};

// The type name is stored as written and not checked against the kind of `value`, so the caller
// has to pass a matching pair.
inline Attribute attribute(std::string name, std::string typeName, std::optional<Value> value,
                           std::string interpolation = {}) {
  Attribute a;
  a.name = std::move(name);
  a.typeName = std::move(typeName);
  a.value = std::move(value);
  a.interpolation = std::move(interpolation);
  return a;
}

// An attribute without a value, connected to `target`.
inline Attribute connected(std::string name, std::string typeName, std::string target) {
  Attribute a;
  a.name = std::move(name);
  a.typeName = std::move(typeName);
  a.connections.push_back(std::move(target));
  return a;
}

// Each text is wrapped because the value must hold a vector of Token: that is the type
// primTransform asks for when it reads "xformOpOrder".
inline Attribute tokens(std::string name, std::vector<std::string> texts) {
  std::vector<Token> list;
  for (std::string& text : texts) list.push_back(Token{std::move(text)});
  return attribute(std::move(name), "token[]", std::move(list));
}

// Holds a single Token and not a list of one, so code that asks the value for a vector of tokens
// finds nothing here.
inline Attribute token(std::string name, std::string text) {
  return attribute(std::move(name), "token", Token{std::move(text)});
}

// The numbers are one flat list whatever the type: two "point3f[]" points are six values. Nothing
// compares the count with the type name, which lets tests pass a wrong number of values on
// purpose.
inline Attribute doubles(std::string name, std::string typeName, std::vector<double> values,
                         std::string interpolation = {}) {
  return attribute(std::move(name), std::move(typeName), std::move(values),
                   std::move(interpolation));
}

inline Attribute integers(std::string name, std::vector<std::int64_t> values) {
  return attribute(std::move(name), "int[]", std::move(values));
}

inline Relationship relationship(std::string name, std::string target) {
  return Relationship{std::move(name), {std::move(target)}};
}

// Children are held by value, so a tree is written from the inside out. References and
// relationships are not parameters here; withReference and withRelationship add them to the
// finished prim.
inline Prim prim(Specifier specifier, std::string typeName, std::string name,
                 std::vector<Attribute> attributes = {}, std::vector<Prim> children = {}) {
  Prim p;
  p.specifier = specifier;
  p.typeName = std::move(typeName);
  p.name = std::move(name);
  p.attributes = std::move(attributes);
  p.children = std::move(children);
  return p;
}

inline Prim def(std::string typeName, std::string name, std::vector<Attribute> attributes = {},
                std::vector<Prim> children = {}) {
  return prim(Specifier::def, std::move(typeName), std::move(name), std::move(attributes),
              std::move(children));
}

// The type name stays empty, since an over adds to a prim defined elsewhere and need not state a
// type.
inline Prim over(std::string name, std::vector<Attribute> attributes = {},
                 std::vector<Prim> children = {}) {
  return prim(Specifier::over, "", std::move(name), std::move(attributes), std::move(children));
}

// Takes and returns the prim by value, so calls can be nested; the reference of the innermost call
// comes first in the list.
inline Prim withReference(Prim p, std::string assetPath, std::string primPath = {}) {
  p.references.push_back(Reference{std::move(assetPath), std::move(primPath)});
  return p;
}

// Appends without looking for the name, so adding the same name twice leaves two relationships.
inline Prim withRelationship(Prim p, std::string name, std::string target) {
  p.relationships.push_back(relationship(std::move(name), std::move(target)));
  return p;
}

// Sublayers keep the order given, which matters in USD: an earlier sublayer is stronger than a
// later one.
inline Layer layer(std::vector<Prim> rootPrims, std::vector<std::string> subLayers = {}) {
  Layer l;
  l.rootPrims = std::move(rootPrims);
  l.subLayers = std::move(subLayers);
  return l;
}

// A unit square in the xy plane as one quad, points (0,0,0) (1,0,0) (1,1,0) (0,1,0).
inline Prim quadMesh(std::string name, std::vector<Attribute> more = {}) {
  // Twelve numbers make four points, and the one face count, 4, equals the number of indices. The
  // corners run counter-clockwise seen from +z.
  std::vector<Attribute> attributes{
      doubles("points", "point3f[]", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}),
      integers("faceVertexCounts", {4}), integers("faceVertexIndices", {0, 1, 2, 3})};
  // Extra attributes go after the three above and replace none of them, so a second "points" would
  // stand beside the first.
  for (Attribute& a : more) attributes.push_back(std::move(a));
  return def("Mesh", std::move(name), std::move(attributes));
}

#ifdef TESSARIA_SOURCE_DIR
// A file of tests/fixtures/usd (for the tests; benchmarks have no source folder).
inline std::filesystem::path usdFixture(const std::string& name) {
  // `name` has to be relative: joining an absolute path would discard the folders before it.
  return std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests" / "fixtures" / "usd" / name;
}
#endif

// A text layer: an Xform "Root" with the arcs `references` (as written after "prepend references
// ="), holding a quad mesh "Quad" bound to a material "Mat" whose diffuse colour is the texture
// `textureFile`.
inline std::string texturedRootText(const std::string& references, const std::string& textureFile) {
  // Both arguments are inserted unescaped. `references` brings its own delimiters, as in
  // "@a.usda@" or a bracketed list, while `textureFile` comes without them because the text
  // supplies both @ signs. The raw string starts with the parenthesis that closes the prim's
  // metadata.
  return "#usda 1.0\ndef Xform \"Root\" (prepend references = " + references + R"() {
  def Mesh "Quad" {
    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    int[] faceVertexCounts = [4]
    int[] faceVertexIndices = [0, 1, 2, 3]
    rel material:binding = </Root/Mat>
  }
  def Material "Mat" {
    token outputs:surface.connect = </Root/Mat/S.outputs:surface>
    def Shader "S" {
      uniform token info:id = "UsdPreviewSurface"
      color3f inputs:diffuseColor.connect = </Root/Mat/T.outputs:rgb>
      token outputs:surface
    }
    def Shader "T" {
      uniform token info:id = "UsdUVTexture"
      asset inputs:file = @)" +
         textureFile + R"(@
      float3 outputs:rgb
    }
  }
}
)";
}

// The floats of a source, vector by vector (components outside the data read as NaN).
inline std::vector<float> sourceFloats(const PlatformScene::GeometrySource& source) {
  std::vector<float> values;
  for (std::int64_t v = 0; v < source.vectorCount; ++v) {
    for (std::int64_t c = 0; c < source.componentsPerVector; ++c) {
      // Offset and stride are in bytes, so interleaved data works: with offset 12 and stride 24,
      // component 1 of vector 2 is at 12 + 48 + 4 = 64.
      const std::int64_t at = source.dataOffset + v * source.dataStride + c * 4;
      // The NaN stays in place when the read is skipped, so the result has one entry per component
      // and later values keep their positions.
      float value = std::nanf("");
      // Compared as signed numbers, so a negative offset fails the test and does not wrap round.
      // In 64 bytes the last float that can be read starts at 60.
      if (source.data && at >= 0 && at + 4 <= static_cast<std::int64_t>(source.data->size())) {
        // Copied bytewise because `at` need not be aligned for a float.
        std::memcpy(&value, source.data->data() + at, 4);
      }
      values.push_back(value);
    }
  }
  return values;
}

// Takes the data as four-byte indices, lowest byte first, and goes by its size, not by the
// primitive count. Bytes after the last full index are dropped: 14 bytes give 3 indices.
inline std::vector<std::uint32_t> elementIndices(const PlatformScene::GeometryElement& element) {
  std::vector<std::uint32_t> values(element.data.size() / 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Each byte is widened to unsigned before its shift, so a high top byte cannot reach a sign
    // bit. Bytes 2, 1, 0, 0 give 2 + 256 = 258.
    values[i] = static_cast<std::uint32_t>(element.data[i * 4]) |
                static_cast<std::uint32_t>(element.data[i * 4 + 1]) << 8 |
                static_cast<std::uint32_t>(element.data[i * 4 + 2]) << 16 |
                static_cast<std::uint32_t>(element.data[i * 4 + 3]) << 24;
  }
  return values;
}

// The first source of a meaning, or null.
inline const PlatformScene::GeometrySource* firstSource(const PlatformScene::Geometry& geometry,
                                                        PlatformScene::Semantic semantic) {
  const auto sources = geometry.sourcesForSemantic(semantic);
  // The emptiness test comes first because front() on an empty container is undefined.
  return sources.empty() ? nullptr : sources.front();
}

// Six significant digits hide float noise, so 0.1f prints as "0.1", but 1234567 becomes
// "1.23457e+06". Negative zero prints as "-0" and so differs from "0" in a text comparison.
inline std::string numberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// A material's contents in words: "rgb(0.8 0.1 0.1)", "URL", "Number(0)", "none".
inline std::string contentsText(const PlatformScene::Contents& contents) {
  if (const auto* color = std::get_if<PlatformScene::Color>(&contents)) {
    std::string text = "rgb(";
    for (std::size_t i = 0; i < color->components.size(); ++i) {
      text += (i ? " " : "") + numberText(color->components[i]);
    }
    return text + ")";
  }
  if (std::holds_alternative<PlatformScene::URL>(contents)) return "URL";
  if (const auto* number = std::get_if<PlatformScene::Number>(&contents)) {
    return "Number(" + numberText(number->value) + ")";
  }
  // Contents of a kind not handled above become "other", so two different ones cannot be told
  // apart by this text.
  return std::holds_alternative<std::monostate>(contents) ? "none" : "other";
}

// The whole scene in words: every node with its world transform's translation, its sources'
// floats, its elements' indices and its materials' diffuse contents (URLs not spelled out).
inline std::string sceneText(const PlatformScene::Scene& scene) {
  std::string text;
  scene.enumerateChildNodes(
      [&](const PlatformScene::Node& node, const PlatformScene::Matrix4f& world) {
        // The matrix is stored column by column, so 12 to 14 are the translation. A node's
        // rotation and scale do not show in the text.
        text += node.name + " at " + numberText(world[12]) + " " + numberText(world[13]) + " " +
                numberText(world[14]) + "\n";
        // Ends the text of this node only; a node without geometry still has its name line.
        if (!node.geometry) return;
        for (const PlatformScene::GeometrySource& source : node.geometry->sources) {
          // Semantics, like the primitive types below, are printed as enum numbers, so reordering
          // either enum changes the text.
          text += "  source " + std::to_string(static_cast<int>(source.semantic)) + " x" +
                  std::to_string(source.componentsPerVector) + ":";
          for (const float value : sourceFloats(source)) {
            text += ' ';
            text += numberText(value);
          }
          text += "\n";
        }
        for (std::size_t e = 0; e < node.geometry->elements.size(); ++e) {
          const PlatformScene::GeometryElement& element = node.geometry->elements[e];
          text += "  element " + std::to_string(static_cast<int>(element.primitiveType)) + " x" +
                  std::to_string(element.primitiveCount) + ":";
          for (const std::uint32_t index : elementIndices(element)) {
            text += ' ';
            text += std::to_string(index);
          }
          // Materials pair with elements by index, and an element beyond the list gets no material
          // words. An entry within the list must not be null, as it is dereferenced.
          if (e < node.geometry->materials.size()) {
            const PlatformScene::Material& material = *node.geometry->materials[e];
            text += " material " + material.name + " " + contentsText(material.diffuse.contents);
          }
          text += "\n";
        }
      });
  return text;
}

}  // namespace Tessaria::TestingSupport
