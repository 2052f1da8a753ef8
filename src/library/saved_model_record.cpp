/*
 * Turns library records into JSON text and back, with enumerations stored as fixed raw texts and
 * ids as hyphenated hexadecimal. Encoding goes from a record to a JSON object to indented text.
 * Decoding bounds the size and nesting of the text first, then reads the object key by key and
 * throws at the first key that does not fit. Index and single row share the same record functions
 * and differ in the size limit and the surrounding array. The raw text tables serve both
 * directions, so a change to one alters what is written and what is still readable.
 */
#include "library/saved_model_record.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "core/random_uuid.hpp"
#include "platform/json_depth.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

// The position in the table is the enumerator's numeric value, so the order must follow the enum
// declaration. Example: downloadAI is value 3 and entry 3 is "download_ai", a text that differs
// from the enumerator's name.
constexpr std::array<std::string_view, 5> sourceRaw{"conversion", "marketplace", "aiSandbox",
                                                    "download_ai", "shared"};
constexpr std::array<std::string_view, 4> statusRaw{"underReview", "published", "removed",
                                                    "unavailable"};
// Same rule of order as above, with names that differ from the texts: threeDS (8) is "3ds",
// threeMF (11) is "3mf", javaStructure (17) is "nbt" and bedrockStructure (18) is "mcstructure".
// Inserting a kind in the enum or here alone shifts every later one.
constexpr std::array<std::string_view, 20> kindRaw{
    "stl", "glb", "usd", "ply", "off", "amf", "x3d", "dae", "3ds", "blend",
    "abc", "3mf", "obj", "fbx", "ai",  "mcfunction", "vox", "nbt", "mcstructure", "unknown"};

// Scans the table and casts the index of the match to the enum, the inverse of rawValue.
// Comparison is exact, so "STL" finds nothing.
template <class Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<std::string_view, N>& table, std::string_view text) {
  const auto found = std::find(table.begin(), table.end(), text);
  if (found == table.end()) return std::nullopt;
  return static_cast<Enum>(found - table.begin());
}

// Gives 0 to 15, or -1 for any other character, which RecordID::parse relies on to reject a pair.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Enum, std::size_t N>
Enum requireEnum(const std::array<std::string_view, N>& table, const json& value,
                 std::string_view key) {
  const auto parsed = fromRaw<Enum>(table, stringValue(value, key));
  if (!parsed) throw JSONDecodingError(key);
  return *parsed;
}

// The length is compared before parsing, so an oversized text costs no parse. Excess depth and
// malformed syntax both become JSONDecodingError, leaving callers one exception type to handle for
// bad text.
json parseBounded(std::string_view text, std::size_t maxBytes, std::string_view what) {
  if (text.size() > maxBytes) throw JSONDecodingError(what);
  try {
    return parseJSONWithinDepth(text, maxRecordJSONDepth);
  } catch (const JSONTooDeep&) {
    throw JSONDecodingError(what);
  } catch (const json::exception&) {
    throw JSONDecodingError(what);
  }
}

}  // namespace

RecordID RecordID::random() { return RecordID{randomUUIDBytes()}; }

// The fixed length of 36 is checked first, since the loop reads text[i + 1] without a further
// bounds check. Four hyphens leave 32 digits, which fill exactly the 16 bytes.
std::optional<RecordID> RecordID::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  RecordID id;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int high = hexDigit(text[i]);
    // Each group has an even number of digits, so a pair never straddles a hyphen, and the last
    // pair sits at 34 and 35.
    const int low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Example: "A7" gives 10 * 16 + 7 = 167.
    id.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
    i += 2;
  }
  return id;
}

std::string RecordID::text() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens come before bytes 4, 6, 8 and 10, that is after 8, 12, 16 and 20 digits, which gives
    // the positions 8, 13, 18 and 23 that parse expects.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

// These lookups are unchecked: the value must be a declared enumerator, or the index leaves the
// table.
std::string_view rawValue(SavedModelSource source) { return sourceRaw[static_cast<std::size_t>(source)]; }
std::string_view rawValue(SavedUploadStatus status) { return statusRaw[static_cast<std::size_t>(status)]; }
std::string_view rawValue(ModelInputKind kind) { return kindRaw[static_cast<std::size_t>(kind)]; }

std::optional<SavedModelSource> savedModelSourceFromRaw(std::string_view text) {
  return fromRaw<SavedModelSource>(sourceRaw, text);
}
std::optional<SavedUploadStatus> uploadStatusFromRaw(std::string_view text) {
  return fromRaw<SavedUploadStatus>(statusRaw, text);
}
std::optional<ModelInputKind> inputKindFromRaw(std::string_view text) {
  return fromRaw<ModelInputKind>(kindRaw, text);
}

std::string_view sourceLabelKey(SavedModelSource source) {
  switch (source) {
    case SavedModelSource::conversion: return "source.conversion";
    case SavedModelSource::aiSandbox: return "source.ai";
    case SavedModelSource::downloadAI: return "source.downloadAI";
    // Listed without a default so that a compiler can warn when a new source has no case.
    case SavedModelSource::marketplace:
    case SavedModelSource::shared: break;
  }
  return "source.marketplace";
}

namespace {
bool isUserSource(SavedModelSource source) {
  return source == SavedModelSource::conversion || source == SavedModelSource::aiSandbox ||
         source == SavedModelSource::downloadAI;
}
}  // namespace

// Presence of the id decides, not its content: an empty string still counts as linked. A
// marketplace or shared record is neither a candidate nor linked.
bool SavedModelRecord::isUploadCandidate() const { return !remoteModelID && isUserSource(source); }

bool SavedModelRecord::isLinked() const { return remoteModelID && isUserSource(source); }

// Writes 18 keys for a record without optionals and up to 24 with all six. The object sorts its
// keys, so the order of these assignments does not show in the text.
json recordToJSON(const SavedModelRecord& r) {
  json out = json::object();
  out["id"] = r.id.text();
  out["title"] = r.title;
  out["subtitle"] = r.subtitle;
  out["tags"] = r.tags;
  out["createdAt"] = iso8601Text(r.createdAt);
  out["filePath"] = r.filePath;
  if (r.blockArchivePath) out["blockArchivePath"] = *r.blockArchivePath;
  out["previewImagePath"] = r.previewImagePath;
  out["sourceFilename"] = r.sourceFilename;
  if (r.estimatedBlockCount) out["estimatedBlockCount"] = *r.estimatedBlockCount;
  out["source"] = rawValue(r.source);
  if (r.inputKind) out["inputKind"] = rawValue(*r.inputKind);
  if (r.remoteModelID) out["remoteModelID"] = *r.remoteModelID;
  if (r.uploadStatus) out["uploadStatus"] = rawValue(*r.uploadStatus);
  out["isFavorite"] = r.isFavorite;
  out["artifactFormat"] = "blockArchive";
  out["totalBlocks"] = r.totalBlocks;
  out["blockHeight"] = r.blockHeight;
  out["blockWidthCross"] = r.blockWidthCross;
  out["blockLength"] = r.blockLength;
  out["totalCommands"] = r.totalCommands;
  out["usedFillCommands"] = r.usedFillCommands;
  out["usedSetblockCommands"] = r.usedSetblockCommands;
  if (r.statsSignature) out["statsSignature"] = *r.statsSignature;
  return out;
}

// Unknown keys are ignored and not kept, so decoding and encoding again drops them.
SavedModelRecord recordFromJSON(const json& j) {
  if (!j.is_object()) throw JSONDecodingError("record");
  SavedModelRecord r;
  const auto id = RecordID::parse(requireString(j, "id"));
  if (!id) throw JSONDecodingError("id");
  r.id = *id;
  r.title = requireString(j, "title");
  r.subtitle = requireString(j, "subtitle");
  const json& tags = requireMember(j, "tags");
  if (!tags.is_array()) throw JSONDecodingError("tags");
  for (const json& tag : tags) r.tags.push_back(stringValue(tag, "tags"));
  const auto created = parseISO8601(requireString(j, "createdAt"));
  if (!created) throw JSONDecodingError("createdAt");
  r.createdAt = *created;
  r.filePath = requireString(j, "filePath");
  // A key that is absent or null yields no pointer here and leaves the field unset; a value of the
  // wrong type still throws.
  if (const json* v = optionalMember(j, "blockArchivePath")) {
    r.blockArchivePath = stringValue(*v, "blockArchivePath");
  }
  r.previewImagePath = requireString(j, "previewImagePath");
  r.sourceFilename = requireString(j, "sourceFilename");
  if (const json* v = optionalMember(j, "estimatedBlockCount")) {
    r.estimatedBlockCount = int64Value(*v, "estimatedBlockCount");
  }
  r.source = requireEnum<SavedModelSource>(sourceRaw, requireMember(j, "source"), "source");
  if (const json* v = optionalMember(j, "inputKind")) {
    r.inputKind = requireEnum<ModelInputKind>(kindRaw, *v, "inputKind");
  }
  if (const json* v = optionalMember(j, "remoteModelID")) {
    r.remoteModelID = stringValue(*v, "remoteModelID");
  }
  if (const json* v = optionalMember(j, "uploadStatus")) {
    r.uploadStatus = requireEnum<SavedUploadStatus>(statusRaw, *v, "uploadStatus");
  }
  const json& favourite = requireMember(j, "isFavorite");
  // Checked by hand because get<bool> on a number would throw the JSON library's own exception
  // instead of JSONDecodingError.
  if (!favourite.is_boolean()) throw JSONDecodingError("isFavorite");
  r.isFavorite = favourite.get<bool>();
  // Verified but not stored, as recordToJSON writes the same constant again.
  if (requireString(j, "artifactFormat") != "blockArchive") {
    throw JSONDecodingError("artifactFormat");
  }
  r.totalBlocks = requireInt64(j, "totalBlocks");
  r.blockHeight = requireInt64(j, "blockHeight");
  r.blockWidthCross = requireInt64(j, "blockWidthCross");
  r.blockLength = requireInt64(j, "blockLength");
  r.totalCommands = requireInt64(j, "totalCommands");
  r.usedFillCommands = requireInt64(j, "usedFillCommands");
  r.usedSetblockCommands = requireInt64(j, "usedSetblockCommands");
  if (const json* v = optionalMember(j, "statsSignature")) {
    r.statsSignature = stringValue(*v, "statsSignature");
  }
  return r;
}

// Keeps the order of the records; none gives "[]". The strings must be valid UTF-8, otherwise dump
// throws.
std::string encodeIndex(const std::vector<SavedModelRecord>& records) {
  json array = json::array();
  for (const auto& record : records) array.push_back(recordToJSON(record));
  return array.dump(2);
}

// Keeps the array's order and does not look for duplicate ids.
std::vector<SavedModelRecord> decodeIndex(std::string_view text) {
  const json parsed = parseBounded(text, maxIndexBytes, "index");
  if (!parsed.is_array()) throw JSONDecodingError("index");
  std::vector<SavedModelRecord> records;
  records.reserve(parsed.size());
  for (const json& element : parsed) records.push_back(recordFromJSON(element));
  return records;
}

std::string encodeRecord(const SavedModelRecord& record) { return recordToJSON(record).dump(2); }

SavedModelRecord decodeRecord(std::string_view text) {
  return recordFromJSON(parseBounded(text, maxEditRowBytes, "record"));
}

}  // namespace Tessaria
