// The texture rules' name lists of BlockCatalog: the texture names a block's picture, colour and
// faces are looked for under, in order.
#include <algorithm>
#include <array>

#include "catalog/block_catalog.hpp"
#include "catalog/block_names.hpp"
#include "core/ascii.hpp"
#include "core/block_id.hpp"
#include "core/replace_text.hpp"

namespace Tessaria {
namespace {

constexpr std::string_view namespacePrefix = "minecraft:";

// The block name: the canonical name without its "minecraft:" prefix.
std::string_view blockNameOf(std::string_view canonicalName) {
  if (canonicalName.starts_with(namespacePrefix))
    canonicalName.remove_prefix(namespacePrefix.size());
  return canonicalName;
}

// A texture name as the rules take it: every "minecraft:" removed, the last "/"-separated piece
// of a path, a ".png" ending (any case) dropped; an empty result is not added.
void appendTextureCandidate(std::vector<std::string>& list, std::string_view text) {
  // Example: "minecraft:block/grass_block_top.PNG" becomes "block/grass_block_top.PNG", then
  // "grass_block_top.PNG", then "grass_block_top". The steps need this order, as the ending is
  // looked for on the last piece only.
  std::string name = replacedAll(text, namespacePrefix, "");
  if (name.find('/') != std::string::npos) {
    std::string_view last;
    std::string_view rest = name;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string_view piece = rest.substr(0, slash);
      // Empty pieces are skipped, so "a/b/" gives "b". If all pieces are empty, as in "//", last
      // stays empty and the name is left unchanged.
      if (!piece.empty()) last = piece;
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    // last points into name, so it is copied to a new string before name is overwritten.
    if (!last.empty()) name = std::string(last);
  }
  if (name.size() >= 4) {
    if (asciiLowercased(std::string_view(name).substr(name.size() - 4)) == ".png")
      name.resize(name.size() - 4);
  }
  if (!name.empty()) list.push_back(std::move(name));
}

// Adds the listed names first and the paths after them. A null entry, or one without either list,
// adds nothing, so callers can pass the result of a failed lookup.
void appendEntryTextures(std::vector<std::string>& list, const BlockCatalogEntry* entry) {
  if (entry == nullptr) return;
  if (entry->texturesForColor) {
    for (const std::string& name : *entry->texturesForColor) appendTextureCandidate(list, name);
  }
  if (entry->texturePathsForColor) {
    for (const std::string& path : *entry->texturePathsForColor) {
      appendTextureCandidate(list, path);
    }
  }
}

constexpr std::array<std::string_view, 14> shapeSuffixes{
    "_slab",     "_stairs", "_wall",   "_fence", "_fence_gate", "_button",       "_pressure_plate",
    "_trapdoor", "_door",   "_carpet", "_pane",  "_sign",       "_hanging_sign", "_banner"};

}  // namespace

// Builds the list from the most specific name to the most general. Callers take the first name
// that has a file, so moving a step changes which picture wins.
std::vector<std::string> BlockCatalog::textureNameCandidates(std::string_view blockID) const {
  const std::string canonical = canonicalBlockName(blockID);
  // A view into canonical, which therefore has to stay alive and unchanged to the end of the
  // method.
  const std::string_view name = blockNameOf(canonical);
  std::vector<std::string> list;
  if (name == "tessaria_bedrock_camera") appendTextureCandidate(list, std::string(name) + "_front");
  if (name == "tessaria_bedrock_stonecutter") {
    appendTextureCandidate(list, std::string(name) + "_top");
  }
  if (name.ends_with("_bed")) appendTextureCandidate(list, replacedAll(name, "_bed", "_wool"));
  // Names from the catalog entry come before the block's own name, so an entry can override a file
  // that is named like the block.
  appendEntryTextures(list, entry(canonical));
  appendTextureCandidate(list, name);
  if (name.starts_with("infested_")) appendTextureCandidate(list, name.substr(9));
  if (name.ends_with("_path")) {
    appendTextureCandidate(list, std::string(name) + "_top");
    appendTextureCandidate(list, std::string(name) + "_side");
  }
  if (name.ends_with("_wood")) {
    appendTextureCandidate(list, replacedAll(name, "_wood", "_log"));
    appendTextureCandidate(list, replacedAll(name, "_wood", "_log_top"));
  }
  if (name.ends_with("_hyphae")) {
    appendTextureCandidate(list, replacedAll(name, "_hyphae", "_stem"));
    appendTextureCandidate(list, replacedAll(name, "_hyphae", "_stem_top"));
  }
  if (name.ends_with("_stem") || name.ends_with("_log")) {
    appendTextureCandidate(list, std::string(name) + "_top");
  }
  // There is no break, so a name can match more than once: "oak_hanging_sign" ends in "_sign" and
  // "_hanging_sign" and adds "oak_hanging", then "oak".
  for (std::string_view suffix : shapeSuffixes) {
    if (name.ends_with(suffix)) {
      appendTextureCandidate(list, name.substr(0, name.size() - suffix.size()));
    }
  }
  return orderedUnique(list);
}

// Unlike textureNameCandidates, this does not add the block's own name, so the list can be empty.
// faceTextureCandidates relies on that to recognise blocks without colour textures.
std::vector<std::string> BlockCatalog::colorTextureCandidates(std::string_view blockID) const {
  const std::string canonical = canonicalBlockName(blockID);
  const std::string_view name = blockNameOf(canonical);
  std::vector<std::string> list;
  if (name.ends_with("_bed")) appendTextureCandidate(list, replacedAll(name, "_bed", "_wool"));
  appendEntryTextures(list, entry(canonical));
  if (name.ends_with("_path")) {
    appendTextureCandidate(list, std::string(name) + "_side");
    appendTextureCandidate(list, std::string(name) + "_top");
  }
  return orderedUnique(list);
}

std::vector<std::string> BlockCatalog::faceTextureCandidates(std::string_view blockID,
                                                             VoxelFace face) const {
  const std::vector<std::string> base = colorTextureCandidates(blockID);
  // The code below uses front() and base[0], which need at least one element.
  if (base.empty()) return textureNameCandidates(blockID);
  const std::string canonical = canonicalBlockName(blockID);
  const std::string name = asciiLowercased(blockNameOf(canonical));
  const auto held = [&base](std::string_view texture) {
    return std::find(base.begin(), base.end(), texture) != base.end();
  };
  // Takes a preferred texture only if the block lists it. A crafting table without "oak_planks"
  // gets its side texture for the underside.
  const auto heldOr = [&](std::string_view texture, const std::string& fallback) {
    return held(texture) ? std::string(texture) : fallback;
  };
  std::vector<std::string> list;
  if (name == "lectern" && face == VoxelFace::py) {
    list = {"lectern_top"};
  } else if (name == "crafting_table") {
    const std::string side = heldOr("crafting_table_side", base.front());
    const std::string front = heldOr("crafting_table_front", side);
    const std::string top = heldOr("crafting_table_top", side);
    const std::string planks = heldOr("oak_planks", side);
    switch (face) {
      case VoxelFace::py:
        list = {top, side, front, planks};
        break;
      case VoxelFace::ny:
        list = {planks, side, front, top};
        break;
      case VoxelFace::pz:
        list = {front, side, top, planks};
        break;
      default:
        list = {side, front, top, planks};
        break;
    }
  } else if (name == "daylight_detector") {
    const std::string top = heldOr("daylight_detector_top", base.front());
    const std::string side = heldOr("daylight_detector_side", base.front());
    list = face == VoxelFace::py ? std::vector<std::string>{top, side}
                                 : std::vector<std::string>{side, top};
  } else {
    const std::string& first = base[0];
    // Shorter lists repeat their last texture: with {side, top} the third is top, so the underside
    // shows top too. Duplicates are removed at the end.
    const std::string& second = base.size() > 1 ? base[1] : first;
    const std::string& third = base.size() > 2 ? base[2] : second;
    // Wood and hyphae use the first texture on all faces, top and bottom included.
    if (name.ends_with("_wood") || name.ends_with("_hyphae")) {
      list = {first, second, third};
    } else if (face == VoxelFace::py) {
      // The second texture is the top by convention of the list order: {side, top, bottom}.
      list = {second, first};
    } else if (face == VoxelFace::ny) {
      list = {third, second, first};
    } else {
      list = {first, second, third};
    }
  }
  // The general names come last, so a face still finds a picture when none of the colour textures
  // has a file.
  for (std::string& candidate : textureNameCandidates(blockID))
    list.push_back(std::move(candidate));
  return orderedUnique(list);
}

}  // namespace Tessaria
