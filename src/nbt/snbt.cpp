#include "nbt/snbt.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "core/utf8.hpp"
#include "nbt/nbt_arena.hpp"
#include "nbt/nbt_reader.hpp"

namespace Tessaria {

namespace {

[[noreturn]] void fail() { throw MinecraftNBTError::malformed(); }

// ---- printer ----

void appendDecimal(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Shortest round-trip text: a plain decimal with at least one fractional digit, or a mantissa
// with a signed exponent of at least two digits.
template <typename T>
void appendFloatingPoint(std::string& out, T value) {
  if (!std::isfinite(value)) fail();
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out.append(text);
  if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

// The parser walks the text by extended grapheme clusters, so a quote, a backslash or an escape
// that joins a cluster with a neighbouring scalar is no syntax any more. Two kinds of scalar join:
// prepend characters (U+0600, U+0D4E, ...) with whatever follows them, and extending scalars
// (combining and spacing marks, the joiner) with whatever precedes them. The first are always
// escaped, the second whenever they follow the opening quote, an escape or a control character
// (which a caller may still turn into an escape, as command text does); everywhere else they join
// a character of the text itself, which the parser takes as it is.
void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto escapeUnit = [&out](std::uint32_t unit) {
    out.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(unit >> shift) & 0xF]);
  };
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) fail();
  out.push_back('"');
  bool afterSyntax = true;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    const auto byte = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    if (byte < 0x80) {
      ++i;
      if (byte == '\\') {
        out.append("\\\\");
      } else if (byte == '"') {
        out.append("\\\"");
      } else if (byte <= 0x1F) {
        escapeUnit(byte);
      } else {
        out.push_back(static_cast<char>(byte));
        afterSyntax = byte == 0x7F;
        continue;
      }
      afterSyntax = true;
      continue;
    }
    const std::int32_t start = i;
    UChar32 scalar;
    U8_NEXT(text.data(), i, length, scalar);
    if (scalar < 0) fail();  // not UTF-8
    const auto kind = static_cast<UGraphemeClusterBreak>(
        u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK));
    const bool extends = kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
    if (kind == U_GCB_PREPEND || (extends && afterSyntax)) {
      if (scalar >= 0x10000) {
        escapeUnit(0xD800 + ((static_cast<std::uint32_t>(scalar) - 0x10000) >> 10));
        escapeUnit(0xDC00 + ((static_cast<std::uint32_t>(scalar) - 0x10000) & 0x3FF));
      } else {
        escapeUnit(static_cast<std::uint32_t>(scalar));
      }
      afterSyntax = true;
    } else {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      afterSyntax = kind == U_GCB_CONTROL;
    }
  }
  out.push_back('"');
}

// A typed array such as "[B;1b,-2b]": the opening, then each element read as `Element` in
// decimal with its suffix (none when `suffix` is '\0'), separated by commas.
template <typename Element, typename Values>
void appendTypedArray(std::string& out, std::string_view opening, const Values& values,
                      char suffix = '\0') {
  out.append(opening);
  bool first = true;
  for (const auto element : values) {
    if (!first) out.push_back(',');
    first = false;
    appendDecimal(out, static_cast<Element>(element));
    if (suffix != '\0') out.push_back(suffix);
  }
  out.push_back(']');
}

void appendSNBT(std::string& out, const JavaNBT& value, int depth);

void appendCompound(std::string& out, const JavaNBTCompound& compound, int depth) {
  if (depth >= nbtMaxDepth) fail();
  out.push_back('{');
  bool first = true;
  for (const auto& entry : compound) {
    if (entry.name.empty()) fail();
    if (!first) out.push_back(',');
    first = false;
    appendQuoted(out, entry.name);
    out.push_back(':');
    appendSNBT(out, entry.value, depth + 1);
  }
  out.push_back('}');
}

// `depth` is the value's depth in the tree (nbtMaxDepth), so that every printed tree parses.
void appendSNBT(std::string& out, const JavaNBT& value, int depth) {
  if (depth >= nbtMaxDepth) fail();
  switch (value.tag()) {
    case NBTTag::byte:
      appendDecimal(out, *value.byteValue());
      out.push_back('b');
      return;
    case NBTTag::short_:
      appendDecimal(out, *value.shortValue());
      out.push_back('s');
      return;
    case NBTTag::int_:
      appendDecimal(out, *value.intValue());
      return;
    case NBTTag::long_:
      appendDecimal(out, *value.longValue());
      out.push_back('L');
      return;
    case NBTTag::float_:
      appendFloatingPoint(out, *value.floatValue());
      out.push_back('f');
      return;
    case NBTTag::double_:
      appendFloatingPoint(out, *value.exactDoubleValue());
      out.push_back('d');
      return;
    case NBTTag::byteArray:
      appendTypedArray<std::int8_t>(out, "[B;", *value.byteArrayValue(), 'b');
      return;
    case NBTTag::string:
      appendQuoted(out, *value.stringValue());
      return;
    case NBTTag::list: {
      out.push_back('[');
      const bool mayHoldWrappers =
          value.listElementTag() == static_cast<std::uint8_t>(NBTTag::compound);
      bool first = true;
      for (const JavaNBT& element : *value.listValue()) {
        if (!first) out.push_back(',');
        first = false;
        const JavaNBTCompound* compound = mayHoldWrappers ? element.compoundValue() : nullptr;
        if (compound != nullptr && compound->size() == 1 && compound->begin()->name.empty()) {
          // The wrapper is a level of the tree, though the text does not show it.
          appendSNBT(out, compound->begin()->value, depth + 2);
        } else {
          appendSNBT(out, element, depth + 1);
        }
      }
      out.push_back(']');
      return;
    }
    case NBTTag::compound:
      appendCompound(out, *value.compoundValue(), depth);
      return;
    case NBTTag::intArray:
      appendTypedArray<std::int32_t>(out, "[I;", *value.intArrayValue());
      return;
    case NBTTag::longArray:
      appendTypedArray<std::int64_t>(out, "[L;", *value.longArrayValue(), 'L');
      return;
    case NBTTag::end:
      break;
  }
  fail();
}

// ---- word classification ----

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Digits from `i`; returns how many.
std::size_t skipDigits(std::string_view s, std::size_t& i) {
  const std::size_t start = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  return i - start;
}

void skipSign(std::string_view s, std::size_t& i) {
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
}

// [eE][+-]?[0-9]+ at `i`, consumed when present; false (and `i` unchanged) when absent.
bool skipExponent(std::string_view s, std::size_t& i) {
  if (i >= s.size() || (s[i] != 'e' && s[i] != 'E')) return false;
  std::size_t j = i + 1;
  skipSign(s, j);
  if (skipDigits(s, j) == 0) return false;
  i = j;
  return true;
}

// ^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$
bool matchesSuffixBody(std::string_view s) {
  std::size_t i = 0;
  skipSign(s, i);
  if (skipDigits(s, i) > 0) {
    if (i < s.size() && s[i] == '.') {
      ++i;
      skipDigits(s, i);
    }
  } else {
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
    if (skipDigits(s, i) == 0) return false;
  }
  skipExponent(s, i);
  return i == s.size();
}

// ^[+-]?(?:0|[1-9][0-9]*)$
bool matchesInteger(std::string_view s) {
  std::size_t i = 0;
  skipSign(s, i);
  if (i >= s.size()) return false;
  if (s[i] == '0') return i + 1 == s.size();
  return skipDigits(s, i) > 0 && i == s.size();
}

// ^[+-]?(?:[0-9]+\.[0-9]*|\.[0-9]+|[0-9]+[eE][+-]?[0-9]+)(?:[eE][+-]?[0-9]+)?$
bool matchesDecimal(std::string_view s) {
  std::size_t i = 0;
  skipSign(s, i);
  if (skipDigits(s, i) > 0) {
    if (i < s.size() && s[i] == '.') {
      ++i;
      skipDigits(s, i);
    } else if (!skipExponent(s, i)) {
      return false;
    }
  } else {
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
    if (skipDigits(s, i) == 0) return false;
  }
  skipExponent(s, i);
  return i == s.size();
}

// The rest of a suffixed word as a decimal integer in [low, high]; malformed otherwise.
std::int64_t parseSuffixInteger(std::string_view s, std::int64_t low, std::int64_t high) {
  std::size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  const std::string_view digits = s.substr(i);
  if (digits.empty()) fail();
  for (const char c : digits) {
    if (!isDigit(c)) fail();
  }
  // Parsed as the magnitude, so the lowest value of each range fits.
  std::uint64_t magnitude = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) fail();
  if (negative) {
    if (magnitude > static_cast<std::uint64_t>(-(low + 1)) + 1) fail();
    return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
  }
  if (magnitude > static_cast<std::uint64_t>(high)) fail();
  return static_cast<std::int64_t>(magnitude);
}

// Whether a decimal text whose conversion left the range is tiny (it underflows to zero) rather
// than huge: the power of ten of its first non-zero digit is negative.
bool isTinyMagnitude(std::string_view s) {
  std::size_t i = 0;
  const std::size_t intStart = i;
  skipDigits(s, i);
  const std::size_t intEnd = i;
  std::int64_t power = 0;
  bool found = false;
  for (std::size_t k = intStart; k < intEnd; ++k) {
    if (s[k] != '0') {
      power = static_cast<std::int64_t>(intEnd - k - 1);
      found = true;
      break;
    }
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t fracStart = i;
    skipDigits(s, i);
    if (!found) {
      for (std::size_t k = fracStart; k < i; ++k) {
        if (s[k] != '0') {
          power = -static_cast<std::int64_t>(k - fracStart + 1);
          break;
        }
      }
    }
  }
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    for (; i < s.size() && isDigit(s[i]); ++i) {
      exponent = std::min<std::int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  return power + exponent < 0;
}

// A decimal text (matching one of the patterns) rounded to the nearest T, which must be finite.
template <typename T>
T parseFloatingPoint(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  T value{};
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  if (result.ptr != s.data() + s.size()) fail();
  if (result.ec == std::errc::result_out_of_range) {
    if (!isTinyMagnitude(s)) fail();
    value = T(0);
  } else if (result.ec != std::errc()) {
    fail();
  }
  if (!std::isfinite(value)) fail();
  return negative ? -value : value;
}

char toLower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (toLower(word[i]) != lower[i]) return false;
  }
  return true;
}

JavaNBT classifyWord(std::string_view word, Detail::NBTTreeBuilder& builder) {
  if (equalsIgnoringCase(word, "true")) return JavaNBT::ofByte(1);
  if (equalsIgnoringCase(word, "false")) return JavaNBT::ofByte(0);
  const char suffix = toLower(word.back());
  const std::string_view rest = word.substr(0, word.size() - 1);
  if ((suffix == 'b' || suffix == 's' || suffix == 'l' || suffix == 'f' || suffix == 'd') &&
      !rest.empty() && matchesSuffixBody(rest)) {
    switch (suffix) {
      case 'b':
        return JavaNBT::ofByte(static_cast<std::int8_t>(parseSuffixInteger(rest, -128, 127)));
      case 's':
        return JavaNBT::ofShort(static_cast<std::int16_t>(parseSuffixInteger(rest, -32768, 32767)));
      case 'l':
        return JavaNBT::ofLong(parseSuffixInteger(rest, std::numeric_limits<std::int64_t>::min(),
                                                  std::numeric_limits<std::int64_t>::max()));
      case 'f':
        return JavaNBT::ofFloat(parseFloatingPoint<float>(rest));
      default:
        return JavaNBT::ofDouble(parseFloatingPoint<double>(rest));
    }
  }
  if (matchesInteger(word)) {
    return JavaNBT::ofInt(static_cast<std::int32_t>(parseSuffixInteger(
        word, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
  }
  if (matchesDecimal(word)) return JavaNBT::ofDouble(parseFloatingPoint<double>(word));
  if (isDigit(word[0]) || word[0] == '+' || word[0] == '-') {
    throw MinecraftNBTError::unsupportedLocalized(MinecraftNBTError::numberKey);
  }
  const std::string_view text = builder.copyText(word);
  return Detail::NBTTreeBuilder::arenaValue(NBTTag::string, text.data(), text.size());
}

bool isWordCharacter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '.' || c == '_' ||
         c == '+' || c == '-';
}

// ---- parser ----

// One parse over UTF-8 text, walked by extended grapheme clusters. ASCII runs are stepped without
// ICU (between two ASCII characters there is always a boundary, except inside CR LF); the break
// iterator is made only when the text reaches non-ASCII characters. The tree is built in an arena
// (see nbt_arena.hpp).
class SNBTParser {
 public:
  explicit SNBTParser(std::string_view text) : text_(text), builder_(text.size(), &position_) {}
  ~SNBTParser() {
    if (utext_ != nullptr) utext_close(utext_);
  }
  SNBTParser(const SNBTParser&) = delete;
  SNBTParser& operator=(const SNBTParser&) = delete;

  // One value at tree depth `depth`; afterwards height_ holds the levels below it.
  JavaNBT parseValue(int depth);
  bool atEnd() {
    skipWhitespace();
    return position_ >= text_.size();
  }

 private:
  std::size_t characterEnd(std::size_t at);
  // The character at `at` is exactly the one ASCII scalar `c`.
  bool isCharacter(std::size_t at, char c) {
    return at < text_.size() && text_[at] == c && characterEnd(at) == at + 1;
  }
  bool isWhitespaceAt(std::size_t at);
  void skipWhitespace() {
    while (position_ < text_.size() && isWhitespaceAt(position_))
      position_ = characterEnd(position_);
  }
  bool consume(char c) {
    skipWhitespace();
    if (!isCharacter(position_, c)) return false;
    ++position_;
    return true;
  }
  // The decoded text, valid until the next call.
  std::string_view parseQuotedString();
  std::uint16_t parseUnicodeEscape();
  std::string_view parseUnquoted(bool stopAtColon);
  JavaNBT parseCompound(int depth);
  JavaNBT parseList(int depth);
  template <typename Element, typename Read>
  JavaNBT typedArray(NBTTag tag, std::size_t mark, Read read);

  std::string_view text_;
  std::size_t position_ = 0;
  UText* utext_ = nullptr;
  std::unique_ptr<icu::BreakIterator> breaks_;
  Detail::NBTTreeBuilder builder_;
  std::string quoted_;
  int height_ = 0;
};

std::size_t SNBTParser::characterEnd(std::size_t at) {
  const auto byte = static_cast<unsigned char>(text_[at]);
  if (byte < 0x80) {
    if (at + 1 >= text_.size()) return text_.size();
    const auto next = static_cast<unsigned char>(text_[at + 1]);
    if (byte == '\r' && next == '\n') return at + 2;
    // Controls end a character whatever follows; so does any ASCII scalar before another one.
    if (next < 0x80 || byte < 0x20 || byte == 0x7F) return at + 1;
  }
  if (!breaks_) {
    UErrorCode status = U_ZERO_ERROR;
    utext_ =
        utext_openUTF8(nullptr, text_.data(), static_cast<std::int64_t>(text_.size()), &status);
    breaks_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks_) fail();
    breaks_->setText(utext_, status);
    if (U_FAILURE(status)) fail();
  }
  const std::int32_t end = breaks_->following(static_cast<std::int32_t>(at));
  if (end == icu::BreakIterator::DONE || static_cast<std::size_t>(end) <= at) return text_.size();
  return static_cast<std::size_t>(end);
}

bool SNBTParser::isWhitespaceAt(std::size_t at) {
  // A character is white space when its first scalar has the White_Space property; so CR LF is.
  const auto byte = static_cast<unsigned char>(text_[at]);
  if (byte < 0x80) return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
  UChar32 scalar;
  std::int32_t index = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text_.data() + at);
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(4, text_.size() - at));
  U8_NEXT(bytes, index, length, scalar);
  return scalar >= 0 && u_isUWhiteSpace(scalar);
}

JavaNBT SNBTParser::parseValue(int depth) {
  if (depth >= nbtMaxDepth) fail();
  skipWhitespace();
  if (position_ >= text_.size()) fail();
  height_ = 0;
  if (isCharacter(position_, '"') || isCharacter(position_, '\'')) {
    const std::string_view text = builder_.copyText(parseQuotedString());
    return Detail::NBTTreeBuilder::arenaValue(NBTTag::string, text.data(), text.size());
  }
  if (consume('{')) return parseCompound(depth);
  if (consume('[')) return parseList(depth);
  return classifyWord(parseUnquoted(false), builder_);
}

JavaNBT SNBTParser::parseCompound(int depth) {
  if (consume('}')) return JavaNBT();
  // Collected first and checked for duplicates once, so a large compound costs n log n.
  const std::size_t mark = builder_.entryMark();
  int height = 0;
  while (true) {
    skipWhitespace();
    if (position_ >= text_.size()) fail();
    const bool quoted = isCharacter(position_, '"') || isCharacter(position_, '\'');
    const std::string_view key =
        builder_.copyText(quoted ? parseQuotedString() : parseUnquoted(true));
    if (key.empty()) fail();
    if (!consume(':')) fail();
    JavaNBT value = parseValue(depth + 1);
    height = std::max(height, height_ + 1);
    builder_.pushEntry(key, std::move(value));
    if (consume('}')) break;
    if (!consume(',')) fail();
    if (consume('}')) break;
  }
  height_ = height;
  return builder_.finishCompound(mark);
}

// The elements of a typed array ("[B;...]", "[I;...]", "[L;...]"), each of which must be a tag of
// the array's element type.
template <typename Element, typename Read>
JavaNBT SNBTParser::typedArray(NBTTag tag, std::size_t mark, Read read) {
  const std::span<JavaNBT> elements = builder_.elementsSince(mark);
  Element* values = nullptr;
  if (!elements.empty()) {
    values = static_cast<Element*>(
        builder_.allocate(elements.size() * sizeof(Element), alignof(Element)));
  }
  for (std::size_t k = 0; k < elements.size(); ++k) {
    const auto value = read(elements[k]);
    if (!value) fail();
    values[k] = static_cast<Element>(*value);
  }
  const std::size_t count = elements.size();
  builder_.dropElements(mark);
  height_ = 0;
  return Detail::NBTTreeBuilder::arenaValue(tag, values, count);
}

JavaNBT SNBTParser::parseList(int depth) {
  skipWhitespace();
  char arrayType = 0;
  if (position_ < text_.size()) {
    const char first = text_[position_];
    if ((first == 'B' || first == 'I' || first == 'L') && isCharacter(position_, first) &&
        isCharacter(position_ + 1, ';')) {
      arrayType = first;
      position_ += 2;
    }
  }
  const std::size_t mark = builder_.elementMark();
  // The greatest height below the elements that are compounds and below the others.
  int compoundHeight = -1;
  int plainHeight = -1;
  if (!consume(']')) {
    while (true) {
      // A typed array's elements are no values of the tree: they stand at the array's depth.
      JavaNBT element = parseValue(arrayType != 0 ? depth : depth + 1);
      int& height = element.tag() == NBTTag::compound ? compoundHeight : plainHeight;
      height = std::max(height, height_);
      builder_.pushElement(std::move(element));
      if (consume(']')) break;
      if (!consume(',')) fail();
      if (consume(']')) break;
    }
  }
  switch (arrayType) {
    case 'B':
      return typedArray<std::uint8_t>(NBTTag::byteArray, mark,
                                      [](const JavaNBT& element) { return element.byteValue(); });
    case 'I':
      return typedArray<std::int32_t>(NBTTag::intArray, mark,
                                      [](const JavaNBT& element) { return element.intValue(); });
    case 'L':
      return typedArray<std::int64_t>(NBTTag::longArray, mark,
                                      [](const JavaNBT& element) { return element.longValue(); });
    default:
      break;
  }
  const std::span<JavaNBT> elements = builder_.elementsSince(mark);
  if (elements.empty()) {
    height_ = 0;
    return builder_.finishList(mark, 0);
  }
  const std::uint8_t tag = elements.front().tagID();
  bool mixed = false;
  for (const JavaNBT& element : elements) mixed = mixed || element.tagID() != tag;
  if (!mixed) {
    height_ = 1 + std::max(compoundHeight, plainHeight);
    return builder_.finishList(mark, tag);
  }
  // Mixed element types: every element that is no compound goes into a wrapper compound under the
  // empty key, one level deeper than the text shows.
  if (plainHeight >= 0 && depth + 2 + plainHeight >= nbtMaxDepth) fail();
  for (JavaNBT& element : elements) {
    if (element.tag() != NBTTag::compound) element = builder_.wrapped(std::move(element));
  }
  height_ = 1 + std::max(compoundHeight, plainHeight + 1);
  return builder_.finishList(mark, static_cast<std::uint8_t>(NBTTag::compound));
}

std::uint16_t SNBTParser::parseUnicodeEscape() {
  std::uint16_t unit = 0;
  for (int k = 0; k < 4; ++k) {
    if (position_ >= text_.size() || characterEnd(position_) != position_ + 1) fail();
    const char c = text_[position_];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      fail();
    }
    unit = static_cast<std::uint16_t>((unit << 4) | digit);
    ++position_;
  }
  return unit;
}

// A value beyond Unicode or a lone surrogate is not text: the escapes that give one fail.
void appendScalarUTF8(std::string& out, std::uint32_t scalar) {
  if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) fail();
  appendUTF8(out, scalar);
}

std::string_view SNBTParser::parseQuotedString() {
  const char quote = text_[position_];
  ++position_;
  std::string& out = quoted_;
  out.clear();
  while (true) {
    // Runs of plain ASCII between ASCII neighbours are whole characters each: copy them at once.
    std::size_t run = position_;
    while (run + 1 < text_.size() && static_cast<unsigned char>(text_[run]) < 0x80 &&
           static_cast<unsigned char>(text_[run + 1]) < 0x80 && text_[run] != quote &&
           text_[run] != '\\') {
      ++run;
    }
    out.append(text_.substr(position_, run - position_));
    position_ = run;
    if (position_ >= text_.size()) fail();
    const std::size_t end = characterEnd(position_);
    if (end == position_ + 1) {
      const char c = text_[position_];
      if (c == quote) {
        ++position_;
        return out;
      }
      if (c == '\\') {
        ++position_;
        if (position_ >= text_.size() || characterEnd(position_) != position_ + 1) fail();
        const char escape = text_[position_++];
        switch (escape) {
          case '\\':
            out.push_back('\\');
            break;
          case '"':
            out.push_back('"');
            break;
          case '\'':
            out.push_back('\'');
            break;
          case 'n':
            out.push_back('\n');
            break;
          case 'r':
            out.push_back('\r');
            break;
          case 't':
            out.push_back('\t');
            break;
          case 'b':
            out.push_back('\b');
            break;
          case 'f':
            out.push_back('\f');
            break;
          case 'u': {
            const std::uint16_t unit = parseUnicodeEscape();
            if (unit >= 0xDC00 && unit <= 0xDFFF) fail();
            if (unit >= 0xD800 && unit <= 0xDBFF) {
              if (!isCharacter(position_, '\\') || !isCharacter(position_ + 1, 'u')) fail();
              position_ += 2;
              const std::uint16_t low = parseUnicodeEscape();
              if (low < 0xDC00 || low > 0xDFFF) fail();
              appendScalarUTF8(out, 0x10000 + ((unit - 0xD800u) << 10) + (low - 0xDC00u));
            } else {
              appendScalarUTF8(out, unit);
            }
            break;
          }
          default:
            fail();
        }
        continue;
      }
    }
    out.append(text_.substr(position_, end - position_));
    position_ = end;
  }
}

std::string_view SNBTParser::parseUnquoted(bool stopAtColon) {
  skipWhitespace();
  const std::size_t start = position_;
  while (position_ < text_.size()) {
    if (isWhitespaceAt(position_)) break;
    const std::size_t end = characterEnd(position_);
    const char c = text_[position_];
    if (end == position_ + 1 && (c == ',' || c == ']' || c == '}' || (stopAtColon && c == ':')))
      break;
    if (end != position_ + 1 || !isWordCharacter(c)) fail();
    position_ = end;
  }
  if (position_ == start) fail();
  return text_.substr(start, position_ - start);
}

}  // namespace

std::string snbtText(const JavaNBT& value) {
  std::string out;
  appendSNBT(out, value, 0);
  return out;
}

std::string snbtText(const JavaNBTCompound& compound) {
  std::string out;
  appendCompound(out, compound, 0);
  return out;
}

std::string snbtQuotedString(std::string_view text) {
  std::string out;
  appendQuoted(out, text);
  return out;
}

std::vector<std::string> snbtByteArrayElements(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> elements;
  elements.reserve(bytes.size());
  for (const std::uint8_t byte : bytes) {
    std::string element;
    appendDecimal(element, static_cast<std::int8_t>(byte));
    element.push_back('b');
    elements.push_back(std::move(element));
  }
  return elements;
}

JavaNBTCompound parseSNBT(std::string_view text) {
  if (text.size() > maxSNBTBytes || !isValidUTF8(text)) fail();
  SNBTParser parser(text);
  const JavaNBT root = parser.parseValue(0);
  if (root.tag() != NBTTag::compound) fail();
  if (!parser.atEnd()) fail();
  return Detail::NBTTreeBuilder::rootCompound(root);
}

}  // namespace Tessaria
