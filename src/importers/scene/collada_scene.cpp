/*
 * Turns a COLLADA document, imported through Assimp, into the platform's scene tree. The file is
 * read through its package under a size limit, checked, imported, and then copied node by node by
 * Converter. Materials are made first because geometry elements look them up by index; geometries
 * are made as the walk meets them and shared by nodes with the same mesh list. Damaged structure
 * ends the import as unsupported and a spent budget ends it as a resource limit, while an image
 * that cannot be had leaves its property to the plain colour.
 */
#include "importers/scene/collada_scene.hpp"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "importers/bridge/embedded_textures.hpp"
#include "importers/bridge/memory_only_io.hpp"
#include "importers/scene/gltf_package_resources.hpp"
#include "importers/scene/scene_file_loader.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::ColladaScene {
namespace {

using namespace PlatformScene;

// Checked first: Assimp's importers can hand damaged files on as scenes whose faces name vertices
// they do not have. Not pre-transformed: the node tree and its transforms are kept.
constexpr unsigned postProcessing = aiProcess_ValidateDataStructure | aiProcess_Triangulate;

const std::string& formatName() {
  static const std::string name = SceneFileLoader::formatName("dae");
  return name;
}

[[noreturn]] void unsupported() { throw SceneFileLoader::Unsupported(formatName()); }

// Refuses the whole import on the first NaN or infinity, before the value reaches the scene.
void requireFinite(std::initializer_list<float> values) {
  for (const float value : values) {
    if (!std::isfinite(value)) unsupported();
  }
}

// aiMatrix4x4 is stored by rows (a1 a2 a3 a4 is the first row); the platform matrix by columns.
Matrix4f columnMatrix(const aiMatrix4x4& m) {
  // A translation sits in a4, b4 and c4 and so lands at positions 12, 13 and 14 of the platform
  // matrix.
  const Matrix4f columns{m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2,
                         m.a3, m.b3, m.c3, m.d3, m.a4, m.b4, m.c4, m.d4};
  for (const float value : columns) {
    if (!std::isfinite(value)) unsupported();
  }
  return columns;
}

LightingModel lightingModel(const aiMaterial& material) {
  int mode = 0;
  // A material without a shading model is treated as Blinn, as are the modes that the switch below
  // does not name.
  if (assimpLibrary().materialIntegers(&material, AI_MATKEY_SHADING_MODEL, &mode, nullptr) !=
      aiReturn_SUCCESS) {
    return LightingModel::blinn;
  }
  switch (mode) {
    case aiShadingMode_Blinn:
      return LightingModel::blinn;
    case aiShadingMode_Phong:
      return LightingModel::phong;
    case aiShadingMode_Flat:
    case aiShadingMode_Gouraud:
    case aiShadingMode_OrenNayar:
    case aiShadingMode_Minnaert:
      return LightingModel::lambert;
    case aiShadingMode_NoShading:
      return LightingModel::constant;
    case aiShadingMode_PBR_BRDF:
      return LightingModel::physicallyBased;
    default:
      return LightingModel::blinn;
  }
}

WrapMode wrapMode(aiTextureMapMode mode) noexcept {
  switch (mode) {
    case aiTextureMapMode_Clamp:
      return WrapMode::clamp;
    case aiTextureMapMode_Mirror:
      return WrapMode::mirror;
    case aiTextureMapMode_Decal:
      return WrapMode::clampToBorder;
    default:
      return WrapMode::repeat;
  }
}

// The materials, embedded images and geometries of one import, each made once.
class Converter {
 public:
  // Both arguments are kept by reference and must outlive the converter. It serves one conversion:
  // the budgets and caches are not reset.
  Converter(const aiScene& scene, const GLTFPackageResources::Package& package)
      : scene_(scene), package_(package) {}

  Scene convert() {
    const aiNode* root = scene_.mRootNode;
    if (root == nullptr) unsupported();
    materials_.reserve(scene_.mNumMaterials);
    for (unsigned i = 0; i < scene_.mNumMaterials; ++i) {
      // A missing material keeps its place as null, so that positions here still match the meshes'
      // material indices.
      materials_.push_back(scene_.mMaterials[i] == nullptr ? nullptr
                                                           : material(*scene_.mMaterials[i]));
    }
    // The imported root becomes the one child of a plain root, so that its own transform and
    // meshes take part like those of every other node.
    Scene result;
    result.rootNode.children.resize(1);
    // An explicit stack replaces recursion, so a deeply nested file cannot exhaust the call stack.
    // The last child is visited first, but each target slot is fixed beforehand, so the order of
    // children is kept.
    std::vector<std::pair<const aiNode*, Node*>> pending{{root, &result.rootNode.children[0]}};
    while (!pending.empty()) {
      checkCancellation();
      // This must be a copy: the entry it comes from is destroyed by the pop that follows.
      const auto [source, target] = pending.back();
      pending.pop_back();
      target->name.assign(source->mName.C_Str(), source->mName.length);
      target->transform = columnMatrix(source->mTransformation);
      if (source->mNumMeshes > 0) {
        if (source->mMeshes == nullptr) unsupported();
        target->geometry = geometry({source->mMeshes, source->mMeshes + source->mNumMeshes});
      }
      // A leaf may have a null child array; it is an error only when the count promises children.
      if (source->mNumChildren == 0) continue;
      if (source->mChildren == nullptr) unsupported();
      // Sized once before any child is queued, so the queued addresses stay valid.
      target->children.resize(source->mNumChildren);
      for (unsigned i = 0; i < source->mNumChildren; ++i) {
        if (source->mChildren[i] == nullptr) unsupported();
        pending.emplace_back(source->mChildren[i], &target->children[i]);
      }
    }
    return result;
  }

 private:
  std::shared_ptr<const Material> material(const aiMaterial& source) {
    auto made = std::make_shared<Material>();
    aiString name;
    if (assimpLibrary().materialString(&source, AI_MATKEY_NAME, &name) == aiReturn_SUCCESS) {
      made->name.assign(name.C_Str(), name.length);
    }
    made->lightingModel = lightingModel(source);
    // Each AI_MATKEY_COLOR macro expands to three arguments, the key, type and index that end the
    // parameter list of property().
    made->diffuse = property(source, aiTextureType_DIFFUSE, AI_MATKEY_COLOR_DIFFUSE);
    made->specular = property(source, aiTextureType_SPECULAR, AI_MATKEY_COLOR_SPECULAR);
    made->emission = property(source, aiTextureType_EMISSIVE, AI_MATKEY_COLOR_EMISSIVE);
    return made;
  }

  // The property's first texture when it names an image that can be had, else its colour.
  MaterialProperty property(const aiMaterial& source, aiTextureType type, const char* colorKey,
                            unsigned colorType, unsigned colorIndex) {
    MaterialProperty made;
    aiString path;
    unsigned channel = 0;
    // Assimp writes one mode each for u and v, hence two entries. The starting values, like
    // channel 0 above, stand when the material states none.
    aiTextureMapMode modes[2] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
    const AssimpFunctions& assimp = assimpLibrary();
    if (assimp.materialTexture(&source, type, 0, &path, nullptr, &channel, nullptr, nullptr, modes,
                               nullptr) == aiReturn_SUCCESS) {
      made.contents = texture(std::string_view(path.C_Str(), path.length));
      made.mappingChannel = channel;
      made.wrapS = wrapMode(modes[0]);
      made.wrapT = wrapMode(modes[1]);
    }
    aiColor4D color;
    // Empty contents mean there was no texture or its image could not be had. A diffuse map whose
    // file is missing therefore falls back to the diffuse colour instead of leaving the property
    // blank.
    if (std::holds_alternative<std::monostate>(made.contents) &&
        assimp.materialColor(&source, colorKey, colorType, colorIndex, &color) ==
            aiReturn_SUCCESS) {
      requireFinite({color.r, color.g, color.b, color.a});
      made.contents = Color{Color::Space::rgb, {color.r, color.g, color.b, color.a}};
    }
    return made;
  }

  // An embedded image file as its bytes (one object per embedded texture), else the URL of a file
  // that opens beneath the model's folder; nothing for a texel array, a refused or absolute path
  // and a missing file.
  Contents texture(std::string_view path) {
    if (const aiTexture* embedded = findEmbeddedTexture(scene_, path)) {
      // Assimp marks a compressed image file by a height of 0, and its width is then the size in
      // bytes. Any other height means raw texels, which are not converted.
      if (embedded->mHeight != 0 || embedded->pcData == nullptr) return {};
      auto& image = images_[embedded];
      if (!image) {
        // The size is checked before the copy is allocated. A second use of the same texture finds
        // the image in the map and skips both.
        if (embedded->mWidth > SceneFileLoader::maxEmbeddedTextureBytes) {
          GLTFPackageResources::throwResourceLimit();
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(embedded->pcData);
        image = std::make_shared<const Image>(
            Image{std::vector<std::uint8_t>(data, data + embedded->mWidth)});
      }
      return image;
    }
    try {
      const PathComponents components =
          GLTFPackageResources::pathComponents(SceneFileLoader::texturePathURI(path, "dae"));
      // Opening the file tests that it can be had; its bytes are not read here, and the result
      // carries just its URL.
      if (!package_.openFile(components, true)) return {};
      // With an empty folder path, the components textures and wood.png give ./textures/wood.png.
      std::filesystem::path file =
          package_.directoryPath().empty() ? std::filesystem::path(".") : package_.directoryPath();
      for (const std::string& component : components) file /= component;
      return fileURL(file);
    } catch (const Error&) {
      // A path that is refused costs the material its texture, not the import.
      return {};
    }
  }

  void spend(std::uint64_t& remaining, std::uint64_t amount) {
    // Comparing before subtracting keeps the unsigned counter from wrapping: with 10 left, an
    // amount of 10 leaves 0 and an amount of 12 throws.
    if (amount > remaining) GLTFPackageResources::throwResourceLimit();
    remaining -= amount;
  }

  // Every use is charged, a shared one too: the walk moves a copy of each use to world space.
  std::shared_ptr<const Geometry> geometry(std::vector<unsigned> meshIndices) {
    std::vector<const aiMesh*> meshes;
    std::uint64_t vertexCount = 0;
    // Each source needs one vector for every vertex of the joined meshes. Colours are therefore
    // kept only when all the meshes have them, and texture coordinates only for the sets that all
    // have.
    bool colors = true;
    unsigned texcoordSets = AI_MAX_NUMBER_OF_TEXTURECOORDS;
    for (const unsigned index : meshIndices) {
      if (index >= scene_.mNumMeshes || scene_.mMeshes[index] == nullptr) unsupported();
      const aiMesh& mesh = *scene_.mMeshes[index];
      if (mesh.mNumVertices > 0 && mesh.mVertices == nullptr) unsupported();
      spend(remainingVertices_, mesh.mNumVertices);
      spend(remainingFaces_, mesh.mNumFaces);
      vertexCount += mesh.mNumVertices;
      colors = colors && mesh.mColors[0] != nullptr;
      // Counts unbroken sets from 0, never beyond what the earlier meshes share: meshes with 3
      // sets and then 1 leave 1.
      unsigned sets = 0;
      while (sets < texcoordSets && mesh.mTextureCoords[sets] != nullptr) ++sets;
      texcoordSets = sets;
      meshes.push_back(&mesh);
    }
    // The lookup comes after the loop so that a repeated use is still charged. The key keeps the
    // order of the list, so meshes 0, 1 and 1, 0 make two geometries. The reference stays valid
    // while the geometry is built, as map entries do not move.
    auto& cached = geometries_[meshIndices];
    if (cached) return cached;

    auto made = std::make_shared<Geometry>();
    made->sources.push_back(source(
        Semantic::vertex, 3, vertexCount,
        [&](const aiMesh& m) {
          std::vector<float> values;
          values.reserve(static_cast<std::size_t>(m.mNumVertices) * 3);
          for (unsigned k = 0; k < m.mNumVertices; ++k) {
            const aiVector3D& p = m.mVertices[k];
            requireFinite({p.x, p.y, p.z});
            values.insert(values.end(), {p.x, p.y, p.z});
          }
          return values;
        },
        meshes));
    if (colors) {
      made->sources.push_back(source(
          Semantic::color, 4, vertexCount,
          [&](const aiMesh& m) {
            std::vector<float> values;
            values.reserve(static_cast<std::size_t>(m.mNumVertices) * 4);
            for (unsigned k = 0; k < m.mNumVertices; ++k) {
              const aiColor4D& c = m.mColors[0][k];
              requireFinite({c.r, c.g, c.b, c.a});
              values.insert(values.end(), {c.r, c.g, c.b, c.a});
            }
            return values;
          },
          meshes));
    }
    for (unsigned set = 0; set < texcoordSets; ++set) {
      // Images are read from the top row down: v counts downwards.
      made->sources.push_back(source(
          Semantic::texcoord, 2, vertexCount,
          [&](const aiMesh& m) {
            std::vector<float> values;
            values.reserve(static_cast<std::size_t>(m.mNumVertices) * 2);
            for (unsigned k = 0; k < m.mNumVertices; ++k) {
              const aiVector3D& t = m.mTextureCoords[set][k];
              requireFinite({t.x, t.y});
              // The third coordinate is dropped, and a v of 0.25 is stored as 0.75.
              values.insert(values.end(), {t.x, 1 - t.y});
            }
            return values;
          },
          meshes));
    }

    // The meshes must be taken in the same order as in the sources above. If the first has 4
    // vertices, index 0 of the second becomes 4.
    std::uint32_t base = 0;
    for (const aiMesh* mesh : meshes) {
      checkCancellation();
      appendElements(*made, *mesh, base);
      base += mesh->mNumVertices;
    }
    cached = std::move(made);
    return cached;
  }

  // A float source of `components` per vector over the meshes' vertices, one mesh after another.
  template <class Values>
  static GeometrySource source(Semantic semantic, std::int64_t components,
                               std::uint64_t vectorCount, Values values,
                               const std::vector<const aiMesh*>& meshes) {
    auto data = std::make_shared<std::vector<std::uint8_t>>();
    // `vectorCount` must be the sum of the meshes' vertex counts, since it sizes this buffer and
    // is also recorded as the length of the source.
    data->reserve(vectorCount * static_cast<std::uint64_t>(components) * sizeof(float));
    for (const aiMesh* mesh : meshes) {
      const std::vector<float> floats = values(*mesh);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(floats.data());
      data->insert(data->end(), bytes, bytes + floats.size() * sizeof(float));
    }
    GeometrySource made;
    made.semantic = semantic;
    made.vectorCount = static_cast<std::int64_t>(vectorCount);
    made.componentsPerVector = components;
    made.bytesPerComponent = sizeof(float);
    made.floatComponents = true;
    made.dataOffset = 0;
    // The vectors are packed without gaps, so three 4-byte floats give a stride of 12.
    made.dataStride = components * static_cast<std::int64_t>(sizeof(float));
    made.data = std::move(data);
    return made;
  }

  // The mesh's triangles, lines and points as one element each (where it has them), indices
  // moved on by `base`, each with the mesh's material.
  void appendElements(Geometry& geometry, const aiMesh& mesh, std::uint32_t base) {
    if (mesh.mNumFaces > 0 && mesh.mFaces == nullptr) unsupported();
    const std::pair<PrimitiveType, unsigned> kinds[] = {
        {PrimitiveType::triangles, 3}, {PrimitiveType::line, 2}, {PrimitiveType::point, 1}};
    const std::shared_ptr<const Material> material =
        mesh.mMaterialIndex < materials_.size() ? materials_[mesh.mMaterialIndex] : nullptr;
    // The faces are scanned once for each kind, so a mesh that mixes triangles and lines yields
    // separate elements. Faces with any other number of corners match no kind and are left out.
    for (const auto& [type, corners] : kinds) {
      GeometryElement element;
      element.primitiveType = type;
      element.bytesPerIndex = 4;
      for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != corners) continue;
        if (face.mIndices == nullptr) unsupported();
        for (unsigned c = 0; c < corners; ++c) {
          // Checked against this mesh before the base is added; afterwards a bad index could
          // silently name a vertex of the next mesh. With 4 vertices, index 5 is refused.
          if (face.mIndices[c] >= mesh.mNumVertices) unsupported();
          const std::uint32_t index = base + face.mIndices[c];
          const std::size_t at = element.data.size();
          element.data.resize(at + 4);
          for (int b = 0; b < 4; ++b) {
            // Shifting writes the lowest byte first on any host: index 300 becomes 44, 1, 0, 0.
            element.data[at + static_cast<std::size_t>(b)] =
                static_cast<std::uint8_t>(index >> (8 * b));
          }
        }
        ++element.primitiveCount;
      }
      if (element.primitiveCount == 0) continue;
      geometry.elements.push_back(std::move(element));
      // Elements and materials are parallel lists, so a material is pushed with each element, even
      // a null one.
      geometry.materials.push_back(material);
    }
  }

  const aiScene& scene_;
  const GLTFPackageResources::Package& package_;
  std::vector<std::shared_ptr<const Material>> materials_;
  // Keyed by the texture's address, which holds as long as the imported scene lives.
  std::map<const aiTexture*, std::shared_ptr<const Image>> images_;
  std::map<std::vector<unsigned>, std::shared_ptr<const Geometry>> geometries_;
  // These budgets cover the whole import, not one geometry, and are drawn down in geometry().
  std::uint64_t remainingVertices_ = SceneFileLoader::maxVertices;
  std::uint64_t remainingFaces_ = SceneFileLoader::maxFaces;
};

}  // namespace

PlatformScene::Scene sceneFromCollada(std::span<const std::uint8_t> bytes,
                                      const GLTFPackageResources::Package& package) {
  if (bytes.empty()) unsupported();
  const ImportedScene imported(bytes.data(), bytes.size(), postProcessing, "dae");
  if (imported.scene() == nullptr) unsupported();
  // The converter reads the imported scene until convert() returns. The result holds copies of
  // names, vertices and image bytes, so it can outlive that scene.
  return Converter(*imported.scene(), package).convert();
}

PlatformScene::Scene readColladaScene(const std::filesystem::path& url) {
  const GLTFPackageResources::Package package(url);
  std::vector<std::uint8_t> bytes;
  {
    // The inner block ends the file handle's life before the import begins; from there on the
    // bytes in memory are used.
    const FileHandle file = package.openModel();
    bytes = ConfinedFiles::readAll(file, SceneFileLoader::maxFileBytes,
                                   GLTFPackageResources::throwResourceLimit);
  }
  // The raw bytes are checked before Assimp parses them, and cancellation is tested once more
  // before that work starts.
  SceneFileLoader::checkSceneBytes("dae", bytes);
  checkCancellation();
  return sceneFromCollada(bytes, package);
}

}  // namespace Tessaria::ColladaScene
