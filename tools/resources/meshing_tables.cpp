// The tables of the meshing core: the fence and gate geometry baked from the game's models
// ("java_fence_geometry_26_3"), the solid boxes of every waterloggable block from its collision
// shapes ("waterlogged_shapes_26_3"), and the blocks that stop fluid flow
// ("java_fluid_flow_26_3").
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "block_models.hpp"
#include "generator.hpp"
#include "meshing/core/fence_geometry.hpp"
#include "meshing/core/preview_block_tables.hpp"

namespace Tessaria::Resources {
namespace {

using nlohmann::json;

// ---- Fence geometry -------------------------------------------------------------------------

// The model key the baker looks models up by: the name after its namespace and folders.
std::string modelKey(const std::string& reference) {
  const std::size_t colon = reference.rfind(':');
  std::string name = colon == std::string::npos ? reference : reference.substr(colon + 1);
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The elements a model draws: its own, else its nearest parent's.
const json* elementsOf(const json& models, std::string name) {
  for (int depth = 0; depth < 16 && !name.empty(); ++depth) {
    const auto found = models.find(name);
    if (found == models.end()) return nullptr;
    if (found->contains("elements")) return &found->at("elements");
    name = found->contains("parent") ? modelKey(found->at("parent").get<std::string>()) : "";
  }
  return nullptr;
}

// The model a placement ("apply") names; the baker takes the first of a list.
json& appliedModel(json& apply) { return (apply.is_array() ? apply.at(0) : apply).at("model"); }

// Bakes one state of a fence or gate element by element: every element of every model the
// blockstate uses becomes a model of its own ("<model>#<k>", the original as its parent for the
// textures), so that the baker draws one element at a time with its placement's rotation.
class ElementBaker {
 public:
  ElementBaker(const Sources& sources, const std::string& block)
      : models_(sources.models), definition_(sources.blockStates.at(block)) {
    const auto addModels = [&](json& apply) {
      const std::string key = modelKey(appliedModel(apply).get<std::string>());
      const json* elements = elementsOf(sources.models, key);
      const std::size_t count = elements != nullptr ? elements->size() : 0;
      elementCounts_[key] = count;
      for (std::size_t k = 0; k < count; ++k) {
        models_[key + "#" + std::to_string(k)] = {{"parent", key},
                                                  {"elements", json::array({elements->at(k)})}};
      }
    };
    if (definition_.contains("multipart")) {
      for (auto& part : definition_.at("multipart")) addModels(part.at("apply"));
    } else {
      for (auto& [key, apply] : definition_.at("variants").items()) addModels(apply);
    }
  }

  // The quads of the state, one list per element, in the baker's order.
  std::vector<std::vector<Quad>> bake(const StateProperties& state) const {
    std::vector<std::vector<Quad>> elements;
    const std::size_t most =
        std::max_element(elementCounts_.begin(), elementCounts_.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; })
            ->second;
    const auto bakeWith = [&](const json& definition) {
      const json states = {{"tessaria_element", definition}};
      const ModelBaker baker(models_, states);
      return baker.bake("minecraft:tessaria_element", state).value_or(std::vector<Quad>{});
    };
    const auto onlyElement = [&](json apply, std::size_t k) {
      json& model = appliedModel(apply);
      const std::string key = modelKey(model.get<std::string>());
      model = k < elementCounts_.at(key) ? key + "#" + std::to_string(k) : "tessaria:none";
      return apply;
    };
    if (definition_.contains("multipart")) {
      for (const auto& part : definition_.at("multipart")) {
        for (std::size_t k = 0; k < most; ++k) {
          json single = part;
          single["apply"] = onlyElement(part.at("apply"), k);
          auto quads = bakeWith({{"multipart", json::array({single})}});
          if (!quads.empty()) elements.push_back(std::move(quads));
        }
      }
      return elements;
    }
    for (std::size_t k = 0; k < most; ++k) {
      json variants = json::object();
      for (const auto& [key, apply] : definition_.at("variants").items()) {
        variants[key] = onlyElement(apply, k);
      }
      auto quads = bakeWith({{"variants", variants}});
      if (!quads.empty()) elements.push_back(std::move(quads));
    }
    return elements;
  }

 private:
  json models_;
  json definition_;
  std::map<std::string, std::size_t> elementCounts_;
};

int axisOf(Face face) { return static_cast<int>(face) / 2; }

// One element's quads as table quads: the end grain lies across the element's longest side (y on
// ties with it, else z when x is shorter, else x). Texture coordinates are in pixels with v
// counted upward, as the meshes carry them: the block texture's from the model, the timber
// texture's measured from the element's corner, v along the grain on the side faces.
std::vector<json> timberQuads(const std::vector<Quad>& quads) {
  std::array<double, 3> lo{1e9, 1e9, 1e9};
  std::array<double, 3> hi{-1e9, -1e9, -1e9};
  for (const Quad& quad : quads) {
    for (const auto& vertex : quad.vertices) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], vertex[a]);
        hi[a] = std::max(hi[a], vertex[a]);
      }
    }
  }
  const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  const int endAxis = dy >= dx && dy >= dz ? 1 : dx < dz ? 2 : 0;
  std::vector<json> out;
  for (const Quad& quad : quads) {
    const int axis = axisOf(quad.direction);
    const bool end = axis == endAxis;
    const int first = end ? (axis == 0 ? 1 : 0) : 3 - axis - endAxis;
    const int second = end ? (axis == 2 ? 1 : 2) : endAxis;
    json pixels = json::array();
    for (const auto& vertex : quad.vertices) {
      for (int a = 0; a < 3; ++a) pixels.push_back(roundCoordinate(vertex[a] * 16));
      pixels.push_back(roundCoordinate(vertex[3] * 16));
      pixels.push_back(roundCoordinate((1 - vertex[4]) * 16));
      pixels.push_back(roundCoordinate((vertex[first] - lo[first]) * 16));
      pixels.push_back(roundCoordinate((vertex[second] - lo[second]) * 16));
    }
    out.push_back({{"face", faceName(quad.direction)}, {"end", end}, {"pixels", pixels}});
  }
  return out;
}

json fenceGeometry(const Sources& sources) {
  json quads = json::array();
  std::map<std::string, std::size_t> positions;
  const auto positionOf = [&](const json& quad) {
    const auto [found, inserted] = positions.try_emplace(quad.dump(), quads.size());
    if (inserted) quads.push_back(quad);
    return found->second;
  };
  json variants = json::object();
  const std::array<std::string, 2> woods{"bamboo", "oak"};
  for (const std::string& wood : woods) {
    const ElementBaker fence(sources, wood + "_fence");
    json& fenceVariants = variants[wood + "_fence"] = json::object();
    for (int mask = 0; mask < 16; ++mask) {
      const StateProperties state{{"north", mask & 1 ? "true" : "false"},
                                  {"east", mask & 2 ? "true" : "false"},
                                  {"south", mask & 4 ? "true" : "false"},
                                  {"west", mask & 8 ? "true" : "false"},
                                  {"waterlogged", "false"}};
      json list = json::array();
      for (const auto& element : fence.bake(state)) {
        for (const json& quad : timberQuads(element)) list.push_back(positionOf(quad));
      }
      fenceVariants[std::to_string(mask)] = list;
    }
    const ElementBaker gate(sources, wood + "_fence_gate");
    json& gateVariants = variants[wood + "_fence_gate"] = json::object();
    for (const char* facing : {"east", "north", "south", "west"}) {
      for (const bool inWall : {false, true}) {
        for (const bool open : {false, true}) {
          StateProperties properties{{"facing", facing},
                                     {"in_wall", inWall ? "true" : "false"},
                                     {"open", open ? "true" : "false"},
                                     {"powered", "false"}};
          json list = json::array();
          for (const auto& element : gate.bake(properties)) {
            // A solid piece leads with its bottom quad and then its top quad, which the water
            // preview reads as one box.
            std::vector<json> pieces = timberQuads(element);
            std::stable_partition(pieces.begin(), pieces.end(),
                                  [](const json& quad) { return quad.at("face") == "ny"; });
            std::stable_partition(pieces.begin() + 1, pieces.end(),
                                  [](const json& quad) { return quad.at("face") == "py"; });
            for (const json& quad : pieces) list.push_back(positionOf(quad));
          }
          gateVariants[TessariaBlockMesh::fenceGateVariantKey(properties)] = list;
        }
      }
    }
  }
  return {{"version", tableVersion}, {"quads", quads}, {"variants", variants}};
}

// ---- Waterlogged shapes ---------------------------------------------------------------------

// The collision boxes of a state in sixteenths, cut to the cell: water fills only its own cell,
// so the parts of fences and walls that reach above it (to 24) do not count.
json boxesJson(const JavaBlock& block, std::size_t index) {
  json boxes = json::array();
  if (block.collision.empty()) return boxes;
  const auto inCell = [](double value) {
    return roundCoordinate(std::clamp(value, 0.0, 1.0) * 16);
  };
  for (const Box& box : block.collision[index]) {
    const std::array<double, 6> cut{inCell(box.x1), inCell(box.y1), inCell(box.z1),
                                    inCell(box.x2), inCell(box.y2), inCell(box.z2)};
    if (cut[0] >= cut[3] || cut[1] >= cut[4] || cut[2] >= cut[5]) continue;
    boxes.push_back(cut);
  }
  return boxes;
}

// The shape of a waterloggable block: the properties its collision shape depends on (waterlogged
// never counts), in ascending order, and the boxes of each combination of them.
json shapeOf(const JavaBlock& block) {
  std::vector<std::string> keys;
  for (const auto& property : block.properties) {
    if (property.name != "waterlogged") keys.push_back(property.name);
  }
  std::sort(keys.begin(), keys.end());
  const auto boxesOf = [&](std::size_t index) { return boxesJson(block, index).dump(); };
  // A key matters when two states that differ in it alone have different boxes.
  std::vector<std::string> relevant;
  for (const std::string& key : keys) {
    bool matters = false;
    for (std::size_t i = 0; i < block.stateCount && !matters; ++i) {
      const StateProperties state = block.propertiesOf(i);
      for (const auto& property : block.properties) {
        if (property.name != key) continue;
        for (const std::string& value : property.values) {
          StateProperties other = state;
          other[key] = value;
          matters = matters || boxesOf(block.indexOf(other)) != boxesOf(i);
        }
      }
    }
    if (matters) relevant.push_back(key);
  }
  json states = json::object();
  for (std::size_t i = 0; i < block.stateCount; ++i) {
    const StateProperties state = block.propertiesOf(i);
    if (state.contains("waterlogged") && state.at("waterlogged") != "false") continue;
    std::string variant;
    for (const std::string& key : relevant) {
      variant += (variant.empty() ? "" : ",") + key + "=" + state.at(key);
    }
    states[variant] = boxesJson(block, i);
  }
  return {{"keys", relevant}, {"states", states}};
}

json waterloggedShapes(const JavaRelease& java) {
  // Blocks with the same shape form one family; families in the order of their first block.
  std::map<std::string, std::vector<std::string>> blocksByShape;
  for (const auto& block : java.blocks) {
    const bool waterloggable =
        std::any_of(block.properties.begin(), block.properties.end(),
                    [](const JavaProperty& property) { return property.name == "waterlogged"; });
    if (waterloggable) blocksByShape[shapeOf(block).dump()].push_back(block.name);
  }
  std::vector<std::pair<std::vector<std::string>, json>> families;
  for (auto& [shape, blocks] : blocksByShape) {
    std::sort(blocks.begin(), blocks.end());
    families.emplace_back(blocks, json::parse(shape));
  }
  std::sort(families.begin(), families.end(),
            [](const auto& a, const auto& b) { return a.first.front() < b.first.front(); });
  json out = json::array();
  for (const auto& [blocks, shape] : families)
    out.push_back({{"blocks", blocks}, {"shape", shape}});
  return out;
}

// ---- Fluid flow -----------------------------------------------------------------------------

// The blocks the game's fluid rule names as closed to flowing water and lava, besides the blocks
// that stop it by their collision shape: doors, standing and wall signs (the signs tag, which
// holds no hanging signs), ladders, sugar cane, bubble columns, the portals and structure voids.
json fluidFlowBlockers(const JavaRelease& java) {
  const std::set<std::string> named{"minecraft:ladder",        "minecraft:sugar_cane",
                                    "minecraft:bubble_column", "minecraft:nether_portal",
                                    "minecraft:end_portal",    "minecraft:end_gateway",
                                    "minecraft:structure_void"};
  std::set<std::string> blockers;
  for (const auto& block : java.blocks) {
    const std::string& name = block.name;
    const bool sign = name.ends_with("_sign") && !name.ends_with("_hanging_sign");
    if (name.ends_with("_door") || sign || named.contains(name)) blockers.insert(name);
  }
  return json(blockers);
}

}  // namespace

std::vector<GeneratedFile> generateMeshingTables(const Sources& sources) {
  return {
      {std::string(TessariaBlockMesh::PreviewTimberGeometry::resourceName) + ".json",
       dumpJSON(fenceGeometry(sources))},
      {std::string(Meshing::WaterloggedShape::resourceName) + ".json",
       dumpJSON(waterloggedShapes(sources.java))},
      {std::string(Meshing::FluidFlowBlockers::resourceName) + ".json",
       dumpJSON(fluidFlowBlockers(sources.java))},
  };
}

std::vector<std::pair<std::string, std::function<void(const std::string&)>>> meshingTableChecks() {
  return {
      {std::string(TessariaBlockMesh::PreviewTimberGeometry::resourceName),
       [](const std::string& bytes) {
         static_cast<void>(TessariaBlockMesh::PreviewTimberGeometry::fromBytes(bytes));
       }},
      {std::string(Meshing::WaterloggedShape::resourceName),
       [](const std::string& bytes) {
         static_cast<void>(BlockTable<Meshing::WaterloggedShape>::fromBytes(bytes));
       }},
      {std::string(Meshing::FluidFlowBlockers::resourceName),
       [](const std::string& bytes) {
         static_cast<void>(BlockTable<Meshing::FluidFlowBlockers>::fromBytes(bytes));
       }},
  };
}

}  // namespace Tessaria::Resources
