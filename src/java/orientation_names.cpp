/*
 * Compares and shortens block names mostly as views into the state text, so that the frequent
 * neighbour tests seldom build strings. Everything starts from blockNameView, which notes whether
 * the namespace is implied; the result texts go the other way and write it out.
 */
#include "java/orientation_names.hpp"

namespace Tessaria::JavaNeighbourRules {

bool BlockNameView::operator==(const BlockNameView& other) const noexcept {
  if (implicitNamespace == other.implicitNamespace) return text == other.text;
  const BlockNameView& bare = implicitNamespace ? *this : other;
  const BlockNameView& full = implicitNamespace ? other : *this;
  // For "stone" against "minecraft:stone" the sizes are 5 and 10 + 5. The prefix test must come
  // before substr, which throws when the start lies past the end.
  return full.text.size() == defaultNamespace.size() + bare.text.size() &&
         full.text.starts_with(defaultNamespace) &&
         full.text.substr(defaultNamespace.size()) == bare.text;
}

BlockNameView blockNameView(std::string_view state) noexcept {
  return {blockStateNameText(state), !hasNamespace(state)};
}

bool sameBlock(std::string_view a, std::string_view b) noexcept {
  return blockNameView(a) == blockNameView(b);
}

std::string_view shortName(std::string_view state, std::string& buffer) {
  const BlockNameView name = blockNameView(state);
  // Without any ":" the text cannot hold "minecraft:", and the implied prefix is the only one.
  if (name.implicitNamespace) return name.text;
  std::size_t first = name.text.find(defaultNamespace);
  if (first == std::string_view::npos) return name.text;
  if (first == 0 &&
      name.text.find(defaultNamespace, defaultNamespace.size()) == std::string_view::npos) {
    return name.text.substr(defaultNamespace.size());
  }
  // Copies the pieces between the occurrences: "a:minecraft:b" gives "a:" and then "b", so "a:b".
  // The returned view points into the buffer, which must outlive it unchanged.
  buffer.clear();
  std::size_t from = 0;
  while (first != std::string_view::npos) {
    buffer.append(name.text.substr(from, first - from));
    from = first + defaultNamespace.size();
    first = name.text.find(defaultNamespace, from);
  }
  buffer.append(name.text.substr(from));
  return buffer;
}

std::string shortNameOf(std::string_view state) {
  std::string buffer;
  std::string_view name = shortName(state, buffer);
  // The copy is needed because the view may point into the local buffer.
  return std::string(name);
}

std::string resultText(std::string_view blockName, const BlockStateProperties& properties,
                       std::optional<std::string_view> orderReference) {
  std::string text = formatBlockState(blockName, properties, orderReference);
  addDefaultNamespace(text);
  return text;
}

std::string resultText(std::string_view state, const BlockStateProperties& properties) {
  return resultText(canonicalBlockName(state), properties, state);
}

void addMissing(BlockStateProperties& properties, std::string_view key, std::string_view value) {
  // A value already present stays, even when it differs from the one offered.
  if (properties.find(key) == properties.end()) properties.emplace(key, value);
}

}  // namespace Tessaria::JavaNeighbourRules
