#include "meshing/shapes/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "java/java_state_registry.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/flower_pot_mesh.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/preview_block_tables.hpp"
#include "meshing/core/waterlogging.hpp"
#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/fluid_shapes.hpp"
#include "meshing/shapes/water_shapes.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::Shapes {

namespace {

// Kind 0 reaches the dispatcher for water and glass: water as a culled water cube, waterlogged
// leaves only for their water (the cube mesher draws the leaves), everything else a culled box.
void buildCube(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  if (isWaterLikeName(in.name)) {
    appendWaterCube(in, sink);
    return;
  }
  if (isWaterloggedLeaves(in.state)) {
    // The water fills the whole cell and shows through the leaves; the leaves' full solid box
    // would cut all of it away.
    water.holdsWater = true;
    return;
  }
  appendCulledBox(in, sink, {0, 0, 0}, {1, 1, 1});
}

void buildNothing(const ShapeInput&, MeshSink&, WaterRoom&) {}

// Kinds drawn from the partial-block table alone; nothing without an entry.
void buildModelBoxes(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendPartialBlockModel(in, sink, in.state);
}

void buildDaylightDetector(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendCulledBox(in, sink, {0, 0, 0}, {1, 0.375F, 1});
}

void buildPottedBlock(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  TessariaFlowerPotMesh::appendPottedBlock(sink.staging(), in.cell.x, in.cell.y, in.cell.z,
                                           in.state, in.scale);
  sink.mergeStaging();
}

// A kind whose builder is not written yet: a plain culled cube.
void buildStandIn(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendCulledBox(in, sink, {0, 0, 0}, {1, 1, 1});
}

// Grates and statues: water fills the whole cell when the state holds water.
template <ShapeBuilder build>
void withWholeCellWater(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  build(in, sink, water);
  if (in.waterFilled) {
    water.holdsWater = true;
    water.boxes.clear();
  }
}

// Fences; the other names of the kind (ending "_rod") as a rod with its knob along its facing,
// the shape of the lightning rod.
void buildFenceOrRod(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  if (in.name.ends_with("_fence"))
    buildFence(in, sink, water);
  else
    buildLightningRod(in, sink, water);
}

constexpr std::size_t kindCount = 100;

constexpr std::array<ShapeRoute, kindCount> makeRoutes() {
  std::array<ShapeRoute, kindCount> routes{};
  for (ShapeRoute& route : routes) route = {buildStandIn, true, true};
  const auto set = [&routes](RenderKind kind, ShapeBuilder build, bool stateOnly = true,
                             ShapeVariant variant = nullptr) {
    routes[renderKindNumber(kind)] = {build, false, stateOnly, variant};
  };
  set(RenderKind::cube, buildCube, false);
  set(RenderKind::copperGrate, withWholeCellWater<buildCopperGrate>, false);
  set(RenderKind::invisible, buildNothing);
  set(RenderKind::fluid, buildFluid, false);
  set(RenderKind::crossedPlant, buildCrossedPlant);
  set(RenderKind::ladder, buildLadder);
  set(RenderKind::scaffolding, buildScaffolding);
  set(RenderKind::endRod, buildEndRod);
  set(RenderKind::grindstone, buildGrindstone);
  set(RenderKind::lectern, buildLectern);
  set(RenderKind::conduit, buildConduit, false);
  set(RenderKind::decoratedPot, buildDecoratedPot);
  routes[renderKindNumber(RenderKind::decoratedPot)].ownBlockEntity = true;
  set(RenderKind::propagule, buildPropagule);
  set(RenderKind::frogspawn, buildFrogspawn);
  set(RenderKind::multiface, buildMultiface);
  set(RenderKind::vine, buildVine);
  set(RenderKind::seaPickle, buildSeaPickle);
  set(RenderKind::leafLitter, buildLeafLitter);
  set(RenderKind::wildflowers, buildWildflowers);
  set(RenderKind::wire, buildWire, false);
  set(RenderKind::egg, buildEgg);
  set(RenderKind::cobweb, buildCobweb);
  set(RenderKind::brewingStand, buildBrewingStand);
  set(RenderKind::endPortal, buildEndPortal);
  set(RenderKind::endGateway, buildEndGateway);
  set(RenderKind::modelBoxes, buildModelBoxes);
  set(RenderKind::daylightDetector, buildDaylightDetector);
  set(RenderKind::cactusFlower, buildCactusFlower);
  set(RenderKind::fire, buildFire);
  set(RenderKind::flowerPot, buildPottedBlock);
  set(RenderKind::pottedPlant, buildPottedBlock);
  set(RenderKind::doorOrPane, buildDoorOrPane, false, doorOrPaneVariant);
  set(RenderKind::trapdoor, buildTrapdoor);
  set(RenderKind::bars, buildBars, false, barsVariant);
  set(RenderKind::fenceOrRod, buildFenceOrRod, false, fenceVariant);
  set(RenderKind::fenceGate, buildFenceGate);
  set(RenderKind::wall, buildWall, false);
  set(RenderKind::flatLayer, buildFlatLayer);
  set(RenderKind::slab, buildSlab);
  set(RenderKind::pressurePlate, buildPressurePlate);
  set(RenderKind::chain, buildChain);
  set(RenderKind::wallTorch, buildWallTorch);
  set(RenderKind::anvil, buildAnvil);
  set(RenderKind::shulkerBox, buildShulkerBox);
  set(RenderKind::shelf, buildShelf);
  set(RenderKind::sign, buildSign);
  set(RenderKind::hangingSign, buildHangingSign);
  set(RenderKind::crop, buildCrop);
  set(RenderKind::pitcherCrop, buildPitcherCrop);
  set(RenderKind::stem, buildStem);
  set(RenderKind::attachedStem, buildAttachedStem);
  set(RenderKind::bamboo, buildBamboo);
  set(RenderKind::cocoa, buildCocoa);
  set(RenderKind::sunflower, buildSunflower);
  set(RenderKind::azalea, buildAzalea);
  set(RenderKind::pointedDripstone, buildPointedDripstone);
  set(RenderKind::sporeBlossom, buildSporeBlossom);
  set(RenderKind::chorusPlant, buildChorusPlant, false, chorusPlantVariant);
  set(RenderKind::chorusFlower, buildChorusFlower);
  set(RenderKind::bigDripleaf, buildBigDripleaf);
  set(RenderKind::bigDripleafStem, buildBigDripleafStem);
  set(RenderKind::smallDripleaf, buildSmallDripleaf);
  set(RenderKind::frontFacing, buildFrontFacing);
  set(RenderKind::hopper, buildHopper);
  set(RenderKind::rail, buildRail);
  set(RenderKind::lightningRod, buildLightningRod);
  set(RenderKind::snowLayer, buildSnowLayer);
  set(RenderKind::netherPortal, buildNetherPortal);
  set(RenderKind::stairs, buildStairs);
  set(RenderKind::chest, buildChest, false, chestVariant);
  set(RenderKind::cactus, buildCactus);
  set(RenderKind::farmland, buildFarmland);
  set(RenderKind::lantern, buildLantern);
  set(RenderKind::candle, buildCandle);
  set(RenderKind::cake, buildCake);
  set(RenderKind::candleCake, buildCandleCake);
  set(RenderKind::cauldron, buildCauldron);
  set(RenderKind::campfire, buildCampfire);
  set(RenderKind::composter, buildComposter);
  set(RenderKind::beehive, buildBeehive);
  set(RenderKind::carvedPumpkin, buildCarvedPumpkin);
  set(RenderKind::stonecutter, buildStonecutter);
  set(RenderKind::sculkSensor, buildSculkSensor);
  set(RenderKind::endPortalFrame, buildEndPortalFrame);
  set(RenderKind::redstoneComponent, buildRedstoneComponent);
  set(RenderKind::lever, buildLever);
  set(RenderKind::button, buildButton);
  set(RenderKind::bed, buildBed, false, bedVariant);
  set(RenderKind::head, buildHead, false);
  set(RenderKind::copperGolemStatue, withWholeCellWater<buildCopperGolemStatue>);
  set(RenderKind::banner, buildBanner, false);
  set(RenderKind::enchantingTable, buildEnchantingTable);
  set(RenderKind::coralFan, buildCoralFan);
  set(RenderKind::piston, buildPiston, false);
  set(RenderKind::pistonHead, buildPistonHead);
  set(RenderKind::bell, buildBell);
  set(RenderKind::itemFrame, buildItemFrame);
  set(RenderKind::tripwireHook, buildTripwireHook);
  return routes;
}

constexpr std::array<ShapeRoute, kindCount> routes = makeRoutes();

// The solid boxes of a block the builder said nothing about (water_shapes.hpp). A water-filled
// block those rules have no answer for still holds its water, in the whole cell.
void tableWaterRoom(std::string_view state, std::string_view namespacedName, bool waterFilled,
                    WaterRoom& water) {
  static const MinecraftJavaStateRegistry* const registry = MinecraftJavaStateRegistry::current();
  if (appendWaterloggedShapeBoxes(state, namespacedName, waterFilled, water.boxes,
                                  Meshing::waterloggedShapeTable(), registry)) {
    water.holdsWater = true;
    return;
  }
  water.holdsWater = waterFilled;
}

// A state and the number its builder's variant gives for the neighbours (0 for state-only ones).
struct TemplateKey {
  BlockID state;
  std::uint32_t variant = 0;
  bool operator==(const TemplateKey&) const = default;
};
struct TemplateKeyHash {
  std::size_t operator()(const TemplateKey& key) const noexcept {
    return std::hash<BlockID>{}(key.state) * 31 + key.variant;
  }
};

// The water of a block once the table rules have had their word over what its builder said:
// none when `room.holdsWater` is false, else the whole fluid block less the faces the block's own
// full faces hide.
struct SettledWater {
  WaterRoom room;
  std::uint8_t hiddenFaces = 0;
};

// Applies the table rules to the water room a builder gave.
void settleWater(std::string_view state, std::string_view canonical, std::string_view name,
                 bool waterFilled, SettledWater& water) {
  if (!water.room.holdsWater) tableWaterRoom(state, canonical, waterFilled, water.room);
  water.hiddenFaces = water.room.holdsWater ? ownWaterFacesHidden(name, water.room.boxes) : 0;
}

// One state-only block drawn at the origin, with the sink's submeshes its own submeshes go to
// and where its water goes.
struct ShapeTemplate {
  MeshData local;
  std::vector<std::size_t> targets;
  SettledWater water;
};

// What the dispatcher reads from a state's text, worked out once per state within a call.
struct StateRoute {
  // canonicalBlockName.
  std::string canonical;
  RenderClass render;
  const ShapeRoute* route = nullptr;
  // The name without "minecraft:".
  std::string_view name() const noexcept {
    std::string_view plain = canonical;
    if (plain.starts_with("minecraft:")) plain.remove_prefix(10);
    return plain;
  }
};

// The dense index of one call: the thread's kept one for the outermost call, whose storage stays
// with the thread for its next call unless it grew very large; a call made from within a builder
// keeps an index of its own.
class CallDenseIndex {
 public:
  CallDenseIndex() : index_(depth() == 0 ? kept() : own_) { ++depth(); }
  ~CallDenseIndex() {
    --depth();
    index_.releaseIfLarge();
  }
  CallDenseIndex(const CallDenseIndex&) = delete;
  CallDenseIndex& operator=(const CallDenseIndex&) = delete;

  NeighbourLookup::DenseIndex& get() noexcept { return index_; }

 private:
  static int& depth() noexcept {
    thread_local int calls = 0;
    return calls;
  }
  static NeighbourLookup::DenseIndex& kept() {
    thread_local NeighbourLookup::DenseIndex index;
    return index;
  }

  NeighbourLookup::DenseIndex own_;
  NeighbourLookup::DenseIndex& index_;
};

// One call's drawing of its entries: the routes of the states and the templates of the
// state-only blocks worked out so far.
class SpecialBlockDrawer {
 public:
  SpecialBlockDrawer(MeshSink& sink, const NeighbourLookup& lookup, StateFactsCache& facts,
                     float scale, const BlockEntityMap* blockEntities)
      : sink_(sink), lookup_(lookup), facts_(facts), s_(scale), blockEntities_(blockEntities) {}

  void draw(const SpecialEntry& entry) {
    const StateRoute& seen = routeOf(entry.state);
    const ShapeInput in{entry.cell,         entry.state.raw(), seen.name(), s_, lookup_,
                        seen.render.waterFilled, &facts_,     blockEntities_};
    const ShapeRoute& route = *seen.route;
    const bool copied = (route.stateOnly || route.variant != nullptr) &&
                        !(route.ownBlockEntity && in.blockEntityAt(entry.cell) != nullptr);
    const SettledWater& settled = copied ? drawCopied(in, entry, seen) : drawInPlace(in, seen);
    if (settled.room.holdsWater) appendWater(entry.cell, settled);
  }

 private:
  const StateRoute& routeOf(const BlockID& state) {
    auto [known, first] = routesOfStates_.try_emplace(state);
    StateRoute& seen = known->second;
    if (first) {
      seen.canonical.assign(canonicalBlockNameView(state.raw(), nameStorage_));
      seen.render = renderClass(state);
      seen.route = &shapeRoute(seen.render.kind);
    }
    return seen;
  }

  // A state-only block (or one whose variant tells its neighbours apart): drawn once at the
  // origin for its state and variant, then copied into place.
  const SettledWater& drawCopied(const ShapeInput& in, const SpecialEntry& entry,
                                 const StateRoute& seen) {
    const ShapeRoute& route = *seen.route;
    const std::uint32_t variant = route.variant != nullptr ? route.variant(in) : 0;
    auto [found, fresh] = templates_.try_emplace(TemplateKey{entry.state, variant});
    ShapeTemplate& shape = found->second;
    if (fresh) {
      {
        MeshSink local(shape.local);
        const ShapeInput origin{{0, 0, 0}, in.state, in.name, 1, lookup_.shifted(entry.cell),
                                in.waterFilled, &facts_};
        route.build(origin, local, shape.water.room);
      }
      for (const auto& submesh : shape.local.submeshes)
        shape.targets.push_back(sink_.submesh(submesh.materialKey));
      settleWater(in.state, seen.canonical, in.name, in.waterFilled, shape.water);
    }
    sink_.appendPlaced(shape.local, shape.targets, entry.cell, s_);
    return shape.water;
  }

  const SettledWater& drawInPlace(const ShapeInput& in, const StateRoute& seen) {
    water_.room.clear();
    seen.route->build(in, sink_, water_.room);
    settleWater(in.state, seen.canonical, in.name, in.waterFilled, water_);
    return water_;
  }

  // The water of a block: the whole fluid block, as the game draws it, less the faces the block
  // hides itself.
  void appendWater(const V3i& cell, const SettledWater& settled) {
    const ShapeInput waterIn{cell, waterloggedWaterState, "water", s_, lookup_, false, &facts_};
    appendFluidBlock(waterIn, sink_, settled.hiddenFaces);
  }

  MeshSink& sink_;
  const NeighbourLookup& lookup_;
  StateFactsCache& facts_;
  float s_;
  const BlockEntityMap* blockEntities_;
  std::unordered_map<TemplateKey, ShapeTemplate, TemplateKeyHash> templates_;
  std::unordered_map<BlockID, StateRoute> routesOfStates_;
  SettledWater water_;
  std::string nameStorage_;
};

}  // namespace

const ShapeRoute& shapeRoute(RenderKind kind) noexcept {
  return routes[renderKindNumber(kind) % kindCount];
}

void renderSpecialBlocks(std::span<const SpecialEntry> entries, MeshData& mesh,
                         const StateMap* specials, const StateMap* neighbours, float scale,
                         const BlockEntityMap* blockEntities) {
  if (isCancelled() || entries.empty()) return;
  const float s = Meshing::usableScale(scale);
  StateMap built;
  if (specials == nullptr && neighbours == nullptr) {
    built.reserve(entries.size());
    for (const SpecialEntry& entry : entries) built.try_emplace(entry.cell, entry.state.raw());
    specials = &built;
  }
  const auto memo = std::make_unique<NeighbourLookup::Memo>();
  // A dense map is worth indexing when there are enough entries to ask about it.
  CallDenseIndex dense;
  const StateMap* lookedUp = neighbours != nullptr ? neighbours : specials;
  const bool smallMap = lookedUp != nullptr && lookedUp->size() <= entries.size() * 4;
  if (smallMap) dense.get().build(*lookedUp, 4096);
  const NeighbourLookup lookup(neighbours, specials, memo.get(), &dense.get());
  MeshSink sink(mesh);
  StateFactsCache facts;
  // A map no larger than the dense index would read is looked through once for statues, so that
  // water blocks far from any skip asking their neighbours.
  if (smallMap)
    facts.statuesAround = std::any_of(lookedUp->begin(), lookedUp->end(),
                                      [](const auto& cell) { return mayNameStatue(cell.second); });
  SpecialBlockDrawer drawer(sink, lookup, facts, s, blockEntities);
  for (const SpecialEntry& entry : entries) {
    if (isCancelled()) return;
    drawer.draw(entry);
  }
}

}  // namespace Tessaria::Shapes
