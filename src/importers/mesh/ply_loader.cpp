/*
 * Turns the bytes of a PLY model into one indexed triangle record with positions and, where given,
 * vertex colours. The header is read first into a list of elements, and that list alone tells the
 * text or binary reader how to walk the data, since the data carries no marks of its own. Both
 * readers fill the same Mesh, through prepareVertices and storeVertex for vertices and, outside
 * the reading in parts, appendFace for faces. Polygons met before the vertices wait in the Mesh
 * until parsePrimitives cuts them, after which meshRecords builds the result. Damaged input
 * travels as the internal Unreadable and leaves as a PLYLoaderError, while an exceeded cap leaves
 * as ResourceLimit.
 */
#include "importers/mesh/ply_loader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <span>
#include <string>

#include "core/byte_cursor.hpp"
#include "core/conversion_workers.hpp"
#include "core/model_file.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "importers/mesh/polygon_triangulation.hpp"
#include "platform/cancellation.hpp"
#include "platform/log.hpp"

namespace Tessaria::PLYLoader {
namespace {

using Case = PLYLoaderError::Case;

// Not an Unreadable, so the catch in parsePrimitives lets it through and the caller can tell a
// file that is too large from a damaged one.
[[noreturn]] void limit() { throw GLTFPackageResources::ResourceLimit(); }

// The file holds no mesh that can be read: damaged header or data.
struct Unreadable {};
// May be thrown from any depth of the readers; parsePrimitives turns it into noTrianglesFound, so
// it must not be thrown outside that try block.
[[noreturn]] void unreadable() { throw Unreadable{}; }

// The last case breaks out to the return below, so the function gives a key on each path without a
// default that would hide a new enumerator from compiler warnings.
const char* keyOf(Case errorCase) noexcept {
  switch (errorCase) {
    case Case::unsupportedGeometry:
      return "ply.unsupportedGeometry";
    case Case::missingVertexSource:
      return "ply.missingVertexSource";
    case Case::noTrianglesFound:
      break;
  }
  return "ply.noTriangles";
}

enum class Encoding : std::uint8_t { ascii, littleEndian, bigEndian };

enum class Type : std::uint8_t { int8, uint8, int16, uint16, int32, uint32, float32, float64 };

// Bytes of one value in the binary form. The text form has no widths and uses the type only to
// choose between integer and float parsing.
constexpr std::size_t sizeOf(Type type) noexcept {
  switch (type) {
    case Type::int8:
    case Type::uint8:
      return 1;
    case Type::int16:
    case Type::uint16:
      return 2;
    case Type::int32:
    case Type::uint32:
    case Type::float32:
      return 4;
    case Type::float64:
      break;
  }
  return 8;
}

// Old names and sized names meet in one type: "uchar" and "uint8" both give uint8. The match is
// exact and case-sensitive; the header reader refuses a file whose property type gives nullopt.
std::optional<Type> typeNamed(std::string_view name) noexcept {
  static constexpr std::pair<std::string_view, Type> typeNames[] = {
      {"char", Type::int8},      {"int8", Type::int8},       {"uchar", Type::uint8},
      {"uint8", Type::uint8},    {"short", Type::int16},     {"int16", Type::int16},
      {"ushort", Type::uint16},  {"uint16", Type::uint16},   {"int", Type::int32},
      {"int32", Type::int32},    {"uint", Type::uint32},     {"uint32", Type::uint32},
      {"float", Type::float32},  {"float32", Type::float32}, {"double", Type::float64},
      {"float64", Type::float64}};
  for (const auto& [text, type] : typeNames) {
    if (text == name) return type;
  }
  return std::nullopt;
}

// What a vertex property is read for.
enum class Role : std::uint8_t { none, x, y, z, red, green, blue, alpha };

// Several spellings share a role, so "red", "r" and "diffuse_red" all fill the red channel. Other
// names, such as those of normals, give none: the value is still stepped over but not kept.
Role vertexRole(std::string_view name) noexcept {
  static constexpr std::pair<std::string_view, Role> roles[] = {{"x", Role::x},
                                                                {"y", Role::y},
                                                                {"z", Role::z},
                                                                {"red", Role::red},
                                                                {"green", Role::green},
                                                                {"blue", Role::blue},
                                                                {"alpha", Role::alpha},
                                                                {"r", Role::red},
                                                                {"g", Role::green},
                                                                {"b", Role::blue},
                                                                {"a", Role::alpha},
                                                                {"diffuse_red", Role::red},
                                                                {"diffuse_green", Role::green},
                                                                {"diffuse_blue", Role::blue},
                                                                {"diffuse_alpha", Role::alpha}};
  for (const auto& [text, role] : roles) {
    if (text == name) return role;
  }
  return Role::none;
}

// countType matters only when isList is set. A list keeps the role none even if it is named like a
// coordinate, because readHeader assigns roles to single values only.
struct Property {
  Type type = Type::float32;
  bool isList = false;
  Type countType = Type::uint8;
  Role role = Role::none;
  // The face list whose entries are the corners.
  bool isCorners = false;
};

// The order of the properties is the order of the values in each record, so it must stay as
// declared.
struct Element {
  std::string name;
  std::int64_t count = 0;
  std::vector<Property> properties;

  // True also for an element with no properties, whose recordBytes is then 0; callers that divide
  // by the size have to deal with that.
  bool fixedSize() const noexcept {
    return std::none_of(properties.begin(), properties.end(),
                        [](const Property& p) { return p.isList; });
  }
  // The exact size of a fixed-size record, but only a lower bound once there are lists, which
  // count as empty. Three floats and three uchars give 15; a face with a uchar count and int
  // corners gives 1.
  std::size_t recordBytes() const noexcept {
    std::size_t bytes = 0;
    for (const Property& p : properties) bytes += p.isList ? sizeOf(p.countType) : sizeOf(p.type);
    return bytes;
  }
};

struct Header {
  Encoding encoding = Encoding::ascii;
  std::vector<Element> elements;
  // Offset of the first byte after the line feed that ends the end_header line.
  std::size_t dataStart = 0;
  // Header lines of no known keyword, read as comments, and the first word of the first.
  std::int64_t unknownLines = 0;
  // Points into the file's bytes, so it may be used only while those are alive.
  std::string_view firstUnknown;
};

// Says once per file that unknown header lines were passed over.
void warnOfUnknownLines(const Header& header) {
  if (header.unknownLines == 0) return;
  std::string word;
  // Bytes outside printable ASCII become "?", so that a binary or damaged header cannot put
  // control characters into the log.
  for (const char c : header.firstUnknown) {
    word.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  logMessage(LogLevel::warning, "PLY: " + std::to_string(header.unknownLines) +
                                    " header lines of no known keyword read as comments (the "
                                    "first begins \"" +
                                    word + "\")");
}

// The words are views into the line and copy nothing. A blank line gives an empty list, which
// readHeader tests before it looks at the first word.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  while (true) {
    while (!line.empty() && isASCIISpace(line.front())) line.remove_prefix(1);
    if (line.empty()) return out;
    std::size_t end = 0;
    while (end < line.size() && !isASCIISpace(line[end])) ++end;
    out.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
}

// Caps on what a header may declare, checked before each push so that the lists cannot grow past
// them.
constexpr std::size_t maxElements = 64;
constexpr std::size_t maxProperties = 256;

// Reads line by line up to end_header. Every property belongs to the element declared last before
// it, and the format line may stand anywhere in the header but has to appear exactly once.
Header readHeader(std::string_view bytes) {
  Header header;
  std::size_t at = 0;
  bool first = true;
  bool hasFormat = false;
  while (true) {
    const std::size_t end = bytes.find('\n', at);
    // Each header line, end_header included, needs its line feed; without one there is no telling
    // where the data starts.
    if (end == std::string_view::npos) unreadable();
    // The position is counted from the start of the file, so this bounds the whole header and not
    // a single line.
    if (end > static_cast<std::size_t>(maxHeaderBytes)) limit();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    // Drops the carriage return of a CRLF line end, which would otherwise make "ply" fail the
    // comparison below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      // Compared before the line is split into words, so the first line must be exactly this,
      // without spaces around it.
      if (line != "ply") unreadable();
      first = false;
      continue;
    }
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    if (w[0] == "comment" || w[0] == "obj_info") continue;
    if (w[0] == "end_header") break;
    if (w[0] == "format") {
      if (w.size() != 3 || hasFormat || w[2] != "1.0") unreadable();
      if (w[1] == "ascii") {
        header.encoding = Encoding::ascii;
      } else if (w[1] == "binary_little_endian") {
        header.encoding = Encoding::littleEndian;
      } else if (w[1] == "binary_big_endian") {
        header.encoding = Encoding::bigEndian;
      } else {
        unreadable();
      }
      hasFormat = true;
    } else if (w[0] == "element") {
      if (w.size() != 3) unreadable();
      const std::optional<std::int64_t> count = parseDecimalInteger(w[2]);
      // A negative count would turn into a huge number in the later casts to unsigned types.
      if (!count || *count < 0) unreadable();
      if (header.elements.size() >= maxElements) limit();
      header.elements.push_back({std::string(w[1]), *count, {}});
    } else if (w[0] == "property") {
      // A property before any element has no owner, and back() on an empty list would be
      // undefined.
      if (header.elements.empty()) unreadable();
      Element& element = header.elements.back();
      if (element.properties.size() >= maxProperties) limit();
      Property property;
      std::string_view name;
      if (w.size() == 5 && w[1] == "list") {
        const std::optional<Type> countType = typeNamed(w[2]);
        const std::optional<Type> type = typeNamed(w[3]);
        // Counts must be integers, because they are later read through loadInteger or
        // TextCursor::integer.
        if (!countType || !type || *countType == Type::float32 || *countType == Type::float64) {
          unreadable();
        }
        property.isList = true;
        property.countType = *countType;
        property.type = *type;
        name = w[4];
        // Only integer lists of these two names in a "face" element give corners. Other lists,
        // such as texture coordinates, are read past.
        property.isCorners = element.name == "face" &&
                             (name == "vertex_indices" || name == "vertex_index") &&
                             *type != Type::float32 && *type != Type::float64;
      } else if (w.size() == 3) {
        const std::optional<Type> type = typeNamed(w[1]);
        if (!type) unreadable();
        property.type = *type;
        name = w[2];
        // Roles are given only within "vertex", so an "x" in some other element is not taken for a
        // position.
        if (element.name == "vertex") property.role = vertexRole(name);
      } else {
        unreadable();
      }
      element.properties.push_back(property);
    } else {
      // Older writers put remarks without the "comment" keyword.
      if (header.unknownLines++ == 0) header.firstUnknown = w[0].substr(0, 40);
    }
  }
  if (!hasFormat) unreadable();
  header.dataStart = at;
  return header;
}

// Colour channels in [0, 1] from an integer type's range; floats as they are.
constexpr float colorScale(Type type) noexcept {
  switch (type) {
    case Type::int8:
      return 1.0f / 127;
    case Type::uint8:
      return 1.0f / 255;
    case Type::int16:
      return 1.0f / 32767;
    case Type::uint16:
      return 1.0f / 65535;
    case Type::int32:
      return static_cast<float>(1.0 / 2147483647.0);
    case Type::uint32:
      return static_cast<float>(1.0 / 4294967295.0);
    default:
      return 1;
  }
}

// Records between two cancellation checks.
constexpr std::int64_t recordsPerCancellationCheck = 65'536;

// Record 0 passes the test too, so even a small element checks once; after that it is every
// 65,536th record.
void checkCancellationAt(std::int64_t record) {
  if (record % recordsPerCancellationCheck == 0) checkCancellation();
}

// What the reader gathers of the mesh.
struct Mesh {
  // Set by prepareVertices even when the element lacks coordinates. It also marks that polygons
  // can be cut at once, since elements are read whole and in order.
  bool hasVertexElement = false;
  bool hasPositions = false;
  bool hasColors = false;
  std::vector<Vec3f> positions;
  std::vector<ColorRGBA> colors;
  // Corners of plain triangles are stored as the file gives them, not checked against the vertex
  // count here.
  std::vector<std::int64_t> indices;
  // Triangles charged to the cap so far, counting polygons still held back.
  std::int64_t triangles = 0;
  // Polygons of four or more corners met before the vertices: their corners one after another,
  // and the corner count of each. They are cut once the positions are known.
  std::vector<std::int64_t> laterCorners;
  std::vector<std::int64_t> laterSizes;
  OBJLoader::Triangulator triangulator;
  // Working lists kept between polygons so that their memory is reused; each is cleared before
  // use.
  std::vector<std::int64_t> face;
  std::vector<OBJLoader::OBJFaceVertex> polygon;
  std::vector<OBJLoader::Triangle> cut;

  // Cuts one polygon into triangles with the polygon triangulator (concave notches stay open);
  // corners that name no vertex are left out.
  void cutPolygon(std::span<const std::int64_t> corners) {
    const auto count = static_cast<std::int64_t>(positions.size());
    polygon.clear();
    for (const std::int64_t corner : corners) {
      OBJLoader::OBJFaceVertex vertex;
      // The range is tested on the 64-bit value before the narrowing cast. Otherwise a corner such
      // as 4294967297 would wrap to 1 and name a real vertex.
      vertex.vertexIndex = corner >= 0 && corner < count ? static_cast<std::int32_t>(corner) : -1;
      polygon.push_back(vertex);
    }
    cut.clear();
    triangulator.triangulate(polygon, positions, cut);
    for (const OBJLoader::Triangle& triangle : cut) {
      // The cut triangles join the plain ones in the same list, three entries each.
      for (const OBJLoader::OBJFaceVertex& vertex : triangle) indices.push_back(vertex.vertexIndex);
    }
  }

  // The polygons held back for the positions, cut now.
  void cutLaterPolygons() {
    std::size_t at = 0;
    for (const std::int64_t size : laterSizes) {
      checkCancellation();
      // laterCorners has no separators: sizes 4 and 5 mean that the first polygon is entries 0 to
      // 3 and the second 4 to 8.
      cutPolygon(std::span(laterCorners).subspan(at, static_cast<std::size_t>(size)));
      at += static_cast<std::size_t>(size);
    }
    laterCorners = {};
    laterSizes = {};
  }
};

// Adds one face, charging its triangles to the cap: a triangle as it is, a larger polygon cut
// by the polygon triangulator (or held back until the vertices are read).
template <class Corner>
void appendFace(Mesh& mesh, std::int64_t corners, Corner&& corner) {
  // Points and edges hold no area and are dropped without an error.
  if (corners < 3) return;
  if (corners > maxFaceCorners) limit();
  // A polygon of n corners is charged n - 2 triangles, so a quad costs 2 and a hexagon 4. The
  // charge comes before any corner is fetched, so the cap holds before memory is spent.
  mesh.triangles += corners - 2;
  if (mesh.triangles > maxTriangles) limit();
  if (corners == 3) {
    for (std::int64_t k = 0; k < 3; ++k) mesh.indices.push_back(corner(k));
    return;
  }
  // An element name decides the path, not the positions themselves: a vertex element without
  // coordinates also leads here, and meshRecords then refuses the mesh.
  if (mesh.hasVertexElement) {
    mesh.face.clear();
    for (std::int64_t k = 0; k < corners; ++k) mesh.face.push_back(corner(k));
    mesh.cutPolygon(mesh.face);
    return;
  }
  for (std::int64_t k = 0; k < corners; ++k) mesh.laterCorners.push_back(corner(k));
  mesh.laterSizes.push_back(corners);
}

// -- Binary data ----------------------------------------------------------------------------------

// Every record takes at least the bytes of its fixed values and list counts; one of no
// properties is counted as a byte, as in the text form, so a bare count cannot make the reader
// loop over records that are not there.
void checkRecordCount(const Element& element, std::size_t bytesLeft) {
  // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 10 bytes
  // left and at least 4 a record, a count of 2 passes and 3 fails.
  const std::size_t least = std::max<std::size_t>(element.recordBytes(), 1);
  if (static_cast<std::uint64_t>(element.count) > bytesLeft / least) unreadable();
}

// Reverses the bytes of an unsigned integer of 2, 4 or 8 bytes. The builtins are those of GCC and
// Clang.
template <class U>
constexpr U byteSwapped(U value) noexcept {
  if constexpr (sizeof(U) == 2) return static_cast<U>(__builtin_bswap16(value));
  if constexpr (sizeof(U) == 4) return __builtin_bswap32(value);
  if constexpr (sizeof(U) == 8) return __builtin_bswap64(value);
  return value;
}

// Reads one value in the given byte order from any address. Records are packed, so an int may
// follow a one-byte count at an odd address, and memcpy avoids the misaligned access that a
// pointer cast would make.
template <class T, bool bigValue>
T load(const char* at) noexcept {
  T value;
  if constexpr (sizeof(T) == 1) {
    std::memcpy(&value, at, 1);
  } else {
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                 std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    U raw;
    std::memcpy(&raw, at, sizeof raw);
    // Swaps only when the file's order differs from the machine's. The swap is done on the integer
    // bits, before they become a float, so no half-swapped bit pattern is ever handled as a
    // floating value.
    if constexpr (bigValue != (std::endian::native == std::endian::big)) raw = byteSwapped(raw);
    std::memcpy(&value, &raw, sizeof value);
  }
  return value;
}

// Turns the type known at run time into the matching load. Double is the common result because it
// holds every 32-bit integer and every float exactly.
template <bool bigValue>
double loadNumber(Type type, const char* at) noexcept {
  switch (type) {
    case Type::int8:
      return load<std::int8_t, bigValue>(at);
    case Type::uint8:
      return load<std::uint8_t, bigValue>(at);
    case Type::int16:
      return load<std::int16_t, bigValue>(at);
    case Type::uint16:
      return load<std::uint16_t, bigValue>(at);
    case Type::int32:
      return load<std::int32_t, bigValue>(at);
    case Type::uint32:
      return load<std::uint32_t, bigValue>(at);
    case Type::float32:
      return load<float, bigValue>(at);
    case Type::float64:
      break;
  }
  return load<double, bigValue>(at);
}

// Counts and corner indices: integer types only, so the double holds them exactly.
template <bool bigValue>
std::int64_t loadInteger(Type type, const char* at) noexcept {
  return static_cast<std::int64_t>(loadNumber<bigValue>(type, at));
}

using BinaryCursor = ByteCursor<unreadable>;

// Both arrays are indexed by Role; slot 0 belongs to none and stays unused. If two properties
// share a role, the later one overwrites the slot, as VertexValues::set does in the other paths.
struct VertexLayout {
  // Offsets of x, y, z and the colour channels in a fixed-size record; -1 when absent.
  std::array<std::ptrdiff_t, 8> offset{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<Type, 8> type{};
};

// Must run before the first vertex is stored, because storeVertex and the readers go by the flags
// it sets. Callers check the element's count against the remaining data first, so that the
// reservations below stay in proportion to the file.
void prepareVertices(Mesh& mesh, const Element& element) {
  bool x = false, y = false, z = false, r = false, g = false, b = false;
  for (const Property& p : element.properties) {
    x |= p.role == Role::x;
    y |= p.role == Role::y;
    z |= p.role == Role::z;
    r |= p.role == Role::red;
    g |= p.role == Role::green;
    b |= p.role == Role::blue;
  }
  mesh.hasVertexElement = true;
  // A position needs all three axes and a colour all three channels: red and green without blue
  // count as no colour, and alpha by itself is ignored.
  mesh.hasPositions = x && y && z;
  mesh.hasColors = r && g && b;
  if (element.count > maxVertices) limit();
  if (mesh.hasPositions) mesh.positions.reserve(static_cast<std::size_t>(element.count));
  if (mesh.hasColors) mesh.colors.reserve(static_cast<std::size_t>(element.count));
}

// One vertex's values by role, from whatever order its properties stand in.
struct VertexValues {
  std::array<double, 8> value{};
  std::array<Type, 8> type{};
  bool hasAlpha = false;

  void set(Role role, Type t, double v) noexcept {
    value[static_cast<std::size_t>(role)] = v;
    type[static_cast<std::size_t>(role)] = t;
    hasAlpha |= role == Role::alpha;
  }
};

// Slots 1 to 3 are x, y and z by their place in Role, so reordering that enum would break this and
// the plain float path.
Vec3f positionOf(const VertexValues& v) noexcept {
  return {static_cast<float>(v.value[1]), static_cast<float>(v.value[2]),
          static_cast<float>(v.value[3])};
}

// Each channel is scaled by its own type, so a file may mix them. Without an alpha property the
// colour is opaque.
ColorRGBA colorOf(const VertexValues& v) noexcept {
  const auto channel = [&](Role role) {
    const auto i = static_cast<std::size_t>(role);
    return static_cast<float>(v.value[i]) * colorScale(v.type[i]);
  };
  return {channel(Role::red), channel(Role::green), channel(Role::blue),
          v.hasAlpha ? channel(Role::alpha) : 1.0f};
}

void storeVertex(Mesh& mesh, const VertexValues& v) {
  if (mesh.hasPositions) mesh.positions.push_back(positionOf(v));
  if (mesh.hasColors) mesh.colors.push_back(colorOf(v));
}

// A fixed-size layout is taken as one block and addressed by offsets; a layout with lists has to
// be walked value by value, since the place of each record depends on the lists before it.
template <bool bigValue>
void readBinaryVertices(Mesh& mesh, const Element& element, BinaryCursor& cursor) {
  if (element.fixedSize()) {
    const std::size_t stride = element.recordBytes();
    // An element without properties has a stride of 0, which must be caught before the division.
    if (stride == 0 || static_cast<std::uint64_t>(element.count) > cursor.left() / stride) {
      unreadable();
    }
    prepareVertices(mesh, element);
    VertexLayout layout;
    std::size_t offset = 0;
    for (const Property& p : element.properties) {
      // Unused properties get no slot, but their size still moves the offset of those that follow.
      if (p.role != Role::none) {
        layout.offset[static_cast<std::size_t>(p.role)] = static_cast<std::ptrdiff_t>(offset);
        layout.type[static_cast<std::size_t>(p.role)] = p.type;
      }
      offset += sizeOf(p.type);
    }
    // The whole block is claimed once, so the loops below need no bounds check for each value. The
    // product fits because the count was tested against the bytes left.
    const char* data = cursor.take(stride * static_cast<std::size_t>(element.count));
    // hasPositions guarantees that offsets 1 to 3 are set. Extra properties such as normals do not
    // rule this path out, because the stride steps over them.
    const bool plainFloats = mesh.hasPositions && !mesh.hasColors &&
                             layout.type[1] == Type::float32 && layout.type[2] == Type::float32 &&
                             layout.type[3] == Type::float32;
    if (plainFloats) {
      // The common case: float positions and nothing else to read.
      for (std::int64_t v = 0; v < element.count; ++v) {
        const char* record = data + static_cast<std::size_t>(v) * stride;
        mesh.positions.push_back({load<float, bigValue>(record + layout.offset[1]),
                                  load<float, bigValue>(record + layout.offset[2]),
                                  load<float, bigValue>(record + layout.offset[3])});
      }
      return;
    }
    for (std::int64_t v = 0; v < element.count; ++v) {
      const char* record = data + static_cast<std::size_t>(v) * stride;
      VertexValues values;
      for (std::size_t role = 1; role < 8; ++role) {
        if (layout.offset[role] < 0) continue;
        values.set(static_cast<Role>(role), layout.type[role],
                   loadNumber<bigValue>(layout.type[role], record + layout.offset[role]));
      }
      storeVertex(mesh, values);
    }
    return;
  }
  // Vertices with lists beside their values: property by property.
  if (static_cast<std::uint64_t>(element.count) > cursor.left() / element.recordBytes()) {
    unreadable();
  }
  prepareVertices(mesh, element);
  for (std::int64_t v = 0; v < element.count; ++v) {
    checkCancellationAt(v);
    VertexValues values;
    for (const Property& p : element.properties) {
      if (p.isList) {
        const std::int64_t n = loadInteger<bigValue>(p.countType, cursor.take(sizeOf(p.countType)));
        // Signed count types can give a negative length, and a large one is tested by division
        // before it is multiplied by the value size.
        if (n < 0 || static_cast<std::uint64_t>(n) > cursor.left() / sizeOf(p.type)) unreadable();
        cursor.take(static_cast<std::size_t>(n) * sizeOf(p.type));
        continue;
      }
      const char* at = cursor.take(sizeOf(p.type));
      if (p.role != Role::none) values.set(p.role, p.type, loadNumber<bigValue>(p.type, at));
    }
    storeVertex(mesh, values);
  }
}

// Faces keep only their corner lists; all other values are consumed so that the cursor stays in
// step.
template <bool bigValue>
void readBinaryFaces(Mesh& mesh, const Element& element, BinaryCursor& cursor) {
  checkRecordCount(element, cursor.left());
  // An estimate of one triangle a face, held to the cap; larger polygons make the list grow beyond
  // it.
  mesh.indices.reserve(std::min<std::size_t>(static_cast<std::size_t>(element.count) * 3,
                                             static_cast<std::size_t>(maxTriangles) * 3));
  // The common layout: one list of corners, counted by a byte.
  if (element.properties.size() == 1 && element.properties[0].isCorners &&
      element.properties[0].countType == Type::uint8) {
    const Property& p = element.properties[0];
    const std::size_t width = sizeOf(p.type);
    for (std::int64_t f = 0; f < element.count; ++f) {
      checkCancellationAt(f);
      // Plain char may be signed, and then a count of 200 would read as -56 without this cast.
      const auto n = static_cast<std::uint8_t>(*cursor.take(1));
      const char* corners = cursor.take(n * width);
      // Corners are decoded only when appendFace asks for them, so a dropped or refused face costs
      // no decoding.
      appendFace(mesh, n, [&](std::int64_t k) {
        return loadInteger<bigValue>(p.type, corners + static_cast<std::size_t>(k) * width);
      });
    }
    return;
  }
  for (std::int64_t f = 0; f < element.count; ++f) {
    checkCancellationAt(f);
    for (const Property& p : element.properties) {
      if (!p.isList) {
        cursor.take(sizeOf(p.type));
        continue;
      }
      const std::int64_t n = loadInteger<bigValue>(p.countType, cursor.take(sizeOf(p.countType)));
      const std::size_t width = sizeOf(p.type);
      if (n < 0 || static_cast<std::uint64_t>(n) > cursor.left() / width) unreadable();
      const char* values = cursor.take(static_cast<std::size_t>(n) * width);
      // Tested after the take, since a list that is not wanted must still be passed over in full.
      if (!p.isCorners) continue;
      appendFace(mesh, n, [&](std::int64_t k) {
        return loadInteger<bigValue>(p.type, values + static_cast<std::size_t>(k) * width);
      });
    }
  }
}

// Passes over an element that is not used. The cursor has to end exactly at its last byte, or
// every element after it would be read from the wrong place.
template <bool bigValue>
void readBinaryElement(const Element& element, BinaryCursor& cursor) {
  checkRecordCount(element, cursor.left());
  if (element.fixedSize()) {
    cursor.take(element.recordBytes() * static_cast<std::size_t>(element.count));
    return;
  }
  for (std::int64_t i = 0; i < element.count; ++i) {
    checkCancellationAt(i);
    for (const Property& p : element.properties) {
      if (!p.isList) {
        cursor.take(sizeOf(p.type));
        continue;
      }
      const std::int64_t n = loadInteger<bigValue>(p.countType, cursor.take(sizeOf(p.countType)));
      if (n < 0 || static_cast<std::uint64_t>(n) > cursor.left() / sizeOf(p.type)) unreadable();
      cursor.take(static_cast<std::size_t>(n) * sizeOf(p.type));
    }
  }
}

// The byte order is a template argument, so the choice is made once for the file and not again for
// each value.
template <bool bigValue>
Mesh readBinary(std::string_view bytes, const Header& header) {
  Mesh mesh;
  BinaryCursor cursor(bytes, header.dataStart);
  for (const Element& element : header.elements) {
    // Only the first vertex element is kept; a second one is skipped. Several face elements, by
    // contrast, all add to the same mesh.
    if (element.name == "vertex" && !mesh.hasVertexElement) {
      readBinaryVertices<bigValue>(mesh, element, cursor);
    } else if (element.name == "face") {
      readBinaryFaces<bigValue>(mesh, element, cursor);
    } else {
      readBinaryElement<bigValue>(element, cursor);
    }
  }
  return mesh;
}

// -- ASCII data -----------------------------------------------------------------------------------

class TextCursor {
 public:
  // Holds two pointers into the text and owns nothing, so it is cheap to make for a single line or
  // to assign, but the text must outlive it.
  explicit TextCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::size_t left() const noexcept { return static_cast<std::size_t>(end_ - p_); }
  const char* position() const noexcept { return p_; }
  // The next run of characters that are not white space. It is never empty: when only white space
  // is left, the input is unreadable. Line ends count as white space, so records may run over
  // several lines.
  std::string_view token() {
    skipSpace();
    if (p_ == end_) unreadable();
    const char* const start = p_;
    while (p_ != end_ && !isASCIISpace(*p_)) ++p_;
    return {start, static_cast<std::size_t>(p_ - start)};
  }
  // Digits after an optional "-" (at most 18, nearly every count and index) are read as they are
  // scanned, any other token as parseDecimalInteger reads it.
  std::int64_t integer() {
    skipSpace();
    const char* p = p_;
    const bool negative = p != end_ && *p == '-';
    if (negative) ++p;
    const char* const digits = p;
    std::uint64_t value = 0;
    p = addDecimalDigits(p, end_, value);
    // Eighteen digits reach at most 999,999,999,999,999,999, which fits in 64 signed bits. The
    // number must also fill its token: "12.5" stops at the point and goes to the slower path,
    // which starts again at its first character because p_ has not moved.
    if (p != digits && p - digits <= 18 && (p == end_ || isASCIISpace(*p))) {
      p_ = p;
      const auto magnitude = static_cast<std::int64_t>(value);
      return negative ? -magnitude : magnitude;
    }
    const std::optional<std::int64_t> read = parseDecimalInteger(token());
    if (!read) unreadable();
    return *read;
  }
  // A float property's value as parseCFloat reads it (a plain decimal as it is scanned), an
  // integer property's as integer() does.
  double number(Type type) {
    // Values of float and double properties both come back with float precision, which is what
    // positions and colours are stored in.
    if (type != Type::float32 && type != Type::float64) return static_cast<double>(integer());
    skipSpace();
    float value = 0;
    const char* const stop = p_ == end_ ? nullptr : readDecimalPrefix(p_, end_, value);
    // As in integer(), a prefix counts only if the token ends with it; otherwise the whole token
    // is parsed anew from an unmoved p_.
    if (stop != nullptr && (stop == end_ || isASCIISpace(*stop))) {
      p_ = stop;
      return value;
    }
    const std::optional<float> read = parseCFloat(token());
    if (!read) unreadable();
    return *read;
  }
  // Whether nothing but white space is left.
  bool atEnd() {
    skipSpace();
    return p_ == end_;
  }

 private:
  void skipSpace() noexcept {
    while (p_ != end_ && isASCIISpace(*p_)) ++p_;
  }

  const char* p_;
  const char* end_;
};

// Every value takes at least one byte of text, and a record of none is counted as one.
void checkTextCount(const Element& element, const TextCursor& cursor) {
  // A quick lower bound before anything is reserved: with three properties and 100 bytes left, a
  // count above 33 is refused.
  const std::size_t perRecord = std::max<std::size_t>(element.properties.size(), 1);
  if (static_cast<std::uint64_t>(element.count) > cursor.left() / perRecord) unreadable();
}

// One record of `element` from the cursor: the values of a vertex's roles into `values` (when
// `vertices`), each corner list of a face to `face(n, corners)` (when `faces`).
template <class Face>
void readTextRecord(TextCursor& cursor, const Element& element, bool vertices, bool faces,
                    VertexValues& values, std::vector<std::int64_t>& corners, Face&& face) {
  // Walks the properties in declared order. Unwanted values are parsed as well, because the text
  // gives no other way to find where the next one begins.
  for (const Property& p : element.properties) {
    if (!p.isList) {
      const double value = cursor.number(p.type);
      if (vertices && p.role != Role::none) values.set(p.role, p.type, value);
      continue;
    }
    const std::int64_t n = cursor.integer();
    // Each entry takes at least one character, so a longer list cannot be there.
    if (n < 0 || static_cast<std::uint64_t>(n) > cursor.left()) unreadable();
    const bool keep = faces && p.isCorners;
    // Checked before the entries are gathered, so that a huge declared list does not fill memory
    // first; appendFace would notice it only afterwards.
    if (keep && n > maxFaceCorners) limit();
    corners.clear();
    for (std::int64_t k = 0; k < n; ++k) {
      const double value = cursor.number(p.type);
      if (keep) corners.push_back(static_cast<std::int64_t>(value));
    }
    if (keep) face(n, corners);
  }
}

// Large vertex and face elements are read in parts of this many records on the conversion's
// workers, when each record stands on a line of its own (nearly every writer's layout) and, for
// faces, every face is a triangle: record k is then line k, and the parts read what the cursor
// would read record after record.
constexpr std::int64_t recordsPerPart = 65'536;

// A part that does not hold one record a line, or a face that is no triangle.
struct NotInLines {};

// Reads `element` in parts into the mesh (lists sized for it first) and moves the cursor past it;
// false, with the mesh and cursor as they were, when its records do not stand one a line, a face
// is no triangle or a part fails to read, so that the caller reads it record by record (and
// fails as that read fails).
bool readTextElementInParts(TextCursor& cursor, const Element& element, bool vertices,
                            bool faces, Mesh& mesh) {
  // On one worker the parts would only cost their passes over the lines.
  if (element.count < 2 * recordsPerPart || (!vertices && !faces) ||
      conversionWorkerCount() < 2) {
    return false;
  }
  // The indices get exactly three slots a record, so each record must give one triangle, which
  // takes exactly one corner list. If the cap might be passed, the slower read decides, as it
  // knows the true number of triangles.
  if (faces && (mesh.triangles + element.count > maxTriangles ||
                std::count_if(element.properties.begin(), element.properties.end(),
                              [](const Property& p) { return p.isCorners; }) != 1)) {
    return false;
  }
  // Where each part's lines begin, and where the last one ends.
  const char* p = cursor.position();
  const char* const end = p + cursor.left();
  while (p != end && isASCIISpace(*p)) ++p;
  std::vector<const char*> cuts{p};
  for (std::int64_t line = 0; line < element.count; ++line) {
    if (p == end) return false;
    const void* const feed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    // The last line may lack its line feed, in which case it ends with the text.
    p = feed == nullptr ? end : static_cast<const char*>(feed) + 1;
    if ((line + 1) % recordsPerPart == 0 || line + 1 == element.count) cuts.push_back(p);
  }
  // The old sizes serve twice: as the base for each record's slots and as the point to return to
  // if a part fails.
  const std::size_t positionsBefore = mesh.positions.size();
  const std::size_t colorsBefore = mesh.colors.size();
  const std::size_t indicesBefore = mesh.indices.size();
  const auto count = static_cast<std::size_t>(element.count);
  if (vertices && mesh.hasPositions) mesh.positions.resize(positionsBefore + count);
  if (vertices && mesh.hasColors) mesh.colors.resize(colorsBefore + count);
  if (faces) mesh.indices.resize(indicesBefore + 3 * count);
  // One char for each part, not vector<bool>: that packs flags into shared bytes, and workers
  // setting neighbouring flags would race.
  std::vector<char> failed(cuts.size() - 1, 0);
  // The lists already have their final size, so no worker causes a reallocation, and each writes
  // only to the slots of its own records.
  forEachConversionChunk(cuts.size() - 1, [&](std::size_t part) {
    checkCancellation();
    std::vector<std::int64_t> corners;
    const char* line = cuts[part];
    // Number of the part's first record: part 2 starts at 131,072, whose corners go to slots
    // 393,216 to 393,218 after indicesBefore.
    auto record = static_cast<std::size_t>(part) * static_cast<std::size_t>(recordsPerPart);
    try {
      for (; line != cuts[part + 1]; ++record) {
        const auto* feed = static_cast<const char*>(
            std::memchr(line, '\n', static_cast<std::size_t>(cuts[part + 1] - line)));
        const char* const next = feed == nullptr ? cuts[part + 1] : feed + 1;
        // Confined to one line, so a record that is too short fails here and does not borrow
        // values from the next line.
        TextCursor one(std::string_view(line, static_cast<std::size_t>(next - line)));
        VertexValues values;
        readTextRecord(one, element, vertices, faces, values, corners,
                       [&](std::int64_t n, const std::vector<std::int64_t>& face) {
                         if (n != 3) throw NotInLines{};
                         std::copy_n(face.begin(), 3, mesh.indices.begin() +
                                                          static_cast<std::ptrdiff_t>(indicesBefore + 3 * record));
                       });
        // Leftover values mean that lines and records do not match, and then the slot number would
        // be wrong for all that follows.
        if (!one.atEnd()) throw NotInLines{};
        if (vertices && mesh.hasPositions) mesh.positions[positionsBefore + record] = positionOf(values);
        if (vertices && mesh.hasColors) mesh.colors[colorsBefore + record] = colorOf(values);
        line = next;
      }
    } catch (const NotInLines&) {
      // Failures are only noted. The slower read meets the same data again and either accepts it
      // or raises the proper error.
      failed[part] = 1;
    } catch (const Unreadable&) {
      failed[part] = 1;
    } catch (const GLTFPackageResources::ResourceLimit&) {
      failed[part] = 1;
    }
  });
  // One failed part discards the work of all, since the record-by-record read starts again from
  // the first record of the element.
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
    mesh.positions.resize(positionsBefore);
    mesh.colors.resize(colorsBefore);
    mesh.indices.resize(indicesBefore);
    return false;
  }
  // Charged only on success; after a fallback appendFace does the counting, and the faces must not
  // be charged twice.
  if (faces) mesh.triangles += element.count;
  cursor = TextCursor(std::string_view(cuts.back(), static_cast<std::size_t>(end - cuts.back())));
  return true;
}

Mesh readText(std::string_view bytes, const Header& header) {
  Mesh mesh;
  TextCursor cursor(bytes.substr(header.dataStart));
  for (const Element& element : header.elements) {
    checkTextCount(element, cursor);
    const bool vertices = element.name == "vertex" && !mesh.hasVertexElement;
    const bool faces = element.name == "face";
    // Has to come before the attempt in parts, which sizes its lists by hasPositions and
    // hasColors.
    if (vertices) prepareVertices(mesh, element);
    // A false return leaves the cursor at the element's start, so the loop below can read it from
    // there.
    if (readTextElementInParts(cursor, element, vertices, faces, mesh)) continue;
    std::vector<std::int64_t> corners;
    for (std::int64_t i = 0; i < element.count; ++i) {
      checkCancellationAt(i);
      VertexValues values;
      readTextRecord(cursor, element, vertices, faces, values, corners,
                     [&](std::int64_t n, const std::vector<std::int64_t>& face) {
                       appendFace(mesh, n, [&](std::int64_t k) { return face[k]; });
                     });
      if (vertices) storeVertex(mesh, values);
    }
  }
  return mesh;
}

// Checks in order: positions first, then triangles, so a file lacking both is reported as missing
// its vertices. Takes the mesh by value so that its lists can be moved into the record.
std::vector<PrimitiveSoup> meshRecords(Mesh mesh) {
  if (!mesh.hasPositions || mesh.positions.empty()) {
    throw PLYLoaderError::unsupportedGeometry(Case::missingVertexSource);
  }
  PrimitiveSoup record;
  record.coloring = SoupColoring::vertexMean;
  record.baseColor = defaultImportColor;
  if (mesh.hasColors && !mesh.colors.empty()) {
    ColorRGBA sum{0, 0, 0, 0};
    // The base colour is the mean over all vertices, alpha included: two vertices with red 0.2 and
    // 0.6 give 0.4. It must be formed before the colours are moved out below.
    for (const ColorRGBA& color : mesh.colors) {
      for (std::size_t c = 0; c < 4; ++c) sum[c] += color[c];
    }
    const auto count = static_cast<float>(mesh.colors.size());
    record.baseColor = {sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count};
  }
  if (mesh.indices.size() < 3) {
    throw PLYLoaderError::unsupportedGeometry(Case::noTrianglesFound);
  }
  // Colours are passed on only when there is one for each position, so the same index serves both
  // lists.
  if (mesh.hasColors && mesh.colors.size() == mesh.positions.size()) {
    record.vertexColors = std::move(mesh.colors);
  }
  record.positions = std::move(mesh.positions);
  record.indices = soupIndices(mesh.indices);
  std::vector<PrimitiveSoup> records;
  records.push_back(std::move(record));
  return records;
}

}  // namespace

PLYLoaderError::PLYLoaderError(Case errorCase) : PLYLoaderError(errorCase, std::nullopt) {}

// The reason, if any, becomes a nested localised argument, so the message for the outer case can
// include the text of the inner one.
PLYLoaderError::PLYLoaderError(Case errorCase, std::optional<Case> reason)
    : Error(keyOf(errorCase),
            reason ? std::vector<FormatArgument>{LocalizedArgument{keyOf(*reason), {}}}
                   : std::vector<FormatArgument>{}),
      case_(errorCase),
      reason_(reason) {}

PLYLoaderError PLYLoaderError::unsupportedGeometry(Case reason) {
  return PLYLoaderError(Case::unsupportedGeometry, reason);
}

// Only reading stands inside the try block. Errors from meshRecords already have their public form
// and pass to the caller unchanged.
std::vector<PrimitiveSoup> parsePrimitives(std::string_view bytes) {
  if (static_cast<std::int64_t>(bytes.size()) > maxFileBytes) limit();
  Mesh mesh;
  try {
    const Header header = readHeader(bytes);
    warnOfUnknownLines(header);
    switch (header.encoding) {
      case Encoding::ascii:
        mesh = readText(bytes, header);
        break;
      case Encoding::littleEndian:
        mesh = readBinary<false>(bytes, header);
        break;
      case Encoding::bigEndian:
        mesh = readBinary<true>(bytes, header);
        break;
    }
  } catch (const Unreadable&) {
    // Unreadable has internal linkage and must not escape, so callers see damaged data as a file
    // without triangles.
    throw PLYLoaderError(Case::noTrianglesFound);
  }
  // Without any vertex element the held-back polygons have nothing to be cut against. An element
  // that exists but lacks coordinates is reported by meshRecords with its own reason.
  if (!mesh.hasVertexElement) throw PLYLoaderError(Case::noTrianglesFound);
  mesh.cutLaterPolygons();
  return meshRecords(std::move(mesh));
}

std::vector<PrimitiveSoup> loadPrimitives(const std::filesystem::path& url) {
  return parsePrimitives(
      readModelFile(url, {"ply", static_cast<std::size_t>(maxFileBytes), modelResourceLimitKey}));
}

// Joins the records into one soup for callers that do not need them apart, and tests the joined
// result too: fewer than three indices make no triangle.
SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url) {
  SurfaceVoxelizer::TriangleSoup soup = joinSoups(loadPrimitives(url));
  if (soup.positions.empty() || soup.indices.size() <= 2) {
    throw PLYLoaderError(Case::noTrianglesFound);
  }
  return soup;
}

}  // namespace Tessaria::PLYLoader
