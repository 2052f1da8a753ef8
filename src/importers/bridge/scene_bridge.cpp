/*
 * Turns a scene file in memory into a handle and copies its contents out as plain records. Opening
 * takes one of two paths, the Alembic reader or an Assimp import with post-processing, and both
 * end in the same list of mesh pointers, which the mesh accessors use without knowing the source.
 * Material functions need the Assimp scene and give defaults or an empty name without one.
 * Functions that import or query the library catch every exception, so a failure becomes null, a
 * default or an empty name.
 */
#include "importers/bridge/scene_bridge.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "importers/bridge/alembic_scene.hpp"
#include "importers/bridge/embedded_textures.hpp"
#include "importers/bridge/memory_only_io.hpp"

// Owns whatever the handed-out pointers refer to. Only one source is filled, `imported` or
// `ownedMeshes`.
struct SceneBridgeHandle {
  // The scene Assimp imported, with its meshes and materials; none for an Alembic archive.
  std::optional<Tessaria::ImportedScene> imported;
  // Points into `imported`. Null marks an Alembic archive, which is how the material functions
  // recognise that there are no materials.
  const aiScene* scene = nullptr;
  // The meshes the bridge built itself (Alembic archives), without materials.
  std::vector<std::unique_ptr<aiMesh>> ownedMeshes;
  // Borrowed pointers in the order of mesh indices, whichever source they come from. An entry
  // copied from an Assimp scene may be null.
  std::vector<const aiMesh*> meshes;
};

namespace {

// triangulate | pre-transform vertices | sort by primitive type (0x8108), after the check of the
// imported data structure: Assimp's importers can hand damaged files on as scenes whose faces
// name vertices they do not have, which the later steps would read past.
constexpr unsigned postProcessing = aiProcess_ValidateDataStructure | aiProcess_Triangulate |
                                    aiProcess_PreTransformVertices | aiProcess_SortByPType;
// Stops the build if the named flags ever stop matching the documented value.
static_assert(postProcessing == (0x8108 | aiProcess_ValidateDataStructure));

// A SceneBridgeMesh is only a name for callers: the pointer is really an aiMesh, cast one way in
// sceneBridgeMesh and back here.
const aiMesh* meshOf(const SceneBridgeMesh* mesh) noexcept {
  return reinterpret_cast<const aiMesh*>(mesh);
}

}  // namespace

extern "C" {

SceneBridgeHandle* sceneBridgeOpen(const void* bytes, uint64_t length, const char* hint) {
  try {
    if (bytes == nullptr || length == 0 || hint == nullptr) return nullptr;
    // Matters where size_t is narrower than 64 bits: the casts below would otherwise cut the
    // length and import only part of the buffer.
    if (length > SIZE_MAX) return nullptr;
    auto handle = std::make_unique<SceneBridgeHandle>();
    // The comparison is exact, so "ABC" would go to Assimp instead.
    if (std::strcmp(hint, "abc") == 0) {
      handle->ownedMeshes = Tessaria::readAlembicArchive(bytes, static_cast<std::size_t>(length));
      if (handle->ownedMeshes.empty()) return nullptr;
      for (const auto& mesh : handle->ownedMeshes) handle->meshes.push_back(mesh.get());
      return handle.release();
    }
    // The import is constructed inside the handle, so the scene lives as long as the handle does.
    // On the early return below, unique_ptr destroys both.
    const aiScene* scene =
        handle->imported.emplace(bytes, static_cast<std::size_t>(length), postProcessing, hint)
            .scene();
    if (scene == nullptr || scene->mMeshes == nullptr || scene->mNumMeshes == 0) return nullptr;
    handle->scene = scene;
    // Copies the pointers, not the meshes.
    handle->meshes.assign(scene->mMeshes, scene->mMeshes + scene->mNumMeshes);
    return handle.release();
  } catch (...) {
    return nullptr;
  }
}

void sceneBridgeRelease(SceneBridgeHandle* handle) {
  try {
    delete handle;
  } catch (...) {
  }
}

uint32_t sceneBridgeMeshCount(const SceneBridgeHandle* handle) {
  return static_cast<uint32_t>(handle->meshes.size());
}

const SceneBridgeMesh* sceneBridgeMesh(const SceneBridgeHandle* handle, uint32_t index) {
  return reinterpret_cast<const SceneBridgeMesh*>(handle->meshes[index]);
}

uint32_t sceneBridgeVertexCount(const SceneBridgeMesh* mesh) { return meshOf(mesh)->mNumVertices; }

uint32_t sceneBridgeFaceCount(const SceneBridgeMesh* mesh) { return meshOf(mesh)->mNumFaces; }

uint32_t sceneBridgeMaterialIndex(const SceneBridgeMesh* mesh) {
  return meshOf(mesh)->mMaterialIndex;
}

int32_t sceneBridgeHasTexCoords(const SceneBridgeMesh* mesh) {
  const aiMesh* m = meshOf(mesh);
  return m->mTextureCoords[0] != nullptr && m->mNumVertices > 0 ? 1 : 0;
}

int32_t sceneBridgeHasColors(const SceneBridgeMesh* mesh) {
  const aiMesh* m = meshOf(mesh);
  return m->mColors[0] != nullptr && m->mNumVertices > 0 ? 1 : 0;
}

SceneBridgeVertex sceneBridgeVertex(const SceneBridgeMesh* mesh, uint32_t index) {
  const aiMesh* m = meshOf(mesh);
  const aiVector3D& p = m->mVertices[index];
  // Starts from the defaults for a missing set, so the two blocks below only overwrite what the
  // mesh has.
  SceneBridgeVertex vertex{p.x, p.y, p.z, 0, 0, 0, 1, 1, 1, 1};
  if (sceneBridgeHasTexCoords(mesh) != 0) {
    const aiVector3D& t = m->mTextureCoords[0][index];
    vertex.u = t.x;
    vertex.v = t.y;
    vertex.w = t.z;
  }
  if (sceneBridgeHasColors(mesh) != 0) {
    const aiColor4D& c = m->mColors[0][index];
    vertex.r = c.r;
    vertex.g = c.g;
    vertex.b = c.b;
    vertex.a = c.a;
  }
  return vertex;
}

int32_t sceneBridgeFace(const SceneBridgeMesh* mesh, uint32_t index, uint32_t corners[3]) {
  const aiFace& face = meshOf(mesh)->mFaces[index];
  // Triangulation leaves points and lines with one or two indices, and Alembic meshes do not pass
  // through the post-processing here, so the corner count has to be checked for each face.
  if (face.mNumIndices != 3 || face.mIndices == nullptr) return 0;
  corners[0] = face.mIndices[0];
  corners[1] = face.mIndices[1];
  corners[2] = face.mIndices[2];
  return 1;
}

SceneBridgeMaterial sceneBridgeMaterial(const SceneBridgeHandle* handle, uint32_t index) {
  SceneBridgeMaterial material;
  // Zeroing also gives an empty path, a null texture pointer and the terminator that the path copy
  // below relies on.
  std::memset(&material, 0, sizeof material);
  material.r = material.g = material.b = material.a = 1;
  try {
    if (handle->scene == nullptr) return material;
    const aiScene& scene = *handle->scene;
    if (index >= scene.mNumMaterials || scene.mMaterials[index] == nullptr) return material;
    const aiMaterial* source = scene.mMaterials[index];
    const Tessaria::AssimpFunctions& assimp = Tessaria::assimpLibrary();
    aiColor4D diffuse;
    // The default white stays when the material has no diffuse colour. Whatever is filled in
    // before a later step fails or throws is still returned.
    if (assimp.materialColor(source, AI_MATKEY_COLOR_DIFFUSE, &diffuse) == aiReturn_SUCCESS) {
      material.r = diffuse.r;
      material.g = diffuse.g;
      material.b = diffuse.b;
      material.a = diffuse.a;
    }
    aiString path;
    if (assimp.materialTexture(source, aiTextureType_DIFFUSE, 0, &path, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr) != aiReturn_SUCCESS) {
      return material;
    }
    const std::string_view text(path.C_Str(), std::strlen(path.C_Str()));
    // Leaves the last of the 1024 bytes at zero: a path of 2000 bytes is cut to 1023.
    const std::size_t copied = std::min<std::size_t>(text.size(), sizeof material.path - 1);
    std::memcpy(material.path, text.data(), copied);
    // Searches with the full path, so cutting the copy does not affect the lookup. The data
    // pointer is borrowed from the scene and ends with the handle.
    if (const aiTexture* texture = Tessaria::findEmbeddedTexture(scene, text)) {
      material.textureData = texture->pcData;
      material.textureWidth = texture->mWidth;
      material.textureHeight = texture->mHeight;
    }
  } catch (...) {
  }
  return material;
}

uint32_t sceneBridgeMaterialName(const SceneBridgeHandle* handle, uint32_t index, char* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  // Written before anything can fail, so each return below leaves a valid empty string.
  out[0] = '\0';
  try {
    if (handle->scene == nullptr) return 0;
    const aiScene& scene = *handle->scene;
    if (index >= scene.mNumMaterials || scene.mMaterials[index] == nullptr) return 0;
    aiString name;
    if (Tessaria::assimpLibrary().materialString(scene.mMaterials[index], AI_MATKEY_NAME, &name) !=
        aiReturn_SUCCESS) {
      return 0;
    }
    // The capacity is at least 1 here, so the subtraction cannot wrap. The name "paint" with a
    // capacity of 4 gives "pai" and returns 3, the length written and not the full one.
    const std::size_t copied = std::min<std::size_t>(std::strlen(name.C_Str()), capacity - 1);
    std::memcpy(out, name.C_Str(), copied);
    out[copied] = '\0';
    return static_cast<uint32_t>(copied);
  } catch (...) {
    out[0] = '\0';
    return 0;
  }
}

}  // extern "C"
