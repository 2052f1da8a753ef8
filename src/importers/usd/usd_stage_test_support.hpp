// Layers built in code for the stage's tests, and the stage files they are read from: a map of
// layers by name and a set of texture names that exist.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "importers/usd/usd_stage.hpp"

namespace tessaria::USD::testing {

class MemoryStageFiles final : public StageFiles {
 public:
  std::string root = "root.usda";
  std::map<std::string, Layer> layers;
  std::set<std::string> textures;
  // Every name asked for, in order.
  std::vector<std::string> asked;

  std::string rootLayer() const override { return root; }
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

inline Attribute tokens(std::string name, std::vector<std::string> texts) {
  std::vector<Token> list;
  for (std::string& text : texts) list.push_back(Token{std::move(text)});
  return attribute(std::move(name), "token[]", std::move(list));
}

inline Attribute token(std::string name, std::string text) {
  return attribute(std::move(name), "token", Token{std::move(text)});
}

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

inline Prim over(std::string name, std::vector<Attribute> attributes = {},
                 std::vector<Prim> children = {}) {
  return prim(Specifier::over, "", std::move(name), std::move(attributes), std::move(children));
}

inline Prim withReference(Prim p, std::string assetPath, std::string primPath = {}) {
  p.references.push_back(Reference{std::move(assetPath), std::move(primPath)});
  return p;
}

inline Prim withRelationship(Prim p, std::string name, std::string target) {
  p.relationships.push_back(relationship(std::move(name), std::move(target)));
  return p;
}

inline Layer layer(std::vector<Prim> rootPrims, std::vector<std::string> subLayers = {}) {
  Layer l;
  l.rootPrims = std::move(rootPrims);
  l.subLayers = std::move(subLayers);
  return l;
}

// A unit square in the xy plane as one quad, points (0,0,0) (1,0,0) (1,1,0) (0,1,0).
inline Prim quadMesh(std::string name, std::vector<Attribute> more = {}) {
  std::vector<Attribute> attributes{
      doubles("points", "point3f[]", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}),
      integers("faceVertexCounts", {4}), integers("faceVertexIndices", {0, 1, 2, 3})};
  for (Attribute& a : more) attributes.push_back(std::move(a));
  return def("Mesh", std::move(name), std::move(attributes));
}

}  // namespace tessaria::USD::testing
