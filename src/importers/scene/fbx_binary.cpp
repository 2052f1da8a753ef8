// FBX errors, budget, bounded file reading, format tests and the binary record reader, whose
// zlib arrays are inflated side by side once the records are read.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <numeric>
#include <system_error>

#include "core/byte_cursor.hpp"
#include "core/conversion_workers.hpp"
#include "core/utf8.hpp"
#include "importers/scene/fbx_loader.hpp"
#include "platform/confined_files.hpp"

namespace Tessaria::FBXLoader {
namespace {

const char* caseName(FBXLoaderError::Case which) noexcept {
  using Case = FBXLoaderError::Case;
  switch (which) {
    case Case::corruptBinary:
      return "fbx.error.corruptBinary";
    case Case::notFBX:
      return "fbx.error.notFBX";
    case Case::unsupportedFMX:
      return "fbx.error.unsupportedFMX";
    case Case::noMeshData:
      return "fbx.error.noMeshData";
    case Case::compressedArrayFailed:
      break;
  }
  return "fbx.error.compressedArrayFailed";
}

constexpr std::uint8_t magicBytes[23] = {'K', 'a', 'y', 'd', 'a',  'r',  'a', ' ',
                                         'F', 'B', 'X', ' ', 'B',  'i',  'n', 'a',
                                         'r', 'y', ' ', ' ', 0x00, 0x1A, 0x00};

}  // namespace

FBXLoaderError::FBXLoaderError(Case which, std::string detail)
    : Error(caseName(which), which == Case::corruptBinary
                                 ? std::vector<FormatArgument>{std::move(detail)}
                                 : std::vector<FormatArgument>{}),
      which_(which) {}

void throwCorrupt(std::string detail) {
  throw FBXLoaderError(FBXLoaderError::Case::corruptBinary, std::move(detail));
}

void throwImportLimit() { throw GLTFPackageResources::ResourceLimit(); }

void Budget::chargeParser(std::int64_t count, std::int64_t stride) {
  if (count < 0 || stride <= 0 || parserBytes / stride < count) throwImportLimit();
  parserBytes -= count * stride;
}

void Budget::enterNode(std::int64_t depth) {
  if (depth > limits.depth || nodes <= 0 || parserBytes < 256) throwImportLimit();
  nodes -= 1;
  parserBytes -= 256;
}

void Budget::chargeMesh(std::int64_t bytes) {
  if (bytes < 0 || meshBytes < bytes) throwImportLimit();
  meshBytes -= bytes;
}

std::span<const std::uint8_t> binaryMagic() noexcept { return magicBytes; }

bool hasBinaryMagic(std::span<const std::uint8_t> bytes) noexcept {
  return bytes.size() >= sizeof magicBytes &&
         std::memcmp(bytes.data(), magicBytes, sizeof magicBytes) == 0;
}

bool looksLikeASCIIFBX(std::string_view text) noexcept {
  return text.find("; FBX") != std::string_view::npos ||
         text.find("FBXHeaderExtension") != std::string_view::npos ||
         (text.find("Vertices:") != std::string_view::npos &&
          text.find("PolygonVertexIndex:") != std::string_view::npos);
}

bool containsFBXData(std::span<const std::uint8_t> bytes) noexcept {
  if (hasBinaryMagic(bytes)) return true;
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 4096));
  return isValidUTF8(head) && looksLikeASCIIFBX(head);
}

std::vector<std::uint8_t> readBoundedFile(const std::filesystem::path& file, std::int64_t byteLimit,
                                          std::int64_t textLimit, bool binaryOnly) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    if (error && error != std::errc::no_such_file_or_directory) throw PosixError(error.value());
    throw FBXLoaderError(FBXLoaderError::Case::notFBX);
  }
  const FileHandle handle =
      ConfinedFiles::regularFileHandle(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const std::int64_t size = ConfinedFiles::fileSize(handle);
  if (byteLimit < 0 || byteLimit < size) throwImportLimit();
  const std::vector<std::uint8_t> head = ConfinedFiles::readRange(
      handle, 0, std::min<std::int64_t>(size, sizeof magicBytes), throwImportLimit);
  const std::int64_t limit =
      binaryOnly || hasBinaryMagic(head) ? byteLimit : std::min(textLimit, byteLimit);
  if (limit < 0 || limit < size || limit < static_cast<std::int64_t>(head.size()))
    throwImportLimit();
  return ConfinedFiles::readAll(handle, limit, throwImportLimit);
}

namespace {

// Every read is checked against the record's own end first, with the detail of what is damaged;
// the cursor's own check stands behind those.
[[noreturn]] void beyondRecord() { throwCorrupt("Node-Grenzen ungültig"); }

using RecordCursor = ByteCursor<beyondRecord>;

// A zlib array whose inflation waits until the whole tree is read: the arrays are independent
// streams, so they are inflated side by side, each straight into the property that holds it.
struct PendingArray {
  Property* slot;  // where the values go (it holds nothing until then), or null: only checked
  char code;       // 'f', 'd', 'l', 'i', or 'b' (inflated only to be checked)
  std::uint64_t count;
  std::span<const std::uint8_t> stored;
};

// The reader of one binary file: the cursor, the file's version and budget, and the arrays still
// to inflate.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::uint32_t version;
  Budget& budget;
  RecordCursor cursor{bytes};
  std::vector<PendingArray> pending{};

  std::optional<Node> readNodeRecord(std::uint64_t end, std::int64_t depth);
  void readProperties(Node& node, std::uint64_t numProperties, std::uint64_t propsEnd);
  void readProperty(std::uint64_t propsEnd, Property& into);
  void readText(char code, std::uint64_t rest, Property& into);
  void readArray(char code, std::uint64_t rest, Property& into);
  void skipArray(std::uint64_t rest);
  bool readLegacyRun(Node& node, std::uint64_t numProperties, std::uint64_t propertyListLen,
                     std::uint64_t nameEnd, std::uint64_t endOffset);
};

std::string decodedText(std::span<const std::uint8_t> raw) {
  const std::string_view view(reinterpret_cast<const char*>(raw.data()), raw.size());
  return isValidUTF8(view) ? std::string(view) : std::string();
}

constexpr std::string_view legacySkippedNodes[] = {"Normals", "Edges", "Visibility", "Content"};
constexpr std::string_view legacyScalarNodes[] = {"Vertices", "PolygonVertexIndex", "UV",
                                                  "UVIndex",  "Materials",          "TextureId"};

template <class T>
std::vector<T> elementsOf(const std::uint8_t* data, std::size_t count) {
  std::vector<T> out(count);
  if (count != 0) std::memcpy(out.data(), data, count * sizeof(T));
  return out;
}

template <class T>
std::vector<T> packedRun(const std::uint8_t* data, std::uint64_t count, std::size_t size, char code,
                         const std::string& name) {
  std::vector<T> out(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* at = data + i * size;
    if (static_cast<char>(at[0]) != code) throwCorrupt(name);
    std::memcpy(&out[i], at + 1, sizeof(T));
  }
  return out;
}

std::optional<Node> Reader::readNodeRecord(std::uint64_t end, std::int64_t depth) {
  const std::uint64_t start = cursor.offset();
  const std::uint64_t headerSize = version < 7500 ? 13 : 25;
  if (end < start || end - start < headerSize) throwCorrupt("Node-Header");
  std::uint64_t endOffset, numProperties, propertyListLen;
  if (version < 7500) {
    endOffset = cursor.little<std::uint32_t>();
    numProperties = cursor.little<std::uint32_t>();
    propertyListLen = cursor.little<std::uint32_t>();
  } else {
    endOffset = cursor.little<std::uint64_t>();
    numProperties = cursor.little<std::uint64_t>();
    propertyListLen = cursor.little<std::uint64_t>();
  }
  const std::uint64_t nameLen = cursor.byte();
  if (endOffset == 0 && numProperties == 0 && propertyListLen == 0 && nameLen == 0)
    return std::nullopt;
  const std::uint64_t nameEnd = cursor.offset() + nameLen;
  if (!(endOffset <= end && endOffset >= nameEnd && endOffset > start))
    throwCorrupt("Node-Grenzen ungültig");
  budget.enterNode(depth);
  Node node;
  node.name = decodedText(cursor.bytes(nameLen));
  if (!(propertyListLen <= endOffset - nameEnd && numProperties <= propertyListLen))
    throwCorrupt("Property-Grenzen");
  const std::uint64_t propsEnd = nameEnd + propertyListLen;
  if (!(version <= 6999 &&
        readLegacyRun(node, numProperties, propertyListLen, nameEnd, endOffset))) {
    readProperties(node, numProperties, propsEnd);
  } else {
    cursor.setOffset(propsEnd);
  }
  if (cursor.offset() != propsEnd) throwCorrupt("Property-Listengröße");
  while (cursor.offset() < endOffset) {
    std::optional<Node> child = readNodeRecord(endOffset, depth + 1);
    if (!child) {
      if (cursor.offset() != endOffset) throwCorrupt("Node-Ende");
      break;
    }
    node.children.push_back(std::move(*child));
  }
  return node;
}

void Reader::readProperties(Node& node, std::uint64_t numProperties, std::uint64_t propsEnd) {
  if ((propsEnd - cursor.offset()) / 2 < numProperties) throwCorrupt("Property-Anzahl");
  budget.chargeParser(static_cast<std::int64_t>(numProperties), 96);
  // Reserved whole, so that the properties never move: a pending array keeps its address.
  node.properties.reserve(numProperties);
  for (std::uint64_t i = 0; i < numProperties; ++i)
    readProperty(propsEnd, node.properties.emplace_back());
}

bool Reader::readLegacyRun(Node& node, std::uint64_t numProperties, std::uint64_t propertyListLen,
                           std::uint64_t nameEnd, std::uint64_t endOffset) {
  if (std::find(std::begin(legacySkippedNodes), std::end(legacySkippedNodes), node.name) !=
      std::end(legacySkippedNodes))
    return true;
  if (std::find(std::begin(legacyScalarNodes), std::end(legacyScalarNodes), node.name) ==
          std::end(legacyScalarNodes) ||
      numProperties == 0 || propertyListLen == 0)
    return false;
  const char code = static_cast<char>(bytes[nameEnd]);
  if (code != 'D' && code != 'F' && code != 'I' && code != 'L') return false;
  const std::uint64_t size = code == 'D' || code == 'L' ? 9 : 5;
  const std::uint64_t room = endOffset - nameEnd;
  if (!(room >= size && room / size >= numProperties && propertyListLen == numProperties * size))
    throwCorrupt(node.name);
  if (static_cast<std::uint64_t>(budget.limits.arrayBytes) / (size - 1) < numProperties)
    throwImportLimit();
  budget.chargeParser(static_cast<std::int64_t>(numProperties),
                      static_cast<std::int64_t>(size - 1));
  const std::uint8_t* data = bytes.data() + nameEnd;
  switch (code) {
    case 'D':
      node.properties.emplace_back(packedRun<double>(data, numProperties, size, code, node.name));
      break;
    case 'F':
      node.properties.emplace_back(packedRun<float>(data, numProperties, size, code, node.name));
      break;
    case 'I':
      node.properties.emplace_back(
          packedRun<std::int32_t>(data, numProperties, size, code, node.name));
      break;
    default:
      node.properties.emplace_back(
          packedRun<std::int64_t>(data, numProperties, size, code, node.name));
      break;
  }
  return true;
}

// Whether the zlib stream inflates to exactly `size` bytes at `out`, with nothing after its end.
bool inflateExactly(std::span<const std::uint8_t> stored, std::uint8_t* out, std::size_t size) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  const struct Ender {
    z_stream& stream;
    ~Ender() { inflateEnd(&stream); }
  } ender{stream};
  const std::uint8_t* in = stored.data();
  std::size_t inLeft = stored.size();
  std::size_t outLeft = size;
  // Once the output is full, one spare byte shows whether the stream wants to write more.
  std::uint8_t spare = 0;
  for (;;) {
    const bool full = outLeft == 0;
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(inLeft, UINT_MAX));
    stream.next_out = full ? &spare : out;
    stream.avail_out = full ? 1 : static_cast<uInt>(std::min<std::size_t>(outLeft, UINT_MAX));
    const uInt inBefore = stream.avail_in, outBefore = stream.avail_out;
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = outBefore - stream.avail_out;
    in += inBefore - stream.avail_in;
    inLeft -= inBefore - stream.avail_in;
    if (full && produced != 0) return false;
    if (!full) {
      out += produced;
      outLeft -= produced;
    }
    if (status == Z_STREAM_END) return outLeft == 0 && inLeft == 0;
    if (status != Z_OK) return false;
  }
}

template <class T>
void inflateValues(const PendingArray& array) {
  std::vector<T> values(array.count);
  if (!inflateExactly(array.stored, reinterpret_cast<std::uint8_t*>(values.data()),
                      values.size() * sizeof(T)))
    throw FBXLoaderError(FBXLoaderError::Case::compressedArrayFailed);
  if constexpr (!std::is_same_v<T, std::uint8_t>)
    if (array.slot) *array.slot = std::move(values);
}

void inflatePending(const PendingArray& array) {
  switch (array.code) {
    case 'f':
      return inflateValues<float>(array);
    case 'd':
      return inflateValues<double>(array);
    case 'l':
      return inflateValues<std::int64_t>(array);
    case 'i':
      return inflateValues<std::int32_t>(array);
    default:
      // Boolean arrays are not used, but a damaged one fails the file as any other does.
      return inflateValues<std::uint8_t>(array);
  }
}

// Inflates every pending array over the conversion's workers, the largest first so that the
// longest stream does not start last. Throws compressedArrayFailed when one fails (every failing
// array gives that same error, so which one is found first does not matter).
void inflateAll(std::vector<PendingArray>& pending) {
  std::vector<std::size_t> order(pending.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return pending[a].stored.size() > pending[b].stored.size();
  });
  forEachConversionChunk(order.size(), [&](std::size_t i) { inflatePending(pending[order[i]]); });
  pending.clear();
}

void Reader::readProperty(std::uint64_t propsEnd, Property& into) {
  if (cursor.offset() >= propsEnd) throwCorrupt("Property fehlt");
  const char code = static_cast<char>(cursor.byte());
  const std::uint64_t rest = propsEnd - cursor.offset();
  // The next `n` bytes of the property, which must lie inside the property list.
  const auto take = [&](std::uint64_t n) {
    if (rest < n) throwCorrupt("Property-Länge");
    return cursor.bytes(n).data();
  };
  switch (code) {
    case 'Y':
      take(2);
      return;
    case 'C':
      take(1);
      return;
    case 'I':
      into = elementsOf<std::int32_t>(take(4), 1);
      return;
    case 'F':
      into = elementsOf<float>(take(4), 1);
      return;
    case 'D':
      into = elementsOf<double>(take(8), 1);
      return;
    case 'L':
      into = elementsOf<std::int64_t>(take(8), 1);
      return;
    case 'S':
    case 'R':
      return readText(code, rest, into);
    case 'f':
    case 'd':
    case 'l':
    case 'i':
    case 'b':
      return readArray(code, rest, into);
    default:
      // Any other lower-case code is an array of a kind not read here (such as `c`, the bytes of
      // a thumbnail): it is passed over by its stored length, as boolean arrays are.
      if (code >= 'a' && code <= 'z') return skipArray(rest);
      break;
  }
  // The code byte read as a Unicode scalar (Latin-1), written in UTF-8.
  std::string character;
  appendUTF8(character, static_cast<unsigned char>(code));
  throwCorrupt("Unbekannter Property-Typ " + character);
}

// A string ('S') or raw bytes ('R', passed over): a 32-bit length, then the bytes.
void Reader::readText(char code, std::uint64_t rest, Property& into) {
  if (rest < 4) throwCorrupt("Property-Länge");
  const std::uint64_t length = cursor.little<std::uint32_t>();
  if (length > rest - 4) throwCorrupt(code == 'S' ? "String-Länge ungültig" : "Raw-Länge ungültig");
  if (code == 'R') {
    cursor.skip(length);
    return;
  }
  if (length > static_cast<std::uint64_t>(budget.limits.arrayBytes)) throwImportLimit();
  budget.chargeParser(static_cast<std::int64_t>(length), 2);
  into = decodedText(cursor.bytes(length));
}

// A number or boolean array: element count, encoding and stored length, then the elements, raw
// or as a zlib stream (left pending). Boolean arrays are checked and dropped.
void Reader::readArray(char code, std::uint64_t rest, Property& into) {
  if (rest < 12) throwCorrupt("Array-Header");
  const std::uint64_t arrayLength = cursor.little<std::uint32_t>();
  const std::uint32_t encoding = cursor.little<std::uint32_t>();
  const std::uint64_t storedLength = cursor.little<std::uint32_t>();
  const std::uint64_t elementSize = code == 'b' ? 1 : code == 'f' || code == 'i' ? 4 : 8;
  if (static_cast<std::uint64_t>(budget.limits.arrayBytes) / elementSize < arrayLength)
    throwImportLimit();
  if (storedLength > rest - 12) throwCorrupt("Array-Länge");
  const std::uint64_t decoded = arrayLength * elementSize;
  budget.chargeParser(static_cast<std::int64_t>(decoded), encoding == 1 ? 3 : 2);
  const std::span<const std::uint8_t> stored = cursor.bytes(storedLength);
  if (encoding == 1) {
    if (storedLength == 0) throw FBXLoaderError(FBXLoaderError::Case::compressedArrayFailed);
    pending.push_back({code == 'b' ? nullptr : &into, code, arrayLength, stored});
    return;
  }
  if (encoding != 0) throwCorrupt("Unbekannte Array-Kompression " + std::to_string(encoding));
  if (storedLength != decoded) throwCorrupt("Array-Länge ungültig");
  switch (code) {
    case 'f':
      into = elementsOf<float>(stored.data(), arrayLength);
      break;
    case 'd':
      into = elementsOf<double>(stored.data(), arrayLength);
      break;
    case 'l':
      into = elementsOf<std::int64_t>(stored.data(), arrayLength);
      break;
    case 'i':
      into = elementsOf<std::int32_t>(stored.data(), arrayLength);
      break;
    default:
      break;  // boolean arrays are not used
  }
}

// An array of a kind not read: its header checked, its stored bytes passed over.
void Reader::skipArray(std::uint64_t rest) {
  if (rest < 12) throwCorrupt("Array-Header");
  cursor.skip(4);
  const std::uint32_t encoding = cursor.little<std::uint32_t>();
  const std::uint64_t storedLength = cursor.little<std::uint32_t>();
  if (storedLength > rest - 12) throwCorrupt("Array-Länge");
  if (encoding > 1) throwCorrupt("Unbekannte Array-Kompression " + std::to_string(encoding));
  cursor.skip(storedLength);
}

}  // namespace

BinaryTree readBinaryTree(std::span<const std::uint8_t> bytes, Budget& budget) {
  if (bytes.size() < 27) throwCorrupt("Header zu kurz");
  BinaryTree tree;
  std::memcpy(&tree.version, bytes.data() + 23, 4);
  Reader reader{bytes, tree.version, budget};
  reader.cursor.setOffset(27);
  try {
    while (!reader.cursor.atEnd()) {
      std::optional<Node> node = reader.readNodeRecord(bytes.size(), 1);
      if (!node) break;
      tree.nodes.push_back(std::move(*node));
    }
  } catch (...) {
    // A damaged array before the fault is the first fault of the file, as if it had been
    // inflated where it stands. The nodes that held the arrays are gone: they are only checked.
    for (PendingArray& array : reader.pending) array.slot = nullptr;
    inflateAll(reader.pending);
    throw;
  }
  inflateAll(reader.pending);
  return tree;
}

}  // namespace Tessaria::FBXLoader
