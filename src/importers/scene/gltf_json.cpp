/*
 * Parses JSON text into one flat array of values and writes values back as text. Document::parse()
 * copies the text, because Parser decodes string escapes in place, and string values then point
 * into that copy. Parser::run() walks the text in a loop, not by recursion, and reports a fault by
 * throwing ParseError with the byte position. The elements of a container lie side by side before
 * the container itself, and the root comes last. Value::find() and dump() rely on that layout, in
 * which an object's names and values alternate.
 */
#include "importers/scene/gltf_json.hpp"

#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <map>

#include "core/utf8.hpp"

namespace Tessaria::GLTFJSON {
namespace {

using Reason = ParseError::Reason;

bool isSpace(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Whether a decimal number that a double cannot hold is too large (rather than too small): the
// position of its first significant digit, moved by its exponent, lies above the point.
bool overflows(const char* start, const char* end) noexcept {
  const char* q = start;
  if (*q == '-') ++q;
  long long magnitude = 0;
  // 1e400 has one digit before the point and exponent 400, so the sum 401 means too large;
  // 0.001e-400 starts at -2 and ends at -402, too small.
  if (*q != '0') {
    while (q != end && isDigit(*q)) ++q, ++magnitude;
  } else {
    ++q;
    if (q != end && *q == '.') {
      ++q;
      while (q != end && *q == '0') ++q, --magnitude;
    }
  }
  while (q != end && *q != 'e' && *q != 'E') ++q;
  long long exponent = 0;
  if (q != end) {
    ++q;
    const bool negative = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    // The cap keeps a long run of exponent digits from overflowing the number; the sign is applied
    // after it.
    for (; q != end; ++q) exponent = std::min(exponent * 10 + (*q - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

}  // namespace

// One pass over the text with a stack of open containers. A finished value waits in `pending_`
// until its container closes; then the container's elements move, side by side, to the end of
// the document's values and the container takes their place. Pointers to the elements are set
// once every value has its final place.
class Parser {
 public:
  // Builds into `values` unless it is null (then the text is only checked).
  Parser(char* begin, char* end, const Limits& limits, std::vector<Value>* values)
      : p_(begin), begin_(begin), end_(end), limits_(limits), values_(values) {}

  void run() {
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    for (;;) {
      skipSpace();
      if (p_ == end_) fail();
      const char c = *p_;
      if (c == '{' || c == '[') {
        const bool object = c == '{';
        open(object);
        skipSpace();
        // A filled container needs only its first key read here; its first value is the next
        // round's work. An empty one closes at once.
        if (!at(object ? '}' : ']')) {
          if (object) key();
          continue;
        }
        ++p_;
        close();
      } else {
        scalar();
      }
      if (!next()) break;
    }
    if (values_ == nullptr) return;
    // After the last close only the root waits in `pending_`. It goes in last, so it is the final
    // element of the array.
    values_->push_back(pending_.front());
    Value* const first = values_->data();
    // Earlier insertions may have moved the array's storage, so only now can an index become an
    // address.
    for (Value& value : *values_) {
      if (value.kind_ == Kind::array || value.kind_ == Kind::object)
        value.children_ = first + value.index_;
    }
  }

 private:
  [[noreturn]] void fail(Reason reason = Reason::syntax) const {
    throw ParseError{reason, static_cast<std::size_t>(p_ - begin_)};
  }
  void skipSpace() noexcept {
    while (p_ != end_ && isSpace(*p_)) ++p_;
  }
  bool at(char c) const noexcept { return p_ != end_ && *p_ == c; }
  void charge() {
    // Keys count as values too, since string() charges for them.
    if (++count_ > limits_.maxValues) fail(Reason::tooManyValues);
  }
  void push(const Value& value) {
    if (values_ != nullptr) pending_.push_back(value);
  }

  // After a value: the separators and closing brackets up to the next value; false at the end
  // of the text.
  bool next() {
    for (;;) {
      skipSpace();
      if (objects_.empty()) {
        // A NUL byte ends the text, as it ends it for the program's other JSON reader: GLB
        // writers pad the JSON chunk with NULs as well as with spaces.
        if (p_ != end_ && *p_ != '\0') fail();
        return false;
      }
      if (p_ == end_) fail();
      const bool object = objects_.back();
      // A comma must be followed by a value or a key: with [1,] the main loop meets the bracket
      // where it expects a value and fails.
      if (*p_ == ',') {
        ++p_;
        if (object) key();
        return true;
      }
      if (*p_ != (object ? '}' : ']')) fail();
      ++p_;
      // Closing a container finishes a value of the one around it, so the loop goes on until a
      // comma or the end.
      close();
    }
  }

  void open(bool object) {
    // Checked before the push, so `maxDepth` containers may be open at once and one more fails.
    if (objects_.size() >= static_cast<std::size_t>(limits_.maxDepth)) fail(Reason::tooDeep);
    charge();
    objects_.push_back(object);
    if (values_ != nullptr) firsts_.push_back(pending_.size());
    ++p_;
  }

  void close() {
    const bool object = objects_.back();
    objects_.pop_back();
    if (values_ == nullptr) return;
    // For {"a":[1,2]} the array closes with "a", 1, 2 pending: 1 and 2 move to places 0 and 1, and
    // the array stands in for them. The object then moves "a" and the array to places 2 and 3, and
    // gets index 2 and, as names and values alternate, size 1.
    const std::size_t first = firsts_.back();
    firsts_.pop_back();
    const std::size_t n = pending_.size() - first;
    Value container;
    container.kind_ = object ? Kind::object : Kind::array;
    container.size_ = static_cast<std::uint32_t>(object ? n / 2 : n);
    container.index_ = values_->size();
    values_->insert(values_->end(), pending_.begin() + static_cast<std::ptrdiff_t>(first),
                    pending_.end());
    pending_.resize(first);
    pending_.push_back(container);
  }

  // An object's key and its colon.
  void key() {
    skipSpace();
    if (!at('"')) fail();
    string();
    skipSpace();
    if (!at(':')) fail();
    ++p_;
  }

  void scalar() {
    Value value;
    switch (*p_) {
      case '"':
        // Strings and numbers charge and push themselves, so these paths return instead of
        // reaching the shared end.
        string();
        return;
      case 't':
        literal("true");
        value.kind_ = Kind::boolean;
        value.boolean_ = true;
        break;
      case 'f':
        literal("false");
        value.kind_ = Kind::boolean;
        value.boolean_ = false;
        break;
      case 'n':
        literal("null");
        break;
      default:
        number();
        return;
    }
    charge();
    push(value);
  }

  // The byte after the word is left to next(), which rejects "truex".
  void literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      fail();
    }
    p_ += word.size();
  }

  void digits() {
    if (p_ == end_ || !isDigit(*p_)) fail();
    while (p_ != end_ && isDigit(*p_)) ++p_;
  }

  void number() {
    char* const start = p_;
    const bool negative = at('-');
    if (negative) ++p_;
    // A leading zero stands alone: in 01 the number ends after the 0 and next() rejects the 1.
    if (at('0')) {
      ++p_;
    } else {
      digits();
    }
    bool integral = true;
    if (at('.')) {
      integral = false;
      ++p_;
      digits();
    }
    if (at('e') || at('E')) {
      integral = false;
      ++p_;
      if (at('+') || at('-')) ++p_;
      digits();
    }
    charge();
    Value value;
    if (integral) {
      // Up to 18 digits always fit: most of a document's numbers take this way.
      const char* digit = negative ? start + 1 : start;
      if (p_ - digit <= 18) {
        std::int64_t magnitude = 0;
        for (; digit != p_; ++digit) magnitude = magnitude * 10 + (*digit - '0');
        value.kind_ = Kind::integer;
        value.integer_ = negative ? -magnitude : magnitude;
        push(value);
        return;
      }
      // With 19 digits or more the types are tried in turn: 9223372036854775807 is an integer,
      // 9223372036854775808 an unsigned one, and 18446744073709551616 or a negative number below
      // the signed range becomes a double.
      if (std::from_chars(start, p_, value.integer_).ec == std::errc()) {
        value.kind_ = Kind::integer;
        push(value);
        return;
      }
      if (!negative && std::from_chars(start, p_, value.unsigned_).ec == std::errc()) {
        value.kind_ = Kind::unsignedInteger;
        push(value);
        return;
      }
    }
    value.kind_ = Kind::floating;
    const auto [end, error] = std::from_chars(start, p_, value.floating_);
    // from_chars leaves the result untouched when it is out of range, so the zero is set by hand:
    // 1e400 fails the parse, -1e-400 becomes -0.0.
    if (error == std::errc::result_out_of_range) {
      if (overflows(start, p_)) fail();
      value.floating_ = negative ? -0.0 : 0.0;
    } else if (error != std::errc() || end != p_) {
      fail();
    }
    push(value);
  }

  std::uint32_t hex4() {
    if (end_ - p_ < 4) fail();
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      const char c = *p_;
      std::uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        fail();
      }
      value = value << 4 | digit;
    }
    return value;
  }

  // The escape after a backslash, written at `out` (never past the escape's own bytes).
  void escape(char*& out) {
    if (p_ == end_) fail();
    switch (*p_++) {
      case '"':
        *out++ = '"';
        return;
      case '\\':
        *out++ = '\\';
        return;
      case '/':
        *out++ = '/';
        return;
      case 'b':
        *out++ = '\b';
        return;
      case 'f':
        *out++ = '\f';
        return;
      case 'n':
        *out++ = '\n';
        return;
      case 'r':
        *out++ = '\r';
        return;
      case 't':
        *out++ = '\t';
        return;
      case 'u':
        break;
      default:
        --p_;
        fail();
    }
    std::uint32_t c = hex4();
    if (c >= 0xDC00 && c <= 0xDFFF) fail();
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') fail();
      p_ += 2;
      const std::uint32_t low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) fail();
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Twelve bytes of escape shrink
      // to four of UTF-8, so `out` stays behind the read position.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    out = putUTF8(out, c);
  }

  // One well-formed UTF-8 sequence of two to four bytes (the byte at `p_` is not ASCII), copied
  // to `out`.
  void multibyte(char*& out) {
    const std::size_t length =
        validUTF8Length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
    if (length == 0) fail();
    for (std::size_t i = 0; i < length; ++i) *out++ = *p_++;
  }

  // A string from its opening quote on, its escapes decoded in place.
  void string() {
    charge();
    ++p_;
    char* const first = p_;
    // Plain ASCII needs no copy.
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    // From the first escape on, `out` falls behind `p_` and the rest of the string is moved down
    // over the gap.
    char* out = p_;
    for (;;) {
      if (p_ == end_) fail();
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c == '\\') {
        ++p_;
        escape(out);
      } else if (c < 0x20) {
        fail();
      } else if (c < 0x80) {
        *out++ = *p_++;
      } else {
        multibyte(out);
      }
    }
    ++p_;
    Value value;
    value.kind_ = Kind::string;
    // Points into the parser's text, with no terminator: the text must live as long as the value.
    value.chars_ = first;
    value.size_ = static_cast<std::uint32_t>(out - first);
    push(value);
  }

  char* p_;
  char* const begin_;
  char* const end_;
  const Limits limits_;
  std::vector<Value>* const values_;
  std::vector<Value> pending_;
  std::vector<bool> objects_;        // of each open container: object (or array)
  std::vector<std::size_t> firsts_;  // of each open container: its first element in `pending_`
  std::size_t count_ = 0;
};

namespace {

void dumpString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (const auto byte = static_cast<unsigned char>(c); byte < 0x20) {
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The shortest digits that read back as `value`, placed as fixed-point between 1e-5 and 1e15
// (with ".0" after an integer) and with a two-digit exponent elsewhere.
void dumpFloating(std::string& out, double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  // Expects a finite value, since infinity has no exponent to find; the parser refuses numbers too
  // large for a double.
  const std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);
  int exponent = 0;
  // from_chars takes a minus but not a plus, so the plus is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  // 150 has digits 15, k = 2 and n = 3: one zero is added for 150.0. 12.5 has k = 3 and n = 2, so
  // the point falls inside the digits. 0.00025 has n = -3 and gets three zeros after the point.
  // 1e15 has n = 16 and 1e-5 has n = -4, so both take an exponent, as 1e+15 and 1e-05.
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // digits before the point
  if (value == 0) {
    out += "0.0";
  } else if (k <= n && n <= 15) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= 15) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-4 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    const int shown = n - 1;
    out += shown < 0 ? "e-" : "e+";
    const int magnitude = shown < 0 ? -shown : shown;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  }
}

// Recurses once a level, so the depth limit of the parse bounds the call stack.
void dumpValue(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::null:
      out += "null";
      return;
    case Kind::boolean:
      out += value.boolean() ? "true" : "false";
      return;
    case Kind::integer:
      out += std::to_string(value.integer());
      return;
    case Kind::unsignedInteger:
      out += std::to_string(value.unsignedInteger());
      return;
    case Kind::floating:
      dumpFloating(out, value.number());
      return;
    case Kind::string:
      dumpString(out, value.string());
      return;
    case Kind::array: {
      out += '[';
      bool first = true;
      for (const Value& element : value) {
        if (!first) out += ',';
        first = false;
        dumpValue(out, element);
      }
      out += ']';
      return;
    }
    case Kind::object: {
      // Once each name, its last value, in name order.
      std::map<std::string_view, const Value*> members;
      const Value* slots = &value[0];
      // A later member overwrites an earlier one of the same name, which matches find().
      for (std::size_t i = 0; i < value.size(); ++i)
        members[slots[2 * i].string()] = &slots[2 * i + 1];
      out += '{';
      bool first = true;
      for (const auto& [name, member] : members) {
        if (!first) out += ',';
        first = false;
        dumpString(out, name);
        out += ':';
        dumpValue(out, *member);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

const Value* Value::find(std::string_view key) const noexcept {
  if (kind_ != Kind::object) return nullptr;
  // Searches from the back, so the last of several equal names wins: in {"a":1,"a":2} the result
  // for "a" is 2. The cost grows with the object's size.
  for (std::size_t i = size_; i-- > 0;) {
    const Value& name = children_[2 * i];
    // An empty key may carry a null pointer, which memcmp must not get even for 0 bytes.
    if (name.size_ == key.size() &&
        (key.empty() || std::memcmp(name.chars_, key.data(), key.size()) == 0)) {
      return &children_[2 * i + 1];
    }
  }
  return nullptr;
}

// Gives 0 for a value that is no number, so a caller who must tell the two apart checks the kind
// first. Integers past 2^53 may be rounded.
double Value::number() const noexcept {
  switch (kind_) {
    case Kind::integer:
      return static_cast<double>(integer_);
    case Kind::unsignedInteger:
      return static_cast<double>(unsigned_);
    case Kind::floating:
      return floating_;
    default:
      return 0;
  }
}

std::string Value::dump() const {
  std::string out;
  dumpValue(out, *this);
  return out;
}

const Value& Value::emptyArray() noexcept {
  static const Value empty = [] {
    Value value;
    value.kind_ = Kind::array;
    return value;
  }();
  return empty;
}

Document Document::parse(std::string_view text, const Limits& limits) {
  if (text.size() > limits.maxBytes || text.size() > UINT32_MAX) throw ParseError{Reason::tooLarge, 0};
  Limits bounded = limits;
  // Every container's size fits its 32 bits.
  bounded.maxValues = std::min<std::size_t>(limits.maxValues, UINT32_MAX);
  Document document;
  // Values hold addresses in this buffer and in the storage of `values_`; both lie on the heap, so
  // the addresses stay valid when the document is moved.
  document.text_.reset(new char[text.size() + 1]);
  if (!text.empty()) std::memcpy(document.text_.get(), text.data(), text.size());
  document.values_.reserve(text.size() / 8 + 1);
  Parser(document.text_.get(), document.text_.get() + text.size(), bounded, &document.values_).run();
  return document;
}

bool Document::accepts(std::string_view text) {
  // A copy is needed even for a mere check, because decoding escapes writes into the text.
  const std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  // Deep nesting costs heap, not call stack, because the parser does not recurse.
  const Limits unbounded{std::numeric_limits<std::size_t>::max(), INT_MAX,
                         std::numeric_limits<std::size_t>::max()};
  try {
    Parser(copy.get(), copy.get() + text.size(), unbounded, nullptr).run();
    return true;
  } catch (const ParseError&) {
    return false;
  }
}

}  // namespace Tessaria::GLTFJSON
