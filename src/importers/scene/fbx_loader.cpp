// The FBX import entry: the bounded read, the format decision (binary, ASCII, ".fmx" files that
// hold neither) and the order of the binary stages; the flattening for the geometry path.
#include "importers/scene/fbx_loader.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/import_text.hpp"

namespace Tessaria::FBXLoader {

// The order follows the data: the parent links feed the world matrices, and those feed the mesh
// transforms. `nodes` must already be in the 7.x layout.
std::vector<GLBLoader::PrimitiveSoup> readScene(std::span<const Node> nodes,
                                                const std::filesystem::path& file, Budget& budget) {
  const Materials materials = extractMaterials(nodes, file, budget);
  const ObjectLinks links = objectLinks(nodes);
  const auto world = worldTransforms(nodes, links.modelParent, budget.limits.depth);
  return buildGeometrySoups(nodes, materials, links, meshTransforms(nodes, world), budget);
}

std::vector<GLBLoader::PrimitiveSoup> parseBinary(std::span<const std::uint8_t> bytes,
                                                  const std::filesystem::path& file,
                                                  Budget& budget) {
  BinaryTree tree = readBinaryTree(bytes, budget);
  // The later stages read only the 7.x layout, so a 6100 file is rewritten first, while a 7400
  // file goes on unchanged.
  if (tree.version <= 6999) tree.nodes = upgradeLegacyScene(std::move(tree.nodes), budget);
  return readScene(tree.nodes, file, budget);
}

std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& file,
                                                     const ImportLimits& limits) {
  using Case = FBXLoaderError::Case;
  // One budget serves the whole import, so what one stage takes is no longer there for the next.
  Budget budget(limits);
  const std::vector<std::uint8_t> bytes =
      readBoundedFile(file, limits.fileBytes, limits.asciiBytes, false);
  const bool fmx = lowerExtension(file) == "fmx";
  // This check looks at no more than the start of a text file, so an ".fmx" file can pass here and
  // still be refused by the full text check below.
  if (fmx && !containsFBXData(bytes)) throw FBXLoaderError(Case::unsupportedFMX);
  std::vector<GLBLoader::PrimitiveSoup> soups;
  if (hasBinaryMagic(bytes)) {
    soups = parseBinary(bytes, file, budget);
  } else {
    // ASCII is a subset of UTF-8: one strict check covers both decodings.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!isValidUTF8(text) || !looksLikeASCIIFBX(text))
      throw FBXLoaderError(fmx ? Case::unsupportedFMX : Case::notFBX);
    soups = readASCIIGeometry(text, file, budget);
  }
  // Callers may rely on at least one soup, so an empty result becomes an error here.
  if (soups.empty()) throw FBXLoaderError(Case::noMeshData);
  return soups;
}

SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& file) {
  std::vector<GLBLoader::PrimitiveSoup> soups = loadPrimitives(file);
  SurfaceVoxelizer::TriangleSoup out;
  // A lone soup needs no index shift and is moved instead of copied. One with fewer than three
  // indices falls through to the error at the end.
  if (soups.size() == 1 && soups.front().indices.size() > 2) {
    out.positions = std::move(soups.front().positions);
    out.indices = std::move(soups.front().indices);
    return out;
  }
  // The joined copy has its own allowance, counted as 16 bytes per position and 8 per index.
  // Dividing what remains before multiplying keeps the products from overflowing, and the whole
  // check runs before anything is reserved.
  std::int64_t remaining = 268'435'456;
  std::size_t positions = 0, indices = 0;
  for (const auto& soup : soups) {
    const auto p = static_cast<std::int64_t>(soup.positions.size());
    const auto i = static_cast<std::int64_t>(soup.indices.size());
    if (remaining / 16 < p) throwImportLimit();
    remaining -= p * 16;
    if (remaining / 8 < i) throwImportLimit();
    remaining -= i * 8;
    positions += soup.positions.size();
    indices += soup.indices.size();
  }
  out.positions.reserve(positions);
  out.indices.reserve(indices);
  for (const auto& soup : soups) {
    // Taken before the insert, this is the number of positions already joined: after a first soup
    // of 6 positions, index 0 of the second becomes 6.
    const auto base = static_cast<std::int64_t>(out.positions.size());
    out.positions.insert(out.positions.end(), soup.positions.begin(), soup.positions.end());
    for (const std::int64_t index : soup.indices) out.indices.push_back(index + base);
  }
  if (out.positions.empty() || out.indices.size() <= 2)
    throw FBXLoaderError(FBXLoaderError::Case::noMeshData);
  return out;
}

}  // namespace Tessaria::FBXLoader
