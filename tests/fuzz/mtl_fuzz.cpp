// MTL material libraries, read from a file in an otherwise empty model folder: every material
// the text defines, each with colours and texture references taken from its own statements.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "importers/mesh/obj_materials.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  using namespace Tessaria::OBJLoader;
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mtl-fuzz-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  static const ModelRoot root(folder);
  const std::filesystem::path file = folder / "library.mtl";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    const MaterialTable table = parseMTL(file, root);
    // "newmtl " and a name take eight bytes at least.
    Fuzz::require(table.size() <= size / 8 + 1, "no material the text does not define");
    // Text that is not UTF-8 is decoded first, which at most triples it: a half-width katakana
    // of Shift JIS takes one byte and three in UTF-8 (ISO Latin 1 at most doubles it).
    for (const auto& [name, material] : table) {
      Fuzz::require(name.size() <= 3 * size, "a name is part of the text");
      Fuzz::require(!material.diffuseTexturePath || material.diffuseTexturePath->size() <= 3 * size,
                    "a texture reference is part of the text");
    }
  } catch (const Error&) {
  }
  return 0;
}
