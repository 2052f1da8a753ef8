/*
 * Turns a Bedrock block state text into the name, states and version compound, and separately
 * answers whether a state has the form expected for its block. Both entry points take the
 * canonical block name and read the properties through StatePairs, whose views point into the
 * caller's text. They differ on unsuitable input: the compound builder throws
 * MinecraftNBTError::malformed, while the check returns false. The check looks up one rule per
 * block name in a table built on first use, and treats shelf blocks separately when the table has
 * no entry.
 */
#include "blockentities/block_state_compound.hpp"

#include <array>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bedrock/bedrock_connection_tables.hpp"
#include "bedrock/bedrock_state_schema.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/command_blocks.hpp"
#include "core/bedrock_state_keys.hpp"
#include "core/block_id.hpp"
#include "java/decimal_text.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria {

namespace {

// The property pairs of one state as views into its text, a later pair with the same key
// replacing the earlier value (as parseBlockStateProperties reads them), without building a map:
// both functions here run once per palette entry or entity block of every export.
class StatePairs {
 public:
  // The text behind `state` must outlive this object, because keys and values are kept as views
  // into it. For "[a=1,b=2,a=3]" the result is a=3, b=2: the later value takes the place of the
  // first, so keys stay unique and size() counts distinct keys.
  explicit StatePairs(std::string_view state) {
    forEachBlockStatePiece(state, [this](const BlockStatePiece& piece) {
      // A piece without a value has nothing to store and is skipped.
      if (!piece.isPair()) return;
      for (auto& pair : pairs_) {
        if (pair.first == piece.key) {
          pair.second = *piece.value;
          return;
        }
      }
      pairs_.emplace_back(piece.key, *piece.value);
    });
  }

  std::size_t size() const noexcept { return pairs_.size(); }
  auto begin() const noexcept { return pairs_.begin(); }
  auto end() const noexcept { return pairs_.end(); }

  // An absent key gives an empty optional, which never equals a text. Rules can therefore write
  // value(key) == "false" and have a missing key fail as well.
  std::optional<std::string_view> value(std::string_view key) const noexcept {
    for (const auto& [name, value] : pairs_) {
      if (name == key) return value;
    }
    return std::nullopt;
  }

  // Whether the keys are exactly `keys` (each listed once).
  bool hasExactly(std::initializer_list<std::string_view> keys) const noexcept {
    // Stored keys are unique, so an equal count together with every listed key being present
    // leaves no room for an extra one. This holds only while `keys` has no duplicates: {a, a}
    // would accept a state with a and b.
    if (pairs_.size() != keys.size()) return false;
    for (const std::string_view key : keys) {
      if (!value(key)) return false;
    }
    return true;
  }

  // Whether `key` is present with one of `allowed`.
  bool isOneOf(std::string_view key, std::initializer_list<std::string_view> allowed) const {
    const std::optional<std::string_view> found = value(key);
    if (!found) return false;
    for (const std::string_view text : allowed) {
      if (*found == text) return true;
    }
    return false;
  }

  // Whether `key` is present with a one-digit text from "0" to `highest`.
  bool isDigitUpTo(std::string_view key, char highest) const noexcept {
    // The length test comes before the character is read, so an empty value is rejected and never
    // indexed. With `highest` '5', "0" and "5" pass, while "6", "05", "10" and "-1" fail.
    const std::optional<std::string_view> found = value(key);
    return found && found->size() == 1 && (*found)[0] >= '0' && (*found)[0] <= highest;
  }

  bool isBoolean(std::string_view key) const { return isOneOf(key, {"true", "false"}); }

  bool isCardinal(std::string_view key) const {
    return isOneOf(key, {"north", "east", "south", "west"});
  }

  // Whether `key` is present with a value the schema allows for it (false when the schema does
  // not know the key).
  bool isSchemaValue(std::string_view key) const {
    // The allowed values are looked up by key alone, whatever the block, so a rule using this
    // accepts each value the schema lists for that key.
    const std::optional<std::string_view> found = value(key);
    if (!found) return false;
    const auto& values = bedrockStateValuesByKey();
    const auto allowed = values.find(key);
    return allowed != values.end() && allowed->second.contains(*found);
  }

 private:
  // Keys in order of first appearance, each held once.
  std::vector<std::pair<std::string_view, std::string_view>> pairs_;
};

constexpr std::string_view cardinal = "minecraft:cardinal_direction";

// One value for each shape of state that is checked, not for each block: both pistons share a
// rule, as do both campfires. `bareName` is for blocks written without properties and `always` for
// blocks whose properties are not looked at.
enum class StateRule : std::uint8_t {
  commandBlock,
  bareName,
  structureBlock,
  jigsaw,
  chest,
  crafter,
  decoratedPot,
  vault,
  trialSpawner,
  lectern,
  piston,
  potentSulfur,
  creakingHeart,
  suspicious,
  campfire,
  beehive,
  barrel,
  chiseledBookshelf,
  hopper,
  brewingStand,
  always,
};

// The keys are views, so the tables they are taken from must live as long as this map. It is built
// once, in a function-local static whose initialisation is thread-safe, and is not changed
// afterwards.
const std::unordered_map<std::string_view, StateRule>& stateRules() {
  static const auto rules = [] {
    std::unordered_map<std::string_view, StateRule> map;
    // The loops bind names by reference on purpose: a view of a by-value copy would dangle after
    // each round.
    for (const auto& [name, mode] : commandBlockKinds()) map.emplace(name, StateRule::commandBlock);
    // Added by hand because shulkerBoxBlockNames holds the coloured boxes only.
    map.emplace("minecraft:undyed_shulker_box", StateRule::bareName);
    for (const std::string& name : shulkerBoxBlockNames()) map.emplace(name, StateRule::bareName);
    map.emplace("minecraft:structure_block", StateRule::structureBlock);
    map.emplace("minecraft:jigsaw", StateRule::jigsaw);
    for (const std::string& name : doubleChestBlocks()) map.emplace(name, StateRule::chest);
    const std::initializer_list<std::pair<std::string_view, StateRule>> named{
        {"minecraft:crafter", StateRule::crafter},
        {"minecraft:decorated_pot", StateRule::decoratedPot},
        {"minecraft:vault", StateRule::vault},
        {"minecraft:trial_spawner", StateRule::trialSpawner},
        {"minecraft:lectern", StateRule::lectern},
        {"minecraft:mob_spawner", StateRule::bareName},
        {"minecraft:lodestone", StateRule::bareName},
        {"minecraft:jukebox", StateRule::bareName},
        {"minecraft:piston", StateRule::piston},
        {"minecraft:sticky_piston", StateRule::piston},
        {"minecraft:potent_sulfur", StateRule::potentSulfur},
        {"minecraft:creaking_heart", StateRule::creakingHeart},
        {"minecraft:suspicious_sand", StateRule::suspicious},
        {"minecraft:suspicious_gravel", StateRule::suspicious},
        {"minecraft:campfire", StateRule::campfire},
        {"minecraft:soul_campfire", StateRule::campfire},
        {"minecraft:bee_nest", StateRule::beehive},
        {"minecraft:beehive", StateRule::beehive},
        {"minecraft:barrel", StateRule::barrel},
        {"minecraft:chiseled_bookshelf", StateRule::chiseledBookshelf},
        {"minecraft:hopper", StateRule::hopper},
        {"minecraft:brewing_stand", StateRule::brewingStand},
        {"minecraft:furnace", StateRule::always},
        {"minecraft:blast_furnace", StateRule::always},
        {"minecraft:smoker", StateRule::always},
        {"minecraft:dispenser", StateRule::always},
        {"minecraft:dropper", StateRule::always},
    };
    // emplace keeps an existing entry, so a name already added from one of the tables above would
    // keep its earlier rule.
    for (const auto& [name, rule] : named) map.emplace(name, rule);
    return map;
  }();
  return rules;
}

// `p` must have been read from the same `state`. Rules with hasExactly reject unknown extra
// properties; those for barrel, chiseled bookshelf, hopper and brewing stand look only at the keys
// they name and let others pass.
bool passesRule(StateRule rule, std::string_view state, std::string_view name,
                const StatePairs& p) {
  switch (rule) {
    case StateRule::commandBlock:
      return bedrockCommandBlockKind(state).has_value();
    case StateRule::bareName:
      // Compares the whole text, so even an empty pair of brackets after the name makes the state
      // fail.
      return state == name;
    case StateRule::structureBlock: {
      // There are two ways to fail here: no type can be read at all, or the type read is
      // `invalid`.
      const auto type = bedrockStructureBlockType(state);
      return type && *type != BedrockStructureBlockType::invalid;
    }
    case StateRule::jigsaw:
      // facing_direction=5 with rotation=3 passes; rotation=4, a missing rotation or a third
      // property does not.
      return p.hasExactly({"facing_direction", "rotation"}) &&
             p.isDigitUpTo("facing_direction", '5') && p.isDigitUpTo("rotation", '3');
    case StateRule::chest:
      return p.hasExactly({cardinal}) && p.isCardinal(cardinal);
    case StateRule::crafter:
      // The orientation is checked against the schema, whereas "crafting" is held to the one value
      // "false"; "triggered_bit" may be either.
      return p.hasExactly({"crafting", "orientation", "triggered_bit"}) &&
             p.isSchemaValue("orientation") && p.value("crafting") == "false" &&
             p.isBoolean("triggered_bit");
    case StateRule::decoratedPot:
      return p.hasExactly({"direction"}) && p.isDigitUpTo("direction", '3');
    case StateRule::vault:
      // Only the inactive state is accepted, in all four directions and with both values of
      // "ominous".
      return p.hasExactly({cardinal, "ominous", "vault_state"}) &&
             p.value("vault_state") == "inactive" && p.isCardinal(cardinal) &&
             p.isBoolean("ominous");
    case StateRule::trialSpawner:
      return p.hasExactly({"trial_spawner_state", "ominous"}) &&
             p.value("trial_spawner_state") == "0" && p.isBoolean("ominous");
    case StateRule::lectern:
      return p.hasExactly({cardinal, "powered_bit"}) && p.isCardinal(cardinal) &&
             p.isBoolean("powered_bit");
    case StateRule::piston:
      return p.hasExactly({"facing_direction"}) && p.isDigitUpTo("facing_direction", '5');
    case StateRule::potentSulfur:
      return p.hasExactly({"potent_sulfur_state"}) && p.isSchemaValue("potent_sulfur_state");
    case StateRule::creakingHeart:
      return p.hasExactly({"creaking_heart_state", "natural", "pillar_axis"}) &&
             p.isOneOf("creaking_heart_state", {"uprooted", "dormant", "awake"}) &&
             p.isBoolean("natural") && p.isOneOf("pillar_axis", {"x", "y", "z"});
    case StateRule::suspicious:
      return p.hasExactly({"brushed_progress", "hanging"}) && p.value("brushed_progress") == "0" &&
             p.isBoolean("hanging");
    case StateRule::campfire:
      return p.hasExactly({cardinal, "extinguished"}) && p.isCardinal(cardinal) &&
             p.isBoolean("extinguished");
    case StateRule::beehive:
      return p.hasExactly({"direction", "honey_level"}) && p.isDigitUpTo("direction", '3') &&
             p.isDigitUpTo("honey_level", '5');
    case StateRule::barrel:
      return p.isDigitUpTo("facing_direction", '5') && p.isBoolean("open_bit");
    case StateRule::chiseledBookshelf:
      return p.value("books_stored") == "0" && p.isDigitUpTo("direction", '3');
    case StateRule::hopper:
      // Listed one by one because "1" is not accepted, which a plain range up to '5' would let
      // through.
      return p.isOneOf("facing_direction", {"0", "2", "3", "4", "5"});
    case StateRule::brewingStand:
      // All three slot bits must be present and false; one missing bit is enough to fail.
      return p.value("brewing_stand_slot_a_bit") == "false" &&
             p.value("brewing_stand_slot_b_bit") == "false" &&
             p.value("brewing_stand_slot_c_bit") == "false";
    case StateRule::always:
      return true;
  }
  // Reached only if `rule` holds no listed value. The switch has no default, so compilers that
  // warn about unhandled enumerators can point out a newly added rule.
  return false;
}

// These blocks have their states checked as a whole and their property types looked up in the
// connection tables first.
bool isConnectionBlock(std::string_view name) noexcept {
  return name == "minecraft:chorus_plant" || name == "minecraft:fire" ||
         name == "minecraft:redstone_wire";
}

}  // namespace

JavaNBTCompound bedrockBlockStateCompound(std::string_view bedrockState) {
  const std::string name = canonicalBlockName(bedrockState);
  const bool connectionBlock = isConnectionBlock(name);
  // Runs before anything is built. A connection block's state has to be either plain or known;
  // only when both tests fail is it rejected.
  if (connectionBlock && !isPlainConnectionState(bedrockState) &&
      !isKnownConnectionState(bedrockState)) {
    throw MinecraftNBTError::malformed();
  }

  JavaNBTCompound states;
  // The loop keeps the temporary StatePairs alive until it ends, and the views inside point into
  // `bedrockState`. A repeated key arrives here once, with its last value.
  for (const auto& [key, text] : StatePairs(bedrockState)) {
    std::optional<BedrockStateType> type;
    // The connection table is asked first so that its type wins where both sources know a key. The
    // general schema fills in the rest, and a key unknown to both is an error, since its tag type
    // could not be chosen.
    if (connectionBlock) type = connectionStateType(key, name);
    if (!type) type = bedrockStateType(key);
    if (!type) throw MinecraftNBTError::malformed();
    switch (*type) {
      case BedrockStateType::boolean:
        // Only the two exact words count; "1" or "True" throws instead of being stored as 0.
        if (text != "true" && text != "false") throw MinecraftNBTError::malformed();
        states.set(key, JavaNBT::ofByte(text == "true" ? 1 : 0));
        break;
      case BedrockStateType::integer: {
        // The property is written as an int tag, so "3" becomes 3, and text that yields no 32-bit
        // number throws.
        const std::optional<std::int32_t> number = readDecimalText<std::int32_t>(text);
        if (!number) throw MinecraftNBTError::malformed();
        states.set(key, JavaNBT::ofInt(*number));
        break;
      }
      case BedrockStateType::string:
        states.set(key, JavaNBT::ofString(text));
        break;
      default:
        throw MinecraftNBTError::malformed();
    }
  }

  JavaNBTCompound compound;
  compound.set("name", JavaNBT::ofString(name));
  // `states` is written even when empty, so a state without properties still gets the entry. It is
  // moved from here and must not be used afterwards.
  compound.set("states", JavaNBT::ofCompound(std::move(states)));
  compound.set("version", JavaNBT::ofInt(bedrockBlockStateVersion));
  return compound;
}

// Answers whether the state fits the rule for its block. A block that has no rule and is no shelf
// gives false, so supporting a new block needs an entry in stateRules.
bool bedrockStateProperties(std::string_view bedrockState) {
  const std::string name = canonicalBlockName(bedrockState);
  const auto& rules = stateRules();
  const auto found = rules.find(name);
  if (found != rules.end()) {
    // The pairs are read only after a rule is found, which spares the work for blocks without one.
    return passesRule(found->second, bedrockState, name, StatePairs(bedrockState));
  }
  if (!isShelfBlock(name)) return false;
  const StatePairs p(bedrockState);
  // For a shelf, cardinal direction north, powered_bit=false and powered_shelf_type=3 pass
  // together; powered_shelf_type=4 or a fourth property fails.
  return p.hasExactly({cardinal, "powered_bit", "powered_shelf_type"}) && p.isCardinal(cardinal) &&
         p.isBoolean("powered_bit") && p.isDigitUpTo("powered_shelf_type", '3');
}

}  // namespace Tessaria
