/*
 * Decides whether a Java block entity says nothing beyond the default of its block. The entry
 * function reduces the block string to a name, turns away kinds that cannot qualify, lets the pot
 * and crafter conversions judge their own data, then decodes the record once and hands the
 * compound to one of the lettered rules. Those rules either compare a stripped copy with the
 * default entity from the registry or accept a fixed list of keys. The first matching branch wins,
 * so the order of the branches is part of the behaviour. The compound passed in is never changed,
 * because the rules that strip keys work on copies.
 */
#include "blockentities/java_reproducibility.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <string>

#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/decorated_pots.hpp"
#include "blockentities/pistons.hpp"
#include "blockentities/sculk_blocks.hpp"
#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {

namespace {

using Kind = BedrockEntityBlockKind;

// Encoding errors pass on: a compound that cannot be written is not judged equal or unequal.
bool byteIdentical(const JavaNBTCompound& a, const JavaNBTCompound& b) {
  // Comparing the encoded bytes also compares tag types, so a short 5 and an int 5 under the same
  // key differ.
  return NBTWriter::encodeRoot(a, false) == NBTWriter::encodeRoot(b, false);
}

// Whether every key of `copy` is in `defaults` with the identical value.
bool isSubCompound(const JavaNBTCompound& copy, const JavaNBTCompound& defaults) {
  // The default values are gathered under the keys of the copy, so one byte comparison then checks
  // all values. Keys found just in the defaults do not matter, and an empty copy passes. A nested
  // compound must match as a whole, since the subset test applies to the top level alone.
  JavaNBTCompound restricted;
  for (const JavaNBTCompound::Entry& entry : copy) {
    const JavaNBT* value = defaults.find(entry.name);
    if (value == nullptr) return false;
    restricted.set(entry.name, *value);
  }
  return byteIdentical(copy, restricted);
}

// Removes "x", "y" and "z"; false when a removed one is not an int.
bool removeIntCoordinates(JavaNBTCompound& compound) {
  // A false result can leave the compound half stripped, for example without "x" when "y" has the
  // wrong type. The callers pass a copy and give up at once, so this does no harm there.
  for (const std::string_view axis : {"x", "y", "z"}) {
    const JavaNBT* value = compound.find(axis);
    if (value != nullptr && !value->intValue()) return false;
    compound.erase(axis);
  }
  return true;
}

bool isComponentsRuleMet(const JavaNBTCompound& compound) {
  return !compound.contains("components") || isEmptyCompoundEntry(compound, "components");
}

// Makes the same type test as removeIntCoordinates without changing the compound, for the rules
// that work on a list of keys and need no copy.
bool isCoordinatesRuleMet(const JavaNBTCompound& compound) {
  for (const std::string_view axis : {"x", "y", "z"}) {
    const JavaNBT* value = compound.find(axis);
    if (value != nullptr && !value->intValue()) return false;
  }
  return true;
}

// An empty list passes whether its element tag is end or compound, as both forms occur for a
// container without items.
bool isAbsentOrEmptyList(const JavaNBTCompound& compound, std::string_view key) {
  const JavaNBT* value = compound.find(key);
  return value == nullptr || isEmptyCompoundList(*value);
}

// Both pointers are null when there is no registry of the right version; the registry alone is set
// when the block is not in it. Rules C, D and F need just the version match and test the registry,
// while A, E and G need the default entity and test the entry. Neither pointer owns what it points
// to.
struct RegistryEntry {
  const MinecraftJavaStateRegistry* registry = nullptr;
  const MinecraftJavaStateRegistry::Entry* entry = nullptr;
};

// The 26.3 registry when it matches the data's version, with the block's entry (null when absent).
RegistryEntry matchingRegistry(const MinecraftBlockEntityData& data, const std::string& name) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  if (registry == nullptr || registry->dataVersion != data.dataVersion) return {};
  const auto found = registry->blocks.find(name);
  return {registry, found == registry->blocks.end() ? nullptr : &found->second};
}

// Decodes the default through the same reader as the entity under test, so the two compounds can
// be compared. The default NBT is dereferenced unchecked: callers must first make sure that the
// entry has one.
JavaNBTCompound registryDefault(const MinecraftBlockEntityData& data,
                                const MinecraftJavaStateRegistry::Entry& entry) {
  return blockEntityRootCompound(
      MinecraftBlockEntityData{data.dataVersion, *entry.defaultBlockEntityNBT, 0});
}

// Demands equality with the registry default, unlike rules E and G, where keys may be missing.
// Before comparing, it levels out the differences that carry no information: position, structure
// mode, empty spawn potentials and absent components.
bool ruleA(const MinecraftBlockEntityData& data, std::string_view block, const std::string& name,
           const JavaNBTCompound& compound) {
  const RegistryEntry found = matchingRegistry(data, name);
  if (found.entry == nullptr || !found.entry->defaultBlockEntityNBT) return false;
  JavaNBTCompound defaults = registryDefault(data, *found.entry);
  if (name == "minecraft:structure_block") {
    if (blockStateValue("preview_bedrock_structure_mode", block)) return false;
    // The mode belongs to the block state, so the default must take it from there before the
    // comparison. With mode=save the default gets "SAVE"; an entity holding "save" or "LOAD" then
    // fails.
    const std::string normalized = found.registry->normalizedState(block);
    const auto mode = blockStateValue("mode", normalized);
    if (!mode) return false;
    std::string upper(*mode);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    defaults.set("mode", JavaNBT::ofString(upper));
  }
  // Coordinates leave both sides, since the position of an entity says nothing about its content.
  JavaNBTCompound copy = compound;
  defaults.erase("x");
  defaults.erase("y");
  defaults.erase("z");
  if (!removeIntCoordinates(copy)) return false;
  if (name == "minecraft:spawner") {
    const JavaNBT* potentials = copy.find("SpawnPotentials");
    // An empty list of compounds counts as the default potentials, so it is replaced by the
    // default's entry, or removed when the default has none. An empty list with another element
    // tag stays and has to match as it is.
    if (potentials != nullptr && potentials->listValue() && potentials->listValue()->empty() &&
        potentials->listElementTag() == static_cast<std::uint8_t>(NBTTag::compound)) {
      if (const JavaNBT* standard = defaults.find("SpawnPotentials")) {
        copy.set("SpawnPotentials", *standard);
      } else {
        copy.erase("SpawnPotentials");
      }
    }
  }
  // The allowance goes one way: an entity may lack the components of the default, but an entity
  // with "components" that the default lacks is unequal, even when they are empty.
  if (!copy.contains("components")) defaults.erase("components");
  return byteIdentical(copy, defaults);
}

bool ruleB(const MinecraftBlockEntityData& data, std::string_view block,
           const JavaNBTCompound& compound) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  if (registry == nullptr || registry->dataVersion != data.dataVersion) return false;
  // Normalising supplies properties that the block string leaves out, so a bare "minecraft:vault"
  // is judged as inactive and not ominous.
  const std::string normalized = registry->normalizedState(block);
  if (blockStateValue("vault_state", normalized) != "inactive") return false;
  return isReproducibleJavaVault(compound, blockStateValue("ominous", normalized) == "true");
}

bool ruleC(const MinecraftBlockEntityData& data, const std::string& name,
           const JavaNBTCompound& compound) {
  if (matchingRegistry(data, name).registry == nullptr) return false;
  // Soul campfires share this id, so a compound with the id "minecraft:soul_campfire" is refused.
  if (compound.stringValue("id") != "minecraft:campfire") return false;
  if (!hasOnlyKeys(compound, {"id", "x", "y", "z", "components", "Items", "CookingTimes",
                              "CookingTotalTimes"}) ||
      !isCoordinatesRuleMet(compound) || !isComponentsRuleMet(compound)) {
    return false;
  }
  for (const std::string_view key : {"CookingTimes", "CookingTotalTimes"}) {
    const JavaNBT* value = compound.find(key);
    if (value == nullptr) continue;
    const auto times = value->intArrayValue();
    // Absent times pass, but present ones must be an int array of exactly four zeros: {0, 0, 0}
    // fails on its length and {0, 0, 5, 0} on its third value.
    if (!times || times->size() != 4 ||
        std::any_of(times->begin(), times->end(), [](std::int32_t t) { return t != 0; })) {
      return false;
    }
  }
  return isAbsentOrEmptyList(compound, "Items");
}

bool ruleD(const MinecraftBlockEntityData& data, const std::string& name,
           const JavaNBTCompound& compound) {
  if (matchingRegistry(data, name).registry == nullptr) return false;
  const bool bees = isBeehiveBlock(name);
  // The id names the entity type, not the block: bee nests use the beehive id, and suspicious
  // blocks use the brushable one.
  const std::string_view expected = bees ? "minecraft:beehive"
                                    : name == "minecraft:creaking_heart"
                                        ? "minecraft:creaking_heart"
                                        : "minecraft:brushable_block";
  if (compound.stringValue("id") != expected) return false;
  const bool keysWithin = bees ? hasOnlyKeys(compound, {"id", "x", "y", "z", "components", "bees"})
                               : hasOnlyKeys(compound, {"id", "x", "y", "z", "components"});
  // For blocks other than hives the key list has already ruled out "bees", so the last test
  // matters for hives alone.
  return keysWithin && isCoordinatesRuleMet(compound) && isComponentsRuleMet(compound) &&
         isAbsentOrEmptyList(compound, "bees");
}

// Accepts a container whose remaining keys all agree with the registry default. The kind is
// optional because a shulker box can come here on its name alone; comparing an empty kind with a
// value is simply false.
bool ruleE(const MinecraftBlockEntityData& data, std::string_view block, const std::string& name,
           std::optional<Kind> kind, const JavaNBTCompound& compound) {
  // A lit furnace is at work even if its compound looks idle. The state is read as given, so a
  // block string without "lit" goes on to the comparison.
  if (blockStateValue("lit", block) == "true") return false;
  const RegistryEntry found = matchingRegistry(data, name);
  if (found.entry == nullptr || !found.entry->blockEntity || !found.entry->defaultBlockEntityNBT)
    return false;
  if (compound.stringValue("id") != *found.entry->blockEntity) return false;
  const JavaNBTCompound defaults = registryDefault(data, *found.entry);
  JavaNBTCompound copy = compound;
  if (!removeIntCoordinates(copy)) return false;
  if (!isAbsentOrEmptyList(copy, "Items")) return false;
  // Once known to be empty, the list is dropped so that its element tag cannot make the comparison
  // fail.
  copy.erase("Items");
  // A cooldown of 0 means ready, like the default of -1, so it is dropped. A cooldown of -1 stays
  // and matches the default; 5 stays and fails.
  if (kind == Kind::hopper && copy.intValue("TransferCooldown") == 0)
    copy.erase("TransferCooldown");
  if (kind == Kind::chiseledBookshelf) {
    // The returned slot is not needed. The call is made so that a slot the conversion refuses
    // raises its error before the key is dropped.
    bedrockBookshelfSlot(block, data);
    copy.erase("last_interacted_slot");
  }
  return isSubCompound(copy, defaults);
}

// The id must be that of the block's own kind, so a dropper with a dispenser's id fails. Extra
// keys such as "lock" fail on the key list.
bool ruleF(const MinecraftBlockEntityData& data, const std::string& name, Kind kind,
           const JavaNBTCompound& compound) {
  if (matchingRegistry(data, name).registry == nullptr) return false;
  return compound.stringValue("id") == rawValue(kind) &&
         hasOnlyKeys(compound, {"id", "x", "y", "z", "Items", "components"}) &&
         isComponentsRuleMet(compound) && isCoordinatesRuleMet(compound) &&
         isAbsentOrEmptyList(compound, "Items");
}

bool ruleG(const MinecraftBlockEntityData& data, const std::string& name,
           const JavaNBTCompound& compound) {
  if (compound.stringValue("id") != name) return false;
  const RegistryEntry found = matchingRegistry(data, name);
  if (found.entry == nullptr || !found.entry->defaultBlockEntityNBT) return false;
  const JavaNBTCompound defaults = registryDefault(data, *found.entry);
  JavaNBTCompound copy = compound;
  copy.erase("x");
  copy.erase("y");
  copy.erase("z");
  // Keys missing from the entity are accepted, but one the default lacks, or holds with another
  // value, is not.
  return isSubCompound(copy, defaults);
}

// Four entries drawn from four permitted names mean that each is present, so a missing coordinate
// fails as well as an extra key. No registry is consulted, hence the data version plays no part.
bool ruleH(Kind kind, const JavaNBTCompound& compound) {
  return compound.stringValue("id") == rawValue(kind) && compound.size() == 4 &&
         hasOnlyKeys(compound, {"id", "x", "y", "z"});
}

}  // namespace

bool isReproducibleJavaVault(const JavaNBTCompound& compound, bool ominous) {
  if (compound.stringValue("id") != "minecraft:vault") return false;
  JavaNBTCompound copy = compound;
  copy.erase("id");
  if (!removeIntCoordinates(copy)) return false;
  if (copy.contains("components") && !isEmptyCompoundEntry(copy, "components")) return false;
  copy.erase("components");
  std::optional<JavaNBT> config;
  // The value is copied out because the pointer refers into the compound that the next step erases
  // it from.
  if (const JavaNBT* found = copy.find("config")) config = *found;
  copy.erase("config");
  // Known keys are gone by now, so whatever is left, such as "server_data", is state that a
  // default would lose.
  if (!copy.empty()) return false;
  // Without a config the vault acts as a plain one, which does not fit an ominous block.
  if (!config || (config->compoundValue() != nullptr && config->compoundValue()->empty()))
    return !ominous;
  JavaNBTCompound keyItem;
  keyItem.set("count", JavaNBT::ofInt(1));
  keyItem.set("id",
              JavaNBT::ofString(ominous ? "minecraft:ominous_trial_key" : "minecraft:trial_key"));
  JavaNBTCompound expected;
  expected.set("key_item", JavaNBT::ofCompound(std::move(keyItem)));
  expected.set("loot_table", JavaNBT::ofString(std::string("minecraft:chests/trial_chambers/") +
                                               (ominous ? "reward_ominous" : "reward")));
  // Both configs are wrapped under the same key because the byte comparison takes compounds. A
  // config that is not a compound gets this far and fails here.
  JavaNBTCompound given;
  given.set("config", *config);
  JavaNBTCompound standard;
  standard.set("config", JavaNBT::ofCompound(std::move(expected)));
  return byteIdentical(given, standard);
}

bool isReproducibleJavaBlockEntity(const MinecraftBlockEntityData& data, std::string_view block) {
  const std::string name = canonicalBlockName(block);
  const std::optional<Kind> kind = entityBlockKind(name);
  if (isPistonBlock(name)) return false;
  // These names are let through even when they have no kind.
  const bool shulkerBox = name == "minecraft:shulker_box" || shulkerBoxBlockNames().contains(name);
  const bool structureBlock = name == "minecraft:structure_block";
  const bool commandBlock = commandBlockKinds().contains(name);
  const bool spawner = name == "minecraft:spawner";
  const bool flagged = shulkerBox || structureBlock || commandBlock || spawner;
  if (!flagged && (!kind || kind == Kind::cauldron || kind == Kind::lodestone)) return false;
  if (kind == Kind::decoratedPot) {
    // The conversion is called for its refusal: it throws on data it cannot carry over, and
    // returning normally is the proof.
    BedrockPotSherds::fromJava(block, data);
    return true;
  }
  if (kind == Kind::crafter) {
    bedrockCrafterMask(block, data);
    return true;
  }
  // Decoding errors surface here, before any rule runs. Pistons, refused kinds, pots and crafters
  // have returned by now.
  const JavaNBTCompound compound = blockEntityRootCompound(data);
  // The state alone settles these two, even if the compound equals the default.
  if (kind == Kind::lectern && blockStateValue("has_book", block) == "true") return false;
  if (kind == Kind::jukebox && blockStateValue("has_record", block) == "true") return false;
  if (commandBlock || spawner || structureBlock || kind == Kind::lectern || kind == Kind::jukebox ||
      kind == Kind::trialSpawner || kind == Kind::jigsaw || kind == Kind::potentSulfur) {
    return ruleA(data, block, name, compound);
  }
  if (kind == Kind::vault) return ruleB(data, block, compound);
  if (isCampfireBlock(name)) return ruleC(data, name, compound);
  if (isBeehiveBlock(name) || isSuspiciousBlock(name) || kind == Kind::creakingHeart) {
    return ruleD(data, name, compound);
  }
  if (isFurnaceBlock(name) || isItemHoldingEntityBlock(name) || kind == Kind::barrel ||
      kind == Kind::chiseledBookshelf) {
    return ruleE(data, block, name, kind, compound);
  }
  // Guards the dereferences below, as a block can pass the first filter on its name alone.
  if (!kind) return false;
  if (isDispenserBlock(name)) return ruleF(data, name, *kind, compound);
  if (isSculkBlock(name)) return ruleG(data, name, compound);
  return ruleH(*kind, compound);
}

}  // namespace Tessaria
