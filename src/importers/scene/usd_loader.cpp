/*
 * Turns a scene file into triangle soups. loadPrimitives picks a reader by extension, then walks
 * the opened scene and hands nodes to visitNode, which asks appendGeometry for the soups and
 * records a USDLoaderError instead of ending the walk. appendGeometry decodes the raw byte sources
 * and index buffers with the helpers above it. One LoadState runs through the whole walk: its
 * caches spare repeated material work, and its byte budget shrinks as soups are made, so whether a
 * geometry still fits depends on the nodes before it.
 */
#include "importers/scene/usd_loader.hpp"

#include <bit>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/ascii.hpp"
#include "core/model_source_dependencies.hpp"
#include "importers/mesh/obj_files.hpp"
#include "importers/scene/platform_scene_reader.hpp"
#include "importers/scene/scene_file_loader.hpp"
#include "platform/cancellation.hpp"
#include "platform/folder_access.hpp"

namespace Tessaria::USDLoader {
namespace {

using PlatformScene::GeometryElement;
using PlatformScene::GeometrySource;
using PlatformScene::Matrix4f;
using PlatformScene::PrimitiveType;
using PlatformScene::Semantic;

// Sources are read as they come, but a vector count no memory could hold is refused (the result
// has one entry per vector, whatever the data holds).
constexpr std::int64_t maxSourceVectors = 67'108'864;

const char* caseKey(USDLoaderError::Case which) noexcept {
  switch (which) {
    case USDLoaderError::Case::unsupportedGeometry:
      return "usd.error.unsupportedGeometry";
    case USDLoaderError::Case::sceneLoadFailed:
      return "usd.error.sceneLoadFailed";
    case USDLoaderError::Case::missingVertexSource:
      return "usd.error.missingVertexSource";
    case USDLoaderError::Case::noTrianglesFound:
      return "usd.error.noTrianglesFound";
  }
  return "usd.error.sceneLoadFailed";
}

// Built byte by byte, so neither the machine's byte order nor the alignment of `bytes` matters.
// The caller has to make sure that `width` bytes, at most 8, are there. FF 7F gives 0xFF | 0x7F <<
// 8 = 32767.
std::uint64_t littleEndian(const std::uint8_t* bytes, std::int64_t width) noexcept {
  std::uint64_t value = 0;
  for (std::int64_t b = 0; b < width; ++b) value |= std::uint64_t{bytes[b]} << (8 * b);
  return value;
}

// A 64-bit float as the nearest 32-bit one; beyond the 32-bit range, an infinity of its sign.
float narrowed(double value) noexcept {
  // Casting a double outside the float range is undefined in C++, so both ends are caught first. A
  // NaN fails both comparisons and stays a NaN through the cast; 1e-300 becomes 0.
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// The components of a source's vectors. The layout has been checked: offset and stride are not
// negative.
class ComponentReader {
 public:
  // Keeps a reference, so the source must outlive the reader. Without data the size stays 0 and
  // every component reads as 0.
  explicit ComponentReader(const GeometrySource& source) : source_(source) {
    if (source.data) {
      data_ = source.data->data();
      size_ = static_cast<std::int64_t>(source.data->size());
    }
    const std::int64_t width = source.bytesPerComponent;
    readable_ = source.floatComponents ? (width == 4 || width == 8) : (width == 1 || width == 2);
  }

  // Component k of vector j; 0 when its bytes do not lie wholly inside the data or its width is
  // not one that is read.
  float operator()(std::int64_t j, std::int64_t k) const noexcept {
    if (!readable_ || source_.dataOffset > size_) return 0;
    const std::int64_t room = size_ - source_.dataOffset;
    // Dividing the room, rather than multiplying j by the stride, keeps a huge stride from
    // overflowing. With 24 bytes and stride 12, vector 2 passes here (24 / 12 = 2) and is stopped
    // by the check on `at` below, since 24 > 24 - 4.
    if (source_.dataStride != 0 && j > room / source_.dataStride) return 0;
    const std::int64_t width = source_.bytesPerComponent;
    const std::int64_t at = source_.dataOffset + j * source_.dataStride + k * width;
    if (at > size_ - width) return 0;
    const std::uint8_t* bytes = data_ + at;
    const std::uint64_t bits = littleEndian(bytes, width);
    if (source_.floatComponents) {
      if (width == 4) return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
      return narrowed(std::bit_cast<double>(bits));
    }
    // Integers are scaled to 0..1 by the largest value of their width: a byte of 51 gives 51 / 255
    // = 0.2.
    return width == 1 ? static_cast<float>(bits) / 255.0f : static_cast<float>(bits) / 65535.0f;
  }

 private:
  const GeometrySource& source_;
  const std::uint8_t* data_ = nullptr;
  std::int64_t size_ = 0;
  bool readable_ = false;
};

// Whether the source's vectors are read at all: enough components, at least one vector, no
// negative offset or stride.
bool readableLayout(const GeometrySource& source, std::int64_t components) {
  if (source.componentsPerVector < components || source.vectorCount < 1 || source.dataOffset < 0 ||
      source.dataStride < 0) {
    return false;
  }
  // Thrown before the callers allocate by vectorCount. The data size cannot bound the count, since
  // with stride 0 a few bytes serve any number of vectors.
  if (source.vectorCount > maxSourceVectors) throw GLTFPackageResources::ResourceLimit();
  return true;
}

std::vector<ColorRGBA> readColors(const GeometrySource& source) {
  if (!readableLayout(source, 3)) return {};
  const ComponentReader read(source);
  const bool opaque = source.componentsPerVector == 3;
  std::vector<ColorRGBA> colors(static_cast<std::size_t>(source.vectorCount));
  for (std::int64_t j = 0; j < source.vectorCount; ++j) {
    colors[static_cast<std::size_t>(j)] = {read(j, 0), read(j, 1), read(j, 2),
                                           opaque ? 1.0f : read(j, 3)};
  }
  return colors;
}

std::vector<Vec2f> readTexcoords(const GeometrySource& source) {
  if (!readableLayout(source, 2)) return {};
  const ComponentReader read(source);
  std::vector<Vec2f> texcoords(static_cast<std::size_t>(source.vectorCount));
  for (std::int64_t j = 0; j < source.vectorCount; ++j) {
    texcoords[static_cast<std::size_t>(j)] = {read(j, 0), read(j, 1)};
  }
  return texcoords;
}

// The UV set a specular-glossiness channel names: texcoord source k, when there is one with a
// vector for each position.
std::optional<std::vector<Vec2f>> namedUVSet(const std::vector<const GeometrySource*>& texcoords,
                                             std::int64_t k, std::size_t positions) {
  if (k < 0 || k >= static_cast<std::int64_t>(texcoords.size())) return std::nullopt;
  const GeometrySource& source = *texcoords[static_cast<std::size_t>(k)];
  if (source.vectorCount != static_cast<std::int64_t>(positions)) return std::nullopt;
  return readTexcoords(source);
}

// Entry i has to belong to position i, so a list of another length is dropped. That includes the
// empty list of an unreadable layout, as appendGeometry has at least one position by then.
template <class T>
std::optional<std::vector<T>> onePerPosition(const std::optional<std::vector<T>>& list,
                                             std::size_t positions) {
  if (!list || list->size() != positions) return std::nullopt;
  return list;
}

// Makes count - 2 triangles around the first corner: 0 1 2 3 gives 0 1 2 and 0 2 3. Fewer than 3
// corners append nothing.
void appendFan(std::vector<std::int64_t>& triangles, const std::int64_t* corners,
               std::int64_t count) {
  for (std::int64_t j = 1; j + 1 < count; ++j) {
    triangles.push_back(corners[0]);
    triangles.push_back(corners[j]);
    triangles.push_back(corners[j + 1]);
  }
}

// Two layouts are told apart by length. When the indices divide evenly among the polygons with at
// least 3 each, they are plain corners: 8 for 2 polygons make two quads. Otherwise each polygon is
// led by its corner count, as in 3 0 1 2 4 3 4 5 6, whose 9 entries do not divide by 2.
std::vector<std::int64_t> polygonTriangles(const std::vector<std::int64_t>& idx,
                                           std::int64_t primitiveCount) {
  const auto n = static_cast<std::int64_t>(idx.size());
  std::vector<std::int64_t> triangles;
  if (n == 0) return triangles;
  if (primitiveCount > 0 && n % primitiveCount == 0 && n / primitiveCount >= 3) {
    const std::int64_t k = n / primitiveCount;
    triangles.reserve(static_cast<std::size_t>(primitiveCount * (k - 2) * 3));
    for (std::int64_t p = 0; p < primitiveCount; ++p) appendFan(triangles, idx.data() + p * k, k);
    return triangles;
  }
  std::int64_t pos = 0;
  for (std::int64_t polygon = 0; polygon < primitiveCount; ++polygon) {
    if (pos >= n) break;
    const std::int64_t m = idx[static_cast<std::size_t>(pos)];
    // m is read from the data, so it is held against the entries left after it. In 3 0 1 2 9 3 4
    // the second count asks for 9 where 7 - 4 - 1 = 2 are left: reading stops and the first
    // triangle is kept.
    if (m < 3 || m > n - pos - 1) break;
    appendFan(triangles, idx.data() + pos + 1, m);
    pos += m + 1;
  }
  return triangles;
}

}  // namespace

USDLoaderError::USDLoaderError(Case which) : USDLoaderError(which, {}) {}

// The base class is built before the members, so the arguments copy `detail` while it is still
// whole. Moving it there would leave detail_ nothing to take.
USDLoaderError::USDLoaderError(Case which, LocalizedArgument detail)
    : Error(caseKey(which), which == Case::unsupportedGeometry ? std::vector<FormatArgument>{detail}
                                                               : std::vector<FormatArgument>{}),
      which_(which),
      detail_(std::move(detail)) {}

USDLoaderError USDLoaderError::unsupportedGeometry(LocalizedArgument detail) {
  return USDLoaderError(Case::unsupportedGeometry, std::move(detail));
}

LocalizedArgument USDLoaderError::errorDescription() const { return {key(), arguments()}; }

std::vector<Vec3f> readPositions(const GeometrySource& source) {
  if (!readableLayout(source, 3)) return {};
  std::vector<Vec3f> positions(static_cast<std::size_t>(source.vectorCount));
  // 32-bit floats whose every vector lies inside the data: read without a check per component.
  const auto size = source.data ? static_cast<std::int64_t>(source.data->size()) : 0;
  // Twelve bytes past the offset mean that vector 0 fits, and keep the subtraction below from
  // going negative. The stride need not be 12.
  const bool packedFloats = source.floatComponents && source.bytesPerComponent == 4 &&
                            source.dataOffset <= size && size - source.dataOffset >= 12;
  // The last vector must start early enough to leave 12 bytes. With 24 bytes and stride 12 the
  // bound is (24 - 12) / 12 = 1, so 2 vectors pass, while 3 take the checked path and the third
  // reads as zeros. Stride 0 is tested first, as it would divide by zero.
  if (packedFloats &&
      (source.dataStride == 0 ||
       (source.vectorCount - 1) <= (size - source.dataOffset - 12) / source.dataStride)) {
    const std::uint8_t* bytes = source.data->data() + source.dataOffset;
    for (std::int64_t j = 0; j < source.vectorCount; ++j) {
      const std::uint8_t* at = bytes + j * source.dataStride;
      const auto component = [at](int k) {
        return std::bit_cast<float>(static_cast<std::uint32_t>(littleEndian(at + k * 4, 4)));
      };
      positions[static_cast<std::size_t>(j)] = {component(0), component(1), component(2)};
    }
    return positions;
  }
  const ComponentReader read(source);
  for (std::int64_t j = 0; j < source.vectorCount; ++j) {
    positions[static_cast<std::size_t>(j)] = {read(j, 0), read(j, 1), read(j, 2)};
  }
  return positions;
}

std::vector<std::int64_t> readElementIndices(const GeometryElement& element) {
  const std::int64_t width = element.bytesPerIndex;
  if (width != 1 && width != 2 && width != 4) return {};
  const auto available = static_cast<std::int64_t>(element.data.size()) / width;
  const std::int64_t count = element.primitiveCount;
  // Other types take the whole buffer: a polygon buffer may hold corner counts beside its indices,
  // so its length does not follow from primitiveCount.
  std::int64_t needed = available;
  if (element.primitiveType == PrimitiveType::triangles) {
    // Compared by division so that count * 3 cannot overflow. Five indices allow 5 / 3 = 1
    // triangle; a count of 2 then gives an empty list, not a partial one.
    if (count < 0 || count > available / 3) return {};
    needed = count * 3;
  } else if (element.primitiveType == PrimitiveType::triangleStrip) {
    if (count < 0 || count > available - 2) return {};
    needed = count + 2;
  }
  std::vector<std::int64_t> indices(static_cast<std::size_t>(needed));
  const std::uint8_t* data = element.data.data();
  // One loop per width, so that the compiler sees a fixed-size load.
  const auto read = [&]<std::int64_t w>(std::integral_constant<std::int64_t, w>) {
    for (std::int64_t i = 0; i < needed; ++i) {
      indices[static_cast<std::size_t>(i)] =
          static_cast<std::int64_t>(littleEndian(data + i * w, w));
    }
  };
  if (width == 4) {
    read(std::integral_constant<std::int64_t, 4>());
  } else if (width == 2) {
    read(std::integral_constant<std::int64_t, 2>());
  } else {
    read(std::integral_constant<std::int64_t, 1>());
  }
  return indices;
}

std::vector<std::int64_t> triangleIndices(const GeometryElement& element) {
  switch (element.primitiveType) {
    case PrimitiveType::triangles:
      return readElementIndices(element);
    case PrimitiveType::triangleStrip: {
      const std::vector<std::int64_t> idx = readElementIndices(element);
      std::vector<std::int64_t> triangles;
      // size() is unsigned, so without this return size() - 2 would wrap around in the reserve.
      if (idx.size() < 3) return triangles;
      triangles.reserve((idx.size() - 2) * 3);
      for (std::size_t i = 0; i + 2 < idx.size(); ++i) {
        // Consecutive strip triangles run in opposite directions, so the odd ones swap their last
        // two corners to face the same way as the rest: 0 1 2 3 4 gives 0 1 2, 1 3 2 and 2 3 4.
        if (i % 2 == 0) {
          triangles.insert(triangles.end(), {idx[i], idx[i + 1], idx[i + 2]});
        } else {
          triangles.insert(triangles.end(), {idx[i], idx[i + 2], idx[i + 1]});
        }
      }
      return triangles;
    }
    case PrimitiveType::polygon:
      return polygonTriangles(readElementIndices(element), element.primitiveCount);
    default:
      throw USDLoaderError::unsupportedGeometry({"usd.error.onlyPolygonal", {}});
  }
}

namespace {

// Takes `bytes` from the budget, or throws ResourceLimit when it holds fewer.
void charge(std::int64_t* remainingBytes, std::uint64_t bytes) {
  if (remainingBytes == nullptr) return;
  // Compared before subtracting, so a refused charge leaves the budget untouched and a balance
  // that starts at 0 or more stays there.
  if (bytes > static_cast<std::uint64_t>(*remainingBytes)) {
    throw GLTFPackageResources::ResourceLimit();
  }
  *remainingBytes -= static_cast<std::int64_t>(bytes);
}

template <class T>
std::uint64_t listBytes(const std::optional<std::vector<T>>& list) noexcept {
  return list ? list->size() * sizeof(T) : 0;
}

std::uint64_t textureBytes(const std::optional<TextureImage>& texture) noexcept {
  return texture ? texture->rgba.size() : 0;
}

std::uint64_t channelBytes(const SpecularGlossinessMaterial::Channel& channel) noexcept {
  return channel.texture ? channel.texture->rgba.size() : 0;
}

}  // namespace

// Decodes what the elements share once, then builds one soup per element that has triangles. The
// soups live in a local list until the end, so a throw at a later element discards the earlier
// ones too.
std::vector<PrimitiveSoup> appendGeometry(const PlatformScene::Geometry& geometry,
                                          MaterialCache& materials, TextureCache& textures,
                                          const Matrix4f& m, std::int64_t* remainingBytes) {
  const std::vector<const GeometrySource*> vertexSources =
      geometry.sourcesForSemantic(Semantic::vertex);
  if (vertexSources.empty()) throw USDLoaderError(USDLoaderError::Case::missingVertexSource);
  std::vector<Vec3f> world = readPositions(*vertexSources.front());
  if (world.empty()) throw USDLoaderError(USDLoaderError::Case::missingVertexSource);
  for (Vec3f& p : world) {
    // The matrix is stored by columns, with the translation in elements 12 to 14. The new vector
    // is complete before it is assigned, so the y and z rows still use the old x.
    p = {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
         m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  }
  const std::size_t positionCount = world.size();
  charge(remainingBytes, positionCount * sizeof(Vec3f));
  const auto positions = std::make_shared<const std::vector<Vec3f>>(std::move(world));

  std::optional<std::vector<ColorRGBA>> colors;
  if (const auto sources = geometry.sourcesForSemantic(Semantic::color); !sources.empty()) {
    colors = readColors(*sources.front());
  }
  const std::vector<const GeometrySource*> texcoordSources =
      geometry.sourcesForSemantic(Semantic::texcoord);
  std::optional<std::vector<Vec2f>> texcoords;
  if (!texcoordSources.empty()) texcoords = readTexcoords(*texcoordSources.front());
  const auto vertexColors = onePerPosition(colors, positionCount);
  const auto soupTexcoords = onePerPosition(texcoords, positionCount);

  std::vector<PrimitiveSoup> soups;
  for (std::size_t i = 0; i < geometry.elements.size(); ++i) {
    std::vector<std::int64_t> triangles = triangleIndices(geometry.elements[i]);
    // The element gets no soup, but i still advances, so later elements keep their own material.
    if (triangles.size() < 3) continue;
    // Elements past the end of the list take the geometry's firstMaterial. A null entry inside the
    // list is not replaced: that element keeps an empty visual and gets the default colour.
    const PlatformScene::Material* material =
        i < geometry.materials.size() ? geometry.materials[i].get() : geometry.firstMaterial();
    MaterialVisual visual;
    if (material != nullptr) {
      auto found = materials.find(material);
      if (found == materials.end()) {
        found = materials.emplace(material, materialVisual(*material, textures)).first;
      }
      // Copied because the cached visual must keep its texture for the next element, while this
      // copy's texture is moved into the soup below.
      visual = found->second;
    }

    // Adds up what this soup holds on its own, before any of it is copied. The shared positions
    // were charged above; indices count at the 8 bytes of the 64-bit working list.
    std::uint64_t bytes = triangles.size() * sizeof(std::int64_t) + listBytes(vertexColors) +
                          listBytes(soupTexcoords) + textureBytes(visual.texture);
    if (visual.specularGlossiness) {
      bytes += channelBytes(visual.specularGlossiness->diffuse) +
               channelBytes(visual.specularGlossiness->specular) +
               2 * positionCount * sizeof(Vec2f);
    }
    charge(remainingBytes, bytes);

    PrimitiveSoup soup;
    soup.coloring = SoupColoring::scene;
    if (visual.specularGlossiness) {
      const SpecularGlossinessMaterial::Material& sg = *visual.specularGlossiness;
      soup.specularGlossiness = SpecularGlossinessMaterial::Surface{
          sg, namedUVSet(texcoordSources, sg.diffuse.texCoord, positionCount),
          namedUVSet(texcoordSources, sg.specular.texCoord, positionCount)};
    }
    soup.sharedPositions.list = positions;
    soup.indices = soupIndices(triangles);
    soup.baseColor = visual.color.value_or(defaultBaseColor);
    soup.vertexColors = vertexColors;
    soup.texcoords = soupTexcoords;
    soup.baseColorTexture = std::move(visual.texture);
    soup.baseColorTextureTransform = visual.textureTransform;
    soups.push_back(std::move(soup));
  }
  return soups;
}

// Soups reach the state only after the whole geometry has succeeded. A USDLoaderError stays with
// its geometry and the walk goes on; other exceptions, such as ResourceLimit, end the load.
void visitNode(const PlatformScene::Node& node, const Matrix4f& worldTransform, LoadState& state) {
  if (!node.geometry) return;
  try {
    std::vector<PrimitiveSoup> soups = appendGeometry(
        *node.geometry, state.materials, state.textures, worldTransform, &state.remainingSoupBytes);
    for (PrimitiveSoup& soup : soups) state.soups.push_back(std::move(soup));
  } catch (const USDLoaderError& error) {
    // loadPrimitives wraps the recorded text in unsupportedGeometry again, so an error that
    // already has that case gives only its detail; its full description would nest the same
    // message twice.
    state.failures.push_back(error.which() == USDLoaderError::Case::unsupportedGeometry
                                 ? error.detail()
                                 : error.errorDescription());
  }
}

std::vector<PrimitiveSoup> loadPrimitives(const std::filesystem::path& url,
                                          const Readers& readers) {
  const std::string extension = lowerExtension(url);
  // These go straight to the other reader: no folder access is opened and no scene reference is
  // recorded on this path.
  if (extension == "blend" || extension == "3ds" || extension == "abc") {
    return readers.loadSceneFile(url);
  }
  // Ended on every way out.
  const FolderAccessScope access(url);
  // Recorded before the open, so a scene that then fails to open is noted as well.
  ModelSourceDependencies::sceneReferences(url);
  std::optional<PlatformScene::Scene> scene;
  try {
    scene = readers.openScene(url);
  } catch (const PlatformSceneOpenFailed&) {
  }
  if (!scene) {
    if (extension != "dae") throw USDLoaderError(USDLoaderError::Case::sceneLoadFailed);
    // A load cancelled during the failed open stops here instead of starting a second reader.
    checkCancellation();
    return readers.loadSceneFile(url);
  }

  LoadState state;
  scene->enumerateChildNodes([&state](const PlatformScene::Node& node, const Matrix4f& world) {
    visitNode(node, world, state);
  });
  // One soup is enough for success: failures of other geometries are then dropped. Without soups,
  // the first failure in walk order is reported.
  if (!state.soups.empty()) return std::move(state.soups);
  if (!state.failures.empty()) {
    throw USDLoaderError::unsupportedGeometry(std::move(state.failures.front()));
  }
  throw USDLoaderError(USDLoaderError::Case::noTrianglesFound);
}

std::vector<PrimitiveSoup> loadPrimitives(const std::filesystem::path& url) {
  static const Readers platform{openPlatformScene, SceneFileLoader::load};
  return loadPrimitives(url, platform);
}

}  // namespace Tessaria::USDLoader
