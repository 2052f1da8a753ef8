/*
 * Turns undo records into binary property lists and back, and works out from the stored records
 * what became of an edit. Writing and reading mirror each other key by key: an absent optional
 * value leaves its key out, and a missing optional key reads as absent. Full records and the
 * shorter headers share one reader for their common fields, so the state of an edit can be judged
 * without its cells. For that judgement the header is loaded from the database, the undo job's
 * state takes precedence over the edit's own, and the search for the newest effective edit steps
 * from an undone head to its parent. Nothing is kept between calls; the state lives in the
 * database passed in.
 */
#include "worlds/bedrock/undo_records.hpp"

#include <limits>

#include "bedrock/bedrock_chunk_layer.hpp"
#include "worlds/bedrock/job_keys.hpp"
#include "worlds/bedrock/undo_header_reader.hpp"
#include "worlds/common/property_list.hpp"
#include "worlds/common/world_error.hpp"

namespace tessaria {
namespace {

using plist::Node;
using plist::Owned;

// Brings a stored 64-bit number into the smaller signed type of its field, and raises a fault
// where a plain cast would wrap. For std::int8_t, 127 passes and 128 is refused instead of turning
// into -128. The comparison relies on T being signed and no wider than 64 bits, as in the uses
// below.
template <class T>
T narrow(std::int64_t value) {
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) throwWorldFault(WorldFault::undoRecord);
  return static_cast<T>(value);
}

// Encoding.

Owned encodeV3i(const V3i& v) {
  Owned d = plist::dictionary();
  plist::set(d.get(), "x", plist::integer(v.x));
  plist::set(d.get(), "y", plist::integer(v.y));
  plist::set(d.get(), "z", plist::integer(v.z));
  return d;
}

// A block is wrapped in a dictionary with the one key "raw" instead of being stored as a bare
// string; decodeBlock expects this same shape.
Owned encodeBlock(const BlockID& block) {
  Owned d = plist::dictionary();
  plist::set(d.get(), "raw", plist::string(block.raw()));
  return d;
}

Owned encodeSide(const BedrockSign::Side& side) {
  Owned d = plist::dictionary();
  plist::set(d.get(), "text", plist::string(side.text));
  plist::set(d.get(), "color", plist::string(side.color));
  plist::set(d.get(), "glowing", plist::boolean(side.glowing));
  return d;
}

// Both sides are written even when their text is empty, because decodeSign requires "front" and
// "back".
Owned encodeSign(const BedrockSign& sign) {
  Owned d = plist::dictionary();
  plist::set(d.get(), "front", encodeSide(sign.front));
  plist::set(d.get(), "back", encodeSide(sign.back));
  plist::set(d.get(), "waxed", plist::boolean(sign.waxed));
  return d;
}

Owned encodeBanner(const BedrockBanner& banner) {
  Owned d = plist::dictionary();
  plist::set(d.get(), "color", plist::string(banner.color));
  // The layers stay in the order of the vector, and decodeBanner appends them in that same order.
  // A banner without layers still writes an empty array, since the key is required on reading.
  Owned layers = plist::array();
  for (const BedrockBanner::Layer& layer : banner.layers) {
    Owned l = plist::dictionary();
    plist::set(l.get(), "pattern", plist::string(layer.pattern));
    plist::set(l.get(), "color", plist::string(layer.color));
    plist::append(layers.get(), std::move(l));
  }
  plist::set(d.get(), "layers", std::move(layers));
  return d;
}

Owned encodeFrame(const BedrockFrame& frame) {
  Owned d = plist::dictionary();
  // An empty frame has no "item" key at all, so absence is what tells it from a frame holding
  // something. The rotation is written in either case.
  if (frame.item) {
    Owned item = plist::dictionary();
    plist::set(item.get(), "name", plist::string(frame.item->name));
    plist::set(item.get(), "damage", plist::integer(frame.item->damage));
    plist::set(d.get(), "item", std::move(item));
  }
  if (frame.blockState) plist::set(d.get(), "blockState", encodeBlock(*frame.blockState));
  plist::set(d.get(), "rotation", plist::integer(frame.rotation));
  return d;
}

Owned encodeSkull(const BedrockSkull& skull) {
  Owned d = plist::dictionary();
  plist::set(d.get(), "rotation", plist::integer(skull.rotation));
  plist::set(d.get(), "active", plist::boolean(skull.active));
  plist::set(d.get(), "ticks", plist::integer(skull.ticks));
  return d;
}

// {case: payload} of the enum-like values.
Owned single(const char* key, Owned payload) {
  // Makes a dictionary with exactly one entry, the form singleCase demands on reading. The key
  // tells which case it is and the payload carries that case's values. A comparator with output 7
  // becomes {comparator: {_0: 7}}.
  Owned d = plist::dictionary();
  plist::set(d.get(), key, std::move(payload));
  return d;
}

Owned encodeSignal(const BedrockSignalActor& signal) {
  if (const auto* comparator = std::get_if<BedrockSignalActor::Comparator>(&signal.value)) {
    Owned payload = plist::dictionary();
    plist::set(payload.get(), "_0", plist::integer(comparator->outputSignal));
    return single("comparator", std::move(payload));
  }
  // A case without values still gets an empty dictionary as payload, because decodeSignal checks
  // that the payload is a dictionary.
  return single("daylight", plist::dictionary());
}

// Uses the same one-key form: a gateway carries its age and exit, and whatever is not a gateway is
// written as "portal" with an empty payload.
Owned encodePortal(const BedrockEndPortal& portal) {
  if (const auto* gateway = std::get_if<BedrockEndPortal::Gateway>(&portal.value)) {
    Owned payload = plist::dictionary();
    plist::set(payload.get(), "age", plist::integer(gateway->age));
    plist::set(payload.get(), "exit", encodeV3i(gateway->exit));
    return single("gateway", std::move(payload));
  }
  return single("portal", plist::dictionary());
}

// A table keeps its book rotation as a real number under "_0"; the other case is written as
// "chest" with an empty payload.
Owned encodeEnchanting(const BedrockEnchantingActor& actor) {
  if (const auto* table = std::get_if<BedrockEnchantingActor::Table>(&actor.value)) {
    Owned payload = plist::dictionary();
    plist::set(payload.get(), "_0", plist::real(table->bookRotation));
    return single("table", std::move(payload));
  }
  return single("chest", plist::dictionary());
}

// The position in the list is the enumerator's numeric value, in both directions: value 1 is
// written as "sitting" and "sitting" is read back as 1. Names must therefore stay in the order of
// the enumerators, and a renamed entry would make records already stored under the old name
// unreadable.
constexpr const char* statePoseNames[] = {"standing", "sitting", "running", "star"};
// Bound to the enumerator values in the same way as the pose names: value 2 is written as "right".
constexpr const char* chestHalfNames[] = {"single", "left", "right"};

Owned encodeModel(const WorldUndoModel& model) {
  Owned d = plist::dictionary();
  plist::set(d.get(), "title", plist::string(model.title));
  if (model.thumbnail) plist::set(d.get(), "thumbnail", plist::data(*model.thumbnail));
  return d;
}

// Writes one changed position: the block and fluid before and after, which are required, then
// whichever extra details the cell has. A new detail needs a line here and one with the same key
// in decodeCell, or it is lost when the record is read back.
Owned encodeCell(const BedrockUndoCell& cell) {
  Owned d = plist::dictionary();
  // A borrowed handle into the dictionary that d owns; it stays usable because d lives until the
  // function returns.
  Node n = d.get();
  plist::set(n, "p", encodeV3i(cell.p));
  plist::set(n, "before", encodeBlock(cell.before));
  plist::set(n, "fluidBefore", encodeBlock(cell.fluidBefore));
  plist::set(n, "after", encodeBlock(cell.after));
  plist::set(n, "fluidAfter", encodeBlock(cell.fluidAfter));
  if (cell.liveTerrainPart) plist::set(n, "liveTerrainPart", plist::integer(*cell.liveTerrainPart));
  if (cell.outsideModel) plist::set(n, "outsideModel", plist::boolean(*cell.outsideModel));
  if (cell.note) plist::set(n, "note", plist::integer(*cell.note));
  if (cell.sign) plist::set(n, "sign", encodeSign(*cell.sign));
  if (cell.banner) plist::set(n, "banner", encodeBanner(*cell.banner));
  if (cell.frame) plist::set(n, "frame", encodeFrame(*cell.frame));
  if (cell.skull) plist::set(n, "skull", encodeSkull(*cell.skull));
  if (cell.bedColor) plist::set(n, "bedColor", plist::integer(*cell.bedColor));
  // Three situations stay apart: no "pot" key means no pot data, an empty dictionary means a pot
  // without a plant, and a dictionary with "plant" means a planted pot.
  if (cell.pot) {
    Owned pot = plist::dictionary();
    if (cell.pot->plant) plist::set(pot.get(), "plant", encodeBlock(*cell.pot->plant));
    plist::set(n, "pot", std::move(pot));
  }
  if (cell.signal) plist::set(n, "signal", encodeSignal(*cell.signal));
  if (cell.portal) plist::set(n, "portal", encodePortal(*cell.portal));
  if (cell.statuePose) {
    // The enumerator is used directly as an index, so a pose added to the enum needs its name in
    // the table first.
    plist::set(n, "statuePose", plist::string(statePoseNames[static_cast<int>(*cell.statuePose)]));
  }
  if (cell.enchanting) plist::set(n, "enchanting", encodeEnchanting(*cell.enchanting));
  if (cell.campfireSignal) plist::set(n, "campfireSignal", plist::boolean(*cell.campfireSignal));
  if (cell.shulkerFacing) plist::set(n, "shulkerFacing", plist::integer(*cell.shulkerFacing));
  if (cell.pistonExtended) plist::set(n, "pistonExtended", plist::boolean(*cell.pistonExtended));
  if (cell.chestHalf) {
    plist::set(n, "chestHalf", plist::string(chestHalfNames[static_cast<int>(*cell.chestHalf)]));
  }
  if (cell.crafterMask) plist::set(n, "crafterMask", plist::integer(*cell.crafterMask));
  if (cell.potSherds) {
    Owned items = plist::array();
    for (const std::string& item : cell.potSherds->items) plist::append(items.get(), plist::string(item));
    // The list sits inside a dictionary under "items" rather than directly under "potSherds";
    // decodeCell unwraps it the same way.
    plist::set(n, "potSherds", single("items", std::move(items)));
  }
  if (cell.shelfSlot) plist::set(n, "shelfSlot", plist::integer(*cell.shelfSlot));
  if (cell.expectedSign) plist::set(n, "expectedSign", encodeSign(*cell.expectedSign));
  return d;
}

// Decoding.

V3i decodeV3i(Node n) {
  return {plist::integerValue(plist::required(n, "x")), plist::integerValue(plist::required(n, "y")),
          plist::integerValue(plist::required(n, "z"))};
}

BlockID decodeBlock(Node n) { return BlockID::fromRaw(plist::stringValue(plist::required(n, "raw"))); }

BedrockSign::Side decodeSide(Node n) {
  BedrockSign::Side side;
  side.text = plist::stringValue(plist::required(n, "text"));
  side.color = plist::stringValue(plist::required(n, "color"));
  side.glowing = plist::booleanValue(plist::required(n, "glowing"));
  return side;
}

BedrockSign decodeSign(Node n) {
  return {decodeSide(plist::required(n, "front")), decodeSide(plist::required(n, "back")),
          plist::booleanValue(plist::required(n, "waxed"))};
}

BedrockBanner decodeBanner(Node n) {
  BedrockBanner banner;
  banner.color = plist::stringValue(plist::required(n, "color"));
  for (Node layer : plist::arrayItems(plist::required(n, "layers"))) {
    banner.layers.push_back({plist::stringValue(plist::required(layer, "pattern")),
                             plist::stringValue(plist::required(layer, "color"))});
  }
  return banner;
}

BedrockFrame decodeFrame(Node n) {
  BedrockFrame frame;
  if (Node item = plist::find(n, "item")) {
    // The damage must fit 16 bits: 32767 is accepted and 32768 raises the fault.
    frame.item = BedrockFrame::Item{plist::stringValue(plist::required(item, "name")),
                                    narrow<std::int16_t>(plist::integerValue(plist::required(item, "damage")))};
  }
  if (Node state = plist::find(n, "blockState")) frame.blockState = decodeBlock(state);
  frame.rotation = narrow<std::int32_t>(plist::integerValue(plist::required(n, "rotation")));
  return frame;
}

BedrockSkull decodeSkull(Node n) {
  return {narrow<std::int32_t>(plist::integerValue(plist::required(n, "rotation"))),
          plist::booleanValue(plist::required(n, "active")),
          narrow<std::int32_t>(plist::integerValue(plist::required(n, "ticks")))};
}

// The one key of an enum-like value and its payload.
std::pair<std::string, Node> singleCase(Node n) {
  // The returned node belongs to the decoded tree, so it may be used only while the owner of that
  // tree is alive. The decode methods keep the root in a local variable for this reason.
  const auto items = plist::dictionaryItems(n);
  // An empty dictionary names no case and two keys would be ambiguous, so both are refused rather
  // than picking one.
  if (items.size() != 1) throwWorldFault(WorldFault::undoRecord);
  return items.front();
}

BedrockSignalActor decodeSignal(Node n) {
  const auto [name, payload] = singleCase(n);
  if (name == "comparator") {
    return BedrockSignalActor::comparator(
        narrow<std::int32_t>(plist::integerValue(plist::required(payload, "_0"))));
  }
  // The payload of a case without values is still checked for its type, though its contents are
  // not looked at.
  if (name == "daylight" && plist::isDictionary(payload)) return BedrockSignalActor::daylight();
  // Reached for an unknown case name as well as for a daylight payload that is no dictionary.
  throwWorldFault(WorldFault::undoRecord);
}

// The inverse of encodePortal. The age must fit 32 bits, and a name other than the two known ones
// raises the fault.
BedrockEndPortal decodePortal(Node n) {
  const auto [name, payload] = singleCase(n);
  if (name == "gateway") {
    return BedrockEndPortal::gateway(
        narrow<std::int32_t>(plist::integerValue(plist::required(payload, "age"))),
        decodeV3i(plist::required(payload, "exit")));
  }
  if (name == "portal" && plist::isDictionary(payload)) return BedrockEndPortal::portal();
  throwWorldFault(WorldFault::undoRecord);
}

// The inverse of encodeEnchanting; the rotation is brought back to float from the real number in
// the list.
BedrockEnchantingActor decodeEnchanting(Node n) {
  const auto [name, payload] = singleCase(n);
  if (name == "table") {
    return BedrockEnchantingActor::table(
        static_cast<float>(plist::realValue(plist::required(payload, "_0"))));
  }
  if (name == "chest" && plist::isDictionary(payload)) return {BedrockEnchantingActor::Chest{}};
  throwWorldFault(WorldFault::undoRecord);
}

// Finds the text in the table and turns its index into the enumerator. With chestHalfNames, "left"
// matches at index 1 and gives the enumerator of value 1. The comparison is exact, so "Left" would
// be refused. N is deduced from the table, so the loop follows its length.
template <class E, std::size_t N>
E decodeName(Node n, const char* const (&names)[N]) {
  const std::string text = plist::stringValue(n);
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) return static_cast<E>(i);
  }
  throwWorldFault(WorldFault::undoRecord);
}

WorldUndoModel decodeModel(Node n) {
  WorldUndoModel model;
  model.title = plist::stringValue(plist::required(n, "title"));
  if (Node thumbnail = plist::find(n, "thumbnail")) model.thumbnail = plist::dataValue(thumbnail);
  return model;
}

// Tells a missing key from a bad value: a missing key gives no value, while a key that is present
// goes through the decoder, whose fault passes on to the caller. A damaged detail thus fails the
// whole record instead of being dropped silently.
template <class T, class F>
std::optional<T> optional(Node n, const char* key, F decode) {
  Node value = plist::find(n, key);
  if (value == nullptr) return std::nullopt;
  return decode(value);
}

// Reads the keys encodeCell writes. Position and the four blocks are required, the rest may be
// missing. Numbers are narrowed to the width of their field, so a value that does not fit ends the
// reading instead of restoring a wrong detail.
BedrockUndoCell decodeCell(Node n) {
  BedrockUndoCell cell;
  cell.p = decodeV3i(plist::required(n, "p"));
  cell.before = decodeBlock(plist::required(n, "before"));
  cell.fluidBefore = decodeBlock(plist::required(n, "fluidBefore"));
  cell.after = decodeBlock(plist::required(n, "after"));
  cell.fluidAfter = decodeBlock(plist::required(n, "fluidAfter"));
  const auto int8 = [](Node v) { return narrow<std::int8_t>(plist::integerValue(v)); };
  // Read without narrowing, unlike the small numbers below.
  cell.liveTerrainPart = plist::optionalInteger(n, "liveTerrainPart");
  cell.outsideModel = plist::optionalBoolean(n, "outsideModel");
  cell.note = optional<std::int8_t>(n, "note", int8);
  cell.sign = optional<BedrockSign>(n, "sign", decodeSign);
  cell.banner = optional<BedrockBanner>(n, "banner", decodeBanner);
  cell.frame = optional<BedrockFrame>(n, "frame", decodeFrame);
  cell.skull = optional<BedrockSkull>(n, "skull", decodeSkull);
  cell.bedColor = optional<std::int8_t>(n, "bedColor", int8);
  // The outer optional stands for the pot itself and the inner one for its plant, so an empty
  // dictionary gives a pot with no plant.
  cell.pot = optional<BedrockFlowerPot>(n, "pot", [](Node v) {
    return BedrockFlowerPot{optional<BlockID>(v, "plant", decodeBlock)};
  });
  cell.signal = optional<BedrockSignalActor>(n, "signal", decodeSignal);
  cell.portal = optional<BedrockEndPortal>(n, "portal", decodePortal);
  cell.statuePose = optional<BedrockStatuePose>(
      n, "statuePose", [](Node v) { return decodeName<BedrockStatuePose>(v, statePoseNames); });
  cell.enchanting = optional<BedrockEnchantingActor>(n, "enchanting", decodeEnchanting);
  cell.campfireSignal = plist::optionalBoolean(n, "campfireSignal");
  cell.shulkerFacing = optional<std::int8_t>(n, "shulkerFacing", int8);
  cell.pistonExtended = plist::optionalBoolean(n, "pistonExtended");
  cell.chestHalf = optional<BedrockChestHalf>(
      n, "chestHalf", [](Node v) { return decodeName<BedrockChestHalf>(v, chestHalfNames); });
  cell.crafterMask = optional<std::int16_t>(
      n, "crafterMask", [](Node v) { return narrow<std::int16_t>(plist::integerValue(v)); });
  cell.potSherds = optional<BedrockPotSherds>(n, "potSherds", [](Node v) {
    BedrockPotSherds sherds;
    for (Node item : plist::arrayItems(plist::required(v, "items"))) {
      sherds.items.push_back(plist::stringValue(item));
    }
    return sherds;
  });
  cell.shelfSlot = optional<std::int32_t>(
      n, "shelfSlot", [](Node v) { return narrow<std::int32_t>(plist::integerValue(v)); });
  cell.expectedSign = optional<BedrockSign>(n, "expectedSign", decodeSign);
  return cell;
}

// Fills the fields that records and headers have in common; Head is either type. Keeping this in
// one place makes both agree on keys and types. All of these fields are optional, so a list
// without any of them leaves them empty.
template <class Head>
void decodeHeadFields(Node root, Head& head) {
  head.parent = plist::optionalString(root, "parent");
  head.createdAt = optional<double>(root, "createdAt", plist::dateValue);
  head.blockCount = plist::optionalInteger(root, "blockCount");
  head.modelInfo = optional<WorldUndoModel>(root, "modelInfo", decodeModel);
  head.outsideCount = plist::optionalInteger(root, "outsideCount");
  head.hasLiveCells = plist::optionalBoolean(root, "hasLiveCells");
  head.inverseID = plist::optionalString(root, "inverseID");
  head.allowPartialRecovery = plist::optionalBoolean(root, "allowPartialRecovery");
}

std::string loadBytes(std::string_view editID, BedrockLevelDB& db) {
  // The text goes into a database key, so its form is checked before the key is built. A malformed
  // ID gets its own fault, distinct from that of a missing record.
  if (!isUUIDText(editID)) throwWorldFault(WorldFault::recordID);
  std::optional<std::string> bytes = db.get(undoRecordKey(editID));
  // An edit without a stored record is an error here, not an empty result; callers pass IDs whose
  // record they expect to exist.
  if (!bytes) throwWorldFault(WorldFault::undoRecord);
  return std::move(*bytes);
}

}  // namespace

// Builds the whole list in memory and returns its bytes; storing them is left to the caller.
// Optional fields that are unset write no key, whereas "dimension" and "cells" are written in any
// case because decode requires them.
std::string BedrockUndoRecord::encode() const {
  Owned root = plist::dictionary();
  Node n = root.get();
  if (parent) plist::set(n, "parent", plist::string(*parent));
  if (createdAt) plist::set(n, "createdAt", plist::date(*createdAt));
  if (blockCount) plist::set(n, "blockCount", plist::integer(*blockCount));
  plist::set(n, "dimension", plist::string(dimension));
  Owned list = plist::array();
  for (const BedrockUndoCell& cell : cells) plist::append(list.get(), encodeCell(cell));
  plist::set(n, "cells", std::move(list));
  if (templateCount) plist::set(n, "templateCount", plist::integer(*templateCount));
  if (modelInfo) plist::set(n, "modelInfo", encodeModel(*modelInfo));
  if (outsideCount) plist::set(n, "outsideCount", plist::integer(*outsideCount));
  if (hasLiveCells) plist::set(n, "hasLiveCells", plist::boolean(*hasLiveCells));
  if (inverseID) plist::set(n, "inverseID", plist::string(*inverseID));
  if (inverseParts) plist::set(n, "inverseParts", plist::integer(*inverseParts));
  if (allowPartialRecovery) plist::set(n, "allowPartialRecovery", plist::boolean(*allowPartialRecovery));
  return plist::encodeBinary(n);
}

// Reads the shared head fields first, then those that headers lack. The cells keep their stored
// order. One bad cell makes the whole call fail, so a caller never receives a record with part of
// its cells.
BedrockUndoRecord BedrockUndoRecord::decode(std::string_view bytes) {
  const Owned root = plist::decode(bytes);
  BedrockUndoRecord record;
  decodeHeadFields(root.get(), record);
  record.dimension = plist::stringValue(plist::required(root.get(), "dimension"));
  for (Node cell : plist::arrayItems(plist::required(root.get(), "cells"))) {
    record.cells.push_back(decodeCell(cell));
  }
  record.templateCount = plist::optionalInteger(root.get(), "templateCount");
  record.inverseParts = plist::optionalInteger(root.get(), "inverseParts");
  return record;
}

// Gives the head fields without building the cells.
BedrockUndoHeader BedrockUndoHeader::decode(std::string_view bytes) {
  // The direct reader is tried first. When it gives no header, the bytes are decoded as a full
  // property list and the same fields are taken from that, without looking at "dimension" or
  // "cells".
  if (auto header = readBinaryUndoHeader(bytes)) return std::move(*header);
  const Owned root = plist::decode(bytes);
  BedrockUndoHeader header;
  decodeHeadFields(root.get(), header);
  return header;
}

BedrockUndoRecord BedrockUndo::loadRecord(std::string_view editID, BedrockLevelDB& db) {
  return BedrockUndoRecord::decode(loadBytes(editID, db));
}

BedrockUndoHeader BedrockUndo::loadHeader(std::string_view editID, BedrockLevelDB& db) {
  return BedrockUndoHeader::decode(loadBytes(editID, db));
}

// Works out the state of an edit as seen after undoing. With an undo job, that job's state is
// translated: a "pending" job gives undoPending, a "started" one undoInterrupted. Without one, the
// edit's own job state is returned, which may be empty. The header must be the one stored for
// editID, because its fields are used without being compared with the ID.
std::optional<std::string> BedrockUndo::editState(std::string_view editID,
                                                  const BedrockUndoHeader& header,
                                                  BedrockLevelDB& db) {
  namespace S = BedrockJobState;
  // Checked before the recovery flag and the edit's own job: once an undo job is named, its
  // progress decides, even if the edit itself is long done.
  if (header.inverseID) {
    const std::optional<std::string> undo = BedrockJobs::jobState(*header.inverseID, db);
    // A header that names an undo job without any state contradicts the job history, so this is a
    // fault. An edit without a state is passed on as empty at the end.
    if (!undo) throwWorldFault(WorldFault::jobHistory);
    const std::string_view s = *undo;
    if (s == S::done) return std::string(S::undoDone);
    // In these three states the undo is reported as still waiting, including while the job is
    // loading or checking.
    if (s == S::pending || s == S::loading || s == S::checking) return std::string(S::undoPending);
    // Started or uncertain means the undo may have changed part of the blocks, so it counts
    // neither as pending nor as failed.
    if (s == S::started || s == S::uncertain) return std::string(S::undoInterrupted);
    // An undo job that met protected terrain placed nothing: it failed like a conflict.
    if (s == S::checkFailed || s == S::restored || s == S::failed || s == S::loadFailed ||
        s == S::conflict || s == S::protectedTerrain) {
      return std::string(S::undoFailed);
    }
    // A state outside the groups above is refused rather than guessed; a new job state has to be
    // sorted into one of them.
    S::throwUnknown(s);
  }
  // An edit marked for partial recovery is reported as interrupted before its own job state is
  // even read.
  if (header.allowPartialRecovery.value_or(false)) return std::string(S::undoInterrupted);
  return BedrockJobs::jobState(editID, db);
}

// Finds the edit that an undo would apply to. Suppose head B has parent A. While B is not undone,
// B is returned with its own state in both state places. Once B's undo is done, the result names A
// with A's undo job and state, and the last value still holds B's undoDone. The search goes back
// one parent at most.
BedrockLatestEdit BedrockUndo::latestEffectiveEdit(BedrockLevelDB& db) {
  const std::optional<std::string> head = BedrockJobs::headEditID(db);
  // A world without a head has no edits, so all values stay empty.
  if (!head) return {};
  const BedrockUndoHeader header = loadHeader(*head, db);
  const std::optional<std::string> state = editState(*head, header, db);
  // An empty state also differs from undoDone, so a head without a job state is still returned as
  // the newest edit.
  if (state != BedrockJobState::undoDone) return {head, header.inverseID, state, state};
  // The first edit was undone and nothing lies before it. The last value is still filled, which
  // tells this case from a world without a head.
  if (!header.parent) return {std::nullopt, std::nullopt, std::nullopt, state};
  const BedrockUndoHeader parent = loadHeader(*header.parent, db);
  return {header.parent, parent.inverseID, editState(*header.parent, parent, db), state};
}

// Looks up the block at one index of a structure layer, whose numbers point into the palette. With
// layer [0, -1, 2] and expected length 3, index 1 gives air and index 2 gives palette entry 2,
// which needs a palette of at least three entries. The layer may be a list of ints or an int
// array; other forms are refused.
BlockID BedrockUndo::structureLayerBlock(std::size_t index, const JavaNBT& layer,
                                         std::size_t expectedLength, const JavaNBT& palette) {
  std::int64_t value = 0;
  if (layer.tag() == NBTTag::list) {
    const auto elements = *layer.listValue();
    if (layer.listElementTag() != static_cast<std::uint8_t>(NBTTag::int_) ||
        elements.size() != expectedLength || index >= elements.size()) {
      // The length must match exactly, not merely cover the index: a layer of another size would
      // assign blocks to the wrong positions. The index is checked before the element is read.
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
  // -1 marks a position without a block in this layer and is answered before the palette is
  // examined, so it needs no palette entry.
  if (value == -1) return BlockID("minecraft:air");
  // After -1 has been handled, -2 and below are refused here, which also keeps the unsigned
  // comparison below true to the value.
  if (palette.tag() != NBTTag::list || value < 0) throwWorldFault(WorldFault::captureTemplate);
  const auto entries = *palette.listValue();
  // The last valid number is the palette size minus one: with three entries, 2 passes and 3 is
  // refused.
  if (static_cast<std::uint64_t>(value) >= entries.size()) throwWorldFault(WorldFault::captureTemplate);
  const JavaNBTCompound* entry = entries[static_cast<std::size_t>(value)].compoundValue();
  if (entry == nullptr) throwWorldFault(WorldFault::captureTemplate);
  return BedrockChunkLayer::blockIDFromPaletteEntry(*entry);
}

}  // namespace tessaria
