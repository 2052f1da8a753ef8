// Imports from memory through Assimp. The I/O system it gets finds and opens no file at all, so a
// scene that names other files (textures, linked libraries) is read without them; the imported
// bytes themselves reach Assimp through its own memory wrapper around this system.
#pragma once

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <cstddef>

struct aiScene;
namespace Assimp {
class Importer;
}

namespace Tessaria {

class MemoryOnlyIO final : public Assimp::IOSystem {
 public:
  bool Exists(const char*) const override { return false; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char*, const char*) override { return nullptr; }
  void Close(Assimp::IOStream*) override {}
};

// The scene Assimp reads from the bytes (hint: the file's extension), or null for bytes it cannot
// read. Debian's Assimp checks its own invariants and would stop the whole process on a damaged
// file that breaks one (a primitive count its index list does not hold, ...); such a file is
// refused here like any other it cannot read.
const aiScene* importFromMemory(Assimp::Importer& importer, const void* bytes, std::size_t length,
                                unsigned postProcessing, const char* hint);

}  // namespace Tessaria
