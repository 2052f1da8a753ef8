#include "importers/bridge/alembic_archive.hpp"

#include <algorithm>
#include <cstring>

#include "core/byte_cursor.hpp"

namespace Tessaria::Alembic {
namespace {

// The archive layout version this reader knows, and the oldest library version that wrote it.
constexpr std::int32_t archiveVersion = 0;
constexpr std::int32_t oldestLibraryVersion = 9999;
// The trailing hashes of an object's child headers.
constexpr std::size_t objectHashBytes = 32;
// The key that starts every stored sample.
constexpr std::size_t sampleKeyBytes = 16;
constexpr std::uint8_t inlineMetaData = 0xFF;

[[noreturn]] void malformed(const char* what) { throw AlembicError(what); }

[[noreturn]] void pastBlock() { malformed("a header runs past its data block"); }

// Reads little-endian fields from one data block, refusing to read past its end.
class Cursor : public ByteCursor<pastBlock> {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : ByteCursor(bytes) {}

  std::uint32_t word() { return little<std::uint32_t>(); }
  // One, two or four bytes by the size hint 0, 1 or 2 of a property header.
  std::uint32_t hinted(std::uint32_t hint) {
    if (hint == 0) return byte();
    if (hint == 1) return little<std::uint16_t>();
    if (hint == 2) return word();
    malformed("a property header with size hint 3");
  }
};

std::int32_t int32Of(std::span<const std::uint8_t> bytes) {
  std::int32_t value = 0;
  if (bytes.size() != 4) malformed("a version that is not four bytes");
  std::memcpy(&value, bytes.data(), 4);
  return value;
}

// Counts the time samplings: each is its largest sample count (uint32), its time per cycle
// (float64), its stored time count (uint32) and those times (float64 each).
std::size_t countTimeSamplings(std::span<const std::uint8_t> bytes) {
  Cursor cursor(bytes);
  std::size_t count = 0;
  while (!cursor.atEnd()) {
    cursor.skip(4 + 8);
    const std::uint32_t times = cursor.word();
    cursor.skip(static_cast<std::size_t>(times) * 8);
    ++count;
  }
  return count;
}

// The metadata of a header: the indexed entry, or for index 255 the text that follows, its size
// written by the size hint.
MetaData metaDataOf(Cursor& cursor, std::uint32_t index, std::uint32_t hint,
                    const std::vector<MetaData>& indexed) {
  if (index == inlineMetaData) return MetaData::parse(cursor.text(cursor.hinted(hint)));
  if (index >= indexed.size()) malformed("a header names metadata that is not indexed");
  return indexed[index];
}

}  // namespace

std::size_t podBytes(Pod pod) noexcept {
  switch (pod) {
    case Pod::boolean:
    case Pod::uint8:
    case Pod::int8:
      return 1;
    case Pod::uint16:
    case Pod::int16:
    case Pod::float16:
      return 2;
    case Pod::uint32:
    case Pod::int32:
    case Pod::float32:
      return 4;
    case Pod::uint64:
    case Pod::int64:
    case Pod::float64:
      return 8;
    case Pod::string:
    case Pod::wstring:
      break;
  }
  return 0;
}

MetaData MetaData::parse(std::string_view text) {
  Entries entries;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view piece = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t assign = piece.find('=');
    if (assign == std::string_view::npos) continue;
    entries.emplace_back(piece.substr(0, assign), piece.substr(assign + 1));
  }
  // Sorted by key, of equal keys the last one kept: n log n however many pairs the text holds.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
  MetaData metaData;
  if (!entries.empty()) metaData.entries_ = std::make_shared<const Entries>(std::move(entries));
  return metaData;
}

std::string_view MetaData::get(std::string_view key) const noexcept {
  if (!entries_) return {};
  const auto found = std::lower_bound(
      entries_->begin(), entries_->end(), key,
      [](const auto& entry, std::string_view wanted) { return entry.first < wanted; });
  if (found == entries_->end() || found->first != key) return {};
  return found->second;
}

std::optional<std::size_t> Compound::find(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (headers[i].name == name) return i;
  }
  return std::nullopt;
}

ArchiveReader::ArchiveReader(Ogawa::Archive& archive) : archive_(archive) {
  const Ogawa::Group& root = archive.root();
  if (!(root.size() > 5 && root.isData(0) && root.isData(1) && root.isGroup(2) && root.isData(3) &&
        root.isData(4) && root.isData(5))) {
    malformed("not the layout of an Alembic archive");
  }
  const std::int32_t version = int32Of(archive.data(root, 0));
  if (version < 0 || version > archiveVersion) malformed("an unknown archive version");
  libraryVersion_ = int32Of(archive.data(root, 1));
  if (libraryVersion_ < oldestLibraryVersion) malformed("an unknown library version");
  timeSamplingCount_ = countTimeSamplings(archive.data(root, 4));

  indexedMetaData_.emplace_back();
  Cursor indexed(archive.data(root, 5));
  while (!indexed.atEnd()) {
    const std::uint8_t size = indexed.byte();
    indexedMetaData_.push_back(MetaData::parse(indexed.text(size)));
  }
  const std::span<const std::uint8_t> metaData = archive.data(root, 3);
  archiveMetaData_ = MetaData::parse(
      std::string_view(reinterpret_cast<const char*>(metaData.data()), metaData.size()));
}

std::vector<ObjectHeader> ArchiveReader::readObjectHeaders(
    std::span<const std::uint8_t> bytes) const {
  std::vector<ObjectHeader> headers;
  if (bytes.size() <= objectHashBytes) return headers;
  Cursor cursor(bytes.first(bytes.size() - objectHashBytes));
  while (!cursor.atEnd()) {
    ObjectHeader header;
    header.name = cursor.text(cursor.word());
    // Object headers give the size of inline metadata in four bytes.
    header.metaData = metaDataOf(cursor, cursor.byte(), 2, indexedMetaData_);
    headers.push_back(std::move(header));
  }
  return headers;
}

std::vector<PropertyHeader> ArchiveReader::readPropertyHeaders(
    std::span<const std::uint8_t> bytes) const {
  std::vector<PropertyHeader> headers;
  Cursor cursor(bytes);
  while (!cursor.atEnd()) {
    PropertyHeader header;
    // Bits 0-1 the property type (3: an array of one value per sample), 2-3 the size hint of
    // the fields that follow, 4-7 the data type, 8 a time sampling index follows, 9 the first
    // and last changed sample follow, 10 every sample has the same size, 11 every sample is
    // the first, 12-19 the extent, 20-27 the metadata index (255: the metadata follows).
    const std::uint32_t info = cursor.word();
    const std::uint32_t hint = (info >> 2) & 0x3;
    const std::uint32_t type = info & 0x3;
    header.type = type == 0 ? PropertyType::compound
                            : (type == 1 ? PropertyType::scalar : PropertyType::array);
    if (header.type != PropertyType::compound) {
      const std::uint32_t pod = (info >> 4) & 0xF;
      if (pod > static_cast<std::uint32_t>(Pod::wstring)) malformed("an unknown data type");
      header.pod = static_cast<Pod>(pod);
      header.extent = static_cast<std::uint8_t>((info >> 12) & 0xFF);
      if (header.extent == 0) malformed("a property of extent 0");
      header.sampleCount = cursor.hinted(hint);
      if ((info & 0x200) != 0) {
        cursor.hinted(hint);
        cursor.hinted(hint);
      }
      if ((info & 0x100) != 0) header.timeSamplingIndex = cursor.hinted(hint);
      if (header.timeSamplingIndex >= timeSamplingCount_) {
        malformed("a property names a time sampling that does not exist");
      }
    }
    header.name = cursor.text(cursor.hinted(hint));
    header.metaData = metaDataOf(cursor, (info >> 20) & 0xFF, hint, indexedMetaData_);
    headers.push_back(std::move(header));
  }
  return headers;
}

Object ArchiveReader::readObject(Ogawa::Group group, ObjectHeader header) {
  Object object{std::move(header), std::move(group), {}};
  const std::size_t size = object.group.size();
  if (size > 0 && object.group.isData(size - 1)) {
    object.children = readObjectHeaders(archive_.ownData(object.group, size - 1));
    // Child i lives at index i + 1, between the properties and the headers.
    if (!object.children.empty() && object.children.size() + 2 > size) {
      malformed("more child headers than child groups");
    }
  }
  return object;
}

Object ArchiveReader::top() {
  ObjectHeader header{"ABC", archiveMetaData_};
  return readObject(archive_.group(archive_.root(), 2), std::move(header));
}

Object ArchiveReader::child(const Object& parent, std::size_t index) {
  if (index >= parent.children.size()) malformed("no such child object");
  return readObject(archive_.group(parent.group, index + 1), parent.children[index]);
}

Compound ArchiveReader::readCompound(Ogawa::Group group) {
  Compound compound{std::move(group), {}};
  const std::size_t size = compound.group.size();
  if (size > 0 && compound.group.isData(size - 1)) {
    compound.headers = readPropertyHeaders(archive_.ownData(compound.group, size - 1));
    if (compound.headers.size() + 1 > size) malformed("more property headers than properties");
  }
  return compound;
}

Compound ArchiveReader::properties(const Object& object) {
  if (object.group.size() == 0) return {};
  return readCompound(archive_.group(object.group, 0));
}

const PropertyHeader& ArchiveReader::header(const Compound& parent, std::size_t index,
                                            PropertyType type) const {
  if (index >= parent.headers.size()) malformed("no such property");
  const PropertyHeader& found = parent.headers[index];
  if (found.type != type) malformed("a property of another type than expected");
  return found;
}

Compound ArchiveReader::compound(const Compound& parent, std::size_t index) {
  header(parent, index, PropertyType::compound);
  return readCompound(archive_.group(parent.group, index));
}

std::optional<std::span<const std::uint8_t>> ArchiveReader::scalarSample(const Compound& parent,
                                                                         std::size_t index) {
  const PropertyHeader& found = header(parent, index, PropertyType::scalar);
  if (found.sampleCount == 0) return std::nullopt;
  const std::size_t valueBytes = podBytes(found.pod) * found.extent;
  if (valueBytes == 0) malformed("a text property read as values");
  const Ogawa::Group group = archive_.group(parent.group, index);
  const std::span<const std::uint8_t> bytes = archive_.data(group, 0);
  if (bytes.size() != sampleKeyBytes + valueBytes) malformed("a scalar sample of the wrong size");
  return bytes.subspan(sampleKeyBytes);
}

std::optional<ArraySample> ArchiveReader::arraySample(const Compound& parent, std::size_t index) {
  const PropertyHeader& found = header(parent, index, PropertyType::array);
  if (found.sampleCount == 0) return std::nullopt;
  const std::uint64_t elementBytes = podBytes(found.pod) * found.extent;
  if (elementBytes == 0) malformed("a text property read as values");
  const Ogawa::Group group = archive_.group(parent.group, index);
  const std::span<const std::uint8_t> bytes = archive_.data(group, 0);
  const std::span<const std::uint8_t> dimensions = archive_.data(group, 1);
  ArraySample sample;
  if (bytes.empty()) {
    if (!dimensions.empty()) malformed("dimensions without values");
    return sample;
  }
  if (bytes.size() < sampleKeyBytes) malformed("an array sample shorter than its key");
  sample.bytes = bytes.subspan(sampleKeyBytes);
  if (dimensions.empty()) {
    // One rank: the count follows from the size.
    if (sample.bytes.size() % elementBytes != 0) malformed("values that are not whole elements");
    sample.count = sample.bytes.size() / elementBytes;
    return sample;
  }
  if (dimensions.size() % 8 != 0) malformed("dimensions that are not 64-bit counts");
  std::uint64_t count = 1;
  for (std::size_t i = 0; i < dimensions.size(); i += 8) {
    std::uint64_t rank = 0;
    std::memcpy(&rank, dimensions.data() + i, 8);
    // The count can be no larger than the bytes it describes, which also keeps it from
    // overflowing.
    if (rank != 0 && count > sample.bytes.size() / rank) malformed("dimensions past the values");
    count *= rank;
  }
  if (count * elementBytes != sample.bytes.size())
    malformed("dimensions that disagree with values");
  sample.count = count;
  return sample;
}

}  // namespace Tessaria::Alembic
