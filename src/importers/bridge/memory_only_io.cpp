#include "importers/bridge/memory_only_io.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/shared_library.hpp"

namespace Assimp {

// Assimp's library calls this (through its own symbol table, so the program's definition takes
// its place: the program exports it, see CMakeLists.txt) when one of its checks fails; its own
// handler aborts. Throwing instead unwinds to the importer, which turns any exception of its
// readers into a failed read.
void aiAssertViolation(const char* failedExpression, const char* file, int line);
void aiAssertViolation(const char* failedExpression, const char* file, int line) {
  throw std::runtime_error(std::string("damaged scene: ") + failedExpression + " (" + file + ':' +
                           std::to_string(line) + ')');
}

}  // namespace Assimp

namespace Tessaria {

namespace {

// The name under which the bytes are read: Assimp's own name for a file in memory, with the
// hint's extension; every name it starts (a second file of the same scene) is the same bytes.
constexpr std::string_view memoryName = "$$$___magic___$$$";

struct MemoryFile {
  aiFile file{};
  const char* bytes = nullptr;
  std::size_t length = 0;
  std::size_t position = 0;
};

MemoryFile& memoryFile(aiFile* file) { return *reinterpret_cast<MemoryFile*>(file->UserData); }

// As fread: whole items only.
std::size_t readFile(aiFile* file, char* buffer, std::size_t size, std::size_t count) {
  MemoryFile& memory = memoryFile(file);
  if (size == 0 || count == 0) return 0;
  const std::size_t items = std::min(count, (memory.length - memory.position) / size);
  if (items > 0) std::memcpy(buffer, memory.bytes + memory.position, items * size);
  memory.position += items * size;
  return items;
}

std::size_t writeFile(aiFile*, const char*, std::size_t, std::size_t) { return 0; }
std::size_t tellFile(aiFile* file) { return memoryFile(file).position; }
std::size_t fileSize(aiFile* file) { return memoryFile(file).length; }
void flushFile(aiFile*) {}

aiReturn seekFile(aiFile* file, std::size_t offset, aiOrigin origin) {
  MemoryFile& memory = memoryFile(file);
  switch (origin) {
    case aiOrigin_SET:
      if (offset > memory.length) return aiReturn_FAILURE;
      memory.position = offset;
      return aiReturn_SUCCESS;
    case aiOrigin_CUR:
      if (offset > memory.length - memory.position) return aiReturn_FAILURE;
      memory.position += offset;
      return aiReturn_SUCCESS;
    case aiOrigin_END:
      if (offset > memory.length) return aiReturn_FAILURE;
      memory.position = memory.length - offset;
      return aiReturn_SUCCESS;
    default:
      return aiReturn_FAILURE;
  }
}

struct MemoryBytes {
  const char* bytes;
  std::size_t length;
};

aiFile* openFile(aiFileIO* system, const char* name, const char*) {
  if (name == nullptr || !std::string_view(name).starts_with(memoryName)) return nullptr;
  const auto& source = *reinterpret_cast<const MemoryBytes*>(system->UserData);
  auto* memory = new MemoryFile;
  memory->bytes = source.bytes;
  memory->length = source.length;
  memory->file.ReadProc = readFile;
  memory->file.WriteProc = writeFile;
  memory->file.TellProc = tellFile;
  memory->file.FileSizeProc = fileSize;
  memory->file.SeekProc = seekFile;
  memory->file.FlushProc = flushFile;
  memory->file.UserData = reinterpret_cast<aiUserData>(memory);
  return &memory->file;
}

void closeFile(aiFileIO*, aiFile* file) {
  if (file != nullptr) delete &memoryFile(file);
}

}  // namespace

const AssimpFunctions& assimpLibrary() {
  return loadedOnce<AssimpFunctions>(
      "libassimp.so.5", [](SharedLibrary& library, AssimpFunctions& table) {
        library.bind(table.importFile, "aiImportFileEx");
        library.bind(table.releaseImport, "aiReleaseImport");
        library.bind(table.materialColor, "aiGetMaterialColor");
        library.bind(table.materialString, "aiGetMaterialString");
        library.bind(table.materialIntegers, "aiGetMaterialIntegerArray");
        library.bind(table.materialTexture, "aiGetMaterialTexture");
      });
}

ImportedScene::ImportedScene(const void* bytes, std::size_t length, unsigned postProcessing,
                             const char* hint) {
  const AssimpFunctions& assimp = assimpLibrary();
  if (!assimp.failure.empty() || bytes == nullptr || length == 0 || hint == nullptr) return;
  MemoryBytes source{static_cast<const char*>(bytes), length};
  aiFileIO system{openFile, closeFile, reinterpret_cast<aiUserData>(&source)};
  const std::string name = std::string(memoryName) + '.' + hint;
  // One import at a time: a failed import of Assimp's C interface writes its error into one
  // string of the library's, which two failing at once would write together.
  static std::mutex importing;
  const std::lock_guard lock(importing);
  try {
    scene_ = assimp.importFile(name.c_str(), postProcessing, &system);
  } catch (const std::exception&) {
    // Assimp reports what it cannot read by returning no scene; anything it throws is the same.
    scene_ = nullptr;
  }
}

ImportedScene::~ImportedScene() {
  if (scene_ != nullptr) assimpLibrary().releaseImport(scene_);
}

}  // namespace Tessaria
