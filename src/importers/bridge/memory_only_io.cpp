#include "importers/bridge/memory_only_io.hpp"

#include <assimp/Importer.hpp>
#include <stdexcept>
#include <string>

namespace Assimp {

// Assimp's library calls this (through its own symbol table, so the program's definition takes
// its place) when one of its checks fails; its own handler aborts. Throwing instead unwinds to
// the importer, which turns any exception of its readers into a failed read.
void aiAssertViolation(const char* failedExpression, const char* file, int line);
void aiAssertViolation(const char* failedExpression, const char* file, int line) {
  throw std::runtime_error(std::string("damaged scene: ") + failedExpression + " (" + file + ':' +
                           std::to_string(line) + ')');
}

}  // namespace Assimp

namespace Tessaria {

const aiScene* importFromMemory(Assimp::Importer& importer, const void* bytes, std::size_t length,
                                unsigned postProcessing, const char* hint) {
  importer.SetIOHandler(new MemoryOnlyIO);
  try {
    return importer.ReadFileFromMemory(bytes, length, postProcessing, hint);
  } catch (const std::exception&) {
    // Assimp reports what it cannot read by returning no scene; anything it throws is the same.
    return nullptr;
  }
}

}  // namespace Tessaria
