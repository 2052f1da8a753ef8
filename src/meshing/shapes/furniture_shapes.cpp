// The small block shapes: cacti, farmland and dirt paths, lanterns, candles, cakes, cauldrons,
// campfires, composters, beehives, stonecutters, sculk sensors and end portal frames, each a few
// boxes or planes with their own texture pieces.
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "core/block_id.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/oriented_boxes.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"

namespace Tessaria::Shapes {

namespace {

// Six faces under key + "|" + face name, in the order of boxFaces, each the face of its own box
// (so a side may stand inside the cell while spanning all of it), wound outward.
struct FacePlane {
  Vec3f min;
  Vec3f max;
  // The top and bottom from insetPlanes leave this out and so show the whole texture.
  std::array<Vec2f, 4> uvs = wholeTexture;
};

void appendFacePlanes(const ShapeInput& in, MeshSink& sink, std::string_view key,
                      const std::array<FacePlane, 6>& planes) {
  // planes[f] belongs to boxFaces[f] by index alone: bottom, top, low x, high x, low z, high z, as
  // insetPlanes lists them. A change of order in either array would put a plane's corners and uvs
  // on the wrong face.
  for (std::size_t f = 0; f < boxFaces.size(); ++f) {
    const BoxFace& face = boxFaces[f];
    sink.quad(sink.submesh(key, face.name), boxFaceCorners(in, face, planes[f].min, planes[f].max),
              face.normal, orientedFaceUvs(face.face, planes[f].uvs));
  }
}

// A block whose top and bottom span x and z from `low` to `high` at heights 0 and `top`, and
// whose sides stand at `side` and 1 − `side` across the whole cell, `sideHeight` high, showing v
// from 0 to `sideV`.
std::array<FacePlane, 6> insetPlanes(float top, float low, float high, float side, float sideHeight,
                                     float sideV) {
  const std::array<Vec2f, 4> sideUV{Vec2f{0, 0}, Vec2f{0, sideV}, Vec2f{1, sideV}, Vec2f{1, 0}};
  // With side = 1/16 the x sides stand at 0.0625 and 0.9375 but still run the whole of z from 0 to
  // 1, so they cross the z sides near the vertical edges instead of meeting them at a corner.
  const float far = 1 - side;
  return {{
      {{low, 0, low}, {high, 0, high}},
      {{low, top, low}, {high, top, high}},
      {{side, 0, 0}, {side, sideHeight, 1}, sideUV},
      {{far, 0, 0}, {far, sideHeight, 1}, sideUV},
      {{0, 0, side}, {1, sideHeight, side}, sideUV},
      {{0, 0, far}, {1, sideHeight, far}, sideUV},
  }};
}

// Candle bodies by count, in sixteenths, in the order they are drawn.
struct CandleBody {
  Vec3f min;
  Vec3f max;
};
// The bodies in these four tables are 2 by 2 in plan and stand at y 0, with heights of 3, 5 or 6.
// appendCandleBody relies on the width: its texture rects are fixed at two pixels across, and only
// the height is read from the body.
constexpr std::array<CandleBody, 1> oneCandle{{{{7, 0, 7}, {9, 6, 9}}}};
constexpr std::array<CandleBody, 2> twoCandles{{{{5, 0, 7}, {7, 5, 9}}, {{9, 0, 6}, {11, 6, 8}}}};
constexpr std::array<CandleBody, 3> threeCandles{
    {{{7, 0, 9}, {9, 3, 11}}, {{5, 0, 7}, {7, 5, 9}}, {{8, 0, 6}, {10, 6, 8}}}};
constexpr std::array<CandleBody, 4> fourCandles{{{{6, 0, 8}, {8, 3, 10}},
                                                 {{9, 0, 8}, {11, 5, 10}},
                                                 {{5, 0, 5}, {7, 5, 7}},
                                                 {{8, 0, 5}, {10, 6, 7}}}};

constexpr std::string_view wickKey = "minecraft:black_concrete";

// One candle body of a namespaced candle name and its one-pixel black wick on top, raised by
// `lift` block units.
void appendCandleBody(const ShapeInput& in, MeshSink& sink, std::string_view candleName,
                      const CandleBody& body, float lift) {
  // The suffix opens a bracket of its own, so the candle name has to come in bare; a name that
  // still carried a state would end up with two bracket groups.
  const std::string_view key = sink.derivedKey("candle body", candleName, [](std::string_view n) {
    return std::string(n) + "[preview=solid_candle_body]";
  });
  // The sides take as many pixel rows as the body is high, which keeps the texture unstretched: a
  // body 3 high reads rows 8 to 11, one 6 high reads rows 8 to 14.
  const float height = body.max.y - body.min.y;
  BoxFaceRects rects = BoxFaceRects::all(PixelRect{0, 8, 2, 8 + height});
  rects.down = PixelRect{0, 14, 2, 16};
  rects.up = PixelRect{0, 6, 2, 8};
  // The body is in sixteenths but the lift is already in block units, so it is added after the
  // division.
  const Vec3f min{body.min.x / 16, body.min.y / 16 + lift, body.min.z / 16};
  const Vec3f max{body.max.x / 16, body.max.y / 16 + lift, body.max.z / 16};
  appendFaceSuffixedBox(in, sink, BoxFaceMaterials::all(key), rects, min, max);
  // The centre stays in sixteenths until the wick is placed. A body from 7 to 9 has its centre at
  // 8, so its wick spans 7.5 to 8.5 and starts exactly at the body's top.
  const float cx = (body.min.x + body.max.x) / 2;
  const float cz = (body.min.z + body.max.z) / 2;
  appendKeyedBox(in, sink, sink.submesh(wickKey), {(cx - 0.5F) / 16, max.y, (cz - 0.5F) / 16},
                 {(cx + 0.5F) / 16, max.y + 1.0F / 16, (cz + 0.5F) / 16});
}

// The built-in cake: whole top and bottom, the top at half height, the sides a sixteenth inside
// reaching the top and showing the lower half of the side texture.
void appendCake(const ShapeInput& in, MeshSink& sink, std::string_view state) {
  // A true result means the block is done, and drawing on would add a second shape over the first.
  // The other builders that begin with this call use it the same way, with their own geometry as
  // the fallback.
  if (appendPartialBlockModel(in, sink, state)) return;
  // Built on the first call and shared by later ones, which works only because no argument depends
  // on the cell or its state. A plane that varied with the state could not stay in a static.
  static const std::array<FacePlane, 6> planes = insetPlanes(0.5F, 0, 1, 1.0F / 16, 0.5F, 0.5F);
  appendFacePlanes(in, sink, state, planes);
}

}  // namespace

void buildCandle(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  // A missing or unreadable count becomes 1. Since oneCandle is also the starting choice, 0 and
  // negative counts draw one candle too, while 4 and anything above draw four.
  const long count =
      readStateInteger(blockStateValue("candles", in.state).value_or("1")).value_or(1);
  std::span<const CandleBody> bodies = oneCandle;
  if (count == 2) bodies = twoCandles;
  if (count == 3) bodies = threeCandles;
  if (count >= 4) bodies = fourCandles;
  // The returned name is a view that may point into this string, so the string must stay alive and
  // unchanged until the last body is drawn.
  std::string storage;
  const std::string_view name = namespacedBlockName(in.state, storage);
  for (const CandleBody& body : bodies) appendCandleBody(in, sink, name, body, 0);
}

void buildCake(const ShapeInput& in, MeshSink& sink, WaterRoom&) { appendCake(in, sink, in.state); }

void buildCandleCake(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  // The cake part is drawn under the plain cake's key, not the candle cake's. appendCake tries a
  // partial model for that key as well, and the candle is added whichever way the cake was drawn.
  appendCake(in, sink, "minecraft:cake");
  std::string storage;
  const std::string_view cake = namespacedBlockName(in.state, storage);
  std::string candle;
  // Copies the name without any "_cake" in it, skipping its five characters at a time:
  // "minecraft:red_candle_cake" gives "minecraft:red_candle", whose body texture the candle then
  // uses.
  for (std::size_t at = 0; at < cake.size();) {
    if (cake.substr(at).starts_with("_cake")) {
      at += 5;
    } else {
      candle += cake[at++];
    }
  }
  // The body starts at 8 sixteenths, the height of the built-in cake's top, so no lift is needed.
  appendCandleBody(in, sink, candle, {{7, 8, 7}, {9, 14, 9}}, 0);
}

void buildCauldron(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::string_view side = sink.texturedKey(in.state, "cauldron_side");
  const std::string_view top = sink.texturedKey(in.state, "cauldron_top");
  const std::string_view bottom = sink.texturedKey(in.state, "cauldron_bottom");
  const std::string_view inner = sink.texturedKey(in.state, "cauldron_inner");
  // The walls start 3 sixteenths up, so their undersides can be seen between the legs and get a
  // material of their own.
  BoxFaceMaterials wall = BoxFaceMaterials::all(side);
  wall.down = inner;
  wall.up = top;
  BoxFaceMaterials leg = BoxFaceMaterials::all(side);
  leg.down = bottom;
  BoxFaceMaterials floor;
  floor.down = floor.up = inner;
  struct Box {
    Vec3f min;
    Vec3f max;
    const BoxFaceMaterials* keys;
  };
  // The entries point at the three local material sets above, so this table must stay local too;
  // made static like the plane tables, it would keep dangling pointers after the first call. The x
  // walls run the full depth and the z walls fit between them from 2 to 14, so the walls do not
  // overlap. Two boxes form an L-shaped leg at each corner.
  const std::array<Box, 13> boxes{{
      {{0, 3, 0}, {2, 16, 16}, &wall},
      {{14, 3, 0}, {16, 16, 16}, &wall},
      {{2, 3, 0}, {14, 16, 2}, &wall},
      {{2, 3, 14}, {14, 16, 16}, &wall},
      {{0, 0, 0}, {4, 3, 2}, &leg},
      {{0, 0, 2}, {2, 3, 4}, &leg},
      {{12, 0, 0}, {16, 3, 2}, &leg},
      {{14, 0, 2}, {16, 3, 4}, &leg},
      {{0, 0, 14}, {4, 3, 16}, &leg},
      {{0, 0, 12}, {2, 3, 14}, &leg},
      {{12, 0, 14}, {16, 3, 16}, &leg},
      {{14, 0, 12}, {16, 3, 14}, &leg},
      {{2, 3, 2}, {14, 4, 14}, &floor},
  }};
  for (const Box& box : boxes) {
    appendFaceMaterialBox(in, sink, *box.keys, {box.min.x / 16, box.min.y / 16, box.min.z / 16},
                          {box.max.x / 16, box.max.y / 16, box.max.z / 16});
  }
  std::string_view liquid;
  if (in.name == "water_cauldron") liquid = "minecraft:water[preview_texture=water_still]";
  if (in.name == "lava_cauldron") liquid = "minecraft:lava[preview_texture=lava_still]";
  if (in.name == "powder_snow_cauldron")
    liquid = "minecraft:powder_snow[preview_texture=powder_snow]";
  // Any other name, such as the plain cauldron, has no contents and ends here.
  if (liquid.empty()) return;
  // Lava keeps this full height whatever its state says. For water and powder snow, level 1 or
  // less gives 9 and level 2 gives 12; level 3, a higher one, a missing one or an unreadable one
  // stays at 15.
  float height = 15;
  if (in.name != "lava_cauldron") {
    const auto level = readStateInteger(blockStateValue("level", in.state).value_or("3"));
    if (level && *level <= 1) height = 9;
    if (level && *level == 2) height = 12;
  }
  // Only the upper face gets a material, because the walls and the floor slab enclose the rest.
  // The box starts at 4 sixteenths, the top of that slab.
  BoxFaceMaterials surface;
  surface.up = liquid;
  appendFaceMaterialBox(in, sink, surface, {2.0F / 16, 4.0F / 16, 2.0F / 16},
                        {14.0F / 16, height / 16, 14.0F / 16});
}

void buildCampfire(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  // The defaults differ: a campfire without "lit" burns, since a missing value is not "false",
  // while one without "waterlogged" is dry.
  const bool lit = blockStateValue("lit", in.state) != "false";
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  const bool wet = blockStateValue("waterlogged", in.state) == "true";
  if (wet) water.holdsWater = true;
  constexpr std::array<std::array<Vec3f, 2>, 4> logs{{
      {Vec3f{1, 0, 1}, Vec3f{5, 4, 15}},
      {Vec3f{11, 0, 1}, Vec3f{15, 4, 15}},
      {Vec3f{0, 3, 2}, Vec3f{16, 7, 6}},
      {Vec3f{0, 3, 10}, Vec3f{16, 7, 14}},
  }};
  // The log quads are written to a MeshData rather than to the sink, so they collect here and
  // reach the sink with the one merge after the loop.
  MeshData& staging = sink.staging();
  for (const auto& log : logs) {
    const Vec3f min{log[0].x / 16, log[0].y / 16, log[0].z / 16};
    const Vec3f max{log[1].x / 16, log[1].y / 16, log[1].z / 16};
    TessariaBlockMesh::TexturedBox box;
    box.boxMin = min;
    box.boxMax = max;
    box.sideTexture = "tessaria_campfire_bark";
    box.endTexture = "tessaria_campfire_end";
    // Two logs are long in z and two in x; choosing the end axis from the box lets one setup put
    // the end texture on the right faces of both pairs.
    box.autoEndAxis = true;
    TessariaBlockMesh::appendCampfireQuads(staging, in.cell.x, in.cell.y, in.cell.z, in.state,
                                           in.scale, box, facing);
    // The water room needs the log where it really lies, in sixteenths, so the corners are turned
    // here as well. Two opposite corners are enough for quarter turns, but they can trade places:
    // a half turn about the centre takes (1, 0, 1) and (5, 4, 15) to (15, 0, 15) and (11, 4, 1),
    // hence the min and max on each axis.
    if (wet) {
      const Vec3f a = rotatePointByHorizontalFacing(facing, min);
      const Vec3f b = rotatePointByHorizontalFacing(facing, max);
      water.boxes.push_back({std::min(a.x, b.x) * 16, std::min(a.y, b.y) * 16,
                             std::min(a.z, b.z) * 16, std::max(a.x, b.x) * 16,
                             std::max(a.y, b.y) * 16, std::max(a.z, b.z) * 16});
    }
  }
  sink.mergeStaging();
  const std::string_view bed =
      sink.texturedKey(in.state, lit ? "tessaria_campfire_ember" : "tessaria_campfire_ash");
  appendKeyedBox(in, sink, sink.submesh(bed), {0.25F, 1.0F / 16, 0.25F}, {0.75F, 3.0F / 16, 0.75F});
  // The same box as the bed just drawn, in sixteenths. It is centred and square in plan, so it
  // needs no turning by the facing.
  if (wet) water.boxes.push_back({4, 1, 4, 12, 3, 12});
  // The bed and its water box are wanted for an unlit fire too, so this return has to come after
  // them. The flames add no box to the water.
  if (!lit) return;
  const std::string_view flame =
      sink.texturedKey(in.state, in.name == "soul_campfire" ? "tessaria_soul_campfire_flame"
                                                            : "tessaria_campfire_flame");
  appendCrossedQuads(in, sink, flame, 0.05F, 1.0F / 16, 17.0F / 16, 1);
}

void buildComposter(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const std::string_view side = sink.texturedKey(in.state, "composter_side");
  const std::string_view top = sink.texturedKey(in.state, "composter_top");
  const std::string_view bottom = sink.texturedKey(in.state, "composter_bottom");
  BoxFaceMaterials floor;
  floor.down = floor.up = bottom;
  BoxFaceMaterials wide = BoxFaceMaterials::all(side);
  // The floor slab already covers the whole underside at y 0, and a wall's bottom face would lie
  // in the same plane.
  wide.down = std::nullopt;
  wide.up = top;
  BoxFaceMaterials narrow = wide;
  // These two walls fit between the wide ones, so their x ends at 2 and 14 sixteenths touch the
  // wide walls and are hidden.
  narrow.west = narrow.east = std::nullopt;
  constexpr float p = 1.0F / 16;
  appendFaceMaterialBox(in, sink, floor, {0, 0, 0}, {1, 2 * p, 1});
  appendFaceMaterialBox(in, sink, wide, {0, 0, 0}, {2 * p, 1, 1});
  appendFaceMaterialBox(in, sink, wide, {14 * p, 0, 0}, {1, 1, 1});
  appendFaceMaterialBox(in, sink, narrow, {2 * p, 0, 0}, {14 * p, 1, 2 * p});
  appendFaceMaterialBox(in, sink, narrow, {2 * p, 0, 14 * p}, {14 * p, 1, 1});
  // An unreadable level counts as empty, as do 0 and negative ones.
  const auto level = readStateInteger(blockStateValue("level", in.state).value_or("0"));
  if (!level || *level <= 0) return;
  const long fill = std::min(*level, 8L);
  BoxFaceMaterials compost;
  compost.up = sink.texturedKey(in.state, fill == 8 ? "composter_ready" : "composter_compost");
  // The contents rise two sixteenths per level from 3 at level 1 to 15 at level 7. Level 8 would
  // give 17, above the rim, so it is held at 15 and differs from level 7 only in its texture.
  const float height = static_cast<float>(std::min(2 * fill + 1, 15L)) * p;
  appendFaceMaterialBox(in, sink, compost, {2 * p, 2 * p, 2 * p}, {14 * p, height, 14 * p});
}

namespace {

// A cube with `front` on the face its "facing" names (north when absent or not a side), `side` on
// the other sides and `end` on top and bottom.
void appendFrontFacedCube(const ShapeInput& in, MeshSink& sink, std::string_view front,
                          std::string_view side, std::string_view end) {
  const std::string_view frontKey = sink.texturedKey(in.state, front);
  // The side texture goes on all six faces first; the ends and then the front replace it, so the
  // order of these assignments matters.
  BoxFaceMaterials keys = BoxFaceMaterials::all(sink.texturedKey(in.state, side));
  keys.down = keys.up = sink.texturedKey(in.state, end);
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  if (facing == "east") {
    keys.east = frontKey;
  } else if (facing == "south") {
    keys.south = frontKey;
  } else if (facing == "west") {
    keys.west = frontKey;
  } else {
    keys.north = frontKey;
  }
  appendFaceMaterialBox(in, sink, keys, {0, 0, 0}, {1, 1, 1});
}

}  // namespace

void buildBeehive(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // The level is compared as text, so only exactly "5" shows honey; a lower or missing level gives
  // the plain front.
  appendFrontFacedCube(
      in, sink,
      blockStateValue("honey_level", in.state) == "5" ? "beehive_front_honey" : "beehive_front",
      "beehive_side", "beehive_end");
}

void buildCarvedPumpkin(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // Any name other than carved_pumpkin takes the jack_o_lantern front, so a further block sent to
  // this builder would need its own case.
  appendFrontFacedCube(in, sink, in.name == "carved_pumpkin" ? "carved_pumpkin" : "jack_o_lantern",
                       "pumpkin_side", "pumpkin_top");
}

void buildStonecutter(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  BoxFaceMaterials keys = BoxFaceMaterials::all(sink.texturedKey(in.state, "stonecutter_side"));
  keys.down = sink.texturedKey(in.state, "stonecutter_bottom");
  keys.up = sink.texturedKey(in.state, "stonecutter_top");
  // The body is 0.5625 = 9/16 high, so the sides read nine pixel rows, while the square ends read
  // all sixteen.
  BoxFaceRects rects = BoxFaceRects::all(PixelRect{0, 0, 16, 9});
  rects.down = rects.up = PixelRect{0, 0, 16, 16};
  appendFaceSuffixedBox(in, sink, keys, rects, {0, 0, 0}, {1, 0.5625F, 1});
  // The saw blade: along z for north and south, along x otherwise, wound toward its normal.
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  const bool alongZ = facing == "north" || facing == "south";
  constexpr float p = 1.0F / 16;
  const std::array<Vec3f, 4> blade =
      alongZ ? std::array<Vec3f, 4>{Vec3f{8 * p, 9 * p, p}, Vec3f{8 * p, 1, p},
                                    Vec3f{8 * p, 1, 15 * p}, Vec3f{8 * p, 9 * p, 15 * p}}
             : std::array<Vec3f, 4>{Vec3f{p, 9 * p, 8 * p}, Vec3f{p, 1, 8 * p},
                                    Vec3f{15 * p, 1, 8 * p}, Vec3f{15 * p, 9 * p, 8 * p}};
  // These must agree with the corner order above. Along z the first two edges are (0, 7, 0) and
  // (0, 0, 14) sixteenths, whose cross product points to +x; along x they are (0, 7, 0) and (14,
  // 0, 0), which gives -z.
  const Vec3f normal = alongZ ? Vec3f{1, 0, 0} : Vec3f{0, 0, -1};
  sink.quad(sink.submesh(sink.texturedKey(in.state, "stonecutter_saw")),
            {in.place(blade[0]), in.place(blade[1]), in.place(blade[2]), in.place(blade[3])},
            normal, wholeTexture);
}

void buildSculkSensor(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  // A half-high top; the sides cover the whole height.
  static const std::array<FacePlane, 6> planes = insetPlanes(0.5F, 0, 1, 0, 1, 1);
  appendFacePlanes(in, sink, in.state, planes);
}

void buildEndPortalFrame(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  constexpr float top = 0.8125F;
  // The height 13/16 is also passed as the side's v range, so the side texture keeps its scale and
  // is cut off rather than squeezed.
  static const std::array<FacePlane, 6> planes = insetPlanes(top, 0, 1, 0, top, top);
  appendFacePlanes(in, sink, in.state, planes);
  if (blockStateValue("eye", in.state) != "true") return;
  BoxFaceMaterials keys = BoxFaceMaterials::all(sink.texturedKey(in.state, "end_portal_frame_eye"));
  // The eye stands directly on the frame's top face, which hides its underside.
  keys.down = std::nullopt;
  // The eye is 8 sixteenths wide and reaches from 13 to 16, so its sides read 8 by 3 pixels and
  // its top 8 by 8.
  BoxFaceRects rects = BoxFaceRects::all(PixelRect{4, 0, 12, 3});
  rects.up = PixelRect{4, 4, 12, 12};
  appendFaceSuffixedBox(in, sink, keys, rects, {0.25F, top, 0.25F}, {0.75F, 1, 0.75F});
}

void buildEnchantingTable(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  BoxFaceMaterials keys =
      BoxFaceMaterials::all(sink.texturedKey(in.state, "tessaria_enchant_side"));
  keys.down = sink.texturedKey(in.state, "tessaria_enchant_bottom");
  keys.up = sink.texturedKey(in.state, "tessaria_enchant_top");
  // The rect is the full 16 by 16 although the table is only 12 sixteenths high, so the side shows
  // its whole texture.
  appendFaceSuffixedBox(in, sink, keys, BoxFaceRects::all(PixelRect{0, 0, 16, 16}), {0, 0, 0},
                        {1, 0.75F, 1});
  // The open book above the table, turned about the vertical by the Bedrock book rotation.
  float turn = 0;
  // strtof needs a terminated string, hence the copy. It also skips leading blanks, stops at the
  // first bad character and accepts "inf" and "nan", so those cases are ruled out one by one:
  // "1.5" is used, in radians, while " 1.5", "1.5x", "inf" and an empty value leave the book
  // unturned. The empty test must come before front().
  if (const auto value = blockStateValue("preview_bedrock_book_rotation", in.state)) {
    const std::string text(*value);
    char* end = nullptr;
    const float parsed = std::strtof(text.c_str(), &end);
    if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(parsed) &&
        !std::isspace(static_cast<unsigned char>(text.front())))
      turn = parsed;
  }
  const float c = std::cos(turn);
  const float s = std::sin(turn);
  const auto box = [](const Vec3f& min, const Vec3f& max, std::string_view texture) {
    TessariaBlockMesh::TexturedBox b;
    b.boxMin = min;
    b.boxMax = max;
    b.sideTexture = b.endTexture = texture;
    b.endAxis = 2;
    return b;
  };
  // The cover and pages meet at y 0 in the book's own space, the cover below and the pages above.
  // The pages stop 0.025 short of the cover on the three outer edges, which leaves a visible
  // border.
  const auto cover = box({0, -0.025F, -0.25F}, {0.35F, 0, 0.25F}, "tessaria_book_cover");
  const auto pages = box({0.015F, 0, -0.225F}, {0.325F, 0.035F, 0.225F}, "tessaria_book_page");
  MeshData& staging = sink.staging();
  // The two boxes describe one half of the open book, from x 0 outward; the sign selects the half
  // to draw. Both halves and the spine below get the same cosine and sine, so the book turns as
  // one piece.
  for (const float side : {-1.0F, 1.0F}) {
    TessariaBlockMesh::appendEnchantingBookQuads(staging, in.cell.x, in.cell.y, in.cell.z, in.state,
                                                 in.scale, cover, side, c, s);
    TessariaBlockMesh::appendEnchantingBookQuads(staging, in.cell.x, in.cell.y, in.cell.z, in.state,
                                                 in.scale, pages, side, c, s);
  }
  // Unlike the two halves, the spine is given in cell coordinates, centred on 0.5 in x and z, and
  // so goes through a different call.
  TessariaBlockMesh::appendEnchantingTableQuads(
      staging, in.cell.x, in.cell.y, in.cell.z, in.state, in.scale,
      box({0.48F, 0.99F, 0.25F}, {0.52F, 1.02F, 0.75F}, "tessaria_book_cover"), c, s);
  sink.mergeStaging();
}

void buildCactus(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  // Full top and bottom; the sides set in by a sixteenth but spanning the whole cell.
  static const std::array<FacePlane, 6> planes = insetPlanes(1, 0, 1, 1.0F / 16, 1, 1);
  appendFacePlanes(in, sink, in.state, planes);
}

FarmlandTextures farmlandTextures(std::string_view name, std::string_view state) {
  if (name == "dirt_path") return {"dirt_path_top", "dirt_path_side"};
  // Only moisture 7 gives the moist top; 6, a missing value and an unreadable one all give the dry
  // one, because an empty optional never equals 7.
  const auto moisture = readStateInteger(blockStateValue("moisture", state).value_or("0"));
  return {moisture == 7 ? "farmland_moist" : "farmland", "dirt"};
}

void buildFarmland(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const auto [top, side] = farmlandTextures(in.name, in.state);
  // Keys kept by the sink, so the views stay valid through the build.
  const std::string_view bottomKey = sink.texturedKey(in.state, "dirt");
  const std::string_view topKey = sink.texturedKey(in.state, top);
  const std::string_view sideKey = sink.texturedKey(in.state, side);
  constexpr PixelRect whole{0, 0, 16, 16};
  // The block is 0.9375 = 15/16 high, so the side leaves out the first pixel row and keeps one row
  // per sixteenth.
  constexpr PixelRect sideRect{0, 1, 16, 16};
  BoxFaceMaterials keys = BoxFaceMaterials::all(sideKey);
  keys.down = bottomKey;
  keys.up = topKey;
  BoxFaceRects rects = BoxFaceRects::all(sideRect);
  rects.down = rects.up = whole;
  appendFaceSuffixedBox(in, sink, keys, rects, {0, 0, 0}, {1, 0.9375F, 1});
}

void buildLantern(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  std::string_view texture = in.name;
  // Drops the six characters of the prefix, so a waxed lantern uses the texture of the unwaxed
  // one, while its key is still built from its own state.
  if (texture.starts_with("waxed_")) texture.remove_prefix(6);
  const std::string_view key = sink.texturedKey(in.state, texture);
  const bool hanging = blockStateValue("hanging", in.state) == "true";
  // Hanging raises the body and lid by one sixteenth and changes neither size: the body stays 7
  // sixteenths high and the lid 2, matching the 7 and 2 pixel rows of their side rects.
  const float bodyBottom = hanging ? 0.0625F : 0;
  const float bodyTop = hanging ? 0.5F : 0.4375F;
  const float lidTop = hanging ? 0.625F : 0.5625F;
  const BoxFaceMaterials keys = BoxFaceMaterials::all(key);
  constexpr PixelRect bodyEnd{0, 9, 6, 15};
  BoxFaceRects body = BoxFaceRects::all(PixelRect{0, 2, 6, 9});
  body.down = body.up = bodyEnd;
  appendFaceSuffixedBox(in, sink, keys, body, {0.3125F, bodyBottom, 0.3125F},
                        {0.6875F, bodyTop, 0.6875F});
  constexpr PixelRect lidEnd{1, 10, 5, 14};
  BoxFaceRects lid = BoxFaceRects::all(PixelRect{1, 0, 5, 2});
  lid.up = lidEnd;
  // The explicit optional gives both branches of the conditional a common type; a bare rect and
  // nullopt have none.
  lid.down = hanging ? std::optional<PixelRect>(lidEnd) : std::nullopt;
  appendFaceSuffixedBox(in, sink, keys, lid, {0.375F, bodyTop, 0.375F}, {0.625F, lidTop, 0.625F});
  // The handle: two crossed quads 3/16 wide, turned 45 degrees about the centre line.
  constexpr float a = 0.43370873F;
  constexpr float b = 0.5662913F;
  struct Handle {
    std::array<Vec3f, 4> corners;
    std::array<Vec2f, 4> uvs;
  };
  // The uv spans match the quad sizes, 3/16 across and one texture sixteenth per sixteenth of
  // height: the hanging quads are 4 and 6 high, the standing ones 2. The taller hanging quad runs
  // from the lid's top at 0.625 to the top of the cell, so it must move with lidTop.
  const std::array<Handle, 2> handles =
      hanging ? std::array<Handle, 2>{{
                    {{Vec3f{a, 0.6875F, a}, Vec3f{a, 0.9375F, a}, Vec3f{b, 0.9375F, b},
                      Vec3f{b, 0.6875F, b}},
                     {Vec2f{0.6875F, 0.0625F}, Vec2f{0.6875F, 0.3125F}, Vec2f{0.875F, 0.3125F},
                      Vec2f{0.875F, 0.0625F}}},
                    {{Vec3f{b, 0.625F, a}, Vec3f{b, 1, a}, Vec3f{a, 1, b}, Vec3f{a, 0.625F, b}},
                     {Vec2f{0.6875F, 0.375F}, Vec2f{0.6875F, 0.75F}, Vec2f{0.875F, 0.75F},
                      Vec2f{0.875F, 0.375F}}},
                }}
              : std::array<Handle, 2>{{
                    {{Vec3f{a, 0.5625F, a}, Vec3f{a, 0.6875F, a}, Vec3f{b, 0.6875F, b},
                      Vec3f{b, 0.5625F, b}},
                     {Vec2f{0.6875F, 0.0625F}, Vec2f{0.6875F, 0.1875F}, Vec2f{0.875F, 0.1875F},
                      Vec2f{0.875F, 0.0625F}}},
                    {{Vec3f{b, 0.5625F, a}, Vec3f{b, 0.6875F, a}, Vec3f{a, 0.6875F, b},
                      Vec3f{a, 0.5625F, b}},
                     {Vec2f{0.6875F, 0.625F}, Vec2f{0.6875F, 0.75F}, Vec2f{0.875F, 0.75F},
                      Vec2f{0.875F, 0.625F}}},
                }};
  const std::size_t handleSubmesh = sink.submesh(key);
  for (const Handle& handle : handles) {
    // The normal is worked out from the placed corners, so their order decides which way the quad
    // faces; reversing a list above would flip it.
    const std::array<Vec3f, 4> placed{in.place(handle.corners[0]), in.place(handle.corners[1]),
                                      in.place(handle.corners[2]), in.place(handle.corners[3])};
    sink.quad(handleSubmesh, placed, quadNormal(placed), handle.uvs);
  }
}

}  // namespace Tessaria::Shapes
