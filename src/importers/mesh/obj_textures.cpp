/*
 * Reads and caches the images of an OBJ import and decides which image files go with which
 * material names. assignTextures sorts the files and, when there are as many files as names,
 * decodes each through ImageCache::decode, scores its pixels with imageSemanticScore and draws
 * files one after another from a shared list with takeBest. findTextureFiles lists folders through
 * ModelRoot, while textureCandidates walks the file system itself and goes by paths and names
 * without decoding. Cache entries are keyed by the lexically normalised path, so offer and decode
 * meet on the same entry.
 */
#include "importers/mesh/obj_textures.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "importers/mesh/obj_text.hpp"
#include "platform/cancellation.hpp"
#include "platform/log.hpp"

namespace Tessaria::OBJLoader {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 4> baseColorWords = {"albedo", "basecolor", "diffuse",
                                                            "base"};
constexpr std::array<std::string_view, 7> ignoredWords = {"albedo", "basecolor", "diffuse", "base",
                                                          "color",  "map",       "texture"};

// The member pointer selects which of the scores is compared. Only a strictly higher score
// replaces the best so far: scores 0, 3, 3 take the second file. The table is looked up by
// file.string(), so it must be filled with the same spelling of the path.
std::optional<fs::path> takeBest(std::vector<fs::path>& candidates, const ScoreTable& scores,
                                 float TextureSemanticScore::*field) {
  if (candidates.empty()) return std::nullopt;
  const auto score = [&](const fs::path& file) {
    const auto found = scores.find(file.string());
    return found == scores.end() ? 0.0f : found->second.*field;
  };
  // A copy, not a reference: the erase below shifts the elements of `candidates` while it still
  // compares them with `best`.
  fs::path best = candidates.front();
  float bestScore = score(best);
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const float s = score(candidates[i]);
    if (s > bestScore) {
      best = candidates[i];
      bestScore = s;
    }
  }
  std::erase(candidates, best);
  return best;
}

// A path that cannot be examined counts as no folder; the error_code overload keeps the failure
// from throwing.
bool isFolderPath(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

std::shared_ptr<const Image> ImageCache::decode(const fs::path& file) {
  // Recorded before the lookup, so a hit records the file too, including an image that came in
  // through offer.
  recordDependency(file);
  const std::string key = file.lexically_normal().string();
  if (const auto found = images_.find(key); found != images_.end()) return found->second.image;
  std::shared_ptr<const Image> image;
  try {
    image = read(root_, file, limits_);
  } catch (const LimitError&) {
    logOnce(LogLevel::warning, "obj.image.limit",
            "An OBJ texture over the image size limit was left out");
  } catch (const Error&) {
    // Not an image the decoder reads: the material goes without it.
  }
  // A failed decode weighs 0 bytes and its null is held like an image, so asking for the same file
  // again neither reads it nor logs again.
  const std::size_t bytes = image ? image->pixels.size() : 0;
  if (heldBytes_ + bytes <= maxHeldBytes) {
    heldBytes_ += bytes;
    images_.emplace(key, Held{image, std::nullopt});
  }
  return image;
}

void ImageCache::offer(const fs::path& file, std::shared_ptr<const Image> image,
                       std::optional<ImageSums> sums) {
  if (!image || heldBytes_ + image->pixels.size() > maxHeldBytes) return;
  // Taken before the call below, which moves `image` away even when the key exists already. The
  // bytes are added only after a real insertion, otherwise heldBytes_ would count an entry twice.
  const std::size_t bytes = image->pixels.size();
  if (images_.try_emplace(file.lexically_normal().string(), Held{std::move(image), sums}).second) {
    heldBytes_ += bytes;
  }
}

// Finds the image by its address, so an equal copy is not recognised. An image that decode made
// itself is found but has no sums.
std::optional<ImageSums> ImageCache::sumsOf(const Image& image) const {
  for (const auto& [file, held] : images_) {
    if (held.image.get() == &image) return held.sums;
  }
  return std::nullopt;
}

std::shared_ptr<const Image> ImageCache::read(const ModelRoot& root, const fs::path& file,
                                              const ImageLimits& limits, ImageSums* sums) {
  const std::optional<std::vector<std::uint8_t>> bytes =
      root.read(file, static_cast<std::int64_t>(limits.maxFileBytes));
  if (!bytes) return nullptr;
  return decodeBytes(*bytes, limits, sums);
}

std::shared_ptr<const Image> ImageCache::decodeBytes(const std::vector<std::uint8_t>& bytes,
                                                     const ImageLimits& limits, ImageSums* sums) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return std::make_shared<const Image>(
      sums != nullptr ? decodeImage(text, limits, ImageAlpha::premultiplied, *sums)
                      : decodeImage(text, limits));
}

bool isBaseColorImage(const fs::path& file, bool isFolder) {
  const std::string name = file.filename().string();
  if (isFolder || name.starts_with('.') || !isImageExtension(lowerExtension(file))) return false;
  // Whole words are compared: "Wood_BaseColor.png" gives "wood" and "basecolor" and matches,
  // "database.png" does not.
  const std::vector<std::string> words = splitAlphanumericWords(lowercased(file.stem().string()));
  return std::any_of(words.begin(), words.end(), [](const std::string& word) {
    return word == "base" || word == "albedo" || word == "basecolor" || word == "diffuse";
  });
}

std::vector<fs::path> findTextureFiles(const fs::path& folder, bool single, const ModelRoot& root) {
  recordDependency(folder);
  if (const std::optional<std::vector<fs::path>> entries = root.list(folder)) {
    std::vector<fs::path> baseColor;
    for (const fs::path& entry : *entries) {
      if (isBaseColorImage(entry, isFolderPath(entry))) baseColor.push_back(entry);
    }
    if (single && baseColor.size() == 1) return baseColor;
  }
  const std::array<fs::path, 3> folders = {folder / "textures", folder.parent_path() / "textures",
                                           folder.parent_path().parent_path() / "textures"};
  for (const fs::path& textures : folders) {
    // Recorded before it is listed, so a folder that is missing or holds no image is recorded as
    // well.
    recordDependency(textures);
    const std::optional<std::vector<fs::path>> entries = root.list(textures);
    if (!entries) continue;
    std::vector<fs::path> images;
    for (const fs::path& entry : *entries) {
      if (isImageExtension(lowerExtension(entry))) images.push_back(entry);
    }
    if (!images.empty()) {
      sortByFileName(images);
      return images;
    }
  }
  return {};
}

TextureSemanticScore imageSemanticScore(const Image& image) {
  TextureSemanticScore score;
  if (image.width <= 0 || image.height <= 0) return score;
  // Whole-number steps: a width of 1024 gives step 16 and 64 columns, 127 gives step 1 and 127
  // columns, and below 64 every pixel is read. The scores are sums, not averages, so an image with
  // more samples can reach higher ones.
  const std::int32_t columnStep = std::max(image.width, 64) / 64;
  const std::int32_t rowStep = std::max(image.height, 64) / 64;
  for (std::int32_t y = 0; y < image.height; y += rowStep) {
    for (std::int32_t x = 0; x < image.width; x += columnStep) {
      const std::uint8_t* p = image.pixel(x, y);
      const float r = p[0] / 255.0f;
      const float g = p[1] / 255.0f;
      const float b = p[2] / 255.0f;
      const float a = p[3] / 255.0f;
      if (!(a > 0.05f)) continue;
      const float mean = (r + g + b) / 3.0f;
      const float chroma = std::max({r, g, b}) - std::min({r, g, b});
      // The four tests are independent and add up. RGB (200, 100, 80) passes this one and the next
      // for 3.5 body; (100, 110, 130) passes the last two for 2.5 armor.
      if (r > 0.5f && g > 0.24f && g < 0.78f && b < 0.62f && r > g && g >= 0.75f * b) {
        score.body += 2.0f;
      }
      if (r > 0.35f && r > 1.45f * g && r > 1.35f * b) score.body += 1.5f;
      if (mean > 0.12f && mean < 0.78f && chroma < 0.2f && b >= 0.75f * r) score.armor += 1.0f;
      if (g > 0.95f * r && b > 1.05f * r && mean > 0.1f) score.armor += 1.5f;
    }
  }
  return score;
}

std::optional<fs::path> takeBestArmorTexture(std::vector<fs::path>& candidates,
                                             const ScoreTable& scores) {
  return takeBest(candidates, scores, &TextureSemanticScore::armor);
}

std::optional<fs::path> takeBestBodyTexture(std::vector<fs::path>& candidates,
                                            const ScoreTable& scores) {
  return takeBest(candidates, scores, &TextureSemanticScore::body);
}

std::map<std::string, fs::path> assignTextures(const std::vector<std::string>& names,
                                               std::vector<fs::path> files, ImageCache& images) {
  std::map<std::string, fs::path> mapping;
  if (names.empty() || files.empty()) return mapping;
  sortByFileName(files);
  // Nothing is decoded here. With three names and two files the third name stays out of the map.
  if (names.size() != files.size()) {
    for (std::size_t i = 0; i < std::min(names.size(), files.size()); ++i) {
      mapping.emplace(names[i], files[i]);
    }
    return mapping;
  }
  ScoreTable scores;
  for (const fs::path& file : files) {
    const std::shared_ptr<const Image> image = images.decode(file);
    // An undecodable image scores zero but stays in the list, so it can still be assigned.
    scores[file.string()] = image ? imageSemanticScore(*image) : TextureSemanticScore{};
  }
  std::vector<std::string> keys;
  for (const std::string& name : names) {
    std::string key = lowercased(name);
    std::replace(key.begin(), key.end(), '_', ' ');
    std::replace(key.begin(), key.end(), '-', ' ');
    keys.push_back(std::move(key));
  }
  // Matches anywhere in the key, so "metallic" counts as "metal" and "female" also contains
  // "male".
  const auto containsAny = [](const std::string& key,
                              std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return key.find(word) != std::string::npos; });
  };
  // Still in file-name order, which settles ties and the last pass. All three passes take from
  // this list, so no file goes to two names.
  std::vector<fs::path> remaining = std::move(files);
  // Armor names choose first: "Body_Armor" gets its image here and the body pass then skips it.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!containsAny(keys[i], {"armor", "armour", "metal"})) continue;
    if (std::optional<fs::path> file = takeBestArmorTexture(remaining, scores)) {
      mapping.emplace(names[i], *std::move(file));
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (mapping.contains(names[i]) ||
        !containsAny(keys[i], {"body", "skin", "male", "female", "char"})) {
      continue;
    }
    if (std::optional<fs::path> file = takeBestBodyTexture(remaining, scores)) {
      mapping.emplace(names[i], *std::move(file));
    }
  }
  for (const std::string& name : names) {
    if (mapping.contains(name) || remaining.empty()) continue;
    mapping.emplace(name, remaining.front());
    remaining.erase(remaining.begin());
  }
  return mapping;
}

std::vector<fs::path> textureCandidates(const fs::path& objFile,
                                        const std::vector<std::string>& usedNames,
                                        const fs::path& bundleRoot) {
  std::set<std::string> keys;
  keys.insert(compactName(objFile.stem().string()));
  for (const std::string& name : usedNames) keys.insert(compactName(name));
  // A name without letters or digits compacts to nothing, and "default" does not tell one model
  // from another; neither may serve as a key.
  keys.erase("");
  keys.erase("default");

  const fs::path root = bundleRoot.lexically_normal();
  // The closing "/" keeps a sibling out: "/a/bc" does not begin with "/a/b/". The root itself
  // lacks it, hence the separate comparison in the loop.
  const std::string rootPrefix = root.native() + "/";
  const fs::path objFolder = objFile.parent_path().lexically_normal();
  // For an OBJ in /b/x with root /b the list becomes /b/x, /b/x/textures, /b/textures. An OBJ
  // outside the root leaves only its own folder, whose entries must still pass the root test
  // below.
  std::vector<fs::path> folders{objFolder};
  for (fs::path current = objFolder;;) {
    const bool inside = current == root || current.native().starts_with(rootPrefix);
    if (!inside) break;
    folders.push_back(current / "textures");
    // The parent of "/" is "/" again, so without the second test the walk could go on for ever.
    if (current == root || !current.has_relative_path()) break;
    current = current.parent_path();
  }

  std::vector<fs::path> found;
  std::set<fs::path> taken;
  for (const fs::path& folder : folders) {
    if (isCancelled()) break;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) continue;
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      const fs::path entry = it->path();
      if (!isImageExtension(lowerExtension(entry))) continue;
      std::error_code resolveError;
      // Resolving links drops an entry below the root that points out of it. The root was
      // normalised only as text, so bundleRoot must come with its own links resolved for entries
      // to match the prefix.
      const fs::path resolved = fs::canonical(entry, resolveError);
      if (resolveError || !resolved.native().starts_with(rootPrefix)) continue;
      std::error_code kindError;
      if (!fs::is_regular_file(resolved, kindError) || kindError) continue;
      if (entry.filename().string().starts_with('.')) continue;
      // The name judged is that of the entry, not of the file a link leads to.
      if (!isRelevantTextureName(entry, keys, baseColorWords, ignoredWords)) continue;
      if (taken.insert(entry.lexically_normal()).second) found.push_back(entry);
    }
  }
  return found;
}

}  // namespace Tessaria::OBJLoader
