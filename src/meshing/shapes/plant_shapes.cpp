// Crossed plants, fire, cobwebs, the face sheets of vines, multiface blocks and frogspawn, and sea
// pickles.
#include <array>
#include <charconv>

#include "core/block_id.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"

namespace tessaria::shapes {

void buildCrossedPlant(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (in.name == "twisting_vines_plant" || in.name == "weeping_vines_plant") {
    appendCrossedQuads(in, sink, in.state, 0.05F, 0, 1, 1);
    return;
  }
  if (in.name == "pale_hanging_moss") {
    const auto tip = blockStateValue("tip", in.state);
    const std::string_view key = sink.texturedKey(
        in.state, !tip || *tip == "true" ? "pale_hanging_moss_tip" : "pale_hanging_moss");
    appendCrossedQuads(in, sink, key, 0.05F, 0, 1, 1);
    return;
  }
  appendCrossedQuads(in, sink, in.state, 0, 0, 1, 1);
}

void buildCobweb(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendCrossedQuads(in, sink, in.state, 0.05F, 0, 1, 1);
}

void buildCactusFlower(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendCrossedQuads(in, sink, in.state, 0.125F, 0, 1, 1);
}

void buildFire(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendCrossedQuads(in, sink, in.state, 0, 0, 1, 0.75F);
}

namespace {

bool isTrue(std::string_view key, std::string_view state) {
  return blockStateValue(key, state) == "true";
}

struct SheetDirection {
  std::string_view property;
  VoxelFace face;
};

}  // namespace

void buildVine(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  static constexpr std::array<SheetDirection, 5> directions{{{"north", VoxelFace::nz},
                                                             {"east", VoxelFace::px},
                                                             {"south", VoxelFace::pz},
                                                             {"west", VoxelFace::nx},
                                                             {"up", VoxelFace::py}}};
  bool any = false;
  for (const SheetDirection& d : directions) {
    if (!isTrue(d.property, in.state)) continue;
    appendFaceSheet(in, sink, d.face, 0.05F);
    any = true;
  }
  if (!any) appendFaceSheet(in, sink, VoxelFace::nz, 0.05F);
}

void buildMultiface(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (const auto faces = partialBlockGeometry(in.state)) {
    TessariaBlockMesh::appendModelBoxes(*faces, sink.mesh(), in.state, in.cell.x, in.cell.y,
                                        in.cell.z, in.scale);
    return;
  }
  static constexpr std::array<SheetDirection, 6> directions{{{"north", VoxelFace::nz},
                                                             {"south", VoxelFace::pz},
                                                             {"west", VoxelFace::nx},
                                                             {"east", VoxelFace::px},
                                                             {"up", VoxelFace::py},
                                                             {"down", VoxelFace::ny}}};
  bool any = false;
  for (const SheetDirection& d : directions) any = any || isTrue(d.property, in.state);
  for (const SheetDirection& d : directions)
    if (!any || isTrue(d.property, in.state)) appendFaceSheet(in, sink, d.face, 0.00625F);
}

void buildFrogspawn(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  constexpr float a = 1.0F / 16;
  constexpr float b = 15.0F / 16;
  constexpr float h = 0.05F;
  sink.quad(sink.submesh(in.state, "py"),
            {in.place({a, h, a}), in.place({a, h, b}), in.place({b, h, b}), in.place({b, h, a})},
            {0, 1, 0}, wholeTexture);
}

namespace {

// One pickle: its corner (x, z) and height in pixels.
struct Pickle {
  float x;
  float z;
  float h;
};

struct PickleLayout {
  std::array<Pickle, 4> pickles;
  std::size_t count;
};

constexpr std::array<PickleLayout, 4> pickleLayouts{{
    {{{{6, 6, 6}}}, 1},
    {{{{3, 3, 6}, {8, 8, 4}}}, 2},
    {{{{6, 9, 6}, {2, 2, 4}, {8, 4, 6}}}, 3},
    {{{{2, 2, 6}, {9, 10, 4}, {9, 2, 6}, {2, 8, 7}}}, 4},
}};

const PickleLayout& pickleLayout(std::string_view state) {
  std::string_view text = blockStateValue("pickles", state).value_or("1");
  if (text.starts_with('+')) text.remove_prefix(1);
  long count = 1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || count <= 1)
    return pickleLayouts[0];
  return pickleLayouts[static_cast<std::size_t>(std::min(count, 4L)) - 1];
}

Vec3f pixels(float x, float y, float z) noexcept { return {x / 16, y / 16, z / 16}; }

}  // namespace

void buildSeaPickle(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const PickleLayout& layout = pickleLayout(in.state);
  const auto waterlogged = blockStateValue("waterlogged", in.state);
  const bool crowned = !waterlogged || *waterlogged == "true";
  const std::string_view key = sink.texturedKey(in.state, "sea_pickle");
  for (std::size_t i = 0; i < layout.count; ++i) {
    const Pickle& p = layout.pickles[i];
    const float h = p.h;
    appendFaceSuffixedBox(in, sink, key, pixels(p.x, 0, p.z), pixels(p.x + 4, h, p.z + 4),
                          {PixelRect{8, 1, 12, 5}, PixelRect{4, 1, 8, 5},
                           PixelRect{8, 5, 12, 5 + h}, PixelRect{12, 5, 16, 5 + h},
                           PixelRect{4, 5, 8, 5 + h}, PixelRect{0, 5, 4, 5 + h}});
    const float top = h - 0.05F;
    sink.quad(sink.submesh(key, "py"),
              {in.place(pixels(p.x, top, p.z)), in.place(pixels(p.x, top, p.z + 4)),
               in.place(pixels(p.x + 4, top, p.z + 4)), in.place(pixels(p.x + 4, top, p.z))},
              {0, 1, 0},
              {Vec2f{0.5F, 0.0625F}, Vec2f{0.5F, 0.3125F}, Vec2f{0.75F, 0.3125F},
               Vec2f{0.75F, 0.0625F}});
    if (!crowned) continue;
    const float cx = p.x + 2;
    const float cz = p.z + 2;
    constexpr float d = 0.7F;
    const float y0 = h - 0.8F;
    const float y1 = h + 2.7F;
    // Each crown leaf faces the side its corners wind toward, as the crossed quads do.
    constexpr float r = 0.70710677F;
    const std::size_t crown = sink.submesh(key);
    sink.quad(crown,
              {in.place(pixels(cx - d, y0, cz - d)), in.place(pixels(cx - d, y1, cz - d)),
               in.place(pixels(cx + d, y1, cz + d)), in.place(pixels(cx + d, y0, cz + d))},
              {r, 0, -r},
              {Vec2f{1.0F / 16, 5.0F / 16}, Vec2f{1.0F / 16, 0}, Vec2f{3.0F / 16, 0},
               Vec2f{3.0F / 16, 5.0F / 16}});
    sink.quad(crown,
              {in.place(pixels(cx + d, y0, cz - d)), in.place(pixels(cx + d, y1, cz - d)),
               in.place(pixels(cx - d, y1, cz + d)), in.place(pixels(cx - d, y0, cz + d))},
              {r, 0, r},
              {Vec2f{13.0F / 16, 5.0F / 16}, Vec2f{13.0F / 16, 0}, Vec2f{15.0F / 16, 0},
               Vec2f{15.0F / 16, 5.0F / 16}});
  }
}

}  // namespace tessaria::shapes
