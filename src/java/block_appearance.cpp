/*
 * Derives how certain blocks look from their state strings and block-entity data. Directional
 * cubes take a face from a table, and a rolled jigsaw borrows the face of another side and turns
 * its texture axes to match. Moving pistons take two steps: block-entity data is checked and
 * turned into a list of blocks with offsets, then each block is meshed alone and merged into the
 * caller's mesh. Input that fails a check gives an empty result, so the merge step then adds
 * nothing.
 */
#include "java/block_appearance.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/direction.hpp"
#include "java/decimal_text.hpp"
#include "java/java_state_registry.hpp"
#include "java/rotation.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {
namespace {

using CubeFace = MinecraftDirectionalCubeAppearance::Face;

// The jigsaw's roll turns its faces around the axis its orientation points along.
struct RollRing {
  std::string_view orientation;
  // The four faces around the axis, in the order the roll moves them. The two faces on the axis
  // are not listed: they keep their place and only their texture turns.
  std::array<std::string_view, 4> ring;
  // True for a turn about the x axis, false for one about z.
  bool aboutX;
  bool reversed;  // steps are 4 - roll
};

// Opposite orientations share a ring. The same roll seen from the other end of the axis runs the
// other way, so roll 1 is 1 step for west_up and 3 steps for east_up.
constexpr std::array<RollRing, 4> rollRings{{
    {"west_up", {"py", "pz", "ny", "nz"}, true, false},
    {"east_up", {"py", "pz", "ny", "nz"}, true, true},
    {"north_up", {"px", "py", "nx", "ny"}, false, false},
    {"south_up", {"px", "py", "nx", "ny"}, false, true},
}};

std::optional<CubeFace> faceNamed(const BlockTableMap<CubeFace>& faces, std::string_view name) {
  const auto found = faces.find(name);
  if (found == faces.end()) return std::nullopt;
  return found->second;
}

std::optional<Vec3f> directionVector(std::string_view facing) {
  if (facing == "down") return Vec3f{0, -1, 0};
  if (facing == "up") return Vec3f{0, 1, 0};
  if (facing == "north") return Vec3f{0, 0, -1};
  if (facing == "south") return Vec3f{0, 0, 1};
  if (facing == "west") return Vec3f{-1, 0, 0};
  if (facing == "east") return Vec3f{1, 0, 0};
  return std::nullopt;
}

// A missing key and a value that is no integer both give none, so callers need a single check.
std::optional<std::int64_t> integerTag(const JavaNBTCompound& compound, std::string_view key) {
  const JavaNBT* value = compound.find(key);
  return value != nullptr ? value->integerValue() : std::nullopt;
}

// The moved block's state from "blockState": a state string, or a compound {Name, Properties}.
std::optional<std::string> movedState(const JavaNBTCompound& root) {
  const JavaNBT* value = root.find("blockState");
  if (value == nullptr) return std::nullopt;
  if (const auto text = value->stringValue()) return withDefaultNamespace(*text);
  const JavaNBTCompound* compound = value->compoundValue();
  if (compound == nullptr) return std::nullopt;
  const auto name = compound->stringValue("Name");
  if (name == nullptr) return std::nullopt;
  BlockStateProperties properties;
  if (const JavaNBT* propertiesTag = compound->find("Properties")) {
    const JavaNBTCompound* entries = propertiesTag->compoundValue();
    // A missing "Properties" tag means a state without properties, but one of the wrong type
    // refuses the whole state, as does a property value that is not a string. Otherwise a block in
    // the wrong state would be drawn.
    if (entries == nullptr) return std::nullopt;
    for (const auto& [key, propertyValue] : *entries) {
      const auto text = propertyValue.stringValue();
      if (text == nullptr) return std::nullopt;
      properties.emplace(key, *text);
    }
  }
  return withDefaultNamespace(formatBlockState(*name, properties));
}

std::string withProperty(std::string_view state, std::string_view key, std::string_view value) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  // Replaces the value if the key is already there, so a piston with extended=false becomes
  // extended=true instead of listing the property twice.
  properties.insert_or_assign(std::string(key), std::string(value));
  return withDefaultNamespace(formatBlockState(canonicalBlockName(state), properties));
}

}  // namespace

std::optional<std::string> structureBlockTextureName(std::string_view state) {
  if (canonicalBlockName(state) != "minecraft:structure_block") return std::nullopt;
  // The Bedrock mode is looked at first and wins over "mode". Other values of it, or none, fall
  // through to the Java mode.
  const auto bedrockMode = blockStateValue("preview_bedrock_structure_mode", state);
  if (bedrockMode == "export") return std::string("tessaria_bedrock_structure_export");
  if (bedrockMode == "invalid") return std::string("structure_block");
  // mode=save gives "structure_block_save"; a state without a mode gives "structure_block_load".
  return "structure_block_" + std::string(blockStateValue("mode", state).value_or("load"));
}

std::optional<CubeFace> directionalCubeFace(
    std::string_view state, std::string_view face,
    const std::optional<MinecraftDirectionalCubeAppearance::Table>& table) {
  // Adds the namespace first, so that a bare "jigsaw" also matches the full name compared below.
  const std::string full = withDefaultNamespace(state);
  if (!table) return std::nullopt;
  const std::string name = canonicalBlockName(full);
  const auto entry = table->blocks.find(name);
  if (entry == table->blocks.end()) return std::nullopt;
  const BlockStateProperties properties = parseBlockStateProperties(full);
  if (properties.contains("preview_texture")) return std::nullopt;
  const auto faces = entry->second.states.find(
      pairFormKey(entry->second.keys, entry->second.defaults, properties));
  if (faces == entry->second.states.end()) return std::nullopt;

  // Stays empty for other blocks and for text that is no number; both then take the unturned path,
  // like a roll outside 1 to 3.
  std::optional<std::int64_t> roll;
  if (name == "minecraft:jigsaw") {
    if (const auto rollText = properties.find("preview_bedrock_jigsaw_roll");
        rollText != properties.end()) {
      roll = readDecimalText(rollText->second);
    }
  }
  const auto orientation = properties.find("orientation");
  if (!roll || *roll < 1 || *roll > 3 || orientation == properties.end()) {
    return faceNamed(faces->second, face);
  }

  const RollRing* ring = nullptr;
  for (const RollRing& candidate : rollRings) {
    if (candidate.orientation == orientation->second) ring = &candidate;
  }
  if (ring == nullptr) return std::nullopt;
  const std::int64_t steps = ring->reversed ? 4 - *roll : *roll;
  std::string_view source = face;
  for (std::size_t i = 0; i < ring->ring.size(); ++i) {
    if (ring->ring[i] == face) {
      // Looks back `steps` places on the ring. For west_up with roll 1, "pz" is at index 1, and (1
      // - 1 + 4) % 4 = 0 gives "py", so the pz side shows what py shows unrolled. Adding 4 keeps
      // the dividend from going negative, since i - steps can be as low as -3.
      source = ring->ring[static_cast<std::size_t>((static_cast<std::int64_t>(i) - steps + 4) % 4)];
      break;
    }
  }
  std::optional<CubeFace> result = faceNamed(faces->second, source);
  if (!result) return std::nullopt;
  // The texture axes turn by the same steps as the faces; without this a borrowed face would keep
  // the axes of the side it came from. Faces on the roll axis pass through here too, with `source`
  // still equal to `face`.
  result->u = rotateFacePlane(result->u, steps, ring->aboutX);
  result->v = rotateFacePlane(result->v, steps, ring->aboutX);
  return result;
}

std::optional<CubeFace> directionalCubeFace(std::string_view state, std::string_view face) {
  return directionalCubeFace(state, face, BlockTable<MinecraftDirectionalCubeAppearance>::shared());
}

std::vector<MinecraftMovingPistonAppearance::Part> movingPistonPreviewState(
    const std::optional<MinecraftBlockEntityData>& data,
    const std::function<const MinecraftJavaStateRegistry*(std::int64_t)>& registryFor) {
  using Part = MinecraftMovingPistonAppearance::Part;
  if (!data) return {};
  JavaNBTCompound root;
  try {
    root = blockEntityRootCompound(*data);
  } catch (const Error&) {
    return {};
  }
  const auto id = root.stringValue("id");
  if (id == nullptr || *id != "minecraft:piston") return {};
  const MinecraftJavaStateRegistry* registry = registryFor(data->dataVersion);
  if (registry == nullptr) return {};

  const std::optional<std::int64_t> facing = integerTag(root, "facing");
  const JavaNBT* progressTag = root.find("progress");
  // A missing or non-numeric progress reads as NaN, which the range check refuses.
  const double progress =
      progressTag != nullptr
          ? progressTag->doubleValue().value_or(std::numeric_limits<double>::quiet_NaN())
          : std::numeric_limits<double>::quiet_NaN();
  const std::optional<std::int64_t> extending = integerTag(root, "extending");
  const std::optional<std::int64_t> source = integerTag(root, "source");
  // Must hold before the cast to Direction below, which checks nothing itself.
  if (!facing || *facing < 0 || *facing > 5) return {};
  // The isfinite test is what catches NaN, because both comparisons are false for it.
  if (!std::isfinite(progress) || progress < 0 || progress > 1) return {};
  if (!extending || (*extending != 0 && *extending != 1)) return {};
  if (!source || (*source != 0 && *source != 1)) return {};

  const std::optional<std::string> moved = movedState(root);
  if (!moved) return {};
  const std::string movedName = canonicalBlockName(*moved);
  const auto entry = registry->blocks.find(movedName);
  if (entry == registry->blocks.end() || entry->second.blockEntity) return {};
  if (movedName == "minecraft:moving_piston") return {};
  for (const auto& [key, value] : parseBlockStateProperties(*moved)) {
    // Keys with this prefix steer the preview itself, as preview_bedrock_jigsaw_roll does above,
    // so a moved state that brings one along is refused instead of obeyed.
    if (key.starts_with("preview_")) return {};
  }
  std::string normalized;
  try {
    normalized = registry->normalizedState(*moved);
  } catch (const Error&) {
    return {};
  }
  // Tested on the normalized state; air leaves nothing to draw.
  if (isAirBlockName(normalized)) return {};

  const std::int64_t turns = data->rotationQuarterTurns;
  const std::string turned = rotateBlockState(turns, normalized);
  // Turns the movement's direction by sending it through a piston state, so the offset follows the
  // same rotation rules as the moved block.
  const std::string turnedPiston = rotateBlockState(
      turns, "minecraft:piston[facing=" +
                 std::string(directionName(static_cast<Direction>(*facing))) + ",extended=false]");
  const std::optional<Vec3f> direction =
      directionVector(blockStateValue("facing", turnedPiston).value_or(""));
  if (!direction) return {};
  // Measures from the cell where the movement ends, so the shift reaches 0 at progress 1. At
  // progress 0.25 an extending block sits at -0.75, three quarters of a block behind its cell, and
  // a retracting one at 0.75 ahead of it. Extending east, that is the offset (-0.75, 0, 0).
  const double shift = *extending == 1 ? progress - 1 : 1 - progress;
  const Vec3f offset{static_cast<float>(direction->x * shift),
                     static_cast<float>(direction->y * shift),
                     static_cast<float>(direction->z * shift)};

  const std::string turnedName = canonicalBlockName(turned);
  // Comes before the test of `source`, so a moved head is drawn as a single part whatever that
  // flag says.
  if (turnedName == "minecraft:piston_head") {
    return {
        Part{BlockID(withProperty(turned, "short", progress <= 0.5 ? "true" : "false")), offset}};
  }
  if (*source == 1 && *extending == 0) {
    // A piston base pulling its head back: the moving head and the base still extended.
    const auto baseFacing = blockStateValue("facing", turned);
    // The remaining code builds a head to match the base, which makes sense only for the two
    // piston blocks and needs their facing.
    if ((turnedName != "minecraft:piston" && turnedName != "minecraft:sticky_piston") ||
        !baseFacing) {
      return {};
    }
    // Uses the facing after rotation, so the head lines up with the turned base. While retracting,
    // the head nears the base as progress grows, so the arm is short from 0.5 on, where the branch
    // above has it short up to 0.5.
    const std::string head = "minecraft:piston_head[facing=" + std::string(*baseFacing) + ",type=" +
                             (turnedName == "minecraft:sticky_piston" ? "sticky" : "normal") +
                             ",short=" + (progress >= 0.5 ? "true" : "false") + "]";
    // Only the head carries the offset; the base stays in its cell.
    return {Part{BlockID(head), offset},
            Part{BlockID(withProperty(turned, "extended", "true")), Vec3f{0, 0, 0}}};
  }
  // Also reached by an extending piston with source 1, which is drawn as one shifted block.
  return {Part{BlockID(turned), offset}};
}

std::vector<MinecraftMovingPistonAppearance::Part> movingPistonPreviewState(
    const std::optional<MinecraftBlockEntityData>& data) {
  return movingPistonPreviewState(data, &MinecraftJavaStateRegistry::registry);
}

void appendMovingPistonParts(MeshData& mesh,
                             const std::vector<MinecraftMovingPistonAppearance::Part>& parts,
                             std::int64_t x, std::int64_t y, std::int64_t z, float scale,
                             const SingleBlockMesher& meshSingleBlock) {
  const float factor = scale > 0 && std::isfinite(scale) ? scale : 1.0f;
  const float cellX = static_cast<float>(x);
  const float cellY = static_cast<float>(y);
  const float cellZ = static_cast<float>(z);
  for (const auto& part : parts) {
    const MeshData partMesh = meshSingleBlock(part.block);
    // Must be read before the part's positions are appended, because the part's own indices count
    // from 0.
    const std::uint64_t base = mesh.positions.size();
    // Tested before anything is appended, so positions, normals, uvs and submeshes grow together
    // or not at all. Skips just this part, as a smaller one after it may still fit.
    if (base + partMesh.positions.size() > MeshData::maxPositionCount) continue;
    mesh.positions.reserve(mesh.positions.size() + partMesh.positions.size());
    for (const Vec3f& p : partMesh.positions) {
      // The offset is in block units and so is added before scaling. With cell 2, offset -0.75,
      // local position 0.5 and factor 2, the result is 1.75 * 2 = 3.5.
      mesh.positions.push_back({(cellX + part.offset.x + p.x) * factor,
                                (cellY + part.offset.y + p.y) * factor,
                                (cellZ + part.offset.z + p.z) * factor});
    }
    // Copied unchanged, since a shift and a uniform positive scale leave directions as they are.
    mesh.normals.insert(mesh.normals.end(), partMesh.normals.begin(), partMesh.normals.end());
    mesh.uvs.insert(mesh.uvs.end(), partMesh.uvs.begin(), partMesh.uvs.end());
    for (const auto& submesh : partMesh.submeshes) {
      // Each submesh is appended as a new one, even if the mesh already has one with the same
      // material key.
      MeshData::Submesh shifted{submesh.materialKey, {}};
      shifted.indices.reserve(submesh.indices.size());
      for (const std::uint32_t index : submesh.indices) {
        // With 24 positions already in the mesh, the part's index 3 becomes 27.
        shifted.indices.push_back(static_cast<std::uint32_t>(base + index));
      }
      mesh.submeshes.push_back(std::move(shifted));
    }
  }
}

void appendMovingPistonParts(MeshData& mesh, const std::optional<MinecraftBlockEntityData>& data,
                             std::int64_t x, std::int64_t y, std::int64_t z, float scale,
                             const SingleBlockMesher& meshSingleBlock) {
  appendMovingPistonParts(mesh, movingPistonPreviewState(data), x, y, z, scale, meshSingleBlock);
}

}  // namespace Tessaria
