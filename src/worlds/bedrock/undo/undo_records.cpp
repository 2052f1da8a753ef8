/*
 * Turns undo records into binary property lists and back, loads them from the world's database by
 * edit id, and works out which edit currently counts. The encode helpers build values bottom-up in
 * one shared builder and hand back references; the decode helpers read nodes of a tree that the
 * calling decode() keeps alive. Both halves must agree on the key strings and name tables, since
 * nothing else ties them together. Header loading feeds editState, which latestEffectiveEdit uses
 * to choose between the head and its parent. Bad input is reported by throwing a world fault, not
 * by a partial result.
 */
#include "worlds/bedrock/undo/undo_records.hpp"

#include <limits>

#include "bedrock/bedrock_chunk_layer.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/undo/undo_header_reader.hpp"
#include "worlds/common/property_list.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

using PropertyList::Node;
using PropertyList::Owned;

// Checks the range before the cast, because a plain cast would quietly change the value: 200 read
// for an std::int8_t is above 127 and throws, where the cast alone would give -56. The comparison
// works in 64 bits, which holds the limits of the signed types used here.
template <class T>
T narrow(std::int64_t value) {
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) throwWorldFault(WorldFault::undoRecord);
  return static_cast<T>(value);
}

// Encoding, straight into the binary list: an edit's record holds millions of objects.

using Builder = PropertyList::BinaryBuilder;
using Ref = Builder::Ref;
using Dictionary = Builder::Dictionary;

// The pattern of all encoders here: entry() takes a key and a callable that produces the value's
// reference, and finish() gives the reference of the completed dictionary for the parent to use.
Ref encodeV3i(Builder& b, const V3i& v) {
  Dictionary d(b);
  d.entry("x", [&] { return b.integer(v.x); });
  d.entry("y", [&] { return b.integer(v.y); });
  d.entry("z", [&] { return b.integer(v.z); });
  return d.finish();
}

// A block is a dictionary with the single key "raw", not a bare string. decodeBlock expects that
// nesting, and the size estimate in encode() counts these dictionaries.
Ref encodeBlock(Builder& b, const BlockID& block) {
  Dictionary d(b);
  d.entry("raw", [&] { return b.stable(block.raw()); });
  return d.finish();
}

Ref encodeSide(Builder& b, const BedrockSign::Side& side) {
  Dictionary d(b);
  d.entry("text", [&] { return b.string(side.text); });
  d.entry("color", [&] { return b.string(side.color); });
  d.entry("glowing", [&] { return b.boolean(side.glowing); });
  return d.finish();
}

Ref encodeSign(Builder& b, const BedrockSign& sign) {
  Dictionary d(b);
  d.entry("front", [&] { return encodeSide(b, sign.front); });
  d.entry("back", [&] { return encodeSide(b, sign.back); });
  d.entry("waxed", [&] { return b.boolean(sign.waxed); });
  return d.finish();
}

Ref encodeBanner(Builder& b, const BedrockBanner& banner) {
  Dictionary d(b);
  d.entry("color", [&] { return b.string(banner.color); });
  // The layers are finished first and their references collected, since the array is built from
  // completed values. Their order in the vector is the order decodeBanner restores.
  d.entry("layers", [&] {
    std::vector<Ref> layers;
    for (const BedrockBanner::Layer& layer : banner.layers) {
      Dictionary l(b);
      l.entry("pattern", [&] { return b.string(layer.pattern); });
      l.entry("color", [&] { return b.string(layer.color); });
      layers.push_back(l.finish());
    }
    return b.array(layers);
  });
  return d.finish();
}

// An absent item or block state leaves its key out, while the rotation is written in either case.
// A frame with neither is therefore {rotation: n}, which decodeFrame accepts.
Ref encodeFrame(Builder& b, const BedrockFrame& frame) {
  Dictionary d(b);
  if (frame.item) {
    d.entry("item", [&] {
      Dictionary item(b);
      item.entry("name", [&] { return b.string(frame.item->name); });
      item.entry("damage", [&] { return b.integer(frame.item->damage); });
      return item.finish();
    });
  }
  if (frame.blockState) d.entry("blockState", [&] { return encodeBlock(b, *frame.blockState); });
  d.entry("rotation", [&] { return b.integer(frame.rotation); });
  return d.finish();
}

Ref encodeSkull(Builder& b, const BedrockSkull& skull) {
  Dictionary d(b);
  d.entry("rotation", [&] { return b.integer(skull.rotation); });
  d.entry("active", [&] { return b.boolean(skull.active); });
  d.entry("ticks", [&] { return b.integer(skull.ticks); });
  return d.finish();
}

// {case: payload} of the enum-like values; `payload` builds the payload's entries.
template <class F>
Ref single(Builder& b, const char* key, F&& payload) {
  // A comparator with output signal 7 becomes {comparator: {_0: 7}}, and a case without data
  // becomes {daylight: {}}. The inner dictionary is written even when `payload` adds nothing,
  // because the decoders insist on a dictionary there.
  Dictionary d(b);
  d.entry(key, [&] {
    Dictionary inner(b);
    payload(inner);
    return inner.finish();
  });
  return d.finish();
}

// Whatever is not a comparator is written as daylight, so a further alternative in the variant
// needs its own branch before the last return, and a matching name in decodeSignal.
Ref encodeSignal(Builder& b, const BedrockSignalActor& signal) {
  if (const auto* comparator = std::get_if<BedrockSignalActor::Comparator>(&signal.value)) {
    return single(b, "comparator", [&](Dictionary& payload) {
      payload.entry("_0", [&] { return b.integer(comparator->outputSignal); });
    });
  }
  return single(b, "daylight", [](Dictionary&) {});
}

// Works like encodeSignal: the last return covers the case without data. A gateway carries both
// its age and its exit, and decodePortal requires the two.
Ref encodePortal(Builder& b, const BedrockEndPortal& portal) {
  if (const auto* gateway = std::get_if<BedrockEndPortal::Gateway>(&portal.value)) {
    return single(b, "gateway", [&](Dictionary& payload) {
      payload.entry("age", [&] { return b.integer(gateway->age); });
      payload.entry("exit", [&] { return encodeV3i(b, gateway->exit); });
    });
  }
  return single(b, "portal", [](Dictionary&) {});
}

// The table's rotation is stored as a real number, unlike the integer rotations of frames and
// skulls; the chest case has an empty payload.
Ref encodeEnchanting(Builder& b, const BedrockEnchantingActor& actor) {
  if (const auto* table = std::get_if<BedrockEnchantingActor::Table>(&actor.value)) {
    return single(b, "table", [&](Dictionary& payload) {
      payload.entry("_0", [&] { return b.real(table->bookRotation); });
    });
  }
  return single(b, "chest", [](Dictionary&) {});
}

// The position in these tables is the enumerator's numeric value: a pose with value 2 is written
// as "running" and read back as 2. Reordering the enum or a table would change the meaning of
// stored records, and changing a text would make records that hold the old one unreadable.
constexpr const char* statePoseNames[] = {"standing", "sitting", "running", "star"};
constexpr const char* chestHalfNames[] = {"single", "left", "right"};

Ref encodeModel(Builder& b, const WorldUndoModel& model) {
  Dictionary d(b);
  d.entry("title", [&] { return b.string(model.title); });
  if (model.thumbnail) d.entry("thumbnail", [&] { return b.data(*model.thumbnail); });
  return d.finish();
}

// The position and the four blocks are written for each cell; the rest only where present, so a
// plain cell ends after "fluidAfter". Decoding looks keys up by name, so their order is free, but
// a key added here must also be read in decodeCell or its value is lost on loading.
Ref encodeCell(Builder& b, const BedrockUndoCell& cell) {
  Dictionary d(b);
  d.entry("p", [&] { return encodeV3i(b, cell.p); });
  d.entry("before", [&] { return encodeBlock(b, cell.before); });
  d.entry("fluidBefore", [&] { return encodeBlock(b, cell.fluidBefore); });
  d.entry("after", [&] { return encodeBlock(b, cell.after); });
  d.entry("fluidAfter", [&] { return encodeBlock(b, cell.fluidAfter); });
  if (cell.liveTerrainPart) d.entry("liveTerrainPart", [&] { return b.integer(*cell.liveTerrainPart); });
  if (cell.outsideModel) d.entry("outsideModel", [&] { return b.boolean(*cell.outsideModel); });
  if (cell.note) d.entry("note", [&] { return b.integer(*cell.note); });
  if (cell.sign) d.entry("sign", [&] { return encodeSign(b, *cell.sign); });
  if (cell.banner) d.entry("banner", [&] { return encodeBanner(b, *cell.banner); });
  if (cell.frame) d.entry("frame", [&] { return encodeFrame(b, *cell.frame); });
  if (cell.skull) d.entry("skull", [&] { return encodeSkull(b, *cell.skull); });
  if (cell.bedColor) d.entry("bedColor", [&] { return b.integer(*cell.bedColor); });
  if (cell.pot) {
    // Two levels of absence are kept apart: no "pot" key means the cell has no pot data, while an
    // empty "pot" dictionary means a pot without a plant.
    d.entry("pot", [&] {
      Dictionary pot(b);
      if (cell.pot->plant) pot.entry("plant", [&] { return encodeBlock(b, *cell.pot->plant); });
      return pot.finish();
    });
  }
  if (cell.signal) d.entry("signal", [&] { return encodeSignal(b, *cell.signal); });
  if (cell.portal) d.entry("portal", [&] { return encodePortal(b, *cell.portal); });
  if (cell.statuePose) {
    // The enumerator indexes the table directly, without a range check, so a new pose needs its
    // name in the table first. The same holds for the chest halves below.
    d.entry("statuePose", [&] { return b.string(statePoseNames[static_cast<int>(*cell.statuePose)]); });
  }
  if (cell.enchanting) d.entry("enchanting", [&] { return encodeEnchanting(b, *cell.enchanting); });
  if (cell.campfireSignal) d.entry("campfireSignal", [&] { return b.boolean(*cell.campfireSignal); });
  if (cell.shulkerFacing) d.entry("shulkerFacing", [&] { return b.integer(*cell.shulkerFacing); });
  if (cell.pistonExtended) d.entry("pistonExtended", [&] { return b.boolean(*cell.pistonExtended); });
  if (cell.chestHalf) {
    d.entry("chestHalf", [&] { return b.string(chestHalfNames[static_cast<int>(*cell.chestHalf)]); });
  }
  if (cell.crafterMask) d.entry("crafterMask", [&] { return b.integer(*cell.crafterMask); });
  if (cell.potSherds) {
    // The sherds sit in a dictionary under "items" rather than directly as an array, and
    // decodeCell unwraps the same level.
    d.entry("potSherds", [&] {
      Dictionary sherds(b);
      sherds.entry("items", [&] {
        std::vector<Ref> items;
        for (const std::string& item : cell.potSherds->items) items.push_back(b.string(item));
        return b.array(items);
      });
      return sherds.finish();
    });
  }
  if (cell.shelfSlot) d.entry("shelfSlot", [&] { return b.integer(*cell.shelfSlot); });
  if (cell.expectedSign) d.entry("expectedSign", [&] { return encodeSign(b, *cell.expectedSign); });
  return d.finish();
}

// Decoding.

V3i decodeV3i(Node n) {
  // No range check is needed: list initialization does not allow a narrowing conversion, so the
  // coordinates must be able to hold what integerValue returns.
  return {PropertyList::integerValue(PropertyList::required(n, "x")), PropertyList::integerValue(PropertyList::required(n, "y")),
          PropertyList::integerValue(PropertyList::required(n, "z"))};
}

BlockID decodeBlock(Node n) { return BlockID::fromRaw(PropertyList::stringValue(PropertyList::required(n, "raw"))); }

BedrockSign::Side decodeSide(Node n) {
  BedrockSign::Side side;
  side.text = PropertyList::stringValue(PropertyList::required(n, "text"));
  side.color = PropertyList::stringValue(PropertyList::required(n, "color"));
  side.glowing = PropertyList::booleanValue(PropertyList::required(n, "glowing"));
  return side;
}

BedrockSign decodeSign(Node n) {
  // The braces are positional, so front, back and waxed must stay in the order in which
  // BedrockSign takes them; swapping the two sides would still compile.
  return {decodeSide(PropertyList::required(n, "front")), decodeSide(PropertyList::required(n, "back")),
          PropertyList::booleanValue(PropertyList::required(n, "waxed"))};
}

BedrockBanner decodeBanner(Node n) {
  BedrockBanner banner;
  banner.color = PropertyList::stringValue(PropertyList::required(n, "color"));
  for (Node layer : PropertyList::arrayItems(PropertyList::required(n, "layers"))) {
    banner.layers.push_back({PropertyList::stringValue(PropertyList::required(layer, "pattern")),
                             PropertyList::stringValue(PropertyList::required(layer, "color"))});
  }
  return banner;
}

BedrockFrame decodeFrame(Node n) {
  BedrockFrame frame;
  // A missing item is fine, but an item that is present must have both name and damage. The damage
  // has to fit 16 bits, so 32767 is accepted and 32768 throws.
  if (Node item = PropertyList::find(n, "item")) {
    frame.item = BedrockFrame::Item{PropertyList::stringValue(PropertyList::required(item, "name")),
                                    narrow<std::int16_t>(PropertyList::integerValue(PropertyList::required(item, "damage")))};
  }
  if (Node state = PropertyList::find(n, "blockState")) frame.blockState = decodeBlock(state);
  frame.rotation = narrow<std::int32_t>(PropertyList::integerValue(PropertyList::required(n, "rotation")));
  return frame;
}

BedrockSkull decodeSkull(Node n) {
  // Positional as well: rotation and ticks are both 32-bit integers, so exchanging them would go
  // unnoticed by the compiler.
  return {narrow<std::int32_t>(PropertyList::integerValue(PropertyList::required(n, "rotation"))),
          PropertyList::booleanValue(PropertyList::required(n, "active")),
          narrow<std::int32_t>(PropertyList::integerValue(PropertyList::required(n, "ticks")))};
}

// The one key of an enum-like value and its payload.
std::pair<std::string, Node> singleCase(Node n) {
  // An empty dictionary or one with two keys is refused, since it would not say which case is
  // meant. The name is returned as its own string, but the node still belongs to the caller's tree
  // and must not outlive it.
  const auto items = PropertyList::dictionaryItems(n);
  if (items.size() != 1) throwWorldFault(WorldFault::undoRecord);
  return items.front();
}

BedrockSignalActor decodeSignal(Node n) {
  const auto [name, payload] = singleCase(n);
  if (name == "comparator") {
    return BedrockSignalActor::comparator(
        narrow<std::int32_t>(PropertyList::integerValue(PropertyList::required(payload, "_0"))));
  }
  // The payload of the case without data is still checked: {daylight: {}} is read, {daylight: 3}
  // throws. An unknown case name ends in the same fault.
  if (name == "daylight" && PropertyList::isDictionary(payload)) return BedrockSignalActor::daylight();
  throwWorldFault(WorldFault::undoRecord);
}

// The counterpart of encodePortal. The gateway's age is limited to 32 bits, and its exit goes
// through decodeV3i like a cell position.
BedrockEndPortal decodePortal(Node n) {
  const auto [name, payload] = singleCase(n);
  if (name == "gateway") {
    return BedrockEndPortal::gateway(
        narrow<std::int32_t>(PropertyList::integerValue(PropertyList::required(payload, "age"))),
        decodeV3i(PropertyList::required(payload, "exit")));
  }
  if (name == "portal" && PropertyList::isDictionary(payload)) return BedrockEndPortal::portal();
  throwWorldFault(WorldFault::undoRecord);
}

// The rotation is read as a real number and cast down to float, with no range check like the one
// narrow makes for integers.
BedrockEnchantingActor decodeEnchanting(Node n) {
  const auto [name, payload] = singleCase(n);
  if (name == "table") {
    return BedrockEnchantingActor::table(
        static_cast<float>(PropertyList::realValue(PropertyList::required(payload, "_0"))));
  }
  if (name == "chest" && PropertyList::isDictionary(payload)) return {BedrockEnchantingActor::Chest{}};
  throwWorldFault(WorldFault::undoRecord);
}

// Finds the text in the table and turns its index into the enumerator: "right" is at index 2 of
// the chest halves and gives the value 2. The match is exact, including case, and an unlisted text
// throws instead of falling back to a default. The table's length is deduced from the array, so
// added names are covered without further changes.
template <class E, std::size_t N>
E decodeName(Node n, const char* const (&names)[N]) {
  const std::string text = PropertyList::stringValue(n);
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) return static_cast<E>(i);
  }
  throwWorldFault(WorldFault::undoRecord);
}

WorldUndoModel decodeModel(Node n) {
  WorldUndoModel model;
  model.title = PropertyList::stringValue(PropertyList::required(n, "title"));
  if (Node thumbnail = PropertyList::find(n, "thumbnail")) model.thumbnail = PropertyList::dataValue(thumbnail);
  return model;
}

// Only a missing key gives an empty result. If the key is there, `decode` runs and its exceptions
// pass through, so a value of the wrong type fails the record instead of being dropped as if it
// were absent.
template <class T, class F>
std::optional<T> optional(Node n, const char* key, F decode) {
  Node value = PropertyList::find(n, key);
  if (value == nullptr) return std::nullopt;
  return decode(value);
}

BedrockUndoCell decodeCell(Node n) {
  BedrockUndoCell cell;
  // These five keys are the ones encodeCell writes unconditionally, so a cell lacking one of them
  // is treated as damaged and throws.
  cell.p = decodeV3i(PropertyList::required(n, "p"));
  cell.before = decodeBlock(PropertyList::required(n, "before"));
  cell.fluidBefore = decodeBlock(PropertyList::required(n, "fluidBefore"));
  cell.after = decodeBlock(PropertyList::required(n, "after"));
  cell.fluidAfter = decodeBlock(PropertyList::required(n, "fluidAfter"));
  // Shared by note, bedColor and shulkerFacing, which are held in 8 bits: a value outside -128 to
  // 127 throws.
  const auto int8 = [](Node v) { return narrow<std::int8_t>(PropertyList::integerValue(v)); };
  cell.liveTerrainPart = PropertyList::optionalInteger(n, "liveTerrainPart");
  cell.outsideModel = PropertyList::optionalBoolean(n, "outsideModel");
  cell.note = optional<std::int8_t>(n, "note", int8);
  // For the fields held as BedrockRareData, the std::optional converts on assignment, and heap
  // memory is taken only when a value is present.
  cell.sign = optional<BedrockSign>(n, "sign", decodeSign);
  cell.banner = optional<BedrockBanner>(n, "banner", decodeBanner);
  cell.frame = optional<BedrockFrame>(n, "frame", decodeFrame);
  cell.skull = optional<BedrockSkull>(n, "skull", decodeSkull);
  cell.bedColor = optional<std::int8_t>(n, "bedColor", int8);
  // Mirrors the nesting of the encoder: an empty "pot" dictionary gives a pot whose plant is
  // empty, not a missing pot.
  cell.pot = optional<BedrockFlowerPot>(n, "pot", [](Node v) {
    return BedrockFlowerPot{optional<BlockID>(v, "plant", decodeBlock)};
  });
  cell.signal = optional<BedrockSignalActor>(n, "signal", decodeSignal);
  cell.portal = optional<BedrockEndPortal>(n, "portal", decodePortal);
  cell.statuePose = optional<BedrockStatuePose>(
      n, "statuePose", [](Node v) { return decodeName<BedrockStatuePose>(v, statePoseNames); });
  cell.enchanting = optional<BedrockEnchantingActor>(n, "enchanting", decodeEnchanting);
  cell.campfireSignal = PropertyList::optionalBoolean(n, "campfireSignal");
  cell.shulkerFacing = optional<std::int8_t>(n, "shulkerFacing", int8);
  cell.pistonExtended = PropertyList::optionalBoolean(n, "pistonExtended");
  cell.chestHalf = optional<BedrockChestHalf>(
      n, "chestHalf", [](Node v) { return decodeName<BedrockChestHalf>(v, chestHalfNames); });
  cell.crafterMask = optional<std::int16_t>(
      n, "crafterMask", [](Node v) { return narrow<std::int16_t>(PropertyList::integerValue(v)); });
  cell.potSherds = optional<BedrockPotSherds>(n, "potSherds", [](Node v) {
    BedrockPotSherds sherds;
    for (Node item : PropertyList::arrayItems(PropertyList::required(v, "items"))) {
      sherds.items.push_back(PropertyList::stringValue(item));
    }
    return sherds;
  });
  cell.shelfSlot = optional<std::int32_t>(
      n, "shelfSlot", [](Node v) { return narrow<std::int32_t>(PropertyList::integerValue(v)); });
  cell.expectedSign = optional<BedrockSign>(n, "expectedSign", decodeSign);
  return cell;
}

// A template because the record and the header have these fields in common but no common base. The
// header holds nothing beyond them, so a field added to it belongs here and also in
// readBinaryUndoHeader; otherwise the result would depend on which of the two paths read the
// bytes.
template <class Head>
void decodeHeadFields(Node root, Head& head) {
  head.parent = PropertyList::optionalString(root, "parent");
  head.createdAt = optional<double>(root, "createdAt", PropertyList::dateValue);
  head.blockCount = PropertyList::optionalInteger(root, "blockCount");
  head.modelInfo = optional<WorldUndoModel>(root, "modelInfo", decodeModel);
  head.outsideCount = PropertyList::optionalInteger(root, "outsideCount");
  head.hasLiveCells = PropertyList::optionalBoolean(root, "hasLiveCells");
  head.inverseID = PropertyList::optionalString(root, "inverseID");
  head.allowPartialRecovery = PropertyList::optionalBoolean(root, "allowPartialRecovery");
}

// The two failures stay distinguishable: an id that is no UUID text gives the recordID fault, a
// well-formed id with nothing stored gives undoRecord. The check comes first so that a malformed
// id never becomes part of a database key.
std::string loadBytes(std::string_view editID, BedrockLevelDB& db) {
  if (!isUUIDText(editID)) throwWorldFault(WorldFault::recordID);
  std::optional<std::string> bytes = db.get(undoRecordKey(editID));
  if (!bytes) throwWorldFault(WorldFault::undoRecord);
  return std::move(*bytes);
}

}  // namespace

std::string BedrockUndoRecord::encode() const { return encode(cells); }

// Only the cells come from the argument. The member `cells` is not looked at, and blockCount,
// outsideCount and hasLiveCells are written as they stand, not derived from `recordCells`, so the
// caller must set them to match.
std::string BedrockUndoRecord::encode(const std::vector<BedrockUndoCell>& recordCells) const {
  // The 24 references are keys and values: 10 for the cell's five entries, 6 for the position and
  // 2 for each of the four blocks. For 1,000 cells this reserves 6,064 and 25,064; optional block
  // data comes on top of that.
  Builder b;
  // A plain cell is six dictionaries (the cell, its position and its four blocks) of 24
  // references, and one more in the list of cells.
  b.reserve(recordCells.size() * 6 + 64, recordCells.size() * 25 + 64);
  Dictionary d(b);
  if (parent) d.entry("parent", [&] { return b.string(*parent); });
  if (createdAt) d.entry("createdAt", [&] { return b.date(*createdAt); });
  if (blockCount) d.entry("blockCount", [&] { return b.integer(*blockCount); });
  d.entry("dimension", [&] { return b.string(dimension); });
  // Written even when there are no cells, as is "dimension" above, because decode() requires both
  // keys.
  d.entry("cells", [&] {
    std::vector<Ref> list;
    list.reserve(recordCells.size());
    for (const BedrockUndoCell& cell : recordCells) list.push_back(encodeCell(b, cell));
    return b.array(list);
  });
  if (templateCount) d.entry("templateCount", [&] { return b.integer(*templateCount); });
  if (modelInfo) d.entry("modelInfo", [&] { return encodeModel(b, *modelInfo); });
  if (outsideCount) d.entry("outsideCount", [&] { return b.integer(*outsideCount); });
  if (hasLiveCells) d.entry("hasLiveCells", [&] { return b.boolean(*hasLiveCells); });
  if (inverseID) d.entry("inverseID", [&] { return b.string(*inverseID); });
  if (inverseParts) d.entry("inverseParts", [&] { return b.integer(*inverseParts); });
  if (allowPartialRecovery) {
    d.entry("allowPartialRecovery", [&] { return b.boolean(*allowPartialRecovery); });
  }
  // The inner finish() closes the root dictionary; its reference then tells the builder which
  // object is the top of the list.
  return b.finish(d.finish());
}

BedrockUndoRecord BedrockUndoRecord::decode(std::string_view bytes) {
  // `root` owns the tree that the nodes below point into, so it has to live until the last field
  // has been read.
  const Owned root = PropertyList::decode(bytes);
  BedrockUndoRecord record;
  decodeHeadFields(root.get(), record);
  record.dimension = PropertyList::stringValue(PropertyList::required(root.get(), "dimension"));
  // One bad cell throws out of the loop and the whole record fails; a shortened list of cells is
  // never returned.
  for (Node cell : PropertyList::arrayItems(PropertyList::required(root.get(), "cells"))) {
    record.cells.push_back(decodeCell(cell));
  }
  // These two are read here because the header does not have them, so decodeHeadFields cannot fill
  // them.
  record.templateCount = PropertyList::optionalInteger(root.get(), "templateCount");
  record.inverseParts = PropertyList::optionalInteger(root.get(), "inverseParts");
  return record;
}

BedrockUndoHeader BedrockUndoHeader::decode(std::string_view bytes) {
  // An empty result means only that the quick reader declined the bytes, not that they are bad.
  // The full path below reads just the head fields as well: it asks for neither "dimension" nor
  // "cells", so a header can be read from a list that BedrockUndoRecord::decode refuses.
  if (auto header = readBinaryUndoHeader(bytes)) return std::move(*header);
  const Owned root = PropertyList::decode(bytes);
  BedrockUndoHeader header;
  decodeHeadFields(root.get(), header);
  return header;
}

BedrockUndoRecord BedrockUndo::loadRecord(std::string_view editID, BedrockLevelDB& db) {
  // The bytes are a temporary that lasts until the end of this expression, so the decoded record
  // has to own its strings and must not keep views into them. The same applies to loadHeader.
  return BedrockUndoRecord::decode(loadBytes(editID, db));
}

BedrockUndoHeader BedrockUndo::loadHeader(std::string_view editID, BedrockLevelDB& db) {
  return BedrockUndoHeader::decode(loadBytes(editID, db));
}

std::optional<std::string> BedrockUndo::editState(std::string_view editID,
                                                  const BedrockUndoHeader& header,
                                                  BedrockLevelDB& db) {
  namespace S = BedrockJobState;
  // The order of the checks is a ranking: a queued undo outweighs allowPartialRecovery, which
  // outweighs the edit's own job. An edit that is "done" but whose undo is still "pending"
  // therefore reports "undoPending".
  if (header.inverseID) {
    const std::optional<std::string> undo = BedrockJobs::jobState(*header.inverseID, db);
    // An undo job that the record names but that has no state is a broken history and throws. A
    // missing state of the edit itself, in the last line, is passed on as an empty result.
    if (!undo) throwWorldFault(WorldFault::jobHistory);
    const std::string_view s = *undo;
    if (s == S::done) return std::string(S::undoDone);
    if (s == S::pending || s == S::loading || s == S::checking) return std::string(S::undoPending);
    if (s == S::started || s == S::uncertain) return std::string(S::undoInterrupted);
    // An undo job that met protected terrain placed nothing: it failed like a conflict.
    if (s == S::checkFailed || s == S::restored || s == S::failed || s == S::loadFailed ||
        s == S::conflict || s == S::protectedTerrain) {
      return std::string(S::undoFailed);
    }
    S::throwUnknown(s);
  }
  // An absent flag counts as false, so records without it fall through to the job's own state.
  if (header.allowPartialRecovery.value_or(false)) return std::string(S::undoInterrupted);
  return BedrockJobs::jobState(editID, db);
}

BedrockLatestEdit BedrockUndo::latestEffectiveEdit(BedrockLevelDB& db) {
  const std::optional<std::string> head = BedrockJobs::headEditID(db);
  // No head means no edit to report: all four fields stay empty and nothing is thrown.
  if (!head) return {};
  const BedrockUndoHeader header = loadHeader(*head, db);
  const std::optional<std::string> state = editState(*head, header, db);
  // With the head still in effect, its state fills both currentState and headState. An empty state
  // also differs from "undoDone", so a head without a known state remains the current edit.
  if (state != BedrockJobState::undoDone) return {head, header.inverseID, state, state};
  // The only edit was undone: there is no current id, but headState still says "undoDone", which
  // sets this apart from a world without a head.
  if (!header.parent) return {std::nullopt, std::nullopt, std::nullopt, state};
  const BedrockUndoHeader parent = loadHeader(*header.parent, db);
  // For a head that is undone and a parent whose job is pending, the result is the parent's id,
  // its inverse id if it has one, "pending" and "undoDone". The parent's state is returned as
  // found, even if that is "undoDone" too; a parent id without a stored record throws in
  // loadHeader.
  return {header.parent, parent.inverseID, editState(*header.parent, parent, db), state};
}

BlockID BedrockUndo::structureLayerBlock(std::size_t index, const JavaNBT& layer,
                                         std::size_t expectedLength, const JavaNBT& palette) {
  // Both layer forms are reduced to one number first, so the palette rules below exist once. The
  // length must match exactly, even if the index would fit, because a layer of another size does
  // not describe the expected volume.
  std::int64_t value = 0;
  if (layer.tag() == NBTTag::list) {
    const auto elements = *layer.listValue();
    if (layer.listElementTag() != static_cast<std::uint8_t>(NBTTag::int_) ||
        elements.size() != expectedLength || index >= elements.size()) {
      throwWorldFault(WorldFault::captureTemplate);
    }
    const auto number = elements[index].integerValue();
    if (!number) throwWorldFault(WorldFault::captureTemplate);
    value = *number;
  } else if (layer.tag() == NBTTag::intArray) {
    const auto elements = *layer.intArrayValue();
    if (elements.size() != expectedLength || index >= elements.size()) throwWorldFault(WorldFault::captureTemplate);
    value = elements[index];
  } else {
    throwWorldFault(WorldFault::captureTemplate);
  }
  // Tested before the palette is looked at, so an air position is resolved even if the palette is
  // not a list. Other negative numbers are refused in the next line.
  if (value == -1) return BlockID("minecraft:air");
  if (palette.tag() != NBTTag::list || value < 0) throwWorldFault(WorldFault::captureTemplate);
  const auto entries = *palette.listValue();
  // The value is known not to be negative here, so the unsigned cast keeps it unchanged. With a
  // palette of dirt and stone, 1 gives stone and 2 throws.
  if (static_cast<std::uint64_t>(value) >= entries.size()) throwWorldFault(WorldFault::captureTemplate);
  const JavaNBTCompound* entry = entries[static_cast<std::size_t>(value)].compoundValue();
  if (entry == nullptr) throwWorldFault(WorldFault::captureTemplate);
  return BedrockChunkLayer::blockIDFromPaletteEntry(*entry);
}

}  // namespace Tessaria
