/*
 * Fills a marketplace without models with generated ones, plus publishers, likes, reports and
 * support mail. A model number alone picks style and size; a shape builder turns the size into a
 * map of cells to block indices, and that one map feeds the archive, the face mesh and the cover
 * drawing. The block index ties the steps together: it selects the archive's table entry, the
 * submesh and the colour, so a style's block list has to cover each index its builder writes.
 * Seeding runs under the state's mutex and in one database transaction, inserting each model's row
 * first because its tags, folder and likes hang on the row number.
 */
#include "marketplace_seed.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "export/block_archive.hpp"
#include "face_packet.hpp"
#include "marketplace_internal.hpp"
#include "platform/image.hpp"
#include "server_crypto.hpp"

namespace Tessaria::StandIn {
namespace {

// The defaulted comparison orders by x, then y, then z, which is what lets a cell be a map key.
// Coordinates may be negative: a house's roof reaches z = -1.
struct Cell {
  std::int64_t x, y, z;
  auto operator<=>(const Cell&) const = default;
};

// Cells and the block-table index of each.
using Shape = std::map<Cell, int>;

// Position in blocks is the index the shape builders store, so reordering the list recolours the
// model and shortening it can leave an index without a block.
struct Style {
  const char* name;
  const char* subtitle;
  std::vector<std::string> tags;
  std::vector<std::string> blocks;
};

// Uses block 0 for walls, 1 for the floor and 2 for the roof. With size 5 the floor and walls fill
// y 0 to 3, and the roof adds y 4 to 6, giving a height of 7.
Shape house(int size) {
  Shape shape;
  const int height = size - 1;
  for (int x = 0; x < size; ++x) {
    for (int z = 0; z < size; ++z) {
      for (int y = 0; y < height; ++y) {
        const bool wall = x == 0 || z == 0 || x == size - 1 || z == size - 1;
        if (y == 0 || wall) shape[{x, y, z}] = y == 0 ? 1 : 0;
      }
    }
  }
  // A door and a gabled roof.
  shape.erase({size / 2, 1, 0});
  // Taking away y 1 and 2 leaves the floor cell at y 0 as a doorstep.
  shape.erase({size / 2, 2, 0});
  // Each level moves both slopes one cell inward and one up. With size 5 they stand at x 0 and 4,
  // then 1 and 3, then meet at x 2; an odd size is what makes them end in a single ridge. In z the
  // roof overhangs the walls by one cell at both ends.
  for (int level = 0; level <= size / 2; ++level) {
    for (int x = level; x < size - level; ++x) {
      for (int z = -1; z <= size; ++z) {
        if (x == level || x == size - 1 - level) shape[{x, height + level, z}] = 2;
      }
    }
  }
  return shape;
}

// Each layer is inset by its own height on all four sides and filled solid: size 5 gives 25 + 9 +
// 1 = 35 cells. The two blocks alternate by layer.
Shape pyramid(int size) {
  Shape shape;
  for (int y = 0; y <= size / 2; ++y) {
    for (int x = y; x < size - y; ++x) {
      for (int z = y; z < size - y; ++z) shape[{x, y, z}] = y % 2;
    }
  }
  return shape;
}

// Distances are taken from cell centres, hence the 0.5. The ground layer is a full disc, and the
// layers above keep only a ring 1.5 thick. Each fourth layer, y 3, 7 and so on, is a band of block
// 1.
Shape tower(int size) {
  Shape shape;
  const double radius = size / 2.0;
  for (int y = 0; y < size * 2; ++y) {
    for (int x = 0; x < size; ++x) {
      for (int z = 0; z < size; ++z) {
        const double d = std::hypot(x + 0.5 - radius, z + 0.5 - radius);
        if (d <= radius && (d > radius - 1.5 || y == 0)) shape[{x, y, z}] = y % 4 == 3 ? 1 : 0;
      }
    }
  }
  for (int x = 0; x < size; x += 2) shape[{x, size * 2, 0}] = 2;
  return shape;
}

// Columns are filled down to the ground, and block 1 marks the tread on top of each. Size 5 gives
// 15 cells in profile, times a width of 3, so 45.
Shape stairs(int size) {
  Shape shape;
  for (int x = 0; x < size; ++x) {
    for (int y = 0; y <= x; ++y) {
      for (int z = 0; z < 3; ++z) shape[{x, y, z}] = y == x ? 1 : 0;
    }
  }
  return shape;
}

// The circle's centre lies on the ground line, so only its upper half appears. With size 5 the
// ring keeps distances from 1.0 to 3.0, two cells deep in z; the row at z 2 is a strip of block 1
// on the ground beside it.
Shape arch(int size) {
  Shape shape;
  const double radius = size / 2.0;
  for (int x = 0; x < size; ++x) {
    for (int y = 0; y < size; ++y) {
      const double d = std::hypot(x + 0.5 - radius, y + 0.5);
      if (d >= radius - 1.5 && d <= radius + 0.5) {
        for (int z = 0; z < 2; ++z) shape[{x, y, z}] = 0;
      }
    }
  }
  for (int x = 0; x < size; ++x) shape[{x, 0, 2}] = 1;
  return shape;
}

// Keeps a shell 1.8 thick and leaves the inside empty. The diagonal pattern gives block 1 to cells
// whose coordinates add up to a multiple of 3.
Shape sphere(int size) {
  Shape shape;
  const double radius = size / 2.0;
  for (int x = 0; x < size; ++x) {
    for (int y = 0; y < size; ++y) {
      for (int z = 0; z < size; ++z) {
        const double d = std::hypot(x + 0.5 - radius, y + 0.5 - radius, z + 0.5 - radius);
        if (d <= radius && d > radius - 1.8) shape[{x, y, z}] = (x + y + z) % 3 == 0 ? 1 : 0;
      }
    }
  }
  return shape;
}

// The crown's lowest layer shares its height with the top of the trunk.
Shape tree(int size) {
  Shape shape;
  const int trunk = size;
  for (int y = 0; y < trunk; ++y) shape[{size / 2, y, size / 2}] = 0;
  const double radius = size / 2.0;
  for (int x = 0; x < size; ++x) {
    for (int y = 0; y < size; ++y) {
      for (int z = 0; z < size; ++z) {
        if (std::hypot(x + 0.5 - radius, y + 0.5 - radius, z + 0.5 - radius) <= radius) {
          // Unlike an assignment, this leaves an existing cell alone, so the trunk wins where both
          // meet. With size 5 the cell 2, 4, 2 stays a log although the crown covers it too.
          shape.try_emplace({x, trunk - 1 + y, z}, 1);
        }
      }
    }
  }
  return shape;
}

// Twice as long as size, two cells thick and four high whatever the size; the merlons stand on
// even x only.
Shape wall(int size) {
  Shape shape;
  for (int x = 0; x < size * 2; ++x) {
    for (int y = 0; y < 4; ++y) {
      for (int z = 0; z < 2; ++z) shape[{x, y, z}] = 0;
    }
    if (x % 2 == 0) {
      shape[{x, 4, 0}] = 1;
      shape[{x, 4, 1}] = 1;
    }
  }
  return shape;
}

// Order matters: a style's position here is the case number in shapeOf, and the last one is
// reached through its default. A new style needs an entry here and a matching case there.
const Style kStyles[] = {
    {"Cottage", "A small house with a gabled roof", {"house", "village", "cozy"},
     {"minecraft:oak_planks", "minecraft:cobblestone", "minecraft:bricks"}},
    {"Pyramid", "Stepped sandstone layers", {"desert", "monument", "ancient"},
     {"minecraft:sandstone", "minecraft:smooth_sandstone"}},
    {"Watchtower", "A round stone tower", {"castle", "tower", "medieval"},
     {"minecraft:stone_bricks", "minecraft:mossy_stone_bricks", "minecraft:spruce_planks"}},
    {"Staircase", "Steps up a slope", {"stairs", "path"},
     {"minecraft:cobblestone", "minecraft:stone"}},
    {"Stone arch", "A gate of carved stone", {"arch", "gate", "medieval"},
     {"minecraft:andesite", "minecraft:polished_andesite"}},
    {"Glass dome", "A hollow sphere of glass and quartz", {"dome", "sphere", "modern"},
     {"minecraft:glass", "minecraft:quartz_block"}},
    {"Oak tree", "A round crown on a straight trunk", {"tree", "nature", "garden"},
     {"minecraft:oak_log", "minecraft:oak_leaves"}},
    {"Battlement", "A crenellated castle wall", {"castle", "wall", "defense"},
     {"minecraft:deepslate_bricks", "minecraft:polished_deepslate"}},
};

Shape shapeOf(int style, int size) {
  switch (style) {
    case 0: return house(size);
    case 1: return pyramid(size);
    case 2: return tower(size);
    case 3: return stairs(size);
    case 4: return arch(size);
    case 5: return sphere(size);
    case 6: return tree(size);
    default: return wall(size);
  }
}

// A colour for a block name, stable between runs.
std::array<double, 3> blockColour(const std::string& name) {
  static const std::map<std::string, std::array<double, 3>> kKnown = {
      {"oak_planks", {0.72, 0.56, 0.35}},  {"cobblestone", {0.5, 0.5, 0.5}},
      {"bricks", {0.6, 0.3, 0.25}},        {"sandstone", {0.86, 0.8, 0.6}},
      {"smooth_sandstone", {0.9, 0.84, 0.65}}, {"stone_bricks", {0.55, 0.55, 0.55}},
      {"mossy_stone_bricks", {0.45, 0.55, 0.4}}, {"spruce_planks", {0.45, 0.33, 0.2}},
      {"stone", {0.6, 0.6, 0.6}},          {"andesite", {0.62, 0.62, 0.6}},
      {"polished_andesite", {0.68, 0.68, 0.66}}, {"glass", {0.75, 0.88, 0.92}},
      {"quartz_block", {0.93, 0.91, 0.88}}, {"oak_log", {0.42, 0.32, 0.2}},
      {"oak_leaves", {0.3, 0.55, 0.2}},    {"deepslate_bricks", {0.3, 0.3, 0.33}},
      {"polished_deepslate", {0.36, 0.36, 0.38}}};
  // A name without a colon stays whole, because find then returns npos and adding 1 wraps to 0.
  // Names absent from the table come out as a light grey.
  const auto name_ = name.substr(name.find(':') + 1);
  const auto found = kKnown.find(name_);
  return found == kKnown.end() ? std::array<double, 3>{0.7, 0.7, 0.7} : found->second;
}

// The face's corners are the cell plus origin, plus u and v each taken zero or one time.
struct Face {
  std::array<std::int64_t, 3> normal, origin, u, v;
};

// For each face, u cross v equals the normal, so the corner order in meshOf runs counter-clockwise
// seen from outside. Swapping u and v in one entry would turn that face's triangles around.
const Face kFaces[] = {
    {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
};

// Emits only faces without a neighbouring cell, whatever block the neighbour is made of; glass
// hides what it touches as well. Vertices are not shared between faces, since each needs its own
// normal and texture coordinates: a lone cell gives 24 vertices and 12 triangles.
MeshData meshOf(const Shape& shape, const std::vector<std::string>& blocks) {
  MeshData mesh;
  mesh.submeshes.resize(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) mesh.submeshes[i].materialKey = MaterialKey::parse(blocks[i]);
  for (const auto& [cell, block] : shape) {
    for (const auto& face : kFaces) {
      if (shape.contains({cell.x + face.normal[0], cell.y + face.normal[1], cell.z + face.normal[2]})) {
        continue;
      }
      // Taken before the corners are added, so it is the index of this face's first vertex.
      const auto a = static_cast<std::uint32_t>(mesh.positions.size());
      const std::array<std::array<int, 2>, 4> corners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
      for (const auto& [cu, cv] : corners) {
        const auto at = [&](int axis) {
          return static_cast<float>((axis == 0 ? cell.x : axis == 1 ? cell.y : cell.z) +
                                    face.origin[axis] + cu * face.u[axis] + cv * face.v[axis]);
        };
        mesh.positions.push_back({at(0), at(1), at(2)});
        mesh.normals.push_back({static_cast<float>(face.normal[0]),
                                static_cast<float>(face.normal[1]),
                                static_cast<float>(face.normal[2])});
        mesh.uvs.push_back({static_cast<float>(cu), static_cast<float>(cv)});
      }
      auto& indices = mesh.submeshes[static_cast<size_t>(block)].indices;
      indices.insert(indices.end(), {a, a + 1, a + 2, a, a + 2, a + 3});
    }
  }
  // Has to wait until the faces are in: while they are being added, the block index is also the
  // submesh index, and removing an entry earlier would shift the ones after it.
  std::erase_if(mesh.submeshes, [](const auto& submesh) { return submesh.indices.empty(); });
  return mesh;
}

// Fills the convex quad of four screen points.
void fillQuad(Image& image, const std::array<std::array<double, 2>, 4>& points,
              const std::array<double, 3>& colour) {
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (const auto& p : points) {
    minX = std::min(minX, p[0]);
    maxX = std::max(maxX, p[0]);
    minY = std::min(minY, p[1]);
    maxY = std::max(maxY, p[1]);
  }
  // Clipping to the image keeps the pixel access in range; a quad wholly outside leaves an empty
  // range and draws nothing.
  const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
  const int x1 = std::min(image.width - 1, static_cast<int>(std::ceil(maxX)));
  const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
  const int y1 = std::min(image.height - 1, static_cast<int>(std::ceil(maxY)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      bool positive = false, negative = false;
      for (int i = 0; i < 4; ++i) {
        const auto& a = points[static_cast<size_t>(i)];
        const auto& b = points[static_cast<size_t>((i + 1) % 4)];
        // The sign tells on which side of the edge a to b the pixel's centre lies. A centre inside
        // has the same sign for all four edges, so mixed signs mean outside, and the points may be
        // given in either direction. Zero counts as inside, so neighbouring quads leave no gap
        // along a shared edge.
        const double side = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
        positive |= side > 0;
        negative |= side < 0;
      }
      if (positive && negative) continue;
      auto* pixel = image.pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<std::uint8_t>(std::clamp(colour[static_cast<size_t>(c)], 0.0, 1.0) * 255);
      }
      pixel[3] = 255;
    }
  }
}

// An isometric drawing of the cells from above the +x, +z corner.
std::string coverOf(const Shape& shape, const std::vector<std::string>& blocks, int hue) {
  constexpr int kSize = 512;
  auto image = Image::transparent(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    const double t = static_cast<double>(y) / kSize;
    for (int x = 0; x < kSize; ++x) {
      auto* pixel = image.pixel(x, y);
      // With t below 1 and hue not negative, the three channels stay between 176 and 250, so the
      // casts cannot wrap. The hue shifts red in three steps and green in two, which makes six
      // backgrounds.
      pixel[0] = static_cast<std::uint8_t>(200 + 40 * t - (hue % 3) * 12);
      pixel[1] = static_cast<std::uint8_t>(215 + 30 * t - (hue % 2) * 10);
      pixel[2] = static_cast<std::uint8_t>(235 + 15 * t);
      pixel[3] = 255;
    }
  }
  const double c = std::cos(M_PI / 6), s = 0.5;
  // Image rows grow downwards, so y is subtracted to make higher cells appear further up.
  const auto project = [&](double x, double y, double z) {
    return std::array<double, 2>{(x - z) * c, (x + z) * s - y};
  };
  // The drawing's extent comes from all eight corners of each cell, so the shape must have at
  // least one cell for the scale to mean anything.
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (const auto& [cell, block] : shape) {
    for (int corner = 0; corner < 8; ++corner) {
      const auto p = project(cell.x + (corner & 1), cell.y + ((corner >> 1) & 1),
                             cell.z + ((corner >> 2) & 1));
      minX = std::min(minX, p[0]);
      maxX = std::max(maxX, p[0]);
      minY = std::min(minY, p[1]);
      maxY = std::max(maxY, p[1]);
    }
  }
  // The longer side of the drawing fills 432 of the 512 pixels, leaving 40 at each end; the
  // offsets centre both directions.
  const double scale = (kSize - 80) / std::max(maxX - minX, maxY - minY);
  const double offsetX = (kSize - (maxX - minX) * scale) / 2 - minX * scale;
  const double offsetY = (kSize - (maxY - minY) * scale) / 2 - minY * scale;
  std::vector<std::pair<Cell, int>> order(shape.begin(), shape.end());
  // Painter's order: the viewer looks from +x, +y, +z, so a larger coordinate sum is nearer and
  // must be drawn later to cover what lies behind. Cells with equal sums meet at most along edges
  // on screen, so their relative order does not matter.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    const auto depth = [](const Cell& cell) { return cell.x + cell.y + cell.z; };
    return depth(a.first) < depth(b.first);
  });
  const auto screen = [&](double x, double y, double z) {
    const auto p = project(x, y, z);
    return std::array<double, 2>{p[0] * scale + offsetX, p[1] * scale + offsetY};
  };
  for (const auto& [cell, block] : order) {
    const auto colour = blockColour(blocks[static_cast<size_t>(block)]);
    const auto shade = [&](double factor) {
      return std::array<double, 3>{colour[0] * factor, colour[1] * factor, colour[2] * factor};
    };
    const double x = static_cast<double>(cell.x), y = static_cast<double>(cell.y),
                 z = static_cast<double>(cell.z);
    // Only the top, +x and +z sides can face this viewer. They get falling brightness, so the
    // edges of a cell stay visible within one colour.
    fillQuad(image, {screen(x, y + 1, z), screen(x + 1, y + 1, z), screen(x + 1, y + 1, z + 1),
                     screen(x, y + 1, z + 1)},
             shade(1.0));
    fillQuad(image, {screen(x + 1, y, z), screen(x + 1, y + 1, z), screen(x + 1, y + 1, z + 1),
                     screen(x + 1, y, z + 1)},
             shade(0.8));
    fillQuad(image, {screen(x, y, z + 1), screen(x + 1, y, z + 1), screen(x + 1, y + 1, z + 1),
                     screen(x, y + 1, z + 1)},
             shade(0.62));
  }
  return encodeJPEG(image, 0.82);
}

// Writes one box per cell, with both corners the same, and counts each as one setblock command.
std::string archiveOf(const Shape& shape, const std::vector<std::string>& blocks,
                      const std::string& filename) {
  BlockArchiveCodec::Archive archive;
  // Starting at 0 means the bounds always take in the coordinate origin. A size 5 house spans z -1
  // to 5, so its origin is -1 and its size 7 on that axis.
  std::int64_t maxX = 0, maxY = 0, maxZ = 0, minX = 0, minY = 0, minZ = 0;
  for (const auto& [cell, block] : shape) {
    archive.boxes.push_back({{cell.x, cell.y, cell.z}, {cell.x, cell.y, cell.z}, block});
    maxX = std::max(maxX, cell.x);
    maxY = std::max(maxY, cell.y);
    maxZ = std::max(maxZ, cell.z);
    minX = std::min(minX, cell.x);
    minY = std::min(minY, cell.y);
    minZ = std::min(minZ, cell.z);
  }
  archive.origin = {minX, minY, minZ};
  archive.size = {maxX - minX + 1, maxY - minY + 1, maxZ - minZ + 1};
  archive.blockTable = blocks;
  // A constant instead of the clock, so the creation time does not differ between runs.
  archive.metadata.createdAt = std::chrono::floor<std::chrono::seconds>(
      std::chrono::sys_seconds(std::chrono::seconds(1767225600)));
  archive.metadata.sourceFilename = filename;
  archive.metadata.inputKind = "vox";
  archive.metadata.totalBlocks = static_cast<std::int64_t>(shape.size());
  archive.metadata.totalCommands = static_cast<std::int64_t>(shape.size());
  archive.metadata.setblockCommands = static_cast<std::int64_t>(shape.size());
  return BlockArchiveCodec::encodeArchive(archive);
}

}  // namespace

// Needs a number of zero or more. Styles change with each number and sizes with each full round of
// eight, through 5, 7, 9 and 11. Number 10 is style 2 at size 7: "Watchtower 11", tagged small.
// From 32 on shapes repeat, with a new title.
GeneratedModel generateModel(int number) {
  const int styleIndex = number % static_cast<int>(std::size(kStyles));
  const auto& style = kStyles[styleIndex];
  const int size = 5 + (number / static_cast<int>(std::size(kStyles))) % 4 * 2;
  const auto shape = shapeOf(styleIndex, size);
  GeneratedModel model;
  model.title = std::string(style.name) + " " + std::to_string(number + 1);
  model.subtitle = style.subtitle;
  model.description = "A generated model of the local stand-in marketplace, " +
                      std::to_string(shape.size()) + " blocks.";
  model.tags = style.tags;
  model.tags.push_back(size <= 7 ? "small" : "large");
  std::int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN,
               minZ = INT64_MAX, maxZ = INT64_MIN;
  for (const auto& [cell, block] : shape) {
    minX = std::min(minX, cell.x);
    maxX = std::max(maxX, cell.x);
    minY = std::min(minY, cell.y);
    maxY = std::max(maxY, cell.y);
    minZ = std::min(minZ, cell.z);
    maxZ = std::max(maxZ, cell.z);
  }
  model.blocks = static_cast<std::int64_t>(shape.size());
  // Height runs along y, width along z and length along x.
  model.height = maxY - minY + 1;
  model.width = maxZ - minZ + 1;
  model.length = maxX - minX + 1;
  const auto filename = std::string(style.name) + ".vox";
  model.archive = archiveOf(shape, style.blocks, filename);
  model.packet = writeFacePacket(meshOf(shape, style.blocks));
  model.cover = coverOf(shape, style.blocks, number);
  return model;
}

// Returns the number of models added, or 0 without touching anything when the table already holds
// a model.
int AccountServer::seed(int count) {
  auto& state = *state_;
  std::lock_guard lock(state.mutex);
  SQLiteStatement existing(state.db, "SELECT COUNT(*) FROM models");
  existing.step();
  if (existing.integer(0) > 0) return 0;

  const char* const publishers[][2] = {{"ada@publishers.invalid", "Ada Builder"},
                                       {"bruno@publishers.invalid", "Bruno Blocks"},
                                       {"chiara@publishers.invalid", "Chiara Stone"},
                                       {"dev@publishers.invalid", "Dev Crafter"}};
  SQLiteTransaction transaction(state.db);
  std::vector<std::int64_t> owners;
  for (const auto& [email, name] : publishers) {
    SQLiteStatement(state.db,
                    "INSERT OR IGNORE INTO accounts(user_id, email, display_name, provider, "
                    "created_at) VALUES(?1, ?2, ?3, 'email', ?4)")
        .bind(randomUUID(), email, name, state.now())
        .run();
    // The insert may have been ignored for an account that already exists, so the id is looked up
    // by address instead of taken from the last insert.
    SQLiteStatement find(state.db, "SELECT id FROM accounts WHERE email = ?1");
    find.bind(email);
    find.step();
    owners.push_back(find.integer(0));
  }
  std::vector<std::int64_t> rows;
  for (int number = 0; number < count; ++number) {
    const auto model = generateModel(number);
    char id[32];
    std::snprintf(id, sizeof id, "seed-%03d", number + 1);
    // Parameter 7, the block count, serves three columns, as each block is one setblock command.
    // Download counts are scattered but repeatable: number 3 gives 111 % 101 = 10. Creation times
    // lie 3600 apart, with the first model the oldest.
    SQLiteStatement(state.db,
                    "INSERT INTO models(model_id, owner_id, title, subtitle, description, "
                    "source_kind, input_kind, source_filename, total_blocks, block_height, "
                    "block_width_cross, block_length, total_commands, used_fill_commands, "
                    "used_setblock_commands, download_count, published, mesh_vertices, "
                    "mesh_triangles, mesh_bytes, mesh_source, created_at) VALUES(?1, ?2, ?3, ?4, "
                    "?5, 'conversion', 'vox', ?6, ?7, ?8, ?9, ?10, ?7, 0, ?7, ?11, 1, ?12, ?13, "
                    "?14, 'seed', ?15)")
        .bind(std::string(id), owners[static_cast<size_t>(number) % owners.size()], model.title,
              model.subtitle, model.description, model.title + ".vox", model.blocks,
              model.height, model.width, model.length, (number * 37) % 101,
              facePacketCounts(model.packet)->vertices, facePacketCounts(model.packet)->triangles,
              static_cast<std::int64_t>(model.packet.size()),
              state.now() - 3600.0 * (count - number))
        .run();
    // Must be read before the tag inserts below, which would replace it. Tags, likes and the
    // folder use this row number, not the "seed-001" text.
    const auto row = lastInsertedRow(state.db);
    rows.push_back(row);
    for (const auto& tag : normalisedTags(model.tags)) {
      SQLiteStatement(state.db, "INSERT INTO model_tags(model_id, tag) VALUES(?1, ?2)")
          .bind(row, tag)
          .run();
    }
    const auto folder = modelFolder(state, row);
    writeFileAtomically(folder / "model.blockarchive", model.archive);
    writeFileAtomically(folder / "mesh.tsf", model.packet);
    writeFileAtomically(folder / "cover.jpg", model.cover);
    SQLiteStatement(state.db, "UPDATE models SET cover_etag = ?1 WHERE id = ?2")
        .bind(coverTag(model.cover), row)
        .run();
  }
  // Likes from the publishers on each other's models, and a few reports and support requests.
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t liker = 0; liker < owners.size(); ++liker) {
      // rows[i] is model number i, so i % owners.size() is its owner, as in the insert above.
      // Model 0 matches likers 0 and 3 but loses 0, its owner, and gets one like; model 3 loses
      // liker 3 and keeps 0.
      if ((i + liker) % 3 != 0 || liker == i % owners.size()) continue;
      SQLiteStatement(state.db,
                      "INSERT OR IGNORE INTO likes(model_id, account_id, created_at) "
                      "VALUES(?1, ?2, ?3)")
          .bind(rows[i], owners[liker], state.now())
          .run();
    }
  }
  // Counted from the table itself, so the stored totals agree with the rows that were really
  // inserted.
  SQLiteStatement(state.db,
                  "UPDATE models SET like_count = (SELECT COUNT(*) FROM likes WHERE "
                  "likes.model_id = models.id)")
      .run();
  if (rows.size() >= 2) {
    const char* const reasons[] = {"spam_or_misleading", "copyright_or_license"};
    // Both reports concern the first model, which belongs to owners[0]; the reporters are owners 1
    // and 2, so nobody reports their own work. Title, filename and owner are copied from the
    // model's row by the SELECT.
    for (int i = 0; i < 2; ++i) {
      SQLiteStatement(state.db,
                      "INSERT INTO reports(report_id, model_id, model_title, "
                      "model_source_filename, reporter_id, target_id, reason, notes, priority, "
                      "created_at) SELECT ?1, id, title, source_filename, ?2, owner_id, ?3, ?4, "
                      "?5, ?6 FROM models WHERE id = ?7")
          .bind(randomUUID(), owners[static_cast<size_t>(i + 1)], reasons[i],
                "Looks like a copy of another model.", i == 1 ? "legal_review" : "normal",
                state.now() - 600.0 * (i + 1), rows[0])
          .run();
    }
  }
  const char* const requests[][4] = {
      {"ada@publishers.invalid", "technical", "The preview does not load",
       "The 3D preview of my pyramid stays empty.\nCould you have a look?"},
      {"visitor@example.invalid", "feedback", "Thank you", "Nice collection of models."}};
  for (const auto& [email, category, subject, message] : requests) {
    // The visitor has no account, so the inner SELECT finds no row and account_id becomes NULL.
    // The requester's name is the part of the address before the @, such as "ada".
    SQLiteStatement(state.db,
                    "INSERT INTO support_requests(request_id, account_id, requester_email, "
                    "requester_name, category, subject, message, last_member_reply_at, "
                    "created_at, updated_at) VALUES(?1, (SELECT id FROM accounts WHERE email = "
                    "?2), ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?7)")
        .bind(randomUUID(), email, std::string(email).substr(0, std::string(email).find('@')),
              category, subject, message, state.now() - 7200.0)
        .run();
    // The row number is read while binding, before this insert runs, so it still belongs to the
    // request just added.
    SQLiteStatement(state.db,
                    "INSERT INTO support_messages(message_id, request_id, direction, "
                    "sender_email, body, created_at) VALUES(?1, ?2, 'member', ?3, ?4, ?5)")
        .bind(randomUUID(), lastInsertedRow(state.db), email, message, state.now() - 7200.0)
        .run();
  }
  SQLiteStatement(state.db,
                  "INSERT OR IGNORE INTO support_senders(email, blocked, reason, source, "
                  "created_at, updated_at) VALUES('spam@example.invalid', 1, 'Bulk mail', "
                  "'legacy', ?1, ?1)")
      .bind(state.now())
      .run();
  transaction.commit();
  state.log("seeded the marketplace with " + std::to_string(count) + " models");
  return count;
}

}  // namespace Tessaria::StandIn
