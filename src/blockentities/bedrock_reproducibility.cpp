/*
 * Answers whether a block entity compound matches the freshly written one, by routing each block
 * to a rule set. The entry point refuses states that cannot be read, reduces the block to its
 * canonical name, and hands over to a dedicated rule, a comparison with the built default, or the
 * generic check. The generic check grows a list of permitted keys while it tests their values, and
 * only at the end holds the compound's keys against that list. Optional keys count as default when
 * absent, but a present one must have the right tag as well as the right value.
 */
#include "blockentities/bedrock_reproducibility.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/command_blocks.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/decorated_pots.hpp"
#include "blockentities/pistons.hpp"
#include "core/bedrock_state_keys.hpp"
#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {

namespace {

using Kind = BedrockEntityBlockKind;

bool hasCommonTail(const JavaNBTCompound& compound) {
  return isAbsentOrByte(compound, "isMovable", 1) &&
         isAbsentOrInt(compound, "BlockEntityVersion", 0);
}

// A key with another tag yields no short and so compares unequal: an int 0 is refused where a
// short 0 passes.
bool isAbsentOrShort(const JavaNBTCompound& compound, std::string_view key, std::int16_t value) {
  const JavaNBT* entry = compound.find(key);
  return entry == nullptr || entry->shortValue() == value;
}

bool isAbsentOrEmptyList(const JavaNBTCompound& compound, std::string_view key) {
  const JavaNBT* entry = compound.find(key);
  return entry == nullptr || isEmptyCompoundList(*entry);
}

// The list is a vector because the generic check extends it while running. An empty compound
// passes here, so required keys need their own tests.
bool hasKeysWithin(const JavaNBTCompound& compound, const std::vector<std::string_view>& allowed) {
  for (const JavaNBTCompound::Entry& entry : compound) {
    if (std::find(allowed.begin(), allowed.end(), entry.name) == allowed.end()) return false;
  }
  return true;
}

// One empty item slot; `byteDamage` allows "Damage" as a byte 0 beside a short 0.
bool isEmptyItemSlot(const JavaNBTCompound& slot, bool byteDamage) {
  if (!hasOnlyKeys(slot, {"Name", "Count", "Damage", "WasPickedUp"})) return false;
  // A missing name also compares unequal, so Name is required just like Count, while Damage and
  // WasPickedUp may be absent.
  if (slot.stringValue("Name") != "") return false;
  const JavaNBT* count = slot.find("Count");
  if (count == nullptr || count->byteValue() != 0) return false;
  if (const JavaNBT* damage = slot.find("Damage")) {
    // Tag strictness makes the flag matter: a byte 0 gives no short value, so it passes only
    // through the second half of this test.
    const bool zero = damage->shortValue() == 0 || (byteDamage && damage->byteValue() == 0);
    if (!zero) return false;
  }
  return isAbsentOrByte(slot, "WasPickedUp", 0);
}

bool isDecoratedPotReproducible(const JavaNBTCompound& compound) {
  // The sherds only have to be readable. They are not compared with a default, so a pot keeps its
  // right to pass whatever readable sherds it carries.
  if (!BedrockPotSherds::fromBedrockCompound(compound)) return false;
  if (!hasOnlyKeys(compound, {"id", "animation", "sherds", "item", "isMovable",
                              "BlockEntityVersion", "x", "y", "z"}) ||
      !hasIntPosition(compound)) {
    return false;
  }
  if (const JavaNBT* item = compound.find("item")) {
    const JavaNBTCompound* slot = item->compoundValue();
    // The pot's item is held to the stricter slot form, so Damage as a byte 0 is refused here
    // although slot lists accept it.
    if (slot == nullptr || !isEmptyItemSlot(*slot, false)) return false;
  }
  return isAbsentOrByte(compound, "animation", 0) && hasCommonTail(compound);
}

bool isLecternReproducible(const JavaNBTCompound& compound) {
  // The id and the position are required; the remaining keys may be absent, but if present must
  // show no book and page 0 of 0.
  return compound.stringValue("id") == "Lectern" && !compound.contains("book") &&
         hasOnlyKeys(compound, {"id", "x", "y", "z", "isMovable", "hasBook", "page", "totalPages",
                                "BlockEntityVersion"}) &&
         hasIntPosition(compound) && isAbsentOrByte(compound, "hasBook", 0) &&
         isAbsentOrByte(compound, "isMovable", 1) && isAbsentOrInt(compound, "page", 0) &&
         isAbsentOrInt(compound, "totalPages", 0) &&
         isAbsentOrInt(compound, "BlockEntityVersion", 0);
}

bool isDefaultReproducible(const JavaNBTCompound& compound, std::string_view block,
                           std::optional<Kind> kind, bool pistonExtended) {
  // The position is read first because the expected compound is built at the same coordinates;
  // otherwise the comparison would fail on x, y and z alone. An unknown kind has no default to
  // compare with.
  const std::optional<std::int32_t> x = compound.intValue("x");
  const std::optional<std::int32_t> y = compound.intValue("y");
  const std::optional<std::int32_t> z = compound.intValue("z");
  if (!x || !y || !z || !kind) return false;
  BedrockBlockEntityOptions options;
  // An ominous state has its own default, so the option follows the block state, while piston
  // extension is known only to the caller.
  options.ominous = blockStateValue("ominous", block) == "true";
  options.pistonExtended = pistonExtended;
  const JavaNBTCompound expected = bedrockBlockEntityCompound(*kind, V3i{*x, *y, *z}, options);
  // The adjustments below work on a copy, since the caller's compound must stay as it was read.
  JavaNBTCompound copy = compound;
  if (isPistonBlock(canonicalBlockName(block))) {
    for (const std::string_view key : {"AttachedBlocks", "BreakBlocks"}) {
      const JavaNBT* list = copy.find(key);
      // An empty list may be tagged with the end type instead of int. Retagging it keeps the
      // encoded comparison from failing over a list that holds nothing; a list with elements stays
      // untouched and is refused by the comparison.
      if (list != nullptr && list->listValue() && list->listValue()->empty() &&
          list->listElementTag() == static_cast<std::uint8_t>(NBTTag::end)) {
        copy.set(key, JavaNBT::ofList(NBTTag::int_, {}));
      }
    }
  }
  // The version is tested before it is erased. That order makes 0 and absence equal in the
  // comparison, while a value such as 1 is refused instead of being dropped unseen.
  if (!isAbsentOrInt(copy, "BlockEntityVersion", 0)) return false;
  copy.erase("BlockEntityVersion");
  return sameEncodedCompound(copy, expected);
}

bool isBeehiveReproducible(const JavaNBTCompound& compound) {
  // ShouldSpawnBees must be present as byte 0, unlike Occupants, which may be absent or an empty
  // list.
  const JavaNBT* spawn = compound.find("ShouldSpawnBees");
  return compound.stringValue("id") == "Beehive" &&
         hasOnlyKeys(compound, {"id", "x", "y", "z", "isMovable", "BlockEntityVersion", "Occupants",
                                "ShouldSpawnBees"}) &&
         hasIntPosition(compound) && spawn != nullptr && spawn->byteValue() == 0 &&
         hasCommonTail(compound) && isAbsentOrEmptyList(compound, "Occupants");
}

// A generic block entity's test: the keys each family may add to the common ones, each at the
// value a freshly placed block has.
struct GenericEntityCheck {
  // The compound and the name are held by reference, so a check must not outlive the arguments it
  // was made from.
  const JavaNBTCompound& compound;
  std::string_view block;
  const std::string& name;
  std::optional<Kind> kind;
  // The caller sets both flags after construction and before the first check, because several
  // methods branch on them.
  bool shulkerBox = false;
  bool chest = false;
  std::vector<std::string_view> allowed{"id",   "x", "y", "z", "isMovable", "BlockEntityVersion",
                                        "Items"};

  // Taking Items out makes the final key test refuse the key even with an empty list. A second
  // call changes nothing.
  void removeItems() { std::erase(allowed, std::string_view("Items")); }
  void add(std::initializer_list<std::string_view> keys) {
    allowed.insert(allowed.end(), keys.begin(), keys.end());
  }

  // A jigsaw's keys hold exactly their defaults.
  bool jigsawAtDefaults() {
    // Every default key is required here, with no allowance for absence, and its tag is compared
    // before its value.
    for (const JavaNBTCompound::Entry& entry : jigsawDefaults()) {
      allowed.push_back(entry.name);
      const JavaNBT* value = compound.find(entry.name);
      if (value == nullptr || value->tag() != entry.value.tag()) return false;
      // The condition asks whether the default is an int at all, so a default of 0 still takes the
      // int branch. Any other default is read as a string.
      if (entry.value.intValue() ? value->intValue() != entry.value.intValue()
                                 : value->stringValue() != *entry.value.stringValue()) {
        return false;
      }
    }
    return true;
  }

  // Suspicious blocks, campfires and furnaces: unbrushed, no cooking going on.
  bool idleWorkAtDefaults() {
    if (isSuspiciousBlock(name)) {
      removeItems();
      add({"type", "brush_count", "brush_direction"});
      const JavaNBT* count = compound.find("brush_count");
      const JavaNBT* direction = compound.find("brush_direction");
      // The stored type must name the block itself: suspicious sand carrying the gravel type is
      // refused. All three keys are required.
      if (compound.stringValue("type") != name || count == nullptr || count->intValue() != 0 ||
          direction == nullptr || direction->byteValue() != 6) {
        return false;
      }
    }
    // Without Items in the list, a campfire passes only when that key is missing and each timer is
    // absent or int 0.
    if (isCampfireBlock(name)) {
      removeItems();
      add({"ItemTime1", "ItemTime2", "ItemTime3", "ItemTime4"});
      for (const std::string_view key : {"ItemTime1", "ItemTime2", "ItemTime3", "ItemTime4"}) {
        if (!isAbsentOrInt(compound, key, 0)) return false;
      }
    }
    // Furnaces keep Items in the list. Their three timers are shorts but the stored experience is
    // an int, hence the separate test.
    if (isFurnaceBlock(name)) {
      add({"BurnTime", "BurnDuration", "CookTime", "StoredXPInt"});
      for (const std::string_view key : {"BurnTime", "BurnDuration", "CookTime"}) {
        if (!isAbsentOrShort(compound, key, 0)) return false;
      }
      if (!isAbsentOrInt(compound, "StoredXPInt", 0)) return false;
    }
    return true;
  }

  // Containers: their facing, pairing, loot and slot state as placed.
  bool containerStateAtDefaults() {
    if (shulkerBox) {
      add({"facing"});
      // The facing has to be readable but is not compared with a default, so a box may face any
      // readable way.
      if (!shulkerFacingFromCompound(compound)) return false;
    }
    if (chest) {
      add({"pairx", "pairz", "pairlead"});
      // Pairing is judged together with the block state, so the pair keys alone do not rule out a
      // double chest.
      if (!bedrockChestHalfFromCompound(compound, block)) return false;
    }
    if (kind == Kind::barrel || shulkerBox || chest) {
      add({"Findable"});
      if (!isAbsentOrByte(compound, "Findable", 0)) return false;
    }
    if (kind == Kind::crafter) {
      add({"disabled_slots"});
      if (!crafterMaskFromCompound(compound)) return false;
    }
    if (kind == Kind::chiseledBookshelf) {
      add({"LastInteractedSlot"});
      if (const JavaNBT* slot = compound.find("LastInteractedSlot")) {
        const std::optional<std::int32_t> value = slot->intValue();
        // The accepted range runs from -1 to 6, both included: 6 passes, 7 and -2 do not. An
        // absent key passes too.
        if (!value || *value < -1 || *value > 6) return false;
      }
    }
    if (kind == Kind::hopper) {
      add({"TransferCooldown"});
      if (const JavaNBT* cooldown = compound.find("TransferCooldown")) {
        const std::optional<std::int32_t> value = cooldown->intValue();
        // Only int -1 and int 0 count as idle. A cooldown of 1 is refused, and so is a short 0,
        // which yields no int.
        if (!value || (*value != -1 && *value != 0)) return false;
      }
    }
    if (kind == Kind::brewingStand) {
      add({"CookTime", "FuelAmount", "FuelTotal"});
      for (const std::string_view key : {"CookTime", "FuelAmount", "FuelTotal"}) {
        if (!isAbsentOrShort(compound, key, 0)) return false;
      }
    }
    return true;
  }

  // Empty items, in the slot layout of the kind; without a list, whether the kind may lack one.
  bool itemsAcceptable() const {
    if (const JavaNBT* items = compound.find("Items")) {
      if (kind == Kind::chiseledBookshelf) {
        // A bookshelf may store its emptiness as a list without elements or as six empty slots,
        // whereas a shelf must have its three slots spelled out.
        return isEmptyCompoundList(*items) || isEmptyItemSlotList(*items, 6);
      }
      if (kind == Kind::shelf) return isEmptyItemSlotList(*items, 3);
      return isEmptyCompoundList(*items);
    }
    // A missing list is accepted just for these kinds. A chest, hopper or shelf without Items is
    // refused.
    return kind == Kind::chiseledBookshelf || kind == Kind::jigsaw || kind == Kind::lodestone ||
           kind == Kind::potentSulfur || kind == Kind::creakingHeart || shulkerBox ||
           isSuspiciousBlock(name) || isCampfireBlock(name);
  }

  // The id a placed block of the kind writes; none for an unknown kind.
  std::optional<std::string> expectedID() const {
    // Shulker boxes are settled before the kind is looked at, so they need no kind to get an id.
    if (shulkerBox) return "ShulkerBox";
    if (!kind) return std::nullopt;
    // Any position serves, as only the id is read. It is returned as an owned string, independent
    // of this local compound.
    const JavaNBTCompound defaults = bedrockBlockEntityCompound(*kind, V3i{0, 0, 0});
    const auto id = defaults.stringValue("id");
    if (!id) return std::nullopt;
    return std::string(*id);
  }
};

bool isGenericReproducible(const JavaNBTCompound& compound, std::string_view block,
                           const std::string& name, std::optional<Kind> kind) {
  GenericEntityCheck check{compound, block, name, kind};
  check.shulkerBox =
      name == "minecraft:undyed_shulker_box" || shulkerBoxBlockNames().contains(name);
  check.chest = doubleChestBlocks().contains(name);
  // These kinds hold no items: the key test refuses the Items key, and itemsAcceptable lets them
  // lack it.
  if (kind == Kind::jigsaw || kind == Kind::lodestone || kind == Kind::potentSulfur ||
      kind == Kind::creakingHeart) {
    check.removeItems();
  }
  if (kind == Kind::jigsaw && !check.jigsawAtDefaults()) return false;
  if (!check.idleWorkAtDefaults() || !check.containerStateAtDefaults()) return false;
  const bool itemsAcceptable = check.itemsAcceptable();
  const std::optional<std::string> expectedID = check.expectedID();
  if (!expectedID) return false;
  // The key test has to follow the checks above, since they add the family keys. Run earlier, it
  // would refuse a chest for Findable, for instance.
  return compound.stringValue("id") == *expectedID && hasKeysWithin(compound, check.allowed) &&
         hasIntPosition(compound) && itemsAcceptable && hasCommonTail(compound);
}

}  // namespace

bool isEmptyItemSlotList(const JavaNBT& value, std::size_t count) {
  const auto elements = value.listValue();
  // The element tag is tested as well as the size, so an empty list of end type fails even for a
  // count of 0.
  if (!elements || value.listElementTag() != static_cast<std::uint8_t>(NBTTag::compound) ||
      elements->size() != count) {
    return false;
  }
  for (const JavaNBT& element : *elements) {
    const JavaNBTCompound* slot = element.compoundValue();
    if (slot == nullptr || !isEmptyItemSlot(*slot, true)) return false;
  }
  return true;
}

bool isReproducibleBedrockBlockEntity(const JavaNBTCompound& compound, std::string_view block,
                                      bool pistonExtended) {
  // A state that fails this test is refused whatever its compound holds, before any rule for the
  // block is chosen.
  if (!bedrockStateProperties(block)) return false;
  const std::string name = canonicalBlockName(block);
  if (name == "minecraft:decorated_pot") return isDecoratedPotReproducible(compound);
  if (name == "minecraft:lectern") return isLecternReproducible(compound);
  // The kind may be empty. Comparisons with it are then false, and the block falls through to the
  // tests by name or state.
  const std::optional<Kind> kind = entityBlockKind(name);
  try {
    // These blocks are compared whole with their default, and this is the one branch that uses
    // pistonExtended.
    if (kind == Kind::jukebox || kind == Kind::vault || kind == Kind::trialSpawner ||
        kind == Kind::mobSpawner || isPistonBlock(name)) {
      return isDefaultReproducible(compound, block, kind, pistonExtended);
    }
    if (const std::optional<BedrockCommandBlockKind> command = bedrockCommandBlockKind(block)) {
      return isDefaultCommandBlockCompound(compound, *command);
    }
    if (const std::optional<BedrockStructureBlockType> type = bedrockStructureBlockType(block)) {
      return isDefaultStructureBlockCompound(compound, *type);
    }
    if (isBeehiveBlock(name)) return isBeehiveReproducible(compound);
    // Blocks no branch has claimed end here. One with neither a kind nor a shulker box name has no
    // expected id and is refused.
    return isGenericReproducible(compound, block, name, kind);
  } catch (const Error&) {
    // A reader of world data answers no instead of failing.
    return false;
  }
}

}  // namespace Tessaria
