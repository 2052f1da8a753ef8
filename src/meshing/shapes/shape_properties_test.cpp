// Properties every built kind keeps over many states and neighbourhoods: vertices inside the
// cell, finite numbers, no triangle without area, and windings that agree with the normals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "meshing/core/render_kind.hpp"
#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

// Lists the state strings that the test draws and from which it works out the covered kinds.
// Beside ordinary states it holds values the game does not have, such as facing=sideways, age=-1
// or shape=odd, and bare names without properties, so builders must also give a well-formed mesh
// for input they cannot match. Order matters only for the random neighbourhoods: a state added in
// the middle shifts the neighbours dealt to all later ones. A repeated string is simply drawn
// again with other neighbours.
std::vector<std::string> statesToDraw() {
  std::vector<std::string> states{"minecraft:glass",
                                  "minecraft:water",
                                  "minecraft:red_stained_glass",
                                  "minecraft:oak_leaves[waterlogged=true]",
                                  "minecraft:barrier",
                                  "minecraft:structure_void",
                                  "minecraft:light[level=3,waterlogged=true]",
                                  "minecraft:dandelion",
                                  "minecraft:oak_sapling",
                                  "minecraft:short_grass",
                                  "minecraft:kelp",
                                  "minecraft:seagrass",
                                  "minecraft:torch",
                                  "minecraft:twisting_vines_plant",
                                  "minecraft:pale_hanging_moss[tip=false]",
                                  "minecraft:cobweb",
                                  "minecraft:cactus_flower",
                                  "minecraft:fire[age=3]",
                                  "minecraft:soul_fire",
                                  "minecraft:frogspawn",
                                  "minecraft:dragon_egg",
                                  "minecraft:turtle_egg[eggs=2]",
                                  "minecraft:sniffer_egg",
                                  "minecraft:daylight_detector",
                                  "minecraft:brewing_stand",
                                  "minecraft:end_portal",
                                  "minecraft:end_gateway",
                                  "minecraft:poplar_wall_sign[facing=north]",
                                  "minecraft:poplar_hanging_sign",
                                  "minecraft:mangrove_propagule",
                                  "minecraft:mangrove_propagule[age=2,hanging=true]",
                                  "minecraft:mangrove_propagule[age=4,hanging=true]",
                                  "minecraft:leaf_litter[facing=west,segment_amount=3]",
                                  "minecraft:pink_petals[facing=south,flower_amount=4]",
                                  "minecraft:wildflowers[facing=east,flower_amount=2]",
                                  "minecraft:flower_pot",
                                  "minecraft:potted_allium",
                                  "minecraft:bubble_column",
                                  "minecraft:copper_grate[waterlogged=true]",
                                  "minecraft:waxed_copper_grate[waterlogged=false]"};
  // The first six are the directions of the game; sideways is none of them and puts an unknown
  // facing before the builders.
  for (const char* facing : {"north", "east", "south", "west", "up", "down", "sideways"}) {
    states.push_back(std::string("minecraft:end_rod[facing=") + facing + "]");
    // The flag follows the first letter, so north and east give a waterlogged conduit and the
    // other five a dry one. Only two different strings come of it, added seven times in all.
    states.push_back(std::string("minecraft:conduit[waterlogged=") +
                     (facing[0] == 'n' || facing[0] == 'e' ? "true" : "false") + "]");
    for (const char* book : {"true", "false"})
      states.push_back(std::string("minecraft:lectern[facing=") + facing + ",has_book=" + book +
                       "]");
    // The four sherds are joined by slashes into one property value, with a plain brick among
    // them, so the sides of the pot differ.
    for (const char* wet : {"true", "false"})
      states.push_back(std::string("minecraft:decorated_pot[facing=") + facing +
                       ",preview_bedrock_pot_sherds=minecraft:skull_pottery_sherd/"
                       "minecraft:flow_pottery_sherd/minecraft:brick/"
                       "minecraft:snort_pottery_sherd,waterlogged=" +
                       wet + "]");
    for (const char* face : {"floor", "wall", "ceiling"})
      states.push_back(std::string("minecraft:grindstone[face=") + face + ",facing=" + facing +
                       "]");
    for (const char* wet : {"true", "false"})
      states.push_back(std::string("minecraft:ladder[facing=") + facing + ",waterlogged=" + wet +
                       "]");
  }
  for (const char* bottom : {"true", "false"})
    for (const char* wet : {"true", "false"})
      states.push_back(std::string("minecraft:scaffolding[bottom=") + bottom +
                       ",distance=0,waterlogged=" + wet + "]");
  // The game has one to four pickles; 0 and 5 lie just outside that range at either end.
  for (int n = 0; n <= 5; ++n)
    for (const char* wet : {"true", "false"})
      states.push_back("minecraft:sea_pickle[pickles=" + std::to_string(n) + ",waterlogged=" + wet +
                       "]");
  // The four horizontal sides must stay first: redstone and tripwire take only i < 4, and the
  // masks below 16 cover just those four.
  const std::array<const char*, 6> sides{"north", "east", "south", "west", "up", "down"};
  // Each bit of the mask switches one side, bit 0 being north. With bits = 5, bits 0 and 2 are
  // set, so the vine reads north=true,east=false,south=true,west=false,up=false,down=false. The 64
  // masks run from no side at all to all six.
  for (int bits = 0; bits < 64; ++bits) {
    std::string vine = "minecraft:vine[";
    std::string lichen = "minecraft:glow_lichen[";
    std::string redstone = "minecraft:redstone_wire[";
    std::string tripwire = "minecraft:tripwire[";
    for (std::size_t i = 0; i < sides.size(); ++i) {
      const bool on = (bits >> i) & 1;
      // The comma goes before each side but the first, so no list starts or ends with one.
      if (i > 0) {
        vine += ',';
        lichen += ',';
      }
      vine += std::string(sides[i]) + "=" + (on ? "true" : "false");
      lichen += std::string(sides[i]) + "=" + (on ? "true" : "false");
      if (i < 4) {
        if (i > 0) {
          redstone += ',';
          tripwire += ',';
        }
        redstone += std::string(sides[i]) + "=" + (on ? "side" : "none");
        tripwire += std::string(sides[i]) + "=" + (on ? "true" : "false");
      }
    }
    states.push_back(vine + "]");
    states.push_back(lichen + ",waterlogged=false]");
    // Redstone and tripwire ignore bits 4 and 5, so masks from 16 up would only repeat the sixteen
    // strings already added for each.
    if (bits < 16) {
      states.push_back(redstone + "]");
      states.push_back(tripwire + "]");
    }
  }
  // These blocks face one of four horizontal directions in the game, so up is a facing outside
  // their range.
  for (const char* facing : {"north", "east", "south", "west", "up"}) {
    const std::string f = facing;
    for (const char* half : {"lower", "upper"})
      for (const char* hinge : {"left", "right"})
        for (const char* open : {"true", "false"})
          states.push_back("minecraft:spruce_door[facing=" + f + ",half=" + half +
                           ",hinge=" + hinge + ",open=" + open + "]");
    for (const char* trapdoor : {"minecraft:birch_trapdoor", "minecraft:iron_trapdoor"})
      for (const char* half : {"bottom", "top"})
        for (const char* open : {"true", "false"})
          states.push_back(std::string(trapdoor) + "[facing=" + f + ",half=" + half +
                           ",open=" + open + "]");
    states.push_back("minecraft:wall_torch[facing=" + f + "]");
    states.push_back("minecraft:soul_wall_torch[facing=" + f + "]");
    states.push_back("minecraft:damaged_anvil[facing=" + f + "]");
    states.push_back("minecraft:oak_wall_sign[facing=" + f + "]");
    states.push_back("minecraft:spruce_wall_hanging_sign[facing=" + f + ",waterlogged=true]");
    // No block of the game has this name; it goes through the same checks as the real ones.
    states.push_back("minecraft:made_up_shelf[facing=" + f + "]");
    for (const char* open : {"true", "false"})
      for (const char* wall : {"true", "false"})
        states.push_back("minecraft:oak_fence_gate[facing=" + f + ",in_wall=" + wall +
                         ",open=" + open + "]");
  }
  for (const char* facing : {"north", "east", "south", "west", "up", "down"})
    states.push_back(std::string("minecraft:blue_shulker_box[facing=") + facing + "]");
  // Steps of three give 0, 3, 6, 9, 12 and 15, which takes in the first and the last of the
  // sixteen rotations. At 22.5 degrees a step, 0 and 12 lie along an axis and the other four at a
  // slant.
  for (int rotation = 0; rotation < 16; rotation += 3) {
    states.push_back("minecraft:cherry_sign[rotation=" + std::to_string(rotation) + "]");
    states.push_back(
        "minecraft:cherry_hanging_sign[attached=true,rotation=" + std::to_string(rotation) + "]");
    states.push_back("minecraft:cherry_hanging_sign[rotation=" + std::to_string(rotation) + "]");
  }
  for (const char* axis : {"x", "y", "z"})
    states.push_back(std::string("minecraft:iron_chain[axis=") + axis + "]");
  // Held as std::string, not const char*, because the suffixes are appended with + below.
  for (const std::string block :
       {"minecraft:glass_pane", "minecraft:lime_stained_glass_pane", "minecraft:iron_bars",
        "minecraft:weathered_copper_bars", "minecraft:oak_fence", "minecraft:crimson_fence",
        "minecraft:nether_brick_fence", "minecraft:bamboo_fence"}) {
    // The bare name says nothing about connections; the three states after it give a straight run
    // each way and a full cross.
    states.push_back(block);
    states.push_back(block + "[north=true,south=true]");
    states.push_back(block + "[east=true,west=true,waterlogged=true]");
    states.push_back(block + "[north=true,east=true,south=true,west=true]");
  }
  for (const char* wall : {"minecraft:cobblestone_wall", "minecraft:made_up_wall"}) {
    states.push_back(wall);
    // North and west are tall, east is low and south absent, so all three heights meet around one
    // post. The next state has no post and two low arms in a line.
    states.push_back(std::string(wall) + "[up=true,north=tall,east=low,south=none,west=tall]");
    states.push_back(std::string(wall) + "[up=false,north=low,east=none,south=low,west=none]");
  }
  for (const char* more :
       {"minecraft:oak_slab", "minecraft:oak_slab[type=top]", "minecraft:oak_slab[type=double]",
        "minecraft:white_carpet", "minecraft:moss_carpet", "minecraft:oak_pressure_plate",
        "minecraft:stone_pressure_plate[powered=true]",
        "minecraft:heavy_weighted_pressure_plate[power=4]", "minecraft:chiseled_bookshelf",
        "minecraft:oak_door[preview_bedrock_water=true]",
        "minecraft:oak_sign[preview_chalkboard=true]"})
    states.push_back(more);
  // Wheat ages run from 0 to 7, so -1 and 8 lie just outside; crops with fewer ages, such as
  // beetroots with 0 to 3, get more values that are too high. Snow has 1 to 8 layers, so there -1
  // and 0 are the ones outside.
  for (int age = -1; age <= 8; ++age) {
    const std::string a = std::to_string(age);
    for (const char* crop :
         {"wheat", "carrots", "potatoes", "beetroots", "nether_wart", "sweet_berry_bush",
          "torchflower_crop", "melon_stem", "pumpkin_stem", "chorus_flower"})
      states.push_back(std::string("minecraft:") + crop + "[age=" + a + "]");
    states.push_back("minecraft:snow[layers=" + a + "]");
  }
  for (const char* facing : {"north", "east", "south", "west", "up", "down"}) {
    const std::string f = facing;
    for (const char* stem : {"attached_melon_stem", "attached_pumpkin_stem"})
      states.push_back(std::string("minecraft:") + stem + "[facing=" + f + "]");
    states.push_back("minecraft:cocoa[age=1,facing=" + f + "]");
    states.push_back("minecraft:hopper[facing=" + f + "]");
    states.push_back("minecraft:lightning_rod[facing=" + f + ",powered=false]");
    states.push_back("minecraft:waxed_exposed_lightning_rod[facing=" + f + ",powered=true]");
    for (const char* tilt : {"none", "partial", "full"})
      states.push_back("minecraft:big_dripleaf[facing=" + f + ",tilt=" + tilt + "]");
    for (const char* half : {"upper", "lower"})
      states.push_back("minecraft:small_dripleaf[facing=" + f + ",half=" + half + "]");
  }
  // Only the plain rail has curves in the game, but all four rails are asked for each shape, and
  // odd names no shape at all.
  for (const char* shape :
       {"north_south", "east_west", "ascending_north", "ascending_south", "ascending_east",
        "ascending_west", "north_east", "north_west", "south_east", "south_west", "odd"})
    for (const char* rail : {"rail", "powered_rail", "detector_rail", "activator_rail"})
      states.push_back(std::string("minecraft:") + rail + "[shape=" + shape + "]");
  for (const char* more :
       {"minecraft:bamboo", "minecraft:bamboo[age=1,leaves=large,variant=3]",
        "minecraft:bamboo[leaves=small,variant=9]", "minecraft:sunflower",
        "minecraft:sunflower[half=upper]", "minecraft:sunflower[half=lower]", "minecraft:azalea",
        "minecraft:flowering_azalea", "minecraft:pointed_dripstone",
        "minecraft:pointed_dripstone[thickness=base,vertical_direction=down]",
        "minecraft:sulfur_spike[thickness=middle]", "minecraft:spore_blossom",
        "minecraft:chorus_plant", "minecraft:chorus_plant[north=true,up=true,down=false]",
        "minecraft:big_dripleaf_stem", "minecraft:nether_portal[axis=x]",
        "minecraft:nether_portal[axis=z]", "minecraft:dispenser[facing=sideways]"})
    states.push_back(more);
  const std::array<const char*, 4> horizontal{"north", "east", "south", "west"};
  for (const char* facing : {"north", "east", "south", "west", "up"}) {
    const std::string f = facing;
    // Only the stairs with facing=up are waterlogged, so the flag is met without doubling the
    // list: 5 facings by 2 halves by 6 shapes stay at 60 states.
    for (const char* half : {"bottom", "top"})
      for (const char* shape :
           {"straight", "inner_left", "inner_right", "outer_left", "outer_right", "odd"})
        states.push_back("minecraft:oak_stairs[facing=" + f + ",half=" + half + ",shape=" + shape +
                         ",waterlogged=" + (f == "up" ? "true" : "false") + "]");
    // The game's chest types are single, left and right; none is a value outside them.
    for (const char* type : {"single", "left", "right", "none"})
      states.push_back("minecraft:chest[facing=" + f + ",type=" + type + ",waterlogged=true]");
    states.push_back("minecraft:trapped_chest[facing=" + f + "]");
    states.push_back("minecraft:ender_chest[facing=" + f + "]");
    states.push_back("minecraft:waxed_oxidized_copper_chest[facing=" + f + "]");
    // The one flag serves as lit for the campfires and as powered for the repeater, comparator,
    // lever and button.
    for (const char* lit : {"true", "false"}) {
      states.push_back("minecraft:campfire[facing=" + f + ",lit=" + lit + ",waterlogged=true]");
      states.push_back("minecraft:soul_campfire[facing=" + f + ",lit=" + lit + "]");
      states.push_back("minecraft:repeater[delay=3,facing=" + f + ",powered=" + lit + "]");
      states.push_back("minecraft:comparator[facing=" + f + ",mode=subtract,powered=" + lit + "]");
      for (const char* face : {"floor", "wall", "ceiling"}) {
        states.push_back("minecraft:lever[face=" + std::string(face) + ",facing=" + f +
                         ",powered=" + lit + "]");
        states.push_back("minecraft:oak_button[face=" + std::string(face) + ",facing=" + f +
                         ",powered=" + lit + "]");
      }
    }
    states.push_back("minecraft:stonecutter[facing=" + f + "]");
    states.push_back("minecraft:beehive[facing=" + f + ",honey_level=5]");
    states.push_back("minecraft:calibrated_sculk_sensor[facing=" + f + "]");
    states.push_back("minecraft:end_portal_frame[eye=true,facing=" + f + "]");
  }
  // Beds get the four horizontal directions and no facing outside them. Straw is not a dye colour
  // of the game, so that name asks for an unknown bed colour.
  for (const char* facing : horizontal)
    for (const char* part : {"foot", "head"})
      for (const char* colour : {"red", "light_blue", "straw"})
        states.push_back(std::string("minecraft:") + colour + "_bed[facing=" + facing +
                         ",part=" + part + "]");
  // Rotations are whole numbers from 0 to 15 in the game: 8.5 has a fraction and x is no number,
  // so the value may not be taken for a valid integer.
  for (const char* rotation : {"0", "3", "8.5", "15", "x"})
    states.push_back(std::string("minecraft:lime_banner[rotation=") + rotation +
                     ",preview_bedrock_banner_layers=cross.red]");
  for (const char* facing : {"north", "east", "south", "west", "up", "down"}) {
    states.push_back(std::string("minecraft:light_blue_wall_banner[facing=") + facing + "]");
    states.push_back(std::string("minecraft:brain_coral_wall_fan[facing=") + facing + "]");
    states.push_back(std::string("minecraft:dead_tube_coral_fan[facing=") + facing + "]");
    for (const char* item : {"preview_item=acacia_boat", "preview_item=stone",
                             "preview_item=made_up,preview_item_rotation=3", "map=true"})
      states.push_back(std::string("minecraft:item_frame[facing=") + facing + "," + item + "]");
    // Map and item are both set here, whereas the plain frame above gets one or the other.
    states.push_back(std::string("minecraft:glow_item_frame[facing=") + facing +
                     ",map=true,preview_item=acacia_boat,preview_item_rotation=1]");
    for (const char* attached : {"true", "false"})
      for (const char* powered : {"true", "false"})
        states.push_back(std::string("minecraft:tripwire_hook[attached=") + attached +
                         ",facing=" + facing + ",powered=" + powered + "]");
    for (const char* attachment : {"floor", "ceiling", "single_wall", "double_wall", "odd"})
      states.push_back(std::string("minecraft:bell[attachment=") + attachment +
                       ",facing=" + facing + "]");
    // The flag is used as extended for the two bases and as short for the head.
    for (const char* extended : {"true", "false"}) {
      states.push_back(std::string("minecraft:piston[extended=") + extended + ",facing=" + facing +
                       "]");
      states.push_back(std::string("minecraft:sticky_piston[extended=") + extended +
                       ",facing=" + facing + "]");
      states.push_back(std::string("minecraft:piston_head[facing=") + facing +
                       ",short=" + extended + ",type=sticky]");
    }
  }
  // One range serves blocks whose own ranges differ: composter levels fill 0 to 8, farmland
  // moisture ends at 7, candles number 1 to 4 and water cauldrons hold 1 to 3. What is left over
  // for a block lies outside its range.
  for (int n = 0; n <= 8; ++n) {
    const std::string level = std::to_string(n);
    states.push_back("minecraft:candle[candles=" + level + "]");
    states.push_back("minecraft:composter[level=" + level + "]");
    states.push_back("minecraft:water_cauldron[level=" + level + "]");
    states.push_back("minecraft:powder_snow_cauldron[level=" + level + "]");
    states.push_back("minecraft:farmland[moisture=" + level + "]");
  }
  for (const std::string other :
       {"minecraft:cactus[age=3]", "minecraft:dirt_path", "minecraft:lantern[hanging=true]",
        "minecraft:soul_lantern", "minecraft:waxed_weathered_copper_lantern[hanging=false]",
        "minecraft:cake[bites=2]", "minecraft:candle_cake[lit=true]", "minecraft:red_candle_cake",
        "minecraft:cauldron", "minecraft:lava_cauldron", "minecraft:sculk_shrieker",
        "minecraft:sculk_sensor[sculk_sensor_phase=active]", "minecraft:stone_button",
        "minecraft:bed", "minecraft:red_bed"})
    states.push_back(other);
  // 0 and 4 are quarter turns, 7 and 15 slanted ones; 20 and -3 lie outside the sixteen rotations,
  // and x is no number.
  for (const char* head : {"skeleton_skull", "wither_skeleton_skull", "zombie_head", "creeper_head",
                           "piglin_head", "dragon_head", "player_head"})
    for (const char* rotation : {"0", "4", "7", "15", "20", "-3", "x"})
      states.push_back(std::string("minecraft:") + head + "[rotation=" + rotation + "]");
  for (const char* head :
       {"skeleton_wall_skull", "wither_skeleton_wall_skull", "zombie_wall_head",
        "creeper_wall_head", "piglin_wall_head", "dragon_wall_head", "player_wall_head"})
    for (const char* facing : {"north", "east", "south", "west", "up"})
      states.push_back(std::string("minecraft:") + head + "[facing=" + facing + "]");
  // Dancing is not a pose the statue has in the game; the other four are.
  for (const char* statue : {"copper_golem_statue", "waxed_oxidized_copper_golem_statue"})
    for (const char* pose : {"standing", "sitting", "running", "star", "dancing"})
      for (const char* facing : {"north", "east", "south", "west"})
        states.push_back(std::string("minecraft:") + statue + "[copper_golem_pose=" + pose +
                         ",facing=" + facing + ",waterlogged=false]");
  for (const char* more : {"minecraft:copper_golem_statue[waterlogged=true]"})
    states.push_back(more);
  // Level 0 is a source, 1 to 7 flow ever lower, and 8 and above are falling fluid, so water and
  // lava are drawn in each of these forms.
  for (int level = 0; level < 16; ++level) {
    states.push_back("minecraft:water[level=" + std::to_string(level) + "]");
    states.push_back("minecraft:lava[level=" + std::to_string(level) + "]");
  }
  return states;
}

// Neighbours of every sort the builders look at.
const std::vector<std::string> neighbourPool{"minecraft:water",
                                             "minecraft:water[level=1]",
                                             "minecraft:water[level=7]",
                                             "minecraft:lava",
                                             "minecraft:stone",
                                             "minecraft:glass",
                                             "minecraft:oak_leaves",
                                             "minecraft:oak_slab[type=double,waterlogged=true]",
                                             "minecraft:oak_stairs[waterlogged=true]",
                                             "minecraft:oak_shelf[facing=east]",
                                             "minecraft:decorated_pot",
                                             "minecraft:oak_sign[rotation=0,waterlogged=true]",
                                             "minecraft:copper_grate",
                                             "minecraft:redstone_wire",
                                             "minecraft:tripwire",
                                             "minecraft:acacia_planks",
                                             "minecraft:air",
                                             "minecraft:dandelion",
                                             "minecraft:glass_pane",
                                             "minecraft:iron_bars",
                                             "minecraft:oak_fence",
                                             "minecraft:cobblestone_wall",
                                             "minecraft:made_up_wall",
                                             "minecraft:chorus_plant",
                                             "minecraft:chorus_flower",
                                             "minecraft:end_stone",

                                             "minecraft:chest[facing=north]",
                                             "minecraft:copper_chest[facing=east]",
                                             "minecraft:red_bed[facing=north,part=foot]",
                                             "minecraft:red_bed[facing=east]"};

// Where a block's vertices may lie, in block units of its cell: the cell itself, except for the
// shapes that reach past it as the game draws them (the decorated pot's neck and lip, the
// lectern's sloping top, a standing sign's board, a wall torch's foot against the wall behind
// it, the top links of a hanging sign's chains, stems one pixel below the floor, sloped rails,
// the sunflower's head in the cell above, the spore blossom's petals, a tilted dripleaf's tip,
// the dragon head's jaw and snout, a golem statue's antenna).
struct KindBounds {
  // The defaults are the unit cell, so a kind without a case of its own in boundsOf is held to its
  // cell.
  Vec3f min{0, 0, 0};
  Vec3f max{1, 1, 1};
};

// The names are tested first, so for those blocks the kind is not asked. Beyond that the
// properties in the state are not looked at here: one box has to hold all facings of a shape, and
// a part that sticks out on one side widens the box on the opposite side too. Widening a box
// loosens the check for all states that share it.
KindBounds boundsOf(std::string_view state) {
  // 19.9 / 16 is about 1.244, so the pot may rise nearly four pixels above its cell.
  if (state.starts_with("minecraft:decorated_pot")) return {{0, 0, 0}, {1, 19.9F / 16, 1}};
  if (state.starts_with("minecraft:lectern")) return {{0, 0, 0}, {1, 1.16F, 1}};
  // The enchanting table's open book floats above the cell.
  if (state.starts_with("minecraft:enchanting_table")) return {{0, 0, 0}, {1, 1.2F, 1}};
  switch (renderKind(state)) {
    case RenderKind::sign:
      // 52 / 48 is about 1.083, which lets the board end some 1.3 pixels above the cell.
      return {{0, 0, 0}, {1, 52.0F / 48, 1}};
    case RenderKind::wallTorch:
      // The side the torch leans against depends on its facing, so all four sides get the 0.06,
      // just under one pixel.
      return {{-0.06F, 0, -0.06F}, {1.06F, 1, 1.06F}};
    // The slant of an attached hook's tripwire moves its near end up to 0.62 pixels out.
    case RenderKind::tripwireHook:
      // 0.62 pixels are 0.62 / 16 = 0.039 blocks, which 0.05 covers on whichever side the hook
      // hangs.
      return {{-0.05F, 0, -0.05F}, {1.05F, 1, 1.05F}};
    // A piston head's arm reaches four pixels into the base behind it.
    case RenderKind::pistonHead:
      // Four pixels are 4 / 16 = 0.25. The head may face any of six ways, so the margin goes on
      // all three axes in both directions.
      return {{-0.25F, -0.25F, -0.25F}, {1.25F, 1.25F, 1.25F}};
    // A bed draws its other half in the neighbouring cell.
    case RenderKind::bed:
      // Which neighbour holds the other half depends on the bed's direction, so a full cell is
      // allowed on each horizontal side; the height is still held to one cell.
      return {{-1, 0, -1}, {2, 1, 2}};
    // Banners stand nearly two blocks high; wall banners hang below their cell.
    case RenderKind::banner:
      // One box serves both sorts: -0.8125 is 13 pixels below the cell's floor, and 11 / 6 is
      // about 1.833 blocks above it.
      return {{0, -0.8125F, 0}, {1, 11.0F / 6, 1}};
    // Campfire flames reach a sixteenth above the cell.
    case RenderKind::campfire:
      return {{0, 0, 0}, {1, 17.0F / 16, 1}};
    case RenderKind::hangingSign:
      return {{0, 0, 0}, {1, 16.5F / 16, 1}};
    // The calibrated sensor's amethyst stands four pixels above the cell.
    case RenderKind::sculkSensor:
      return {{0, 0, 0}, {1, 1.25F, 1}};
    // Stems and crops reach a sixteenth into the farmland below them.
    case RenderKind::stem:
    // The three kinds share the return below. Only the floor is lowered, so a stem or crop that
    // leaves the cell sideways or at the top still fails.
    case RenderKind::attachedStem:
    case RenderKind::crop:
      return {{0, -1.0F / 16, 0}, {1, 1, 1}};
    case RenderKind::rail:
      return {{0, 0, 0}, {1, 17.0F / 16, 1}};
    case RenderKind::sunflower:
      // The floor gives way by about a third of a pixel, 0.021079 * 16 = 0.34, and the ceiling by
      // a whole second cell.
      return {{0, -0.021079F, 0}, {1, 2, 1}};
    case RenderKind::sporeBlossom:
      return {{-0.416704F, 0, -0.416704F}, {1.416704F, 1, 1.416704F}};
    case RenderKind::head:
      // The head turns with its rotation or facing, so the snout may point to any side and x and z
      // get the same margin.
      return {{-0.7F, -0.2F, -0.7F}, {1.7F, 1.25F, 1.7F}};
    case RenderKind::copperGolemStatue:
      return {{-0.1F, 0, -0.1F}, {1.1F, 1.5F, 1.1F}};
    case RenderKind::bigDripleaf:
      return {{0, -0.3F / 16, 0}, {1, 1, 1}};
    default:
      return {};
  }
}

// Builders of kinds that the shipped partial-block table pre-empts for every state of theirs
// (stonecutters and end portal frames are drawn from it): drawn through the builder itself.
struct DirectDraw {
  // The kind is entered as covered without being compared with what renderKind says of the states,
  // so it has to be the kind that the builder really serves.
  RenderKind kind;
  ShapeBuilder build;
  std::vector<std::string> states;
};

// Some of these blocks, such as the composter and the anvil, are in statesToDraw as well: there
// they take the ordinary route, here the named builder. A built kind whose states are all claimed
// by the table needs an entry here, or the coverage check finds no state of it.
std::vector<DirectDraw> directDraws() {
  return {
      {RenderKind::stonecutter,
       buildStonecutter,
       {"minecraft:stonecutter", "minecraft:stonecutter[facing=east]",
        "minecraft:stonecutter[facing=south]", "minecraft:stonecutter[facing=west]"}},
      {RenderKind::endPortalFrame,
       buildEndPortalFrame,
       {"minecraft:end_portal_frame", "minecraft:end_portal_frame[eye=true,facing=west]"}},
      {RenderKind::cauldron,
       buildCauldron,
       {"minecraft:cauldron", "minecraft:water_cauldron[level=2]", "minecraft:lava_cauldron",
        "minecraft:powder_snow_cauldron[level=1]"}},
      {RenderKind::composter, buildComposter, {"minecraft:composter[level=4]"}},
      {RenderKind::anvil,
       buildAnvil,
       {"minecraft:anvil", "minecraft:chipped_anvil[facing=east]",
        "minecraft:damaged_anvil[facing=south]"}},
      {RenderKind::cocoa, buildCocoa, {"minecraft:cocoa[age=2,facing=west]"}},
      {RenderKind::endRod,
       buildEndRod,
       {"minecraft:end_rod", "minecraft:end_rod[facing=down]", "minecraft:end_rod[facing=north]"}},
      {RenderKind::enchantingTable,
       buildEnchantingTable,
       {"minecraft:enchanting_table",
        "minecraft:enchanting_table[preview_bedrock_book_rotation=0.7]"}},
      {RenderKind::beehive, buildBeehive, {"minecraft:beehive[facing=west]"}},
      {RenderKind::carvedPumpkin,
       buildCarvedPumpkin,
       {"minecraft:carved_pumpkin[facing=east]", "minecraft:jack_o_lantern"}}};
}

// Takes doubles, since squares of short edge vectors would lose precision in float.
double lengthOf(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// Works in two stages. First it gathers the kinds that the states and the direct draws reach and
// reports each built kind that none of them reaches. Then it draws each entry six times and checks
// the mesh: list sizes first, then each vertex, then each triangle, as the later checks index with
// what the earlier ones have confirmed. A state that draws nothing passes, since the loops then
// have nothing to visit.
TEST(ShapeProperties, EveryBuiltKindStaysInItsCellFiniteAndWoundOutward) {
  const std::vector<std::string> states = statesToDraw();
  std::set<int> covered;
  // The kind comes from renderKind, so a state counts for the kind it resolves to, not for the one
  // its name suggests.
  for (const std::string& state : states) covered.insert(renderKindNumber(renderKind(state)));
  std::vector<std::pair<std::string, ShapeBuilder>> draws;
  // A null builder marks a state for the ordinary route through drawBlock; the direct draws below
  // bring their own.
  for (const std::string& state : states) draws.emplace_back(state, nullptr);
  for (const DirectDraw& direct : directDraws()) {
    covered.insert(renderKindNumber(direct.kind));
    for (const std::string& state : direct.states) draws.emplace_back(state, direct.build);
  }
  // Numbers up to 99 are tried, so a kind numbered 100 or above would need a higher limit to be
  // checked.
  for (int kind = 0; kind < 100; ++kind) {
    // 17 and 80 are never given; the shipped partial-block table claims every pitcher crop (30).
    if (kind == 17 || kind == 80 || kind == 30) continue;
    if (!shapeRoute(static_cast<RenderKind>(kind)).standIn) {
      EXPECT_TRUE(covered.contains(kind)) << "no state of kind " << kind;
    }
  }

  // The fixed seed lets a failure be repeated with the same standard library. The engine's
  // sequence is set by the standard but the distribution's way of using it is not, so another
  // library may deal other neighbours.
  std::mt19937 random(20261219);
  // Both ends are included, so the 30 entries of the pool give 0 to 30, and 30, the size itself,
  // stands for a cell left empty.
  std::uniform_int_distribution<std::size_t> pick(0, neighbourPool.size());
  // Away from the origin, with a negative x and three different coordinates, so a builder that
  // forgets the offset or swaps two axes lands outside the bounds.
  const V3i cell{-3, 5, 7};
  // A half is exact in binary, so dividing by it below adds no rounding error. With it the cell
  // spans -1.5 to -1 in x, 2.5 to 3 in y and 3.5 to 4 in z.
  constexpr float scale = 0.5F;
  for (const auto& [state, direct] : draws)
    for (int round = 0; round < 6; ++round) {
      StateMap around;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dz = -1; dz <= 1; ++dz) {
            // Picked before round is looked at, so the first round uses up picks as well and each
            // entry takes 6 * 27 = 162 of them, direct draws included. Picking only when needed
            // would change the neighbourhoods of all that follows.
            const std::size_t n = pick(random);
            // Round 0 leaves the map empty, so each state is also drawn with nothing around it.
            // The size test has to come before neighbourPool[n] is read.
            if (n < neighbourPool.size() && round > 0)
              around[{cell.x + dx, cell.y + dy, cell.z + dz}] = neighbourPool[n];
          }
      // Only drawBlock is handed the neighbourhood; a direct draw depends on state, cell and scale
      // alone.
      const MeshData mesh = direct != nullptr ? Testing::drawWith(direct, state, cell, scale)
                                              : Testing::drawBlock(state, around, cell, scale);
      const KindBounds bounds = boundsOf(state);
      // ASSERT rather than EXPECT, since the loop below reads normals and uvs at the index of a
      // position and would run past the end of a shorter list. A failure ends the whole test, so
      // later states are not drawn in that run.
      ASSERT_EQ(mesh.normals.size(), mesh.positions.size()) << state;
      ASSERT_EQ(mesh.uvs.size(), mesh.positions.size()) << state;
      for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3f p = mesh.positions[i];
        const Vec3f n = mesh.normals[i];
        const Vec2f t = mesh.uvs[i];
        // Tested before the bounds, since a NaN fails every comparison there and would be reported
        // as a vertex outside the cell.
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << state;
        ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << state;
        ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y)) << state;
        // In block units, as local is. Floats between 4 and 8 are about 5e-7 apart, so rounding
        // stays far below this, while a vertex out by a hundredth of a pixel, 0.000625, still
        // fails.
        constexpr float slack = 1e-4F;
        // Undoes the scale and the cell's offset: p.x = -1.25 gives -1.25 / 0.5 + 3 = 0.5, the
        // middle of the cell.
        const Vec3f local{p.x / scale - cell.x, p.y / scale - cell.y, p.z / scale - cell.z};
        // The message gives the vertex in block units of the world, so take away the cell, (-3, 5,
        // 7), before comparing it with boundsOf.
        EXPECT_TRUE(local.x >= bounds.min.x - slack && local.x <= bounds.max.x + slack &&
                    local.y >= bounds.min.y - slack && local.y <= bounds.max.y + slack &&
                    local.z >= bounds.min.z - slack && local.z <= bounds.max.z + slack)
            << state << " vertex " << p.x / scale << " " << p.y / scale << " " << p.z / scale;
      }
      for (const auto& submesh : mesh.submeshes) {
        // Without whole triangles, k + 1 or k + 2 would run past the end in the last step.
        ASSERT_EQ(submesh.indices.size() % 3, 0U) << state;
        for (std::size_t k = 0; k < submesh.indices.size(); k += 3) {
          const Vec3f a = mesh.positions[submesh.indices[k]];
          const Vec3f b = mesh.positions[submesh.indices[k + 1]];
          const Vec3f c = mesh.positions[submesh.indices[k + 2]];
          // One operand is cast first so that the subtraction itself is done in double; a thin
          // triangle could otherwise lose its area to rounding.
          const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
          const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
          // The cross product of the edges from a to b and from a to c points to the side from
          // which a, b, c run counter-clockwise: (0,0,0), (1,0,0), (0,1,0) give (0,0,1). Swapping
          // two corners turns it round.
          const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
          // This length is twice the triangle's area, which serves as well, being compared with
          // zero and used to bring the cross product to unit length.
          const double area = lengthOf(cx, cy, cz);
          EXPECT_GT(area, 0) << state << " " << submesh.materialKey.text() << " " << a.x << ","
                             << a.y << "," << a.z << " " << b.x << "," << b.y << "," << b.z << " "
                             << c.x << "," << c.y << "," << c.z;
          // EXPECT does not leave the loop, so this avoids the division by zero below and goes on
          // to the next triangle.
          if (area <= 0) continue;
          // The first corner's normal speaks for the whole triangle; those of the other two are
          // not compared.
          const Vec3f n = mesh.normals[submesh.indices[k]];
          // For a normal of unit length this is the cosine of its angle to the face: 1 when they
          // agree, -1 when the winding is reversed. The limit of 0.5 lets them lie less than 60
          // degrees apart, and a zero normal gives 0 and fails.
          const double agreement = (cx * n.x + cy * n.y + cz * n.z) / area;
          EXPECT_GT(agreement, 0.5) << state << " " << submesh.materialKey.text();
        }
      }
    }
}

}  // namespace
}  // namespace Tessaria
