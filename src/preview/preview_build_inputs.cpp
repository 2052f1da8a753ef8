/*
 * Prepares what a preview build starts from: the mode for an input file, a cache key for its voxel
 * grid, and worlds, meshes and size estimates. previewModeFor turns an input into a mode, whose
 * kind and path baseGridCacheKey then joins with the size and palette. For STL there are two
 * readers: the binary one returns nothing when the length does not fit, which leaves the caller
 * free to try the text one, and fitSTLPreviewMesh then centres and scales a mesh. The functions
 * keep no state between calls; long work watches the cancellation check.
 */
#include "preview/preview_build_inputs.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/byte_cursor.hpp"
#include "importers/mesh/stl_loader.hpp"
#include "meshing/core/greedy_mesher.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {

namespace {

using Kind = PreviewModeKind;

// Equals 1,024 × 1,024, so a plate of side 1,024 is still allowed and one of 1,025 is not.
constexpr std::int64_t plateCellLimit = 1'048'576;

// The file's (x, y, z) as the conversion's soup holds it.
Vec3f turned(float x, float y, float z) noexcept { return STLLoader::stlPosition(x, y, z); }

// A whole word as a 32-bit float (decimal, hexadecimal with "0x", infinity and NaN names, an
// optional sign); 0 when the word is anything else.
float wordAsFloat(std::string_view word) noexcept {
  bool negative = false;
  // The sign is taken off by hand because std::from_chars does not accept a leading "+". A second
  // sign is then refused, so "+-1" gives 0.
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  if (word.empty() || word.front() == '+' || word.front() == '-') return 0;
  auto format = std::chars_format::general;
  // std::from_chars wants hexadecimal digits without "0x", so the prefix is removed. A bare "0x"
  // stays in the general format, stops at the "x" and gives 0.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    format = std::chars_format::hex;
  }
  float value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, format);
  // The whole word must be used up: "1.5mm" parses as 1.5 but leaves "mm", so it gives 0. A value
  // outside the range of float also gives 0.
  if (error != std::errc() || end != word.data() + word.size()) return 0;
  return negative ? -value : value;
}

// `lower` must already be in lower case, as only `word` is folded, and only its ASCII letters.
bool equalsLowercase(std::string_view word, std::string_view lower) noexcept {
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// The length of the line break at `i` (LF, CR, CRLF, VT, FF, U+0085, U+2028, U+2029), or 0.
std::size_t lineBreakAt(std::string_view text, std::size_t i) noexcept {
  // `i` must be inside the text. Bytes are compared as unsigned because a plain char may be
  // negative for values such as 0xC2.
  const auto c = static_cast<unsigned char>(text[i]);
  // CRLF is taken as one break of two bytes; a lone CR, even as the last byte, counts as one.
  if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f') return 1;
  if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
    return 2;
  }
  if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
       static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
    return 3;
  }
  return 0;
}

}  // namespace

bool usesFileVoxels(PreviewModeKind kind) noexcept { return fileVoxelFormat(kind).has_value(); }

// The reverse of previewModeFor for the mesh and scene formats. A function file's mode has no
// entry here, so usesFileVoxels is false for it. A new voxel format needs a case in both switches
// and in baseGridCacheKey.
std::optional<InputSource::Kind> fileVoxelFormat(PreviewModeKind kind) noexcept {
  using Source = InputSource::Kind;
  switch (kind) {
    case Kind::stlVoxels: return Source::stl;
    case Kind::glbVoxels: return Source::glb;
    case Kind::gltfVoxels: return Source::gltf;
    case Kind::usdVoxels: return Source::usd;
    case Kind::plyVoxels: return Source::ply;
    case Kind::offVoxels: return Source::off;
    case Kind::amfVoxels: return Source::amf;
    case Kind::x3dVoxels: return Source::x3d;
    case Kind::sceneFileVoxels: return Source::sceneFile;
    case Kind::threeMFVoxels: return Source::threeMF;
    case Kind::objVoxels: return Source::obj;
    case Kind::fbxVoxels: return Source::fbx;
    default: return std::nullopt;
  }
}

PreviewMode previewModeFor(const InputSource& input) {
  using Source = InputSource::Kind;
  PreviewMode mode;
  mode.url = input.url;
  switch (input.kind) {
    case Source::stl: mode.kind = Kind::stlVoxels; break;
    case Source::glb: mode.kind = Kind::glbVoxels; break;
    case Source::gltf: mode.kind = Kind::gltfVoxels; break;
    case Source::usd: mode.kind = Kind::usdVoxels; break;
    case Source::ply: mode.kind = Kind::plyVoxels; break;
    case Source::off: mode.kind = Kind::offVoxels; break;
    case Source::amf: mode.kind = Kind::amfVoxels; break;
    case Source::x3d: mode.kind = Kind::x3dVoxels; break;
    case Source::sceneFile: mode.kind = Kind::sceneFileVoxels; break;
    case Source::threeMF: mode.kind = Kind::threeMFVoxels; break;
    case Source::obj: mode.kind = Kind::objVoxels; break;
    case Source::fbx: mode.kind = Kind::fbxVoxels; break;
    case Source::mcfunction: mode.kind = Kind::minecraftFunction; break;
  }
  return mode;
}

std::string paletteOptionToken(const PaletteColorOption& option) {
  std::string token = option.blockID;
  for (const float component : option.rgba) {
    token += ':';
    token += std::to_string(std::bit_cast<std::uint32_t>(component));
  }
  return token;
}

// The key has to name everything that tells one grid from another, and the format prefix keeps
// kinds apart even for equal paths. An STL at size 32 with no options and no base block gives
// "stl:<path>|base:minecraft:stone|32|", the same key as when stone is passed explicitly.
std::optional<std::string> baseGridCacheKey(const PreviewMode& mode, std::int64_t size,
                                            const std::vector<PaletteColorOption>& options,
                                            const std::optional<std::string>& baseBlock) {
  const std::string path = mode.url.string();
  std::string key;
  switch (mode.kind) {
    case Kind::stlVoxels:
      key = "stl:" + path + "|base:" + baseBlock.value_or("minecraft:stone");
      break;
    case Kind::glbVoxels: key = "glb:" + path; break;
    case Kind::gltfVoxels: key = "gltf:" + path; break;
    case Kind::usdVoxels: key = "usd:" + path; break;
    case Kind::plyVoxels: key = "ply:" + path; break;
    case Kind::offVoxels: key = "off:" + path; break;
    case Kind::amfVoxels: key = "amf:" + path; break;
    case Kind::x3dVoxels: key = "x3d:" + path; break;
    case Kind::sceneFileVoxels: key = "sceneFile:" + path; break;
    case Kind::threeMFVoxels: key = "3mf:" + path; break;
    case Kind::objVoxels: key = "obj:" + path; break;
    case Kind::fbxVoxels: key = "fbx:" + path; break;
    default: return std::nullopt;
  }
  // Only an STL, which has its base block in the key, gets one without palette options; the other
  // formats get none and so are not cached under this key.
  if (mode.kind != Kind::stlVoxels && options.empty()) return std::nullopt;
  key += '|';
  key += std::to_string(size);
  key += '|';
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i > 0) key += '|';
    key += paletteOptionToken(options[i]);
  }
  return key;
}

BlockWorld makeSyntheticPlateWorld(std::int64_t size, const ConversionRasterBudget& budget) {
  // Sizes below 1 are raised to 1, so the plate has at least one cell.
  const std::int64_t n = size < 1 ? 1 : size;
  // n > 1,024 already passes the limit; the product is taken only below that.
  if (n > 1'024 || n * n > plateCellLimit || budget.exceeded) {
    throw ConversionRasterBudget::Exceeded();
  }
  CellSet cells;
  cells.reserve(static_cast<std::size_t>(n * n));
  for (std::int64_t x = 0; x < n; ++x) {
    // Checked once per row, so a cancelled build stops after at most 1,024 more insertions.
    checkCancellation();
    for (std::int64_t z = 0; z < n; ++z) cells.insert({x, 0, z});
  }
  return BlockWorld(std::move(cells));
}

MeshData meshBlockWorld(const BlockWorld& world, bool includeNormals, float scale) {
  MeshData mesh = GreedyMesher::meshCellSet(world.solid, world.bounds, scale);
  // Must come before the emptiness test: a cancelled mesher may return nothing, and that would
  // otherwise start the slower path below.
  if (isCancelled()) return {};
  if (!mesh.positions.empty()) return mesh;
  // Reached when the greedy mesher gives no positions. includeNormals has an effect only here.
  return SurfaceVoxelizer::makeVoxelMesh(world, includeNormals, scale);
}

std::optional<MeshData> readBinarySTLPreviewMesh(std::string_view bytes) {
  // An 80-byte header and a 4-byte triangle count come first, so anything shorter cannot be a
  // binary STL.
  if (bytes.size() < 84) return std::nullopt;
  const std::uint64_t count = loadLittleEndian<std::uint32_t>(bytes.data() + 80);
  // At most 84 + 50 × (2^32 − 1): no overflow in 64 bits, and nothing is reserved before the
  // length matches.
  if (static_cast<std::uint64_t>(bytes.size()) != 84 + 50 * count) return std::nullopt;
  MeshData mesh;
  // A valid file without triangles gives an empty mesh with no submesh, which differs from the
  // nullopt for a wrong length.
  if (count == 0) return mesh;
  const std::size_t corners = static_cast<std::size_t>(count) * 3;
  mesh.positions.reserve(corners);
  mesh.normals.reserve(corners);
  MeshData::Submesh submesh{MaterialKey(BlockID::fromRaw("default")), {}};
  submesh.indices.reserve(corners);
  for (std::size_t i = 0; i < count; ++i) {
    // Each record is 50 bytes: a normal of 12, three corners of 12 each, and 2 more bytes that are
    // not read. For i = 1 the record starts at 134 and its corners at 146, 158 and 170.
    const std::size_t o = 84 + 50 * i;
    const Vec3f normal = turned(loadLittleEndian<float>(bytes.data() + o),
                                loadLittleEndian<float>(bytes.data() + o + 4),
                                loadLittleEndian<float>(bytes.data() + o + 8));
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t v = o + 12 + 12 * k;
      mesh.positions.push_back(turned(loadLittleEndian<float>(bytes.data() + v),
                                      loadLittleEndian<float>(bytes.data() + v + 4),
                                      loadLittleEndian<float>(bytes.data() + v + 8)));
      // The facet's normal is repeated for each corner, and corners are not shared between
      // triangles, so faces keep their flat shading.
      mesh.normals.push_back(normal);
      submesh.indices.push_back(static_cast<std::uint32_t>(3 * i + k));
    }
  }
  mesh.submeshes.push_back(std::move(submesh));
  return mesh;
}

MeshData readASCIISTLPreviewMesh(std::string_view text) {
  MeshData mesh;
  MeshData::Submesh submesh{MaterialKey(BlockID::fromRaw("default")), {}};
  // Used for vertices that come before the first readable facet line; later it holds the normal of
  // the latest one.
  Vec3f normal{0, 1, 0};
  std::array<Vec3f, 3> pending{};
  std::size_t pendingCount = 0;
  std::array<std::string_view, 5> words{};
  std::size_t start = 0;
  const auto handleLine = [&](std::string_view line) {
    std::size_t wordCount = 0;
    std::size_t i = 0;
    // Stops after five words, as no line handled here needs more. The words are views into `text`,
    // and those past wordCount may be left from an earlier line.
    while (i < line.size() && wordCount < words.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      const std::size_t begin = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > begin) words[wordCount++] = line.substr(begin, i - begin);
    }
    // Drops "outer loop", "endloop", "endfacet" and other short lines. "vertex 1 2 3" has exactly
    // four words and passes.
    if (wordCount < 4) return;
    if (wordCount >= 5 && equalsLowercase(words[0], "facet") &&
        equalsLowercase(words[1], "normal")) {
      normal = turned(wordAsFloat(words[2]), wordAsFloat(words[3]), wordAsFloat(words[4]));
      // Vertices left from an unfinished facet are thrown away, so a triangle never mixes corners
      // from two facets with readable normals.
      pendingCount = 0;
      return;
    }
    if (!equalsLowercase(words[0], "vertex")) return;
    // pendingCount is 0 to 2 here, since it is reset as soon as it reaches 3, so the index stays
    // inside the array.
    pending[pendingCount++] = turned(wordAsFloat(words[1]), wordAsFloat(words[2]),
                                     wordAsFloat(words[3]));
    if (pendingCount < 3) return;
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    for (std::size_t k = 0; k < 3; ++k) {
      mesh.positions.push_back(pending[k]);
      mesh.normals.push_back(normal);
      submesh.indices.push_back(base + static_cast<std::uint32_t>(k));
    }
    pendingCount = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t breakLength = lineBreakAt(text, i);
    if (breakLength == 0) {
      ++i;
      continue;
    }
    // Blank lines are skipped, and the text after the last break is handled once the loop ends.
    if (i > start) handleLine(text.substr(start, i - start));
    i += breakLength;
    start = i;
  }
  if (start < text.size()) handleLine(text.substr(start));
  if (!submesh.indices.empty()) mesh.submeshes.push_back(std::move(submesh));
  return mesh;
}

MeshData fitSTLPreviewMesh(MeshData mesh, float targetSize, const Vec3f& min, const Vec3f& max) {
  if (mesh.positions.empty()) return mesh;
  const float extent = std::max({max.x - min.x, max.y - min.y, max.z - min.z});
  // Written as a negation so that a NaN extent also returns the mesh unchanged, as a single point
  // does.
  if (!(extent > 0)) return mesh;
  // A box of 10 × 5 × 2 with a target of 20 gives a factor of 2 and sides of 20 × 10 × 4 around
  // the origin. The lower bound keeps a zero or negative target from collapsing or mirroring the
  // mesh. Normals need no change, as the scale is the same on all axes.
  const float factor = std::max(targetSize / extent, 0.000001f);
  const Vec3f centre{(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
  for (Vec3f& p : mesh.positions) {
    p = {(p.x - centre.x) * factor, (p.y - centre.y) * factor, (p.z - centre.z) * factor};
  }
  return mesh;
}

// The maximum is inclusive: a size of (2.1, 1, 3) covers 3 × 1 × 3 cells and gives a maximum of
// (2, 0, 2). If any side rounds up to zero or less, the box is empty.
AABBInt gridBoundsOfSize(const Vec3f& size) {
  const auto up = [](float v) { return static_cast<std::int64_t>(std::ceil(v)); };
  const std::int64_t x = up(size.x), y = up(size.y), z = up(size.z);
  if (x <= 0 || y <= 0 || z <= 0) return AABBInt::empty();
  AABBInt box;
  box.min = {0, 0, 0};
  box.max = {x - 1, y - 1, z - 1};
  return box;
}

STLSizeEstimate estimateSTLSize(const std::optional<SurfaceVoxelizer::QuickInfo>& info,
                                std::int64_t size, bool recommendationPresent) {
  STLSizeEstimate estimate;
  if (!info) return estimate;
  // Widened to double before subtracting, so the difference of two large finite floats cannot
  // overflow.
  std::array<double, 3> d{static_cast<double>(info->max.x) - info->min.x,
                          static_cast<double>(info->max.y) - info->min.y,
                          static_cast<double>(info->max.z) - info->min.z};
  for (double& v : d) {
    if (!std::isfinite(v)) return estimate;
    // Gives a flat axis a tiny thickness, which keeps both divisions below away from zero.
    v = std::max(v, 0.000001);
  }
  const double longest = std::max({d[0], d[1], d[2]});
  std::array<std::int64_t, 3> extents{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double n = std::round(d[axis] / longest * static_cast<double>(size));
    // The extents are the highest cell indices, not counts. Sides of 10, 5 and 0.25 at size 64
    // give 64, 32 and 1.6, rounded to 2, and so extents of 63, 31 and 1.
    extents[axis] = std::max<std::int64_t>(static_cast<std::int64_t>(n) - 1, 0);
  }
  estimate.extents = extents;
  if (!recommendationPresent) {
    const double thinnest = std::min({d[0], d[1], d[2]});
    // The size at which the thinnest side is about one cell thick: 10 / 0.25 recommends 40. The
    // cap is applied before the conversion to an integer, so a flat model gets 65,536.
    const double ratio = std::ceil(longest / thinnest);
    estimate.recommendedSize = ratio >= 65'536 ? 65'536 : static_cast<std::int64_t>(ratio);
  }
  return estimate;
}

}  // namespace Tessaria
