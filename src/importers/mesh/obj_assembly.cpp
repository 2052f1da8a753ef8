#include "importers/mesh/obj_assembly.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>

#include "core/conversion_workers.hpp"
#include "core/model_source_dependencies.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/obj_colors.hpp"
#include "importers/mesh/obj_materials.hpp"
#include "importers/mesh/obj_parser.hpp"
#include "importers/mesh/obj_text.hpp"
#include "importers/mesh/polygon_triangulation.hpp"
#include "platform/heap_memory.hpp"

namespace Tessaria::OBJLoader {
namespace fs = std::filesystem;
namespace {

std::atomic<SceneFallbackReader> installedFallback{nullptr};

constexpr ColorRGBA white{1, 1, 1, 1};

bool isMissingReference(const std::string& path) { return path.starts_with(".missing/"); }

ColorRGBA multiplied(const ColorRGBA& a, const ColorRGBA& b) {
  return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
}

// A channel of a bucket colour: not-a-number becomes 0, infinity 1 and minus infinity 0, so a
// file's nan or inf never reaches the conversion.
float finiteChannel(float c) {
  if (std::isnan(c)) return 0;
  if (std::isinf(c)) return c > 0 ? 1.0f : 0.0f;
  return c;
}

// Each channel times 31, rounded half away from zero and clamped to 0...31; alpha not included.
std::uint32_t colorKey(const ColorRGBA& color) {
  std::uint32_t key = 0;
  for (int k = 0; k < 3; ++k) {
    const float step = std::clamp(std::round(color[k] * 31.0f), 0.0f, 31.0f);
    key = key * 32 + static_cast<std::uint32_t>(step);
  }
  return key;
}

// Whether every corner of the triangle has a texture coordinate of the model.
bool hasTexcoords(const OBJRawModel& model, const Triangle& triangle) noexcept {
  return std::all_of(triangle.begin(), triangle.end(), [&](const OBJFaceVertex& c) {
    return c.hasTexcoord() && static_cast<std::size_t>(c.texcoordIndex) < model.texcoords.size();
  });
}

class MaterialBuilder {
 public:
  MaterialBuilder(const OBJRawModel& model,
                  const std::shared_ptr<const std::vector<Vec3f>>& positions,
                  const OBJMaterial* material, const fs::path& objFolder, const ModelRoot& root,
                  ImageCache& images, bool vertexColors)
      : model_(model),
        positions_(positions),
        material_(material),
        objFolder_(objFolder),
        root_(root),
        images_(images),
        vertexColors_(vertexColors) {}

  void add(const Triangle& triangle) {
    if (texture_ && hasTexcoords(model_, triangle)) {
      for (const OBJFaceVertex& corner : triangle) {
        texturedIndices_.push_back(static_cast<std::uint32_t>(texturedPositions_.size()));
        texturedPositions_.push_back((*positions_)[static_cast<std::size_t>(corner.vertexIndex)]);
        texturedCoordinates_.push_back(
            model_.texcoords[static_cast<std::size_t>(corner.texcoordIndex)]);
      }
      return;
    }
    addUntextured(triangle);
  }

  // Adds the blocks' triangles in order, as add() does each. Where the lists were sized ahead
  // (sizeForMostTriangles), the textured corners are written side by side, each block's at its
  // place; `textured` then holds how many triangles of each block have texture coordinates.
  void addBlocks(const std::vector<std::vector<Triangle>>& blocks,
                 std::span<const std::size_t> textured) {
    if (!sized_) {
      for (const std::vector<Triangle>& block : blocks) {
        for (const Triangle& triangle : block) add(triangle);
      }
      return;
    }
    std::vector<std::size_t> first(blocks.size() + 1);
    for (std::size_t block = 0; block < blocks.size(); ++block) {
      first[block + 1] = first[block] + 3 * textured[block];
    }
    // The lists were sized by the most triangles the faces can give; they are cut to the corners
    // written, and a triangulation that gave more would still find room.
    texturedIndices_.resize(first.back());
    texturedPositions_.resize(first.back());
    texturedCoordinates_.resize(first.back());
    forEachConversionChunk(blocks.size(), [&](std::size_t block) {
      std::size_t at = first[block];
      for (const Triangle& triangle : blocks[block]) {
        if (!hasTexcoords(model_, triangle)) continue;
        for (const OBJFaceVertex& corner : triangle) {
          texturedIndices_[at] = static_cast<std::uint32_t>(at);
          texturedPositions_[at] = (*positions_)[static_cast<std::size_t>(corner.vertexIndex)];
          texturedCoordinates_[at] =
              model_.texcoords[static_cast<std::size_t>(corner.texcoordIndex)];
          ++at;
        }
      }
    });
    for (std::size_t block = 0; block < blocks.size(); ++block) {
      if (textured[block] == blocks[block].size()) continue;
      for (const Triangle& triangle : blocks[block]) {
        if (!hasTexcoords(model_, triangle)) addUntextured(triangle);
      }
    }
  }

  // The material's texture and the statistics its record carries. The record shares the decoded
  // image's pixels, which the image cache may hold as well.
  void loadTexture() {
    texture_ = loadMaterialTexture(material_, objFolder_, images_);
    if (!texture_) return;
    GLBLoader::TexturePixels pixels(
        std::shared_ptr<const std::vector<std::uint8_t>>(texture_, &texture_->pixels));
    // An image decoded ahead came with its sums.
    if (const std::optional<ImageSums> sums = images_.sumsOf(*texture_)) {
      textureImage_ =
          rgbaImageStatistics(texture_->width, texture_->height, std::move(pixels), *sums);
    } else {
      textureImage_ = rgbaImageStatistics(texture_->width, texture_->height, std::move(pixels));
    }
  }

  // Whether a textured material's lists for that many triangles are sized ahead and written block
  // by block side by side: from 256 KiB (about 3,600 triangles). The blob's 10,000 triangles added
  // on one thread after the others had triangulated them took 0.43 ms on 15 threads against 0.11
  // on one: the thread read what the others had written, from their caches.
  static bool largeRoom(std::size_t triangles) noexcept {
    return 3 * triangles * (sizeof(Vec3f) + sizeof(Vec2f) + sizeof(std::uint32_t)) >=
           largeBlockBytes / 16;
  }

  // The triangles the material's faces give, or the most they can give, for the room of its
  // lists; a textured material's lists are mapped now.
  void expectTriangles(std::size_t triangles) {
    expectedTriangles_ = triangles;
    if (texture_) {
      const std::size_t corners = 3 * triangles;
      reserveOnHugePages(texturedPositions_, corners);
      reserveOnHugePages(texturedCoordinates_, corners);
      reserveOnHugePages(texturedIndices_, corners);
      prefaultSideBySide({{texturedPositions_.data(), corners * sizeof(Vec3f)},
                          {texturedCoordinates_.data(), corners * sizeof(Vec2f)},
                          {texturedIndices_.data(), corners * sizeof(std::uint32_t)}},
                         &forEachConversionChunk);
    }
  }

  // expectTriangles for the most triangles the faces can give, the textured lists sized to them:
  // addBlocks then writes them side by side.
  void sizeForMostTriangles(std::size_t most) {
    expectTriangles(most);
    if (!texture_) return;
    const std::size_t corners = 3 * most;
    resizeSideBySide(std::pair{&texturedPositions_, corners},
                     std::pair{&texturedCoordinates_, corners},
                     std::pair{&texturedIndices_, corners});
    sized_ = true;
  }

  void finish(std::vector<GLBLoader::PrimitiveSoup>& out) {
    if (texture_ && !texturedPositions_.empty()) {
      GLBLoader::PrimitiveSoup primitive;
      primitive.indices = std::move(texturedIndices_);
      primitive.positions = std::move(texturedPositions_);
      primitive.texcoords = std::move(texturedCoordinates_);
      primitive.baseColor = materialBaseColor(*material_);
      primitive.baseColorFactor = primitive.baseColor;
      primitive.baseColorTexture = std::move(textureImage_);
      primitive.baseColorTextureTransform = textureMatrix({Vec2f{0, 1}, Vec2f{1, -1}, 0});
      primitive.alphaMode = GLBLoader::AlphaMode::legacy;
      out.push_back(std::move(primitive));
    }
    for (Bucket& bucket : buckets_) {
      if (bucket.indices.size() < 3) continue;
      GLBLoader::PrimitiveSoup primitive;
      primitive.sharedPositions.list = positions_;
      primitive.indices = soupIndices(bucket.indices);
      primitive.baseColor = bucket.color;
      primitive.alphaMode = GLBLoader::AlphaMode::legacy;
      out.push_back(std::move(primitive));
    }
  }

 private:
  // A triangle into the bucket of its colour.
  void addUntextured(const Triangle& triangle) {
    // Without vertex colours every such triangle takes the fallback colour, so its bucket.
    if (plainBucket_ >= 0) {
      std::vector<std::int64_t>& indices = buckets_[static_cast<std::size_t>(plainBucket_)].indices;
      for (const OBJFaceVertex& corner : triangle) indices.push_back(corner.vertexIndex);
      return;
    }
    ColorRGBA color = faceColor(triangle, model_, material_, nullptr).value_or(fallbackColor());
    for (float& c : color) c = finiteChannel(c);
    const std::uint32_t key = colorKey(color);
    std::int32_t& bucket = bucketOfKey_[key];
    if (bucket < 0) {
      bucket = static_cast<std::int32_t>(buckets_.size());
      buckets_.push_back({color, {}});
      // Most materials have one colour: the first bucket gets room for all their triangles.
      if (bucket == 0) {
        std::vector<std::int64_t>& first = buckets_.front().indices;
        reserveOnHugePages(first, 3 * expectedTriangles_);
        prefaultSideBySide({{first.data(), first.capacity() * sizeof(std::int64_t)}},
                           &forEachConversionChunk);
      }
    }
    std::vector<std::int64_t>& indices = buckets_[static_cast<std::size_t>(bucket)].indices;
    for (const OBJFaceVertex& corner : triangle) indices.push_back(corner.vertexIndex);
    if (!vertexColors_) plainBucket_ = bucket;
  }

  struct Bucket {
    ColorRGBA color;
    std::vector<std::int64_t> indices;
  };

  // Computed once, at the first triangle that needs it.
  const ColorRGBA& fallbackColor() {
    if (!fallback_) fallback_ = computeFallback();
    return *fallback_;
  }

  ColorRGBA computeFallback() {
    if (material_ == nullptr) return white;
    if (!material_->diffuseTexturePath) return material_->diffuseColor.value_or(white);
    const fs::path file =
        resolveFileReference(*material_->diffuseTexturePath,
                             material_->textureBaseDirectory.value_or(objFolder_), root_);
    if (const std::optional<ColorRGBA> average = averageTextureFileColor(file, images_)) {
      return multiplied(*average, materialBaseColor(*material_));
    }
    return material_->diffuseColor.value_or(white);
  }

  const OBJRawModel& model_;
  const std::shared_ptr<const std::vector<Vec3f>>& positions_;
  const OBJMaterial* material_;
  const fs::path& objFolder_;
  const ModelRoot& root_;
  ImageCache& images_;
  std::shared_ptr<const Image> texture_;
  GLBLoader::TextureImage textureImage_;
  std::optional<ColorRGBA> fallback_;
  std::vector<Vec3f> texturedPositions_;
  std::vector<Vec2f> texturedCoordinates_;
  // Each textured corner listed once, in order (their count fits 32 bits: the text is at most
  // 128 MiB).
  std::vector<std::uint32_t> texturedIndices_;
  // Bucket number per 15-bit colour key, -1 for none; buckets keep the order of first use.
  std::vector<std::int32_t> bucketOfKey_ = std::vector<std::int32_t>(32768, -1);
  std::vector<Bucket> buckets_;
  std::size_t expectedTriangles_ = 0;
  // Whether any vertex has a colour; without, plainBucket_ is the bucket of the fallback colour
  // once it exists.
  bool vertexColors_;
  std::int32_t plainBucket_ = -1;
  // Whether the textured lists were sized ahead.
  bool sized_ = false;
};

// Names that no library defines get images found beside the model.
void assignNearbyImages(const std::vector<std::string>& used, const fs::path& objFolder,
                        MaterialTable& materials, const ModelRoot& root, ImageCache& images) {
  std::vector<fs::path> candidates = findTextureFiles(objFolder, used.size() == 1, root);
  if (candidates.empty()) return;
  for (const auto& [name, image] : assignTextures(used, std::move(candidates), images)) {
    OBJMaterial material;
    material.diffuseTexturePath = image.string();
    materials.insert_or_assign(name, std::move(material));
  }
}

// The only material's missing image: the file its reference resolves to, else the one image
// beside the model named like the OBJ.
void rescueSingleTexture(const std::string& name, const fs::path& objFile, MaterialTable& materials,
                         const ModelRoot& root) {
  const auto found = materials.find(name);
  if (found == materials.end()) return;
  OBJMaterial& material = found->second;
  if (!material.diffuseTexturePath || isMissingReference(*material.diffuseTexturePath)) return;
  const fs::path objFolder = objFile.parent_path();
  const fs::path resolved = resolveFileReference(
      *material.diffuseTexturePath, material.textureBaseDirectory.value_or(objFolder), root);
  if (root.isRegularFile(resolved)) {
    material.diffuseTexturePath = resolved.string();
    return;
  }
  const std::string key = compactName(objFile.stem().string());
  std::vector<fs::path> kept;
  for (const fs::path& image : findTextureFiles(objFolder, true, root)) {
    if (compactName(image.stem().string()) == key) kept.push_back(image);
  }
  if (kept.size() == 1) material.diffuseTexturePath = kept.front().string();
}

// The most triangles the faces can give: a face of n corners gives at most n - 2.
std::size_t mostTriangles(const OBJRawModel& model, std::span<const std::uint32_t> faces) {
  std::size_t most = 0;
  for (const std::uint32_t face : faces) most += model.faces[face].cornerCount - 2;
  return most;
}

struct TriangleBlocks {
  std::vector<std::vector<Triangle>> triangles;
  // How many triangles of each block have texture coordinates.
  std::vector<std::size_t> textured;
};

// The triangles of the faces in blocks of faces spread over the conversion's workers; block after
// block they come in the faces' order, each with the count of its textured triangles when
// `countTextured` (the lists that writes them block by block need it). The blocks are small enough
// for a large model to spread over all the workers, which read the faces and positions from the
// cache of the thread that joined them, at about half the speed of that thread.
TriangleBlocks triangulated(const OBJRawModel& model, std::span<const std::uint32_t> faces,
                            std::span<const Vec3f> positions, bool countTextured) {
  constexpr std::size_t facesPerBlock = 2048;
  const std::size_t count = (faces.size() + facesPerBlock - 1) / facesPerBlock;
  TriangleBlocks blocks{std::vector<std::vector<Triangle>>(count), std::vector<std::size_t>(count)};
  forEachConversionChunk(count, [&](std::size_t block) {
    Triangulator triangulator;
    const std::size_t first = block * facesPerBlock;
    const std::size_t last = std::min(faces.size(), first + facesPerBlock);
    std::vector<Triangle>& triangles = blocks.triangles[block];
    triangles.reserve(mostTriangles(model, faces.subspan(first, last - first)));
    for (std::size_t i = first; i < last; ++i) {
      triangulator.triangulate(model.cornersOf(model.faces[faces[i]]), positions, triangles);
    }
    if (!countTextured) return;
    blocks.textured[block] = static_cast<std::size_t>(
        std::count_if(triangles.begin(), triangles.end(),
                      [&](const Triangle& triangle) { return hasTexcoords(model, triangle); }));
  });
  return blocks;
}

}  // namespace

void setSceneFallbackReader(SceneFallbackReader reader) noexcept {
  installedFallback.store(reader);
}

SceneFallbackReader sceneFallbackReader() noexcept { return installedFallback.load(); }

std::shared_ptr<const Image> loadMaterialTexture(const OBJMaterial* material,
                                                 const fs::path& objFolder, ImageCache& images) {
  if (material == nullptr || !material->diffuseTexturePath) return nullptr;
  const fs::path file =
      resolveFileReference(*material->diffuseTexturePath,
                           material->textureBaseDirectory.value_or(objFolder), images.root());
  return images.decode(file);
}

ColorRGBA sceneFallbackColor(const MaterialTable& materials, std::string_view name, const fs::path& objFolder,
                             ImageCache& images) {
  const auto found = materials.find(name);
  if (found == materials.end()) return white;
  const OBJMaterial& material = found->second;
  if (const std::shared_ptr<const Image> texture = loadMaterialTexture(&material, objFolder, images)) {
    if (const std::optional<ColorRGBA> average = averageImageColor(*texture)) return *average;
  }
  return material.diffuseColor.value_or(white);
}

namespace {

// The text of an OBJ's bytes: valid UTF-8, nearly every file, where it was read, without a copy;
// else decoded into `decoded`.
std::string_view textOf(std::string_view text, std::string& decoded) {
  if (isValidUTF8(text)) return text;
  decoded = decodeText(text);
  return decoded;
}

OBJRawModel parseBytes(const std::vector<std::uint8_t>& bytes, const fs::path& objFolder,
                       const ModelRoot& root) {
  std::string decoded;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return parseStatements(textOf(text, decoded), objFolder, root);
}

constexpr bool isLineEnd(char c) noexcept {
  return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The rest of each statement of `keyword` that a line of the text begins with, in the text's
// order, until found(rest) returns false: a scan for the word, not a parse, so it may miss a
// statement (one continued on the next line is passed over) or find one the parser joins into the
// line before. What it finds is only a guess of what the parse will read.
template <class Found>
void scanStatements(std::string_view text, std::string_view keyword, Found&& found) {
  for (std::size_t at = text.find(keyword); at != std::string_view::npos;
       at = text.find(keyword, at + keyword.size())) {
    std::size_t begin = at;
    while (begin > 0 && (text[begin - 1] == ' ' || text[begin - 1] == '\t')) --begin;
    if (begin > 0 && !isLineEnd(text[begin - 1])) continue;
    std::size_t end = at;
    while (end < text.size() && !isLineEnd(text[end])) ++end;
    const std::string_view line = trimmedOBJ(text.substr(at, end - at));
    if (line.ends_with('\\')) continue;
    const std::string_view statement = statementText(line);
    if (statement.size() > keyword.size() && !isOBJSpace(statement[keyword.size()])) continue;
    if (!found(trimmedOBJ(statement.substr(std::min(keyword.size(), statement.size()))))) return;
  }
}

// At most this many libraries and images are read ahead of the parse.
constexpr std::size_t maxLibrariesAhead = 8;
constexpr std::size_t maxImagesAhead = 4;
// The first bytes of a model's text, where exporters name their libraries.
constexpr std::size_t headBytes = 16 * 1024;

// An image read ahead: decoded, or for the common PNG prepared here and decoded on another thread
// (`prepared`, until it is run and offered; dropped when the run fails).
struct ImageAhead {
  fs::path file;
  std::shared_ptr<const Image> image;
  ImageSums sums;
  std::optional<PreparedImageDecode> prepared;
};

// The first headBytes of a model's text up to the last line end in them; none when the file
// cannot be opened or read. Nothing is recorded: the text is read whole after.
std::string headOf(const ModelRoot& root, const fs::path& file) noexcept {
  try {
    const ModelSourceDependencies::RecorderScope unrecorded(nullptr);
    const FileHandle handle = root.open(file);
    const std::vector<std::uint8_t> bytes = ConfinedFiles::readRange(
        handle, 0, std::min(ConfinedFiles::fileSize(handle), std::int64_t{headBytes}),
        [] { throw PosixError(EIO); });
    std::string head(bytes.begin(), bytes.end());
    const std::size_t end = head.find_last_of("\n\r");
    head.resize(end == std::string::npos ? 0 : end + 1);
    return head;
  } catch (...) {
    return {};
  }
}

// The images of the first materials the text's `usemtl` statements name, in the libraries its
// `mtllib` statements name (read and merged as the parser reads them), read ahead of the parse:
// the texture of a model is one deflate stream, which would otherwise wait for the parse. Of the
// text's head (`head`), where the faces and their statements may come later, the libraries' one
// textured material when no statement names one. A common PNG is only prepared, its room made on
// this thread, so that another can decode it while this one reads, joins and triangulates the
// faces; any other image is decoded here. Nothing is recorded and nothing is thrown: the assembly
// asks for each image as before, records it then, and meets every error itself; an image that did
// not decode ahead is decoded again there.
std::vector<ImageAhead> readImagesAhead(std::string_view text, bool head, const fs::path& objFolder,
                                        const ImageCache& images) noexcept {
  std::vector<ImageAhead> decoded;
  try {
    const ModelSourceDependencies::RecorderScope unrecorded(nullptr);
    const ModelRoot& root = images.root();
    MaterialTable materials;
    MaterialLibraryReads libraries(maxLibrariesAhead);
    scanStatements(text, "mtllib", [&](std::string_view rest) {
      libraries.merge(rest, objFolder, root, materials);
      return true;
    });
    if (materials.empty()) return decoded;
    std::vector<std::string> names;
    scanStatements(text, "usemtl", [&](std::string_view rest) {
      if (!rest.empty() && std::find(names.begin(), names.end(), rest) == names.end()) {
        names.emplace_back(rest);
      }
      return names.size() < maxImagesAhead;
    });
    const auto textured = [](const OBJMaterial& material) {
      return material.diffuseTexturePath && !isMissingReference(*material.diffuseTexturePath);
    };
    if (head && names.empty()) {
      for (const auto& [name, material] : materials) {
        if (!textured(material)) continue;
        if (!names.empty()) return decoded;
        names.push_back(name);
      }
    }
    for (const std::string& name : names) {
      const auto found = materials.find(name);
      if (found == materials.end() || !textured(found->second)) continue;
      const OBJMaterial& material = found->second;
      fs::path file = resolveFileReference(*material.diffuseTexturePath,
                                           material.textureBaseDirectory.value_or(objFolder), root);
      const ImageLimits& limits = images.limits();
      try {
        std::optional<std::vector<std::uint8_t>> bytes =
            root.read(file, static_cast<std::int64_t>(limits.maxFileBytes));
        if (!bytes) continue;
        if (std::optional<PreparedImageDecode> prepared =
                PreparedImageDecode::prepare(std::move(*bytes), limits)) {
          decoded.push_back({std::move(file), nullptr, {}, std::move(prepared)});
          continue;
        }
        ImageSums sums;
        if (std::shared_ptr<const Image> image = ImageCache::decodeBytes(*bytes, limits, &sums)) {
          decoded.push_back({std::move(file), std::move(image), sums, std::nullopt});
        }
      } catch (const Error&) {
        continue;
      }
    }
  } catch (...) {
    // The parse meets the same library or image and says what is wrong with it.
  }
  return decoded;
}

}  // namespace

std::optional<std::vector<GLBLoader::PrimitiveSoup>> assemble(const fs::path& objFile,
                                                              const ModelRoot& root) {
  const fs::path objFolder = objFile.parent_path();
  recordDependency(objFile);
  ImageCache images(root);
  // On several threads the textures that the text's head names are read before the text, and
  // those that only the whole text names while it is parsed; the common PNG is decoded on a thread
  // of the pool while the text is read, parsed, joined and triangulated, and each image goes into
  // the cache before it is first asked for.
  std::vector<ImageAhead> ahead;
  std::optional<ConversionWorkAhead> decoding;
  const auto decodeAhead = [&] {
    if (std::none_of(ahead.begin(), ahead.end(),
                     [](const ImageAhead& image) { return image.prepared.has_value(); })) {
      return;
    }
    decoding.emplace([&] {
      for (ImageAhead& image : ahead) {
        if (image.prepared && !image.prepared->run(ImageAlpha::premultiplied)) {
          image.prepared.reset();
        }
      }
    });
  };
  const auto offerAhead = [&] {
    if (decoding) decoding->wait();
    decoding.reset();
    for (ImageAhead& image : ahead) {
      if (image.prepared) {
        image.image = std::make_shared<const Image>(std::move(image.prepared->image()));
        image.sums = image.prepared->sums();
      }
      if (!image.image) continue;
      images.offer(image.file, std::move(image.image), image.sums);
    }
    ahead.clear();
  };
  const bool spread = conversionWorkerCount() > 1;
  if (spread) {
    ahead = readImagesAhead(headOf(root, objFile), true, objFolder, images);
    decodeAhead();
  }
  const std::optional<ConfinedFiles::FileBytes> bytes = root.readBytes(objFile, maxOBJBytes);
  if (!bytes) return std::nullopt;
  std::string decoded;
  std::optional<OBJRawModel> parsed;
  if (spread) {
    // The pieces are checked to be UTF-8 as they are parsed.
    const std::string_view raw = bytes->text();
    parsed = parseUTF8Statements(raw, objFolder, root, [&] {
      if (!ahead.empty()) return;
      ahead = readImagesAhead(raw, false, objFolder, images);
      decodeAhead();
    });
  }
  if (!parsed) parsed = parseStatements(textOf(bytes->text(), decoded), objFolder, root);
  OBJRawModel& model = *parsed;
  MaterialTable materials = std::move(model.materials);
  const std::vector<std::string> used = usedMaterialNames(model);
  if (used.empty()) return std::nullopt;

  if (materials.empty()) {
    offerAhead();
    assignNearbyImages(used, objFolder, materials, root, images);
  }
  if (used.size() == 1) rescueSingleTexture(used.front(), objFile, materials, root);
  for (const std::string& name : used) {
    const auto found = materials.find(name);
    if (found != materials.end() &&
        (found->second.diffuseColor || found->second.diffuseTexturePath)) {
      continue;
    }
    if (const std::optional<ColorRGBA> color = colorFromMaterialName(name)) {
      materials[name].diffuseColor = *color;
    }
  }

  // The flat-coloured records of all materials share this one list.
  const auto positions = std::make_shared<const std::vector<Vec3f>>(std::move(model.vertices));
  model.vertices.clear();
  const auto groups = groupFacesByMaterial(model);
  const bool vertexColors =
      std::any_of(model.vertexColors.begin(), model.vertexColors.end(),
                  [](const std::optional<ColorRGBA>& color) { return color.has_value(); });
  std::vector<GLBLoader::PrimitiveSoup> primitives;
  for (const std::string& name : used) {
    const auto faces = groups.find(name);
    if (faces == groups.end()) continue;
    const auto found = materials.find(name);
    const OBJMaterial* material = found == materials.end() ? nullptr : &found->second;
    MaterialBuilder builder(model, positions, material, objFolder, root, images, vertexColors);
    // The texture is loaded while the faces are triangulated (a decode ahead is waited for there),
    // and large lists it fills are sized by the most triangles and mapped meanwhile (small ones
    // after, by the triangles given); the load records the files it reads with this thread's
    // recorder on whichever thread it runs.
    ModelSourceDependencies::Recorder* const recorder = ModelSourceDependencies::currentRecorder();
    const std::size_t most = mostTriangles(model, faces->second);
    const bool large = MaterialBuilder::largeRoom(most);
    TriangleBlocks blocks;
    besideEachOther(
        [&] {
          const ModelSourceDependencies::RecorderScope scope(recorder);
          offerAhead();
          builder.loadTexture();
          if (large) builder.sizeForMostTriangles(most);
        },
        [&] { blocks = triangulated(model, faces->second, *positions, large); });
    if (!large) {
      std::size_t triangles = 0;
      for (const std::vector<Triangle>& block : blocks.triangles) triangles += block.size();
      builder.expectTriangles(triangles);
    }
    builder.addBlocks(blocks.triangles, blocks.textured);
    builder.finish(primitives);
  }
  if (primitives.empty()) return std::nullopt;
  return primitives;
}

std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const fs::path& objFile) {
  return loadPrimitives(objFile, defaultReadRoot(objFile));
}

std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const fs::path& objFile,
                                                     const fs::path& rootFolder) {
  const ModelRoot root(rootFolder);
  const fs::path file = fs::absolute(objFile).lexically_normal();
  if (std::optional<std::vector<GLBLoader::PrimitiveSoup>> primitives = assemble(file, root)) {
    return *std::move(primitives);
  }
  if (ModelSourceDependencies::Recorder* recorder = ModelSourceDependencies::currentRecorder()) {
    recorder->markNotCacheable();
  }
  if (const SceneFallbackReader reader = sceneFallbackReader()) {
    if (const std::optional<std::vector<std::uint8_t>> bytes = root.read(file, maxOBJBytes)) {
      std::vector<SceneFallbackPart> parts = reader(*bytes);
      if (!parts.empty()) {
        // The parts' materials from the file's own libraries, read as the parser reads them.
        const MaterialTable materials = parseBytes(*bytes, file.parent_path(), root).materials;
        ImageCache images(root);
        std::vector<GLBLoader::PrimitiveSoup> primitives;
        primitives.reserve(parts.size());
        for (SceneFallbackPart& part : parts) {
          part.primitive.baseColor = sceneFallbackColor(materials, part.material, file.parent_path(), images);
          primitives.push_back(std::move(part.primitive));
        }
        return primitives;
      }
    }
  }
  throw OBJLoaderError(OBJLoaderError::Case::noGeometryFound);
}

SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const fs::path& objFile) {
  return loadTriangleSoup(objFile, defaultReadRoot(objFile));
}

SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const fs::path& objFile, const fs::path& root) {
  const std::vector<GLBLoader::PrimitiveSoup> primitives = loadPrimitives(objFile, root);
  SurfaceVoxelizer::TriangleSoup soup;
  for (const GLBLoader::PrimitiveSoup& primitive : primitives) {
    const auto offset = static_cast<std::uint32_t>(soup.positions.size());
    const std::vector<Vec3f>& positions = primitive.vertexPositions();
    soup.positions.insert(soup.positions.end(), positions.begin(), positions.end());
    for (const std::uint32_t index : primitive.indices) {
      soup.indices.push_back(index < positions.size() ? index + offset : UINT32_MAX);
    }
  }
  if (soup.positions.empty() || soup.indices.size() < 3) {
    throw OBJLoaderError(OBJLoaderError::Case::noTrianglesFound);
  }
  return soup;
}

}  // namespace Tessaria::OBJLoader
