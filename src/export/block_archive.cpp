/*
 * Turns an Archive into one zlib stream of compact JSON and back again. Encoding runs from the box
 * checks through a JSON tree, with the boxes spliced in as text, to deflateArchive. Decoding
 * inflates under a byte limit, checks the nesting of the raw text and parses it with
 * ArchiveTextReader, which feeds a tree and a plain vector of boxes side by side. archiveFromJson
 * then joins the two into an Archive. The later checks lean on the earlier ones: table lookups and
 * cell loops over the boxes are sound only once validateArchive has passed.
 */
#include "export/block_archive.hpp"

#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "export/json_nesting.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::BlockArchiveCodec {
namespace {

using nlohmann::json;

// Bytes of output space handed to zlib per call, in both directions; inflateArchive also keeps a
// buffer of this size on the stack.
constexpr std::size_t step = 16384;

// Releases a zlib stream on every path.
template <int (*End)(z_streamp)>
struct StreamGuard {
  z_stream* stream;
  // Create the guard only after the matching init call has returned Z_OK, and declare it after the
  // stream so that it is destroyed first.
  ~StreamGuard() { End(stream); }
};

void appendNumber(std::string& out, std::int64_t value) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot run
  // out of room. It writes no terminator, hence the append by pointer range.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendCell(std::string& out, const V3i& cell) {
  out += "{\"x\":";
  appendNumber(out, cell.x);
  out += ",\"y\":";
  appendNumber(out, cell.y);
  out += ",\"z\":";
  appendNumber(out, cell.z);
  out += '}';
}

// The boxes as the tree would dump them: keys sorted, no white space.
void appendBoxes(std::string& out, const std::vector<Box>& boxes) {
  out += '[';
  for (std::size_t index = 0; index < boxes.size(); ++index) {
    if (index != 0) out += ',';
    // These literal keys must stay in step with the names that ArchiveTextReader::key recognises
    // and archiveFromJson requires.
    out += "{\"blockIndex\":";
    appendNumber(out, boxes[index].blockIndex);
    out += ",\"max\":";
    appendCell(out, boxes[index].max);
    out += ",\"min\":";
    appendCell(out, boxes[index].min);
    out += '}';
  }
  out += ']';
}

json toJson(const Metadata& metadata) {
  json out{{"createdAt", iso8601Text(metadata.createdAt)},
           {"sourceFilename", metadata.sourceFilename},
           {"inputKind", metadata.inputKind},
           {"totalBlocks", metadata.totalBlocks},
           {"totalCommands", metadata.totalCommands},
           {"fillCommands", metadata.fillCommands},
           {"setblockCommands", metadata.setblockCommands}};
  // An unset optional leaves its key out instead of writing null, which optionalInt reads back as
  // unset.
  if (metadata.targetMaxEdgeBlocks) out["targetMaxEdgeBlocks"] = *metadata.targetMaxEdgeBlocks;
  if (metadata.estimatedBlockCount) out["estimatedBlockCount"] = *metadata.estimatedBlockCount;
  return out;
}

// Everything but the boxes, which the writer appends as text (as a tree each box would cost about
// a dozen nodes); "boxes" holds an empty array in their place.
json toJsonWithoutBoxes(const Archive& archive) {
  json out{{"version", archive.version},
           {"origin", Tessaria::toJson(archive.origin)},
           {"size", Tessaria::toJson(archive.size)},
           {"blockTable", archive.blockTable},
           {"boxes", json::array()},
           {"metadata", toJson(archive.metadata)}};
  // A present but empty list is written as an empty array, so it stays distinct from an absent one
  // after a round trip.
  if (archive.blockEntities) {
    json records = json::array();
    for (const BlockEntityRecord& record : *archive.blockEntities) {
      records.push_back(json{{"position", Tessaria::toJson(record.position)},
                             {"data", Tessaria::toJson(record.data)}});
    }
    out["blockEntities"] = std::move(records);
  }
  return out;
}

// Only an absent member gives nullopt here; a member that is found goes through int64Value, which
// gets the key as well.
std::optional<std::int64_t> optionalInt(const json& object, std::string_view key) {
  const json* value = optionalMember(object, key);
  if (value == nullptr) return std::nullopt;
  return int64Value(*value, key);
}

Metadata metadataFromJson(const json& value) {
  Metadata metadata;
  const std::string created = requireString(value, "createdAt");
  // The date travels as text, so a well-formed string can still fail here; it is then reported
  // under its key, like a member of the wrong type.
  const std::optional<DateSeconds> date = parseISO8601(created);
  if (!date) throw JSONDecodingError("createdAt");
  metadata.createdAt = *date;
  metadata.sourceFilename = requireString(value, "sourceFilename");
  metadata.inputKind = requireString(value, "inputKind");
  metadata.targetMaxEdgeBlocks = optionalInt(value, "targetMaxEdgeBlocks");
  metadata.estimatedBlockCount = optionalInt(value, "estimatedBlockCount");
  metadata.totalBlocks = requireInt64(value, "totalBlocks");
  metadata.totalCommands = requireInt64(value, "totalCommands");
  metadata.fillCommands = requireInt64(value, "fillCommands");
  metadata.setblockCommands = requireInt64(value, "setblockCommands");
  return metadata;
}

// The returned reference points into `object`, so the tree must outlive its use.
const json::array_t& requireArray(const json& object, std::string_view key) {
  const json& value = requireMember(object, key);
  if (!value.is_array()) throw JSONDecodingError(key);
  return value.get_ref<const json::array_t&>();
}

// Reads an archive's JSON text into a tree, except the boxes, which go straight into Box values
// (as a tree each box would cost about a dozen nodes). Values inside the boxes are checked as the
// tree's readers check them; the first failure is kept and reported once the text has parsed, so
// damaged text is reported as such first.
class ArchiveTextReader {
 public:
  using DOM = nlohmann::detail::json_sax_dom_parser<json>;

  // dom_ holds a reference to this tree and fills it during parsing, so the reader has to stay in
  // place while it is in use.
  json document;
  std::vector<Box> boxes;
  // Whether the root's "boxes" was an array read into `boxes`.
  bool boxesRead = false;
  // Decoding must stop when this is set: `boxes` may then contain boxes with missing or left-over
  // values.
  std::optional<std::string> failedKey;

  // With false, the tree builder records a syntax error and returns false instead of throwing;
  // decodeArchive asks is_errored() afterwards.
  ArchiveTextReader() : dom_(document, false) {}

  bool null() {
    return scalar(Scalar::other, 0, [&] { return dom_.null(); });
  }
  bool boolean(bool value) {
    return scalar(Scalar::other, 0, [&] { return dom_.boolean(value); });
  }
  bool number_integer(json::number_integer_t value) {
    return scalar(Scalar::integer, value, [&] { return dom_.number_integer(value); });
  }
  bool number_unsigned(json::number_unsigned_t value) {
    // The parser reports non-negative integers through this callback, so ordinary coordinates and
    // indices arrive here. 9223372036854775807 still counts as an integer; one more becomes
    // Scalar::other and fails in a box field. The tree gets the original unsigned value either
    // way.
    const bool fits = value <= static_cast<json::number_unsigned_t>(INT64_MAX);
    return scalar(fits ? Scalar::integer : Scalar::other,
                  fits ? static_cast<std::int64_t>(value) : 0,
                  [&] { return dom_.number_unsigned(value); });
  }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    return scalar(Scalar::other, 0, [&] { return dom_.number_float(value, text); });
  }
  bool string(json::string_t& value) {
    return scalar(Scalar::other, 0, [&] { return dom_.string(value); });
  }
  bool binary(json::binary_t& value) {
    return scalar(Scalar::other, 0, [&] { return dom_.binary(value); });
  }

  bool start_object(std::size_t count) { return open(true, count); }
  bool start_array(std::size_t count) { return open(false, count); }
  bool end_object() { return close(true); }
  bool end_array() { return close(false); }

  bool key(json::string_t& name) {
    if (!inBoxes_) {
      // Only a member of the root object counts: inside it depth_ is 1, while a "boxes" key within
      // "metadata" is met at depth 2 and goes to the tree like any other. The flag lasts until the
      // next value starts.
      boxesKey_ = depth_ == 1 && name == "boxes";
      return dom_.key(name);
    }
    if (skip_ > 0) return true;
    if (level_ == 1) {
      // An unknown name selects Field::other, whose value is passed over without an error,
      // whatever its type.
      field_ = name == "min"          ? Field::min
               : name == "max"        ? Field::max
               : name == "blockIndex" ? Field::index
                                      : Field::other;
    } else if (level_ == 2) {
      // 0 to 2 index corner_ and hasAxis_; 3 marks an unknown name and must never be used as an
      // index.
      axis_ = name == "x" ? 0 : name == "y" ? 1 : name == "z" ? 2 : 3;
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    return dom_.parse_error(position, token, error);
  }
  bool is_errored() const { return dom_.is_errored(); }

 private:
  enum class Scalar { integer, other };
  enum class Field { min, max, index, other };
  static constexpr const char* axisNames[] = {"x", "y", "z"};

  // Parsing goes on after a failure, so a later syntax error still takes precedence. Only the
  // first key is kept.
  void fail(const char* key) {
    if (!failedKey) failedKey = key;
  }
  const char* fieldName() const {
    return field_ == Field::min ? "min" : field_ == Field::max ? "max" : "blockIndex";
  }

  // Shared path of the value callbacks. Outside the boxes, `delegate` passes the value to the
  // tree; inside them the value is stored or recorded as a failure, and the tree never sees it.
  // `value` has meaning only for Scalar::integer.
  template <class Delegate>
  bool scalar(Scalar kind, std::int64_t value, Delegate&& delegate) {
    if (!inBoxes_) {
      // A scalar under the root's "boxes" key replaces an earlier array of the same name, as a
      // repeated key does in the tree. With boxesRead false, archiveFromJson gets no boxes from
      // the reader, and requireArray rejects the value.
      if (boxesKey_) {
        boxesKey_ = false;
        boxesRead = false;
        boxes.clear();
      }
      return delegate();
    }
    if (skip_ > 0) return true;
    if (level_ == 0) {
      // A bare value directly in the array, as in [5], is not a box.
      fail("boxes");
    } else if (level_ == 1) {
      if (field_ == Field::index) {
        if (kind == Scalar::integer) {
          box_.blockIndex = value;
          hasIndex_ = true;
        } else {
          fail("blockIndex");
        }
      } else if (field_ != Field::other) {
        fail(fieldName());
      }
    } else if (axis_ < 3) {
      if (kind == Scalar::integer) {
        corner_[axis_] = value;
        hasAxis_[axis_] = true;
      } else {
        fail(axisNames[axis_]);
      }
    }
    return true;
  }

  // Handles the start of an object or array. Each start must be matched by one step in close(),
  // either through depth_, level_ or skip_, or by leaving the boxes array.
  bool open(bool object, std::size_t count) {
    if (!inBoxes_) {
      const bool intoBoxes = boxesKey_ && !object;
      if (boxesKey_) {
        boxesKey_ = false;
        boxesRead = intoBoxes;
        // For a repeated "boxes" key the last value counts, so boxes from an earlier array are
        // dropped.
        boxes.clear();
      }
      if (intoBoxes) {
        inBoxes_ = true;
        level_ = 0;
        skip_ = 0;
        // The tree receives just the start and, from close(), the end of this array, so it holds
        // an empty array under "boxes". The array is not counted in depth_, and close()
        // accordingly leaves depth_ alone when it ends.
        return dom_.start_array(0);
      }
      ++depth_;
      return object ? dom_.start_object(count) : dom_.start_array(count);
    }
    if (skip_ > 0) {
      ++skip_;
    } else if (level_ == 0 && object) {
      level_ = 1;
      box_ = Box{};
      // Boxes reuse the same members, so these flags must be cleared for each box; otherwise a
      // missing "max" would be hidden by the box before it.
      hasMin_ = hasMax_ = hasIndex_ = false;
    } else if (level_ == 1 && object && (field_ == Field::min || field_ == Field::max)) {
      level_ = 2;
      hasAxis_[0] = hasAxis_[1] = hasAxis_[2] = false;
    } else {
      // Whatever is no box, "min" or "max" object ends up here. It fails if it stands where a
      // known value belongs, and its contents are skipped in both cases.
      if (level_ == 0) {
        fail("boxes");
      } else if (level_ == 1 && field_ != Field::other) {
        fail(fieldName());
      } else if (level_ == 2 && axis_ < 3) {
        fail(axisNames[axis_]);
      }
      // For "x":[1,[2]] the outer array sets skip_ to 1 and the inner one raises it to 2; the two
      // ends bring it back to 0, and reading resumes in the same corner.
      skip_ = 1;
    }
    return true;
  }

  bool close(bool object) {
    if (!inBoxes_) {
      --depth_;
      return object ? dom_.end_object() : dom_.end_array();
    }
    if (skip_ > 0) {
      --skip_;
    } else if (level_ == 2) {
      // An axis not seen leaves an old number in corner_, which does no harm because the failure
      // recorded here keeps the boxes from being used.
      for (int axis = 0; axis < 3; ++axis) {
        if (!hasAxis_[axis]) fail(axisNames[axis]);
      }
      const V3i corner{corner_[0], corner_[1], corner_[2]};
      if (field_ == Field::min) {
        box_.min = corner;
        hasMin_ = true;
      } else {
        box_.max = corner;
        hasMax_ = true;
      }
      level_ = 1;
    } else if (level_ == 1) {
      // The order decides which key is reported: an empty object yields "min". archiveFromJson
      // reads the members in the same order.
      if (!hasMin_) fail("min");
      if (!hasMax_) fail("max");
      if (!hasIndex_) fail("blockIndex");
      boxes.push_back(box_);
      level_ = 0;
    } else {
      // At level 0 the end can only be that of the boxes array itself; forwarding it closes the
      // empty array opened in the tree.
      inBoxes_ = false;
      return dom_.end_array();
    }
    return true;
  }

  DOM dom_;
  int depth_ = 0;
  bool boxesKey_ = false;
  bool inBoxes_ = false;
  // 0: in the boxes array, 1: in a box, 2: in its min or max; skip_ counts the levels of a value
  // that is passed over.
  int level_ = 0;
  int skip_ = 0;
  Field field_ = Field::other;
  int axis_ = 3;
  Box box_;
  std::int64_t corner_[3] = {0, 0, 0};
  bool hasAxis_[3] = {false, false, false};
  bool hasMin_ = false;
  bool hasMax_ = false;
  bool hasIndex_ = false;
};

// Builds the archive from the tree; boxes come from `preRead` when it is given, and are moved out
// of it. Only structure and types are dealt with here: decodeArchive applies the rules on version,
// table indices, coordinates and records afterwards.
Archive archiveFromJson(const json& value, std::vector<Box>* preRead) {
  Archive archive;
  archive.version = requireInt64(value, "version");
  archive.origin = V3i::fromJson(requireMember(value, "origin"));
  archive.size = V3i::fromJson(requireMember(value, "size"));
  for (const json& entry : requireArray(value, "blockTable")) {
    archive.blockTable.push_back(stringValue(entry, "blockTable"));
  }
  // Needed even with `preRead`, since it enforces that the key exists and holds an array.
  const json::array_t& boxes = requireArray(value, "boxes");
  if (preRead != nullptr) {
    archive.boxes = std::move(*preRead);
  } else {
    archive.boxes.reserve(boxes.size());
    for (const json& box : boxes) {
      archive.boxes.push_back(Box{V3i::fromJson(requireMember(box, "min")),
                                  V3i::fromJson(requireMember(box, "max")),
                                  requireInt64(box, "blockIndex")});
    }
  }
  archive.metadata = metadataFromJson(requireMember(value, "metadata"));
  if (const json* records = optionalMember(value, "blockEntities")) {
    if (!records->is_array()) throw JSONDecodingError("blockEntities");
    std::vector<BlockEntityRecord> list;
    for (const json& record : *records) {
      list.push_back(BlockEntityRecord{V3i::fromJson(requireMember(record, "position")),
                                       blockEntityDataFromJson(requireMember(record, "data"))});
    }
    archive.blockEntities = std::move(list);
  }
  return archive;
}

// Finds the block under each record by walking the cells of all boxes and noting only those that
// carry a record, so memory grows with the records and not with the cells. Call it only when
// blockEntities is set and validateArchive has passed: that bounds the loops to maxCells steps and
// keeps the table lookup in range.
void checkBlockEntityRecords(const Archive& archive) {
  const std::vector<BlockEntityRecord>& records = *archive.blockEntities;
  // Position to the index of the last box that covers it (-1: none yet).
  CellMap<std::int64_t> covering;
  covering.reserve(records.size());
  for (const BlockEntityRecord& record : records) {
    // Doubles as the duplicate test: a second record at the same position finds its key taken.
    if (!covering.tryEmplace(record.position, -1).second) {
      throw ArchiveError::invalidArchive("export.archive.duplicateEntity");
    }
  }
  for (std::size_t index = 0; index < archive.boxes.size(); ++index) {
    const Box& box = archive.boxes[index];
    for (std::int64_t x = box.min.x; x <= box.max.x; ++x) {
      for (std::int64_t y = box.min.y; y <= box.max.y; ++y) {
        for (std::int64_t z = box.min.z; z <= box.max.z; ++z) {
          if ((z & 0xFF) == 0) checkCancellation();
          // Boxes run in ascending order, so a later one overwrites the index. If boxes 0 and 2
          // both cover a cell, the slot ends at 2, the block that remains after expansion.
          if (std::int64_t* slot = covering.find({x, y, z})) {
            *slot = static_cast<std::int64_t>(index);
          }
        }
      }
    }
  }
  for (const BlockEntityRecord& record : records) {
    // find cannot fail here, because every record's position was inserted above.
    const std::int64_t boxIndex = *covering.find(record.position);
    if (boxIndex < 0) throw ArchiveError::invalidArchive("export.archive.entityWithoutBlock");
    const Box& box = archive.boxes[static_cast<std::size_t>(boxIndex)];
    // The table entry with "minecraft:" in front when it has no namespace.
    const BlockID state(archive.blockTable[static_cast<std::size_t>(box.blockIndex)]);
    // Air can be the last box over a cell that an earlier box had filled, so being covered is not
    // enough.
    if (isGridAir(state)) {
      throw ArchiveError::invalidArchive("export.archive.entityOnAir");
    }
    if (isItemFrameState(state.raw())) {
      throw ArchiveError::invalidArchive("export.archive.frameWithEntity");
    }
    MinecraftJavaStateRegistry::checkBlockEntityID(record.data, state.raw());
  }
}

}  // namespace

ArchiveError ArchiveError::invalidArchive(std::string key, std::vector<FormatArgument> arguments) {
  return ArchiveError(Case::invalidArchive, std::move(key), std::move(arguments), 0);
}
// The zlib status is passed twice, as an argument for the message and as the value of status().
ArchiveError ArchiveError::compressionFailed(std::int32_t status) {
  return ArchiveError(Case::compressionFailed, "export.archive.compressionFailed",
                      {std::int64_t{status}}, status);
}
ArchiveError ArchiveError::decompressionFailed(std::int32_t status) {
  return ArchiveError(Case::decompressionFailed, "export.archive.decompressionFailed",
                      {std::int64_t{status}}, status);
}
ArchiveError ArchiveError::expandedCellLimit() {
  return ArchiveError(Case::expandedCellLimit, "export.archive.cellLimit", {}, 0);
}
// The message argument is the limit in whole MiB: the shift by 20 turns maxJSONBytes into 155.
ArchiveError ArchiveError::inflatedByteLimit() {
  return ArchiveError(Case::inflatedByteLimit, "export.archive.inflatedLimit",
                      {static_cast<std::int64_t>(maxJSONBytes >> 20)}, 0);
}

// Checks the coordinates before any arithmetic, so the subtractions below cannot overflow on
// extreme input.
std::int64_t boxCellCount(const Box& box, std::int64_t remaining) {
  const auto inRange = [](std::int64_t c) { return c >= -maxCoordinate && c <= maxCoordinate; };
  const std::int64_t mins[] = {box.min.x, box.min.y, box.min.z};
  const std::int64_t maxs[] = {box.max.x, box.max.y, box.max.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (!inRange(mins[axis]) || !inRange(maxs[axis]) || maxs[axis] < mins[axis]) {
      throw ArchiveError::invalidArchive("export.archive.invalidBoxCoordinates");
    }
  }
  // Extents are at most 60,000,001, so their pairwise products fit; the triple is compared by
  // division.
  const std::int64_t ex = box.max.x - box.min.x + 1;
  const std::int64_t ey = box.max.y - box.min.y + 1;
  const std::int64_t ez = box.max.z - box.min.z + 1;
  // Dividing avoids forming a triple product that could overflow. With 100 cells left, a 5x5x5 box
  // passes the first test (5 against 100 / 5 = 20) and fails the second (25 against 100 / 5 = 20).
  // A box that uses up the budget exactly is accepted.
  if (remaining <= 0 || ex > remaining / ey || ex * ey > remaining / ez) {
    throw ArchiveError::expandedCellLimit();
  }
  return ex * ey * ez;
}

void validateArchive(const Archive& archive) {
  std::int64_t budget = maxCells;
  const auto tableSize = static_cast<std::int64_t>(archive.blockTable.size());
  for (const Box& box : archive.boxes) {
    if (box.blockIndex < 0 || box.blockIndex >= tableSize) {
      throw ArchiveError::invalidArchive("export.archive.invalidBlockIndex");
    }
    // boxCellCount throws before the budget could go negative. Overlapping cells are charged once
    // per box, and as each box costs at least one cell, this also caps the number of boxes at
    // maxCells.
    budget -= boxCellCount(box, budget);
  }
}

// zlib's level 6. On the JSON of a converted model of a million cells (6,607,690 bytes, in
// bench/export_bench.cpp) level 9 takes 1,986 ms for 652,804 bytes, level 6 300 ms for 664,987
// (1.9 % more), level 5 180 ms for 686,845 (5.2 % more) and level 1 79 ms for 955,820 (46 % more):
// level 6 keeps the size within 2 % at a sixth of the time. Every level decodes the same way.
constexpr int archiveCompressionLevel = 6;

std::string deflateArchive(std::string_view data) {
  if (data.empty()) return {};
  // Zeroed fields make zlib use its default allocators.
  z_stream stream{};
  const int init = deflateInit(&stream, archiveCompressionLevel);
  if (init != Z_OK) throw ArchiveError::compressionFailed(init);
  const StreamGuard<deflateEnd> guard{&stream};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  out.reserve(deflateBound(&stream, static_cast<uLong>(data.size())));
  int status = Z_OK;
  // With Z_FINISH, deflate returns Z_OK while it still needs output space and Z_STREAM_END when
  // done. An output of 40,000 bytes takes three rounds: 16,384, 32,768, then 49,152 cut back to
  // 40,000.
  while (status == Z_OK) {
    const std::size_t before = out.size();
    out.resize(before + step);
    // Set anew in each round, since the resize may have moved the string's storage.
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    stream.avail_out = static_cast<uInt>(step);
    status = deflate(&stream, Z_FINISH);
    out.resize(before + step - stream.avail_out);
  }
  if (status != Z_STREAM_END) throw ArchiveError::compressionFailed(status);
  return out;
}

std::string inflateArchive(std::string_view data, std::size_t limit) {
  // Keeps the size within zlib's 32-bit avail_in, so the cast below loses nothing.
  if (data.size() >= maxCompressedBytes) {
    throw ArchiveError::invalidArchive("export.archive.fileTooLarge");
  }
  if (data.empty()) return {};
  z_stream stream{};
  const int init = inflateInit(&stream);
  if (init != Z_OK) throw ArchiveError::decompressionFailed(init);
  const StreamGuard<inflateEnd> guard{&stream};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[step];
  while (true) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = static_cast<uInt>(step);
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = step - stream.avail_out;
    // Tested before appending, so `out` never exceeds `limit` and the subtraction cannot wrap.
    // With a limit of 20,000, the first full step leaves 3,616 bytes; a second step producing
    // 3,617 throws, one producing 3,616 does not.
    if (produced > limit - out.size()) throw ArchiveError::inflatedByteLimit();
    out.append(buffer, produced);
    if (status == Z_STREAM_END) return out;
    // A stream cut short ends here too: with no input left, inflate makes no progress and returns
    // Z_BUF_ERROR.
    if (status != Z_OK) throw ArchiveError::decompressionFailed(status);
  }
}

std::string archiveText(const Archive& archive) {
  // Must come first, as it limits how many boxes appendBoxes can write. The version and the
  // block-entity records are not checked on this path.
  validateArchive(archive);
  std::string text = "{";
  try {
    // The members in the tree's sorted order, the boxes written in their place.
    const json tree = toJsonWithoutBoxes(archive);
    for (const auto& [key, value] : tree.items()) {
      // The opening brace is the only character before the first member, so a size above 1 means
      // that a comma is due.
      if (text.size() > 1) text += ',';
      // Going through json quotes the key exactly as dump would.
      text += json(key).dump();
      text += ':';
      if (key == "boxes") {
        appendBoxes(text, archive.boxes);
      } else {
        text += value.dump();
      }
      // Checked after each member so that an oversized text stops early; the check after the loop
      // accounts for the closing brace.
      if (text.size() > maxJSONBytes) throw ArchiveError::inflatedByteLimit();
    }
  } catch (const json::type_error&) {
    throw ArchiveSyntaxError();
  }
  text += '}';
  if (text.size() > maxJSONBytes) throw ArchiveError::inflatedByteLimit();
  return text;
}

std::string encodeArchive(const Archive& archive) { return deflateArchive(archiveText(archive)); }

Archive decodeArchive(std::string_view data) {
  const std::string text = inflateArchive(data, maxJSONBytes);
  // Runs on the raw text, before the parser builds any nested values.
  if (!jsonNestingWithin(text, maxJSONDepth)) throw LimitError("export.archive.depth");
  ArchiveTextReader reader;
  if (!json::sax_parse(text, &reader) || reader.is_errored()) throw ArchiveSyntaxError();
  // Comes after the syntax check, so a wrong box value is reported only for text that parsed
  // completely, and before the boxes are used.
  if (reader.failedKey) throw JSONDecodingError(*reader.failedKey);
  Archive archive = archiveFromJson(reader.document, reader.boxesRead ? &reader.boxes : nullptr);
  if (archive.version != 1 && archive.version != 2) {
    throw ArchiveError::invalidArchive("export.archive.unsupportedVersion",
                                       {std::int64_t{archive.version}});
  }
  validateArchive(archive);
  // An empty record list counts as none, so version 1 may carry one and no cells are walked for
  // it.
  const bool hasRecords = archive.blockEntities && !archive.blockEntities->empty();
  if (archive.version == 1 && hasRecords) {
    throw ArchiveError::invalidArchive("export.archive.entitiesNeedVersion2");
  }
  if (hasRecords) checkBlockEntityRecords(archive);
  return archive;
}

}  // namespace Tessaria::BlockArchiveCodec
