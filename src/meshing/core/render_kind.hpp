// The render-kind classifier: the one switch between cube meshing (kind cube, 0) and the shape
// builders (one kind per builder family), by ordered tests on the block name.
//
// Every mesher, the dispatcher of the shape builders and the material resolver ask this header
// rather than testing block names themselves:
//   - `renderClass(id)` answers for an interned block id: the kind, and the three other facts the
//     meshers ask per block (glass or water, water-filled, needs the neighbour map). It is worked
//     out on the first call for an id and kept for the life of the process, so later calls cost
//     one hashed look-up under a shared lock, from any thread;
//   - `renderKind(state)` and `renderClass(state)` work the same answers out of a state text that
//     has no id, without keeping them;
//   - `previewRenderKind(state)` is the kind's number, for code that stores or prints it.
// The answers depend only on the state's text and on the process-wide block tables, which are
// loaded once and never change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tessaria {

class BlockID;

// How the preview draws a block. The value of each case is the kind's fixed number (0 to 99),
// which the dispatcher's table and the material resolver switch on; 17 and 80 have no case and
// are never given. The comment of a case names the blocks the classifier gives it.
enum class RenderKind : std::uint8_t {
  cube = 0,          // every block no test below takes: greedy cube faces
  copperGrate = 1,   // waterloggable copper grates
  invisible = 2,     // light, barrier, structure void: nothing but their water
  fluid = 3,         // water, bubble column, lava
  crossedPlant = 4,  // crossed quads: flowers, grass, saplings, roots, kelp, torches, ...
  ladder = 5,
  scaffolding = 6,
  itemFrame = 7,  // item frame, glow item frame
  conduit = 8,
  decoratedPot = 9,
  lectern = 10,
  endRod = 11,
  frogspawn = 12,
  grindstone = 13,
  multiface = 14,  // glow lichen, resin clump, sculk vein
  vine = 15,
  propagule = 16,  // mangrove propagule
  seaPickle = 18,
  leafLitter = 19,
  wildflowers = 20,  // pink petals, wildflowers
  wire = 21,         // tripwire, redstone wire
  egg = 22,          // dragon, turtle and sniffer eggs
  bamboo = 23,
  cobweb = 24,
  stem = 25,          // melon and pumpkin stems
  attachedStem = 26,  // attached melon and pumpkin stems
  head = 27,          // heads and skulls
  crop = 28,          // wheat, carrots, potatoes, beetroots, nether wart, berries, ...
  cocoa = 29,
  pitcherCrop = 30,
  brewingStand = 31,  // model boxes
  lightningRod = 32,  // lightning rods of every copper stage
  frontFacing = 33,   // dispenser, dropper without a directional-cube face
  hopper = 34,
  rail = 35,  // the four rails
  chorusPlant = 36,
  chorusFlower = 37,
  copperGolemStatue = 38,
  endPortal = 39,   // model boxes
  endGateway = 40,  // model boxes
  netherPortal = 41,
  bigDripleaf = 42,
  bigDripleafStem = 43,
  smallDripleaf = 44,
  sporeBlossom = 45,
  sunflower = 46,
  snowLayer = 47,         // snow below eight layers
  pointedDripstone = 48,  // pointed dripstone, sulfur spike
  azalea = 49,            // azalea, flowering azalea
  doorOrPane = 50,        // names ending "_door" or "_pane", or holding "glass_pane"
  bars = 51,              // names ending "_bars"
  chain = 52,
  wallTorch = 53,
  fenceOrRod = 54,  // names ending "_fence" or "_rod"
  flatLayer = 55,   // petals ending "_petals", carpets, lily pad: a 1/16 plate
  slab = 56,
  trapdoor = 57,
  cake = 58,
  candle = 59,
  candleCake = 60,
  bed = 61,
  bell = 62,
  composter = 63,
  redstoneComponent = 64,  // comparator, repeater
  lever = 65,
  tripwireHook = 66,
  lantern = 67,        // lanterns of every kind
  carvedPumpkin = 68,  // carved pumpkin, jack o'lantern without a directional-cube face
  beehive = 69,        // beehive without a directional-cube face
  piston = 70,         // piston, sticky piston, moving piston
  pistonHead = 71,
  cauldron = 72,  // cauldrons of every content
  campfire = 73,
  cactus = 74,
  cactusFlower = 75,
  coralFan = 76,     // coral fans and wall fans
  fire = 77,         // fire, soul fire
  flowerPot = 78,    // the empty flower pot
  pottedPlant = 79,  // names beginning "potted_"
  stonecutter = 81,
  daylightDetector = 82,
  modelBoxes = 83,   // blocks the partial-block table draws
  sculkSensor = 84,  // sculk sensors, sculk shrieker
  farmland = 85,     // farmland, dirt path
  enchantingTable = 86,
  endPortalFrame = 87,
  chest = 88,
  stairs = 89,
  button = 90,
  wall = 91,
  fenceGate = 92,
  pressurePlate = 93,
  shelf = 94,  // chiseled bookshelf and shelves
  hangingSign = 95,
  sign = 96,  // standing and wall signs
  anvil = 97,
  shulkerBox = 98,
  banner = 99,
};

// The kind's number (0 to 99).
constexpr std::uint8_t renderKindNumber(RenderKind kind) noexcept {
  return static_cast<std::uint8_t>(kind);
}

// What the meshers ask of a block, worked out once per id.
struct RenderClass {
  RenderKind kind = RenderKind::cube;
  // isGlassOrWaterBlock: cube meshers cull such faces by their own rules.
  bool glassOrWater = false;
  // isWaterFilled (meshing/core/waterlogging.hpp): the cell holds water besides its block.
  bool waterFilled = false;
  // needsNeighbourMap (meshing/core/preview_mesh_assembly.hpp): the shape depends on neighbours.
  bool needsNeighbours = false;

  // Drawn as greedy cube faces: kind cube and neither glass nor water.
  constexpr bool isGreedyCube() const noexcept { return kind == RenderKind::cube && !glassOrWater; }
  // Handed to the shape dispatcher by the meshers that keep glass and water as cubes.
  constexpr bool isSpecial() const noexcept { return kind != RenderKind::cube; }

  constexpr bool operator==(const RenderClass&) const noexcept = default;
};

// The kind of a state. The first matching test of a fixed order decides: plants, models and
// corals the partial-block table describes (model boxes), then exact names, prefixes, suffixes and
// words of the name without namespace, some refined by the state's properties or the block
// tables. Tests are exact and case-sensitive; any string has a kind.
RenderKind renderKind(std::string_view state);

// The kind and the meshers' other facts of a state text, worked out on every call.
RenderClass renderClass(std::string_view state);

// The same for an interned id: worked out on the first call for the id, then remembered. Safe from
// any thread.
RenderClass renderClass(const BlockID& id);

// renderKindNumber(renderKind(state)).
std::uint8_t previewRenderKind(std::string_view state);

// The name the classifier tests: canonicalBlockName with every "minecraft:" removed.
std::string bareBlockName(std::string_view state);

// The flowers, saplings, mushrooms, fungi, roots, dead bushes and cobwebs drawn as crossed planes
// in their own colours, by the name without namespace.
bool isCrossPlantFlower(std::string_view name) noexcept;
// Those, the tall flowers and grass, the bushes, azaleas, hanging roots and moss, fire and ferns:
// the plants drawn from the preview's own plant models, by the name without namespace.
bool isPreviewPlant(std::string_view name);
// The blocks drawn from their models in the partial-block table when it has them, by the name
// without namespace.
bool isPreviewModel(std::string_view name);
// Amethyst clusters and buds, by the name without namespace.
bool isAmethystBlock(std::string_view name) noexcept;
// "rail", "powered_rail", "detector_rail", "activator_rail".
bool isRailBlock(std::string_view name) noexcept;
// Glass-like (names ending "_glass", "glass", "tinted_glass") and water-like blocks ("water",
// "bubble_column", names ending "_water").
bool isGlassOrWaterBlock(std::string_view state);

}  // namespace Tessaria
