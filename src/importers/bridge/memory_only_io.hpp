// Assimp, loaded when a scene is first imported through it (the program's start does not load
// it): the functions of its C interface that the readers call, and a scene imported from memory.
// The file system Assimp gets serves the imported bytes under the one name it is asked to read
// and finds and opens no other file, so a scene that names other files (textures, linked
// libraries) is read without them.
#pragma once

#include <assimp/cfileio.h>
#include <assimp/cimport.h>
#include <assimp/material.h>

#include <cstddef>
#include <string>

struct aiScene;

namespace Tessaria {

// The calls of Assimp's C interface in use. A material's properties are read through these, never
// through aiMaterial's own members, which call the linked library.
struct AssimpFunctions {
  decltype(&aiImportFileEx) importFile = nullptr;
  decltype(&aiReleaseImport) releaseImport = nullptr;
  decltype(&aiGetMaterialColor) materialColor = nullptr;
  decltype(&aiGetMaterialString) materialString = nullptr;
  decltype(&aiGetMaterialIntegerArray) materialIntegers = nullptr;
  decltype(&aiGetMaterialTexture) materialTexture = nullptr;
  // Empty when the library and every function above were found.
  std::string failure;
};

// The library, opened at the first call from any thread.
const AssimpFunctions& assimpLibrary();

// The scene Assimp reads from the bytes (hint: the file's extension), released with this object.
// Debian's Assimp checks its own invariants and would stop the whole process on a damaged file
// that breaks one (a primitive count its index list does not hold, ...); such a file is refused
// here like any other it cannot read.
class ImportedScene {
 public:
  ImportedScene(const void* bytes, std::size_t length, unsigned postProcessing, const char* hint);
  ~ImportedScene();
  ImportedScene(const ImportedScene&) = delete;
  ImportedScene& operator=(const ImportedScene&) = delete;

  // Null for bytes Assimp cannot read, and when the library cannot be loaded.
  const aiScene* scene() const noexcept { return scene_; }

 private:
  const aiScene* scene_ = nullptr;
};

}  // namespace Tessaria
