// The element trees of the XML-based mesh readers (X3D, 3MF): nodes in flat arrays with their
// attributes in one text arena, the child queries the readers use, and the expat set-up they share
// (a document that declares an entity is refused before anything is expanded, no external entity
// or DTD is ever loaded, and element count and depth have budgets).
#pragma once

#include <expat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria {

class XMLNodeStore {
 public:
  static constexpr std::uint32_t none = 0xFFFFFFFFu;

  // Appends a node (a child of `parent`, or the root when `parent` is none) with its name and
  // attributes as (key, value) pairs; returns its index.
  std::uint32_t add(std::uint32_t parent, std::string_view name,
                    const std::vector<std::pair<std::string_view, std::string_view>>& attributes);
  // Attaches a text to a node (the production path of 3MF items and components).
  void setExtra(std::uint32_t node, std::string_view text);

  bool empty() const noexcept { return nodes_.empty(); }
  std::size_t size() const noexcept { return nodes_.size(); }
  std::uint32_t root() const noexcept { return 0; }

  std::string_view name(std::uint32_t node) const noexcept;
  std::optional<std::string_view> attribute(std::uint32_t node,
                                            std::string_view key) const noexcept;
  std::optional<std::string_view> extra(std::uint32_t node) const noexcept;

  // The first child with exactly this name, in document order.
  std::optional<std::uint32_t> firstChild(std::uint32_t node, std::string_view name) const noexcept;
  // Every child with exactly this name, in document order.
  std::vector<std::uint32_t> children(std::uint32_t node, std::string_view name) const;
  // Every descendant (not the node itself) with this name, depth first in document order, those
  // inside matches included.
  std::vector<std::uint32_t> descendants(std::uint32_t node, std::string_view name) const;
  std::optional<std::uint32_t> firstDescendant(std::uint32_t node, std::string_view name) const;
  // For walks over every child: the first child and the sibling after a node, none at the end.
  std::uint32_t firstChildOf(std::uint32_t node) const noexcept { return nodes_[node].firstChild; }
  std::uint32_t nextSiblingOf(std::uint32_t node) const noexcept {
    return nodes_[node].nextSibling;
  }
  // The last node of the node's subtree (the node itself when it has no children). Nodes are
  // numbered in document order, so the subtree is the indices from the node to this one.
  std::uint32_t subtreeEnd(std::uint32_t node) const noexcept;

 private:
  struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct Node {
    Span name;
    std::uint32_t firstAttribute = 0;
    std::uint32_t attributeCount = 0;
    std::uint32_t firstChild = none;
    std::uint32_t lastChild = none;
    std::uint32_t nextSibling = none;
    std::uint32_t extra = none;
  };
  struct Attribute {
    Span key;
    Span value;
  };

  Span store(std::string_view text);
  std::string_view text(Span span) const noexcept {
    return {arena_.data() + span.offset, span.length};
  }

  std::vector<Node> nodes_;
  std::vector<Attribute> attributes_;
  std::vector<Span> extras_;
  std::string arena_;
};

// XML's white space: space, tab, line feed and carriage return.
constexpr bool isXMLSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What every tree builder's user data starts with, so that the shared handlers can flag a
// refused declaration or an exceeded budget and stop the parser.
struct XMLParseState {
  XML_Parser parser = nullptr;
  bool declaresEntities = false;
  bool overLimit = false;

  void stop() noexcept { XML_StopParser(parser, XML_FALSE); }
};

// Sets `state` as the parser's user data and installs the refusals: any entity declaration stops
// the parse (declaresEntities), external entities are never opened, parameter entities never
// parsed.
void installXMLRefusals(XML_Parser parser, XMLParseState& state);

}  // namespace Tessaria
