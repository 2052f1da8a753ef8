// The JSON reader of glTF documents: one pass over the text into a flat tree of 16-byte values
// (strict RFC 8259 JSON, a leading UTF-8 byte order mark allowed, whatever follows a NUL byte
// after the value ignored), within budgets of bytes, nesting and values. Strings are views into
// the document's own copy of the text, their escapes decoded in place; a container's elements
// (an object's keys and values, alternating) lie side by side, so an element is found by its
// index and a member by a scan of its object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria::GLTFJSON {

struct Limits {
  std::size_t maxBytes = 0;
  // How many arrays and objects may stand inside each other.
  int maxDepth = 0;
  // Values of the whole text, an object's keys counted.
  std::size_t maxValues = 0;
};

// Thrown for text that is no JSON or passes a limit, with the byte offset where reading stopped.
struct ParseError {
  enum class Reason { syntax, tooLarge, tooDeep, tooManyValues };
  Reason reason;
  std::size_t offset;
};

enum class Kind : std::uint8_t {
  null,
  boolean,
  integer,          // fits std::int64_t
  unsignedInteger,  // above std::int64_t, fits std::uint64_t
  floating,         // a fraction or exponent, or an integer too large for 64 bits
  string,
  array,
  object,
};

class Document;

class Value {
 public:
  Kind kind() const noexcept { return kind_; }
  bool isNull() const noexcept { return kind_ == Kind::null; }
  bool isBoolean() const noexcept { return kind_ == Kind::boolean; }
  bool isNumber() const noexcept {
    return kind_ == Kind::integer || kind_ == Kind::unsignedInteger || kind_ == Kind::floating;
  }
  bool isString() const noexcept { return kind_ == Kind::string; }
  bool isArray() const noexcept { return kind_ == Kind::array; }
  bool isObject() const noexcept { return kind_ == Kind::object; }

  // An array's elements or an object's members; 0 for anything else.
  std::size_t size() const noexcept {
    return kind_ == Kind::array || kind_ == Kind::object ? size_ : 0;
  }
  bool empty() const noexcept { return size() == 0; }

  // The elements of an array (none for anything else).
  const Value* begin() const noexcept { return kind_ == Kind::array ? children_ : nullptr; }
  const Value* end() const noexcept { return kind_ == Kind::array ? children_ + size_ : nullptr; }
  // Element `index` (< size()) of an array.
  const Value& operator[](std::size_t index) const noexcept { return children_[index]; }

  // The member named `key` of an object, the last one when the name repeats; none when there is
  // no such member or this is no object.
  const Value* find(std::string_view key) const noexcept;

  bool boolean() const noexcept { return boolean_; }
  // Any number as a double; 0 for anything else.
  double number() const noexcept;
  // The value of an integer (Kind::integer).
  std::int64_t integer() const noexcept { return integer_; }
  // The value of an integer above std::int64_t (Kind::unsignedInteger).
  std::uint64_t unsignedInteger() const noexcept { return unsigned_; }
  std::string_view string() const noexcept {
    return kind_ == Kind::string ? std::string_view(chars_, size_) : std::string_view();
  }

  // Compact JSON text of the value, numbers and strings written as the program's other JSON
  // writer writes them and object members in name order; for messages.
  std::string dump() const;

  // An empty array, for lists a document leaves out.
  static const Value& emptyArray() noexcept;

 private:
  friend class Parser;
  union {
    const Value* children_ = nullptr;
    const char* chars_;
    std::uint64_t index_;  // of the first element while the tree is built
    std::int64_t integer_;
    std::uint64_t unsigned_;
    double floating_;
    bool boolean_;
  };
  std::uint32_t size_ = 0;
  Kind kind_ = Kind::null;
};
static_assert(sizeof(Value) == 16);

class Document {
 public:
  // Throws ParseError.
  static Document parse(std::string_view text, const Limits& limits);
  // Whether `text` is JSON at all, however deep and large.
  static bool accepts(std::string_view text);

  const Value& root() const noexcept { return values_.back(); }

 private:
  friend class Parser;
  std::unique_ptr<char[]> text_;
  std::vector<Value> values_;
};

}  // namespace Tessaria::GLTFJSON
