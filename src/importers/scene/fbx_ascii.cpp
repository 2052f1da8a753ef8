// ASCII FBX files: a brace check over the whole text, then the text read into the same node tree
// as a binary file ("Name: value, value { children }", arrays as "*count { a: values }"), which
// then goes through the same object graph, materials and geometry stages.
#include <algorithm>
#include <charconv>
#include <limits>

#include "importers/scene/fbx_loader.hpp"

namespace Tessaria::FBXLoader {
namespace {

constexpr std::size_t maxTokenBytes = 128;

constexpr bool isNumberByte(char c) noexcept {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// A decimal real spanning the whole token: optional sign, digits, optional fraction and exponent
// (no "inf", "nan" or hexadecimal forms can occur: the token holds only number bytes).
bool parseReal(std::string_view token, double& value) noexcept {
  std::string_view body = token;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  // One sign at most: "+-1" and "++1" are no numbers.
  if (body.empty() || body.front() == '+' || (body.front() == '-' && token.front() == '+'))
    return false;
  const auto [end, error] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  return error == std::errc() && end == body.data() + body.size();
}

// Lists that hold indices: every value must be an integer.
constexpr std::string_view integerLists[] = {"PolygonVertexIndex", "UVIndex",      "Materials",
                                             "TextureId",          "NormalsIndex", "Edges"};
// Lists that a 6.x file writes as plain values after the name; they become one array, as the
// binary reader makes them.
constexpr std::string_view valueLists[] = {"Vertices", "PolygonVertexIndex", "UV",
                                           "UVIndex",  "Materials",          "TextureId"};

template <std::size_t N>
bool isOneOf(std::string_view value, const std::string_view (&set)[N]) noexcept {
  return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

constexpr bool isNameByte(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '|';
}

// The values of one node as they are read, kept compactly: each number as a real and (when it is
// one) an integer, the texts with their places among the values.
struct Values {
  std::vector<double> reals;
  std::vector<std::int64_t> wholes;
  std::vector<bool> integer;
  bool integers = true;
  std::vector<std::pair<std::size_t, std::string>> texts;

  std::size_t size() const noexcept { return reals.size() + texts.size(); }
};

// The reader of one text into nodes; the structure check has passed, so braces balance and nest
// within the depth limit.
class TreeReader {
 public:
  TreeReader(std::string_view text, Budget& budget) : text_(text), budget_(budget) {}

  std::vector<Node> read() {
    std::vector<Node> top;
    readChildren(top, 1);
    return top;
  }

 private:
  // Reads nodes into `out` until a closing brace (consumed) or the end of the text; `parent` is
  // the name of the node they belong to.
  void readChildren(std::vector<Node>& out, std::int64_t depth, std::string_view parent = {}) {
    for (;;) {
      skipSpace();
      if (at_ >= text_.size()) return;
      const char c = text_[at_];
      if (c == '}') {
        ++at_;
        return;
      }
      std::string name;
      if (c == '{') {
        // Children without a name before them.
        budget_.enterNode(depth);
      } else if (auto key = readKey()) {
        name = std::move(*key);
        budget_.enterNode(depth);
      } else {
        // A stray value outside any node is passed over.
        Values stray;
        readValue(stray);
        continue;
      }
      Node node;
      node.name = std::move(name);
      Values values;
      bool hasChildren = false;
      for (;;) {
        skipSpace();
        if (at_ >= text_.size()) break;
        const char d = text_[at_];
        if (d == '{') {
          ++at_;
          hasChildren = true;
          break;
        }
        if (d == '}' || startsKey()) break;
        readValue(values);
      }
      if (hasChildren) readChildren(node.children, depth + 1, node.name);
      node.properties = node.name == "a" ? arrayOf(parent, values) : properties(node.name, values);
      // "a: values" inside a list node carries the list itself.
      const auto list = std::find_if(node.children.begin(), node.children.end(),
                                     [](const Node& child) { return child.name == "a"; });
      if (list != node.children.end() && node.properties.empty()) {
        node.properties = std::move(list->properties);
        node.children.erase(list);
      }
      out.push_back(std::move(node));
    }
  }

  void skipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ';') {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
        ++at_;
      } else {
        return;
      }
    }
  }

  // Whether a name followed by a colon starts at the position.
  bool startsKey() const {
    std::size_t i = at_;
    if (i >= text_.size() || !isNameByte(text_[i]) || (text_[i] >= '0' && text_[i] <= '9'))
      return false;
    while (i < text_.size() && isNameByte(text_[i])) ++i;
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
    return i < text_.size() && text_[i] == ':';
  }

  std::optional<std::string> readKey() {
    if (!startsKey()) return std::nullopt;
    const std::size_t start = at_;
    while (isNameByte(text_[at_])) ++at_;
    std::string name(text_.substr(start, at_ - start));
    at_ = text_.find(':', at_) + 1;
    budget_.chargeParser(static_cast<std::int64_t>(name.size()) + 1, 2);
    return name;
  }

  // Appends the next value; an element count ("*12") adds nothing.
  void readValue(Values& values) {
    if (text_[at_] == '"') {
      ++at_;
      std::string out;
      while (at_ < text_.size() && text_[at_] != '"') {
        if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
        out.push_back(text_[at_++]);
      }
      if (at_ < text_.size()) ++at_;  // the closing quote (the structure check saw one)
      addText(values, std::move(out));
      return;
    }
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '{' || c == '}' ||
          c == ';' || c == '"')
        break;
      ++at_;
    }
    if (at_ == start) {
      ++at_;  // a byte no value can start with
      return;
    }
    const std::string_view token = text_.substr(start, at_ - start);
    if (token.front() == '*') return;
    if (!std::all_of(token.begin(), token.end(), isNumberByte)) {
      addText(values, std::string(token));
      return;
    }
    if (token.size() > maxTokenBytes) throwImportLimit();
    std::int64_t whole = 0;
    double real = 0;
    const bool integer = parseInteger(token, whole);
    if (integer)
      real = static_cast<double>(whole);
    else if (!parseReal(token, real))
      throwCorrupt("ASCII-Zahl");
    if (static_cast<std::int64_t>(values.reals.size()) >= budget_.limits.arrayBytes / 8 ||
        budget_.parserBytes < 16)
      throwImportLimit();
    budget_.parserBytes -= 16;
    values.reals.push_back(real);
    values.wholes.push_back(whole);
    values.integer.push_back(integer);
    values.integers = values.integers && integer;
  }

  void addText(Values& values, std::string text) {
    if (static_cast<std::int64_t>(text.size()) > budget_.limits.arrayBytes) throwImportLimit();
    budget_.chargeParser(static_cast<std::int64_t>(text.size()) + 1, 2);
    values.texts.emplace_back(values.size(), std::move(text));
  }

  static bool parseInteger(std::string_view token, std::int64_t& value) noexcept {
    std::string_view body = token;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    if (body.empty() || body.front() == '+' || (body.front() == '-' && token.front() == '+'))
      return false;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    return error == std::errc() && end == body.data() + body.size();
  }

  // One array property of the numbers (texts among them are dropped): 64-bit integers when all
  // are, else reals. The index lists of `owner` take integers only.
  static std::vector<Property> arrayOf(std::string_view owner, Values& values) {
    if (!values.integers && isOneOf(owner, integerLists)) throwCorrupt("ASCII-Zahl");
    if (values.integers) return {std::move(values.wholes)};
    return {std::move(values.reals)};
  }

  // A node's values as properties: one each, or one array for the lists that 6.x files write as
  // plain values.
  static std::vector<Property> properties(const std::string& name, Values& values) {
    if (values.texts.empty() && !values.reals.empty() && isOneOf(name, valueLists))
      return arrayOf(name, values);
    std::vector<Property> out;
    out.reserve(values.size());
    std::size_t number = 0, text = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (text < values.texts.size() && values.texts[text].first == k) {
        out.emplace_back(std::move(values.texts[text++].second));
      } else if (values.integer[number]) {
        out.emplace_back(std::vector<std::int64_t>{values.wholes[number++]});
      } else {
        out.emplace_back(std::vector<double>{values.reals[number++]});
      }
    }
    return out;
  }

  std::string_view text_;
  Budget& budget_;
  std::size_t at_ = 0;
};

// The file's version from "FBXHeaderExtension" > "FBXVersion"; 7400 when it names none.
std::uint32_t fileVersion(std::span<const Node> nodes) {
  for (const Node& node : nodes) {
    if (node.name != "FBXHeaderExtension") continue;
    if (const Node* version = firstChild(node, "FBXVersion");
        version && !version->properties.empty())
      if (const auto number = propertyID(version->properties.front());
          number && *number > 0 && *number < 100'000)
        return static_cast<std::uint32_t>(*number);
  }
  return 7400;
}

}  // namespace

void checkASCIIStructure(std::string_view text, std::int64_t maxDepth) {
  enum class State { plain, comment, string };
  State state = State::plain;
  bool escaped = false;
  std::int64_t depth = 0;
  for (const char c : text) {
    switch (state) {
      case State::comment:
        if (c == '\r' || c == '\n') state = State::plain;
        break;
      case State::string:
        if (escaped)
          escaped = false;
        else if (c == '\\')
          escaped = true;
        else if (c == '"')
          state = State::plain;
        break;
      case State::plain:
        if (c == '"') {
          state = State::string;
        } else if (c == ';') {
          state = State::comment;
        } else if (c == '{') {
          if (depth == maxDepth) throwImportLimit();
          ++depth;
        } else if (c == '}') {
          if (depth == 0) throwCorrupt("ASCII-Klammern");
          --depth;
        }
        break;
    }
  }
  if (depth != 0 || state == State::string) throwCorrupt("ASCII-Klammern");
}

std::vector<GLBLoader::PrimitiveSoup> readASCIIGeometry(std::string_view text,
                                                        const std::filesystem::path& file,
                                                        Budget& budget) {
  checkASCIIStructure(text, budget.limits.depth);
  BinaryTree tree;
  tree.nodes = TreeReader(text, budget).read();
  tree.version = fileVersion(tree.nodes);
  if (tree.version <= 6999) tree.nodes = upgradeLegacyScene(std::move(tree.nodes), budget);
  // A fragment that holds only the lists of one mesh reads as that mesh.
  if (collectNodes(tree.nodes, "Geometry").empty())
    tree.nodes = {Node{"Objects", {}, {Node{"Geometry", {}, std::move(tree.nodes)}}}};
  return readScene(tree.nodes, file, budget);
}

}  // namespace Tessaria::FBXLoader
