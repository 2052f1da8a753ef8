/*
 * Turns block state definitions and block models, both held as JSON, into flat lists of textured
 * quads. A bake picks the placements whose conditions fit the given state, and each placement then
 * has its model's parent chain resolved and its element faces appended to one shared output list.
 * Corners start in the model's 0..16 units, are turned by the element and then by the placement,
 * and end up divided by 16. The baker's methods are const and only read the two JSON documents, so
 * bakes may run in any order. Quads can be ordered and written back out as JSON.
 */
#include "block_models.hpp"

#include <cmath>
#include <numbers>
#include <tuple>

namespace Tessaria::Resources {
namespace {

// The prefixes come off in this order, each at most once: "minecraft:block/stone" becomes
// "block/stone", then "stone". Model lookups and texture results both go through here, so the keys
// of the model table have to be in this short form.
std::string stripPrefix(std::string name) {
  for (const char* prefix : {"minecraft:", "block/", "blocks/"}) {
    const std::string p(prefix);
    if (name.rfind(p, 0) == 0) name = name.substr(p.size());
  }
  return name;
}

// An "OR" or "AND" list decides alone, and other keys beside it are not read. An empty "OR" list
// fails and an empty "AND" list holds. Without either, every listed property must match, and one
// that the state lacks fails the condition.
bool matchesCondition(const nlohmann::json& when, const StateProperties& state) {
  if (when.contains("OR")) {
    for (const auto& option : when.at("OR")) {
      if (matchesCondition(option, state)) return true;
    }
    return false;
  }
  if (when.contains("AND")) {
    for (const auto& option : when.at("AND")) {
      if (!matchesCondition(option, state)) return false;
    }
    return true;
  }
  for (const auto& [key, expected] : when.items()) {
    const auto it = state.find(key);
    if (it == state.end()) return false;
    // Conditions may hold JSON booleans or numbers while state values are text, so true is
    // compared as "true".
    const auto text = expected.is_string() ? expected.get<std::string>() : expected.dump();
    bool any = false;
    std::size_t start = 0;
    // The expected text is a list of alternatives split at bars: "side|up" accepts either value.
    // The bound is inclusive so that an empty text, or an empty part after a last bar, is still
    // compared once.
    while (start <= text.size()) {
      const auto bar = text.find('|', start);
      const auto option =
          text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      any = any || option == it->second;
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (!any) return false;
  }
  return true;
}

// Tests a key such as "facing=east,half=top" pair by pair. Properties of the state that the key
// leaves out don't matter, which is why the empty key fits every state.
bool matchesVariantKey(const std::string& key, const StateProperties& state) {
  if (key.empty()) return true;
  std::size_t start = 0;
  while (start < key.size()) {
    const auto comma = key.find(',', start);
    const auto pair =
        key.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto equals = pair.find('=');
    const auto it = state.find(pair.substr(0, equals));
    if (it == state.end() || it->second != pair.substr(equals + 1)) return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

using Vec = std::array<double, 3>;

// Turns p by the right-hand rule around axis 0, 1 or 2 (x, y, z) through origin. With rescale, the
// two coordinates across the axis are stretched by 1/cos, about 1.414 at 45 degrees; the threshold
// avoids dividing by a cosine that is practically zero, as at 90 degrees.
Vec rotateAbout(Vec p, int axis, double degrees, const Vec& origin, bool rescale) {
  const double radians = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  const double scale = rescale && std::abs(c) > 1e-9 ? 1.0 / c : 1.0;
  for (int i = 0; i < 3; ++i) p[i] -= origin[i];
  // Both new coordinates need both old ones, so the results go to a copy, which also keeps the
  // coordinate along the axis.
  Vec q = p;
  if (axis == 0) {
    q[1] = p[1] * c - p[2] * s;
    q[2] = p[1] * s + p[2] * c;
    q[1] *= scale;
    q[2] *= scale;
  } else if (axis == 1) {
    q[0] = p[0] * c + p[2] * s;
    q[2] = -p[0] * s + p[2] * c;
    q[0] *= scale;
    q[2] *= scale;
  } else {
    q[0] = p[0] * c - p[1] * s;
    q[1] = p[0] * s + p[1] * c;
    q[0] *= scale;
    q[1] *= scale;
  }
  for (int i = 0; i < 3; ++i) q[i] += origin[i];
  return q;
}

Face faceOf(const std::string& name) {
  if (name == "down") return Face::ny;
  if (name == "up") return Face::py;
  if (name == "north") return Face::nz;
  if (name == "south") return Face::pz;
  if (name == "west") return Face::nx;
  // "east" and any name not listed above end here.
  return Face::px;
}

// Corner positions of a face in the order the game bakes them (0..16 units).
std::array<Vec, 4> corners(Face face, const Vec& a, const Vec& b) {
  // The corners run counter-clockwise seen from outside the box. directionOf relies on this
  // winding for the sign of its normal, and the uv assignment in bakePlacement relies on which
  // corner comes first.
  switch (face) {
    case Face::ny:
      return {{{a[0], a[1], b[2]}, {a[0], a[1], a[2]}, {b[0], a[1], a[2]}, {b[0], a[1], b[2]}}};
    case Face::py:
      return {{{a[0], b[1], a[2]}, {a[0], b[1], b[2]}, {b[0], b[1], b[2]}, {b[0], b[1], a[2]}}};
    case Face::nz:
      return {{{b[0], b[1], a[2]}, {b[0], a[1], a[2]}, {a[0], a[1], a[2]}, {a[0], b[1], a[2]}}};
    case Face::pz:
      return {{{a[0], b[1], b[2]}, {a[0], a[1], b[2]}, {b[0], a[1], b[2]}, {b[0], b[1], b[2]}}};
    case Face::nx:
      return {{{a[0], b[1], a[2]}, {a[0], a[1], a[2]}, {a[0], a[1], b[2]}, {a[0], b[1], b[2]}}};
    case Face::px:
      return {{{b[0], b[1], b[2]}, {b[0], a[1], b[2]}, {b[0], a[1], a[2]}, {b[0], b[1], a[2]}}};
  }
  return {};
}

// The texture coordinates a face gets from its position when it has no explicit uv, and
// again after a locked-texture rotation (0..16 units).
std::array<double, 2> projectedUv(Face face, const Vec& p) {
  switch (face) {
    case Face::ny:
      return {p[0], 16 - p[2]};
    case Face::py:
      return {p[0], p[2]};
    case Face::nz:
      return {16 - p[0], 16 - p[1]};
    case Face::pz:
      return {p[0], 16 - p[1]};
    case Face::nx:
      return {p[2], 16 - p[1]};
    case Face::px:
      return {16 - p[2], 16 - p[1]};
  }
  return {0, 0};
}

// The rectangle is {u1, v1, u2, v2}, equal to projectedUv of corner 0 followed by that of corner
// 2. The two functions and the corner order must therefore change together.
std::array<double, 4> defaultUv(Face face, const Vec& a, const Vec& b) {
  switch (face) {
    case Face::ny:
      return {a[0], 16 - b[2], b[0], 16 - a[2]};
    case Face::py:
      return {a[0], a[2], b[0], b[2]};
    case Face::nz:
      return {16 - b[0], 16 - b[1], 16 - a[0], 16 - a[1]};
    case Face::pz:
      return {a[0], 16 - b[1], b[0], 16 - a[1]};
    case Face::nx:
      return {a[2], 16 - b[1], b[2], 16 - a[1]};
    case Face::px:
      return {16 - b[2], 16 - b[1], 16 - a[2], 16 - a[1]};
  }
  return {0, 0, 16, 16};
}

// Takes the cross product of two edges and returns the side its largest component points to. On an
// exact tie the lower axis stays. A face without area has a zero normal and comes out as nx.
Face directionOf(const std::array<Vec, 4>& p) {
  const Vec u = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const Vec v = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const Vec n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  int axis = 0;
  for (int i = 1; i < 3; ++i) {
    if (std::abs(n[i]) > std::abs(n[axis])) axis = i;
  }
  const bool positive = n[axis] > 0;
  return axis == 0   ? (positive ? Face::px : Face::nx)
         : axis == 1 ? (positive ? Face::py : Face::ny)
                     : (positive ? Face::pz : Face::nz);
}

}  // namespace

// Takes in all the compared fields, so neither of two quads sorts before the other only if they
// agree in direction, texture, tint, emission and vertices.
bool Quad::operator<(const Quad& other) const {
  return std::tie(direction, texture, tintIndex, emissive, vertices) <
         std::tie(other.direction, other.texture, other.tintIndex, other.emissive, other.vertices);
}

ModelBaker::ModelBaker(const nlohmann::json& models, const nlohmann::json& blockStates)
    : models_(models), blockStates_(blockStates) {}

// Appends to out without clearing it, so the parts of a multipart block can collect in one list. A
// model with no elements anywhere in its chain adds nothing.
void ModelBaker::bakePlacement(const Placement& placement, std::vector<Quad>& out) const {
  // Walk the parents: textures of a child override its parents', the nearest elements win.
  std::map<std::string, std::string> textures;
  const nlohmann::json* elements = nullptr;
  std::string name = stripPrefix(placement.model);
  // The depth limit ends the walk even if parents form a loop; an unknown parent ends it early,
  // keeping what was gathered so far.
  for (int depth = 0; depth < 16 && !name.empty(); ++depth) {
    const auto it = models_.find(name);
    if (it == models_.end()) break;
    if (it->contains("textures")) {
      for (const auto& [key, value] : it->at("textures").items()) {
        // emplace leaves an existing key alone, and since the child is visited first, its texture
        // wins.
        if (value.is_string()) textures.emplace(key, value.get<std::string>());
      }
    }
    if (!elements && it->contains("elements")) elements = &it->at("elements");
    name =
        it->contains("parent") ? stripPrefix(it->at("parent").get<std::string>()) : std::string();
  }
  if (!elements) return;
  const auto resolve = [&](std::string texture) {
    // A face may name a texture variable without its "#" (the heavy core's "all"): a bare name
    // that is no texture path but a variable of the model reads as the variable.
    if (!texture.empty() && texture[0] != '#' && texture.find('/') == std::string::npos &&
        textures.contains(texture))
      texture.insert(texture.begin(), '#');
    // Variables can point to variables: "#side" to "#all" to "minecraft:block/stone" gives
    // "stone". An undefined variable becomes "missingno", and the limit stops circular references.
    for (int depth = 0; depth < 16 && !texture.empty() && texture[0] == '#'; ++depth) {
      const auto it = textures.find(texture.substr(1));
      texture = it == textures.end() ? std::string("missingno") : it->second;
    }
    return stripPrefix(texture);
  };
  for (const auto& element : *elements) {
    const Vec from = {element.at("from")[0].get<double>(), element.at("from")[1].get<double>(),
                      element.at("from")[2].get<double>()};
    const Vec to = {element.at("to")[0].get<double>(), element.at("to")[1].get<double>(),
                    element.at("to")[2].get<double>()};
    const bool emissive = element.value("light_emission", 0) > 0;
    for (const auto& [faceKey, face] : element.at("faces").items()) {
      const auto side = faceOf(faceKey);
      auto positions = corners(side, from, to);
      std::array<double, 4> uv = defaultUv(side, from, to);
      if (face.contains("uv")) {
        for (int i = 0; i < 4; ++i) uv[i] = face.at("uv")[i].get<double>();
      }
      // A quarter turn makes each corner take the coordinates of the next one. With uv {0, 0, 16,
      // 16} and rotation 90, corner 0 gets (0, 16) instead of (0, 0).
      const int turn = (face.value("rotation", 0) / 90) % 4;
      std::array<std::array<double, 2>, 4> uvs{};
      for (int i = 0; i < 4; ++i) {
        const int shifted = (i + turn) % 4;
        uvs[i] = {uv[(shifted != 0 && shifted != 1) ? 2 : 0],
                  uv[(shifted != 0 && shifted != 3) ? 3 : 1]};
      }
      // The element's own tilt comes before the placement's turn, because its origin and axis are
      // given in the unturned model. It leaves the texture coordinates as they are.
      if (element.contains("rotation")) {
        const auto& rotation = element.at("rotation");
        const Vec origin = {rotation.at("origin")[0].get<double>(),
                            rotation.at("origin")[1].get<double>(),
                            rotation.at("origin")[2].get<double>()};
        const auto axisName = rotation.value("axis", std::string("y"));
        const int axis = axisName == "x" ? 0 : axisName == "y" ? 1 : 2;
        const double angle = rotation.value("angle", 0.0);
        for (auto& p : positions)
          p = rotateAbout(p, axis, angle, origin, rotation.value("rescale", false));
      }
      // Variant rotation: x first, then y, both clockwise when looking along the axis.
      const Vec centre = {8, 8, 8};
      for (auto& p : positions) {
        // The angles are negated because rotateAbout turns the other way. With y = 90, the middle
        // of the north side (8, 8, 0) moves to (16, 8, 8), the east side. Swapping the two turns
        // would give different results when both are set.
        if (placement.x) p = rotateAbout(p, 0, -placement.x, centre, false);
        if (placement.y) p = rotateAbout(p, 1, -placement.y, centre, false);
      }
      Quad quad;
      // Read from the turned corners, since the face's name in the model no longer tells where it
      // points.
      quad.direction = directionOf(positions);
      // Locked textures replace even explicit uv and face rotation with a projection of the final
      // position. Unturned placements skip this and keep the model's own uv.
      if (placement.uvlock && (placement.x || placement.y)) {
        for (int i = 0; i < 4; ++i) uvs[i] = projectedUv(quad.direction, positions[i]);
      }
      quad.texture = resolve(face.value("texture", std::string("#missing")));
      if (face.contains("tintindex")) quad.tintIndex = face.at("tintindex").get<long long>();
      quad.emissive = emissive;
      for (int i = 0; i < 4; ++i) {
        // A vertex is x, y, z, u, v in block units, so 8 becomes 0.5.
        quad.vertices[i] = {roundCoordinate(positions[i][0] / 16),
                            roundCoordinate(positions[i][1] / 16),
                            roundCoordinate(positions[i][2] / 16), roundCoordinate(uvs[i][0] / 16),
                            roundCoordinate(uvs[i][1] / 16)};
      }
      out.push_back(quad);
    }
  }
}

// No value means that the block has no definition or that no variant fits. An empty list is a real
// result: the model has no elements, or no multipart condition held.
std::optional<std::vector<Quad>> ModelBaker::bake(const std::string& block,
                                                  const StateProperties& state) const {
  // Without a colon, find returns npos and adding one wraps to 0, so the whole name is kept.
  const auto shortName = block.substr(block.find(':') + 1);
  const auto it = blockStates_.find(shortName);
  if (it == blockStates_.end() || it->is_null()) return std::nullopt;
  const auto placementOf = [](const nlohmann::json& apply) {
    // Where a list of alternative models is given, the first is taken, so the same state bakes the
    // same way each time.
    const auto& chosen = apply.is_array() ? apply.at(0) : apply;
    return Placement{chosen.at("model").get<std::string>(), chosen.value("x", 0),
                     chosen.value("y", 0), chosen.value("uvlock", false)};
  };
  std::vector<Quad> out;
  if (it->contains("variants")) {
    for (const auto& [key, apply] : it->at("variants").items()) {
      if (matchesVariantKey(key, state)) {
        bakePlacement(placementOf(apply), out);
        return out;
      }
    }
    return std::nullopt;
  }
  if (it->contains("multipart")) {
    for (const auto& part : it->at("multipart")) {
      // Unlike variants, where the first fitting key ends the search, every fitting part adds its
      // quads; a part without a condition applies to all states.
      if (!part.contains("when") || matchesCondition(part.at("when"), state)) {
        bakePlacement(placementOf(part.at("apply")), out);
      }
    }
    return out;
  }
  return std::nullopt;
}

// Bakes a model by name, unturned and without a block state; an unknown name gives an empty list.
std::vector<Quad> ModelBaker::bakeModel(const std::string& model) const {
  std::vector<Quad> out;
  bakePlacement(Placement{model, 0, 0, false}, out);
  return out;
}

nlohmann::json quadJSON(const Quad& quad) {
  nlohmann::json face;
  face["direction"] = faceName(quad.direction);
  face["texture"] = quad.texture;
  // Tint and emission are written only when set, so a reader has to take a missing key as untinted
  // or not emissive.
  if (quad.tintIndex) face["tintIndex"] = *quad.tintIndex;
  if (quad.emissive) face["emissive"] = true;
  nlohmann::json vertices = nlohmann::json::array();
  for (const auto& vertex : quad.vertices) {
    vertices.push_back({vertex[0], vertex[1], vertex[2], vertex[3], vertex[4]});
  }
  face["vertices"] = vertices;
  return face;
}

}  // namespace Tessaria::Resources
