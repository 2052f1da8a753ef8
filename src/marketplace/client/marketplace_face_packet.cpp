/*
 * Turns a mesh into a compressed packet and back, storing repeated four-vertex shapes once and
 * later ones as references. Encoding checks the mesh's counts, writes counts and flags, then
 * vertices, then submeshes into one body, and compresses that body behind an eight-byte header.
 * Decoding checks the header, inflates, and reads the same sequence in the same order. Both sides
 * build the template table and the running origin step by step from the groups already handled, so
 * a change to when either one is updated must be made in the writer and the reader together.
 * Limits are checked before the memory or output they govern grows far.
 */
#include "marketplace/client/marketplace_face_packet.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/byte_cursor.hpp"
#include "core/unicode_text.hpp"
#include "core/utf8.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"
#include "marketplace/client/material_preview_color.hpp"
#include "platform/cancellation.hpp"
#include "platform/compression.hpp"

namespace Tessaria {

namespace {

using MarketplaceUploadLimits::Violation;

constexpr std::string_view magic = "TSF1";
// The four magic bytes and the four-byte size of the uncompressed body.
constexpr std::size_t headerBytes = 8;
constexpr double writerWholeLimit = 1'048'576.0;  // 2^20: corners and origins
// Twice the writer's limit, since two corners at -2^20 and 2^20 lie 2^21 apart once one is taken
// as the origin.
constexpr double readerWholeLimit = 2'097'152.0;  // 2^21: corners relative to their origin
constexpr std::int64_t originLimit = 1'048'576;
// Four vertices of at most eight values each.
constexpr std::size_t maximumGroupValues = 32;

using GroupValues = std::array<double, maximumGroupValues>;

// Gives the doubles per vertex: 3, 5, 6 or 8. With normals and texture coordinates, four vertices
// take 32, which just fills a GroupValues.
std::size_t strideOf(bool normals, bool uvs) { return 3 + (normals ? 3 : 0) + (uvs ? 2 : 0); }

// A NaN fails the equality and an infinity fails the limit, so neither counts as whole.
bool isWhole(double value, double limit) {
  const double rounded = std::round(value);
  return rounded == value && std::fabs(rounded) <= limit;
}

// Maps small changes of either sign to small numbers, which take few varint bytes: 0, -1, 1, -2
// become 0, 1, 2, 3. The result must fit 32 bits; origins within 2^20 differ by at most 2^21,
// which gives at most 2^22.
std::uint32_t zigzag(std::int64_t difference) {
  return static_cast<std::uint32_t>(difference >= 0 ? 2 * difference : -2 * difference - 1);
}

// The low bit holds the sign: 6 gives 3 ^ 0 = 3, and 5 gives 2 ^ -1 = -3.
std::int64_t unzigzag(std::uint32_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// --- Writing

[[noreturn]] void tooComplex() { throw Violation(Violation::Kind::meshComplexity); }

// Writes seven bits at a time, lowest first, with the top bit set on every byte but the last: 300
// becomes 0xAC 0x02.
void putVarint(std::string& out, std::uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void putString(std::string& out, std::string_view text) {
  putVarint(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

void putValues(std::string& out, const double* values, std::size_t count) {
  const std::size_t at = out.size();
  out.resize(at + 8 * count);
  char* p = out.data() + at;
  for (std::size_t i = 0; i < count; ++i, p += 8) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(values[i]);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
    std::memcpy(p, &bits, 8);
  }
}

// Templates are matched by the values' equality, so a negative zero finds its positive twin.
struct GroupHash {
  std::size_t count;
  std::size_t operator()(const GroupValues& values) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < count; ++i) {
      // Keys that compare equal must hash equally, and the two zeros are equal with different
      // bits.
      const double value = values[i] == 0 ? 0.0 : values[i];
      h = (h ^ std::bit_cast<std::uint64_t>(value)) * 0x100000001b3ULL;
      // Small whole doubles differ only in their high bits, and multiplication carries upwards
      // only, so this shift brings the differences down to the low bits.
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
  }
};

// Compares only the values the mesh's layout uses. A NaN would never match even itself, but
// writeVertices refuses those before any lookup.
struct GroupEqual {
  std::size_t count;
  bool operator()(const GroupValues& a, const GroupValues& b) const noexcept {
    for (std::size_t i = 0; i < count; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
};

// The vertices with `coordinates` (the mesh's own or those its texture planes give) as their
// texture coordinates.
void writeVertices(std::string& body, const MeshData& mesh, const std::vector<Vec2f>& coordinates) {
  const std::size_t vertexCount = mesh.positions.size();
  const bool normals = !mesh.normals.empty();
  const bool uvs = !coordinates.empty();
  const std::size_t stride = strideOf(normals, uvs);
  const std::size_t groupValueCount = 4 * stride;
  std::unordered_map<GroupValues, std::uint32_t, GroupHash, GroupEqual> templates(
      64, GroupHash{groupValueCount}, GroupEqual{groupValueCount});
  // The origin of the last group written with a tag of 1 or more. Raw groups leave it alone,
  // because the reader's origin does not move on them either.
  std::array<std::int64_t, 3> previousOrigin{0, 0, 0};
  GroupValues values{};
  for (std::size_t first = 0; first < vertexCount; first += 4) {
    // Groups advance by four, so every multiple of 4,096 is met. Checking the size here stops an
    // oversized body early rather than after the last vertex.
    if (first % 4096 == 0) {
      checkCancellation();
      if (body.size() > MarketplaceUploadLimits::maximumPacketRawBytes) {
        throw Violation(Violation::Kind::previewMesh);
      }
    }
    const std::size_t count = std::min<std::size_t>(4, vertexCount - first);
    // A last group of fewer than four vertices goes out raw, so every template holds exactly four.
    bool whole = count == 4;
    for (std::size_t k = 0; whole && k < 4; ++k) {
      const Vec3f& p = mesh.positions[first + k];
      whole = isWhole(p.x, writerWholeLimit) && isWhole(p.y, writerWholeLimit) &&
              isWhole(p.z, writerWholeLimit);
    }
    const Vec3f& corner = mesh.positions[first];
    // Subtracting the first corner makes equal shapes at different places equal keys. Corners at x
    // = 9 and 10 become 0 and 1, the same as corners at 0 and 1. With whole numbers of this size
    // the subtraction is exact.
    const std::array<double, 3> origin =
        whole ? std::array<double, 3>{corner.x, corner.y, corner.z} : std::array<double, 3>{0, 0, 0};
    std::size_t n = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const Vec3f& p = mesh.positions[first + k];
      values[n++] = double(p.x) - origin[0];
      values[n++] = double(p.y) - origin[1];
      values[n++] = double(p.z) - origin[2];
      if (normals) {
        const Vec3f& normal = mesh.normals[first + k];
        values[n++] = normal.x;
        values[n++] = normal.y;
        values[n++] = normal.z;
      }
      if (uvs) {
        const Vec2f& uv = coordinates[first + k];
        values[n++] = uv.x;
        values[n++] = uv.y;
      }
    }
    // Runs before the group is looked up or written, so a value that is not finite never becomes a
    // template.
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(static_cast<float>(values[i]))) throw MarketplaceFacePacket::InvalidValue();
    }
    std::uint32_t tag = 0;
    if (whole) {
      const auto found = templates.find(values);
      if (found != templates.end()) {
        // Tags 0 and 1 are taken, so template 0 is written as 2.
        tag = found->second + 2;
      } else if (templates.size() < MarketplaceFacePacket::maximumTemplateCount) {
        // The size is read before the insertion, so templates are numbered 0, 1, 2 in the order
        // they are written, which is how the reader counts them.
        templates.emplace(values, static_cast<std::uint32_t>(templates.size()));
        tag = 1;
      }
    }
    if (tag == 0) {
      // A full table leaves a whole group raw: its absolute values, the origin untouched.
      if (whole) {
        // Undoes the earlier subtraction exactly: a corner at 10 with origin 9 was held as 1 and
        // becomes 10 again.
        for (std::size_t k = 0; k < count; ++k) {
          for (std::size_t c = 0; c < 3; ++c) values[k * stride + c] += origin[c];
        }
      }
      body.push_back(0);
      putValues(body, values.data(), n);
      continue;
    }
    putVarint(body, tag);
    for (std::size_t c = 0; c < 3; ++c) {
      const auto component = static_cast<std::int64_t>(origin[c]);
      putVarint(body, zigzag(component - previousOrigin[c]));
      previousOrigin[c] = component;
    }
    // A reference ends after its origin; the reader takes the values from its own table.
    if (tag == 1) putValues(body, values.data(), n);
  }
}

// Writes each submesh as key, colour, index count and entries. The index total runs across all
// submeshes, so many small ones can exceed the limit together.
void writeSubmeshes(std::string& body, const MeshData& mesh) {
  const std::size_t vertexCount = mesh.positions.size();
  std::size_t total = 0;
  for (const MeshData::Submesh& submesh : mesh.submeshes) {
    const std::vector<std::uint32_t>& indices = submesh.indices;
    const std::size_t count = indices.size();
    total += count;
    // The packet carries each key as its text.
    const std::string key = submesh.materialKey.text();
    if (count == 0 || count % 3 != 0 || total > MarketplaceFacePacket::maximumIndexCount ||
        key.size() > MarketplaceFacePacket::maximumMaterialKeyBytes || !isValidUTF8(key)) {
      tooComplex();
    }
    const std::string color = materialPreviewColor(key);
    if (color.size() > MarketplaceFacePacket::maximumColorBytes) tooComplex();
    putString(body, key);
    putString(body, color);
    putVarint(body, static_cast<std::uint32_t>(count));
    std::int64_t previous = 0;
    // The step is chosen in the body: six indices for a quad entry, one otherwise. A quad is
    // therefore found at any position, not only at multiples of six.
    for (std::size_t p = 0; p < count;) {
      if (p % 3072 == 0) checkCancellation();
      const std::uint32_t a = indices[p];
      if (a >= vertexCount) tooComplex();
      // The count test comes first so that the reads up to p + 5 stay inside the indices.
      // Requiring a + 3 to be a vertex covers the quad's other indices, which get no check of
      // their own.
      const bool quad = p + 6 <= count && std::size_t{a} + 3 < vertexCount &&
                        indices[p + 1] == a + 1 && indices[p + 2] == a + 2 &&
                        indices[p + 3] == a && indices[p + 4] == a + 2 && indices[p + 5] == a + 3;
      // For consecutive quads starting at 4 and 8, the change is 4, its zig-zag 8 and the entry 2
      // * 8 + 1 = 17 each time, a repetition that compresses well.
      putVarint(body, 2 * zigzag(std::int64_t{a} - previous) + (quad ? 1 : 0));
      // The next change counts from the first index of a quad, not its last; the reader does the
      // same.
      previous = a;
      p += quad ? 6 : 1;
    }
  }
}

// --- Reading

[[noreturn]] void invalid() { throw MarketplaceFacePacketReader::Invalid(); }

using BodyCursor = ByteCursor<&invalid>;

std::uint32_t readVarint(BodyCursor& in) {
  std::uint32_t value = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    const std::uint8_t byte = in.byte();
    // The fifth byte has room for only four more bits. A value above 15 would pass 32 bits or
    // announce a sixth byte.
    if (shift == 28 && byte > 15) invalid();
    value |= std::uint32_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
  invalid();
}

std::string_view readString(BodyCursor& in, std::size_t maximum) {
  const std::uint32_t length = readVarint(in);
  if (length > maximum || length > in.left()) invalid();
  const std::string_view text = in.text(length);
  if (!isValidUTF8(text)) invalid();
  return text;
}

// Narrows only values a float can hold, since converting a larger double is undefined. The negated
// comparison also catches a NaN.
float finiteFloat(double value) {
  if (!(std::fabs(value) <= FLT_MAX)) invalid();
  return static_cast<float>(value);
}

void readVertices(BodyCursor& in, MeshData& mesh, std::uint32_t vertexCount, bool normals,
                  bool uvs) {
  const std::size_t stride = strideOf(normals, uvs);
  const std::size_t groupValueCount = 4 * stride;
  // Templates lie end to end, so template t starts at t * groupValueCount.
  std::vector<double> templates;
  std::size_t templateCount = 0;
  std::array<std::int64_t, 3> origin{0, 0, 0};
  GroupValues read{};
  for (std::uint32_t first = 0; first < vertexCount; first += 4) {
    if (first % 4096 == 0) checkCancellation();
    const std::size_t count = std::min<std::uint32_t>(4, vertexCount - first);
    const std::uint32_t tag = readVarint(in);
    // Only a raw group may be partial, so a template always has its full length and the offsets
    // into the table hold.
    if (count < 4 && tag != 0) invalid();
    if (tag >= 1) {
      // With three templates known, tags up to 4 are valid: 2 to 4 refer to them and 1 adds a
      // fourth.
      if (std::uint64_t{tag} > templateCount + 1) invalid();
      for (std::int64_t& component : origin) {
        component += unzigzag(readVarint(in));
        // Checked after each change, so the running origin stays in range however many groups
        // follow.
        if (component > originLimit || component < -originLimit) invalid();
      }
    }
    const double* values = nullptr;
    if (tag <= 1) {
      const std::size_t n = count * stride;
      if (in.left() < 8 * n) invalid();
      for (std::size_t i = 0; i < n; ++i) {
        const double value = in.little<double>();
        if (!std::isfinite(value)) invalid();
        // The first three values of each vertex are its position, which must be whole in a
        // template; normals and texture coordinates may be fractions.
        if (tag == 1 && i % stride < 3 && !isWhole(value, readerWholeLimit)) invalid();
        read[i] = value;
      }
      if (tag == 1) {
        if (templateCount == MarketplaceFacePacket::maximumTemplateCount) invalid();
        templates.insert(templates.end(), read.begin(), read.begin() + static_cast<std::ptrdiff_t>(n));
        ++templateCount;
      }
      values = read.data();
    } else {
      values = templates.data() + (tag - 2) * groupValueCount;
    }
    // Raw groups hold absolute positions, so the running origin must not be added to them.
    const std::array<double, 3> offset =
        tag >= 1 ? std::array<double, 3>{double(origin[0]), double(origin[1]), double(origin[2])}
                 : std::array<double, 3>{0, 0, 0};
    for (std::size_t k = 0; k < count; ++k) {
      const double* v = values + k * stride;
      mesh.positions.push_back({finiteFloat(v[0] + offset[0]), finiteFloat(v[1] + offset[1]),
                                finiteFloat(v[2] + offset[2])});
      std::size_t at = 3;
      if (normals) {
        mesh.normals.push_back({finiteFloat(v[at]), finiteFloat(v[at + 1]), finiteFloat(v[at + 2])});
        at += 3;
      }
      if (uvs) mesh.uvs.push_back({finiteFloat(v[at]), finiteFloat(v[at + 1])});
    }
  }
}

void readSubmeshes(BodyCursor& in, MeshData& mesh, std::uint32_t vertexCount,
                   std::uint32_t submeshCount) {
  std::size_t total = 0;
  mesh.submeshes.reserve(submeshCount);
  for (std::uint32_t s = 0; s < submeshCount; ++s) {
    MeshData::Submesh submesh;
    const std::string key =
        trimWhitespaceAndNewlines(readString(in, MarketplaceFacePacket::maximumMaterialKeyBytes));
    submesh.materialKey = MaterialKey::parse(key.empty() ? std::string_view("default") : key);
    // The colour is discarded, but it must be read to reach the index count, and its length and
    // UTF-8 are still checked.
    readString(in, MarketplaceFacePacket::maximumColorBytes);
    const std::uint32_t count = readVarint(in);
    total += count;
    // An entry takes at least one byte and gives at most six indices, so 12 indices need at least
    // 2 bytes. This ties the reservation below to the bytes present.
    if (count == 0 || count % 3 != 0 || total > MarketplaceFacePacket::maximumIndexCount ||
        in.left() < (std::size_t{count} + 5) / 6) {
      invalid();
    }
    std::vector<std::uint32_t>& indices = submesh.indices;
    indices.reserve(count);
    std::int64_t previous = 0;
    for (std::size_t entry = 0; indices.size() < count; ++entry) {
      if (entry % 4096 == 0) checkCancellation();
      const std::uint32_t code = readVarint(in);
      const std::int64_t a = previous + unzigzag(code >> 1);
      if (a < 0 || a >= vertexCount) invalid();
      const auto index = static_cast<std::uint32_t>(a);
      if ((code & 1) != 0) {
        // A quad must fit in what is left of the declared count; otherwise the loop would end with
        // too many indices.
        if (count - indices.size() < 6 || a + 3 >= vertexCount) invalid();
        indices.insert(indices.end(), {index, index + 1, index + 2, index, index + 2, index + 3});
      } else {
        indices.push_back(index);
      }
      previous = a;
    }
    mesh.submeshes.push_back(std::move(submesh));
  }
}

}  // namespace

std::string MarketplaceFacePacket::encode(const MeshData& mesh) {
  const std::size_t vertexCount = mesh.positions.size();
  // The writers index normals and texture coordinates by vertex without further checks, so their
  // sizes must match here. An empty array means the attribute is absent.
  if (vertexCount == 0 || vertexCount > maximumVertexCount ||
      (!mesh.normals.empty() && mesh.normals.size() != vertexCount) ||
      (!mesh.uvs.empty() && mesh.uvs.size() != vertexCount) || mesh.submeshes.empty() ||
      mesh.submeshes.size() > maximumSubmeshCount) {
    tooComplex();
  }
  // The packet stores texture coordinates: a planar mesh's are written out.
  const std::vector<Vec2f> planar = mesh.uvsFromPlanes();
  const std::vector<Vec2f>& coordinates = planar.empty() ? mesh.uvs : planar;
  std::string body;
  body.reserve(16 + vertexCount * 4);
  putVarint(body, static_cast<std::uint32_t>(vertexCount));
  putVarint(body, (mesh.normals.empty() ? 0u : 1u) | (coordinates.empty() ? 0u : 2u));
  putVarint(body, static_cast<std::uint32_t>(mesh.submeshes.size()));
  writeVertices(body, mesh, coordinates);
  writeSubmeshes(body, mesh);
  // Needed although writeVertices checks as it goes: that check runs only at intervals and does
  // not see the submeshes. It also ensures that the size fits the header's 32 bits.
  if (body.size() > MarketplaceUploadLimits::maximumPacketRawBytes) {
    throw Violation(Violation::Kind::previewMesh);
  }
  checkCancellation();
  std::string compressed;
  try {
    compressed = deflateData(body, CompressionFormat::zlib, 3);
  } catch (const Error&) {
    throw InvalidValue();
  }
  if (headerBytes + compressed.size() > MarketplaceUploadLimits::maximumPacketBytes) {
    throw Violation(Violation::Kind::previewMesh);
  }
  std::string packet;
  packet.reserve(headerBytes + compressed.size());
  packet.append(magic);
  const auto raw = static_cast<std::uint32_t>(body.size());
  // Lowest byte first, whatever the machine's byte order: 300 is written as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) packet.push_back(static_cast<char>(raw >> shift));
  packet.append(compressed);
  return packet;
}

MeshData MarketplaceFacePacketReader::decode(std::string_view packet) {
  checkCancellation();
  // Requiring more than the header's length also keeps the size read below within the packet.
  if (packet.size() <= headerBytes || packet.size() > MarketplaceUploadLimits::maximumPacketBytes ||
      !packet.starts_with(magic)) {
    invalid();
  }
  const auto raw = loadLittleEndian<std::uint32_t>(packet.data() + 4);
  if (raw < 1 || raw > MarketplaceUploadLimits::maximumPacketRawBytes) invalid();
  std::string body;
  try {
    body = inflateWholeInput(packet.substr(headerBytes), CompressionFormat::zlib, raw);
  } catch (const CancellationError&) {
    throw;
  } catch (const Error&) {
    invalid();
  }
  // A body shorter than its declared size is refused too.
  if (body.size() != raw) invalid();

  BodyCursor in(body);
  const std::uint32_t vertexCount = readVarint(in);
  const std::uint32_t flags = readVarint(in);
  const std::uint32_t submeshCount = readVarint(in);
  // Each group of up to four vertices has at least a one-byte tag, so 5 vertices need at least 2
  // bytes. This must precede the reservations below, which trust the declared count.
  if (flags > 3 || vertexCount < 1 || vertexCount > MarketplaceFacePacket::maximumVertexCount ||
      submeshCount < 1 || submeshCount > MarketplaceFacePacket::maximumSubmeshCount ||
      body.size() < (std::size_t{vertexCount} + 3) / 4) {
    invalid();
  }
  const bool normals = (flags & 1) != 0;
  const bool uvs = (flags & 2) != 0;
  MeshData mesh;
  mesh.positions.reserve(vertexCount);
  if (normals) mesh.normals.reserve(vertexCount);
  if (uvs) mesh.uvs.reserve(vertexCount);
  readVertices(in, mesh, vertexCount, normals, uvs);
  readSubmeshes(in, mesh, vertexCount, submeshCount);
  // Bytes left after the last submesh make the packet malformed.
  if (!in.atEnd()) invalid();
  mesh.sanitize(true);
  checkCancellation();
  return mesh;
}

}  // namespace Tessaria
