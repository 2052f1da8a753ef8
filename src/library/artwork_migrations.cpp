/*
 * Works out which one-time re-renders a saved record still needs and remembers the finished ones.
 * Each migration is a text key; it is due while neither the user defaults nor the account's SQLite
 * store holds it. A caller makes one set of flags for an account, asks for the due keys, does the
 * work and then stores those same keys. Reading goes through a lazily opened read-only connection,
 * while each store of keys opens a writable one of its own.
 */
#include "library/artwork_migrations.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_set>

#include "library/debug_records.hpp"
#include "library/record_edits.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria {

std::vector<std::string> ArtworkMigrationKeys::present() const {
  std::vector<std::string> keys;
  // Pointers are used so that the loop copies no strings; the first star gives the optional, the
  // second its text.
  for (const auto* key : {&debugBlockKey, &chestKey, &polishedBlockKey, &contrastKey}) {
    if (*key) keys.push_back(**key);
  }
  return keys;
}

namespace ArtworkMigrations {

namespace {

constexpr std::string_view createTable = "CREATE TABLE IF NOT EXISTS flags (key TEXT PRIMARY KEY)";

// Full source names, built on the first lookup and shared by later ones. A debug record gets the
// common prefix in front of its block; the block tests are listed with their whole names.
const std::unordered_set<std::string>& polishedBlockRecords() {
  static const std::unordered_set<std::string> records = [] {
    // clang-format off
    static constexpr std::string_view blocks[] = {
      "basalt", "polished_basalt", "blackstone", "polished_blackstone", "dripstone_block",
      "pointed_dripstone", "azalea", "flowering_azalea", "bamboo", "potted_bamboo", "cobweb",
      "beehive", "melon_stem", "pumpkin_stem", "attached_melon_stem", "attached_pumpkin_stem",
      "creeper_head", "creeper_wall_head", "dragon_head", "dragon_wall_head", "piglin_head",
      "piglin_wall_head", "player_head", "player_wall_head", "skeleton_skull", "skeleton_wall_skull",
      "wither_skeleton_skull", "wither_skeleton_wall_skull", "zombie_head", "zombie_wall_head",
      "wheat", "carrots", "potatoes", "beetroots", "nether_wart", "cocoa", "pitcher_crop",
      "campfire", "brewing_stand", "lightning_rod", "exposed_lightning_rod",
      "weathered_lightning_rod", "oxidized_lightning_rod", "waxed_lightning_rod",
      "waxed_exposed_lightning_rod", "waxed_weathered_lightning_rod", "waxed_oxidized_lightning_rod",
      "dirt_path", "farmland", "dispenser", "dropper", "hopper", "rail", "powered_rail",
      "detector_rail", "activator_rail", "smooth_sandstone", "smooth_red_sandstone", "chorus_plant",
      "chorus_flower", "copper_golem_statue", "exposed_copper_golem_statue",
      "weathered_copper_golem_statue", "oxidized_copper_golem_statue", "waxed_copper_golem_statue",
      "waxed_exposed_copper_golem_statue", "waxed_weathered_copper_golem_statue",
      "waxed_oxidized_copper_golem_statue", "end_portal", "end_portal_frame", "end_gateway",
      "nether_portal", "big_dripleaf", "big_dripleaf_stem", "snow", "bush", "firefly_bush", "ladder",
      "item_frame", "glow_item_frame", "conduit", "crimson_fungus", "warped_fungus", "decorated_pot",
      "lectern", "dragon_egg", "turtle_egg", "sniffer_egg", "target", "dried_kelp_block", "end_rod",
      "frogspawn", "sand", "grindstone", "stonecutter", "glow_lichen", "leaf_litter", "resin_clump",
      "mangrove_propagule", "muddy_mangrove_roots", "pale_hanging_moss", "sea_pickle",
      "small_dripleaf", "spore_blossom", "sunflower", "tripwire_hook", "twisting_vines_plant",
      "vine", "weeping_vines_plant", "pink_petals", "wildflowers", "tripwire", "redstone_wire",
      "infested_stone", "infested_cobblestone", "infested_stone_bricks",
      "infested_mossy_stone_bricks", "infested_cracked_stone_bricks",
      "infested_chiseled_stone_bricks", "infested_deepslate", "podzol", "water", "lava",
    };
    // clang-format on
    std::unordered_set<std::string> set;
    for (std::string_view block : blocks)
      set.insert(std::string(DebugRecords::debugPrefix) + std::string(block));
    for (const char* test :
         {"block-test/ladder-all-four-facings", "block-test/item-frames-facings-and-items",
          "block-test/wire-connections-showcase", "block-test/fluid-water-and-lava-levels"}) {
      set.insert(test);
    }
    return set;
  }();
  return records;
}

// The record key of a migration, or none when it or its account-wide flag is done.
std::optional<std::string> dueKey(std::string_view prefix, int version, std::string_view ownerKey,
                                  const RecordID& id, Flags& flags) {
  // For version 3 and owner "user-43" the account-wide key is
  // "Tessaria.chest-render-migration.3.user-43", and the record's key adds a dot and the record
  // id. Raising the version changes both, which makes finished records due again.
  const std::string account =
      std::string(prefix) + std::to_string(version) + "." + std::string(ownerKey);
  const std::string record = account + "." + id.text();
  if (flags.isDone(account) || flags.isDone(record)) return std::nullopt;
  return record;
}

}  // namespace

// The match is exact: "block-debug-single/minecraft:lava" is found, the same name followed by
// properties in brackets is not.
bool isPolishedBlockRecord(std::string_view sourceFilename) {
  return polishedBlockRecords().contains(std::string(sourceFilename));
}

// Opens nothing yet. The defaults are borrowed and must outlive this object.
Flags::Flags(std::filesystem::path file, const UserDefaults* defaults)
    : file_(std::move(file)), defaults_(defaults) {}

Flags::~Flags() = default;

bool Flags::isDone(const std::string& key) {
  if (defaults_ != nullptr) {
    // Only a boolean true counts. A stored false or a value of another type falls through to the
    // store.
    if (const auto value = defaults_->value(key); value && value->is_boolean() && value->get<bool>()) {
      return true;
    }
  }
  if (!opened_) {
    // Set before the attempt, so a missing store is looked for once and not again for each key,
    // until a call of markDone clears it.
    opened_ = true;
    if (RecordEdits::plainFileExists(file_)) {
      // Read-only, so that asking about a flag never creates the store.
      reader_ = std::make_unique<SQLiteDatabase>(file_, SQLiteDatabase::Mode::readOnly,
                                                 RecordEdits::databaseOptions());
      SQLiteStatement table =
          reader_->prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'flags'");
      // Without its table the store counts as holding no flags; the query below could not be
      // prepared on it.
      if (!table.step()) reader_.reset();
    }
  }
  if (!reader_) return false;
  return reader_->prepare("SELECT 1 FROM flags WHERE key = ?1").bind(key).step();
}

void Flags::markDone(const std::vector<std::string>& keys) {
  // A record with nothing due must not create a store.
  if (keys.empty()) return;
  RecordEdits::plainFileExists(file_);
  SQLiteDatabase db(file_, SQLiteDatabase::Mode::readWrite, RecordEdits::databaseOptions());
  // Needed on the first write, when the file is new; it changes nothing later.
  db.execute(createTable);
  SQLiteTransaction transaction(db);
  // A key that is already stored is skipped instead of failing the whole transaction on the
  // primary key.
  SQLiteStatement insert = db.prepare("INSERT OR IGNORE INTO flags(key) VALUES (?1)");
  for (const std::string& key : keys) {
    insert.bind(key).run();
    // A statement that has run must be reset before it takes the next key.
    insert.reset();
  }
  transaction.commit();
  // A reader opened before sees the new rows on its next statement; one that found no table
  // looks again.
  if (!reader_) opened_ = false;
}

ArtworkMigrationKeys due(const SavedModelRecord& record, std::string_view ownerKey, Flags& flags) {
  ArtworkMigrationKeys keys;
  // This key comes complete from the debug records, and no account-wide form of it is tried here.
  if (auto debug = DebugRecords::designRenderFlagKey(record, ownerKey);
      debug && !flags.isDone(*debug)) {
    keys.debugBlockKey = std::move(debug);
  }
  // Due for every record not yet flagged, with or without chests; whether the model holds one is
  // found out only when its archive is read.
  keys.chestKey = dueKey("Tessaria.chest-render-migration.", 3, ownerKey, record.id, flags);
  keys.contrastKey = dueKey("Tessaria.preview-contrast-migration.", 2, ownerKey, record.id, flags);
  if (isPolishedBlockRecord(record.sourceFilename)) {
    keys.polishedBlockKey =
        dueKey("Tessaria.polished-block-render-migration.", 96, ownerKey, record.id, flags);
  }
  return keys;
}

}  // namespace ArtworkMigrations
}  // namespace Tessaria
