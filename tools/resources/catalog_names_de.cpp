// The German names of the catalog's blocks, as the German edition of the game names them. The
// packages carry no German language file, so the names are authored here: the block families
// (woods, dye colours, copper stages, stone sets, corals, potted plants) are composed by the
// German word formation the game uses, and every other block has its name in the table below.
#include <map>
#include <optional>
#include <vector>

#include "catalog_tables.hpp"

namespace Tessaria::Resources {
namespace {

// Turns a block id into its German name or throws when there is none. germanBlockName strips the
// namespace and passes the rest to fromBlockName, which looks in the table of single names first
// and then asks the family composers one after the other; a composer answers with an empty
// optional when a name is not its own. Nouns carry their gender, which picks the ending of the
// adjectives put before them. pottedName calls germanBlockName again for the plant in the pot. The
// tables are function-local constants, built on first use and unchanged afterwards, so their order
// in the file does not matter.
enum class Gender { masculine, feminine, neuter, plural };

// A strong adjective ending for a noun without article: "Weißer Beton", "Weiße Wolle",
// "Weißes Glas", "Weiße Steinziegel".
std::string declined(const std::string& stem, Gender gender) {
  switch (gender) {
    case Gender::masculine:
      return stem + "er";
    case Gender::neuter:
      return stem + "es";
    // Feminine and plural share the ending: "Weiße Wolle", "Weiße Steinziegel".
    default:
      return stem + "e";
  }
}

// The first letter in upper case (also the umlauts the names begin with).
std::string capitalised(std::string text) {
  if (text.empty()) return text;
  // An umlaut takes two bytes in UTF-8, so substr(2) drops exactly that letter. The range test
  // further down looks at a single byte and would leave an umlaut as it is.
  if (text.starts_with("ä")) return "Ä" + text.substr(2);
  if (text.starts_with("ö")) return "Ö" + text.substr(2);
  if (text.starts_with("ü")) return "Ü" + text.substr(2);
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// The counterpart of capitalised, with the same two-byte handling of umlauts. It lowers whatever
// word comes first, nouns included, so the caller has to know that the text begins with an
// adjective: "Rote Tulpe" becomes "rote Tulpe".
std::string lowerFirst(std::string text) {
  if (text.starts_with("Ä")) return "ä" + text.substr(2);
  if (text.starts_with("Ö")) return "ö" + text.substr(2);
  if (text.starts_with("Ü")) return "ü" + text.substr(2);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// Tests and removes in one step: on a match the suffix is gone from name and the result is true,
// otherwise name stays untouched. A name equal to the suffix becomes empty. Callers that try
// several suffixes hand in a copy, since a match changes the string.
bool cut(std::string& name, const std::string& suffix) {
  if (!name.ends_with(suffix)) return false;
  name.resize(name.size() - suffix.size());
  return true;
}

// Works like cut at the front of the name. Because an unmatched prefix changes nothing, calls can
// be chained: "waxed_exposed_copper" loses "waxed_" and then "exposed_".
bool cutPrefix(std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return false;
  name.erase(0, prefix.size());
  return true;
}

// ---- Names without a family.

const std::map<std::string, std::string>& singleNames() {
  // Keys are ids without "minecraft:". The names leave as they are written, without passing
  // through capitalised, so each has to start with its capital letter here. An entry takes
  // precedence over the composers, which allows exceptions to a family's rule. pottedName also
  // reads its plants from here, so changing a plant's name changes the potted one too. A key
  // entered twice raises no error: the map keeps a single entry for it.
  static const std::map<std::string, std::string> names{
      {"activator_rail", "Aktivierungsschiene"},
      {"allium", "Zierlauch"},
      {"azure_bluet", "Porzellansternchen"},
      {"blue_orchid", "Blaue Orchidee"},
      {"amethyst_block", "Amethystblock"},
      {"amethyst_cluster", "Amethysthaufen"},
      {"ancient_debris", "Antiker Schrott"},
      {"anvil", "Amboss"},
      {"attached_melon_stem", "Verbundener Melonenstiel"},
      {"attached_pumpkin_stem", "Verbundener Kürbisstiel"},
      {"azalea", "Azalee"},
      {"azalea_leaves", "Azaleenlaub"},
      {"bamboo", "Bambus"},
      {"bamboo_sapling", "Bambussprössling"},
      {"barrel", "Fass"},
      {"basalt", "Basalt"},
      {"beacon", "Leuchtfeuer"},
      {"bedrock", "Grundgestein"},
      {"bee_nest", "Bienennest"},
      {"beehive", "Bienenstock"},
      {"beetroots", "Rote Bete"},
      {"bell", "Glocke"},
      {"big_dripleaf", "Großes Tropfblatt"},
      {"big_dripleaf_stem", "Großer Tropfblattstiel"},
      {"blast_furnace", "Schmelzofen"},
      {"blue_ice", "Blaueis"},
      {"bone_block", "Knochenblock"},
      {"bookshelf", "Bücherregal"},
      {"brewing_stand", "Braustand"},
      {"bricks", "Ziegelsteine"},
      {"bubble_column", "Blasensäule"},
      {"budding_amethyst", "Amethystknospenblock"},
      {"bush", "Busch"},
      {"cactus", "Kaktus"},
      {"cactus_flower", "Kaktusblüte"},
      {"cake", "Kuchen"},
      {"calcite", "Calcit"},
      {"calibrated_sculk_sensor", "Kalibrierter Sculk-Sensor"},
      {"campfire", "Lagerfeuer"},
      {"candle", "Kerze"},
      {"candle_cake", "Kuchen mit Kerze"},
      {"carrots", "Karotten"},
      {"cartography_table", "Kartentisch"},
      {"carved_pumpkin", "Geschnitzter Kürbis"},
      {"cauldron", "Kessel"},
      {"cave_vines", "Höhlenranken"},
      {"cave_vines_plant", "Höhlenrankenpflanze"},
      {"chain_command_block", "Kettenbefehlsblock"},
      {"chest", "Truhe"},
      {"chipped_anvil", "Angeschlagener Amboss"},
      {"chiseled_bookshelf", "Gemeißeltes Bücherregal"},
      {"chiseled_deepslate", "Gemeißelter Tiefenschiefer"},
      {"chiseled_nether_bricks", "Gemeißelte Netherziegel"},
      {"chiseled_polished_blackstone", "Gemeißelter polierter Schwarzstein"},
      {"chiseled_quartz_block", "Gemeißelter Quarzblock"},
      {"chiseled_red_sandstone", "Gemeißelter roter Sandstein"},
      {"chiseled_resin_bricks", "Gemeißelte Harzziegel"},
      {"chiseled_sandstone", "Gemeißelter Sandstein"},
      {"chiseled_stone_bricks", "Gemeißelte Steinziegel"},
      {"chiseled_tuff", "Gemeißelter Tuffstein"},
      {"chiseled_tuff_bricks", "Gemeißelte Tuffsteinziegel"},
      {"chiseled_sulfur", "Gemeißelter Schwefel"},
      {"chiseled_cinnabar", "Gemeißelter Zinnober"},
      {"chorus_flower", "Chorusblüte"},
      {"chorus_plant", "Choruspflanze"},
      {"clay", "Ton"},
      {"closed_eyeblossom", "Geschlossene Augenblüte"},
      {"coal_block", "Kohleblock"},
      {"coal_ore", "Steinkohle"},
      {"coarse_dirt", "Grobe Erde"},
      {"cobweb", "Spinnennetz"},
      {"cocoa", "Kakaobohnen"},
      {"command_block", "Befehlsblock"},
      {"comparator", "Redstone-Komparator"},
      {"composter", "Komposter"},
      {"conduit", "Aquisator"},
      {"copper_ore", "Kupfererz"},
      {"copper_torch", "Kupferfackel"},
      {"copper_wall_torch", "Kupferwandfackel"},
      {"cornflower", "Kornblume"},
      {"cracked_deepslate_bricks", "Rissige Tiefenschieferziegel"},
      {"cracked_deepslate_tiles", "Rissige Tiefenschieferfliesen"},
      {"cracked_nether_bricks", "Rissige Netherziegel"},
      {"cracked_polished_blackstone_bricks", "Rissige polierte Schwarzsteinziegel"},
      {"cracked_stone_bricks", "Rissige Steinziegel"},
      {"crafter", "Werkzeugautomat"},
      {"crafting_table", "Werkbank"},
      {"creaking_heart", "Knarzherz"},
      {"creeper_head", "Creeper-Kopf"},
      {"creeper_wall_head", "Creeper-Wandkopf"},
      {"crying_obsidian", "Weinender Obsidian"},
      {"damaged_anvil", "Beschädigter Amboss"},
      {"dandelion", "Löwenzahn"},
      {"daylight_detector", "Tageslichtsensor"},
      {"dead_bush", "Toter Busch"},
      {"decorated_pot", "Verzierter Krug"},
      {"deepslate", "Tiefenschiefer"},
      {"deepslate_bricks", "Tiefenschieferziegel"},
      {"deepslate_coal_ore", "Tiefenschiefer-Steinkohle"},
      {"deepslate_copper_ore", "Tiefenschiefer-Kupfererz"},
      {"deepslate_diamond_ore", "Tiefenschiefer-Diamanterz"},
      {"deepslate_emerald_ore", "Tiefenschiefer-Smaragderz"},
      {"deepslate_gold_ore", "Tiefenschiefer-Golderz"},
      {"deepslate_iron_ore", "Tiefenschiefer-Eisenerz"},
      {"deepslate_lapis_ore", "Tiefenschiefer-Lapislazulierz"},
      {"deepslate_redstone_ore", "Tiefenschiefer-Redstone-Erz"},
      {"deepslate_tiles", "Tiefenschieferfliesen"},
      {"detector_rail", "Sensorschiene"},
      {"diamond_block", "Diamantblock"},
      {"diamond_ore", "Diamanterz"},
      {"dirt", "Erde"},
      {"dirt_path", "Trampelpfad"},
      {"dispenser", "Werfer"},
      {"dragon_egg", "Drachenei"},
      {"dragon_head", "Drachenkopf"},
      {"dragon_wall_head", "Drachenwandkopf"},
      {"dried_ghast", "Ausgetrockneter Ghast"},
      {"dried_kelp_block", "Getrockneter Seetangblock"},
      {"dripstone_block", "Tropfsteinblock"},
      {"dropper", "Spender"},
      {"emerald_block", "Smaragdblock"},
      {"emerald_ore", "Smaragderz"},
      {"enchanting_table", "Zaubertisch"},
      {"end_gateway", "Endtransitportal"},
      {"end_portal", "Endportal"},
      {"end_portal_frame", "Endportalrahmen"},
      {"end_rod", "Endstab"},
      {"end_stone", "Endstein"},
      {"end_stone_bricks", "Endsteinziegel"},
      {"ender_chest", "Endertruhe"},
      {"farmland", "Ackerboden"},
      {"fern", "Farn"},
      {"fire", "Feuer"},
      {"firefly_bush", "Glühwürmchenbusch"},
      {"fletching_table", "Bognertisch"},
      {"flower_pot", "Blumentopf"},
      {"flowering_azalea", "Blühende Azalee"},
      {"flowering_azalea_leaves", "Blühendes Azaleenlaub"},
      {"frogspawn", "Froschlaich"},
      {"frosted_ice", "Brüchiges Eis"},
      {"furnace", "Ofen"},
      {"gilded_blackstone", "Golddurchzogener Schwarzstein"},
      {"glass", "Glas"},
      {"glass_pane", "Glasscheibe"},
      {"glow_lichen", "Leuchtflechte"},
      {"glowstone", "Leuchtstein"},
      {"gold_block", "Goldblock"},
      {"gold_ore", "Golderz"},
      {"golden_dandelion", "Goldener Löwenzahn"},
      {"grass_block", "Grasblock"},
      {"gravel", "Kies"},
      {"grindstone", "Schleifstein"},
      {"hanging_roots", "Hängende Wurzeln"},
      {"hay_block", "Strohballen"},
      {"heavy_core", "Schwerer Kern"},
      {"heavy_weighted_pressure_plate", "Wägeplatte (schwer)"},
      {"honey_block", "Honigblock"},
      {"honeycomb_block", "Honigwabenblock"},
      {"hopper", "Trichter"},
      {"ice", "Eis"},
      {"iron_bars", "Eisengitter"},
      {"iron_block", "Eisenblock"},
      {"iron_chain", "Eisenkette"},
      {"iron_door", "Eisentür"},
      {"iron_ore", "Eisenerz"},
      {"iron_trapdoor", "Eisenfalltür"},
      {"jack_o_lantern", "Kürbislaterne"},
      {"jigsaw", "Verbundblock"},
      {"jukebox", "Plattenspieler"},
      {"kelp", "Seetang"},
      {"kelp_plant", "Seetangpflanze"},
      {"ladder", "Leiter"},
      {"lantern", "Laterne"},
      {"lapis_block", "Lapislazuliblock"},
      {"lapis_ore", "Lapislazulierz"},
      {"large_amethyst_bud", "Große Amethystknospe"},
      {"large_fern", "Großer Farn"},
      {"lava", "Lava"},
      {"lava_cauldron", "Lavakessel"},
      {"leaf_litter", "Laubstreu"},
      {"lectern", "Lesepult"},
      {"lever", "Hebel"},
      {"light_weighted_pressure_plate", "Wägeplatte (leicht)"},
      {"lightning_rod", "Blitzableiter"},
      {"lilac", "Flieder"},
      {"lily_of_the_valley", "Maiglöckchen"},
      {"lily_pad", "Seerosenblatt"},
      {"lodestone", "Leitstein"},
      {"loom", "Webstuhl"},
      {"magma_block", "Magmablock"},
      {"mangrove_propagule", "Mangrovenkeimling"},
      {"mangrove_roots", "Mangrovenwurzeln"},
      {"medium_amethyst_bud", "Mittlere Amethystknospe"},
      {"melon", "Melone"},
      {"melon_stem", "Melonenstiel"},
      {"moss_block", "Moosblock"},
      {"moss_carpet", "Moosteppich"},
      {"mossy_cobblestone", "Bemooster Bruchstein"},
      {"mossy_stone_bricks", "Bemooste Steinziegel"},
      {"mud", "Schlamm"},
      {"mud_bricks", "Lehmziegel"},
      {"muddy_mangrove_roots", "Schlammige Mangrovenwurzeln"},
      {"mushroom_stem", "Pilzstiel"},
      {"mycelium", "Myzel"},
      {"nether_brick_fence", "Netherziegelzaun"},
      {"nether_bricks", "Netherziegel"},
      {"nether_gold_ore", "Nethergolderz"},
      {"nether_portal", "Netherportal"},
      {"nether_quartz_ore", "Netherquarzerz"},
      {"nether_sprouts", "Nethersprossen"},
      {"nether_wart", "Netherwarze"},
      {"nether_wart_block", "Netherwarzenblock"},
      {"netherite_block", "Netheritblock"},
      {"netherrack", "Netherrack"},
      {"note_block", "Notenblock"},
      {"observer", "Beobachter"},
      {"obsidian", "Obsidian"},
      {"ochre_froglight", "Ockerfarbenes Froschlicht"},
      {"open_eyeblossom", "Offene Augenblüte"},
      {"orange_poplar_leaves", "Oranges Pappellaub"},
      {"oxeye_daisy", "Margerite"},
      {"packed_ice", "Packeis"},
      {"packed_mud", "Festgetretener Schlamm"},
      {"pale_hanging_moss", "Blasses hängendes Moos"},
      {"pale_moss_block", "Blasser Moosblock"},
      {"pale_moss_carpet", "Blasser Moosteppich"},
      {"pearlescent_froglight", "Perlmuttfarbenes Froschlicht"},
      {"peony", "Pfingstrose"},
      {"piglin_head", "Piglinkopf"},
      {"piglin_wall_head", "Piglinwandkopf"},
      {"pink_petals", "Rosa Blütenblätter"},
      {"piston", "Kolben"},
      {"piston_head", "Kolbenkopf"},
      {"pitcher_crop", "Kannenpflanzenkeim"},
      {"pitcher_plant", "Kannenpflanze"},
      {"player_head", "Spielerkopf"},
      {"player_wall_head", "Spielerwandkopf"},
      {"podzol", "Podsol"},
      {"pointed_dripstone", "Spitzer Tropfstein"},
      {"polished_basalt", "Polierter Basalt"},
      {"poppy", "Mohn"},
      {"potatoes", "Kartoffeln"},
      {"potent_sulfur", "Potenter Schwefel"},
      {"powder_snow", "Pulverschnee"},
      {"powder_snow_cauldron", "Pulverschneekessel"},
      {"powered_rail", "Antriebsschiene"},
      {"prismarine_bricks", "Prismarinziegel"},
      {"pumpkin", "Kürbis"},
      {"pumpkin_stem", "Kürbisstiel"},
      {"purpur_block", "Purpurblock"},
      {"purpur_pillar", "Purpursäule"},
      {"quartz_block", "Quarzblock"},
      {"quartz_bricks", "Quarzziegel"},
      {"quartz_pillar", "Quarzsäule"},
      {"rail", "Schiene"},
      {"raw_copper_block", "Rohkupferblock"},
      {"raw_gold_block", "Rohgoldblock"},
      {"raw_iron_block", "Roheisenblock"},
      {"red_mushroom", "Roter Pilz"},
      {"red_mushroom_block", "Roter Pilzblock"},
      {"red_nether_bricks", "Rote Netherziegel"},
      {"red_poplar_leaves", "Rotes Pappellaub"},
      {"red_sand", "Roter Sand"},
      {"red_sandstone", "Roter Sandstein"},
      {"red_shrub", "Roter Strauch"},
      {"redstone_block", "Redstone-Block"},
      {"redstone_lamp", "Redstone-Lampe"},
      {"redstone_ore", "Redstone-Erz"},
      {"redstone_torch", "Redstone-Fackel"},
      {"redstone_wall_torch", "Redstone-Wandfackel"},
      {"redstone_wire", "Redstone-Leitung"},
      {"reinforced_deepslate", "Verstärkter Tiefenschiefer"},
      {"repeater", "Redstone-Verstärker"},
      {"repeating_command_block", "Wiederholungsbefehlsblock"},
      {"resin_block", "Harzblock"},
      {"resin_bricks", "Harzziegel"},
      {"resin_clump", "Harzklumpen"},
      {"respawn_anchor", "Seelenanker"},
      {"rooted_dirt", "Wurzelerde"},
      {"rose_bush", "Rosenstrauch"},
      {"sand", "Sand"},
      {"sandstone", "Sandstein"},
      {"scaffolding", "Gerüst"},
      {"sculk", "Sculk"},
      {"sculk_catalyst", "Sculk-Katalysator"},
      {"sculk_sensor", "Sculk-Sensor"},
      {"sculk_shrieker", "Sculk-Kreischer"},
      {"sculk_vein", "Sculk-Ader"},
      {"sea_lantern", "Seelaterne"},
      {"sea_pickle", "Meeresgurke"},
      {"seagrass", "Seegras"},
      {"shelf_mushroom", "Baumpilz"},
      {"short_dry_grass", "Kurzes trockenes Gras"},
      {"short_grass", "Kurzes Gras"},
      {"shroomlight", "Pilzlicht"},
      {"skeleton_skull", "Skelettschädel"},
      {"skeleton_wall_skull", "Skelettwandschädel"},
      {"slime_block", "Schleimblock"},
      {"small_amethyst_bud", "Kleine Amethystknospe"},
      {"small_dripleaf", "Kleines Tropfblatt"},
      {"smithing_table", "Schmiedetisch"},
      {"smoker", "Räucherofen"},
      {"smooth_basalt", "Glatter Basalt"},
      {"smooth_quartz", "Glatter Quarzblock"},
      {"smooth_red_sandstone", "Glatter roter Sandstein"},
      {"smooth_sandstone", "Glatter Sandstein"},
      {"smooth_stone", "Glatter Stein"},
      {"sniffer_egg", "Schnüffler-Ei"},
      {"snow", "Schnee"},
      {"snow_block", "Schneeblock"},
      {"soul_campfire", "Seelenlagerfeuer"},
      {"soul_fire", "Seelenfeuer"},
      {"soul_lantern", "Seelenlaterne"},
      {"soul_sand", "Seelensand"},
      {"soul_soil", "Seelenerde"},
      {"soul_torch", "Seelenfackel"},
      {"soul_wall_torch", "Seelenwandfackel"},
      {"spawner", "Spawner"},
      {"sponge", "Schwamm"},
      {"spore_blossom", "Sporenblüte"},
      {"sticky_piston", "Klebriger Kolben"},
      {"stone", "Stein"},
      {"stone_bricks", "Steinziegel"},
      {"stone_button", "Steinknopf"},
      {"stone_pressure_plate", "Steindruckplatte"},
      {"stonecutter", "Steinsäge"},
      {"straw_bed", "Strohbett"},
      {"structure_block", "Konstruktionsblock"},
      {"sugar_cane", "Zuckerrohr"},
      {"sulfur", "Schwefel"},
      {"sulfur_spike", "Schwefelspitze"},
      {"sunflower", "Sonnenblume"},
      {"suspicious_gravel", "Seltsamer Kies"},
      {"suspicious_sand", "Seltsamer Sand"},
      {"sweet_berry_bush", "Süßbeerenstrauch"},
      {"tall_dry_grass", "Hohes trockenes Gras"},
      {"tall_grass", "Hohes Gras"},
      {"tall_seagrass", "Hohes Seegras"},
      {"target", "Zielblock"},
      {"terracotta", "Keramik"},
      {"test_block", "Testblock"},
      {"test_instance_block", "Testinstanzblock"},
      {"tinted_glass", "Getöntes Glas"},
      {"tnt", "TNT"},
      {"torch", "Fackel"},
      {"torchflower", "Fackellilie"},
      {"torchflower_crop", "Fackellilienkeim"},
      {"trapped_chest", "Redstone-Truhe"},
      {"trial_spawner", "Prüfungsspawner"},
      {"tripwire", "Stolperdraht"},
      {"tripwire_hook", "Haken"},
      {"tuff", "Tuffstein"},
      {"tuff_bricks", "Tuffsteinziegel"},
      {"turtle_egg", "Schildkrötenei"},
      {"twisting_vines", "Zwirbelranken"},
      {"twisting_vines_plant", "Zwirbelrankenpflanze"},
      {"vault", "Tresor"},
      {"verdant_froglight", "Grünliches Froschlicht"},
      {"vine", "Ranken"},
      {"wall_torch", "Wandfackel"},
      {"warped_wart_block", "Wirrwarzenblock"},
      {"water", "Wasser"},
      {"water_cauldron", "Wasserkessel"},
      {"weeping_vines", "Trauerranken"},
      {"weeping_vines_plant", "Trauerrankenpflanze"},
      {"wet_sponge", "Nasser Schwamm"},
      {"wheat", "Weizen"},
      {"wildflowers", "Wildblumen"},
      {"wither_rose", "Wither-Rose"},
      {"wither_skeleton_skull", "Witherskelettschädel"},
      {"wither_skeleton_wall_skull", "Witherskelettwandschädel"},
      {"yellow_poplar_leaves", "Gelbes Pappellaub"},
      {"zombie_head", "Zombiekopf"},
      {"zombie_wall_head", "Zombiewandkopf"},
      {"bamboo_block", "Bambusblock"},
      {"stripped_bamboo_block", "Geschälter Bambusblock"},
      {"bamboo_mosaic", "Bambusmosaik"},
      {"bamboo_planks", "Bambusbretter"},
      {"crimson_nylium", "Karmesin-Nezel"},
      {"warped_nylium", "Wirr-Nezel"},
      {"crimson_fungus", "Karmesinpilz"},
      {"warped_fungus", "Wirrpilz"},
      {"crimson_roots", "Karmesinwurzeln"},
      {"warped_roots", "Wirrwurzeln"},
      {"brown_mushroom", "Brauner Pilz"},
      {"brown_mushroom_block", "Brauner Pilzblock"},
      {"prismarine", "Prismarin"},
      {"dark_prismarine", "Dunkler Prismarin"},
      {"cobblestone", "Bruchstein"},
      {"cobbled_deepslate", "Bruchtiefenschiefer"},
      {"blackstone", "Schwarzstein"},
      {"polished_blackstone", "Polierter Schwarzstein"},
      {"polished_blackstone_bricks", "Polierte Schwarzsteinziegel"},
      {"polished_blackstone_button", "Polierter Schwarzsteinknopf"},
      {"polished_blackstone_pressure_plate", "Polierte Schwarzsteindruckplatte"},
      {"polished_deepslate", "Polierter Tiefenschiefer"},
      {"polished_tuff", "Polierter Tuffstein"},
      {"andesite", "Andesit"},
      {"polished_andesite", "Polierter Andesit"},
      {"diorite", "Diorit"},
      {"polished_diorite", "Polierter Diorit"},
      {"granite", "Granit"},
      {"polished_granite", "Polierter Granit"},
      {"cut_sandstone", "Geschnittener Sandstein"},
      {"cut_red_sandstone", "Geschnittener roter Sandstein"},
      {"polished_sulfur", "Polierter Schwefel"},
      {"sulfur_bricks", "Schwefelziegel"},
      {"cinnabar", "Zinnober"},
      {"polished_cinnabar", "Polierter Zinnober"},
      {"cinnabar_bricks", "Zinnoberziegel"},
      {"shulker_box", "Shulker-Kiste"},
      {"infested_stone", "Befallener Stein"},
      {"infested_cobblestone", "Befallener Bruchstein"},
      {"infested_stone_bricks", "Befallene Steinziegel"},
      {"infested_mossy_stone_bricks", "Befallene bemooste Steinziegel"},
      {"infested_cracked_stone_bricks", "Befallene rissige Steinziegel"},
      {"infested_chiseled_stone_bricks", "Befallene gemeißelte Steinziegel"},
      {"infested_deepslate", "Befallener Tiefenschiefer"},
  };
  return names;
}

// ---- Slabs, stairs and walls of the stone sets: the adjectives of the (feminine) shape and the
// stem the shape word joins: "Polierte Granitstufe", "Bruchsteinmauer".

struct ShapeStem {
  // Already in the feminine form and ready to begin a name, as in "Glatte rote"; empty when the
  // stone has no adjective.
  std::string adjectives;
  // Joined to the shape word with neither space nor linking letter, so it has to be the form used
  // in compounds: "Bruchstein" and "mauer" give "Bruchsteinmauer".
  std::string stem;
};

const std::map<std::string, ShapeStem>& shapeStems() {
  // Keys are what is left of an id once the shape suffix is cut off, hence the singular
  // "stone_brick" from "stone_brick_slab", while the full block is "stone_bricks" in singleNames.
  // One entry serves slab, stairs and wall alike.
  static const std::map<std::string, ShapeStem> stems{
      {"stone", {"", "Stein"}},
      {"smooth_stone", {"Glatte", "Stein"}},
      {"cobblestone", {"", "Bruchstein"}},
      {"mossy_cobblestone", {"Bemooste", "Bruchstein"}},
      {"stone_brick", {"", "Steinziegel"}},
      {"mossy_stone_brick", {"Bemooste", "Steinziegel"}},
      {"granite", {"", "Granit"}},
      {"polished_granite", {"Polierte", "Granit"}},
      {"diorite", {"", "Diorit"}},
      {"polished_diorite", {"Polierte", "Diorit"}},
      {"andesite", {"", "Andesit"}},
      {"polished_andesite", {"Polierte", "Andesit"}},
      {"sandstone", {"", "Sandstein"}},
      {"smooth_sandstone", {"Glatte", "Sandstein"}},
      {"cut_sandstone", {"Geschnittene", "Sandstein"}},
      {"red_sandstone", {"Rote", "Sandstein"}},
      {"smooth_red_sandstone", {"Glatte rote", "Sandstein"}},
      {"cut_red_sandstone", {"Geschnittene rote", "Sandstein"}},
      {"brick", {"", "Ziegel"}},
      {"mud_brick", {"", "Lehmziegel"}},
      {"resin_brick", {"", "Harzziegel"}},
      {"nether_brick", {"", "Netherziegel"}},
      {"red_nether_brick", {"Rote", "Netherziegel"}},
      {"end_stone_brick", {"", "Endsteinziegel"}},
      {"quartz", {"", "Quarz"}},
      {"smooth_quartz", {"Glatte", "Quarz"}},
      {"purpur", {"", "Purpur"}},
      {"prismarine", {"", "Prismarin"}},
      {"prismarine_brick", {"", "Prismarinziegel"}},
      {"dark_prismarine", {"Dunkle", "Prismarin"}},
      {"petrified_oak", {"Versteinerte", "Eichenholz"}},
      {"cobbled_deepslate", {"", "Bruchtiefenschiefer"}},
      {"polished_deepslate", {"Polierte", "Tiefenschiefer"}},
      {"deepslate_brick", {"", "Tiefenschieferziegel"}},
      {"deepslate_tile", {"", "Tiefenschieferfliesen"}},
      {"blackstone", {"", "Schwarzstein"}},
      {"polished_blackstone", {"Polierte", "Schwarzstein"}},
      {"polished_blackstone_brick", {"Polierte", "Schwarzsteinziegel"}},
      {"tuff", {"", "Tuffstein"}},
      {"polished_tuff", {"Polierte", "Tuffstein"}},
      {"tuff_brick", {"", "Tuffsteinziegel"}},
      {"sulfur", {"", "Schwefel"}},
      {"polished_sulfur", {"Polierte", "Schwefel"}},
      {"sulfur_brick", {"", "Schwefelziegel"}},
      {"cinnabar", {"", "Zinnober"}},
      {"polished_cinnabar", {"Polierte", "Zinnober"}},
      {"cinnabar_brick", {"", "Zinnoberziegel"}},
      {"bamboo_mosaic", {"", "Bambusmosaik"}},
  };
  return stems;
}

// Cuts the shape suffix and looks up the rest. "polished_granite_slab" leaves "polished_granite",
// whose entry is "Polierte" and "Granit"; with "stufe" that makes "Polierte Granitstufe". Wooden
// shapes come through here as well: "oak_slab" leaves "oak", which has no entry, so the result is
// empty and woodName gets its turn.
std::optional<std::string> shapedStoneName(const std::string& id) {
  std::string name = id;
  // All three shape words are feminine, which is why shapeStems can store its adjectives with a
  // fixed ending. A masculine or neuter shape would need the gender handled as in copperName.
  for (const auto& [suffix, word] : std::vector<std::pair<std::string, std::string>>{
           {"_slab", "stufe"}, {"_stairs", "treppe"}, {"_wall", "mauer"}}) {
    std::string base = name;
    if (!cut(base, suffix)) continue;
    const auto found = shapeStems().find(base);
    // No need to try the other suffixes: a name ends in just one of the three.
    if (found == shapeStems().end()) return std::nullopt;
    const std::string noun = found->second.stem + word;
    // The separate case for no adjective keeps a space from ending up at the front of the name.
    return found->second.adjectives.empty() ? noun : found->second.adjectives + " " + noun;
  }
  return std::nullopt;
}

// ---- Woods.

struct Wood {
  // The stem in front of "holz" or, for the woods flagged below, directly in front of the shape
  // word.
  std::string prefix;      // "Eichen"
  // Differs from prefix for jungle alone: its planks are "Tropenholzbretter", its log is
  // "Tropenbaumstamm".
  std::string treePrefix;  // the prefix of log, leaves and sapling ("Tropenbaum" for jungle)
  // Bamboo sets this flag too. Its effect in woodName is that shape words join the bare prefix:
  // "Bambusstufe" and "Karmesinzauntor" beside "Eichenholzstufe".
  bool nether = false;     // crimson and warped: stems and hyphae, no "holz"
};

const std::map<std::string, Wood>& woods() {
  // Keys are matched as a prefix followed by an underscore. No key begins another one in that
  // sense, so the map's alphabetical order has no influence: "dark_oak_log" does not start with
  // "oak_".
  static const std::map<std::string, Wood> list{
      {"oak", {"Eichen", "Eichen"}},
      {"spruce", {"Fichten", "Fichten"}},
      {"birch", {"Birken", "Birken"}},
      {"jungle", {"Tropen", "Tropenbaum"}},
      {"acacia", {"Akazien", "Akazien"}},
      {"dark_oak", {"Schwarzeichen", "Schwarzeichen"}},
      {"mangrove", {"Mangroven", "Mangroven"}},
      {"cherry", {"Kirsch", "Kirsch"}},
      {"pale_oak", {"Blasseichen", "Blasseichen"}},
      {"poplar", {"Pappel", "Pappel"}},
      {"bamboo", {"Bambus", "Bambus", true}},
      {"crimson", {"Karmesin", "Karmesin", true}},
      {"warped", {"Wirr", "Wirr", true}},
  };
  return list;
}

// Takes the id apart from the front: an optional "stripped_", then the wood, then the part that
// says what is made of it. "jungle_log" gives the part "log" and "Tropenbaumstamm";
// "stripped_dark_oak_wood" gives the part "wood" and "Entrindetes Schwarzeichenholz".
std::optional<std::string> woodName(const std::string& id) {
  std::string name = id;
  bool stripped = cutPrefix(name, "stripped_");
  for (const auto& [key, wood] : woods()) {
    // A fresh copy for each wood, as cutPrefix shortens the string it matches.
    std::string part = name;
    if (!cutPrefix(part, key + "_")) continue;
    // The word that shapes and planks are built on: "Eichenholz" for oak, but "Karmesin" for
    // crimson.
    const std::string material = wood.nether ? wood.prefix : wood.prefix + "holz";
    static const std::map<std::string, std::string> shapes{
        {"slab", "stufe"},
        {"stairs", "treppe"},
        {"fence", "zaun"},
        {"fence_gate", "zauntor"},
        {"door", "tür"},
        {"trapdoor", "falltür"},
        {"pressure_plate", "druckplatte"},
        {"button", "knopf"},
        {"sign", "schild"},
        {"wall_sign", "wandschild"},
        {"hanging_sign", "hängeschild"},
        {"wall_hanging_sign", "wandhängeschild"},
        {"shelf", "regal"},
    };
    if (!stripped) {
      // The whole remaining part has to equal a key, so "wall_hanging_sign" cannot be mistaken for
      // "hanging_sign" or "sign", and the shapes need no particular order.
      if (const auto shape = shapes.find(part); shape != shapes.end()) {
        return material + shape->second;
      }
      if (part == "planks") return wood.nether ? wood.prefix + "bretter" : material + "bretter";
      // What grows on the tree takes treePrefix, what is worked from its wood takes material.
      // Swapping them would go unnoticed for most woods and show up with jungle.
      if (part == "log") return wood.treePrefix + "stamm";
      if (part == "wood") return material;
      if (part == "leaves") return wood.treePrefix + "laub";
      if (part == "sapling") return wood.treePrefix + "setzling";
      // These two take the bare prefix without asking for the nether flag; the id alone decides.
      if (part == "stem") return wood.prefix + "stiel";
      if (part == "hyphae") return wood.prefix + "hyphen";
      // The wood was recognised but the part was not. No other key can match the same name, so the
      // loop runs out and the result is empty.
      continue;
    }
    // Stripped blocks exist here for these four parts alone; a name such as "stripped_oak_planks"
    // gets no result. The endings are written out because each noun is fixed: masculine for
    // "stamm" and "stiel", neuter for "holz", plural for "hyphen".
    if (part == "log") return "Entrindeter " + wood.treePrefix + "stamm";
    if (part == "wood") return "Entrindetes " + material;
    if (part == "stem") return "Geschälter " + wood.prefix + "stiel";
    if (part == "hyphae") return "Geschälte " + wood.prefix + "hyphen";
  }
  return std::nullopt;
}

// ---- Dye colours.

struct Dye {
  // Lower case because the colour can stand inside a name, as in "Kuchen mit weißer Kerze";
  // dyedName raises the first letter where the colour comes first.
  std::string stem;  // the adjective's stem, lower case
  // False for colours that keep one form before every noun: "Magenta Glas", "Rosa Wolle".
  bool declines = true;
};

const std::map<std::string, Dye>& dyes() {
  // Looked up by the complete colour, so "light_blue" finds "hellblau" and is not taken for
  // "blue".
  static const std::map<std::string, Dye> list{
      {"white", {"weiß"}},          {"orange", {"orange"}},  {"magenta", {"magenta", false}},
      {"light_blue", {"hellblau"}}, {"yellow", {"gelb"}},    {"lime", {"hellgrün"}},
      {"pink", {"rosa", false}},    {"gray", {"grau"}},      {"light_gray", {"hellgrau"}},
      {"cyan", {"türkis"}},         {"purple", {"violett"}}, {"blue", {"blau"}},
      {"brown", {"braun"}},         {"green", {"grün"}},     {"red", {"rot"}},
      {"black", {"schwarz"}}};
  return list;
}

// A noun with its gender, found by a part of the block name.
struct GenderedNoun {
  // Compared in two ways: dyedName treats it as a suffix and includes the leading underscore,
  // copperName needs it to equal the whole remaining name.
  std::string key;
  // May bring its own adjective in lower case, as in "glasierte Keramik" or "geschnittene
  // Kupferstufe". That adjective is already declined, so it has to agree with gender by hand.
  std::string noun;
  // Belongs to the noun and sets the ending of the words put in front of it, not of those inside
  // noun.
  Gender gender;
};

// Splits the name into colour and thing. "light_blue_concrete" ends in "_concrete" and leaves
// "light_blue"; the stem "hellblau" with the masculine ending of "Beton" gives "Hellblauer Beton".
std::optional<std::string> dyedName(const std::string& name) {
  // Keyed by the suffix after the colour.
  static const std::vector<GenderedNoun> things{
      {"_wool", "Wolle", Gender::feminine},
      {"_carpet", "Teppich", Gender::masculine},
      {"_concrete_powder", "Trockenbeton", Gender::masculine},
      {"_concrete", "Beton", Gender::masculine},
      {"_glazed_terracotta", "glasierte Keramik", Gender::feminine},
      {"_terracotta", "Keramik", Gender::feminine},
      {"_stained_glass_pane", "Glasscheibe", Gender::feminine},
      {"_stained_glass", "Glas", Gender::neuter},
      {"_wall_banner", "Wandbanner", Gender::neuter},
      {"_banner", "Banner", Gender::neuter},
      {"_bed", "Bett", Gender::neuter},
      {"_candle_cake", "", Gender::feminine},
      {"_candle", "Kerze", Gender::feminine},
      {"_shulker_box", "Shulker-Kiste", Gender::feminine},
      {"_tulip", "Tulpe", Gender::feminine},
  };
  // The first matching suffix decides, so a longer suffix has to stand before one it ends in.
  // "black_glazed_terracotta" also ends in "_terracotta"; were that tried first, "black_glazed"
  // would be left, which is no colour, and the block would have no name. "_wall_banner" precedes
  // "_banner" for the same reason.
  for (const GenderedNoun& thing : things) {
    std::string colour = name;
    if (!cut(colour, thing.key)) continue;
    const auto dye = dyes().find(colour);
    // A familiar suffix without a colour before it is not an error at this point, since another
    // composer may still know the name: "potted_red_tulip" leaves "potted_red" here and is named
    // by pottedName.
    if (dye == dyes().end()) return std::nullopt;
    // The one thing whose colour is not the first word. The whole phrase is built here, so the
    // noun and gender of its table row are not read.
    if (thing.key == "_candle_cake") {
      // A dative: "Kuchen mit weißer Kerze".
      return "Kuchen mit " + (dye->second.declines ? dye->second.stem + "er" : dye->second.stem) +
             " Kerze";
    }
    const std::string adjective =
        dye->second.declines ? declined(dye->second.stem, thing.gender) : dye->second.stem;
    // Capitalises the adjective alone, so a noun text that starts in lower case stays so:
    // "Schwarze glasierte Keramik".
    return capitalised(adjective) + " " + thing.noun;
  }
  return std::nullopt;
}

// ---- Copper: waxed, then the stage, then the thing.

std::optional<std::string> copperName(const std::string& id) {
  // Peels the id from the front and rebuilds it in the same order.
  // "waxed_weathered_cut_copper_stairs" loses "waxed_" and "weathered_" and leaves
  // "cut_copper_stairs", which is feminine, so the result is "Gewachste verwitterte geschnittene
  // Kupfertreppe".
  std::string name = id;
  // Has to come before the stage: the stage prefixes are tested at the start of the name, where
  // "waxed_" would hide them.
  const bool waxed = cutPrefix(name, "waxed_");
  std::string stage;
  // Holds stems without an ending, as the gender is not known until the thing has been found. The
  // stage stays empty for copper that has not weathered.
  for (const auto& [prefix, word] : std::vector<std::pair<std::string, std::string>>{
           {"exposed_", "angelaufen"}, {"weathered_", "verwittert"}, {"oxidized_", "oxidiert"}}) {
    if (cutPrefix(name, prefix)) stage = word;
  }
  // Keyed by the name after the waxing and the stage.
  static const std::vector<GenderedNoun> things{
      {"copper", "Kupferblock", Gender::masculine},
      {"copper_block", "Kupferblock", Gender::masculine},
      {"cut_copper", "geschnittener Kupfer", Gender::masculine},
      {"cut_copper_slab", "geschnittene Kupferstufe", Gender::feminine},
      {"cut_copper_stairs", "geschnittene Kupfertreppe", Gender::feminine},
      {"chiseled_copper", "gemeißelter Kupfer", Gender::masculine},
      {"copper_grate", "Kupferrost", Gender::masculine},
      {"copper_bulb", "Kupferleuchte", Gender::feminine},
      {"copper_door", "Kupfertür", Gender::feminine},
      {"copper_trapdoor", "Kupferfalltür", Gender::feminine},
      {"copper_bars", "Kupfergitter", Gender::neuter},
      {"copper_chain", "Kupferkette", Gender::feminine},
      {"copper_lantern", "Kupferlaterne", Gender::feminine},
      {"copper_chest", "Kupfertruhe", Gender::feminine},
      {"copper_golem_statue", "Kupfergolemstatue", Gender::feminine},
      {"lightning_rod", "Blitzableiter", Gender::masculine},
  };
  for (const GenderedNoun& thing : things) {
    // An exact comparison, so the rows can stand in any order, even though "cut_copper" begins
    // "cut_copper_slab".
    if (thing.key != name) continue;
    // These two keys are meant for names with a prefix: "exposed_copper" becomes "Angelaufener
    // Kupferblock", while a bare "copper" gets no name. The bare "lightning_rod" is found in
    // singleNames before this function is asked.
    if (!waxed && stage.empty() && (name == "copper" || name == "lightning_rod"))
      return std::nullopt;
    // The reverse case: with a stage the block is called "exposed_copper", not
    // "exposed_copper_block", so the longer form is refused. "waxed_copper_block" has no stage and
    // passes.
    if (name == "copper_block" && !stage.empty()) return std::nullopt;
    std::string words;
    // Each word in front takes the same ending from the thing's gender: "Gewachster angelaufener
    // Kupferblock", "Gewachste angelaufene Kupfertür".
    if (waxed) words += declined("gewachst", thing.gender) + " ";
    if (!stage.empty()) words += declined(stage, thing.gender) + " ";
    words += thing.noun;
    // Done on the finished text because any of the three parts can come first; without wax or
    // stage, "cut_copper" starts with the noun's own adjective and becomes "Geschnittener Kupfer".
    return capitalised(words);
  }
  return std::nullopt;
}

// ---- Corals.

std::optional<std::string> coralName(const std::string& id) {
  // Reads the name as an optional "dead_", the kind, and the form. "dead_brain_coral_block" gives
  // "Hirn" and "korallenblock", and with the masculine ending "Abgestorbener Hirnkorallenblock".
  std::string name = id;
  const bool dead = cutPrefix(name, "dead_");
  static const std::map<std::string, std::string> kinds{{"tube", "Orgel"},
                                                        {"brain", "Hirn"},
                                                        {"bubble", "Blasen"},
                                                        {"fire", "Feuer"},
                                                        {"horn", "Geweih"}};
  for (const auto& [key, prefix] : kinds) {
    std::string part = name;
    if (!cutPrefix(part, key + "_")) continue;
    std::string noun;
    // Right for the block and both fans; the plain coral is the one feminine form and changes it
    // below.
    Gender gender = Gender::masculine;
    if (part == "coral") {
      noun = prefix + "koralle";
      gender = Gender::feminine;
    } else if (part == "coral_block") {
      noun = prefix + "korallenblock";
    } else if (part == "coral_fan") {
      noun = prefix + "korallenfächer";
    } else if (part == "coral_wall_fan") {
      noun = prefix + "korallenwandfächer";
    } else {
      // The kind fits but the rest is no coral form. Kinds such as "fire" are common words, so a
      // name beginning with one need not be a coral.
      return std::nullopt;
    }
    // The gender matters for dead corals alone, as a living one is just the noun. "Abgestorben" is
    // written with its capital because it opens the name.
    return dead ? declined("Abgestorben", gender) + " " + noun : noun;
  }
  return std::nullopt;
}

// ---- Potted plants: "Eingetopfter Löwenzahn", "Eingetopfte rote Tulpe".

std::optional<std::string> pottedName(const std::string& id) {
  // Finds the plant's own German name and puts the declined "Eingetopft" before it.
  // "potted_red_tulip" leaves "red_tulip", which dyedName calls "Rote Tulpe"; feminine and
  // lowered, that gives "Eingetopfte rote Tulpe".
  std::string name = id;
  if (!cutPrefix(name, "potted_")) return std::nullopt;
  static const std::map<std::string, Gender> genders{
      {"dandelion", Gender::masculine},
      {"golden_dandelion", Gender::masculine},
      {"poppy", Gender::masculine},
      {"blue_orchid", Gender::feminine},
      {"allium", Gender::masculine},
      {"azure_bluet", Gender::neuter},
      {"red_tulip", Gender::feminine},
      {"orange_tulip", Gender::feminine},
      {"white_tulip", Gender::feminine},
      {"pink_tulip", Gender::feminine},
      {"oxeye_daisy", Gender::feminine},
      {"cornflower", Gender::feminine},
      {"lily_of_the_valley", Gender::neuter},
      {"wither_rose", Gender::feminine},
      {"torchflower", Gender::feminine},
      {"red_mushroom", Gender::masculine},
      {"brown_mushroom", Gender::masculine},
      {"fern", Gender::masculine},
      {"dead_bush", Gender::masculine},
      {"cactus", Gender::masculine},
      {"bamboo", Gender::masculine},
      {"crimson_fungus", Gender::masculine},
      {"warped_fungus", Gender::masculine},
      {"crimson_roots", Gender::plural},
      {"warped_roots", Gender::plural},
      {"azalea_bush", Gender::feminine},
      {"flowering_azalea_bush", Gender::feminine},
      {"open_eyeblossom", Gender::feminine},
      {"closed_eyeblossom", Gender::feminine},
      {"mangrove_propagule", Gender::masculine},
  };
  std::string plant;
  // The value saplings keep: "setzling" is masculine for every wood, so they need no row in the
  // table above.
  Gender gender = Gender::masculine;
  if (name.ends_with("_sapling")) {
    // Goes through the full lookup again, now without "potted_". An unknown sapling throws from
    // this inner call, so the message names the plant's id and not the potted one.
    plant = germanBlockName("minecraft:" + name);
  } else if (const auto found = genders.find(name); found != genders.end()) {
    // The gender is kept apart from the name, which is stored elsewhere. Giving a plant a German
    // name of another gender means changing its row here too, or "Eingetopft" gets the wrong
    // ending.
    gender = found->second;
    std::string plantID = name;
    // The potted azaleas carry a "_bush" that the plants' own ids lack. The gender is looked up
    // with it, the name without it.
    if (name == "azalea_bush") plantID = "azalea";
    if (name == "flowering_azalea_bush") plantID = "flowering_azalea";
    plant = germanBlockName("minecraft:" + plantID);
  } else {
    // A plant that is neither a sapling nor listed gets no potted name, even if the plant itself
    // has one; a new potted plant needs a row with its gender.
    return std::nullopt;
  }
  // A plant name that begins with an adjective carries it on in lower case.
  const bool adjectiveFirst = plant.find(' ') != std::string::npos;
  // A space in the plant's name is taken as the sign of a leading adjective, which holds for the
  // plants listed above. "Eichensetzling" has none and keeps its capital: "Eingetopfter
  // Eichensetzling". A new name of several words that opens with a noun would be lowered as well.
  return declined("Eingetopft", gender) + " " + (adjectiveFirst ? lowerFirst(plant) : plant);
}

std::optional<std::string> fromBlockName(const std::string& name) {
  // Asked before the composers so that an entry can overrule a family: woodName would make
  // "Bambussetzling" of "bamboo_sapling", but the table says "Bambussprössling".
  if (const auto found = singleNames().find(name); found != singleNames().end()) {
    return found->second;
  }
  using Composer = std::optional<std::string> (*)(const std::string&);
  // The first composer with an answer wins. They tell their names apart by prefixes, suffixes and
  // table lookups, and one that recognises a part but not the rest returns nothing instead of
  // guessing, which lets the next one try. A new family has to behave the same way to fit into
  // this list.
  for (Composer compose :
       {dyedName, copperName, coralName, shapedStoneName, woodName, pottedName}) {
    // Makes sure a composed name starts with a capital whichever composer built it; a name that
    // already does is unchanged.
    if (auto composed = compose(name)) return capitalised(*composed);
  }
  return std::nullopt;
}

}  // namespace

// The entry point for the rest of the program, and for pottedName above. An id without a German
// name ends in a GeneratorError that quotes it, so a block added without a name is noticed instead
// of appearing under its id.
std::string germanBlockName(const std::string& id) {
  if (!id.starts_with("minecraft:")) throw GeneratorError("no German name for " + id);
  // The prefix is ten characters long, hence substr(10). The test before it has to come first:
  // "stone" is shorter than that, and substr would throw its own out_of_range error. A bare
  // "minecraft:" leaves an empty name, which matches nothing and ends in the error below.
  const std::optional<std::string> name = fromBlockName(id.substr(10));
  if (!name) throw GeneratorError("no German name for " + id);
  return *name;
}

}  // namespace Tessaria::Resources
