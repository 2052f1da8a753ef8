// Standing and wall banners in their game size, taller than one block: a wooden pole and crossbar
// and a cloth whose two big faces carry the banner's pattern layers for the banner composition of
// the face materials.
#include <array>
#include <cmath>
#include <exception>
#include <string>

#include "core/block_id.hpp"
#include "meshing/core/banner_patterns.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria::Shapes {

namespace {

constexpr float pi = 3.1415925F;
constexpr std::size_t maxBannerLayers = 16;

// A box of the banner's own frame: 1/24 of a block, x right, y down, z toward the cloth's back.
struct BannerBox {
  Vec3f min;
  Vec3f max;
  bool cloth;
};

// Pole, crossbar, cloth. With y down, -44 is the top: 44 / 24 = 1.83 blocks above the cell's
// floor, so the banner reaches into the cell above.
constexpr std::array<BannerBox, 3> standingBoxes{{
    {{-1, -42, -1}, {1, 0, 1}, false},
    {{-10, -44, -1}, {10, -42, 1}, false},
    {{-10, -44, -2}, {10, -4, -1}, true},
}};
constexpr std::array<BannerBox, 2> wallBoxes{{
    {{-10, -20.5F, 9.5F}, {10, -18.5F, 11.5F}, false},
    {{-10, -20.5F, 8.5F}, {10, 19.5F, 9.5F}, true},
}};

// Per face of a plain box: its normal axis and corners (max on x, y, z per corner).
struct PlainFace {
  int axis;
  std::array<std::array<bool, 3>, 4> corners;
};
// Two faces per axis, the one at the minimum first; for z that is the cloth's front.
constexpr std::array<PlainFace, 6> plainFaces{{
    {1, {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}}},
    {1, {{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}}},
    {0, {{{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}}},
    {0, {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}}},
    {2, {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}},
    {2, {{{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}}}},
}};

float component(const Vec3f& v, int axis) noexcept {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Up and down are tested first; between the sides the larger part wins and a tie goes to z, so a
// turned banner still gets one of the six names.
std::string_view faceSuffix(const Vec3f& n) noexcept {
  if (std::abs(n.y) > 0.5F) return n.y > 0 ? "py" : "ny";
  if (std::abs(n.x) > std::abs(n.z)) return n.x > 0 ? "px" : "nx";
  return n.z > 0 ? "pz" : "nz";
}

struct Banner {
  // A view: the string or state behind it must live until the boxes are drawn.
  std::string_view layers;
  std::string colour;
  float angle = 0;
};

// Draws the six faces of one box: picks each corner from min and max, places it, gives it texture
// coordinates by the kind of face, and adds the quad under its key and direction.
void appendBannerBox(const ShapeInput& in, MeshSink& sink, const Banner& banner,
                     const BannerBox& box) {
  const float c = std::cos(banner.angle);
  const float s = std::sin(banner.angle);
  // Scales to blocks, turns y up and z toward the front, then rotates about the vertical line
  // through the cell's middle. At angle 0 the front looks toward +z; after a quarter turn z = -2
  // lands at x = 0.5 - 2 / 24, west of the pole.
  const auto place = [&](const Vec3f& p) {
    const float mx = p.x / 24;
    const float mz = -p.z / 24;
    return in.place({0.5F + mx * c - mz * s, -p.y / 24, 0.5F + mx * s + mz * c});
  };
  const Vec3f centre = place(
      {(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2});
  const Vec3f size{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
  const int longAxis = size.y > size.x ? 1 : 0;
  const std::string clothTexture = "tessaria_banner_" + banner.colour;
  for (const PlainFace& face : plainFaces) {
    const int a0 = face.axis == 0 ? 1 : 0;
    const int a1 = face.axis == 2 ? 1 : 2;
    std::array<Vec3f, 4> corners{};
    std::array<Vec2f, 4> uvs{};
    for (std::size_t k = 0; k < 4; ++k) {
      const auto& pick = face.corners[k];
      const Vec3f p{pick[0] ? box.max.x : box.min.x, pick[1] ? box.max.y : box.min.y,
                    pick[2] ? box.max.z : box.min.z};
      corners[k] = place(p);
      const Vec3f t{pick[0] ? 1.0F : 0.0F, pick[1] ? 1.0F : 0.0F, pick[2] ? 1.0F : 0.0F};
      // The four narrow cloth faces share one 16 × 16 patch of a 64 × 64 layout, with u from 0.5
      // to 0.75.
      if (box.cloth && face.axis != 2) {
        uvs[k] = {(16 * component(t, a0) + 32) / 64, 1 - 16 * component(t, a1) / 64};
      } else if (box.cloth) {
        // The big faces use a 20 × 40 patch that starts at u = 0. Without layers the back is
        // mirrored; with layers both sides read the patch the same way.
        const bool back = pick[2];
        const float tx = back && banner.layers.empty() ? 1 - t.x : t.x;
        uvs[k] = {20 * tx / 64, 1 - 40 * t.y / 64};
      } else if (face.axis == longAxis) {
        uvs[k] = {component(t, a0), component(t, a1)};
      } else {
        // On the four long sides of a wooden box, v runs along its length.
        const int other = a0 == longAxis ? a1 : a0;
        uvs[k] = {component(t, other), component(t, longAxis)};
      }
    }
    const Vec3f n = windOutward(corners, uvs, centre);
    std::string_view texture = clothTexture;
    if (!box.cloth)
      texture = face.axis == longAxis ? "tessaria_banner_wood_end" : "tessaria_banner_wood_grain";
    std::string_view key = sink.texturedKey(in.state, texture);
    // Layers go on the two big faces only; the cloth's edges keep the plain key.
    if (box.cloth && face.axis == 2 && !banner.layers.empty()) {
      key = sink.derivedKey(banner.layers, key, [&banner](std::string_view base) {
        BlockStateProperties properties = parseBlockStateProperties(base);
        properties["preview_banner"] = std::string(banner.layers);
        return formatBlockState(canonicalBlockName(base), properties, base);
      });
    }
    sink.quad(sink.submesh(key, faceSuffix(n)), corners, n, uvs);
  }
}

}  // namespace

std::string bannerLayerList(const MinecraftBlockEntityData* entity) {
  if (entity == nullptr) return {};
  std::optional<JavaNBTCompound> root;
  try {
    root = blockEntityRootCompound(*entity);
  } catch (const std::exception&) {
    // Data that cannot be read counts as a banner without patterns, so one bad entity does not
    // stop the mesh.
    return {};
  }
  const JavaNBT* modern = root->find("patterns");
  // The lower-case list wins whenever it is present, even if it turns out not to be a list;
  // bannerPatternLayers is told which of the two it reads.
  const JavaNBT* list = modern != nullptr ? modern : root->find("Patterns");
  if (list == nullptr) return {};
  const auto elements = list->listValue();
  if (!elements) return {};
  std::string layers;
  std::size_t read = 0;
  for (const JavaNBT& element : *elements) {
    // Counted before the layer is read, so an unreadable element uses up one of the 16 places.
    if (read++ == maxBannerLayers) break;
    const auto layer = bannerPatternLayers(element, modern != nullptr);
    if (!layer) continue;
    if (!layers.empty()) layers += '~';
    layers += *layer;
  }
  return layers;
}

void buildBanner(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const bool wall = in.name.ends_with("_wall_banner");
  Banner banner;
  std::string fromEntity;
  // An entity decides alone: if it has no patterns, the state's property is not asked.
  if (const MinecraftBlockEntityData* entity = in.blockEntityAt(in.cell)) {
    fromEntity = bannerLayerList(entity);
    banner.layers = fromEntity;
  } else {
    banner.layers = blockStateValue("preview_bedrock_banner_layers", in.state).value_or("");
  }
  // The longer ending goes first; the other way round, red_wall_banner would become red_wall. A
  // plain banner has no underscore and stays whole.
  banner.colour = replacedAll(replacedAll(in.name, "_wall_banner", ""), "_banner", "");
  if (wall) {
    const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
    // Angles turn the front away from south; a missing or unknown facing counts as north.
    banner.angle = facing == "south"  ? 0
                   : facing == "west" ? 1.5707963F
                   : facing == "east" ? -1.5707963F
                                      : pi;
  } else {
    const std::string rotation(blockStateValue("rotation", in.state).value_or("0"));
    char* end = nullptr;
    const float r = std::strtof(rotation.c_str(), &end);
    // The whole text must be a finite number, else the angle is 0. A rotation of 4 gives 4 × 2 ×
    // pi / 16, a quarter turn, and 8.5 is used as it is.
    const bool number =
        !rotation.empty() && end == rotation.c_str() + rotation.size() && std::isfinite(r);
    banner.angle = number ? r * 2 * pi / 16 : 0;
  }
  if (wall) {
    for (const BannerBox& box : wallBoxes) appendBannerBox(in, sink, banner, box);
  } else {
    for (const BannerBox& box : standingBoxes) appendBannerBox(in, sink, banner, box);
  }
}

}  // namespace Tessaria::Shapes
