// The ten block tables: vine ceilings, fence, bars and wall connections, directional cubes,
// shelves, partial states, conduit models, frame items and frame supports. Shapes and models
// come from the data packages; the connection rules and block families that the game encodes in
// its code are authored below, each with the game rule it stands for.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "block_models.hpp"
#include "generator.hpp"
#include "java/partial_blocks.hpp"

namespace Tessaria::Resources {
namespace {

std::string shortName(const std::string& name) { return name.substr(name.find(':') + 1); }

// ---- Block families of the game's code ----------------------------------------------------

// Blocks that never join fences, panes, bars or walls by a full face (the game's connection
// exceptions): leaves, barrier, pumpkins, melon, shulker boxes.
bool isConnectionException(const std::string& name) {
  const auto n = shortName(name);
  return n.ends_with("_leaves") || n == "barrier" || n == "carved_pumpkin" ||
         n == "jack_o_lantern" || n == "melon" || n == "pumpkin" || n == "shulker_box" ||
         n.ends_with("_shulker_box");
}
bool isFence(const std::string& name) { return name.ends_with("_fence"); }
bool isWoodenFence(const std::string& name) {
  return isFence(name) && name != "minecraft:nether_brick_fence";
}
bool isFenceGate(const std::string& name) { return name.ends_with("_fence_gate"); }
// Panes and bars share one block class that joins its own kind.
bool isBarsLike(const std::string& name) {
  return name == "minecraft:iron_bars" || name.ends_with("glass_pane") ||
         name.ends_with("copper_bars");
}
bool isWall(const std::string& name) { return name.ends_with("_wall"); }
// Blocks above a wall that raise its post (the game's wall-post override tag: torches,
// tripwire, signs, banners, pressure plates).
bool isWallPostOverride(const std::string& name) {
  const auto n = shortName(name);
  if (n == "torch" || n == "soul_torch" || n == "redstone_torch" || n == "copper_torch" ||
      n == "tripwire") {
    return true;
  }
  if (n.ends_with("_hanging_sign")) return false;
  return n.ends_with("_sign") || n.ends_with("_banner") || n.ends_with("_pressure_plate");
}

// A fence gate joins along its wall direction: its facing axis is across the joining side.
bool gateJoins(const StateProperties& gate, Face side) {
  const auto& facing = gate.at("facing");
  const bool gateAlongX = facing == "east" || facing == "west";
  const bool sideAlongZ = side == Face::nz || side == Face::pz;
  return gateAlongX == sideAlongZ;
}

// Horizontal directions in the rules' visiting order, with the fence mask bits.
struct Direction {
  const char* name;
  Face face;           // the side of the connecting block toward the neighbour
  long long fenceBit;  // bit in fence and bars masks
};
constexpr std::array<Direction, 4> directions = {
    {{"north", Face::nz, 4}, {"east", Face::px, 8}, {"south", Face::pz, 1}, {"west", Face::nx, 2}}};

// ---- Keys ---------------------------------------------------------------------------------

// The smallest set of a block's properties (kept in name order) on which a per-state value
// depends: properties are dropped one by one while the value stays determined.
std::vector<std::string> minimalKeys(const JavaBlock& block,
                                     const std::vector<std::string>& signature) {
  std::vector<std::string> keys;
  for (const auto& property : block.properties) keys.push_back(property.name);
  std::sort(keys.begin(), keys.end());
  const auto determined = [&](const std::vector<std::string>& candidate) {
    std::map<std::string, const std::string*> seen;
    for (std::size_t i = 0; i < block.stateCount; ++i) {
      const auto properties = block.propertiesOf(i);
      std::string key;
      for (const auto& k : candidate) {
        key.append(properties.at(k));
        key.push_back(',');
      }
      const auto [it, inserted] = seen.emplace(key, &signature[i]);
      if (!inserted && *it->second != signature[i]) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < keys.size();) {
    auto candidate = keys;
    candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(i));
    if (determined(candidate)) {
      keys = candidate;
    } else {
      ++i;
    }
  }
  return keys;
}

std::string pairKey(const std::vector<std::string>& keys, const StateProperties& properties) {
  std::string out;
  for (const auto& key : keys) {
    if (!out.empty()) out += ',';
    out.append(key);
    out.push_back('=');
    out.append(properties.at(key));
  }
  return out;
}

std::string valuesKey(const std::vector<std::string>& keys, const StateProperties& properties) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ',';
    out += properties.at(keys[i]);
  }
  return out;
}

nlohmann::json defaultsObject(const JavaBlock& block, const std::vector<std::string>& keys) {
  nlohmann::json out = nlohmann::json::object();
  const auto defaults = block.defaults();
  for (const auto& key : keys) out[key] = defaults.at(key);
  return out;
}

nlohmann::json defaultsArray(const JavaBlock& block, const std::vector<std::string>& keys) {
  nlohmann::json out = nlohmann::json::array();
  const auto defaults = block.defaults();
  for (const auto& key : keys) out.push_back(defaults.at(key));
  return out;
}

nlohmann::json propertiesObject(const JavaBlock& block) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& property : block.properties) out[property.name] = property.values;
  return out;
}

// A per-state integer keyed by the block's minimal keys, zero entries left out.
struct MaskEntry {
  std::vector<std::string> keys;
  std::map<std::string, long long> masks;
};
std::optional<MaskEntry> maskEntry(const JavaBlock& block,
                                   const std::function<long long(std::size_t)>& maskOf,
                                   bool valuesForm) {
  std::vector<long long> masks(block.stateCount);
  std::vector<std::string> signature(block.stateCount);
  bool any = false;
  for (std::size_t i = 0; i < block.stateCount; ++i) {
    masks[i] = maskOf(i);
    signature[i] = std::to_string(masks[i]);
    any = any || masks[i] != 0;
  }
  if (!any) return std::nullopt;
  MaskEntry entry;
  entry.keys = minimalKeys(block, signature);
  for (std::size_t i = 0; i < block.stateCount; ++i) {
    if (masks[i] == 0) continue;
    const auto properties = block.propertiesOf(i);
    entry.masks[valuesForm ? valuesKey(entry.keys, properties) : pairKey(entry.keys, properties)] =
        masks[i];
  }
  return entry;
}

const std::vector<Box>& collisionOf(const JavaBlock& block, std::size_t index) {
  static const std::vector<Box> none;
  return block.collision.empty() ? none : block.collision[index];
}

// The shape whose full faces let fences, panes, bars and walls join: the collision shape, except
// for the blocks whose support shape the game sets apart (soul sand and mud support like a full
// block, snow layers by their visible height, leaves not at all).
std::vector<Box> supportOf(const JavaBlock& block, std::size_t index) {
  const auto n = shortName(block.name);
  if (n == "soul_sand" || n == "mud") return {{0, 0, 0, 1, 1, 1}};
  if (n == "snow") {
    const double layers = std::stod(block.propertiesOf(index).at("layers"));
    return {{0, 0, 0, 1, layers * 2 / 16, 1}};
  }
  if (n.ends_with("_leaves")) return {};
  return collisionOf(block, index);
}

// ---- Vine ceilings --------------------------------------------------------------------------

// Vines hang below a block whose collision shape covers its whole bottom face.
nlohmann::json vineCeilings(const JavaRelease& java) {
  nlohmann::json full = nlohmann::json::array();
  nlohmann::json conditional = nlohmann::json::object();
  for (const auto& block : java.blocks) {
    std::vector<std::string> signature(block.stateCount);
    std::size_t count = 0;
    for (std::size_t i = 0; i < block.stateCount; ++i) {
      const bool ceiling = isFaceFull(collisionOf(block, i), Face::ny);
      signature[i].assign(1, ceiling ? '1' : '0');
      count += ceiling;
    }
    if (count == 0) continue;
    if (count == block.stateCount) {
      full.push_back(block.name);
      continue;
    }
    const auto keys = minimalKeys(block, signature);
    std::set<std::string> allowed;
    for (std::size_t i = 0; i < block.stateCount; ++i) {
      if (signature[i] == "1") allowed.insert(valuesKey(keys, block.propertiesOf(i)));
    }
    conditional[block.name] = {
        {"keys", keys}, {"defaults", defaultsArray(block, keys)}, {"allowed", allowed}};
  }
  return {{"full", full}, {"conditional", conditional}};
}

// ---- Fence, bars and wall connections ----------------------------------------------------

// Fence kinds: wooden fences join each other, the nether brick fence only its own kind.
constexpr long long woodenFenceKind = 0;
constexpr long long netherBrickFenceKind = 4;

nlohmann::json fenceConnections(const JavaRelease& java) {
  nlohmann::json sourceKinds = nlohmann::json::object();
  nlohmann::json blocks = nlohmann::json::object();
  for (const auto& block : java.blocks) {
    if (isFence(block.name))
      sourceKinds[block.name] = isWoodenFence(block.name) ? woodenFenceKind : netherBrickFenceKind;
  }
  for (const auto& block : java.blocks) {
    const auto entry = maskEntry(
        block,
        [&](std::size_t i) {
          const auto properties = block.propertiesOf(i);
          long long mask = 0;
          for (const auto& direction : directions) {
            // The neighbour lies in `direction` from the fence; its facing side is the opposite.
            const auto side = opposite(direction.face);
            for (const long long kind : {woodenFenceKind, netherBrickFenceKind}) {
              bool joins = false;
              if (isFence(block.name)) {
                joins =
                    (isWoodenFence(block.name) ? woodenFenceKind : netherBrickFenceKind) == kind;
              } else if (isFenceGate(block.name)) {
                joins = gateJoins(properties, side);
              } else {
                joins = !isConnectionException(block.name) && isFaceFull(supportOf(block, i), side);
              }
              if (joins) mask |= direction.fenceBit << kind;
            }
          }
          return mask;
        },
        false);
    if (!entry) continue;
    blocks[block.name] = {{"defaults", defaultsObject(block, entry->keys)},
                          {"properties", propertiesObject(block)},
                          {"keys", entry->keys},
                          {"masks", entry->masks}};
  }
  return {{"version", tableVersion}, {"sourceKinds", sourceKinds}, {"blocks", blocks}};
}

nlohmann::json barsConnections(const JavaRelease& java) {
  nlohmann::json blocks = nlohmann::json::object();
  for (const auto& block : java.blocks) {
    const auto entry = maskEntry(
        block,
        [&](std::size_t i) {
          long long mask = 0;
          for (const auto& direction : directions) {
            const auto side = opposite(direction.face);
            const bool joins =
                isBarsLike(block.name) || isWall(block.name) ||
                (!isConnectionException(block.name) && isFaceFull(supportOf(block, i), side));
            if (joins) mask |= direction.fenceBit;
          }
          return mask;
        },
        false);
    if (!entry) continue;
    blocks[block.name] = {{"defaults", defaultsObject(block, entry->keys)},
                          {"properties", propertiesObject(block)},
                          {"keys", entry->keys},
                          {"masks", entry->masks}};
  }
  return {{"version", tableVersion}, {"blocks", blocks}};
}

// Wall bits: 0-3 a wall beside joins this block; 4-7 this block above makes that side tall;
// 8 this block above raises the post unless the sides decide; 9 it always raises the post.
nlohmann::json wallConnections(const JavaRelease& java) {
  // Shapes the game tests against the bottom of the block above a wall (block units).
  struct Rect {
    double x1, z1, x2, z2;
  };
  constexpr std::array<Rect, 4> tallTests = {{{7 / 16.0, 0, 9 / 16.0, 9 / 16.0},    // north
                                              {7 / 16.0, 7 / 16.0, 1, 9 / 16.0},    // east
                                              {7 / 16.0, 7 / 16.0, 9 / 16.0, 1},    // south
                                              {0, 7 / 16.0, 9 / 16.0, 9 / 16.0}}};  // west
  constexpr Rect postTest = {7 / 16.0, 7 / 16.0, 9 / 16.0, 9 / 16.0};
  nlohmann::json table = nlohmann::json::object();
  for (const auto& block : java.blocks) {
    const auto entry = maskEntry(
        block,
        [&](std::size_t i) {
          const auto properties = block.propertiesOf(i);
          const auto& boxes = collisionOf(block, i);
          long long mask = 0;
          for (std::size_t d = 0; d < directions.size(); ++d) {
            const auto side = opposite(directions[d].face);
            const bool joins =
                isWall(block.name) || isBarsLike(block.name) ||
                (isFenceGate(block.name) && gateJoins(properties, side)) ||
                (!isConnectionException(block.name) && isFaceFull(supportOf(block, i), side));
            if (joins) mask |= 1LL << d;
            const auto& test = tallTests[d];
            if (bottomCovers(boxes, test.x1, test.z1, test.x2, test.z2)) mask |= 1LL << (d + 4);
          }
          if (isWallPostOverride(block.name) ||
              bottomCovers(boxes, postTest.x1, postTest.z1, postTest.x2, postTest.z2)) {
            mask |= 256;
          }
          if (isWall(block.name) && properties.at("up") == "true") mask |= 512;
          return mask;
        },
        true);
    if (!entry) continue;
    table[block.name] = {{"keys", entry->keys},
                         {"defaults", defaultsArray(block, entry->keys)},
                         {"masks", entry->masks}};
  }
  return table;
}

// ---- Directional cubes ----------------------------------------------------------------------

// The axis a face is perpendicular to (0 x, 1 y, 2 z) and whether it faces the positive way; the
// faces are declared nx, px, ny, py, nz, pz.
int faceAxis(Face face) { return static_cast<int>(face) / 2; }
bool facePointsPositive(Face face) { return static_cast<int>(face) % 2 == 1; }

// The planar mapping t = a*x + b*y + c*z + d through three corners of a face.
std::array<double, 4> planeThrough(const Quad& quad, int coordinate) {
  const int axis = faceAxis(quad.direction);
  const int first = axis == 0 ? 1 : 0;
  const int second = axis == 2 ? 1 : 2;
  const auto& p = quad.vertices;
  const double m[3][3] = {{p[0][first], p[0][second], 1},
                          {p[1][first], p[1][second], 1},
                          {p[2][first], p[2][second], 1}};
  const double t[3] = {p[0][coordinate], p[1][coordinate], p[2][coordinate]};
  const auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double whole = det(m);
  if (std::abs(whole) < 1e-12) throw GeneratorError("degenerate cube face");
  std::array<double, 3> solution{};
  for (int column = 0; column < 3; ++column) {
    double replaced[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) replaced[r][c] = c == column ? t[r] : m[r][c];
    }
    solution[column] = det(replaced) / whole;
  }
  std::array<double, 4> plane = {0, 0, 0, roundCoordinate(solution[2])};
  plane[first] = roundCoordinate(solution[0]);
  plane[second] = roundCoordinate(solution[1]);
  return plane;
}

bool isFullCubeFace(const Quad& quad) {
  const int axis = faceAxis(quad.direction);
  const double plane = facePointsPositive(quad.direction) ? 1 : 0;
  std::array<std::set<double>, 3> seen;
  for (const auto& vertex : quad.vertices) {
    for (int c = 0; c < 3; ++c) seen[c].insert(vertex[c]);
  }
  for (int c = 0; c < 3; ++c) {
    const std::set<double> expected = c == axis ? std::set<double>{plane} : std::set<double>{0, 1};
    if (seen[c] != expected) return false;
  }
  return true;
}

// The six faces of a full cube model. Overlay faces drawn over a side (the grass block's tinted
// side overlay) are left out: the first face of each side is the block's own.
std::optional<nlohmann::json> cubeFaces(const std::vector<Quad>& quads) {
  nlohmann::json faces = nlohmann::json::object();
  for (const auto& quad : quads) {
    if (!isFullCubeFace(quad)) return std::nullopt;
    if (faces.contains(faceName(quad.direction))) continue;
    faces[faceName(quad.direction)] = {
        {"texture", quad.texture}, {"u", planeThrough(quad, 3)}, {"v", planeThrough(quad, 4)}};
  }
  if (faces.size() != 6) return std::nullopt;
  return faces;
}

nlohmann::json directionalCubes(const JavaRelease& java, const ModelBaker& baker) {
  nlohmann::json blocks = nlohmann::json::object();
  for (const auto& block : java.blocks) {
    if (block.properties.empty()) continue;
    std::vector<nlohmann::json> faces(block.stateCount);
    std::vector<std::string> signature(block.stateCount);
    bool cube = true;
    for (std::size_t i = 0; i < block.stateCount && cube; ++i) {
      const auto quads = baker.bake(block.name, block.propertiesOf(i));
      const auto mapped = quads ? cubeFaces(*quads) : std::nullopt;
      if (!mapped) {
        cube = false;
        break;
      }
      faces[i] = *mapped;
      signature[i] = mapped->dump();
    }
    if (!cube || std::all_of(signature.begin(), signature.end(),
                             [&](const std::string& s) { return s == signature[0]; })) {
      continue;
    }
    const auto keys = minimalKeys(block, signature);
    nlohmann::json states = nlohmann::json::object();
    for (std::size_t i = 0; i < block.stateCount; ++i)
      states[pairKey(keys, block.propertiesOf(i))] = faces[i];
    blocks[block.name] = {
        {"defaults", defaultsObject(block, keys)}, {"keys", keys}, {"states", states}};
  }
  return {{"version", tableVersion}, {"blocks", blocks}};
}

// ---- Shelves and partial states ------------------------------------------------------------

struct FaceList {
  std::vector<Quad> faces;
  std::map<Quad, long long> index;
  long long add(const Quad& quad) {
    const auto [it, inserted] = index.emplace(quad, static_cast<long long>(faces.size()));
    if (inserted) faces.push_back(quad);
    return it->second;
  }
  nlohmann::json json() const {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& face : faces) out.push_back(quadJSON(face));
    return out;
  }
};

// Entries of blocks drawn from face lists: keys, defaults and the face positions per state.
// States whose faces the predicate does not accept when empty are left out.
std::optional<nlohmann::json> faceEntry(
    const JavaBlock& block, const ModelBaker& baker, FaceList& list,
    const std::function<bool(const std::string&)>& emptyAllowed) {
  std::vector<std::vector<long long>> indices(block.stateCount);
  std::vector<std::string> signature(block.stateCount);
  for (std::size_t i = 0; i < block.stateCount; ++i) {
    const auto quads = baker.bake(block.name, block.propertiesOf(i));
    if (!quads) return std::nullopt;
    for (const auto& quad : *quads) indices[i].push_back(list.add(quad));
    signature[i] = nlohmann::json(indices[i]).dump();
  }
  const auto keys = minimalKeys(block, signature);
  nlohmann::json states = nlohmann::json::object();
  for (std::size_t i = 0; i < block.stateCount; ++i) {
    const auto key = pairKey(keys, block.propertiesOf(i));
    if (indices[i].empty() && !emptyAllowed(key)) continue;
    states[key] = indices[i];
  }
  return nlohmann::json{
      {"keys", keys}, {"defaults", defaultsObject(block, keys)}, {"states", states}};
}

nlohmann::json shelves(const JavaRelease& java, const ModelBaker& baker) {
  FaceList list;
  nlohmann::json blocks = nlohmann::json::object();
  for (const auto& block : java.blocks) {
    if (!block.name.ends_with("_shelf")) continue;
    if (auto entry = faceEntry(block, baker, list, [](const std::string&) { return false; })) {
      blocks[block.name] = *entry;
    }
  }
  return {{"version", tableVersion}, {"faces", list.json()}, {"blocks", blocks}};
}

// Partial blocks drawn from the partial-state table: stairs, slabs and walls (the brick-shape
// blocks through the brick entries), cauldrons, the pitcher crop, a few low blocks, the anvils,
// cocoa pods and end rods, whose faces take their own corners of their textures, the crops (four
// sheets each seen from both sides, or the crossed sheets of the torchflower crop), the sculk
// sensors with their tendrils, the cactus with its sides set in, the heavy core, the dried ghast
// with its tentacles, the mangrove roots as their see-through cube, and the blocks with a shell
// around an inner part (honey and slime blocks, the beacon, the vault and the trial spawner).
bool isPartialBlock(const std::string& name) {
  static const std::set<std::string> others = {"minecraft:cauldron",
                                               "minecraft:water_cauldron",
                                               "minecraft:lava_cauldron",
                                               "minecraft:powder_snow_cauldron",
                                               "minecraft:pitcher_crop",
                                               "minecraft:snow",
                                               "minecraft:farmland",
                                               "minecraft:dirt_path",
                                               "minecraft:composter",
                                               "minecraft:stonecutter",
                                               "minecraft:enchanting_table",
                                               "minecraft:end_portal_frame",
                                               "minecraft:anvil",
                                               "minecraft:chipped_anvil",
                                               "minecraft:damaged_anvil",
                                               "minecraft:cocoa",
                                               "minecraft:end_rod",
                                               "minecraft:wheat",
                                               "minecraft:carrots",
                                               "minecraft:potatoes",
                                               "minecraft:beetroots",
                                               "minecraft:nether_wart",
                                               "minecraft:torchflower_crop",
                                               "minecraft:sculk_sensor",
                                               "minecraft:calibrated_sculk_sensor",
                                               "minecraft:cactus",
                                               "minecraft:heavy_core",
                                               "minecraft:dried_ghast",
                                               "minecraft:mangrove_roots",
                                               "minecraft:honey_block",
                                               "minecraft:slime_block",
                                               "minecraft:beacon",
                                               "minecraft:vault",
                                               "minecraft:trial_spawner"};
  if (others.count(name)) return true;
  // The brick-shape blocks take the brick entries' geometry and need no entries of their own.
  if (TessariaBrickShapes::variants().contains(name)) return false;
  return name.ends_with("_stairs") || name.ends_with("_slab") || name.ends_with("_wall");
}

nlohmann::json partialStates(const JavaRelease& java, const ModelBaker& baker) {
  FaceList list;
  nlohmann::json blocks = nlohmann::json::object();
  for (const auto& block : java.blocks) {
    if (!isPartialBlock(block.name)) continue;
    const auto emptyAllowed = [&](const std::string& key) {
      if (block.name == "minecraft:pitcher_crop") {
        return key == "age=0,half=upper" || key == "age=1,half=upper" || key == "age=2,half=upper";
      }
      return block.name.ends_with("_wall") &&
             key == "east=none,north=none,south=none,up=false,west=none";
    };
    if (auto entry = faceEntry(block, baker, list, emptyAllowed)) blocks[block.name] = *entry;
  }
  return {{"version", tableVersion}, {"faces", list.json()}, {"blocks", blocks}};
}

// ---- Conduit, frame items, frame supports -------------------------------------------------

// The conduit is drawn by the game's entity renderer, which the model data does not hold; these
// stand-in models follow its parts: the closed shell, the larger cage of an active conduit, and
// the cage glowing when the conduit is fully open.
nlohmann::json conduitModels() {
  const auto cube = [](double low, double high, bool emissive) {
    nlohmann::json faces = nlohmann::json::array();
    for (const auto face : allFaces) {
      Quad quad;
      quad.direction = face;
      quad.texture = "conduit";
      quad.emissive = emissive;
      const double a = low / 16;
      const double b = high / 16;
      std::array<std::array<double, 3>, 4> p{};
      switch (face) {
        case Face::ny:
          p = {{{a, a, b}, {a, a, a}, {b, a, a}, {b, a, b}}};
          break;
        case Face::py:
          p = {{{a, b, a}, {a, b, b}, {b, b, b}, {b, b, a}}};
          break;
        case Face::nz:
          p = {{{b, b, a}, {b, a, a}, {a, a, a}, {a, b, a}}};
          break;
        case Face::pz:
          p = {{{a, b, b}, {a, a, b}, {b, a, b}, {b, b, b}}};
          break;
        case Face::nx:
          p = {{{a, b, a}, {a, a, a}, {a, a, b}, {a, b, b}}};
          break;
        case Face::px:
          p = {{{b, b, b}, {b, a, b}, {b, a, a}, {b, b, a}}};
          break;
      }
      constexpr std::array<std::array<double, 2>, 4> uv = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
      for (int i = 0; i < 4; ++i) {
        quad.vertices[i] = {roundCoordinate(p[i][0]), roundCoordinate(p[i][1]),
                            roundCoordinate(p[i][2]), uv[i][0], uv[i][1]};
      }
      faces.push_back(quadJSON(quad));
    }
    return faces;
  };
  return {{"inactive", cube(5, 11, false)},
          {"active", cube(4, 12, false)},
          {"open", cube(4, 12, true)}};
}

// Frame items: every item of the release gets the sprite cell of its texture (items that share
// a texture share a cell); block items whose block has a cube-like model are drawn as models.
nlohmann::json frameItems(const Sources& sources, const ModelBaker& baker) {
  std::map<std::string, std::string> textureOf;
  for (const auto& entry : sources.itemTextures) {
    if (entry.contains("name") && entry.contains("texture") && entry.at("texture").is_string()) {
      textureOf[entry.at("name").get<std::string>()] = entry.at("texture").get<std::string>();
    }
  }
  std::map<std::string, std::string> cellTexture;
  nlohmann::json models = nlohmann::json::array();
  for (const auto& item : sources.items) {
    const auto name = item.at("name").get<std::string>();
    if (name == "air") continue;
    const auto id = "minecraft:" + name;
    const auto texture =
        textureOf.count(name) ? textureOf.at(name) : std::string("minecraft:item/" + name);
    cellTexture[id] = texture;
    const auto* block = sources.java.find(id);
    if (block && texture.find("block") != std::string::npos) {
      const auto quads = baker.bake(block->name, block->defaults());
      if (quads && cubeFaces(*quads)) models.push_back(id);
    }
  }
  std::map<std::string, long long> cells;
  for (const auto& [id, texture] : cellTexture) cells.emplace(texture, 0);
  long long next = 0;
  for (auto& [texture, index] : cells) index = next++;
  nlohmann::json sprites = nlohmann::json::object();
  for (const auto& [id, texture] : cellTexture) sprites[id] = cells.at(texture);
  constexpr long long columns = 32;
  return {{"columns", columns},
          {"rows", (next + columns - 1) / columns},
          {"sprites", sprites},
          {"models", models}};
}

// Item frames hang on blocks the game counts as solid (a collision shape whose bounds average
// at least 0.7291666 blocks a side, or which is a block tall). A frame on a wall also hangs on
// repeaters and comparators; the wall tag of the data pack adds those two.
nlohmann::json frameSupports(const JavaRelease& java) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& block : java.blocks) {
    const auto& boxes = collisionOf(block, block.defaultIndex);
    bool solid = false;
    if (!boxes.empty()) {
      Box bounds = boxes.front();
      for (const auto& box : boxes) {
        bounds = {std::min(bounds.x1, box.x1), std::min(bounds.y1, box.y1),
                  std::min(bounds.z1, box.z1), std::max(bounds.x2, box.x2),
                  std::max(bounds.y2, box.y2), std::max(bounds.z2, box.z2)};
      }
      const double size =
          ((bounds.x2 - bounds.x1) + (bounds.y2 - bounds.y1) + (bounds.z2 - bounds.z1)) / 3;
      solid = solid || size >= 0.7291666666666666 || bounds.y2 - bounds.y1 >= 1.0;
    }
    if (solid) out.push_back(block.name);
  }
  return out;
}

}  // namespace

std::vector<GeneratedFile> generateBlockTables(const Sources& sources) {
  const ModelBaker baker(sources.models, sources.blockStates);
  const auto& java = sources.java;
  const auto cubes = directionalCubes(java, baker);
  const auto shelfTable = shelves(java, baker);
  const auto partial = partialStates(java, baker);
  const auto conduits = conduitModels();
  std::vector<GeneratedFile> out;
  out.push_back({"java_vine_ceilings_26_3.json", dumpJSON(vineCeilings(java))});
  out.push_back({"java_fence_connections_26_3.json", dumpJSON(fenceConnections(java))});
  out.push_back({"java_bars_connections_26_3.json", dumpJSON(barsConnections(java))});
  out.push_back({"java_wall_connections_26_3.json", dumpJSON(wallConnections(java))});
  out.push_back({"java_directional_cubes_26_3.json", dumpJSON(cubes)});
  out.push_back({"java_shelves_26_3.json", dumpJSON(shelfTable)});
  out.push_back({"java_partial_states_26_3.json", dumpJSON(partial)});
  out.push_back({"tessaria_conduit_models.json", dumpJSON(conduits)});
  out.push_back({"tessaria_frame_items.json", dumpJSON(frameItems(sources, baker))});
  out.push_back({"java_frame_supports_26_3.json", dumpJSON(frameSupports(java))});
  return out;
}

}  // namespace Tessaria::Resources
