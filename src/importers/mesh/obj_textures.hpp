// The OBJ reader's texture choice: decoding images under the pixel budget of the image type (each
// once per import), finding base-colour images beside a model without a usable material library,
// scoring them for skin or metal and assigning them to material names, and the staging's search for
// the images that belong to a model.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "importers/mesh/obj_files.hpp"
#include "importers/mesh/obj_records.hpp"
#include "platform/image.hpp"

namespace Tessaria::OBJLoader {

// The decoded images of one import, each file decoded at most once while the decoded bytes held
// stay under maxHeldBytes (beyond that an image is decoded again when asked again). Every decode
// goes through the ImageLimits of the image type; an image over them counts as undecodable.
class ImageCache {
 public:
  static constexpr std::size_t maxHeldBytes = 512u << 20;

  explicit ImageCache(const ModelRoot& root, ImageLimits limits = {})
      : root_(root), limits_(limits) {}

  // Records the file, then decodes its first image (read below the root); null when it cannot be
  // read or decoded.
  std::shared_ptr<const Image> decode(const std::filesystem::path& file);
  // The image of a file as decode() would make it, decoded elsewhere (on another thread, without
  // recording the file): decode() returns it from then on, and records the file then. Kept only
  // while the held bytes allow and when the file has none yet; sums offered with it are what
  // sumsOf() gives for it.
  void offer(const std::filesystem::path& file, std::shared_ptr<const Image> image,
             std::optional<ImageSums> sums = std::nullopt);
  // The sums an image held here was offered with; none for any other image.
  std::optional<ImageSums> sumsOf(const Image& image) const;

  // The first image of a file below `root` under `limits`; null when it cannot be read. Throws
  // LimitError for a file or image over the limits and Error for one that does not decode. With
  // `sums`, the decode takes the sums of the pixels there.
  static std::shared_ptr<const Image> read(const ModelRoot& root, const std::filesystem::path& file,
                                           const ImageLimits& limits, ImageSums* sums = nullptr);
  // The same for a file's bytes, read already.
  static std::shared_ptr<const Image> decodeBytes(const std::vector<std::uint8_t>& bytes,
                                                  const ImageLimits& limits,
                                                  ImageSums* sums = nullptr);

  const ModelRoot& root() const noexcept { return root_; }
  const ImageLimits& limits() const noexcept { return limits_; }

 private:
  const ModelRoot& root_;
  ImageLimits limits_;
  struct Held {
    std::shared_ptr<const Image> image;
    std::optional<ImageSums> sums;
  };

  std::map<std::string, Held> images_;
  std::size_t heldBytes_ = 0;
};

// Whether a file is a base-colour image: an image extension, a name not beginning with ".", not a
// folder, and a name word (lower-cased, without extension) "base", "albedo", "basecolor" or
// "diffuse".
bool isBaseColorImage(const std::filesystem::path& file, bool isFolder);

// Images beside a model without materials: the one base-colour image of `folder` when `single` is
// set and exactly one is there; else the images of the first "textures" folder (in `folder`, its
// parent, its grandparent) that holds any, ordered by file name; else none. Folders outside the
// root are not looked at. Records every folder looked at.
std::vector<std::filesystem::path> findTextureFiles(const std::filesystem::path& folder,
                                                    bool single, const ModelRoot& root);

// The pixel evidence of an image: skin tones and reds add to `body`, greys and blues to `armor`,
// over a grid of about 64 × 64 samples.
TextureSemanticScore imageSemanticScore(const Image& image);

using ScoreTable = std::map<std::string, TextureSemanticScore>;

// Takes the remaining file with the highest armor (or body) score out of `candidates` (every copy
// of it), the first on ties, a file without a score counting 0; none for an empty list.
std::optional<std::filesystem::path> takeBestArmorTexture(
    std::vector<std::filesystem::path>& candidates, const ScoreTable& scores);
std::optional<std::filesystem::path> takeBestBodyTexture(
    std::vector<std::filesystem::path>& candidates, const ScoreTable& scores);

// Material name → image. Files are ordered by name; with unequal counts the i-th name gets the i-th
// file; with equal counts armor names ("armor", "armour", "metal") take the best armor image, body
// names ("body", "skin", "male", "female", "char") the best body image, the rest the remaining
// files in order. Images are decoded (for their scores) through `images`.
std::map<std::string, std::filesystem::path> assignTextures(
    const std::vector<std::string>& names, std::vector<std::filesystem::path> files,
    ImageCache& images);

// The images near a model that the staging considers: in the OBJ's folder and in the "textures"
// folder of it and of each ancestor up to `bundleRoot`, regular files below the root (links
// resolved) whose names belong to the model (the OBJ's and the used materials' compact names, or a
// base-colour name with nothing else); each once, folder by folder. Stops listing once the task is
// cancelled.
std::vector<std::filesystem::path> textureCandidates(const std::filesystem::path& objFile,
                                                     const std::vector<std::string>& usedNames,
                                                     const std::filesystem::path& bundleRoot);

}  // namespace Tessaria::OBJLoader
