// The I/O system that Assimp gets for imports from memory: it finds and opens no file at all, so
// a scene that names other files (textures, linked libraries) is read without them. The imported
// bytes themselves reach Assimp through its own memory wrapper around this system.
#pragma once

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

namespace tessaria {

class MemoryOnlyIO final : public Assimp::IOSystem {
 public:
  bool Exists(const char*) const override { return false; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char*, const char*) override { return nullptr; }
  void Close(Assimp::IOStream*) override {}
};

}  // namespace tessaria
