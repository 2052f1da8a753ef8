#include "face_packet.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/compression.hpp"

namespace tessaria::accountserver {
namespace {

constexpr std::uint32_t kMaxVertices = 400'000;
constexpr std::uint32_t kMaxSubmeshes = 4'096;
constexpr std::uint64_t kMaxIndices = 600'000;
constexpr std::size_t kMaxTemplates = 4'096;
constexpr std::size_t kMaxMaterialKeyBytes = 640;
constexpr std::size_t kMaxColourBytes = 160;
constexpr double kMaxWholeCoordinate = 1 << 20;
constexpr double kMaxTemplateCoordinate = 1 << 21;

void putVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

std::uint64_t zigzag(std::int64_t value) {
  return value >= 0 ? static_cast<std::uint64_t>(value) * 2
                    : static_cast<std::uint64_t>(-(value + 1)) * 2 + 1;
}

void putString(std::string& out, std::string_view text) {
  putVarint(out, text.size());
  out.append(text);
}

void putDouble(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

bool isWhole(double value, double limit) {
  return std::round(value) == value && std::fabs(value) <= limit;
}

// A stable colour text of a material key, for viewers that draw without textures.
std::string colourText(std::string_view key) {
  std::uint32_t hash = 2166136261u;
  for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "#";
  for (int shift = 20; shift >= 0; shift -= 4) text.push_back(kHex[(hash >> shift) & 0xF]);
  return text;
}

}  // namespace

std::string writeFacePacket(const MeshData& mesh) {
  const auto vertexCount = mesh.positions.size();
  const bool normals = !mesh.normals.empty();
  const bool uvs = !mesh.uvs.empty();
  if (vertexCount == 0 || vertexCount > kMaxVertices || (normals && mesh.normals.size() != vertexCount) ||
      (uvs && mesh.uvs.size() != vertexCount) || mesh.submeshes.empty() ||
      mesh.submeshes.size() > kMaxSubmeshes) {
    throw std::invalid_argument("the mesh is past the packet's limits");
  }
  std::string body;
  putVarint(body, vertexCount);
  putVarint(body, (normals ? 1u : 0u) | (uvs ? 2u : 0u));
  putVarint(body, mesh.submeshes.size());

  std::map<std::vector<double>, std::size_t> templates;
  std::array<std::int64_t, 3> previousOrigin{0, 0, 0};
  std::vector<double> values;
  for (std::size_t first = 0; first < vertexCount; first += 4) {
    const std::size_t count = std::min<std::size_t>(4, vertexCount - first);
    const auto& origin = mesh.positions[first];
    bool whole = count == 4;
    for (std::size_t i = first; whole && i < first + 4; ++i) {
      const auto& p = mesh.positions[i];
      whole = isWhole(p.x, kMaxWholeCoordinate) && isWhole(p.y, kMaxWholeCoordinate) &&
              isWhole(p.z, kMaxWholeCoordinate);
    }
    values.clear();
    for (std::size_t i = first; i < first + count; ++i) {
      const auto& p = mesh.positions[i];
      const double ox = whole ? origin.x : 0, oy = whole ? origin.y : 0, oz = whole ? origin.z : 0;
      values.insert(values.end(), {double(p.x) - ox, double(p.y) - oy, double(p.z) - oz});
      if (normals) {
        const auto& n = mesh.normals[i];
        values.insert(values.end(), {double(n.x), double(n.y), double(n.z)});
      }
      if (uvs) values.insert(values.end(), {double(mesh.uvs[i].x), double(mesh.uvs[i].y)});
    }
    for (const double value : values) {
      if (!std::isfinite(value)) throw std::invalid_argument("the mesh holds a non-finite value");
    }
    auto found = whole ? templates.find(values) : templates.end();
    if (whole && found == templates.end() && templates.size() >= kMaxTemplates) {
      whole = false;
      for (std::size_t v = 0; v < count; ++v) {
        const std::size_t stride = values.size() / count;
        values[v * stride] += origin.x;
        values[v * stride + 1] += origin.y;
        values[v * stride + 2] += origin.z;
      }
    }
    if (!whole) {
      putVarint(body, 0);
      for (const double value : values) putDouble(body, value);
      continue;
    }
    const bool added = found == templates.end();
    if (added) found = templates.emplace(values, templates.size()).first;
    putVarint(body, added ? 1 : found->second + 2);
    const std::array<std::int64_t, 3> next{static_cast<std::int64_t>(origin.x),
                                           static_cast<std::int64_t>(origin.y),
                                           static_cast<std::int64_t>(origin.z)};
    for (int axis = 0; axis < 3; ++axis) putVarint(body, zigzag(next[axis] - previousOrigin[axis]));
    previousOrigin = next;
    if (added) {
      for (const double value : values) putDouble(body, value);
    }
  }

  std::uint64_t indexTotal = 0;
  for (const auto& submesh : mesh.submeshes) {
    const auto& indices = submesh.indices;
    const auto colour = colourText(submesh.materialKey);
    indexTotal += indices.size();
    if (indices.empty() || indices.size() % 3 != 0 || indexTotal > kMaxIndices ||
        submesh.materialKey.size() > kMaxMaterialKeyBytes || colour.size() > kMaxColourBytes) {
      throw std::invalid_argument("a submesh is past the packet's limits");
    }
    putString(body, submesh.materialKey);
    putString(body, colour);
    putVarint(body, indices.size());
    std::int64_t previous = 0;
    for (std::size_t p = 0; p < indices.size();) {
      const std::uint32_t a = indices[p];
      if (a >= vertexCount) throw std::invalid_argument("an index is past the vertices");
      const bool quad = p + 6 <= indices.size() && std::uint64_t{a} + 3 < vertexCount &&
                        indices[p + 1] == a + 1 && indices[p + 2] == a + 2 &&
                        indices[p + 3] == a && indices[p + 4] == a + 2 && indices[p + 5] == a + 3;
      putVarint(body, 2 * zigzag(std::int64_t{a} - previous) + (quad ? 1 : 0));
      previous = a;
      p += quad ? 6 : 1;
    }
  }
  if (body.size() > kMaxPacketBodyBytes) throw std::invalid_argument("the mesh is too large");
  const auto compressed = deflateData(body, CompressionFormat::zlib, 3);
  if (compressed.size() + 8 > kMaxPacketBytes) throw std::invalid_argument("the mesh is too large");
  std::string packet = "TSF1";
  const auto length = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) packet.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  return packet + compressed;
}

namespace {

// Reads the body of a packet front to back; every read fails rather than run past the end.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}

  std::optional<std::uint32_t> varint() {
    std::uint64_t value = 0;
    for (int i = 0; i < 5; ++i) {
      if (at_ >= body_.size()) return std::nullopt;
      const auto byte = static_cast<unsigned char>(body_[at_++]);
      if (i == 4 && byte > 15) return std::nullopt;
      value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
      if ((byte & 0x80) == 0) return static_cast<std::uint32_t>(value);
    }
    return std::nullopt;
  }
  std::optional<std::int64_t> zigzagged() {
    const auto z = varint();
    if (!z) return std::nullopt;
    return static_cast<std::int64_t>(*z >> 1) ^ -static_cast<std::int64_t>(*z & 1);
  }
  std::optional<double> value() {
    if (body_.size() - at_ < 8) return std::nullopt;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
      bits |= std::uint64_t{static_cast<unsigned char>(body_[at_ + i])} << (8 * i);
    }
    at_ += 8;
    const double result = std::bit_cast<double>(bits);
    if (!std::isfinite(result) || !std::isfinite(static_cast<float>(result))) return std::nullopt;
    return result;
  }
  bool skipString(std::size_t maxBytes) {
    const auto length = varint();
    if (!length || *length > maxBytes || *length > body_.size() - at_) return false;
    at_ += *length;
    return true;
  }
  std::size_t left() const { return body_.size() - at_; }

 private:
  std::string_view body_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<FacePacketCounts> facePacketCounts(std::string_view packet) {
  if (packet.size() < 9 || packet.size() > kMaxPacketBytes || packet.substr(0, 4) != "TSF1") {
    return std::nullopt;
  }
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= std::uint32_t{static_cast<unsigned char>(packet[4 + i])} << (8 * i);
  if (length == 0 || length > kMaxPacketBodyBytes) return std::nullopt;
  std::string body;
  try {
    body = inflateData(packet.substr(8), CompressionFormat::zlib, length);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (body.size() != length) return std::nullopt;
  BodyReader reader(body);
  const auto vertices = reader.varint();
  const auto flags = reader.varint();
  const auto submeshes = reader.varint();
  if (!vertices || !flags || !submeshes || *flags > 3 || *vertices == 0 ||
      *vertices > kMaxVertices || *submeshes == 0 || *submeshes > kMaxSubmeshes) {
    return std::nullopt;
  }
  const std::size_t stride = 3 + ((*flags & 1) ? 3 : 0) + ((*flags & 2) ? 2 : 0);
  std::size_t templates = 0;
  std::array<std::int64_t, 3> origin{0, 0, 0};
  for (std::uint32_t first = 0; first < *vertices; first += 4) {
    const std::uint32_t count = std::min<std::uint32_t>(4, *vertices - first);
    const auto tag = reader.varint();
    if (!tag || (count < 4 && *tag != 0) || *tag > templates + 1) return std::nullopt;
    if (*tag >= 1) {
      for (auto& component : origin) {
        const auto change = reader.zigzagged();
        if (!change) return std::nullopt;
        component += *change;
        if (component > kMaxWholeCoordinate || component < -kMaxWholeCoordinate) return std::nullopt;
      }
    }
    if (*tag <= 1) {
      if (*tag == 1 && templates >= kMaxTemplates) return std::nullopt;
      for (std::size_t i = 0; i < count * stride; ++i) {
        const auto value = reader.value();
        if (!value || (*tag == 1 && i % stride < 3 && !isWhole(*value, kMaxTemplateCoordinate))) {
          return std::nullopt;
        }
      }
      if (*tag == 1) ++templates;
    }
  }
  std::uint64_t indexTotal = 0;
  for (std::uint32_t s = 0; s < *submeshes; ++s) {
    if (!reader.skipString(kMaxMaterialKeyBytes) || !reader.skipString(kMaxColourBytes)) {
      return std::nullopt;
    }
    const auto count = reader.varint();
    if (!count || *count == 0 || *count % 3 != 0) return std::nullopt;
    indexTotal += *count;
    if (indexTotal > kMaxIndices || reader.left() < (*count + 5) / 6) return std::nullopt;
    std::int64_t previous = 0;
    for (std::uint32_t produced = 0; produced < *count;) {
      const auto entry = reader.varint();
      if (!entry) return std::nullopt;
      const bool quad = (*entry & 1) != 0;
      const std::uint32_t z = *entry >> 1;
      const std::int64_t a = previous + (static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1));
      if (a < 0 || a >= *vertices) return std::nullopt;
      if (quad && (*count - produced < 6 || a + 3 >= *vertices)) return std::nullopt;
      produced += quad ? 6 : 1;
      previous = a;
    }
  }
  if (reader.left() != 0) return std::nullopt;
  return FacePacketCounts{*vertices, static_cast<std::int64_t>(indexTotal / 3)};
}

}  // namespace tessaria::accountserver
