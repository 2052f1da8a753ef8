/*
 * Turns the bytes of a .vox file into a BlockGrid. The header is checked first, then one walk over
 * the chunks notes where the voxels and the palette lie, then each colour index gets its block,
 * and last the voxels are placed. The chunk walk copies no voxel or palette bytes, it keeps
 * pointers into the input, so the caller's buffer must stay alive and unchanged until the grid is
 * returned. Bad input leaves by exception, so no partly filled grid is ever returned.
 */
#include "importers/mesh/magica_voxel_importer.hpp"

#include <cstring>
#include <optional>

#include "core/block_id.hpp"
#include "core/byte_cursor.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::MagicaVoxelImporter {
namespace {

constexpr std::size_t headerBytes = 20;
constexpr std::size_t chunkHeaderBytes = 12;
constexpr std::uint32_t maxEdge = 256;

[[noreturn]] void fail(Failure failure) { throw ImportError(failure); }

// Reads four bytes at p, so the caller must have checked that they are there; the literal's
// closing zero is not compared.
bool idIs(const unsigned char* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

struct Volume {
  std::uint32_t x = 0, y = 0, z = 0;
};

}  // namespace

std::string_view rawValue(Failure failure) noexcept {
  switch (failure) {
    case Failure::malformed:
      return "vox.invalid";
    case Failure::unsupported:
      return "vox.unsupported";
    case Failure::missingPalette:
      return "vox.missingPalette";
  }
  return "vox.invalid";
}

// Searches by calling rawValue on each failure, so the keys are written in one place. A new
// Failure must be added to this list too, or its key gives none.
std::optional<Failure> failureFromRawValue(std::string_view key) noexcept {
  for (const Failure failure :
       {Failure::malformed, Failure::unsupported, Failure::missingPalette}) {
    if (rawValue(failure) == key) return failure;
  }
  return std::nullopt;
}

// Entry i holds the colour of index i + 1. The cube gives 6 * 6 * 6 - 1 = 215 colours, as black is
// left out, and the four ramps add 40, which makes the 255 that blocksByIndex reads.
const VoxelPalette& defaultPalette() {
  static const VoxelPalette palette = [] {
    VoxelPalette colors{};
    std::size_t next = 0;
    constexpr std::array<std::uint8_t, 6> cube{255, 204, 153, 102, 51, 0};
    for (const std::uint8_t r : cube) {
      for (const std::uint8_t g : cube) {
        for (const std::uint8_t b : cube) {
          if (r == 0 && g == 0 && b == 0) continue;
          colors[next++] = {r, g, b, 255};
        }
      }
    }
    constexpr std::array<std::uint8_t, 10> ramp{238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
    for (const std::uint8_t level : ramp) colors[next++] = {level, 0, 0, 255};
    for (const std::uint8_t level : ramp) colors[next++] = {0, level, 0, 255};
    for (const std::uint8_t level : ramp) colors[next++] = {0, 0, level, 255};
    for (const std::uint8_t level : ramp) colors[next++] = {level, level, level, 255};
    return colors;
  }();
  return palette;
}

BlockGrid importGrid(std::string_view bytes, std::span<const PaletteBlock> palette,
                     ExactPaletteColorSearch::Cache& searches) {
  if (palette.empty()) fail(Failure::missingPalette);
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  return parse(begin, begin + bytes.size(), palette, searches);
}

namespace {

// The file header: "VOX ", a version this reader knows, and a MAIN chunk that spans the rest.
void checkHeader(const unsigned char* begin, std::size_t length) {
  if (length < headerBytes) fail(Failure::malformed);
  // MAIN must have no content of its own, and its children must fill the file exactly: a file of
  // 100 bytes has to state 80, so both a cut file and trailing bytes are refused.
  if (!idIs(begin, "VOX ") || !idIs(begin + 8, "MAIN") ||
      loadLittleEndian<std::uint32_t>(begin + 12) != 0 ||
      loadLittleEndian<std::uint32_t>(begin + 16) != length - headerBytes) {
    fail(Failure::malformed);
  }
  const std::uint32_t version = loadLittleEndian<std::uint32_t>(begin + 4);
  if (version != 150 && version != 200) fail(Failure::unsupported);
}

// What the MAIN chunk's children give: the one model's size and voxels, and its palette.
struct Model {
  Volume size;
  // The first four-byte record (x, y, z, colour index), just after the chunk's count.
  const unsigned char* voxels = nullptr;
  std::uint32_t voxelCount = 0;
  // Null when the file has no RGBA chunk; the default palette is used then.
  const unsigned char* embeddedPalette = nullptr;
};

Model readChunks(const unsigned char* p, const unsigned char* end) {
  std::optional<Volume> size;
  Model model;
  for (; p < end;) {
    checkCancellation();
    const auto left = static_cast<std::size_t>(end - p);
    if (left < chunkHeaderBytes) fail(Failure::malformed);
    const std::uint32_t contentBytes = loadLittleEndian<std::uint32_t>(p + 4);
    const std::uint32_t childrenBytes = loadLittleEndian<std::uint32_t>(p + 8);
    // Sizes are compared with what is left instead of being added to the pointer, so a huge size
    // cannot wrap round or point outside the input. With 20 bytes left, a chunk may hold at most 8
    // bytes of content.
    if (contentBytes > left - chunkHeaderBytes) fail(Failure::malformed);
    if (childrenBytes > left - chunkHeaderBytes - contentBytes) fail(Failure::malformed);
    if (childrenBytes != 0) fail(Failure::unsupported);
    const unsigned char* content = p + chunkHeaderBytes;
    if (idIs(p, "PACK")) {
      if (contentBytes != 4) fail(Failure::malformed);
      if (loadLittleEndian<std::uint32_t>(content) != 1) fail(Failure::unsupported);
    } else if (idIs(p, "SIZE")) {
      if (size) fail(Failure::unsupported);
      if (contentBytes != 12) fail(Failure::malformed);
      const Volume volume{loadLittleEndian<std::uint32_t>(content),
                          loadLittleEndian<std::uint32_t>(content + 4),
                          loadLittleEndian<std::uint32_t>(content + 8)};
      for (const std::uint32_t edge : {volume.x, volume.y, volume.z}) {
        if (edge < 1 || edge > maxEdge) fail(Failure::malformed);
      }
      size = volume;
    } else if (idIs(p, "XYZI")) {
      // SIZE has to come before XYZI, because the voxel count is checked against the volume.
      if (!size || model.voxels != nullptr || contentBytes < 4) fail(Failure::malformed);
      const std::uint32_t count = loadLittleEndian<std::uint32_t>(content);
      const std::uint64_t cells = std::uint64_t{size->x} * size->y * size->z;
      // Three voxels need 3 * 4 + 4 = 16 bytes of content. This match is what lets placeVoxels
      // read each record without a bounds check.
      if (count == 0 || count > cells || contentBytes != std::uint64_t{count} * 4 + 4) {
        fail(Failure::malformed);
      }
      // The volume is charged against the conversions' cell budget before anything is placed.
      if (count > cellLimit) throw CellLimit();
      model.voxels = content + 4;
      model.voxelCount = count;
    } else if (idIs(p, "RGBA")) {
      if (model.embeddedPalette != nullptr || contentBytes != 1024) fail(Failure::malformed);
      model.embeddedPalette = content;
    } else if (idIs(p, "nTRN") || idIs(p, "nGRP") || idIs(p, "nSHP") || idIs(p, "IMAP")) {
      fail(Failure::unsupported);
    }
    // A chunk with an id not named above is skipped here by its size. Children were refused, so
    // the next chunk starts right after the content.
    p = content + contentBytes;
  }
  // Voxels are accepted only after a SIZE chunk, so past this check the size is set and can be
  // dereferenced.
  if (model.voxels == nullptr) fail(Failure::malformed);
  model.size = *size;
  return model;
}

// The block of each colour index (1 to 255): each colour is matched once, so that a voxel then
// costs one table lookup.
std::array<BlockID, 256> blocksByIndex(const unsigned char* embeddedPalette,
                                       std::span<const PaletteBlock> palette,
                                       ExactPaletteColorSearch::Cache& searches) {
  std::vector<PaletteColor> colors;
  colors.reserve(palette.size());
  // The colours keep the palette's order, so the index that the search returns is also the index
  // of the block.
  for (const PaletteBlock& block : palette) colors.push_back(block.color);
  const std::shared_ptr<const ExactPaletteColorSearch> search = searches.search(colors);
  std::array<BlockID, 256> blockForIndex{};
  for (std::size_t i = 0; i < 255; ++i) {
    VoxelColor color = defaultPalette()[i];
    // The last entry read, i = 254, ends at byte 1020 of the chunk's 1024. The fourth byte of a
    // colour is copied but plays no part in the match.
    if (embeddedPalette != nullptr) std::memcpy(color.data(), embeddedPalette + 4 * i, 4);
    const PaletteColor wanted{static_cast<float>(color[0]) / 255.0f,
                              static_cast<float>(color[1]) / 255.0f,
                              static_cast<float>(color[2]) / 255.0f};
    // Index 0 gets no block here; placeVoxels refuses voxels that use it.
    blockForIndex[i + 1] = BlockID(palette[search->nearestIndex(wanted)].blockID);
  }
  return blockForIndex;
}

BlockGrid placeVoxels(const Model& model, const std::array<BlockID, 256>& blockForIndex) {
  const Volume& size = model.size;
  BlockGrid grid;
  grid.blocks.reserve(model.voxelCount);
  for (std::uint32_t i = 0; i < model.voxelCount; ++i) {
    if (i % 4096 == 0) checkCancellation();
    const unsigned char* voxel = model.voxels + std::size_t{4} * i;
    const std::uint32_t x = voxel[0], y = voxel[1], z = voxel[2], index = voxel[3];
    // The bound on y also keeps the flipped coordinate from going negative: with a size of 10, y =
    // 0 lands on 9 and y = 9 on 0.
    if (x >= size.x || y >= size.y || z >= size.z || index == 0) fail(Failure::malformed);
    // The file's z is the grid's height; its y runs against the grid's z.
    const V3i cell{x, z, static_cast<std::int64_t>(size.y) - 1 - y};
    const BlockID& block = blockForIndex[index];
    // Air is neither stored nor counted into the bounds, so a model matched wholly to air gives an
    // empty grid.
    if (isGridAir(block)) {
      if (grid.blocks.contains(cell)) fail(Failure::malformed);
      continue;
    }
    // tryEmplace inserts nothing when the cell is taken, so a second block for one cell fails the
    // import instead of replacing the first.
    if (!grid.blocks.tryEmplace(cell, block).second) fail(Failure::malformed);
    grid.bounds.include(cell);
  }
  return grid;
}

}  // namespace

BlockGrid parse(const unsigned char* begin, const unsigned char* end,
                std::span<const PaletteBlock> palette, ExactPaletteColorSearch::Cache& searches) {
  // The colour search needs at least one block, and this check also covers callers that do not
  // come through importGrid.
  if (palette.empty()) fail(Failure::missingPalette);
  checkHeader(begin, static_cast<std::size_t>(end - begin));
  const Model model = readChunks(begin + headerBytes, end);
  return placeVoxels(model, blocksByIndex(model.embeddedPalette, palette, searches));
}

}  // namespace Tessaria::MagicaVoxelImporter
