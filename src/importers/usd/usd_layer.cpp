/*
 * Merges the list edits of a layer into one list and finds a prim's properties by name. Merging
 * uses the hashes below to drop deleted and repeated items, and it moves items out, so edits
 * should be taken once. The lookups scan in order and return the first match, or null, as a
 * pointer into the prim's own vector.
 */
#include "importers/usd/usd_layer.hpp"

#include <functional>
#include <initializer_list>
#include <unordered_set>

namespace Tessaria::USD {

namespace {

std::size_t hashOf(const std::string& text) noexcept { return std::hash<std::string>{}(text); }
std::size_t hashOf(const Reference& reference) noexcept {
  return hashOf(reference.assetPath) ^ (hashOf(reference.primPath) * 0x9E3779B97F4A7C15ULL);
}

}  // namespace

template <class T>
std::vector<T> ListEdits<T>::take() {
  if (prepended.empty() && added.empty() && appended.empty() && deleted.empty()) {
    return std::move(explicitItems);
  }
  // The set holds the deleted items and the items already taken, by their place; `out` is sized
  // once so that those places stay.
  struct Hash {
    std::size_t operator()(const T* item) const noexcept { return hashOf(*item); }
  };
  struct Equal {
    bool operator()(const T* l, const T* r) const noexcept { return *l == *r; }
  };
  std::vector<T> out;
  out.reserve(prepended.size() + explicitItems.size() + added.size() + appended.size());
  std::unordered_set<const T*, Hash, Equal> seen;
  for (const T& item : deleted) seen.insert(&item);
  for (std::vector<T>* part : {&prepended, &explicitItems, &added, &appended}) {
    for (T& item : *part) {
      // With prepended {a}, explicit {b, a} and deleted {b}, b is skipped as deleted and the
      // second a as already taken, which leaves {a}.
      if (seen.contains(&item)) continue;
      out.push_back(std::move(item));
      // Points at the item's new place, as the old one has just been moved from.
      seen.insert(&out.back());
    }
  }
  return out;
}

template struct ListEdits<std::string>;
template struct ListEdits<Reference>;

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

}  // namespace Tessaria::USD
