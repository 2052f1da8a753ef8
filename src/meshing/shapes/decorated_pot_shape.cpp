// The decorated pot: its painted body, turned to the facing, and on each side the glyph of the
// sherd placed there, read from the pot's block entity or from the Bedrock preview property.
#include "meshing/shapes/decorated_pot_shape.hpp"

#include <string>
#include <utility>

#include "core/block_id.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/oriented_boxes.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/core/preview_block_tables.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria::Shapes {

namespace {

// Both members view string literals, so a name or row taken from the table stays valid for the
// whole run of the program.
struct NamedGlyph {
  std::string_view name;
  PotteryGlyph rows;
};

// Sorted by name.
constexpr std::array<NamedGlyph, 23> glyphs{{
    {"angler",
     {".........", ".....#...", "..####...", "##.####..", "..#####..", ".....#...", ".........",
      "..#...#..", "...###..."}},
    {"archer",
     {"..#......", "...#.....", "..#.#....", "..#..#...", "########.", "..#..#...", "..#.#....",
      "...#.....", "..#......"}},
    {"arms_up",
     {".#.....#.", ".#..#..#.", "..#.#.#..", "...###...", "....#....", "....#....", "...#.#...",
      "..#...#..", "........."}},
    {"blade",
     {"......##.", ".....###.", "....###..", "...###...", "..###....", ".####....", "...##....",
      "..#..#...", ".#......."}},
    {"brewer",
     {"...###...", "....#....", "...###...", "...#.#...", "..#...#..", ".#.....#.", ".#######.",
      ".#.....#.", "..#####.."}},
    {"burn",
     {"....#....", "...##....", "..#.#.#..", "..#..##..", ".#....#..", ".#.#...#.", ".#.##..#.",
      "..#..##..", "...###..."}},
    {"danger",
     {"....#....", "...#.#...", "...#.#...", "..#.#.#..", "..#.#.#..", ".#..#..#.", ".#.....#.",
      "#...#...#", "#########"}},
    {"explorer",
     {"....#....", "...###...", "..#.#.#..", ".#..#..#.", "#########", ".#..#..#.", "..#.#.#..",
      "...###...", "....#...."}},
    {"flow",
     {".........", ".#####...", "......#..", "...###...", "..#......", "...#####.", ".........",
      ".#.#.#.#.", "........."}},
    {"friend",
     {"..#...#..", ".#######.", ".#.....#.", ".#.#.#.#.", ".#.....#.", ".#..#..#.", ".#.....#.",
      "..#####..", "........."}},
    {"guster",
     {"....###..", "...#...#.", "...#.##..", "....#....", ".#####...", ".......#.", "..#####..",
      ".#.......", "..######."}},
    {"heart",
     {"..##.##..", ".#..#..#.", "#.......#", "#.......#", ".#.....#.", "..#...#..", "...#.#...",
      "....#....", "........."}},
    {"heartbreak",
     {"..##.##..", ".#..#..#.", "#...#...#", "#..#....#", ".#..#..#.", "..#.#.#..", "...#.#...",
      "....#....", "........."}},
    {"howl",
     {"......#..", ".....##..", "..#..#.#.", "..###..#.", "..#....#.", "..#...#..", ".#....#..",
      ".#...#...", "..###...."}},
    {"miner",
     {"..#####..", ".#..#..#.", "....#....", "....#....", "....#....", "....#....", "....#....",
      "...###...", "........."}},
    {"mourner",
     {"...###...", "..#...#..", ".#.....#.", ".#.#.#.#.", ".#.....#.", "..#.#.#..", "..#...#..",
      "..#####..", "........."}},
    {"plenty",
     {".#.#.#.#.", "..#.#.#..", ".#.....#.", ".#.....#.", ".#.....#.", "..#...#..", "..#...#..",
      "...###...", "........."}},
    {"prize",
     {"..#####..", ".##...##.", "#.#...#.#", "#.#...#.#", ".##...##.", "...###...", "....#....",
      "...###...", "..#####.."}},
    {"scrape",
     {"......#..", ".....#...", "....#....", "...#.....", "..###....", ".#####...", "..###....",
      "...#.....", "........."}},
    {"sheaf",
     {".#..#..#.", "..#.#.#..", "...###...", "#...#...#", ".#..#..#.", "..#####..", "....#....",
      "...###...", "........."}},
    {"shelter",
     {"....#....", "...#.#...", "..#...#..", ".#######.", "..#...#..", "..#.#.#..", "..#.#.#..",
      "..#####..", "........."}},
    {"skull",
     {"..#####..", ".#.....#.", "#.......#", "#.##.##.#", "#.......#", ".#..#..#.", "..#####..",
      "..#.#.#..", "..#####.."}},
    {"snort",
     {"..#...#..", ".#######.", ".#.....#.", ".#.#.#.#.", ".#.###.#.", ".#.#.#.#.", ".#.###.#.",
      "..#####..", "........."}},
}};

// Compares exactly and scans from the front, so the lookup itself does not depend on the table's
// order. The pointer it returns leads into the static table.
const NamedGlyph* findGlyph(std::string_view name) noexcept {
  for (const NamedGlyph& glyph : glyphs)
    if (glyph.name == name) return &glyph;
  return nullptr;
}

// An item or pattern id without namespace: "minecraft:" removed wherever it stands; none for
// another namespace.
std::optional<std::string> withoutDefaultNamespace(std::string_view id) {
  // A colon is accepted only when the id begins with the default namespace: "other:blade" ends
  // here, while plain "blade" goes on.
  if (id.find(':') != std::string_view::npos && !id.starts_with("minecraft:")) return std::nullopt;
  std::string name;
  // Repeated prefixes are skipped ten characters at a time, so "minecraft:minecraft:blade" gives
  // "blade". An empty id gives an empty name, which matches no glyph later.
  for (std::size_t at = 0; at < id.size();) {
    if (id.substr(at).starts_with("minecraft:")) {
      at += 10;
      continue;
    }
    name += id[at++];
  }
  return name;
}

// Returns the table's own name instead of the cleaned one, because the cleaned string is a local
// and a view of it would dangle after the return.
std::optional<std::string_view> patternOf(std::string_view id) {
  const auto name = withoutDefaultNamespace(id);
  if (!name) return std::nullopt;
  const NamedGlyph* glyph = findGlyph(*name);
  if (glyph == nullptr) return std::nullopt;
  return glyph->name;
}

// The four sides in the order the sherd list gives them.
constexpr std::array<std::string_view, 4> potSides{"back", "left", "right", "front"};

// What each side shows: from the block entity's "sherds" (a compound by side name or a list of
// four), else from the four pieces of the Bedrock preview value.
struct SherdSources {
  // Owns the decoded tree that sherds points into, so it must live as long as sherds is used. A
  // copy of this struct would still point into the original's tree; buildDecoratedPot therefore
  // keeps one instance and passes it by reference.
  std::optional<JavaNBTCompound> root;
  const JavaNBT* sherds = nullptr;
  // Pieces cut from the state's property value, in potSides order. They mean something only when
  // hasPreview is true, since pieces are stored before their number is known.
  std::array<std::string_view, 4> preview{};
  bool hasPreview = false;
};

// Fills both sources whatever the first one yields, because sidePattern chooses between them side
// by side and may need the preview for a side the block entity leaves out.
void readSherdSources(const ShapeInput& in, SherdSources& sources) {
  if (const MinecraftBlockEntityData* entity = in.blockEntityAt(in.cell)) {
    // An entity that cannot be decoded counts as one without sherds: the exception stops here,
    // sherds stays null and the preview value can still supply the pattern.
    try {
      sources.root = blockEntityRootCompound(*entity);
    } catch (const std::exception&) {
      sources.root.reset();
    }
    if (sources.root) {
      const JavaNBT* sherds = sources.root->find("sherds");
      if (sherds != nullptr && (sherds->tag() == NBTTag::list || sherds->tag() == NBTTag::compound))
        sources.sherds = sherds;
    }
  }
  const std::string_view value =
      blockStateValue("preview_bedrock_pot_sherds", in.state).value_or(std::string_view{});
  if (value.empty()) return;
  // Index of the piece being read. The break skips the increment, so after the loop it is the
  // index of the last piece: "a/b/c" ends at 2 and "a/b/c/d" at 3.
  std::size_t piece = 0;
  for (std::size_t start = 0;; ++piece) {
    const std::size_t slash = value.find('/', start);
    // For the last piece slash is npos, and the huge count is clamped by substr to the end of the
    // value. Pieces past the fourth are counted but not stored, which keeps the index inside the
    // array.
    if (piece < 4) sources.preview[piece] = value.substr(start, slash - start);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Exactly four pieces are accepted; with three or five the preview is ignored as a whole.
  sources.hasPreview = piece == 3;
}

// The block entity wins wherever it speaks for a side. A side named in the compound is decided
// there even if its value shows no pattern, and a list of four decides all sides. A side missing
// from the compound, or a list of another length, falls through to the preview.
std::optional<std::string_view> sidePattern(const SherdSources& sources, std::size_t side) {
  if (sources.sherds != nullptr) {
    if (const JavaNBTCompound* byName = sources.sherds->compoundValue()) {
      if (const JavaNBT* value = byName->find(potSides[side])) return potSherdPatternName(value);
    } else if (const auto list = sources.sherds->listValue(); list && list->size() == 4) {
      return potSherdPatternName(&(*list)[side]);
    }
  }
  if (!sources.hasPreview) return std::nullopt;
  // Wrapped as NBT so that preview pieces follow the same rules as stored sherds. The wrapper may
  // die at the return because the result views the glyph table.
  const JavaNBT text = JavaNBT::ofString(sources.preview[side]);
  return potSherdPatternName(&text);
}

}  // namespace

// Expects the bare pattern name; a namespace is not stripped here.
const PotteryGlyph* potteryPatternGlyph(std::string_view name) noexcept {
  const NamedGlyph* glyph = findGlyph(name);
  return glyph != nullptr ? &glyph->rows : nullptr;
}

std::optional<std::string_view> potSherdPatternName(const JavaNBT* value) {
  if (value == nullptr) return std::nullopt;
  std::string_view id;
  if (const auto text = value->stringValue()) {
    id = *text;
  } else if (const JavaNBTCompound* stack = value->compoundValue()) {
    const JavaNBT* components = stack->find("components");
    if (const JavaNBTCompound* map =
            components != nullptr ? components->compoundValue() : nullptr) {
      // Checked before the pattern component and the id, so a removal marker overrides both.
      if (map->contains("!minecraft:provides_pottery_pattern")) return std::nullopt;
      // Once this component is present the item id no longer counts: a brick naming
      // "minecraft:heart" shows the heart, and a value that is not a string gives no pattern even
      // on a real sherd. The value is a pattern id, so it skips the suffix test below.
      if (const JavaNBT* pattern = map->find("minecraft:provides_pottery_pattern")) {
        const auto text = pattern->stringValue();
        if (!text) return std::nullopt;
        return patternOf(*text);
      }
    }
    const auto text = stack->stringValue("id");
    if (!text) return std::nullopt;
    id = *text;
  } else {
    return std::nullopt;
  }
  constexpr std::string_view suffix = "_pottery_sherd";
  if (!id.ends_with(suffix)) return std::nullopt;
  // "minecraft:blade_pottery_sherd" leaves "minecraft:blade", and patternOf strips the rest. A
  // bare suffix leaves an empty name and so no pattern.
  id.remove_suffix(suffix.size());
  return patternOf(id);
}

void buildDecoratedPot(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  // appendPotQuads writes to a plain mesh and takes the cell and scale itself, so the body goes
  // through staging and is merged into the sink before the squares are added directly.
  MeshData& staged = sink.staging();
  for (const auto& part : Meshing::decoratedPotBoxes()) {
    TessariaBlockMesh::TexturedBox box;
    box.boxMin = {part.min.x / 16, part.min.y / 16, part.min.z / 16};
    box.boxMax = {part.max.x / 16, part.max.y / 16, part.max.z / 16};
    box.sideTexture = part.texture;
    box.endTexture = part.texture == "tessaria_pot_inner" ? part.texture : "tessaria_pot_rim";
    box.endAxis = 1;
    TessariaBlockMesh::appendPotQuads(staged, in.cell.x, in.cell.y, in.cell.z, in.state, in.scale,
                                      box, facing);
  }
  sink.mergeStaging();
  if (in.waterFilled) {
    // The pot's solid boxes go along with the flag so that the water can be kept out of its walls.
    water.holdsWater = true;
    for (const auto& box : Meshing::decoratedPotSolidBoxes()) water.boxes.push_back(box);
  }

  SherdSources sources;
  readSherdSources(in, sources);
  const std::string_view inner = sink.texturedKey(in.state, "tessaria_pot_inner");
  const Vec3f centre = in.place({0.5F, 0.5F, 0.5F});
  // All four corners sample one point of the inner texture, which gives each square a single flat
  // colour. It also means that reordering the corners below needs no matching change here.
  constexpr std::array<Vec2f, 4> middle{Vec2f{0.5F, 0.5F}, Vec2f{0.5F, 0.5F}, Vec2f{0.5F, 0.5F},
                                        Vec2f{0.5F, 0.5F}};
  for (std::size_t side = 0; side < potSides.size(); ++side) {
    const auto name = sidePattern(sources, side);
    const PotteryGlyph* glyph = name ? potteryPatternGlyph(*name) : nullptr;
    if (glyph == nullptr) continue;
    for (std::size_t r = 0; r < 9; ++r)
      for (std::size_t c = 0; c < 9; ++c) {
        if ((*glyph)[r][c] != '#') continue;
        // Nine columns of 0.8 span 4.4 to 11.6, centred on 8. Rows run downward from 9.2, so the
        // last one, r = 8, covers 2.8 to 2.0.
        const float u0 = 4.4F + 0.8F * static_cast<float>(c);
        const float u1 = u0 + 0.8F;
        const float top = 9.2F - 0.8F * static_cast<float>(r);
        const float bottom = top - 0.8F;
        std::array<Vec3f, 4> corners;
        // Positions on the pot's side in sixteenths, not texture coordinates.
        const std::array<Vec2f, 4> uv{Vec2f{u0, bottom}, Vec2f{u0, top}, Vec2f{u1, top},
                                      Vec2f{u1, bottom}};
        for (std::size_t i = 0; i < 4; ++i)
          corners[i] = in.place(
              rotatePointByHorizontalFacing(facing,
                                            potSherdFacePoint(potSides[side], uv[i].x, uv[i].y)));
        Vec3f n = Meshing::unitNormal(corners[0], corners[1], corners[2]);
        const Vec3f out{corners[0].x - centre.x, corners[0].y - centre.y, corners[0].z - centre.z};
        // A normal pointing back toward the pot's centre means the winding is inside out. Swapping
        // corners 1 and 3 reverses it while 0 and 2 stay put, and the normal is negated to match.
        if (out.x * n.x + out.y * n.y + out.z * n.z < 0) {
          std::swap(corners[1], corners[3]);
          n = {-n.x, -n.y, -n.z};
        }
        // The sides are upright and turned in quarter steps, so each normal lies along x or z and
        // 0.5 separates the two cleanly.
        const std::string_view face = n.x > 0.5F    ? "px"
                                      : n.x < -0.5F ? "nx"
                                      : n.z > 0     ? "pz"
                                                    : "nz";
        sink.quad(sink.submesh(inner, face), corners, n, middle);
      }
  }
}

}  // namespace Tessaria::Shapes
