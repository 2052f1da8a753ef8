// One USD layer as its readers hand it on: the layer's own metadata and its tree of prim records
// with their attributes and relationships, as written in the file and not yet composed. The text
// reader (usda) and the binary crate reader (usdc) both produce it; the stage reader composes
// layers (sublayers, references, overs) and turns the result into a platform scene.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/error.hpp"

namespace Tessaria::USD {

// A layer that is not well-formed USD of the supported subset: shown as "usd.error.malformedLayer".
// The detail (English, for the log) never quotes the file's own text.
class MalformedLayer : public Error {
 public:
  explicit MalformedLayer(std::string detail)
      : Error("usd.error.malformedLayer"), detail_(std::move(detail)) {}
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string detail_;
};

// The budgets of one layer read; a reader throws GLTFPackageResources::ResourceLimit when one is
// passed.
struct LayerLimits {
  // Bytes of one layer file (text or crate).
  std::int64_t maxLayerBytes = 268'435'456;
  // Nesting of prims (the root prims are at depth 1) and of values (dictionaries, tuples).
  std::int64_t maxDepth = 128;
  // Prim, attribute and relationship records together.
  std::int64_t maxRecords = 1'000'000;
  // Elements of one array value (a float3[] of n entries counts n).
  std::int64_t maxArrayElements = 64'000'000;
  // Elements of all array values of the layer together.
  std::int64_t maxTotalArrayElements = 256'000'000;
  // Bytes that the LZ4-compressed parts of a crate file inflate to, the text of the tokens,
  // strings and paths the crate reader copies into the layer, and the prim paths the text reader
  // copies into relative paths, all together.
  std::int64_t maxDecompressedBytes = 1'073'741'824;
};

enum class Specifier : std::uint8_t { def, over, classSpec };

struct Token {
  std::string text;

  bool operator==(const Token&) const = default;
};

// An asset path as written between "@" signs, not yet resolved.
struct AssetPath {
  std::string path;

  bool operator==(const AssetPath&) const = default;
};

// A value. Scalars of every number type become std::int64_t (bool, integers) or double (half,
// float, double); tuples (float3, color3f, quatf, matrix4d, ...) and arrays of numbers become one
// flat list of doubles in the order written (a quaternion is real part first: w, x, y, z; a
// matrix row by row, as USD writes it); integer arrays stay integers. The attribute's type name
// tells which was written. std::monostate is "None" (a blocked value) or a value of a type the
// readers skip (dictionaries and the like).
using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string, Token,
                           AssetPath, std::vector<double>, std::vector<std::int64_t>,
                           std::vector<std::string>, std::vector<Token>, std::vector<AssetPath>>;

struct Attribute {
  // The full property name: "points", "primvars:st", "xformOp:rotateXYZ", "inputs:file".
  std::string name;
  // As written, with "[]" for arrays: "point3f[]", "texCoord2f[]", "token", "asset", "matrix4d".
  std::string typeName;
  // Declared "uniform".
  bool uniform = false;
  // The default value; when the file gives only time samples, the sample of the earliest time.
  std::optional<Value> value;
  // Connection targets as absolute paths ("/Mat/Tex.outputs:rgb").
  std::vector<std::string> connections;
  // The metadata the stage reads: "interpolation" (empty when not given) and "elementSize".
  std::string interpolation;
  std::int64_t elementSize = 1;
};

struct Relationship {
  // "material:binding", "material:binding:preview", ...
  std::string name;
  // Target paths as absolute paths, in order (list-op items prepended, then explicit or added,
  // then appended; deleted items removed).
  std::vector<std::string> targets;
};

// A reference or payload arc: an asset path (empty for this layer) and a prim path (empty for
// the target layer's default prim).
struct Reference {
  std::string assetPath;
  std::string primPath;

  bool operator==(const Reference&) const = default;
};

// The edits of one list-valued field (references, payloads, relationship targets, connections)
// as one layer holds them.
template <class T>
struct ListEdits {
  std::vector<T> explicitItems, added, prepended, appended, deleted;

  // Strongest first: prepended items, then explicit and added ones, then appended ones; deleted
  // and repeated items are left out. Explicit items alone are taken as they are.
  std::vector<T> take();
};
extern template struct ListEdits<std::string>;
extern template struct ListEdits<Reference>;

struct Prim {
  Specifier specifier = Specifier::def;
  std::string name;
  // "Xform", "Mesh", "Material", "Shader", "GeomSubset", "Scope", ... or empty.
  std::string typeName;
  std::vector<Attribute> attributes;
  std::vector<Relationship> relationships;
  // References and payloads in strength order, strongest first.
  std::vector<Reference> references;
  // The "active" metadata when given.
  std::optional<bool> active;
  // The variant chosen for each variant set ("variants" metadata), and the prims each variant
  // adds, by set and variant name.
  std::vector<std::pair<std::string, std::string>> variantSelections;
  struct Variant {
    std::string set;
    std::string name;
    std::vector<Prim> children;
    std::vector<Attribute> attributes;
    std::vector<Relationship> relationships;
    // The references and payloads a variant adds to its prim, strongest first.
    std::vector<Reference> references{};
  };
  std::vector<Variant> variants;
  std::vector<Prim> children;

  const Attribute* attribute(std::string_view attributeName) const noexcept;
  const Relationship* relationship(std::string_view relationshipName) const noexcept;
};

struct Layer {
  // Asset paths of the sublayers, strongest first.
  std::vector<std::string> subLayers;
  std::string defaultPrim;
  // "Y" or "Z" when given.
  std::string upAxis;
  std::optional<double> metersPerUnit;
  std::vector<Prim> rootPrims;
};

}  // namespace Tessaria::USD
