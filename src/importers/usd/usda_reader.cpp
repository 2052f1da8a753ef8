/*
 * Turns the text of one "#usda 1.0" layer into a Layer, which holds the layer's metadata and a
 * tree of prims. A Parser pulls names, values and punctuation from a Scanner and keeps a stack of
 * Scopes: an opening statement pushes one, the statements inside fill it, and its closing brace
 * pops it and hands the result to a scope below. List edits are gathered beside the prim while its
 * block is open and are turned into plain lists just before it is handed down. An attribute's type
 * name is mapped to a ValueType, which decides how the text of its value is read. Counters for
 * records, list elements, open depth and copied path text run through the whole parse, and passing
 * a limit ends it with an exception.
 */
#include "importers/usd/usda_reader.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/import_types.hpp"
#include "importers/usd/usda_scanner.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::USD {

namespace {

using USDA::Scanner;

// Equal to std::string_view::npos, so resolved() can compare string searches against it just as
// other code compares the results of NameIndex::find().
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Raised when the input asks for more than LayerLimits grants. Malformed text is reported through
// Scanner::fail() instead, which keeps the two causes apart.
[[noreturn]] void overBudget() { throw GLTFPackageResources::ResourceLimit(); }

// explicitItems also stands for "no list keyword was written", so the metadata and property
// readers test for it to tell a plain assignment from an edit.
enum class ListOp : std::uint8_t { explicitItems, added, prepended, appended, deleted, reordered };

// nullopt means the word is an ordinary name. The caller then uses the word itself as the key or
// type instead of reading another one.
std::optional<ListOp> listOpOf(std::string_view word) {
  if (word == "prepend") return ListOp::prepended;
  if (word == "append") return ListOp::appended;
  if (word == "add") return ListOp::added;
  if (word == "delete") return ListOp::deleted;
  if (word == "reorder") return ListOp::reordered;
  return std::nullopt;
}

// The edits of one list-valued field as one layer writes them; a later edit of the same kind
// replaces the earlier one. Reordering is read and dropped.
template <class T>
struct ListEdit : ListEdits<T> {
  // Replaces the whole list of that kind, even with an empty vector, which is what None produces.
  // The base class depends on T, so its members are found only through this->.
  void set(ListOp op, std::vector<T> items) {
    switch (op) {
      case ListOp::explicitItems:
        this->explicitItems = std::move(items);
        break;
      case ListOp::added:
        this->added = std::move(items);
        break;
      case ListOp::prepended:
        this->prepended = std::move(items);
        break;
      case ListOp::appended:
        this->appended = std::move(items);
        break;
      case ListOp::deleted:
        this->deleted = std::move(items);
        break;
      case ListOp::reordered:
        break;
    }
  }
};

// What the type name of an attribute says its values are: scalars, tuples of `columns`, or
// matrices of `rows` by `columns`, alone or as arrays.
enum class Kind : std::uint8_t { boolean, integer, real, string, token, asset, other };

// The default kind, other, marks a type whose values are stepped over. A matrix has rows above 1,
// a tuple has one row and several columns, and a scalar has one of each.
struct ValueType {
  Kind kind = Kind::other;
  std::uint8_t rows = 1;
  std::uint8_t columns = 1;
  bool array = false;

  // Brackets inside each other that one value of this type is written with.
  int nesting() const { return (array ? 1 : 0) + (rows > 1 ? 2 : columns > 1 ? 1 : 0); }
};

// Removes a trailing "[]", then tries the exact names, then the role names. For "color3f[]" the
// array flag is set, "color3f" is not in the table, and role "color3" followed by "f" gives real,
// 1 row, 3 columns. An unknown name keeps Kind::other, with the array flag still set if it had
// brackets.
ValueType valueType(std::string_view typeName) {
  struct Entry {
    std::string_view name;
    Kind kind;
    std::uint8_t rows, columns;
  };
  static constexpr Entry table[] = {
      {"bool", Kind::boolean, 1, 1},  {"uchar", Kind::integer, 1, 1},
      {"int", Kind::integer, 1, 1},   {"uint", Kind::integer, 1, 1},
      {"int64", Kind::integer, 1, 1}, {"uint64", Kind::integer, 1, 1},
      {"int2", Kind::integer, 1, 2},  {"int3", Kind::integer, 1, 3},
      {"int4", Kind::integer, 1, 4},  {"half", Kind::real, 1, 1},
      {"float", Kind::real, 1, 1},    {"double", Kind::real, 1, 1},
      {"timecode", Kind::real, 1, 1}, {"half2", Kind::real, 1, 2},
      {"half3", Kind::real, 1, 3},    {"half4", Kind::real, 1, 4},
      {"float2", Kind::real, 1, 2},   {"float3", Kind::real, 1, 3},
      {"float4", Kind::real, 1, 4},   {"double2", Kind::real, 1, 2},
      {"double3", Kind::real, 1, 3},  {"double4", Kind::real, 1, 4},
      {"quath", Kind::real, 1, 4},    {"quatf", Kind::real, 1, 4},
      {"quatd", Kind::real, 1, 4},    {"matrix2d", Kind::real, 2, 2},
      {"matrix3d", Kind::real, 3, 3}, {"matrix4d", Kind::real, 4, 4},
      {"frame4d", Kind::real, 4, 4},  {"string", Kind::string, 1, 1},
      {"token", Kind::token, 1, 1},   {"asset", Kind::asset, 1, 1},
  };
  // The role types: point3f, normal3h, color4d, texCoord2f, ...
  static constexpr std::pair<std::string_view, std::uint8_t> roles[] = {
      {"point3", 3}, {"normal3", 3},   {"vector3", 3},   {"color3", 3},
      {"color4", 4}, {"texCoord2", 2}, {"texCoord3", 3},
  };
  ValueType type;
  if (typeName.ends_with("[]")) {
    type.array = true;
    typeName.remove_suffix(2);
  }
  for (const Entry& entry : table) {
    if (entry.name == typeName) {
      type.kind = entry.kind;
      type.rows = entry.rows;
      type.columns = entry.columns;
      return type;
    }
  }
  for (const auto& [role, columns] : roles) {
    // The length test leaves room for exactly one letter after the role, so "point3" and
    // "point3ff" both fall through to Kind::other while "point3f" matches.
    if (typeName.size() == role.size() + 1 && typeName.starts_with(role) &&
        std::string_view("hfd").find(typeName.back()) != std::string_view::npos) {
      type.kind = Kind::real;
      type.columns = columns;
      return type;
    }
  }
  return type;
}

// is_transparent, together with std::equal_to<>, lets the map be searched with a string_view
// without building a std::string for each lookup.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// Finds the entry of a list by its name: a scan while the list is short, a hash map once it is
// long, so that a prim with very many properties or children is still read in linear time.
class NameIndex {
 public:
  // The index does not hold the list, so the caller must pass the same one each time. The map is
  // built by the first lookup that sees more than 16 items, and from then on it alone is
  // consulted, so added() has to follow every append. Among equal names both the scan and the map
  // give the first one.
  template <class T>
  std::size_t find(const std::vector<T>& items, std::string_view name) {
    if (map_.empty()) {
      if (items.size() <= kScanned) {
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (items[i].name == name) return i;
        }
        return npos;
      }
      for (std::size_t i = 0; i < items.size(); ++i) map_.emplace(items[i].name, i);
    }
    const auto found = map_.find(name);
    return found == map_.end() ? npos : found->second;
  }
  template <class T>
  void added(const std::vector<T>& items) {
    // Must run after the item is in the list, because it records the last one. While the map is
    // still empty nothing is lost: a later find() scans the list or builds the map from all of it.
    if (!map_.empty()) map_.emplace(items.back().name, items.size() - 1);
  }

 private:
  static constexpr std::size_t kScanned = 16;
  // Holds copies of the names, so entries stay valid when the indexed vector grows and moves its
  // items.
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> map_;
};

// Remembers which kinds of value an attribute has received, so that a default wins over time
// samples whichever of the two comes first in the text.
struct AttributeState {
  bool hasDefault = false;
  bool hasSamples = false;
  // Index into Scope::connectionEdits, or -1.
  std::int32_t connectionEdit = -1;
};

// One open block of the layer: the layer itself, a prim, a variant set or one of its variants.
// A variant's contents are read into `prim` as well and moved into a Prim::Variant when it closes.
struct Scope {
  // The kind decides what may appear inside the block and where its contents go when it closes.
  enum class Kind : std::uint8_t { root, prim, variantSet, variant };
  Kind kind = Kind::root;
  Prim prim;
  // The variant set of a variant set or variant block.
  std::string setName;
  // The length of the parser's path before this block's prim was appended.
  std::size_t pathSize = 0;
  // Each index belongs to the list of the same name in `prim` and must see every append to it.
  NameIndex children, attributes, relationships;
  // Runs parallel to prim.attributes. findOrAdd() extends both together, and finish() relies on
  // equal positions.
  std::vector<AttributeState> attributeStates;  // one per attribute
  // Holds an entry only for attributes that have a connect statement. AttributeState stores the
  // position rather than a pointer, since this vector may move as it grows.
  std::vector<ListEdit<std::string>> connectionEdits;
  std::vector<ListEdit<std::string>> relationshipEdits;  // one per relationship
  // Kept apart while the block is open so that edits of one do not replace edits of the other;
  // finish() joins them.
  ListEdit<Reference> references, payloads;
};

// Parses one text layer. Blocks are kept on an explicit stack, never by recursion, so that the
// nesting a file asks for costs heap within the depth budget, never stack.
class Parser {
 public:
  Parser(std::string_view text, const LayerLimits& limits)
      : in_(text), limits_(limits), copiedLeft_(limits.maxDecompressedBytes) {}

  // Reads the header, then the optional layer metadata, then statements until the text ends. The
  // loop handles separators and closing braces itself and leaves the rest to the readers, which
  // return with the scanner just past what they consumed.
  Layer read() {
    readHeader();
    Layer layer;
    if (in_.peek() == '(') readLayerMetadata(layer);
    // The root scope goes in before the loop because every statement looks at the top of the
    // stack. It stays there until the end and does not pass through close().
    stack_.emplace_back();
    for (;;) {
      step();
      const char c = in_.peek();
      // A zero from peek() can mean the end of the text or a real NUL byte in it; atEnd() tells
      // them apart. At a true end only the root scope may remain, otherwise some block was left
      // open.
      if (c == '\0') {
        if (!in_.atEnd()) in_.fail("a NUL character");
        if (stack_.size() != 1) in_.fail("a block without its closing brace");
        break;
      }
      if (c == ';') {
        in_.advance();
      } else if (c == '}') {
        if (stack_.size() == 1) in_.fail("a closing brace outside any block");
        in_.advance();
        // The size test above guarantees that close() has a scope to pop and a parent below it.
        close();
      } else if (stack_.back().kind == Scope::Kind::variantSet) {
        // A variant set block holds nothing but variants, so its contents skip readStatement() and
        // a quoted variant name is expected at once.
        openVariant();
      } else {
        readStatement();
      }
    }
    layer.rootPrims = std::move(stack_.front().prim.children);
    return layer;
  }

 private:
  // Polls for cancellation on every 1024th call, since the low ten bits of the counter are zero
  // once in 1024 steps. The counter is unsigned, so wrapping around is well defined and does not
  // disturb the rhythm.
  void step() {
    if ((++steps_ & 0x3FF) == 0) checkCancellation();
  }
  // Counts prims, variants and newly named properties over the whole layer. A further statement
  // about a known property costs nothing.
  void countSpec() {
    if (++specs_ > limits_.maxRecords) overBudget();
  }
  // `inList` belongs to one list, while elements_ adds up all lists of the layer. It runs before
  // the item is read, so a list of exactly the maximum length passes and the next item is refused
  // before it is stored.
  void countElement(std::int64_t& inList) {
    if (++inList > limits_.maxArrayElements || ++elements_ > limits_.maxTotalArrayElements) {
      overBudget();
    }
    if ((inList & 0xFFFF) == 0) checkCancellation();
  }
  // Counts open prims and variants; close() takes the count back. Variant sets are left out, but
  // each one sits directly in a counted block, so the stack stays within about twice the depth
  // limit.
  void enterBlock() {
    if (++depth_ > limits_.maxDepth) overBudget();
  }

  // The byte after the magic must be white space or the end of the text: "#usda 1.0" alone is
  // accepted and "#usda 1.05" is refused. Anything else on the first line is ignored.
  void readHeader() {
    static constexpr std::string_view magic = "#usda 1.0";
    const std::string_view text = in_.rest();
    if (!text.starts_with(magic) ||
        (text.size() > magic.size() &&
         std::string_view(" \t\r\n").find(text[magic.size()]) == std::string_view::npos)) {
      in_.fail("the text does not begin with the #usda 1.0 header");
    }
    in_.skipBytes(magic.size());
    in_.skipLine();
  }

  // Reads "( ... )": quoted comments, "key = value" and "<list op> key = value" items separated
  // by line ends or ";". `handle(op, key)` reads the value of the items it knows and returns
  // true; the others are stepped over.
  template <class Handle>
  void readMetadata(Handle&& handle) {
    in_.expect('(', "expected (");
    for (;;) {
      step();
      const char c = in_.peek();
      if (c == ')') {
        in_.advance();
        return;
      }
      if (c == ';') {
        in_.advance();
        continue;
      }
      if (c == '"' || c == '\'') {
        in_.skipQuoted();
        continue;
      }
      std::string_view key = in_.name("expected a metadata name");
      ListOp op = ListOp::explicitItems;
      // A list keyword is followed by the real key, so "prepend references = ..." gives op
      // prepended and key "references".
      if (const std::optional<ListOp> edit = listOpOf(key)) {
        op = *edit;
        key = in_.name("expected a metadata name");
      }
      in_.expect('=', "expected = after a metadata name");
      // The handler must consume the entire value when it returns true and nothing when it returns
      // false, because skipValue() then starts at the first character of that value.
      if (handle(op, key)) continue;
      // The one field that may be left without a value.
      if (key == "symmetryFunction" && in_.restOfLineIsBlank()) continue;
      skipValue();
    }
  }

  // Steps over exactly one value, picking the form from its first character. Unknown metadata and
  // attributes of unknown types both rely on it to leave the scanner at the next item.
  void skipValue() {
    switch (in_.peek()) {
      case '(':
      case '[':
      case '{':
        in_.skipGroup(limits_.maxDepth);
        return;
      case '"':
      case '\'':
        in_.skipQuoted();
        return;
      case '@':
        // A reference-like value may have up to three parts: an asset path, a prim path in angle
        // brackets, and a group in parentheses. All belong to the one value and must go together.
        in_.assetPath();
        if (in_.peek() == '<') in_.scenePath();
        if (in_.peek() == '(') in_.skipGroup(limits_.maxDepth);
        return;
      case '<':
        in_.scenePath();
        if (in_.peek() == '(') in_.skipGroup(limits_.maxDepth);
        return;
      default:
        in_.skipAtom();
        return;
    }
  }

  // Returns false for a key with a list keyword, even a known one, so that such items are stepped
  // over like unknown keys.
  void readLayerMetadata(Layer& layer) {
    readMetadata([&](ListOp op, std::string_view key) {
      if (op != ListOp::explicitItems) return false;
      if (key == "subLayers") {
        in_.expect('[', "expected [ after subLayers =");
        readListItems([&] {
          layer.subLayers.push_back(in_.assetPath());
          if (in_.peek() == '(') in_.skipGroup(limits_.maxDepth);  // the layer offset
        });
      } else if (key == "defaultPrim") {
        layer.defaultPrim = in_.quoted();
      } else if (key == "upAxis") {
        layer.upAxis = in_.quoted();
      } else if (key == "metersPerUnit") {
        layer.metersPerUnit = in_.real();
      } else {
        return false;
      }
      return true;
    });
  }

  // Reads the items of a list after its "[" up to its "]"; a comma may follow the last item.
  template <class ReadItem>
  void readListItems(ReadItem&& readItem) {
    // The caller has already consumed the "[". Testing for "]" at the top of the loop covers both
    // an empty list and a comma after the last item: in "[1, 2,]" the second comma leads back to
    // the test, which ends the list.
    std::int64_t count = 0;
    while (!in_.consume(']')) {
      countElement(count);
      readItem();
      if (!in_.consume(',')) {
        in_.expect(']', "expected , or ] in a list");
        return;
      }
    }
  }

  // One item, a "[...]" list of them, or None (no items).
  template <class ReadItem>
  void readOneOrList(ReadItem&& readItem) {
    // Returning without calling readItem leaves the caller's vector empty. The caller still stores
    // that vector as an edit, so None replaces an earlier list.
    if (in_.consumeWord("None")) return;
    if (in_.consume('[')) {
      readListItems(readItem);
    } else {
      // A bare item is charged as a list of length one, so many single targets still count toward
      // the layer's total.
      std::int64_t count = 0;
      countElement(count);
      readItem();
    }
  }

  // The first word decides the form of the statement. Prims and the reorder statements for names
  // are handled first since they may stand at the top of the layer; whatever remains needs an
  // enclosing prim or variant.
  void readStatement() {
    const std::string_view word = in_.name("expected a prim or a property", false);
    if (word == "def") return openPrim(Specifier::def);
    if (word == "over") return openPrim(Specifier::over);
    if (word == "class") return openPrim(Specifier::classSpec);
    // A reorder followed by one of these words concerns the order of names and is dropped. With
    // any other word none is consumed, and the statement goes on below as a list edit of a
    // property.
    if (word == "reorder" && (in_.consumeWord("nameChildren") || in_.consumeWord("properties") ||
                              in_.consumeWord("rootPrims"))) {
      in_.expect('=', "expected = after reorder");
      skipValue();
      return;
    }
    if (stack_.back().kind == Scope::Kind::root) in_.fail("a property outside any prim");
    // Coming after the root check, this ensures that a variant set lies directly inside a prim or
    // a variant, which close() depends on to find its holder.
    if (word == "variantSet") return openVariantSet();
    if (const std::optional<ListOp> op = listOpOf(word)) {
      return readProperty(*op, in_.name("expected a property", false));
    }
    readProperty(ListOp::explicitItems, word);
  }

  // Pushes a scope for the prim, which does not join its parent's children until its block closes.
  // The type is optional: def "A" has none, while def Mesh "A" has Mesh.
  void openPrim(Specifier specifier) {
    std::string typeName;
    if (in_.peek() != '"' && in_.peek() != '\'') {
      typeName = in_.name("expected a prim type or name", true, true);
    }
    std::string name = in_.quoted();
    if (!USDA::isIdentifier(name)) in_.fail("a prim name that is not an identifier");
    Scope& parent = stack_.back();
    // `parent` must not be used after the emplace_back below, which may move every scope on the
    // stack.
    if (parent.children.find(parent.prim.children, name) != npos) in_.fail("a prim defined twice");
    countSpec();
    enterBlock();
    const std::size_t pathSize = path_.size();
    // The path is extended before the metadata is read, because relative paths in the prim's own
    // references resolve against it. The saved size lets close() cut it back.
    path_ += '/';
    path_ += name;
    Scope& scope = stack_.emplace_back();
    scope.kind = Scope::Kind::prim;
    scope.pathSize = pathSize;
    scope.prim.specifier = specifier;
    scope.prim.name = std::move(name);
    scope.prim.typeName = std::move(typeName);
    if (in_.peek() == '(') readPrimMetadata();
    in_.expect('{', "expected { after a prim's name");
  }

  // Adds neither depth nor path and stores no prim of its own. The scope carries the set's name
  // for the variants inside it.
  void openVariantSet() {
    std::string name = in_.quoted();
    if (!USDA::isVariantName(name)) in_.fail("a variant set name that is not an identifier");
    in_.expect('=', "expected = after a variant set's name");
    in_.expect('{', "expected { after a variant set's name");
    Scope& scope = stack_.emplace_back();
    scope.kind = Scope::Kind::variantSet;
    scope.setName = std::move(name);
  }

  // Leaves path_ as it is, so relative paths inside a variant resolve against the prim that holds
  // the variant set.
  void openVariant() {
    std::string name = in_.quoted();
    if (!USDA::isVariantName(name)) in_.fail("a variant name that is not an identifier");
    countSpec();
    enterBlock();
    // Copied out before the push, since growing the stack may move the scope it comes from. It is
    // copied rather than moved because later variants of the same set need the name too.
    std::string setName = stack_.back().setName;
    Scope& scope = stack_.emplace_back();
    scope.kind = Scope::Kind::variant;
    scope.setName = std::move(setName);
    scope.prim.name = std::move(name);
    if (in_.peek() == '(') readPrimMetadata();
    in_.expect('{', "expected { after a variant's name");
  }

  // The scope is moved out before the pop so that its contents outlive its place on the stack.
  // finish() has to run before any list leaves the prim, as it fills in targets, connections and
  // references.
  void close() {
    Scope scope = std::move(stack_.back());
    stack_.pop_back();
    Scope& parent = stack_.back();
    switch (scope.kind) {
      case Scope::Kind::prim:
        finish(scope);
        --depth_;
        // Cuts off "/" and the prim's name: after closing B under A, "/A/B" becomes "/A" again.
        path_.resize(scope.pathSize);
        parent.prim.children.push_back(std::move(scope.prim));
        // Follows the push_back because the index records the last child.
        parent.children.added(parent.prim.children);
        break;
      case Scope::Kind::variant: {
        finish(scope);
        --depth_;
        // The parent is the variant set; the prim or variant that holds the set is below it.
        Prim::Variant variant;
        variant.set = std::move(scope.setName);
        variant.name = std::move(scope.prim.name);
        variant.children = std::move(scope.prim.children);
        variant.attributes = std::move(scope.prim.attributes);
        variant.relationships = std::move(scope.prim.relationships);
        variant.references = std::move(scope.prim.references);
        // After the pop the top is the variant set, and one below is its holder. With root, prim
        // and set left on the stack the size is 3, so index 1 is the prim.
        stack_[stack_.size() - 2].prim.variants.push_back(std::move(variant));
        break;
      }
      // A closing variant set has nothing left to hand over, since each of its variants went to
      // the holder when it closed.
      case Scope::Kind::variantSet:
      case Scope::Kind::root:
        break;
    }
  }

  // Turns the list edits of a closing block into its lists.
  void finish(Scope& scope) {
    Prim& prim = scope.prim;
    for (std::size_t i = 0; i < prim.relationships.size(); ++i) {
      prim.relationships[i].targets = scope.relationshipEdits[i].take();
    }
    for (std::size_t i = 0; i < prim.attributes.size(); ++i) {
      const std::int32_t edit = scope.attributeStates[i].connectionEdit;
      // Attributes without a connect statement keep -1 here, and their connections are left
      // untouched.
      if (edit >= 0) {
        prim.attributes[i].connections =
            scope.connectionEdits[static_cast<std::size_t>(edit)].take();
      }
    }
    prim.references = scope.references.take();
    // Payloads become ordinary references placed behind the prim's own, and the result does not
    // record which was which.
    for (Reference& payload : scope.payloads.take()) prim.references.push_back(std::move(payload));
    // Later selections of a set replace earlier ones, in the place of the first.
    auto& selections = prim.variantSelections;
    if (selections.size() > 1) {
      std::unordered_map<std::string_view, std::size_t> first;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < selections.size(); ++i) {
        const auto [at, added] = first.emplace(selections[i].first, kept);
        if (added) {
          if (kept != i) selections[kept] = std::move(selections[i]);
          at->second = kept++;
        } else {
          selections[at->second].second = std::move(selections[i].second);
        }
      }
      selections.resize(kept);
    }
  }

  // Serves prims and variants alike, writing to the scope on top of the stack. References and
  // payloads accept list keywords; the other keys count only as plain assignments and are stepped
  // over otherwise.
  void readPrimMetadata() {
    Scope& scope = stack_.back();
    readMetadata([&](ListOp op, std::string_view key) {
      if (key == "references") {
        scope.references.set(op, readReferences());
      } else if (key == "payload") {
        scope.payloads.set(op, readReferences());
      } else if (op != ListOp::explicitItems) {
        return false;
      } else if (key == "active") {
        scope.prim.active = readBool();
      } else if (key == "variants") {
        readVariantSelections(scope.prim);
      } else {
        return false;
      }
      return true;
    });
  }

  void readVariantSelections(Prim& prim) {
    in_.expect('{', "expected { after variants =");
    while (!in_.consume('}')) {
      step();
      if (in_.consume(';')) continue;
      if (!in_.consumeWord("string")) in_.fail("expected a string variant selection");
      // A set name may be quoted or bare, but the selected variant must be quoted. Repeated
      // selections of a set are all appended here and merged in finish().
      std::string set = in_.peek() == '"' || in_.peek() == '\''
                            ? in_.quoted()
                            : std::string(in_.name("expected a variant set name"));
      in_.expect('=', "expected = after a variant set's name");
      prim.variantSelections.emplace_back(std::move(set), in_.quoted());
    }
  }

  // Each item is an asset path, a prim path, or an asset path followed by a prim path. An empty
  // asset path is refused, while an item with only a prim path leaves assetPath as it was created.
  std::vector<Reference> readReferences() {
    std::vector<Reference> out;
    readOneOrList([&] {
      Reference& reference = out.emplace_back();
      if (in_.peek() == '@') {
        reference.assetPath = in_.assetPath();
        if (reference.assetPath.empty()) in_.fail("an empty asset path in a reference");
        if (in_.peek() == '<') reference.primPath = primPath(in_.scenePath());
      } else if (in_.peek() == '<') {
        reference.primPath = primPath(in_.scenePath());
      } else {
        in_.fail("expected an asset path or a path");
      }
      if (in_.peek() == '(') in_.skipGroup(limits_.maxDepth);  // layer offset, custom data
    });
    return out;
  }

  // Empty angle brackets are allowed in a reference and give an empty string, whereas resolved()
  // treats an empty path as an error.
  std::string primPath(std::string_view text) {
    return text.empty() ? std::string() : resolved(text);
  }

  std::vector<std::string> readTargets() {
    std::vector<std::string> out;
    readOneOrList([&] { out.push_back(resolved(in_.scenePath())); });
    return out;
  }

  // A path made absolute against the prim being read: "..", "." and property parts
  // (".outputs:rgb") as scene paths have them.
  std::string resolved(std::string_view text) {
    // Builds the result part by part, starting from nothing for an absolute path or from path_ for
    // a relative one. In prim /A/B, "../C.x" first drops "/B", then adds "/C", then ".x", giving
    // "/A/C.x".
    if (text.empty()) in_.fail("an empty path");
    const bool absolute = text.front() == '/';
    // A relative path copies the prim's path, which short paths may ask for many times.
    if (!absolute) {
      // Charges the length of the current path for each relative path, however short its text.
      // Checking before subtracting keeps the remaining budget from going below zero.
      if (static_cast<std::int64_t>(path_.size()) > copiedLeft_) overBudget();
      copiedLeft_ -= static_cast<std::int64_t>(path_.size());
    }
    std::string out = absolute ? std::string() : path_;
    std::size_t at = absolute ? 1 : 0;
    // Holds only for "/" itself, as a relative text has at least one character from position 0.
    if (at == text.size()) return "/";
    for (;;) {
      const std::size_t slash = text.find('/', at);
      const std::string_view part = text.substr(at, slash == npos ? npos : slash - at);
      if (part == "..") {
        // An empty `out` is the root. Otherwise it starts with "/", so rfind() finds the separator
        // before the last name.
        if (out.empty()) in_.fail("a path that leads above the root");
        out.resize(out.rfind('/'));
      } else if (part != ".") {
        const std::size_t dot = part.find('.');
        const std::string_view primPart = part.substr(0, dot);
        // A part that begins with a dot, such as ".outputs:rgb", adds no prim and puts the
        // property on the path built so far.
        if (!primPart.empty() || dot == npos) {
          if (!isPathName(primPart)) in_.fail("a path with an invalid prim name");
          out += '/';
          out += primPart;
        }
        if (dot != npos) {
          // The rest is the property, with anything a target path puts behind it.
          const std::string_view property = text.substr(at + dot + 1);
          if (property.empty() || !USDA::isNameStartByte(property.front())) {
            in_.fail("a path with an invalid property name");
          }
          if (out.empty()) in_.fail("a property path without a prim");
          out += '.';
          out += property;
          return out;
        }
      }
      if (slash == npos) break;
      at = slash + 1;
      // Without this check the next round would see an empty part after the final slash.
      if (at == text.size()) in_.fail("a path that ends with /");
    }
    return out.empty() ? "/" : out;
  }

  // A prim name inside a path; variant selections ("Set{v=x}Child") are taken as written.
  static bool isPathName(std::string_view part) {
    if (part.empty()) return false;
    for (const char c : part) {
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    }
    return true;
  }

  // Modifiers may come in any number and order before the type. "config" counts as uniform, while
  // "custom" and "varying" leave no trace: "custom uniform token x" reaches readAttribute() with
  // type token and uniform set.
  void readProperty(ListOp op, std::string_view word) {
    bool uniform = false;
    while (word == "custom" || word == "uniform" || word == "config" || word == "varying") {
      uniform = uniform || word == "uniform" || word == "config";
      word = in_.name("expected a property type", false);
    }
    if (word == "rel") return readRelationship(op);
    readAttribute(op, word, uniform);
  }

  // Gives the position of a property in the top scope, creating it at first mention, so that
  // several statements can build up one property. One name cannot serve as both attribute and
  // relationship. Adding may move the vectors, so callers take references to elements only
  // afterwards.
  std::size_t findOrAdd(bool relationship, std::string_view name) {
    Scope& scope = stack_.back();
    Prim& prim = scope.prim;
    const std::size_t asAttribute = scope.attributes.find(prim.attributes, name);
    const std::size_t asRelationship = scope.relationships.find(prim.relationships, name);
    if ((relationship ? asAttribute : asRelationship) != npos) {
      in_.fail("an attribute and a relationship of the same name");
    }
    if (relationship && asRelationship != npos) return asRelationship;
    if (!relationship && asAttribute != npos) return asAttribute;
    countSpec();
    if (relationship) {
      // The property, its parallel entry and the index must grow together; the index comes last
      // because it reads the name of the newest item.
      prim.relationships.emplace_back().name = name;
      scope.relationshipEdits.emplace_back();
      scope.relationships.added(prim.relationships);
      return prim.relationships.size() - 1;
    }
    prim.attributes.emplace_back().name = name;
    scope.attributeStates.emplace_back();
    scope.attributes.added(prim.attributes);
    return prim.attributes.size() - 1;
  }

  void readRelationship(ListOp op) {
    const std::string_view name = in_.name("expected a relationship name");
    const std::size_t index = findOrAdd(true, name);
    Scope& scope = stack_.back();
    if (in_.consume('.')) {
      // The default target and time samples of old layers: read and dropped.
      if (in_.consumeWord("default")) {
        in_.expect('=', "expected = after default");
        in_.scenePath();
      } else if (in_.consumeWord("timeSamples")) {
        in_.expect('=', "expected = after timeSamples");
        if (in_.peek() != '{') in_.fail("expected { after timeSamples =");
        in_.skipGroup(limits_.maxDepth);
      } else {
        in_.fail("expected default or timeSamples");
      }
      return;
    }
    // A relationship without "=" is still registered, with no edit set. The targets are resolved
    // as they are read, while the path of the enclosing prim is current.
    if (in_.consume('=')) scope.relationshipEdits[index].set(op, readTargets());
    if (in_.peek() == '(') readMetadata([](ListOp, std::string_view) { return false; });
  }

  // Handles a plain declaration, a default value, and the connect, timeSamples and spline forms.
  // All of them register the attribute, so "float a" and "float a.connect = </B.c>" speak of the
  // same entry, and their types must agree.
  void readAttribute(ListOp op, std::string_view typeWord, bool uniform) {
    std::string typeName(typeWord);
    if (in_.consume('[')) {
      in_.expect(']', "expected ] after an array type");
      typeName += "[]";
    }
    const std::string_view name = in_.name("expected an attribute name");
    std::string_view field;
    if (in_.consume('.')) {
      field = in_.name("expected connect or timeSamples", false);
      if (field != "connect" && field != "timeSamples" && field != "spline") {
        in_.fail("expected connect or timeSamples");
      }
    }
    const std::size_t index = findOrAdd(false, name);
    Scope& scope = stack_.back();
    Attribute& attribute = scope.prim.attributes[index];
    AttributeState& state = scope.attributeStates[index];
    if (attribute.typeName.empty()) {
      attribute.typeName = std::move(typeName);
    } else if (attribute.typeName != typeName) {
      in_.fail("an attribute declared again with another type");
    }
    // Once any statement calls the attribute uniform it stays so, even if later ones leave the
    // word out.
    attribute.uniform = attribute.uniform || uniform;
    if (field == "connect") {
      in_.expect('=', "expected = after connect");
      // Further connect statements reuse the same edit, so "prepend" and "append" lines for one
      // attribute are kept side by side.
      if (state.connectionEdit < 0) {
        state.connectionEdit = static_cast<std::int32_t>(scope.connectionEdits.size());
        scope.connectionEdits.emplace_back();
      }
      scope.connectionEdits[static_cast<std::size_t>(state.connectionEdit)].set(op, readTargets());
    } else if (op != ListOp::explicitItems) {
      // List keywords make sense only with connect, which was handled above.
      in_.fail("a list edit of an attribute's value");
    } else if (field == "timeSamples") {
      in_.expect('=', "expected = after timeSamples");
      readTimeSamples(attribute, state, valueType(attribute.typeName));
    } else if (field == "spline") {
      in_.expect('=', "expected = after spline");
      if (in_.peek() != '{') in_.fail("expected { after spline =");
      in_.skipGroup(limits_.maxDepth);
    } else if (in_.consume('=')) {
      if (in_.consumeWord("None")) {
        // With samples already read, the value taken from them stays. hasDefault is not set here,
        // so None does not keep later samples from supplying a value.
        if (!state.hasSamples) attribute.value = std::monostate{};
      } else {
        // Overwrites a value that samples may have left, and the flag then keeps later samples
        // from replacing this one.
        attribute.value = readValue(valueType(attribute.typeName));
        state.hasDefault = true;
      }
    }
    if (in_.peek() == '(') {
      readMetadata([&](ListOp metadataOp, std::string_view key) {
        if (metadataOp != ListOp::explicitItems) return false;
        if (key == "interpolation") {
          attribute.interpolation = in_.quoted();
        } else if (key == "elementSize") {
          attribute.elementSize = in_.integer();
          if (attribute.elementSize < 1) in_.fail("an element size below 1");
        } else {
          return false;
        }
        return true;
      });
    }
  }

  // "{ time: value, ... }": the value of the earliest time becomes the attribute's value unless a
  // default is given.
  void readTimeSamples(Attribute& attribute, AttributeState& state, const ValueType& type) {
    in_.expect('{', "expected { after timeSamples =");
    // All samples are read, since the scanner must get past them, but just one is kept in memory.
    // None counts as a sample with an empty value.
    std::optional<Value> earliest;
    double earliestTime = 0;
    while (!in_.consume('}')) {
      step();
      const double time = in_.real();
      in_.expect(':', "expected : after a sample's time");
      Value value = in_.consumeWord("None") ? Value() : readValue(type);
      // A time that is not a number is earlier than none; it is taken only when no other is.
      if (!earliest || time <= earliestTime || (std::isnan(earliestTime) && !std::isnan(time))) {
        // Equal times let the later sample win: "{ 2: a, 1: b, 1: c }" ends with c.
        earliest = std::move(value);
        earliestTime = time;
      }
      if (!in_.consume(',')) {
        in_.expect('}', "expected , or } in time samples");
        break;
      }
    }
    // An empty set of samples changes neither the value nor the flags.
    if (!earliest) return;
    state.hasSamples = true;
    if (!state.hasDefault) attribute.value = std::move(*earliest);
  }

  Value readValue(const ValueType& type) {
    // Compares the brackets a value needs with the depth limit before any is read: matrix4d[]
    // needs 1 for the array plus 2 for the matrix, so 3; float3 needs 1.
    if (type.nesting() > limits_.maxDepth) overBudget();
    if (type.kind == Kind::other) {
      skipValue();
      return {};
    }
    if (type.array) return readArray(type);
    switch (type.kind) {
      case Kind::boolean:
        return readBool();
      case Kind::integer:
        // Testing columns is enough to recognise a scalar, as each matrix type in the table has
        // more than one column as well.
        if (type.columns == 1) return in_.integer();
        return readNumbers<std::int64_t>(type, false);
      case Kind::real:
        if (type.columns == 1) return in_.real();
        return readNumbers<double>(type, false);
      case Kind::string:
        return in_.quoted();
      case Kind::token:
        return Token{in_.quoted()};
      case Kind::asset:
        return AssetPath{in_.assetPath()};
      case Kind::other:
        break;
    }
    return {};
  }

  // Accepts the words true and false as well as the integers 0 and 1; any other integer is an
  // error.
  bool readBool() {
    if (in_.consumeWord("true")) return true;
    if (in_.consumeWord("false")) return false;
    const std::int64_t value = in_.integer();
    if (value != 0 && value != 1) in_.fail("expected true or false");
    return value == 1;
  }

  // Picks the scanner call from the element type, so tuples, matrices and arrays of integers and
  // reals share one set of readers.
  template <class T>
  T number() {
    if constexpr (std::is_same_v<T, double>) {
      return in_.real();
    } else {
      return in_.integer();
    }
  }

  // Requires exactly `size` numbers, with a comma permitted after the last. For size 3, "(1, 2)"
  // fails where the second comma is expected, and "(1, 2, 3, 4)" fails at the 4, where only ")"
  // may follow.
  template <class T>
  void readTuple(std::vector<T>& out, int size) {
    in_.expect('(', "expected ( before a tuple");
    for (int i = 0; i < size; ++i) {
      if (i > 0) in_.expect(',', "a tuple shorter than its type");
      out.push_back(number<T>());
    }
    in_.consume(',');
    in_.expect(')', "a tuple longer than its type");
  }

  // One value of the type's shape, its numbers appended to `out`.
  template <class T>
  void readShaped(std::vector<T>& out, const ValueType& type) {
    // Rows are appended one after another with no separators, so ((1, 2), (3, 4)) becomes 1, 2, 3,
    // 4.
    if (type.rows > 1) {
      in_.expect('(', "expected ( before a matrix");
      for (int row = 0; row < type.rows; ++row) {
        if (row > 0) in_.expect(',', "a matrix with fewer rows than its type");
        readTuple(out, type.columns);
      }
      in_.consume(',');
      in_.expect(')', "a matrix with more rows than its type");
    } else if (type.columns > 1) {
      readTuple(out, type.columns);
    } else {
      out.push_back(number<T>());
    }
  }

  // The result is flat whatever the shape: a float3[] with two points gives six numbers, and the
  // type is needed to group them again. The element budget counts each tuple or matrix once, so
  // those two points cost 2.
  template <class T>
  std::vector<T> readNumbers(const ValueType& type, bool array) {
    std::vector<T> out;
    if (array) {
      readListItems([&] { readShaped(out, type); });
    } else {
      readShaped(out, type);
    }
    return out;
  }

  // For arrays whose items are single values; readListItems() supplies the counting and the comma
  // rules.
  template <class T, class Read>
  std::vector<T> readItems(Read&& read) {
    std::vector<T> out;
    readListItems([&] { out.push_back(read()); });
    return out;
  }

  Value readArray(const ValueType& type) {
    in_.expect('[', "expected [ before an array");
    switch (type.kind) {
      case Kind::real:
        return readNumbers<double>(type, true);
      case Kind::integer:
        return readNumbers<std::int64_t>(type, true);
      case Kind::boolean:
        // Boolean arrays are stored as 64-bit integers, 0 or 1, unlike a single boolean, which
        // stays a bool.
        return readItems<std::int64_t>([&] { return std::int64_t{readBool()}; });
      case Kind::string:
        return readItems<std::string>([&] { return in_.quoted(); });
      case Kind::token:
        return readItems<Token>([&] { return Token{in_.quoted()}; });
      case Kind::asset:
        return readItems<AssetPath>([&] { return AssetPath{in_.assetPath()}; });
      case Kind::other:
        break;
    }
    return {};
  }

  Scanner in_;
  // A reference, so the limits must outlive the parser.
  const LayerLimits& limits_;
  // Growing this vector can move all scopes, so a reference to one holds only until the next block
  // opens.
  std::vector<Scope> stack_;
  // The path of the innermost prim being read ("" at the layer's top).
  std::string path_;
  // The number of prims and variants now open. The two counters below it run over the whole layer
  // and are not lowered when a block closes.
  std::int64_t depth_ = 0;
  std::int64_t specs_ = 0;
  std::int64_t elements_ = 0;
  // What is left of the budget of copied path text.
  std::int64_t copiedLeft_;
  std::uint32_t steps_ = 0;
};

}  // namespace

// The size limit is checked before any parsing starts. The parser is used for one text and
// discarded, so no counter or path carries over to the next layer.
Layer readUSDA(std::string_view text, const LayerLimits& limits) {
  if (static_cast<std::int64_t>(text.size()) > limits.maxLayerBytes) overBudget();
  return Parser(text, limits).read();
}

}  // namespace Tessaria::USD
