#include "importers/usd/usd_layer.hpp"

namespace tessaria::USD {

const Attribute* Prim::attribute(std::string_view attributeName) const noexcept {
  for (const Attribute& a : attributes) {
    if (a.name == attributeName) return &a;
  }
  return nullptr;
}

const Relationship* Prim::relationship(std::string_view relationshipName) const noexcept {
  for (const Relationship& r : relationships) {
    if (r.name == relationshipName) return &r;
  }
  return nullptr;
}

}  // namespace tessaria::USD
