// The records of a parsed OBJ file and its material libraries, shared by the statement parser, the
// MTL parser, the texture choice, the triangulation and the assembly of primitives.
//
// A parsed model keeps its face corners in one flat list and its grouping states (material, object,
// groups, smoothing, merging) as a list of changes that each face names (OBJRawModel::cornersOf,
// materialName, stateOf); corner indices are 32-bit with -1 for an absent texture coordinate or
// normal (the reader takes at most 128 MiB of text). Warnings and unknown keywords are kept up to
// 4,096 each; a library is parsed once however often it is named, and more than 256 distinct
// libraries or a library over 32 MiB is a ResourceLimit. White space is ASCII white space.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "core/import_types.hpp"
#include "platform/error.hpp"

namespace Tessaria::OBJLoader {

// The material of faces before any "usemtl", and of a "usemtl" without a name.
inline constexpr std::string_view defaultMaterialName = "__default__";

// One corner of a face: 0-based indices, checked against the element counts read before the face.
// An absent texture coordinate or normal is -1. The reader takes at most 128 MiB of text, so every
// index fits 32 bits.
struct OBJFaceVertex {
  std::int32_t vertexIndex = 0;
  std::int32_t texcoordIndex = -1;
  std::int32_t normalIndex = -1;

  bool hasTexcoord() const noexcept { return texcoordIndex >= 0; }
  bool hasNormal() const noexcept { return normalIndex >= 0; }
  bool operator==(const OBJFaceVertex&) const = default;
};

// The grouping state that was current when a face was read. A model keeps one entry per change of
// state, and every face names its entry, so faces do not copy names.
struct OBJFaceState {
  std::string materialName{defaultMaterialName};
  std::optional<std::string> objectName;
  std::vector<std::string> groupNames;
  std::optional<std::string> smoothingGroup;
  std::optional<std::string> mergingGroup;

  bool operator==(const OBJFaceState&) const = default;
};

// One accepted face statement: its corners are corners[firstCorner, firstCorner + cornerCount) of
// the model, at least three.
struct OBJFace {
  std::uint64_t firstCorner = 0;
  std::uint32_t cornerCount = 0;
  // Index into OBJRawModel::states.
  std::uint32_t state = 0;
  // The 1-based number of the logical line that held the statement.
  std::int64_t sourceLine = 0;

  bool operator==(const OBJFace&) const = default;
};

// One "newmtl" block of a material library.
struct OBJMaterial {
  // "Kd", with the alpha of "d" (1 without one).
  std::optional<ColorRGBA> diffuseColor;
  // The file reference of "map_Kd" after its options, unresolved.
  std::optional<std::string> diffuseTexturePath;
  // The folder of the library that gave the texture reference.
  std::optional<std::filesystem::path> textureBaseDirectory;
  std::optional<Vec3f> ambientColor;
  std::optional<Vec3f> specularColor;
  std::optional<float> opacity;
  std::optional<float> opticalDensity;
  std::optional<float> specularExponent;
  std::optional<std::int64_t> illumModel;
  std::vector<std::string> unknownKeywords;

  bool operator==(const OBJMaterial&) const = default;
};

using MaterialTable = std::map<std::string, OBJMaterial, std::less<>>;

// Everything one OBJ file states.
struct OBJRawModel {
  std::vector<Vec3f> vertices;
  // One entry per vertex.
  std::vector<std::optional<ColorRGBA>> vertexColors;
  std::vector<Vec2f> texcoords;
  // Unit length.
  std::vector<Vec3f> normals;
  std::vector<Vec3f> parameterVertices;
  std::vector<OBJFace> faces;
  // The corners of all faces, face after face.
  std::vector<OBJFaceVertex> corners;
  // The grouping states the faces name; the first is the state at the start of the file.
  std::vector<OBJFaceState> states;
  MaterialTable materials;
  std::vector<std::string> materialLibraries;
  std::vector<std::string> warnings;
  std::vector<std::string> unknownKeywords;
  std::set<std::string> unsupportedFeatureFlags;
  bool hasPoints = false;
  bool hasLines = false;
  bool hasFreeformGeometry = false;

  std::span<const OBJFaceVertex> cornersOf(const OBJFace& face) const noexcept {
    return std::span<const OBJFaceVertex>(corners).subspan(face.firstCorner, face.cornerCount);
  }
  const std::string& materialName(const OBJFace& face) const noexcept {
    return states[face.state].materialName;
  }
  const OBJFaceState& stateOf(const OBJFace& face) const noexcept { return states[face.state]; }
  // The material every state names, when they all name one; none when they name several.
  const std::string* soleMaterialName() const noexcept {
    if (states.empty()) return nullptr;
    for (const OBJFaceState& state : states) {
      if (state.materialName != states.front().materialName) return nullptr;
    }
    return &states.front().materialName;
  }

  bool operator==(const OBJRawModel&) const = default;
};

// The pixel evidence that an image shows grey or metal surfaces (armor) or skin (body).
struct TextureSemanticScore {
  float armor = 0;
  float body = 0;

  bool operator==(const TextureSemanticScore&) const = default;
};

// A triangle as three corners of a face.
using Triangle = std::array<OBJFaceVertex, 3>;

// The reader's own failures; the texts are "obj.noGeometryFound" and "obj.noTrianglesFound".
class OBJLoaderError : public Error {
 public:
  enum class Case : std::uint8_t { noGeometryFound, noTrianglesFound };

  explicit OBJLoaderError(Case errorCase)
      : Error(errorCase == Case::noGeometryFound ? "obj.noGeometryFound" : "obj.noTrianglesFound"),
        case_(errorCase) {}

  Case errorCase() const noexcept { return case_; }
  bool operator==(const OBJLoaderError& other) const noexcept { return case_ == other.case_; }

 private:
  Case case_;
};

}  // namespace Tessaria::OBJLoader
