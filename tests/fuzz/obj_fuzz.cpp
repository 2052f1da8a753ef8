// OBJ text: parsed into a model whose every face corner indexes the elements read before it, and
// each face cut into triangles whose corners name vertices; material library statements
// name no file (the model's folder is empty), and texture statements give a reference or none.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "importers/mesh/obj_materials.hpp"
#include "importers/mesh/obj_parser.hpp"
#include "importers/mesh/obj_text.hpp"
#include "importers/mesh/polygon_triangulation.hpp"

// Decodes the input once, parses the whole text into a model, then walks the same text line by
// line for texture statements. The corners of a face are checked before the face reaches the
// triangulator, whose output is checked in turn. An Error from any step ends the run as a refusal,
// so the second walk happens only after parsing and triangulation have succeeded. The folder and
// its root are shared by all inputs of the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  using namespace Tessaria::OBJLoader;
  static const std::filesystem::path folder = [] {
    // mkdtemp writes the final name over the X's in place, so the pattern must be a mutable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "obj-fuzz-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  static const ModelRoot root(folder);
  try {
    const std::string text =
        decodeText(std::string_view(reinterpret_cast<const char*>(data), size));
    const OBJRawModel model = parseStatements(text, folder, root);
    Fuzz::require(model.vertexColors.size() == model.vertices.size(), "one colour slot per vertex");
    Fuzz::require(model.warnings.size() <= maxDiagnostics, "warnings stay bounded");
    Triangulator triangulator;
    std::vector<Triangle> triangles;
    for (const OBJFace& face : model.faces) {
      Fuzz::require(face.cornerCount >= 3, "a face has three corners");
      for (const OBJFaceVertex& corner : model.cornersOf(face)) {
        Fuzz::require(corner.vertexIndex >= 0 &&
                          static_cast<std::size_t>(corner.vertexIndex) < model.vertices.size(),
                      "a corner names a vertex");
        // A negative index means no texture coordinate, so the size is cast to signed: with no
        // coordinates, -1 < 0 passes and 0 < 0 fails.
        Fuzz::require(corner.texcoordIndex < static_cast<std::int64_t>(model.texcoords.size()),
                      "a texture index is in range or absent");
      }
      triangles.clear();
      triangulator.triangulate(model.cornersOf(face), model.vertices, triangles);
      for (const Triangle& t : triangles) {
        for (const OBJFaceVertex& corner : t) {
          // The cast also catches negative indices: -1 becomes the largest size_t.
          Fuzz::require(static_cast<std::size_t>(corner.vertexIndex) < model.vertices.size(),
                        "a triangle's corners name vertices");
        }
      }
    }
    LogicalLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
      const std::string_view statement = statementText(line);
      // The prefix also matches longer words such as "map_Kdx".
      if (statement.starts_with("map_Kd")) {
        const std::optional<std::string> path = textureMapPath(statement, "map_Kd");
        // Both lengths count decoded bytes, so growth in decoding needs no allowance.
        Fuzz::require(!path || path->size() <= statement.size(), "a reference is part of its line");
      }
    }
  } catch (const Error&) {
  }
  return 0;
}
