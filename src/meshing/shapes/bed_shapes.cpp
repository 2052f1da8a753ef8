// Beds: both halves drawn once, by the entry of the foot cell (or by the head when its foot is
// missing): a mattress on an oak frame, the head half split into pillow and blanket ends, every
// mattress face projected from a top-view texture of its half.
#include <array>
#include <cmath>
#include <string>

#include "core/block_id.hpp"
#include "meshing/core/oriented_boxes.hpp"
#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"

namespace Tessaria::Shapes {

namespace {

// The front offset (toward the head) of facing code d is the step of compass direction d.
const V3i& front(std::size_t code) noexcept { return compassDirections[code].offset; }

int facingCode(std::optional<std::string_view> facing) noexcept {
  if (facing == "north") return 0;
  if (facing == "east") return 1;
  if (facing == "south") return 2;
  if (facing == "west") return 3;
  return 4;
}

V3i back(int code) noexcept {
  const V3i f = front(static_cast<std::size_t>(code));
  return {-f.x, -f.y, -f.z};
}

bool isOneOfBedColors(std::string_view colour) {
  constexpr std::array<std::string_view, 16> colours{
      "white",      "orange", "magenta", "light_blue", "yellow", "lime",  "pink", "gray",
      "light_gray", "cyan",   "purple",  "blue",       "brown",  "green", "red",  "black"};
  for (const std::string_view c : colours)
    if (c == colour) return true;
  return false;
}

// The bed's own coordinates of a block-local point: a across the bed, b along it (0 at the head
// edge of the cell).
Vec2f bedFrame(int code, float lx, float lz) noexcept {
  switch (code) {
    case 1:
      return {lz, 1 - lx};
    case 2:
      return {1 - lx, 1 - lz};
    case 3:
      return {1 - lz, lx};
    default:
      return {lx, lz};
  }
}

Vec2f bedNormal(int code, const Vec3f& n) noexcept {
  switch (code) {
    case 1:
      return {n.z, -n.x};
    case 2:
      return {-n.x, -n.z};
    case 3:
      return {-n.z, n.x};
    default:
      return {n.x, n.z};
  }
}

struct HalfBox {
  Vec3f min;
  Vec3f max;
  bool pillow;
};

// A bed's colour and textures: a known colour has a top-view texture of each half; another bed
// is drawn in its wool.
struct BedLook {
  std::string wool;
  bool known = false;
  std::string texture;
};

BedLook bedLook(std::string_view state, bool head) {
  std::string storage;
  const std::string name(namespacedBlockName(state, storage));
  BedLook look;
  look.wool = replacedAll(name, "_bed", "_wool");
  const std::string colour = replacedAll(replacedAll(look.wool, "minecraft:", ""), "_wool", "");
  look.known = isOneOfBedColors(colour);
  look.texture = "tessaria_bed_" + colour + (head ? "_head" : "_foot");
  return look;
}

// The mattress of a half in pixels: one box for the foot, the head's split into its pillow and
// blanket ends.
struct MattressBoxes {
  std::array<HalfBox, 2> boxes{};
  std::size_t count = 1;
};

MattressBoxes mattressBoxes(bool head, int code) {
  MattressBoxes m;
  m.boxes[0] = {{0, 5, 0}, {16, 9, 16}, false};
  if (!head) return m;
  m.count = 2;
  switch (code) {
    case 2:
      m.boxes = {{{{0, 5, 0}, {16, 9, 9}, false}, {{0, 5, 9}, {16, 9, 16}, true}}};
      break;
    case 3:
      m.boxes = {{{{0, 5, 0}, {7, 9, 16}, true}, {{7, 5, 0}, {16, 9, 16}, false}}};
      break;
    case 1:
      m.boxes = {{{{0, 5, 0}, {9, 9, 16}, false}, {{9, 5, 0}, {16, 9, 16}, true}}};
      break;
    default:
      m.boxes = {{{{0, 5, 0}, {16, 9, 7}, true}, {{0, 5, 7}, {16, 9, 16}, false}}};
      break;
  }
  return m;
}

// Projects the top-view texture onto the mattress faces from vertex `first` on: the bottom from
// above, the sides as strips of the texture's edge.
void projectMattressUVs(MeshData& mesh, std::size_t first, const ShapeInput& in, int code) {
  const float x = static_cast<float>(in.cell.x);
  const float y = static_cast<float>(in.cell.y);
  const float z = static_cast<float>(in.cell.z);
  for (std::size_t v = first; v < mesh.positions.size(); ++v) {
    const Vec3f& p = mesh.positions[v];
    const Vec3f& n = mesh.normals[v];
    const float lx = p.x / in.scale - x;
    const float ly = p.y / in.scale - y;
    const float lz = p.z / in.scale - z;
    const Vec2f ab = bedFrame(code, lx, lz);
    if (std::abs(n.y) >= 0.5F) {
      mesh.uvs[v] = {ab.x, 1 - ab.y};
      continue;
    }
    const Vec2f nab = bedNormal(code, n);
    const float t = (9.0F / 16 - ly) * 8;
    const auto strip = [t](float c) { return c < 0 ? t + 2 : 14 - t; };
    mesh.uvs[v] = std::abs(nab.x) > 0.5F ? Vec2f{strip(nab.x) / 16, 1 - ab.y}
                                         : Vec2f{ab.x, 1 - strip(nab.y) / 16};
  }
}

// One mattress box: its sides and bottom, then its top with the half's top-view texture.
void appendMattressBox(const ShapeInput& in, MeshSink& sink, const HalfBox& box,
                       const BedLook& look, int code) {
  MeshData& mesh = sink.mesh();
  const Vec3f min{box.min.x / 16, box.min.y / 16, box.min.z / 16};
  const Vec3f max{box.max.x / 16, box.max.y / 16, box.max.z / 16};
  std::string_view key;
  std::string_view topKey;
  if (look.known) {
    key = topKey = sink.texturedKey(in.state, look.texture);
  } else {
    key = box.pillow ? std::string_view("minecraft:white_wool")
                     : sink.derivedKey("wool", look.wool,
                                       [](std::string_view w) { return std::string(w); });
    topKey = sink.texturedKey(key, look.texture);
  }
  BoxFaceMaterials keys = BoxFaceMaterials::all(key);
  keys.up = std::nullopt;
  BoxFaceRects rects;
  rects.down = PixelRect{box.min.x, box.min.z, box.max.x, box.max.z};
  rects.north = rects.south = PixelRect{box.min.x, 7, box.max.x, 11};
  rects.west = rects.east = PixelRect{box.min.z, 7, box.max.z, 11};
  const std::size_t first = mesh.positions.size();
  appendFaceSuffixedBox(in, sink, keys, rects, min, max);
  if (look.known) projectMattressUVs(mesh, first, in, code);
  const std::array<Vec3f, 4> top{Vec3f{min.x, max.y, min.z}, Vec3f{min.x, max.y, max.z},
                                 Vec3f{max.x, max.y, max.z}, Vec3f{max.x, max.y, min.z}};
  std::array<Vec2f, 4> uvs{};
  for (std::size_t k = 0; k < 4; ++k) {
    const Vec2f ab = bedFrame(code, top[k].x, top[k].z);
    uvs[k] = {ab.x, 1 - ab.y};
  }
  sink.quad(sink.submesh(topKey, "py"),
            {in.place(top[0]), in.place(top[1]), in.place(top[2]), in.place(top[3])}, {0, 1, 0},
            uvs);
}

// The oak frame: side rails, two legs and the end rail at the outer end of the half.
void appendBedFrame(const ShapeInput& in, MeshSink& sink, bool head, int code) {
  const int d = head ? code : (code + 2) % 4;
  const bool alongZ = d == 0 || d == 2;
  const float e0 = d == 0 || d == 3 ? 0 : 13;
  const float e1 = e0 + 3;
  const std::array<std::array<Vec3f, 2>, 5> pieces =
      alongZ ? std::array<std::array<Vec3f, 2>, 5>{{{Vec3f{0, 3, 0}, Vec3f{1, 5, 16}},
                                                    {Vec3f{15, 3, 0}, Vec3f{16, 5, 16}},
                                                    {Vec3f{0, 0, e0}, Vec3f{3, 3, e1}},
                                                    {Vec3f{13, 0, e0}, Vec3f{16, 3, e1}},
                                                    {Vec3f{0, 3, e0}, Vec3f{16, 5, e1}}}}
             : std::array<std::array<Vec3f, 2>, 5>{{{Vec3f{0, 3, 0}, Vec3f{16, 5, 1}},
                                                    {Vec3f{0, 3, 15}, Vec3f{16, 5, 16}},
                                                    {Vec3f{e0, 0, 0}, Vec3f{e1, 3, 3}},
                                                    {Vec3f{e0, 0, 13}, Vec3f{e1, 3, 16}},
                                                    {Vec3f{e0, 3, 0}, Vec3f{e1, 5, 16}}}};
  MeshData& staging = sink.staging();
  for (const auto& piece : pieces) {
    TessariaBlockMesh::TexturedBox box;
    box.boxMin = {piece[0].x / 16, piece[0].y / 16, piece[0].z / 16};
    box.boxMax = {piece[1].x / 16, piece[1].y / 16, piece[1].z / 16};
    box.sideTexture = "tessaria_fence_oak_grain";
    box.endTexture = "tessaria_fence_oak_end";
    box.autoEndAxis = true;
    TessariaBlockMesh::appendScaffoldQuads(staging, in.cell.x, in.cell.y, in.cell.z, in.state,
                                           in.scale, box);
  }
  sink.mergeStaging();
}

void appendBedHalf(const ShapeInput& entry, MeshSink& sink, const V3i& cell, bool head, int code) {
  const ShapeInput in{
      cell, entry.state, entry.name, entry.scale, entry.neighbours, entry.waterFilled, entry.facts};
  const BedLook look = bedLook(entry.state, head);
  const MattressBoxes mattress = mattressBoxes(head, code);
  for (std::size_t i = 0; i < mattress.count; ++i) {
    appendMattressBox(in, sink, mattress.boxes[i], look, code);
  }
  appendBedFrame(in, sink, head, code);
}

// The state of a same-named block at `cell`, if any.
std::optional<std::string_view> sameBlockAt(const ShapeInput& in, const V3i& cell) {
  const auto other = in.neighbours.at(cell);
  if (!other || plainBlockName(*other) != in.name) return std::nullopt;
  return other;
}

}  // namespace

int bedFacing(const ShapeInput& in) {
  const int own = facingCode(blockStateValue("facing", in.state));
  if (own < 4) return own;
  for (const auto& [name, offset] : compassDirections) {
    if (const auto other = sameBlockAt(in, offsetCell(in.cell, offset))) {
      const int code = facingCode(blockStateValue("facing", *other));
      if (code < 4) return code;
    }
  }
  return 0;
}

V3i bedFootCell(const ShapeInput& in, int code) {
  const V3i behind = offsetCell(in.cell, back(code));
  if (blockStateValue("part", in.state) == "head") return behind;
  // A foot behind this one is the same bed only when it faces the same way (its head is here).
  if (const auto other = sameBlockAt(in, behind)) {
    if (blockStateValue("part", *other).value_or("foot") == "foot" &&
        facingCode(blockStateValue("facing", *other).value_or("north")) == code)
      return behind;
  }
  return in.cell;
}

namespace {

// Where a bed's foot lies and whether the bed is drawn from there instead.
struct BedPlacement {
  int code;
  V3i foot;
  bool left;
};

BedPlacement bedPlacement(const ShapeInput& in) {
  const int code = bedFacing(in);
  const V3i foot = bedFootCell(in, code);
  return {code, foot, !(foot == in.cell) && !in.neighbours.empty() && sameBlockAt(in, foot)};
}

}  // namespace

std::uint32_t bedVariant(const ShapeInput& in) {
  const BedPlacement bed = bedPlacement(in);
  return static_cast<std::uint32_t>(bed.code) | (bed.foot == in.cell ? 0U : 4U) |
         (bed.left ? 8U : 0U);
}

void buildBed(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const BedPlacement bed = bedPlacement(in);
  if (bed.left) return;
  appendBedHalf(in, sink, bed.foot, false, bed.code);
  appendBedHalf(in, sink, offsetCell(bed.foot, front(static_cast<std::size_t>(bed.code))), true,
                bed.code);
}

}  // namespace Tessaria::Shapes
