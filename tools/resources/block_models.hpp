// Bakes the game's block models into quads: blockstate variants and multipart cases, model
// parents and texture variables, element and variant rotations, and texture locking.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "java_blocks.hpp"

namespace Tessaria::Resources {

struct Quad {
  Face direction = Face::py;
  std::string texture;  // texture name without "block/", e.g. "oak_planks"
  std::optional<long long> tintIndex;
  bool emissive = false;
  std::array<std::array<double, 5>, 4> vertices{};  // x, y, z, u, v in block units and 0..1

  bool operator==(const Quad&) const = default;
  bool operator<(const Quad& other) const;
};

class ModelBaker {
 public:
  ModelBaker(const nlohmann::json& models, const nlohmann::json& blockStates);

  // The quads of one state of a block (namespaced name); nothing when the block has no
  // blockstate definition.
  std::optional<std::vector<Quad>> bake(const std::string& block,
                                        const StateProperties& state) const;

  // The quads of one model (for instance "conduit"), unrotated.
  std::vector<Quad> bakeModel(const std::string& model) const;

 private:
  struct Placement {
    std::string model;
    int x = 0;
    int y = 0;
    bool uvlock = false;
  };
  void bakePlacement(const Placement& placement, std::vector<Quad>& out) const;

  const nlohmann::json& models_;
  const nlohmann::json& blockStates_;
};

nlohmann::json quadJSON(const Quad& quad);

}  // namespace Tessaria::Resources
