// USD text layers: read or refused with the program's error; every prim of the layer and of its
// variants has an identifier for its name, every target, connection and referenced prim path is
// absolute, and the tuples of point, normal and texture coordinate arrays are whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_check.hpp"
#include "importers/usd/usda_reader.hpp"
#include "importers/usd/usda_scanner.hpp"
#include "platform/error.hpp"

namespace {

using namespace Tessaria::USD;

// The empty test comes first because front() on an empty string is undefined; an empty path
// therefore counts as not absolute.
bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

void checkProperties(const std::vector<Attribute>& attributes,
                     const std::vector<Relationship>& relationships) {
  for (const Attribute& a : attributes) {
    for (const std::string& c : a.connections) {
      Tessaria::Fuzz::require(isAbsolute(c), "connections are absolute paths");
    }
    Tessaria::Fuzz::require(a.elementSize >= 1, "an element size is at least 1");
    // Null both for an attribute without a value and for one holding another type, so only arrays
    // of doubles go on to the tuple check.
    const auto* numbers = a.value ? std::get_if<std::vector<double>>(&*a.value) : nullptr;
    if (!numbers) continue;
    // Matched by prefix, so the precision and array suffixes do not matter: five numbers in a
    // "texCoord2f[]" leave 5 % 2 = 1 and fail, six pass. Other types get 1, which any length
    // satisfies, as does an empty array.
    const std::size_t components =
        a.typeName.starts_with("texCoord2")                                     ? 2
        : a.typeName.starts_with("point3") || a.typeName.starts_with("normal3") ? 3
                                                                                : 1;
    Tessaria::Fuzz::require(numbers->size() % components == 0, "tuples of an array are whole");
  }
  for (const Relationship& r : relationships) {
    for (const std::string& t : r.targets) {
      Tessaria::Fuzz::require(isAbsolute(t), "targets are absolute paths");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const Layer layer =
        readUSDA(std::string_view(reinterpret_cast<const char*>(data), size), LayerLimits{});
    // An explicit stack instead of recursion, so deeply nested prims cannot exhaust the call stack
    // here. The pointers stay valid because the layer is const and outlives the walk.
    std::vector<const Prim*> open;
    for (const Prim& prim : layer.rootPrims) open.push_back(&prim);
    while (!open.empty()) {
      // Refers to the prim inside the layer, not to the stack's slot, so it survives the pop and
      // the pushes below.
      const Prim& prim = *open.back();
      open.pop_back();
      Tessaria::Fuzz::require(Tessaria::USD::USDA::isIdentifier(prim.name),
                              "a prim's name is an identifier");
      for (const Reference& r : prim.references) {
        // A reference may leave out its prim path; only one that is given must be absolute.
        Tessaria::Fuzz::require(r.primPath.empty() || isAbsolute(r.primPath),
                                "referenced prim paths are absolute");
      }
      checkProperties(prim.attributes, prim.relationships);
      for (const Prim::Variant& variant : prim.variants) {
        checkProperties(variant.attributes, variant.relationships);
        // Prims inside a variant join the same stack, so their own variants and children are
        // checked too.
        for (const Prim& child : variant.children) open.push_back(&child);
      }
      for (const Prim& child : prim.children) open.push_back(&child);
    }
  } catch (const Tessaria::Error&) {
  }
  return 0;
}
