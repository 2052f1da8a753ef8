// Crops, stems, bamboo, cocoa, sunflowers, azaleas, pointed dripstone, dripleaves, spore
// blossoms and chorus plants: the plants and growths whose shape is more than crossed quads.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_id.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"

namespace Tessaria::Shapes {

namespace {

// A property read as a decimal integer, "0" when the state lacks it; none when it does not read.
std::optional<long> integerProperty(std::string_view state, std::string_view key) {
  // A missing property reads as 0, so an empty result means that the value is there but isn't a
  // number. Callers treat the two cases differently where it matters.
  return readStateInteger(blockStateValue(key, state).value_or("0"));
}

// One quad of corners in block units of the cell with its normal and texture coordinates.
void emit(const ShapeInput& in, MeshSink& sink, std::size_t submesh, const std::array<Vec3f, 4>& c,
          const Vec3f& normal, const std::array<Vec2f, 4>& uvs) {
  // The corners are moved to their place in the mesh here; the normal is passed on as given. The
  // quad shows on one side, so the corner order must suit the normal.
  sink.quad(submesh, {in.place(c[0]), in.place(c[1]), in.place(c[2]), in.place(c[3])}, normal, uvs);
}

// The same quad seen from both sides (a sheet of a plant).
void emitTwoSided(const ShapeInput& in, MeshSink& sink, std::size_t submesh,
                  const std::array<Vec3f, 4>& c, const Vec3f& normal,
                  const std::array<Vec2f, 4>& uvs) {
  appendTwoSidedQuad(sink, submesh,
                     {in.place(c[0]), in.place(c[1]), in.place(c[2]), in.place(c[3])}, normal, uvs);
}

// A sheet whose stored normal is fixed, seen from both sides: when its corners wind the other way
// round that normal, corners 1 and 3 (and their texture coordinates) trade places, so that the
// front faces the side its normal names.
void emitFacing(const ShapeInput& in, MeshSink& sink, std::size_t submesh, std::array<Vec3f, 4> c,
                const Vec3f& normal, std::array<Vec2f, 4> uvs) {
  // A negative product of the two normals means that the corners wind the wrong way. The order 0,
  // 1, 2, 3 then becomes 0, 3, 2, 1. Corners and coordinates are taken by value, so the swap never
  // reaches the caller's arrays.
  const Vec3f n = quadNormal(c);
  if (n.x * normal.x + n.y * normal.y + n.z * normal.z < 0) {
    std::swap(c[1], c[3]);
    std::swap(uvs[1], uvs[3]);
  }
  emitTwoSided(in, sink, submesh, c, normal, uvs);
}

// Copies the input and moves the cell up by one. State and name stay those of the block below, so
// its textures are still used.
ShapeInput cellAbove(const ShapeInput& in) {
  ShapeInput above = in;
  above.cell = {in.cell.x, in.cell.y + 1, in.cell.z};
  return above;
}

}  // namespace

void buildCrop(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // A model from the partial-block table replaces everything below. Going on after it would draw
  // the plant twice.
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const std::optional<long> age = integerProperty(in.state, "age");
  // A missing, unreadable or negative age all end up as 0, so the value can serve as an index once
  // its upper end is limited.
  const long a = std::max(age.value_or(0), 0L);
  std::string texture;
  if (in.name == "wheat") {
    // Ages above 7 keep the last stage: 12 gives wheat_stage7.
    texture = "wheat_stage" + std::to_string(std::min(a, 7L));
  } else if (in.name == "carrots" || in.name == "potatoes") {
    // Eight ages share four pictures: 4, 5 and 6 show stage 2 and 7 shows stage 3. The limit of 7
    // must match the length of this array.
    static constexpr std::array<int, 8> stages{0, 0, 1, 1, 2, 2, 2, 3};
    texture = std::string(in.name) + "_stage" +
              std::to_string(stages[static_cast<std::size_t>(std::min(a, 7L))]);
  } else if (in.name == "beetroots" || in.name == "sweet_berry_bush") {
    texture = std::string(in.name) + "_stage" + std::to_string(std::min(a, 3L));
  } else if (in.name == "nether_wart") {
    // Ages 1 and 2 look alike. An age of 5 is cut to 3 and shows stage 2.
    static constexpr std::array<int, 4> stages{0, 1, 1, 2};
    texture =
        "nether_wart_stage" + std::to_string(stages[static_cast<std::size_t>(std::min(a, 3L))]);
  } else {
    // The torchflower crop: any age but 0, a negative one too, is its second stage.
    texture = age.value_or(0) != 0 ? "torchflower_crop_stage1" : "torchflower_crop_stage0";
  }
  const std::string_view key = sink.texturedKey(in.state, texture);
  // The torchflower crop and the berry bush grow as a cross; the field crops as four sheets, two
  // across each axis at 4 and 12 pixels, standing a pixel deep in the farmland.
  if (in.name == "torchflower_crop" || in.name == "sweet_berry_bush") {
    appendCrossedQuads(in, sink, key, 0, 0, 1, 1);
    return;
  }
  const std::size_t submesh = sink.submesh(key);
  // The sheets start below the cell floor and end as far below its ceiling. They stay a full block
  // high, so the whole texture fits without stretching.
  constexpr float low = -1.0F / 16, high = 15.0F / 16;
  // Each pass puts one sheet across x and one across z at the same distance, all in one submesh.
  for (const float d : {0.25F, 0.75F}) {
    emitTwoSided(in, sink, submesh,
                 {Vec3f{d, low, 0}, Vec3f{d, high, 0}, Vec3f{d, high, 1}, Vec3f{d, low, 1}},
                 {1, 0, 0}, wholeTexture);
    emitTwoSided(in, sink, submesh,
                 {Vec3f{1, low, d}, Vec3f{1, high, d}, Vec3f{0, high, d}, Vec3f{0, low, d}},
                 {0, 0, 1}, wholeTexture);
  }
}

void buildPitcherCrop(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::optional<long> age = integerProperty(in.state, "age");
  // A missing age counts as 0 and an unreadable one as not grown.
  const bool grown = age && *age >= 3;
  if (blockStateValue("half", in.state) == "upper") {
    // The upper half stays empty until age 3, so the upper cell of a young plant adds no quads.
    if (!grown) return;
    appendCrossedQuads(in, sink, sink.texturedKey(in.state, "pitcher_crop_top_stage_4"), 0.125F, 0,
                       1, 1);
    return;
  }
  // Any half other than "upper", a missing one too, is drawn as the bottom, whatever the age.
  appendCrossedQuads(in, sink, sink.texturedKey(in.state, "pitcher_crop_bottom_stage_4"), 0.125F, 0,
                     0.875F, 1);
}

void buildStem(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::optional<long> age = integerProperty(in.state, "age");
  // The height in pixels grows by two with each age: 0 gives 2, 3 gives 8, 6 gives 14, and
  // anything above 6 gives the full 16. Negative and unreadable ages give the smallest stem.
  const float h = !age       ? 2.0F
                  : *age > 6 ? 16.0F
                             : 2.0F * static_cast<float>(std::max(*age, 0L)) + 2;
  // The cross starts a pixel below the floor, so its top is at h - 1 pixels while h pixels are
  // shown. At age 3 it runs from -1 to 7 and is 8 high. The state itself is the key here, without
  // a texture added.
  appendCrossedQuads(in, sink, in.state, 0, -1.0F / 16, (h - 1) / 16, h / 16);
}

void buildAttachedStem(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::string_view stem = in.name == "attached_melon_stem" ? "melon_stem" : "pumpkin_stem";
  // The same cross that buildStem draws for h = 8: the top at 7/16 and half of the texture.
  appendCrossedQuads(in, sink, sink.texturedKey(in.state, stem), 0, -1.0F / 16, 7.0F / 16, 0.5F);
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  // The runner starts at the cell edge that it faces and ends one pixel past the centre. It is 9
  // pixels long, to match the 9/16 of the texture that it shows.
  constexpr float a = 7.0F / 16;
  constexpr float b = 9.0F / 16;
  std::array<Vec3f, 4> c{};
  // This normal fits the sheets that lie along z, for north and south; east and west lie along x
  // and replace it. An unknown facing falls through to north.
  Vec3f normal{-1, 0, 0};
  if (facing == "east") {
    c = {Vec3f{a, 0, 0.5F}, Vec3f{a, 1, 0.5F}, Vec3f{1, 1, 0.5F}, Vec3f{1, 0, 0.5F}};
    normal = {0, 0, -1};
  } else if (facing == "south") {
    c = {Vec3f{0.5F, 0, a}, Vec3f{0.5F, 1, a}, Vec3f{0.5F, 1, 1}, Vec3f{0.5F, 0, 1}};
  } else if (facing == "west") {
    c = {Vec3f{0, 0, 0.5F}, Vec3f{0, 1, 0.5F}, Vec3f{b, 1, 0.5F}, Vec3f{b, 0, 0.5F}};
    normal = {0, 0, -1};
  } else {
    c = {Vec3f{0.5F, 0, 0}, Vec3f{0.5F, 1, 0}, Vec3f{0.5F, 1, b}, Vec3f{0.5F, 0, b}};
  }
  // The corners are listed from low to high coordinate, whatever the facing, so their winding need
  // not agree with the normal. That is why emitFacing is used here and not emitTwoSided.
  emitFacing(in, sink, sink.texturedSubmesh(in.state, in.name, "runner"), c, normal,
             {Vec2f{b, 0}, Vec2f{b, 1}, Vec2f{0, 1}, Vec2f{0, 0}});
}

void buildBamboo(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // The stalk is three pixels wide when age is exactly "1" and two pixels in all other cases.
  const float w = blockStateValue("age", in.state) == "1" ? 3.0F : 2.0F;
  const auto variant = readStateInteger(blockStateValue("variant", in.state).value_or("0"));
  // Each variant has its own column, three pixels wide: variant 2 starts at pixel 6. Values
  // outside 0 to 3 are limited, and an unreadable one counts as 0.
  const float column = static_cast<float>(std::clamp(variant.value_or(0), 0L, 3L)) * 3;
  const std::string_view stalk = sink.texturedKey(in.state, "bamboo_stalk");
  const PixelRect side{column, 0, column + w, 16};
  // The first two rectangles belong to the ends, the other four to the sides. The ends start at
  // pixel 13, so the wide stalk just fits: 13 + 3 = 16.
  const BoxFaceRects rects{
      PixelRect{13, 4, 13 + w, 4 + w}, PixelRect{13, 0, 13 + w, w}, side, side, side, side};
  // Dividing by 32 gives half the width in block units and centres the stalk. With w = 2 it runs
  // from 7/16 to 9/16.
  appendFaceSuffixedBox(in, sink, BoxFaceMaterials::all(stalk), rects,
                        {0.5F - w / 32, 0, 0.5F - w / 32}, {0.5F + w / 32, 1, 0.5F + w / 32});
  const auto leaves = blockStateValue("leaves", in.state);
  std::string_view texture;
  if (leaves == "small") texture = "bamboo_small_leaves";
  if (leaves == "large") texture = "bamboo_large_leaves";
  // Without leaves, or with a value other than these two, the stalk is all there is.
  if (texture.empty()) return;
  // The two sheets cross at the middle of the cell and stop 0.05 short of its sides. Each goes to
  // a submesh of its own.
  emitTwoSided(
      in, sink, sink.texturedSubmesh(in.state, texture, "nz"),
      {Vec3f{0.05F, 0, 0.5F}, Vec3f{0.05F, 1, 0.5F}, Vec3f{0.95F, 1, 0.5F}, Vec3f{0.95F, 0, 0.5F}},
      {0, 0, -1}, wholeTexture);
  emitTwoSided(
      in, sink, sink.texturedSubmesh(in.state, texture, "nx"),
      {Vec3f{0.5F, 0, 0.95F}, Vec3f{0.5F, 1, 0.95F}, Vec3f{0.5F, 1, 0.05F}, Vec3f{0.5F, 0, 0.05F}},
      {-1, 0, 0}, wholeTexture);
}

void buildCocoa(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  struct Pod {
    // Each box lists its low x, y, z and then its high x, y, z in pixels.
    std::array<float, 6> body, upper, lower;
  };
  // The order is east, south, west, north and must agree with the index chosen below. In each pod
  // the lower piece, the body and the upper piece meet at y 6 and 12, and one side touches the
  // cell wall that the pod faces.
  static constexpr std::array<Pod, 4> pods{{
      {{10, 6, 5, 16, 12, 11}, {11, 12, 6, 16, 14, 10}, {11, 4, 6, 16, 6, 10}},
      {{5, 6, 10, 11, 12, 16}, {6, 12, 11, 10, 14, 16}, {6, 4, 11, 10, 6, 16}},
      {{0, 6, 5, 6, 12, 11}, {0, 12, 6, 5, 14, 10}, {0, 4, 6, 5, 6, 10}},
      {{5, 6, 0, 11, 12, 6}, {6, 12, 0, 10, 14, 5}, {6, 4, 0, 10, 6, 5}},
  }};
  const auto facing = blockStateValue("facing", in.state);
  // A missing or unknown facing takes the last entry, north.
  const Pod& pod = pods[facing == "east" ? 0 : facing == "south" ? 1 : facing == "west" ? 2 : 3];
  const auto box = [&](std::string_view key, const std::array<float, 6>& b) {
    appendKeyedBox(in, sink, sink.submesh(key), {b[0] / 16, b[1] / 16, b[2] / 16},
                   {b[3] / 16, b[4] / 16, b[5] / 16});
  };
  box("minecraft:brown_terracotta", pod.body);
  box("minecraft:cut_sandstone", pod.upper);
  box("minecraft:cut_sandstone", pod.lower);
}

// Draws the upper half into the cell of its input. The caller decides which cell that is, and the
// half property isn't looked at here.
void appendSunflowerTop(const ShapeInput& in, MeshSink& sink) {
  const std::size_t stem = sink.texturedSubmesh(in.state, "sunflower_top");
  const std::size_t front = sink.texturedSubmesh(in.state, "sunflower_front");
  const std::size_t back = sink.texturedSubmesh(in.state, "sunflower_back");
  // The stem is half a block high and takes half of the texture's height, so its pixels keep their
  // size.
  static constexpr std::array<Vec2f, 4> stemUVs{Vec2f{0, 0.5F}, Vec2f{0, 1}, Vec2f{1, 1},
                                                Vec2f{1, 0.5F}};
  const std::array<Vec3f, 4> first{Vec3f{0.05F, 0, 0.05F}, Vec3f{0.05F, 0.5F, 0.05F},
                                   Vec3f{0.95F, 0.5F, 0.95F}, Vec3f{0.95F, 0, 0.95F}};
  const std::array<Vec3f, 4> second{Vec3f{0.95F, 0, 0.05F}, Vec3f{0.95F, 0.5F, 0.05F},
                                    Vec3f{0.05F, 0.5F, 0.95F}, Vec3f{0.05F, 0, 0.95F}};
  // The stem sheets take the diagonal normals of their corners.
  emitTwoSided(in, sink, stem, first, quadNormal(first), stemUVs);
  emitTwoSided(in, sink, stem, second, quadNormal(second), stemUVs);
  // The flower head leans: over one block of height it moves about 0.414 towards low x, a tilt of
  // some 22.5 degrees. Its lower edge dips slightly under the cell floor.
  constexpr float lowX = 0.832995F, lowY = -0.021079F, highX = 0.418782F, highY = 0.978921F;
  // Both faces use the same four points, listed in opposite directions, so they lie in one plane
  // and look opposite ways.
  const std::array<Vec3f, 4> backFace{Vec3f{lowX, lowY, 0.9375F}, Vec3f{highX, highY, 0.9375F},
                                      Vec3f{highX, highY, 0.0625F}, Vec3f{lowX, lowY, 0.0625F}};
  const std::array<Vec3f, 4> frontFace{Vec3f{lowX, lowY, 0.0625F}, Vec3f{highX, highY, 0.0625F},
                                       Vec3f{highX, highY, 0.9375F}, Vec3f{lowX, lowY, 0.9375F}};
  // One normal serves both faces, turned round for the back. They are emitted with one side each;
  // two-sided quads would put both textures in the same place.
  const Vec3f n = quadNormal(frontFace);
  emit(in, sink, back, backFace, {-n.x, -n.y, -n.z}, wholeTexture);
  emit(in, sink, front, frontFace, n, wholeTexture);
}

void buildSunflower(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const auto half = blockStateValue("half", in.state);
  if (half == "upper") {
    appendSunflowerTop(in, sink);
    return;
  }
  appendCrossedQuads(in, sink, sink.texturedKey(in.state, "sunflower_bottom"), 0.05F, 0, 1, 1);
  // A state without a known half stands for the whole plant, so the head is added in the cell
  // above. With "lower" the upper cell has its own block, and adding it here would draw it twice.
  if (half != "lower") appendSunflowerTop(cellAbove(in), sink);
}

void buildAzalea(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // Every name other than "flowering_azalea" gets the plain textures.
  const bool flowering = in.name == "flowering_azalea";
  const std::size_t top =
      sink.texturedSubmesh(in.state, flowering ? "flowering_azalea_top" : "azalea_top", "py");
  const std::string_view side = flowering ? "flowering_azalea_side" : "azalea_side";
  emit(in, sink, top, {Vec3f{0, 1, 0}, Vec3f{0, 1, 1}, Vec3f{1, 1, 1}, Vec3f{1, 1, 0}}, {0, 1, 0},
       upwardTexture);
  // The sides begin at 5/16 and reach the top, 11/16 in all. The 0.6875 in the texture coordinates
  // is the same 11/16 and has to change with it.
  constexpr float low = 0.3125F;
  static constexpr std::array<Vec2f, 4> sideUVs{Vec2f{0, 0}, Vec2f{0, 0.6875F}, Vec2f{1, 0.6875F},
                                                Vec2f{1, 0}};
  emit(in, sink, sink.texturedSubmesh(in.state, side, "nz"),
       {Vec3f{0, low, 0}, Vec3f{0, 1, 0}, Vec3f{1, 1, 0}, Vec3f{1, low, 0}}, {0, 0, -1}, sideUVs);
  emit(in, sink, sink.texturedSubmesh(in.state, side, "pz"),
       {Vec3f{1, low, 1}, Vec3f{1, 1, 1}, Vec3f{0, 1, 1}, Vec3f{0, low, 1}}, {0, 0, 1}, sideUVs);
  emit(in, sink, sink.texturedSubmesh(in.state, side, "nx"),
       {Vec3f{0, low, 1}, Vec3f{0, 1, 1}, Vec3f{0, 1, 0}, Vec3f{0, low, 0}}, {-1, 0, 0}, sideUVs);
  emit(in, sink, sink.texturedSubmesh(in.state, side, "px"),
       {Vec3f{1, low, 0}, Vec3f{1, 1, 0}, Vec3f{1, 1, 1}, Vec3f{1, low, 1}}, {1, 0, 0}, sideUVs);
  // The cross ends at 0.99375, just under the leaf top at 1, so that it doesn't reach through it.
  appendCrossedQuads(in, sink, sink.texturedKey(in.state, "azalea_plant"), 0.15F, 0, 0.99375F, 1);
}

void buildPointedDripstone(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // Every value other than "down", and a missing one, points up.
  const std::string_view direction =
      blockStateValue("vertical_direction", in.state) == "down" ? "down" : "up";
  std::string_view thickness = blockStateValue("thickness", in.state).value_or("tip");
  // Unknown thickness values become "tip", so the texture name below is put together from known
  // parts alone.
  if (thickness != "base" && thickness != "frustum" && thickness != "middle" &&
      thickness != "tip_merge")
    thickness = "tip";
  // Joins name, direction and thickness, as in "pointed_dripstone_down_frustum".
  std::string texture(in.name);
  texture += '_';
  texture += direction;
  texture += '_';
  texture += thickness;
  appendCrossedQuads(in, sink, sink.texturedKey(in.state, texture), 0.05F, 0, 1, 1);
}

void buildSporeBlossom(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::size_t base = sink.texturedSubmesh(in.state, "spore_blossom_base", "py");
  const std::size_t petal = sink.texturedSubmesh(in.state, "spore_blossom", "py");
  const auto quad = [&](std::size_t submesh, const std::array<Vec3f, 4>& c,
                        const std::array<Vec2f, 4>& uvs) {
    // The normal comes from the corners, so their order decides which side of a petal is seen. The
    // quads are one-sided.
    emit(in, sink, submesh, c, quadNormal(c), uvs);
  };
  // The base hangs just under the cell's ceiling. Its texture coordinates equal its x and z, so
  // the texture's one-pixel rim is left out and nothing is scaled.
  constexpr float lo = 0.0625F, hi = 0.9375F, y = 0.99375F;
  quad(base, {Vec3f{lo, y, lo}, Vec3f{lo, y, hi}, Vec3f{hi, y, hi}, Vec3f{hi, y, lo}},
       {Vec2f{lo, lo}, Vec2f{lo, hi}, Vec2f{hi, hi}, Vec2f{hi, lo}});
  // Each petal falls from 0.982677 near the centre to 0.599994 outside the cell. It runs 0.923879
  // sideways and 0.382683 down, so it is one block long and tilted by 22.5 degrees, and the
  // texture keeps its proportions.
  constexpr float inner = 0.492825F, outer = 1.416704F, top = 0.982677F, tip = 0.599994F;
  // The opposite petals mirror these values about the centre: 1 - 0.492825 = 0.507175 and 1 -
  // 1.416704 = -0.416704. Changing one pair means changing the other.
  constexpr float innerW = 0.507175F, outerW = -0.416704F;
  quad(petal,
       {Vec3f{inner, top, 0}, Vec3f{inner, top, 1}, Vec3f{outer, tip, 1}, Vec3f{outer, tip, 0}},
       {Vec2f{1, 0}, Vec2f{0, 0}, Vec2f{0, 1}, Vec2f{1, 1}});
  quad(petal,
       {Vec3f{outerW, tip, 0}, Vec3f{outerW, tip, 1}, Vec3f{innerW, top, 1}, Vec3f{innerW, top, 0}},
       {Vec2f{0, 1}, Vec2f{1, 1}, Vec2f{1, 0}, Vec2f{0, 0}});
  // The petals along z use the same numbers with x and z exchanged. The starting corner differs
  // from petal to petal, so each has its own order of texture coordinates.
  quad(petal,
       {Vec3f{0, top, inner}, Vec3f{0, tip, outer}, Vec3f{1, tip, outer}, Vec3f{1, top, inner}},
       {Vec2f{1, 1}, Vec2f{1, 0}, Vec2f{0, 0}, Vec2f{0, 1}});
  quad(petal,
       {Vec3f{0, tip, outerW}, Vec3f{0, top, innerW}, Vec3f{1, top, innerW}, Vec3f{1, tip, outerW}},
       wholeTexture);
}

namespace {

// One possible connection of a chorus plant: the state property that controls it, the step to the
// neighbouring cell, and its box in pixels, low corner first.
struct ChorusArm {
  std::string_view name;
  V3i offset;
  std::array<float, 6> box;
};
// The position in this array is the bit number in chorusArmBits, so the order matters to
// everything that uses those bits. Each arm fills the gap between the core, at 4 to 12, and one
// face of the cell.
constexpr std::array<ChorusArm, 6> chorusArms{{
    {"north", {0, 0, -1}, {4, 4, 0, 12, 12, 4}},
    {"south", {0, 0, 1}, {4, 4, 12, 12, 12, 16}},
    {"west", {-1, 0, 0}, {0, 4, 4, 4, 12, 12}},
    {"east", {1, 0, 0}, {12, 4, 4, 16, 12, 12}},
    {"up", {0, 1, 0}, {4, 12, 4, 12, 16, 12}},
    {"down", {0, -1, 0}, {4, 0, 4, 12, 4, 12}},
}};

// Bit i: the arm i of chorusArms is drawn. The state's own value decides (drawn only when
// "true"); without one, a chorus plant or flower next to it, or end stone below it.
std::uint32_t chorusArmBits(const ShapeInput& in) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < chorusArms.size(); ++i) {
    const ChorusArm& arm = chorusArms[i];
    bool joined = false;
    // A property that is present settles the matter, and the neighbour is then not asked: "false"
    // leaves the arm out even next to another chorus plant.
    if (const auto value = blockStateValue(arm.name, in.state)) {
      joined = *value == "true";
    } else if (const auto neighbour = in.neighbours.at(offsetCell(in.cell, arm.offset))) {
      // A cell without a known neighbour leaves the arm out. End stone counts below the plant but
      // not beside or above it. With a chorus plant above and end stone below, bits 4 and 5 are
      // set, which gives 48.
      const std::string_view name = plainBlockName(*neighbour);
      joined = name == "chorus_plant" || name == "chorus_flower" ||
               (arm.name == "down" && name == "end_stone");
    }
    if (joined) bits |= 1U << i;
  }
  return bits;
}

}  // namespace

// Offers the bits that buildChorusPlant draws from. The arms can depend on neighbours, so the
// state alone doesn't identify the shape; anything new that changes the shape has to show up in
// this value too.
std::uint32_t chorusPlantVariant(const ShapeInput& in) { return chorusArmBits(in); }

void buildChorusPlant(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::size_t key = sink.texturedSubmesh(in.state, "chorus_plant");
  const auto box = [&](const std::array<float, 6>& b) {
    appendKeyedBox(in, sink, key, {b[0] / 16, b[1] / 16, b[2] / 16},
                   {b[3] / 16, b[4] / 16, b[5] / 16});
  };
  // The core is drawn whatever the neighbours are, so a plant with no arm still shows.
  box({4, 4, 4, 12, 12, 12});
  const std::uint32_t bits = chorusArmBits(in);
  for (std::size_t i = 0; i < chorusArms.size(); ++i)
    if (bits & (1U << i)) box(chorusArms[i].box);
}

void buildChorusFlower(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // The flower is dead from age 5 on. A missing age counts as 0, and both that and an unreadable
  // one give the living texture.
  const std::optional<long> age = integerProperty(in.state, "age");
  const std::string_view plant = sink.texturedKey(in.state, "chorus_plant");
  const std::string_view flower =
      sink.texturedKey(in.state, age && *age >= 5 ? "chorus_flower_dead" : "chorus_flower");
  const auto box = [&](BoxFaceMaterials keys, float x0, float y0, float z0, float x1, float y1,
                       float z1) {
    appendFaceMaterialBox(in, sink, keys, {x0 / 16, y0 / 16, z0 / 16}, {x1 / 16, y1 / 16, z1 / 16});
  };
  const BoxFaceMaterials all = BoxFaceMaterials::all(plant);
  // The body reaches down to the cell floor and stays two pixels away from the other five sides,
  // where the pads go.
  box(all, 2, 0, 2, 14, 14, 14);
  // Each pad starts again from the plain set. Without that, the flower face of the pad before
  // would stay on the next one.
  BoxFaceMaterials keys = all;
  keys.up = flower;
  // The pads are two pixels thick and carry the flower texture on their outer face alone. There
  // are five of them, as the body already fills the space below.
  box(keys, 2, 14, 2, 14, 16, 14);
  keys = all;
  keys.north = flower;
  box(keys, 2, 2, 0, 14, 14, 2);
  keys = all;
  keys.south = flower;
  box(keys, 2, 2, 14, 14, 14, 16);
  keys = all;
  keys.west = flower;
  box(keys, 0, 2, 2, 2, 14, 14);
  keys = all;
  keys.east = flower;
  box(keys, 14, 2, 2, 16, 14, 14);
}

// Draws two crossed sheets from the floor up to h, given in block units. They show the full height
// of the texture whatever h is.
void appendBigDripleafStem(const ShapeInput& in, MeshSink& sink, float h) {
  const std::string_view key = sink.texturedKey(in.state, "big_dripleaf_stem");
  static constexpr std::array<Vec2f, 4> uvs{Vec2f{3.0F / 16, 1}, Vec2f{3.0F / 16, 0},
                                            Vec2f{14.0F / 16, 0}, Vec2f{14.0F / 16, 1}};
  // The sheets run along the two diagonals of the middle half of the cell. Each given normal is at
  // right angles to its diagonal, and emitFacing turns the corners to match.
  emitFacing(in, sink, sink.submesh(key, "stem_a"),
             {Vec3f{0.25F, 0, 0.25F}, Vec3f{0.25F, h, 0.25F}, Vec3f{0.75F, h, 0.75F},
              Vec3f{0.75F, 0, 0.75F}},
             {-0.707F, 0, 0.707F}, uvs);
  emitFacing(in, sink, sink.submesh(key, "stem_b"),
             {Vec3f{0.75F, 0, 0.25F}, Vec3f{0.75F, h, 0.25F}, Vec3f{0.25F, h, 0.75F},
              Vec3f{0.25F, 0, 0.75F}},
             {0.707F, 0, 0.707F}, uvs);
}

void buildBigDripleafStem(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // A stem without a leaf fills its cell, so that stacked stems join.
  appendBigDripleafStem(in, sink, 1);
}

void buildBigDripleaf(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  const auto tilt = blockStateValue("tilt", in.state);
  // t is the height of the leaf's tip and d its distance from the cell edge. Any other tilt, or
  // none, leaves the leaf flat at 15/16.
  const float t = tilt == "full" ? 3.7F / 16 : tilt == "partial" ? 8.9F / 16 : 15.0F / 16;
  // The tip moves back as it drops, so the leaf keeps its length. At partial tilt it spans 14.8
  // pixels along z and 6.1 in height, which makes about 16; at full tilt 11.3 each way, again
  // about 16.
  const float d = tilt == "full" ? 4.7F / 16 : tilt == "partial" ? 1.2F / 16 : 0.0F;
  // The stem ends where the back edge of the leaf stays at every tilt.
  appendBigDripleafStem(in, sink, 15.0F / 16);
  // The leaf is modelled facing north (its tip at z = 0) and turned as the game turns its model
  // (east a quarter turn clockwise seen from above).
  const auto turnNormal = [&](const Vec3f& n) -> Vec3f {
    // Normals must turn the same way as the points, or emitFacing would compare them with the
    // wrong side. Facing east, the north normal (0, 0, -1) becomes (1, 0, 0).
    if (facing == "east") return {-n.z, n.y, n.x};
    if (facing == "south") return {-n.x, n.y, -n.z};
    if (facing == "west") return {n.z, n.y, -n.x};
    return n;
  };
  const auto quad = [&](std::string_view texture, std::string_view face, std::array<Vec3f, 4> c,
                        const Vec3f& normal) {
    // The corners are turned before emitFacing checks their winding, so the check sees the final
    // position.
    for (Vec3f& p : c) p = rotatePointByHorizontalFacing(facing, p);
    emitFacing(in, sink, sink.texturedSubmesh(in.state, texture, face), c, turnNormal(normal),
               face == "py" ? upwardTexture : wholeTexture);
  };
  constexpr float back = 15.0F / 16;
  constexpr float backLow = 11.0F / 16;
  // The rim is four pixels high at the tip as well as at the back. At full tilt its lower edge is
  // at 3.7 - 4 = -0.3 pixels, slightly under the cell floor.
  const float tipLow = t - 0.25F;
  // The top keeps a straight upward normal even when it slopes. emitFacing needs just the sign of
  // the comparison, so the tilt doesn't disturb it.
  quad("big_dripleaf_top", "py",
       {Vec3f{0, t, d}, Vec3f{0, back, 1}, Vec3f{1, back, 1}, Vec3f{1, t, d}}, {0, 1, 0});
  quad("big_dripleaf_tip", "nz",
       {Vec3f{1, t, d}, Vec3f{0, t, d}, Vec3f{0, tipLow, d}, Vec3f{1, tipLow, d}}, {0, 0, -1});
  // The sides are slanted quads that join the tip edge to the fixed back edge and follow any tilt.
  quad("big_dripleaf_side", "nx",
       {Vec3f{0, t, d}, Vec3f{0, back, 1}, Vec3f{0, backLow, 1}, Vec3f{0, tipLow, d}}, {-1, 0, 0});
  quad("big_dripleaf_side", "px",
       {Vec3f{1, back, 1}, Vec3f{1, t, d}, Vec3f{1, tipLow, d}, Vec3f{1, backLow, 1}}, {1, 0, 0});
}

void buildSmallDripleaf(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // As with crops, a model from the table ends the work here, so that nothing is drawn twice.
  if (appendPartialBlockModel(in, sink, in.state)) return;
  // Without a half property the block is drawn as the upper part, with leaves.
  const bool upper = blockStateValue("half", in.state).value_or("upper") == "upper";
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  // Turns a point given in pixels to the block's facing and then converts it to block units.
  const auto turn = [&](const Vec3f& p) -> Vec3f {
    const Vec3f q = rotatePixelPointByHorizontalFacing(facing, p);
    return {q.x / 16, q.y / 16, q.z / 16};
  };
  const auto quad = [&](std::size_t submesh, const std::array<Vec3f, 4>& pixels,
                        const std::array<Vec2f, 4>& uvs) {
    // The normal is taken from the corners after the turn, so it needs no turn of its own.
    const std::array<Vec3f, 4> c{turn(pixels[0]), turn(pixels[1]), turn(pixels[2]),
                                 turn(pixels[3])};
    emit(in, sink, submesh, c, quadNormal(c), uvs);
  };
  const std::size_t stem = sink.texturedSubmesh(
      in.state, upper ? "small_dripleaf_stem_top" : "small_dripleaf_stem_bottom", "nz");
  // The two values lie evenly about the centre, adding up to 16. The diagonal between them is
  // 4.949748 times the root of 2, so each sheet is 7 pixels wide.
  constexpr float a = 5.525126F, b = 10.474874F;
  // The upper stem stops at 14 pixels and shows 14/16 of the texture (the 0.875 below), while the
  // lower one fills the cell to meet it.
  const float h = upper ? 14 : 16;
  const float u0 = upper ? 0.25F : 0.3125F;
  const float vb = upper ? 0.875F : 1.0F;
  const std::array<Vec2f, 4> stemUVs{Vec2f{u0, vb}, Vec2f{u0, 0}, Vec2f{0.75F, 0},
                                     Vec2f{0.75F, vb}};
  quad(stem, {Vec3f{a, 0, a}, Vec3f{a, h, a}, Vec3f{b, h, b}, Vec3f{b, 0, b}}, stemUVs);
  quad(stem, {Vec3f{b, 0, a}, Vec3f{b, h, a}, Vec3f{a, h, b}, Vec3f{a, 0, b}}, stemUVs);
  if (!upper) return;
  // A leaf in pixels: its extent along each axis and the texture corners of its top, also in
  // pixels until the loop divides them.
  struct Leaf {
    float x0, x1, z0, z1, y0, y1;
    std::array<Vec2f, 4> top;
  };
  // Three leaves, 7 by 7 pixels and one pixel thick, each over a different quarter of the cell and
  // at its own height. The top coordinates start at a different corner for each one, which turns
  // the picture from leaf to leaf.
  static constexpr std::array<Leaf, 3> leaves{{
      {8, 15, 8, 15, 2, 3, {Vec2f{8, 8}, Vec2f{8, 0}, Vec2f{0, 0}, Vec2f{0, 8}}},
      {1, 8, 1, 8, 7.02F, 8.02F, {Vec2f{0, 0}, Vec2f{0, 8}, Vec2f{8, 8}, Vec2f{8, 0}}},
      {1, 8, 8, 15, 11.02F, 12.02F, {Vec2f{0, 8}, Vec2f{0, 0}, Vec2f{8, 0}, Vec2f{8, 8}}},
  }};
  // Every side shows half a texture width and a strip one pixel high, the thickness of a leaf.
  static constexpr std::array<Vec2f, 4> sideUVs{Vec2f{0, 0.0625F}, Vec2f{0, 0}, Vec2f{0.5F, 0},
                                                Vec2f{0.5F, 0.0625F}};
  for (const Leaf& leaf : leaves) {
    const float x0 = leaf.x0, x1 = leaf.x1, y0 = leaf.y0, y1 = leaf.y1, z0 = leaf.z0, z1 = leaf.z1;
    std::array<Vec2f, 4> top;
    // The order of the four coordinates must stay that of the corners in the quad below, which
    // start at low x and low z and go to high z first.
    for (std::size_t k = 0; k < 4; ++k) top[k] = {leaf.top[k].x / 16, leaf.top[k].y / 16};
    quad(sink.texturedSubmesh(in.state, "small_dripleaf_top", "py"),
         {Vec3f{x0, y1, z0}, Vec3f{x0, y1, z1}, Vec3f{x1, y1, z1}, Vec3f{x1, y1, z0}}, top);
    const std::string_view side = "small_dripleaf_side";
    quad(sink.texturedSubmesh(in.state, side, "nz"),
         {Vec3f{x0, y0, z0}, Vec3f{x0, y1, z0}, Vec3f{x1, y1, z0}, Vec3f{x1, y0, z0}}, sideUVs);
    quad(sink.texturedSubmesh(in.state, side, "pz"),
         {Vec3f{x1, y0, z1}, Vec3f{x1, y1, z1}, Vec3f{x0, y1, z1}, Vec3f{x0, y0, z1}}, sideUVs);
    quad(sink.texturedSubmesh(in.state, side, "nx"),
         {Vec3f{x0, y0, z1}, Vec3f{x0, y1, z1}, Vec3f{x0, y1, z0}, Vec3f{x0, y0, z0}}, sideUVs);
    quad(sink.texturedSubmesh(in.state, side, "px"),
         {Vec3f{x1, y0, z0}, Vec3f{x1, y1, z0}, Vec3f{x1, y1, z1}, Vec3f{x1, y0, z1}}, sideUVs);
  }
}

}  // namespace Tessaria::Shapes
