/*
 * Builds an element tree by appending and answers lookups on it by index, and turns off entity
 * handling in an expat parser. Nodes, attributes and extra texts refer to their characters by
 * offset and length, so growth of the arena leaves them valid. The string views handed out point
 * into the arena, so a later add or setExtra can invalidate them.
 */
#include "importers/mesh/xml_node_store.hpp"

namespace Tessaria {
namespace {

void XMLCALL refuseEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                                     const XML_Char*, const XML_Char*, const XML_Char*,
                                     const XML_Char*) {
  XMLParseState& state = *static_cast<XMLParseState*>(data);
  // The flag is set before the stop, so that once parsing fails the caller can tell a refused
  // declaration from malformed XML.
  state.declaresEntities = true;
  state.stop();
}

int XMLCALL refuseExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
  // An error status makes expat fail the whole parse instead of skipping the reference.
  return XML_STATUS_ERROR;
}

}  // namespace

void installXMLRefusals(XML_Parser parser, XMLParseState& state) {
  // Call this before parsing starts. The handlers cast the user data back to XMLParseState, so
  // `state` must outlive the parse and stay the parser's user data; stop() needs the parser stored
  // here.
  state.parser = parser;
  XML_SetUserData(parser, &state);
  XML_SetEntityDeclHandler(parser, refuseEntityDeclaration);
  XML_SetExternalEntityRefHandler(parser, refuseExternalEntity);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XMLNodeStore::Span XMLNodeStore::store(std::string_view text) {
  const Span span{static_cast<std::uint32_t>(arena_.size()),
                  static_cast<std::uint32_t>(text.size())};
  arena_.append(text);
  return span;
}

std::uint32_t XMLNodeStore::add(
    std::uint32_t parent, std::string_view name,
    const std::vector<std::pair<std::string_view, std::string_view>>& attributes) {
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  Node node;
  node.name = store(name);
  node.firstAttribute = static_cast<std::uint32_t>(attributes_.size());
  node.attributeCount = static_cast<std::uint32_t>(attributes.size());
  for (const auto& [key, value] : attributes) attributes_.push_back({store(key), store(value)});
  nodes_.push_back(node);
  if (parent != none) {
    // The reference is taken after the push above, which may have moved the nodes. Keeping
    // lastChild makes appending a child constant in time, however many siblings it has.
    Node& up = nodes_[parent];
    if (up.lastChild == none) {
      up.firstChild = index;
    } else {
      nodes_[up.lastChild].nextSibling = index;
    }
    up.lastChild = index;
  }
  return index;
}

void XMLNodeStore::setExtra(std::uint32_t node, std::string_view text) {
  // The index is read before the push, so it names the new entry. A second call for the same node
  // points it at the newer text.
  nodes_[node].extra = static_cast<std::uint32_t>(extras_.size());
  extras_.push_back(store(text));
}

std::string_view XMLNodeStore::name(std::uint32_t node) const noexcept {
  return text(nodes_[node].name);
}

std::optional<std::string_view> XMLNodeStore::attribute(std::uint32_t node,
                                                        std::string_view key) const noexcept {
  const Node& n = nodes_[node];
  for (std::uint32_t a = n.firstAttribute; a < n.firstAttribute + n.attributeCount; ++a) {
    if (text(attributes_[a].key) == key) return text(attributes_[a].value);
  }
  return std::nullopt;
}

std::optional<std::string_view> XMLNodeStore::extra(std::uint32_t node) const noexcept {
  const std::uint32_t e = nodes_[node].extra;
  // A node given an empty text returns an empty view, which differs from no value.
  if (e == none) return std::nullopt;
  return text(extras_[e]);
}

std::optional<std::uint32_t> XMLNodeStore::firstChild(std::uint32_t node,
                                                      std::string_view name) const noexcept {
  for (std::uint32_t c = nodes_[node].firstChild; c != none; c = nodes_[c].nextSibling) {
    if (text(nodes_[c].name) == name) return c;
  }
  return std::nullopt;
}

std::vector<std::uint32_t> XMLNodeStore::children(std::uint32_t node, std::string_view name) const {
  std::vector<std::uint32_t> out;
  for (std::uint32_t c = nodes_[node].firstChild; c != none; c = nodes_[c].nextSibling) {
    if (text(nodes_[c].name) == name) out.push_back(c);
  }
  return out;
}

// Follows last children down: with children 1 and 3 under node 0, and 2 under 1, the end of 0 is 3
// and the end of 1 is 2.
std::uint32_t XMLNodeStore::subtreeEnd(std::uint32_t node) const noexcept {
  while (nodes_[node].lastChild != none) node = nodes_[node].lastChild;
  return node;
}

// Nodes are stored in document order (each after its parent and the whole subtrees of its earlier
// siblings), so a node's descendants are the indices after it up to the end of its subtree.
std::vector<std::uint32_t> XMLNodeStore::descendants(std::uint32_t node,
                                                     std::string_view name) const {
  std::vector<std::uint32_t> out;
  const std::uint32_t end = subtreeEnd(node);
  for (std::uint32_t i = node + 1; i <= end; ++i) {
    if (text(nodes_[i].name) == name) out.push_back(i);
  }
  return out;
}

std::optional<std::uint32_t> XMLNodeStore::firstDescendant(std::uint32_t node,
                                                           std::string_view name) const {
  // Index order is document order, so the scan can stop at its first match without building a
  // list.
  const std::uint32_t end = subtreeEnd(node);
  for (std::uint32_t i = node + 1; i <= end; ++i) {
    if (text(nodes_[i].name) == name) return i;
  }
  return std::nullopt;
}

}  // namespace Tessaria
