// The block catalog from the block models: every block of the Java release that the game draws
// (all but air and the technical blocks) gets its colour textures, flags and average colour.
//
// Colour textures: the textures of the default state's baked model, a side texture first, then
// the top and the bottom texture, then the rest in model order; a block without model geometry
// (drawn by an entity renderer, or a liquid) takes its model's particle texture, and a block
// without a model the own textures of its name.
// Average colour: the alpha-weighted mean of the first animation frame of every colour texture, in
// sRGB 0..255; a texture the model tints is multiplied by the block's default biome tint first.
// Flags: tinted when a face carries a tint index (water, too), transparent or cut-out when a face
// with a pixel that is not opaque shows through (not an overlay on an opaque face), cubeish when
// the model covers the six faces of the cube and draws nothing inside it, cube-all when those are
// six faces of one texture.
#include "catalog_tables.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "block_models.hpp"
#include "catalog/block_catalog_entry.hpp"
#include "catalog/block_texture_cache.hpp"
#include "catalog/palette_lists.hpp"
#include "java/block_tables.hpp"
#include "pixel_art.hpp"
#include "platform/image.hpp"
#include "platform/resources.hpp"

namespace Tessaria::Resources {
namespace fs = std::filesystem;
namespace {

std::string shortName(const std::string& name) { return name.substr(name.find(':') + 1); }

// Blocks the game never draws as a block of their own.
bool isTechnical(const std::string& name) {
  static const std::set<std::string> technical{"minecraft:air",      "minecraft:cave_air",
                                               "minecraft:void_air", "minecraft:moving_piston",
                                               "minecraft:light",    "minecraft:structure_void",
                                               "minecraft:barrier"};
  return technical.contains(name);
}

fs::path packageTextures(const fs::path& nodeModules) {
  return nodeModules / "minecraft-assets" / "minecraft-assets" / "data" / javaSourceRelease;
}

std::string textureName(std::string reference) {
  for (const char* prefix : {"minecraft:", "block/"}) {
    if (reference.starts_with(prefix)) reference.erase(0, std::string(prefix).size());
  }
  return reference;
}

// The textures the generator reads: the package's block textures, else the own art.
class TextureSource {
 public:
  TextureSource(fs::path folder, const std::vector<OwnTexture>& ownArt)
      : folder_(std::move(folder)) {
    for (const auto& texture : ownArt) {
      const fs::path path(texture.path);
      own_.emplace(path.stem().string(), &texture.image);
    }
  }

  // The first animation frame of a texture, or null when there is none.
  const Image* find(const std::string& name) {
    if (const auto cached = frames_.find(name); cached != frames_.end()) {
      return cached->second ? &*cached->second : nullptr;
    }
    std::optional<Image> image;
    const fs::path file = folder_ / "blocks" / (name + ".png");
    if (fs::is_regular_file(file)) {
      image = decodeImageFile(file);
    } else if (const auto own = own_.find(name); own != own_.end()) {
      image = *own->second;
    }
    if (image && image->width < image->height && image->height % image->width == 0) {
      image = image->cropped(0, 0, image->width, image->width);
    }
    return frames_.emplace(name, std::move(image)).first->second ? &*frames_.at(name) : nullptr;
  }

  bool isPackaged(const std::string& name) const {
    return fs::is_regular_file(folder_ / "blocks" / (name + ".png"));
  }

 private:
  fs::path folder_;
  std::map<std::string, const Image*> own_;
  std::map<std::string, std::optional<Image>> frames_;
};

// The colour of the plains biome (temperature 0.8, downfall 0.4) on one of the package's colour
// maps: the pixel at ((1 − t) × 255, (1 − d × t) × 255).
RGB plainsColor(const fs::path& assets, const std::string& map) {
  const Image image = decodeImageFile(assets / "colormap" / (map + ".png"));
  const int x = static_cast<int>((1.0 - 0.8) * 255.0);
  const int y = static_cast<int>((1.0 - 0.4 * 0.8) * 255.0);
  if (x >= image.width || y >= image.height)
    throw GeneratorError("colour map " + map + " too small");
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2]};
}

// The default biome tint of a tinted block: the game's fixed colours for the blocks that have one,
// the plains colours of the foliage, dry-foliage and grass maps for the others.
RGB tintOf(const std::string& name, const fs::path& assets) {
  static std::map<std::string, RGB> maps;
  const auto plains = [&](const std::string& map) {
    if (!maps.contains(map)) maps[map] = plainsColor(assets, map);
    return maps.at(map);
  };
  const std::string n = shortName(name);
  if (n == "birch_leaves") return {128, 167, 85};
  if (n == "spruce_leaves") return {97, 153, 97};
  if (n == "lily_pad") return {32, 128, 48};
  if (n == "water" || n == "water_cauldron" || n == "bubble_column") return {63, 118, 228};
  if (n == "redstone_wire") return {77, 0, 0};
  if (n == "attached_melon_stem" || n == "attached_pumpkin_stem") return {224, 199, 28};
  if (n == "melon_stem" || n == "pumpkin_stem") return {0, 255, 0};
  if (n == "leaf_litter") return plains("dry_foliage");
  if (n.ends_with("_leaves") || n == "vine") return plains("foliage");
  return plains("grass");
}

// A quad that covers one whole face of the unit cube.
bool coversCubeFace(const Quad& quad) {
  const int axis = quad.direction == Face::nx || quad.direction == Face::px   ? 0
                   : quad.direction == Face::ny || quad.direction == Face::py ? 1
                                                                              : 2;
  const bool positive =
      quad.direction == Face::px || quad.direction == Face::py || quad.direction == Face::pz;
  std::array<double, 3> low{1, 1, 1};
  std::array<double, 3> high{0, 0, 0};
  for (const auto& vertex : quad.vertices) {
    for (std::size_t i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], vertex[i]);
      high[i] = std::max(high[i], vertex[i]);
    }
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (static_cast<int>(i) == axis) {
      const double plane = positive ? 1.0 : 0.0;
      if (std::abs(low[i] - plane) > 1e-6 || std::abs(high[i] - plane) > 1e-6) return false;
    } else if (low[i] > 1e-6 || high[i] < 1 - 1e-6) {
      return false;
    }
  }
  return true;
}

// A quad lying in one of the cube's boundary planes.
bool onCubeBoundary(const Quad& quad) {
  for (std::size_t i = 0; i < 3; ++i) {
    bool allLow = true;
    bool allHigh = true;
    for (const auto& vertex : quad.vertices) {
      allLow = allLow && std::abs(vertex[i]) < 1e-6;
      allHigh = allHigh && std::abs(vertex[i] - 1) < 1e-6;
    }
    if (allLow || allHigh) return true;
  }
  return false;
}

// A block whose default state collides as one whole cube.
bool collidesAsFullCube(const JavaBlock& block) {
  if (block.collision.size() <= block.defaultIndex) return false;
  const std::vector<Box>& boxes = block.collision[block.defaultIndex];
  return boxes.size() == 1 && boxes[0].x1 == 0 && boxes[0].y1 == 0 && boxes[0].z1 == 0 &&
         boxes[0].x2 == 1 && boxes[0].y2 == 1 && boxes[0].z2 == 1;
}

// The particle texture of the first model a blockstate definition names.
std::optional<std::string> particleTexture(const Sources& sources, const nlohmann::json& models,
                                           const std::string& block) {
  const auto definition = sources.blockStates.find(block);
  if (definition == sources.blockStates.end()) return std::nullopt;
  std::optional<std::string> model;
  const auto firstModel = [](const nlohmann::json& apply) -> std::optional<std::string> {
    const nlohmann::json& one = apply.is_array() ? apply.front() : apply;
    if (one.is_object() && one.contains("model")) return one.at("model").get<std::string>();
    return std::nullopt;
  };
  if (definition->contains("variants") && !definition->at("variants").empty()) {
    model = firstModel(definition->at("variants").begin().value());
  } else if (definition->contains("multipart") && !definition->at("multipart").empty()) {
    model = firstModel(definition->at("multipart").front().at("apply"));
  }
  nlohmann::json textures = nlohmann::json::object();
  for (int depth = 0; model && depth < 16; ++depth) {
    const auto found = models.find(textureName(*model));
    if (found == models.end()) break;
    if (found->contains("textures")) {
      for (const auto& [key, value] : found->at("textures").items()) {
        if (!textures.contains(key)) textures[key] = value;
      }
    }
    model.reset();
    if (found->contains("parent")) model = found->at("parent").get<std::string>();
  }
  if (!textures.contains("particle")) return std::nullopt;
  std::string reference = textures.at("particle").get<std::string>();
  for (int depth = 0; reference.starts_with("#") && depth < 16; ++depth) {
    const auto key = reference.substr(1);
    if (!textures.contains(key)) return std::nullopt;
    reference = textures.at(key).get<std::string>();
  }
  if (reference.starts_with("#")) return std::nullopt;
  return textureName(reference);
}

// The models in the form the model baker reads: a texture given as an object ({"sprite": name,
// ...}, the newer model form) becomes its sprite name, and a face's texture variable written
// without its "#" (as newer models may) gets it.
nlohmann::json bakerModels(const nlohmann::json& models) {
  nlohmann::json out = models;
  for (auto& [name, model] : out.items()) {
    if (model.contains("textures")) {
      for (auto& [key, value] : model.at("textures").items()) {
        if (value.is_object() && value.contains("sprite")) value = value.at("sprite");
      }
    }
    if (!model.contains("elements")) continue;
    for (auto& element : model.at("elements")) {
      if (!element.contains("faces")) continue;
      for (auto& [side, face] : element.at("faces").items()) {
        if (!face.contains("texture") || !face.at("texture").is_string()) continue;
        const std::string texture = face.at("texture").get<std::string>();
        if (!texture.starts_with("#") && texture.find_first_of(":/") == std::string::npos) {
          face["texture"] = "#" + texture;
        }
      }
    }
  }
  return out;
}

struct CatalogBlock {
  std::string name;
  BlockCatalogEntry entry;
};

CatalogBlock catalogBlock(const Sources& sources, const nlohmann::json& models,
                          const JavaBlock& block, const ModelBaker& baker,
                          TextureSource& textures) {
  const std::string name = shortName(block.name);
  CatalogBlock out{block.name, {}};
  BlockCatalogEntry& entry = out.entry;
  const std::optional<std::vector<Quad>> quads = baker.bake(block.name, block.defaults());

  std::vector<std::string> colorTextures;
  std::set<std::string> tintedTextures;
  const auto add = [&colorTextures](const std::string& texture) {
    if (std::find(colorTextures.begin(), colorTextures.end(), texture) == colorTextures.end()) {
      colorTextures.push_back(texture);
    }
  };
  if (quads && !quads->empty()) {
    for (Face side : {Face::nz, Face::pz, Face::nx, Face::px}) {
      const auto found = std::find_if(quads->begin(), quads->end(),
                                      [side](const Quad& q) { return q.direction == side; });
      if (found != quads->end()) {
        add(found->texture);
        break;
      }
    }
    for (Face face : {Face::py, Face::ny}) {
      for (const Quad& quad : *quads) {
        if (quad.direction == face) {
          add(quad.texture);
          break;
        }
      }
    }
    for (const Quad& quad : *quads) {
      add(quad.texture);
      if (quad.tintIndex) tintedTextures.insert(quad.texture);
    }
  } else if (const auto particle = particleTexture(sources, models, name)) {
    add(*particle);
  } else {
    for (const std::string& own : {name, name + "_particle"}) {
      if (textures.find(own) != nullptr) add(own);
    }
  }
  const bool water = name == "water";
  if (water) tintedTextures.insert(colorTextures.begin(), colorTextures.end());

  // The average over every pixel of every colour texture, each weighted by its alpha.
  const fs::path assets = packageTextures(sources.nodeModules);
  double sums[3] = {0, 0, 0};
  double alphaSum = 0;
  double pixelCount = 0;
  std::set<std::string> seeThroughTextures;
  for (const std::string& texture : colorTextures) {
    const Image* image = textures.find(texture);
    if (image == nullptr) throw GeneratorError(block.name + ": no texture " + texture);
    const RGB tint =
        tintedTextures.contains(texture) ? tintOf(block.name, assets) : RGB{255, 255, 255};
    const int tints[3] = {tint.r, tint.g, tint.b};
    for (std::size_t i = 0; i + 3 < image->pixels.size(); i += 4) {
      const int alpha = image->pixels[i + 3];
      if (alpha < 255) seeThroughTextures.insert(texture);
      alphaSum += alpha;
      pixelCount += 1;
      // Premultiplied bytes: their sum is the alpha-weighted sum of the colours (over 255).
      for (std::size_t c = 0; c < 3; ++c) sums[c] += image->pixels[i + c] * tints[c] / 255.0;
    }
  }
  if (alphaSum > 0) {
    const auto channel = [&](std::size_t c) {
      return static_cast<std::int64_t>(std::lround(sums[c] * 255.0 / alphaSum));
    };
    entry.avgColor = BlockCatalogEntry::RGBA{channel(0), channel(1), channel(2),
                                             std::lround(alphaSum / pixelCount)};
  }
  if (!colorTextures.empty()) entry.texturesForColor = colorTextures;
  // A see-through texture drawn over an opaque one on the same cube face (the grass block's side
  // overlay) leaves no hole.
  bool seeThrough = false;
  const auto coveredBelow = [&](const Quad& overlay) {
    return coversCubeFace(overlay) &&
           std::any_of(quads->begin(), quads->end(), [&](const Quad& under) {
             return &under != &overlay && under.direction == overlay.direction &&
                    coversCubeFace(under) && !seeThroughTextures.contains(under.texture);
           });
  };
  if (quads && !quads->empty()) {
    seeThrough = std::any_of(quads->begin(), quads->end(), [&](const Quad& quad) {
      return seeThroughTextures.contains(quad.texture) && !coveredBelow(quad);
    });
  } else {
    seeThrough = !seeThroughTextures.empty();
  }
  entry.transparentOrCutout = seeThrough;
  entry.tinted = !tintedTextures.empty();
  bool cubeish = quads && !quads->empty();
  if (cubeish) {
    for (Face face : allFaces) {
      cubeish = cubeish && std::any_of(quads->begin(), quads->end(), [face](const Quad& q) {
                  return q.direction == face && coversCubeFace(q);
                });
    }
    cubeish = cubeish && std::all_of(quads->begin(), quads->end(), onCubeBoundary);
  }
  const bool modelless = !quads || quads->empty();
  if (modelless && !sources.blockStates.contains(name)) cubeish = collidesAsFullCube(block);
  entry.cubeish = cubeish;
  entry.cubeAll = cubeish && colorTextures.size() == 1 && (modelless || quads->size() == 6);
  if (sources.blockStates.contains(name)) entry.blockstateFile = name + ".json";
  return out;
}

nlohmann::json entryJSON(const BlockCatalogEntry& entry) {
  nlohmann::json out = nlohmann::json::object();
  if (entry.avgColor) {
    out["avgColor"] = {{"r", entry.avgColor->r},
                       {"g", entry.avgColor->g},
                       {"b", entry.avgColor->b},
                       {"a", entry.avgColor->a}};
  }
  out["transparentOrCutout"] = isSet(entry.transparentOrCutout);
  out["tinted"] = isSet(entry.tinted);
  out["cubeAll"] = isSet(entry.cubeAll);
  out["cubeish"] = isSet(entry.cubeish);
  if (entry.texturesForColor) out["texturesForColor"] = *entry.texturesForColor;
  if (entry.blockstateFile) out["blockstateFile"] = *entry.blockstateFile;
  return out;
}

// Every texture name the authored blocks' models use that the package lacks.
std::vector<std::string> missingAuthoredTextures(const Sources& sources,
                                                 const nlohmann::json& models,
                                                 const ModelBaker& baker,
                                                 const TextureSource& textures) {
  std::set<std::string> missing;
  for (const auto& [name, record] : sources.authoredBlocks.items()) {
    const JavaBlock* block = sources.java.find(name);
    if (block == nullptr) continue;
    for (std::size_t i = 0; i < block->stateCount; ++i) {
      if (const auto quads = baker.bake(block->name, block->propertiesOf(i))) {
        for (const Quad& quad : *quads) {
          if (!textures.isPackaged(quad.texture)) missing.insert(quad.texture);
        }
      }
    }
    if (const auto particle = particleTexture(sources, models, shortName(name))) {
      if (!textures.isPackaged(*particle)) missing.insert(*particle);
    }
    // A block without a model of its own is pictured by a texture of its name, and one that is
    // no full cube by its particle texture, too.
    if (!sources.blockStates.contains(shortName(name))) {
      missing.insert(shortName(name));
      if (!collidesAsFullCube(*block)) missing.insert(shortName(name) + "_particle");
    }
  }
  return {missing.begin(), missing.end()};
}

// One cell name per sprite of the frame-item table: the first item id drawn in that cell.
std::vector<std::string> spriteCells(const fs::path& frameItemsTable) {
  const auto table = BlockTable<TessariaFrameItemCatalog>::loadFrom({frameItemsTable});
  if (!table)
    throw GeneratorError("the frame item table " + frameItemsTable.string() + " is unusable");
  std::vector<std::string> cells(static_cast<std::size_t>(table->columns * table->rows));
  std::vector<std::pair<std::string, std::int64_t>> sprites(table->sprites.begin(),
                                                            table->sprites.end());
  std::sort(sprites.begin(), sprites.end());
  for (const auto& [item, cell] : sprites) {
    if (cell < 0 || static_cast<std::size_t>(cell) >= cells.size()) {
      throw GeneratorError("frame item " + item + " lies outside the sprite sheet");
    }
    if (cells[static_cast<std::size_t>(cell)].empty()) cells[static_cast<std::size_t>(cell)] = item;
  }
  return cells;
}

// Loads the files through the program's catalog loaders from a scratch folder and checks what the
// program needs of them.
void checkCatalogWithProgramLoaders(const std::vector<CatalogFile>& files) {
  const fs::path folder =
      fs::temp_directory_path() / ("tessaria_catalog_check_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  for (const auto& file : files) {
    if (file.name.ends_with(".json")) writeFile(folder / file.name, file.bytes);
  }
  struct Cleanup {
    fs::path folder;
    ~Cleanup() { fs::remove_all(folder); }
  } cleanup{folder};
  const auto catalog = BlockCatalog::load({folder / "Core/Blocks/block_catalog.json"},
                                          {folder / "Core/Blocks/block_tags.json"});
  if (catalog.entries().empty())
    throw GeneratorError("the program's loader refuses block_catalog.json");
  if (catalog.standardConversionPalette().size() != standardPaletteBlockIDs.size()) {
    throw GeneratorError("an id of the standard palette has no average colour");
  }
  if (catalog.completeConversionPalette().size() != completePaletteBlockIDs().size()) {
    throw GeneratorError("an id of the complete palette has no average colour");
  }
  if (catalog.tagToBlockIDs().empty())
    throw GeneratorError("the program's loader refuses block_tags.json");
  for (const auto& [tag, ids] : catalog.tagToBlockIDs()) {
    for (const auto& id : ids) {
      if (!catalog.entries().contains(id)) throw GeneratorError("tag " + tag + " lists " + id);
    }
  }
  const auto names = loadGermanBlockNames({folder / "block_names_de.json"});
  if (!names) throw GeneratorError("the program's loader refuses block_names_de.json");
  for (const auto& [id, entry] : catalog.entries()) {
    if (!names->contains(id)) throw GeneratorError("no German name for " + id);
  }
}

}  // namespace

std::vector<CatalogFile> generateCatalogResources(const Sources& sources,
                                                  const fs::path& frameItemsTable) {
  const nlohmann::json models = bakerModels(sources.models);
  const ModelBaker baker(models, sources.blockStates);
  const fs::path assets = packageTextures(sources.nodeModules);
  // The own art first: the authored blocks' textures are part of it and of their colours.
  const TextureSource packaged(assets, {});
  const std::vector<OwnTexture> ownArt = ownArtTextures(
      missingAuthoredTextures(sources, models, baker, packaged), spriteCells(frameItemsTable));
  TextureSource textures(assets, ownArt);

  nlohmann::json catalog = nlohmann::json::object();
  nlohmann::json german = nlohmann::json::object();
  std::set<std::string> ids;
  std::string unnamed;
  for (const JavaBlock& block : sources.java.blocks) {
    if (isTechnical(block.name)) continue;
    const CatalogBlock entry = catalogBlock(sources, models, block, baker, textures);
    catalog[entry.name] = entryJSON(entry.entry);
    try {
      german[entry.name] = germanBlockName(entry.name);
    } catch (const GeneratorError&) {
      unnamed += " " + entry.name;
    }
    ids.insert(entry.name);
  }
  if (!unnamed.empty()) throw GeneratorError("no German names for" + unnamed);
  nlohmann::json tags = nlohmann::json::object();
  for (const auto& [tag, members] : catalogTags(ids)) tags[tag] = members;

  std::vector<CatalogFile> files;
  files.push_back({"Core/Blocks/block_catalog.json", dumpJSON(catalog)});
  files.push_back({"Core/Blocks/block_tags.json", dumpJSON(nlohmann::json{{"tags", tags}})});
  files.push_back({"block_names_de.json", dumpJSON(german)});
  for (const OwnTexture& texture : ownArt)
    files.push_back({texture.path, encodePNG(texture.image)});
  checkCatalogWithProgramLoaders(files);

  std::sort(files.begin(), files.end(),
            [](const CatalogFile& a, const CatalogFile& b) { return a.name < b.name; });
  nlohmann::json listed = nlohmann::json::object();
  for (const auto& file : files) listed[file.name] = sha256Hex(file.bytes);
  nlohmann::json manifest;
  manifest["packages"] = {{"minecraft-assets", sources.assetsPackageVersion}};
  manifest["sources"] = {{"assets", {{"release", sources.assetsRelease}}},
                         {"frameItems", frameItemsTable.filename().string()}};
  manifest["files"] = listed;
  files.push_back({"Core/Blocks/catalog_manifest.json", manifest.dump(2) + "\n"});
  return files;
}

void writeCatalogResources(const std::vector<CatalogFile>& files, const fs::path& resourceFolder) {
  const fs::path previous = resourceFolder / "Core/Blocks/catalog_manifest.json";
  if (fs::exists(previous)) {
    const nlohmann::json manifest = readJSON(previous);
    for (const auto& [name, digest] : manifest.at("files").items()) {
      const fs::path path(name);
      if (path.is_absolute() || name.find("..") != std::string::npos) continue;
      fs::remove(resourceFolder / path);
    }
  }
  for (const auto& file : files) {
    fs::create_directories((resourceFolder / file.name).parent_path());
    writeFile(resourceFolder / file.name, file.bytes);
  }
}

namespace {

// Copies every texture of the package's folder into `destination` (an own texture of a name
// there stays) and lists the copied names in ".extracted".
std::size_t copyPackageTextures(const fs::path& source, const fs::path& destination) {
  std::set<std::string> names;
  for (const fs::directory_entry& file : fs::directory_iterator(source)) {
    const fs::path& path = file.path();
    if (file.is_regular_file() && path.extension() == ".png") names.insert(path.stem().string());
  }
  fs::create_directories(destination);
  std::string list;
  std::size_t copied = 0;
  for (const std::string& name : names) {
    if (!isSafeTextureName(name)) continue;
    const fs::path from = source / (name + ".png");
    const fs::path to = destination / (name + ".png");
    if (!fs::is_regular_file(from)) continue;
    const std::string bytes = readFile(from);
    // An own texture of that name stays; an earlier copy is counted again.
    if (fs::exists(to) && readFile(to) != bytes) continue;
    if (!fs::exists(to)) writeFile(to, bytes);
    list += name + "\n";
    ++copied;
  }
  writeFile(destination / ".extracted", list);
  return copied;
}

}  // namespace

std::size_t extractBlockTextures(const fs::path& nodeModules, const fs::path& resourceFolder) {
  // Every block texture of the package: the catalog names only some, and the shape builders
  // name many more by state (crop stages, powered rails, lit redstone parts, flowing fluids).
  return copyPackageTextures(packageTextures(nodeModules) / "blocks",
                             resourceFolder / "Core/Blocks/block_ai_comic");
}

std::size_t extractItemTextures(const fs::path& nodeModules, const fs::path& resourceFolder) {
  return copyPackageTextures(packageTextures(nodeModules) / "items",
                             resourceFolder / "Core/Blocks/frame_item_textures");
}

}  // namespace Tessaria::Resources
