// The shape builders by family. Each takes one block's input record, appends its faces through
// the sink and, when the block holds water, says so and names its solid parts. The dispatcher
// (meshing/shapes/dispatcher.hpp) routes each render kind to one of them.
#pragma once

#include <string>
#include <string_view>

#include "meshing/shapes/shape_input.hpp"

namespace Tessaria::Shapes {

using ShapeBuilder = void (*)(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Plants and sheets (plant_shapes.cpp).
void buildCrossedPlant(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCobweb(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCactusFlower(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildFire(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildVine(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildMultiface(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildFrogspawn(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildSeaPickle(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildPropagule(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildLeafLitter(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildWildflowers(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Fluids (fluid_shapes.cpp).
void buildFluid(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Small blocks (small_shapes.cpp).
void buildCopperGrate(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildLadder(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildScaffolding(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildEndRod(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildEgg(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildWire(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildGrindstone(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildConduit(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// The lectern (lectern_shape.cpp).
void buildLectern(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// The decorated pot with its sherds (decorated_pot_shape.cpp).
void buildDecoratedPot(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Stairs (stair_shapes.cpp): the variant key a state draws, "facing=<f>,half=<h>,shape=<s>" with
// facing north, east, south or west (else north), half "top" exactly (else bottom) and one of the
// five shapes (else straight).
std::string stairVariantKey(std::string_view state);
void buildStairs(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Cacti, farmland and dirt paths, lanterns, candles, cakes, cauldrons, campfires, composters,
// beehives, stonecutters, sculk sensors, end portal frames, enchanting tables
// (furniture_shapes.cpp).
void buildCactus(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildFarmland(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
// The top and side textures of farmland (by its moisture) and of dirt paths, by the name without
// namespace; the bottom is dirt.
struct FarmlandTextures {
  std::string_view top;
  std::string_view side;
};
FarmlandTextures farmlandTextures(std::string_view name, std::string_view state);
void buildLantern(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCandle(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCake(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCandleCake(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCauldron(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCampfire(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildComposter(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildBeehive(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCarvedPumpkin(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildStonecutter(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildSculkSensor(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildEndPortalFrame(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildEnchantingTable(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Comparators and repeaters, levers, buttons (redstone_shapes.cpp).
void buildRedstoneComponent(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildLever(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildButton(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Beds (bed_shapes.cpp): the facing (0 north to 3 west) from the state or a same-named
// neighbour, and the foot cell of the bed an entry belongs to.
int bedFacing(const ShapeInput& in);
V3i bedFootCell(const ShapeInput& in, int facingCode);
void buildBed(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
// All a bed takes from its neighbours: the facing it follows, whether its foot lies behind it and
// whether the bed is left to that foot.
std::uint32_t bedVariant(const ShapeInput& in);

// Banners (banner_shapes.cpp): the layer list ("pattern.dye" items joined by "~", at most 16) of
// a banner's block entity, empty for none or unreadable data.
std::string bannerLayerList(const MinecraftBlockEntityData* entity);
void buildBanner(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Coral fans on the floor and on walls (coral_shapes.cpp).
void buildCoralFan(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Pistons and moving pistons, piston heads (piston_shapes.cpp).
void buildPiston(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildPistonHead(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Bells (bell_shapes.cpp).
void buildBell(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Item frames and glow item frames with their items (item_frame_shapes.cpp).
void buildItemFrame(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Tripwire hooks (tripwire_hook_shapes.cpp).
void buildTripwireHook(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Chests (chest_shapes.cpp).
void buildChest(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
// All a chest takes from its neighbours: its kind (single, left or right half).
std::uint32_t chestVariant(const ShapeInput& in);

}  // namespace Tessaria::Shapes
