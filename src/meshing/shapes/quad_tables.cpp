/*
 * Expands short text records of doors, trapdoors, stairs and panes into quads in block and texture
 * units. A rule string is parsed into two linear functions, evaluated at the corners of a box
 * face, scaled by 1/16 and stored. Doors and stairs keep each distinct quad once and describe a
 * block state as a list of indices, so a variant list has meaning only beside the quad table built
 * with it. The tables are built on first use and do not change afterwards, so the returned
 * references stay valid. Two name lookups choose a door's geometry set and its textures.
 */
#include "meshing/shapes/quad_tables.hpp"

#include <cctype>
#include <utility>

#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/emitters.hpp"

namespace Tessaria::Shapes {

namespace {

// One texture coordinate as a function of a corner (sixteenths): sign × corner[axis] + offset.
struct Linear {
  int axis = 0;
  float sign = 1;
  float offset = 0;
  float operator()(const Vec3f& p) const noexcept {
    // With sign -1, axis 1 and offset 16, the rule "16 - y", a corner at y = 3 gives 13.
    const float c = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    return sign * c + offset;
  }
};

// Reads "x", "z + 13", "x - 9" or "16 - y" (spaces ignored).
Linear parseLinear(std::string_view text) {
  // Once the spaces are gone each term has a fixed layout: a letter, one sign character and a
  // number, or a number, a minus and a letter. The text must not be empty, since std::stof throws
  // when it finds no number.
  std::string t;
  for (const char c : text)
    if (c != ' ') t += c;
  const auto axisOf = [](char c) { return c == 'x' ? 0 : c == 'y' ? 1 : 2; };
  Linear result;
  if (std::isalpha(static_cast<unsigned char>(t[0]))) {
    result.axis = axisOf(t[0]);
    // The sign stands at index 1 and the number starts at index 2, so "x-9" gives the offset -9. A
    // bare letter keeps the offset 0.
    if (t.size() > 1) result.offset = (t[1] == '-' ? -1.0F : 1.0F) * std::stof(t.substr(2));
  } else {
    const std::size_t minus = t.find('-');
    result.offset = std::stof(t.substr(0, minus));
    result.axis = axisOf(t[minus + 1]);
    // The number-first form is always a subtraction; a sum has to be written with the letter
    // first, as in "z + 13".
    result.sign = -1;
  }
  return result;
}

// "u, v" as two functions of the corner; empty when the text is empty (the face is not drawn).
struct UvRule {
  Linear u;
  Linear v;
};
std::optional<UvRule> parseUv(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::size_t comma = text.find(',');
  // The space after the comma stays in the second part, where parseLinear drops it.
  return UvRule{parseLinear(text.substr(0, comma)), parseLinear(text.substr(comma + 1))};
}

// A box in sixteenths with the texture rule of each face; an empty rule leaves the face out.
struct BoxRecord {
  Vec3f min;
  Vec3f max;
  PerBoxFace<std::string_view> uv;
};

// One face of a box in sixteenths: corners as the box emitters wind them, and the texture
// coordinates of the rule at each corner.
std::pair<std::array<Vec3f, 4>, std::array<Vec2f, 4>> faceRecord(const BoxFace& face,
                                                                 const Vec3f& min, const Vec3f& max,
                                                                 const UvRule& rule) {
  std::array<Vec3f, 4> points;
  std::array<Vec2f, 4> uvs;
  for (std::size_t i = 0; i < 4; ++i) {
    // Each corner holds three flags that choose the maximum or the minimum on x, y and z. The rule
    // is then applied to the chosen point itself: "z, 16 - x" at the corner (3, 0, 16) gives (16,
    // 13).
    const auto& pick = face.corners[i];
    points[i] = {pick[0] ? max.x : min.x, pick[1] ? max.y : min.y, pick[2] ? max.z : min.z};
    uvs[i] = {rule.u(points[i]), rule.v(points[i])};
  }
  return {points, uvs};
}

// A quarter turn clockwise seen from above, in sixteenths: (x, z) → (16 − z, x).
Vec3f turn(const Vec3f& p, int turns) noexcept {
  Vec3f q = p;
  // A slab with x from 0 to 3 lands on z from 0 to 3 after one turn, on x from 13 to 16 after two
  // and on z from 13 to 16 after three. Turning is a rotation, so the winding of the corners is
  // kept.
  for (int i = 0; i < turns; ++i) q = {16 - q.z, q.y, q.x};
  return q;
}

template <class Quad>
std::uint16_t intern(std::vector<Quad>& table, const Quad& quad) {
  // Equality is exact, which works because the records use whole sixteenths and dividing those by
  // 16 loses nothing in a float. The search is linear, but it runs only while the tables are
  // built. Indices are 16 bits wide, so a table must not outgrow 65536 quads; the door records add
  // at most 352 before duplicates merge, the stairs 504.
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == quad) return static_cast<std::uint16_t>(i);
  table.push_back(quad);
  return static_cast<std::uint16_t>(table.size() - 1);
}

// Corners and texture coordinates from sixteenths to block and texture units.
template <class Quad>
Quad scaled(Quad quad) {
  for (Vec3f& p : quad.points) p = {p.x / 16, p.y / 16, p.z / 16};
  for (Vec2f& t : quad.uvs) t = {t.x / 16, t.y / 16};
  return quad;
}

// The faces of a box record as quads of `slot`, turned `turns` quarter turns, added to the table
// and listed in `variant`. The records' rules give a top's v as the image's rows run (down toward
// south); the quads hold it as 16 - v, growing toward north as on every top.
void addDoorBox(std::vector<DoorQuad>& table, QuadIndexList& variant, std::string_view slot,
                const BoxRecord& box, int turns) {
  for (const BoxFace& face : boxFaces) {
    // Faces with an empty rule are skipped before anything is stored, so such a variant simply
    // lists fewer quads.
    const auto rule = parseUv(box.uv.of(face.face));
    if (!rule) continue;
    auto [points, uvs] = faceRecord(face, box.min, box.max, *rule);
    if (face.face == VoxelFace::py)
      for (Vec2f& t : uvs) t.y = 16 - t.y;
    // The turn comes after the texture coordinates are worked out. The rules are written for the
    // unturned box, and applying them to turned corners would make the texture follow the world
    // instead of the door.
    for (Vec3f& p : points) p = turn(p, turns);
    variant.push_back(intern(table, scaled(DoorQuad{slot, points, uvs})));
  }
}

// The index is the number of quarter turns from the east-facing record, so this order must agree
// with turn: one turn gives south, two west, three north.
constexpr std::array<std::string_view, 4> turnedFacings{"east", "south", "west", "north"};

struct DoorTables {
  // The three variant tables index this one list: 0 holds doors, 1 trapdoors whose texture turns,
  // 2 trapdoors whose closed texture stays fixed.
  std::vector<DoorQuad> quads;
  std::array<QuadVariantTable, 3> variants;
};

const DoorTables& doorTables() {
  static const DoorTables tables = [] {
    DoorTables t;
    struct DoorRow {
      std::string_view half, hinge, open, slot;
      BoxRecord box;
    };
    const std::string_view side = "x, 16 - y";
    // Each half leaves out the face where it meets the other: the lower rows have an empty second
    // rule, for the top, and the upper rows an empty first one, for the bottom. Closed, both
    // hinges fill x from 0 to 3; opened, a left hinge moves the panel to z from 0 to 3 and a right
    // hinge to z from 13 to 16.
    const std::array<DoorRow, 8> doors{{
        {"lower",
         "left",
         "false",
         "bottom",
         {{0, 0, 0}, {3, 16, 16}, {"z, 16 - x", "", side, side, "z, 16 - y", "z, 16 - y"}}},
        {"lower",
         "left",
         "true",
         "bottom",
         {{0, 0, 0}, {16, 16, 3}, {"x, z + 13", "", side, side, "z, 16 - y", "3 - z, 16 - y"}}},
        {"lower",
         "right",
         "false",
         "bottom",
         {{0, 0, 0},
          {3, 16, 16},
          {"16 - z, 16 - x", "", side, side, "16 - z, 16 - y", "16 - z, 16 - y"}}},
        {"lower",
         "right",
         "true",
         "bottom",
         {{0, 0, 13},
          {16, 16, 16},
          {"x, 29 - z", "", side, side, "16 - z, 16 - y", "z - 13, 16 - y"}}},
        {"upper",
         "left",
         "false",
         "top",
         {{0, 0, 0}, {3, 16, 16}, {"", "z, x", side, side, "z, 16 - y", "z, 16 - y"}}},
        {"upper",
         "left",
         "true",
         "top",
         {{0, 0, 0}, {16, 16, 3}, {"", "x, 3 - z", side, side, "z, 16 - y", "3 - z, 16 - y"}}},
        {"upper",
         "right",
         "false",
         "top",
         {{0, 0, 0},
          {3, 16, 16},
          {"", "16 - z, x", side, side, "16 - z, 16 - y", "16 - z, 16 - y"}}},
        {"upper",
         "right",
         "true",
         "top",
         {{0, 0, 13},
          {16, 16, 16},
          {"", "x, z - 13", side, side, "16 - z, 16 - y", "z - 13, 16 - y"}}},
    }};
    for (int k = 0; k < 4; ++k)
      for (const DoorRow& row : doors) {
        // The key spells out the properties in a fixed order, such as
        // "facing=east,half=lower,hinge=left,open=false". A lookup has to build exactly the same
        // text, without further properties.
        QuadIndexList& variant =
            t.variants[0]["facing=" + std::string(turnedFacings[k]) +
                          ",half=" + std::string(row.half) + ",hinge=" + std::string(row.hinge) +
                          ",open=" + std::string(row.open)];
        addDoorBox(t.quads, variant, row.slot, row.box, k);
      }

    struct TrapdoorRow {
      std::string_view half, open;
      BoxRecord box;
    };
    const auto trapdoorKey = [](std::string_view facing, std::string_view half,
                                std::string_view open) {
      return "facing=" + std::string(facing) + ",half=" + std::string(half) +
             ",open=" + std::string(open);
    };
    // Set 1: the texture turns with the facing.
    const std::array<TrapdoorRow, 4> turning{{
        {"bottom",
         "false",
         {{0, 0, 0},
          {16, 3, 16},
          {"z, x", "z, x", "16 - x, 3 - y", "x, 3 - y", "z, 3 - y", "16 - z, 3 - y"}}},
        {"bottom",
         "true",
         {{0, 0, 0}, {3, 16, 16}, {"z, x", "z, x", "16 - y, x", "16 - y, x", "z, y", "16 - z, y"}}},
        {"top",
         "false",
         {{0, 13, 0},
          {16, 16, 16},
          {"z, x", "z, x", "16 - x, 16 - y", "x, 16 - y", "z, 16 - y", "16 - z, 16 - y"}}},
        {"top",
         "true",
         {{0, 0, 0},
          {3, 16, 16},
          {"16 - z, x", "16 - z, x", "y, x", "y, x", "16 - z, 16 - y", "z, 16 - y"}}},
    }};
    // A closed panel covers the whole cell in x and z, so turning it leaves its outline alone and
    // moves only its texture. Open panels change sides as well, from x 0 to 3 when facing east to
    // z 0 to 3 when facing south.
    for (int k = 0; k < 4; ++k)
      for (const TrapdoorRow& row : turning)
        addDoorBox(t.quads, t.variants[1][trapdoorKey(turnedFacings[k], row.half, row.open)],
                   "texture", row.box, k);
    // Set 2: closed trapdoors keep their texture fixed to the world.
    const BoxRecord closedBottom{
        {0, 0, 0},
        {16, 3, 16},
        {"x, 16 - z", "x, z", "16 - x, y + 13", "x, y + 13", "z, y + 13", "16 - z, y + 13"}};
    const BoxRecord closedTop{
        {0, 13, 0}, {16, 16, 16}, {"x, 16 - z", "x, z", "16 - x, y", "x, y", "z, y", "16 - z, y"}};
    const BoxRecord open{{0, 0, 0},
                         {3, 16, 16},
                         {"z, x + 13", "z, x + 13", "x + 13, 16 - y", "x + 13, 16 - y", "z, 16 - y",
                          "16 - z, 16 - y"}};
    // Closed panels are passed zero turns, so intern finds the same quads for all four facings and
    // their lists are equal. Only the open panel takes k turns.
    for (int k = 0; k < 4; ++k) {
      const std::string_view facing = turnedFacings[k];
      addDoorBox(t.quads, t.variants[2][trapdoorKey(facing, "bottom", "false")], "texture",
                 closedBottom, 0);
      addDoorBox(t.quads, t.variants[2][trapdoorKey(facing, "top", "false")], "texture", closedTop,
                 0);
      // An open panel looks the same for either half here, so both keys list the same quads,
      // whereas set 1 has separate rules for them.
      for (const std::string_view half : {"bottom", "top"})
        addDoorBox(t.quads, t.variants[2][trapdoorKey(facing, half, "true")], "texture", open, k);
    }
    return t;
  }();
  return tables;
}

struct StairTables {
  std::vector<StairQuad> quads;
  QuadVariantTable variants;
};

const StairTables& stairTables() {
  static const StairTables tables = [] {
    StairTables t;
    // Step boxes in half-blocks {x0, x1, z0, z1}: straight, outer_left, outer_right, then the
    // half and quarter boxes of inner_left and inner_right.
    using Box = std::array<float, 4>;
    struct StepRow {
      std::string_view facing, half;
      Box straight, outerLeft, outerRight, innerLeftHalf, innerLeftQuarter, innerRightHalf,
          innerRightQuarter;
    };
    // For the inner shapes the bottom and top rows of one facing cover the same L but cut it
    // differently. North inner_left is {0, 1, 0, 2} with {1, 2, 0, 1} at the bottom and {0, 2, 0,
    // 1} with {0, 1, 1, 2} at the top; both leave out the quarter where x and z run from 1 to 2.
    const std::array<StepRow, 8> rows{{
        {"north",
         "bottom",
         {0, 2, 0, 1},
         {0, 1, 0, 1},
         {1, 2, 0, 1},
         {0, 1, 0, 2},
         {1, 2, 0, 1},
         {0, 2, 0, 1},
         {1, 2, 1, 2}},
        {"east",
         "bottom",
         {1, 2, 0, 2},
         {1, 2, 0, 1},
         {1, 2, 1, 2},
         {0, 2, 0, 1},
         {1, 2, 1, 2},
         {1, 2, 0, 2},
         {0, 1, 1, 2}},
        {"south",
         "bottom",
         {0, 2, 1, 2},
         {1, 2, 1, 2},
         {0, 1, 1, 2},
         {1, 2, 0, 2},
         {0, 1, 1, 2},
         {0, 2, 1, 2},
         {0, 1, 0, 1}},
        {"west",
         "bottom",
         {0, 1, 0, 2},
         {0, 1, 1, 2},
         {0, 1, 0, 1},
         {0, 2, 1, 2},
         {0, 1, 0, 1},
         {0, 1, 0, 2},
         {1, 2, 0, 1}},
        {"north",
         "top",
         {0, 2, 0, 1},
         {0, 1, 0, 1},
         {1, 2, 0, 1},
         {0, 2, 0, 1},
         {0, 1, 1, 2},
         {1, 2, 0, 2},
         {0, 1, 0, 1}},
        {"east",
         "top",
         {1, 2, 0, 2},
         {1, 2, 0, 1},
         {1, 2, 1, 2},
         {1, 2, 0, 2},
         {0, 1, 0, 1},
         {0, 2, 1, 2},
         {1, 2, 0, 1}},
        {"south",
         "top",
         {0, 2, 1, 2},
         {1, 2, 1, 2},
         {0, 1, 1, 2},
         {0, 2, 1, 2},
         {1, 2, 0, 1},
         {0, 1, 0, 2},
         {1, 2, 1, 2}},
        {"west",
         "top",
         {0, 1, 0, 2},
         {0, 1, 1, 2},
         {0, 1, 0, 1},
         {0, 1, 0, 2},
         {1, 2, 1, 2},
         {0, 2, 0, 1},
         {0, 1, 1, 2}},
    }};
    // The third and fourth rules take u from x and the last two from z, which suits the z faces
    // and the x faces. The rules read positions in the whole cell, so slab and step continue one
    // picture: a bottom slab's sides use v from 16 to 8, the step above it 8 to 0. The top's v is
    // already 16 - z, so it needs no reversal as the door records do.
    const PerBoxFace<std::string_view> uv{"x, 16 - z", "x, 16 - z", "16 - x, 16 - y",
                                          "x, 16 - y", "z, 16 - y", "16 - z, 16 - y"};
    for (const StepRow& row : rows) {
      const bool top = row.half == "top";
      // In sixteenths: the slab, and the height range of the step boxes.
      const float slabY0 = top ? 8 : 0;
      const float stepY0 = top ? 0 : 8;
      const auto add = [&](QuadIndexList& variant, const Vec3f& min, const Vec3f& max, auto drawn) {
        for (const BoxFace& face : boxFaces) {
          if (!drawn(face)) continue;
          // Dereferencing without a test relies on all six rules above being non-empty.
          const auto [points, uvs] = faceRecord(face, min, max, *parseUv(uv.of(face.face)));
          std::string_view material = "nz";
          // On a top-half stair the two materials trade places, so its upward faces carry "ny" and
          // its downward faces "py". All four sides share "nz".
          if (face.face == VoxelFace::py) material = top ? "ny" : "py";
          if (face.face == VoxelFace::ny) material = top ? "py" : "ny";
          variant.push_back(intern(t.quads, scaled(StairQuad{material, points, uvs})));
        }
      };
      // The side on which the step boxes touch the slab. Those faces would lie hidden against it,
      // so they are not listed.
      const VoxelFace againstSlab = top ? VoxelFace::py : VoxelFace::ny;
      // A box is stored as x0, x1, z0, z1, so its minimum is at indices 0 and 2 and its maximum at
      // 1 and 3. Multiplying by 8 turns half-blocks into sixteenths: {1, 2, 0, 1} spans x 8 to 16
      // and z 0 to 8.
      const auto stepMin = [&](const Box& b) { return Vec3f{b[0] * 8, stepY0, b[2] * 8}; };
      const auto stepMax = [&](const Box& b) { return Vec3f{b[1] * 8, stepY0 + 8, b[3] * 8}; };
      const auto variant = [&](std::string_view shape, const Box& step,
                               const std::optional<Box>& quarter) {
        QuadIndexList& list =
            t.variants["facing=" + std::string(row.facing) + ",half=" + std::string(row.half) +
                       ",shape=" + std::string(shape)];
        // The slab keeps all six faces, even the one partly covered by the step. A straight or
        // outer shape thus lists 6 + 5 = 11 quads, and an inner one 4 more for its quarter.
        add(list, {0, slabY0, 0}, {16, slabY0 + 8, 16}, [](const BoxFace&) { return true; });
        add(list, stepMin(step), stepMax(step),
            [&](const BoxFace& face) { return face.face != againstSlab; });
        if (!quarter) return;
        const Vec3f qMin = stepMin(*quarter);
        const Vec3f qMax = stepMax(*quarter);
        const Vec3f hMin = stepMin(step);
        const Vec3f hMax = stepMax(step);
        add(list, qMin, qMax, [&](const BoxFace& face) {
          if (face.face == againstSlab) return false;
          // The quarter's face that lies on the half box's side.
          switch (face.face) {
            case VoxelFace::nx:
              return qMin.x != hMax.x;
            case VoxelFace::px:
              return qMax.x != hMin.x;
            case VoxelFace::nz:
              return qMin.z != hMax.z;
            case VoxelFace::pz:
              return qMax.z != hMin.z;
            default:
              return true;
          }
        });
      };
      variant("straight", row.straight, std::nullopt);
      variant("outer_left", row.outerLeft, std::nullopt);
      variant("outer_right", row.outerRight, std::nullopt);
      variant("inner_left", row.innerLeftHalf, row.innerLeftQuarter);
      variant("inner_right", row.innerRightHalf, row.innerRightQuarter);
    }
    return t;
  }();
  return tables;
}

}  // namespace

const std::vector<StairQuad>& stairQuadTable() { return stairTables().quads; }
const QuadVariantTable& stairVariantTable() { return stairTables().variants; }

const std::vector<DoorQuad>& doorQuadTable() { return doorTables().quads; }

const QuadVariantTable* doorVariantTable(int set) {
  // Numbers outside the three sets give a null pointer instead of indexing past the array, so a
  // caller must test the result.
  if (set < 0 || set > 2) return nullptr;
  return &doorTables().variants[static_cast<std::size_t>(set)];
}

std::optional<int> doorGeometrySet(std::string_view name) {
  static const std::map<std::string, int, std::less<>> sets = [] {
    std::map<std::string, int, std::less<>> result;
    for (const std::string_view wood : {"acacia", "bamboo", "birch", "cherry", "crimson", "jungle",
                                        "mangrove", "pale_oak", "poplar", "spruce", "warped"}) {
      // Names are stored whole, prefixes included, so "waxed_copper_door" is found as its own
      // entry and nothing is cut from the name during the lookup.
      result.emplace(std::string(wood) + "_door", 0);
      result.emplace(std::string(wood) + "_trapdoor", 1);
    }
    for (const std::string_view metal :
         {"copper", "exposed_copper", "oxidized_copper", "weathered_copper", "waxed_copper",
          "waxed_exposed_copper", "waxed_oxidized_copper", "waxed_weathered_copper", "iron",
          "dark_oak", "oak"}) {
      result.emplace(std::string(metal) + "_door", 0);
      result.emplace(std::string(metal) + "_trapdoor", 2);
    }
    return result;
  }();
  // The transparent comparator std::less<> lets the map be searched with a string_view, without
  // building a string first.
  const auto found = sets.find(name);
  if (found == sets.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string_view> doorTexture(std::string_view name, std::string_view slot) {
  static const std::map<std::string, std::string, std::less<>> textures = [] {
    std::map<std::string, std::string, std::less<>> result;
    for (const std::string_view base : {"acacia",
                                        "bamboo",
                                        "birch",
                                        "cherry",
                                        "copper",
                                        "crimson",
                                        "dark_oak",
                                        "exposed_copper",
                                        "iron",
                                        "jungle",
                                        "mangrove",
                                        "oak",
                                        "oxidized_copper",
                                        "pale_oak",
                                        "spruce",
                                        "warped",
                                        "weathered_copper",
                                        "waxed_copper",
                                        "waxed_exposed_copper",
                                        "waxed_oxidized_copper",
                                        "waxed_weathered_copper"}) {
      std::string texture(base);
      // Waxed variants share the plain texture: "waxed_iron" is not listed, but
      // "waxed_copper_door" with the slot "top" gives "copper_door_top". Only the value loses the
      // six characters of the prefix; the key keeps the full block name.
      if (texture.starts_with("waxed_")) texture.erase(0, 6);
      const std::string door = std::string(base) + "_door";
      result.emplace(door + "/bottom", texture + "_door_bottom");
      result.emplace(door + "/top", texture + "_door_top");
      result.emplace(std::string(base) + "_trapdoor/texture", texture + "_trapdoor");
    }
    return result;
  }();
  // The slot is the one carried by the door quads: "bottom" and "top" for doors, "texture" for
  // trapdoors. A pair that does not belong together, such as a trapdoor with "top", finds nothing.
  std::string key(name);
  key += '/';
  key += slot;
  const auto found = textures.find(key);
  if (found == textures.end()) return std::nullopt;
  // The view points into the static map, so it stays valid after the local key is gone.
  return found->second;
}

const std::vector<PaneQuad>& paneQuadTable() {
  static const std::vector<PaneQuad> quads = [] {
    struct Face {
      VoxelFace face;
      std::string_view cull;
      std::string_view uv;
    };
    struct Group {
      Vec3f min;
      Vec3f max;
      std::array<Face, 6> faces;
      std::size_t count;
    };
    using F = VoxelFace;
    const std::string_view across = "16 - z, 16 - y";
    const std::string_view along = "x, 16 - y";
    // The post comes first with six faces, then the north, east, south and west arms with five
    // each, 26 quads in all. An arm leaves out the face that touches the post. Its outer end
    // carries a direction in cull, because that face lies on the cell's border; the other faces
    // leave it empty.
    const std::array<Group, 5> groups{{
        {{7, 0, 7},
         {9, 16, 9},
         {{{F::ny, "", "x, 16 - z"},
           {F::py, "", "x, z"},
           {F::nz, "", along},
           {F::px, "", across},
           {F::pz, "", along},
           {F::nx, "", across}}},
         6},
        {{7, 0, 0},
         {9, 16, 7},
         {{{F::ny, "", "x, 7 - z"},
           {F::py, "", "x, z"},
           {F::nz, "north", "16 - x, 16 - y"},
           {F::nx, "", across},
           {F::px, "", across}}},
         5},
        {{9, 0, 7},
         {16, 16, 9},
         {{{F::ny, "", "z, x - 9"},
           {F::py, "", "z, 16 - x"},
           {F::px, "east", across},
           {F::nz, "", along},
           {F::pz, "", along}}},
         5},
        {{7, 0, 9},
         {9, 16, 16},
         {{{F::ny, "", "x, 16 - z"},
           {F::py, "", "x, z - 9"},
           {F::pz, "south", along},
           {F::nx, "", across},
           {F::px, "", across}}},
         5},
        {{0, 0, 7},
         {7, 16, 9},
         {{{F::ny, "", "z, x"},
           {F::py, "", "z, 7 - x"},
           {F::nx, "west", "z, 16 - y"},
           {F::nz, "", along},
           {F::pz, "", along}}},
         5},
    }};
    std::vector<PaneQuad> result;
    for (const Group& group : groups)
      for (std::size_t i = 0; i < group.count; ++i) {
        const Face& f = group.faces[i];
        for (const BoxFace& face : boxFaces) {
          // Looks up the box face of the same direction to borrow its corner order. Quads
          // therefore follow the order of the group's list, not that of boxFaces, and duplicates
          // are not merged.
          if (face.face != f.face) continue;
          const auto [points, uvs] = faceRecord(face, group.min, group.max, *parseUv(f.uv));
          result.push_back(scaled(PaneQuad{f.face, f.cull, points, uvs}));
        }
      }
    return result;
  }();
  return quads;
}

}  // namespace Tessaria::Shapes
