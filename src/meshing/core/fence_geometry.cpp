/*
 * Loads a JSON table of quads and uses it both to draw fences and fence gates and to give the
 * solid boxes of gates. A variant key built from the block state's properties picks a list of quad
 * numbers, which either become mesh quads or are paired into boxes. fromJson checks each number
 * against the quad count, and the later code relies on that when it indexes the quads directly.
 * The overloads without a table argument use the shared table. When the table or the variant is
 * absent, the mesh stays as it is and no boxes are returned.
 */
#include "meshing/core/fence_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "java/block_table_search.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/mesh_quads.hpp"

namespace Tessaria::TessariaBlockMesh {
namespace PreviewTimberGeometry {
namespace {

using nlohmann::json;

// Gives the BlockTableReading templates the table type, the resource name and the decoder. search
// and the shared table both go through it, so they accept the same documents.
struct Loader {
  using Table = PreviewTimberGeometry::Table;
  static constexpr std::string_view resourceName = PreviewTimberGeometry::resourceName;
  static Table fromBytes(std::string_view bytes) { return PreviewTimberGeometry::fromBytes(bytes); }
};

}  // namespace

// Each corner takes seven numbers: x, y, z, then a texture pair for the block's own texture, then
// a pair for the timber texture. Corner 2 therefore starts at number 14. Sixteen pixels make one
// block, so 24 becomes 1.5.
std::array<Vec3f, 4> Quad::cornerPositions() const {
  std::array<Vec3f, 4> corners{};
  for (std::size_t i = 0; i < 4; ++i) {
    corners[i] = {pixels[i * 7] / 16, pixels[i * 7 + 1] / 16, pixels[i * 7 + 2] / 16};
  }
  return corners;
}

std::array<Vec2f, 4> Quad::blockTextureUVs() const {
  std::array<Vec2f, 4> uvs{};
  for (std::size_t i = 0; i < 4; ++i) uvs[i] = {pixels[i * 7 + 3] / 16, pixels[i * 7 + 4] / 16};
  return uvs;
}

std::array<Vec2f, 4> Quad::timberTextureUVs() const {
  std::array<Vec2f, 4> uvs{};
  for (std::size_t i = 0; i < 4; ++i) uvs[i] = {pixels[i * 7 + 5] / 16, pixels[i * 7 + 6] / 16};
  return uvs;
}

// Quads are read before variants because the variants' numbers are checked against the finished
// quad list. A member of the wrong JSON type throws JSONDecodingError; a right type with unusable
// content throws BlockTableError. The version is only read here, and fromBytes compares it.
Table fromJson(const json& document) {
  Table table;
  table.version = requireString(document, "version");
  const json& quads = requireMember(document, "quads");
  if (!quads.is_array()) throw JSONDecodingError("quads");
  table.quads.reserve(quads.size());
  for (const json& value : quads) {
    Quad quad;
    quad.face = requireString(value, "face");
    const json& end = requireMember(value, "end");
    if (!end.is_boolean()) throw JSONDecodingError("end");
    quad.end = end.get<bool>();
    const json& pixels = requireMember(value, "pixels");
    // The count and finiteness are load-time checks of their own (fromBytes); here only the type.
    if (!pixels.is_array()) throw JSONDecodingError("pixels");
    // Must come before the loop, which writes into a fixed array of 28 at every index the document
    // supplies.
    if (pixels.size() != quad.pixels.size()) {
      throw BlockTableError("a quad holds " + std::to_string(pixels.size()) +
                            " numbers instead of 28");
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      if (!pixels[i].is_number()) throw JSONDecodingError("pixels");
      const double number = pixels[i].get<double>();
      quad.pixels[i] = static_cast<float>(number);
      // Both forms are tested, as a number like 1e39 is finite as a double but beyond the range of
      // a float.
      if (!std::isfinite(number) || !std::isfinite(quad.pixels[i])) {
        throw BlockTableError("a quad holds a number that is not finite");
      }
    }
    table.quads.push_back(std::move(quad));
  }
  const json& variants = requireMember(document, "variants");
  if (!variants.is_object()) throw JSONDecodingError("variants");
  for (const auto& [shape, keyed] : variants.items()) {
    if (!keyed.is_object()) throw JSONDecodingError("variants");
    auto& shapeVariants = table.variants[shape];
    for (const auto& [key, positions] : keyed.items()) {
      if (!positions.is_array()) throw JSONDecodingError("variants");
      std::vector<std::int64_t> list;
      list.reserve(positions.size());
      for (const json& position : positions) {
        const std::int64_t index = int64Value(position, "variants");
        // With 10 quads, 0 to 9 pass and 10 is refused. The sign is tested first, so the cast to
        // unsigned only sees numbers from zero up.
        if (index < 0 || static_cast<std::uint64_t>(index) >= table.quads.size()) {
          throw BlockTableError("the variant " + shape + " " + key + " names quad " +
                                std::to_string(index) + " of " +
                                std::to_string(table.quads.size()));
        }
        list.push_back(index);
      }
      shapeVariants.emplace(key, std::move(list));
    }
  }
  return table;
}

Table fromBytes(std::string_view bytes) {
  Table table = BlockTableReading::decodeBytes(bytes, &fromJson);
  // Compared after decoding, so a malformed document fails in decoding before its version matters.
  if (table.version != blockTableVersion) {
    throw BlockTableError("version " + table.version + " instead of " +
                          std::string(blockTableVersion));
  }
  return table;
}

LoadedBlockTable<Table> search(const BlockTableCandidates& candidates) {
  return BlockTableReading::search<Loader>(candidates);
}

// Empty when no table could be loaded, which variantOf treats like a missing variant. The table
// and loadStatus read the same shared result.
const std::optional<Table>& sharedTable() { return BlockTableReading::shared<Loader>().table; }

const BlockTableStatus& loadStatus() { return BlockTableReading::shared<Loader>().status; }

}  // namespace PreviewTimberGeometry

namespace {

// Only the exact text "true" counts; a missing property reads as false.
bool isTrue(const BlockStateProperties& properties, std::string_view key) {
  const auto found = properties.find(key);
  return found != properties.end() && found->second == "true";
}

// The pointer leads into the table, so it is valid only as long as the table lives unchanged. Null
// covers a missing table, shape or key alike.
const std::vector<std::int64_t>* variantOf(const std::optional<PreviewTimberGeometry::Table>& table,
                                           std::string_view shape, std::string_view key) {
  if (!table) return nullptr;
  const auto variants = table->variants.find(shape);
  if (variants == table->variants.end()) return nullptr;
  const auto variant = variants->second.find(key);
  return variant == variants->second.end() ? nullptr : &variant->second;
}

}  // namespace

// The text has to equal a key of the table, so the order of the parts is fixed. A state with only
// facing=east and open=true gives "facing=east,in_wall=false,open=true"; a missing facing counts
// as north.
std::string fenceGateVariantKey(const BlockStateProperties& properties) {
  const auto facing = properties.find("facing");
  return "facing=" + (facing != properties.end() ? facing->second : std::string("north")) +
         ",in_wall=" + (isTrue(properties, "in_wall") ? "true" : "false") +
         ",open=" + (isTrue(properties, "open") ? "true" : "false");
}

// One bit per connected side, written in decimal: north and south give 1 + 4 = "5", a lone post
// gives "0", all four sides give "15".
std::string fenceVariantKey(const BlockStateProperties& properties) {
  const int mask = (isTrue(properties, "north") ? 1 : 0) | (isTrue(properties, "east") ? 2 : 0) |
                   (isTrue(properties, "south") ? 4 : 0) | (isTrue(properties, "west") ? 8 : 0);
  return std::to_string(mask);
}

void appendChestOrFencePart(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                            std::string_view stateKey, float scale,
                            const BlockStateProperties& properties, bool isGate,
                            std::optional<std::string_view> wood,
                            const std::optional<PreviewTimberGeometry::Table>& table) {
  // Bamboo has shapes of its own; every other wood, and a call without a wood, uses the oak
  // geometry.
  const bool bamboo = wood == std::optional<std::string_view>("bamboo");
  const std::string shape =
      std::string(bamboo ? "bamboo" : "oak") + (isGate ? "_fence_gate" : "_fence");
  const std::string key = isGate ? fenceGateVariantKey(properties) : fenceVariantKey(properties);
  const std::vector<std::int64_t>* positions = variantOf(table, shape, key);
  // Leaves before any submesh is looked up, so an unknown variant adds nothing to the mesh.
  if (positions == nullptr) return;
  const BlockID plainState = BlockID::fromRaw(stateKey);
  BlockID grainState;
  BlockID endState;
  // With a wood, the quads are split over two materials, one for grain and one for ends: "spruce"
  // leads to tessaria_fence_spruce_grain and tessaria_fence_spruce_end. Without one, both stay
  // default and the loop uses plainState alone.
  if (wood) {
    grainState = BlockID::fromRaw(
        materialKey(stateKey, bamboo ? std::string("tessaria_scaffold_pole")
                                     : "tessaria_fence_" + std::string(*wood) + "_grain"));
    endState = BlockID::fromRaw(
        materialKey(stateKey, bamboo ? std::string("tessaria_scaffold_end")
                                     : "tessaria_fence_" + std::string(*wood) + "_end"));
  }
  const Vec3f cell{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  Meshing::SubmeshLookup lookup(mesh);
  for (const std::int64_t position : *positions) {
    const auto& quad = table->quads[static_cast<std::size_t>(position)];
    const BlockID& base = !wood ? plainState : quad.end ? endState : grainState;
    // Has to follow the same choice as the material above, since the two textures are laid out
    // differently and each quad carries a mapping for both.
    const auto uvs = wood ? quad.timberTextureUVs() : quad.blockTextureUVs();
    std::array<Vec3f, 4> corners = quad.cornerPositions();
    for (Vec3f& p : corners) {
      // Corners are in block units here, so the cell is added before scaling: 0.5 in cell 3 at
      // scale 2 lands at 7.
      p = {(p.x + cell.x) * scale, (p.y + cell.y) * scale, (p.z + cell.z) * scale};
    }
    // Taken from the first three corners, so the corner order in the table decides which way the
    // quad faces.
    const Vec3f n = Meshing::unitNormal(corners[0], corners[1], corners[2]);
    Meshing::appendQuad(mesh, lookup(MaterialKey(base, quad.face)), corners, n, uvs);
  }
}

void appendChestOrFencePart(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                            std::string_view stateKey, float scale,
                            const BlockStateProperties& properties, bool isGate,
                            std::optional<std::string_view> wood) {
  appendChestOrFencePart(mesh, x, y, z, stateKey, scale, properties, isGate, wood,
                         PreviewTimberGeometry::sharedTable());
}

// Returns nullopt when the state is not a gate handled here or has no variant, and an empty list
// when its variant holds no bottom quad.
std::optional<std::vector<Meshing::SolidBox>> fenceGateSolidBoxes(
    std::string_view state, const std::optional<PreviewTimberGeometry::Table>& table) {
  if (!hasBedrockWaterPreview(state)) return std::nullopt;
  const std::string name = canonicalBlockName(state);
  // The plain name needs its own test, because "minecraft:fence_gate" has a colon, not an
  // underscore, before "fence_gate".
  if (name != "minecraft:fence_gate" &&
      !(name.starts_with("minecraft:") && name.ends_with("_fence_gate"))) {
    return std::nullopt;
  }
  const std::string_view shape =
      name == "minecraft:bamboo_fence_gate" ? "bamboo_fence_gate" : "oak_fence_gate";
  // The key comes from the same function as the drawn gate's, so the boxes follow the facing,
  // in_wall and open values in the same way.
  const std::vector<std::int64_t>* positions =
      variantOf(table, shape, fenceGateVariantKey(parseBlockStateProperties(state)));
  if (positions == nullptr) return std::nullopt;
  std::vector<Meshing::SolidBox> boxes;
  // Looks for a downward quad and takes the next one in the list as the top of the same box, so
  // the table must keep the two side by side. Writing i + 1 < size rather than i < size - 1 keeps
  // an empty list from wrapping round.
  for (std::size_t i = 0; i + 1 < positions->size(); ++i) {
    const auto& bottom = table->quads[static_cast<std::size_t>((*positions)[i])];
    if (bottom.face != "ny") continue;
    const auto& top = table->quads[static_cast<std::size_t>((*positions)[i + 1])];
    const auto corners = bottom.cornerPositions();
    Vec3f lo = corners[0];
    Vec3f hi = corners[0];
    for (const Vec3f& p : corners) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const float topY = top.cornerPositions()[0].y;
    // Back to pixels, which undoes the division in cornerPositions. A bottom quad over x 0 to 2
    // and z 7 to 9 at y 5, with its top at y 16, gives the box 0, 5, 7 to 2, 16, 9.
    boxes.push_back({lo.x * 16, lo.y * 16, lo.z * 16, hi.x * 16, topY * 16, hi.z * 16});
    ++i;  // the top quad starts no pair
  }
  return boxes;
}

std::optional<std::vector<Meshing::SolidBox>> fenceGateSolidBoxes(std::string_view state) {
  return fenceGateSolidBoxes(state, PreviewTimberGeometry::sharedTable());
}

}  // namespace Tessaria::TessariaBlockMesh
