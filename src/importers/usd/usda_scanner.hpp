// The lexical layer of the USD text reader: white space and comments, words, numbers, quoted
// strings, asset paths and scene paths, read straight from the layer's bytes. Errors name the
// line and never quote the text.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "importers/usd/usd_layer.hpp"

namespace Tessaria::USD::USDA {

// Letters, digits, "_" and every byte of a UTF-8 sequence: the characters of names and keywords.
inline bool isWordByte(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
         u >= 0x80;
}

inline bool isNameStartByte(char c) noexcept { return isWordByte(c) && !(c >= '0' && c <= '9'); }

// A prim name: a letter, "_" or a UTF-8 character first, then those and digits, valid UTF-8.
bool isIdentifier(std::string_view text) noexcept;

// A variant or variant set name: letters, digits, "_", "-", "|", "." and UTF-8 characters.
bool isVariantName(std::string_view text) noexcept;

class Scanner {
 public:
  explicit Scanner(std::string_view text) noexcept
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Skips white space, line ends and comments ("#" or "//" to the end of the line, "/* */").
  void skipSpace() {
    while (p_ != end_) {
      const char c = *p_;
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        ++p_;
      } else if (c == '#' || (c == '/' && p_ + 1 != end_ && p_[1] == '/')) {
        skipLine();
      } else if (c == '/' && p_ + 1 != end_ && p_[1] == '*') {
        skipBlockComment();
      } else {
        return;
      }
    }
  }

  // The next significant character, '\0' at the end of the text.
  char peek() {
    skipSpace();
    return p_ != end_ ? *p_ : '\0';
  }
  // Whether the next significant characters are `word` as a whole word.
  bool peekWord(std::string_view word);
  bool consume(char c) {
    if (peek() != c) return false;
    ++p_;
    return true;
  }
  bool consumeWord(std::string_view word) {
    if (!peekWord(word)) return false;
    p_ += word.size();
    return true;
  }
  void expect(char c, const char* what) {
    if (!consume(c)) fail(what);
  }
  // Steps over the character that peek() returned.
  void advance() noexcept { ++p_; }

  // A name: a word, with ":" between its parts when `namespaced` (property names,
  // "primvars:st:indices") and "." when `dotted` (type names).
  std::string_view name(const char* what, bool namespaced = true, bool dotted = false);

  // A number as a double: integers, decimals, exponents, "inf", "-inf", "nan".
  double real() {
    skipSpace();
    double value = 0;
    const auto [next, error] = std::from_chars(p_, end_, value);
    if (error == std::errc::result_out_of_range) {
      value = outOfRangeReal(next);
    } else if (error != std::errc()) {
      fail("expected a number");
    }
    endNumber(next);
    return value;
  }
  // An integer written without a decimal point or exponent.
  std::int64_t integer() {
    skipSpace();
    std::int64_t value = 0;
    const auto [next, error] = std::from_chars(p_, end_, value);
    if (error == std::errc::result_out_of_range) fail("an integer out of range");
    if (error != std::errc()) fail("expected an integer");
    if (next != end_ && (*next == '.' || *next == 'e' || *next == 'E')) {
      fail("expected an integer");
    }
    endNumber(next);
    return value;
  }

  // A quoted string ('...', "...", '''...''' or """..."""), escapes decoded, checked as UTF-8.
  std::string quoted();
  // Steps over a quoted string without decoding it.
  void skipQuoted();
  // An asset path between "@" or "@@@" signs, checked as UTF-8 without control characters.
  std::string assetPath();
  // The text of a scene path between "<" and ">", checked as UTF-8.
  std::string_view scenePath();

  // Steps to the end of the current line.
  void skipLine() noexcept;

  // Whether the rest of the current line (before a comment) holds only blanks.
  bool restOfLineIsBlank() const noexcept;

  // Steps over a balanced group "(...)", "[...]" or "{...}" whatever it holds; `maxDepth` bounds
  // its nesting (the group itself is depth 1).
  void skipGroup(std::int64_t maxDepth);

  // Steps over a word or number of any form.
  void skipAtom();

  const char* position() const noexcept { return p_; }
  std::size_t offset() const noexcept { return static_cast<std::size_t>(p_ - begin_); }
  bool atEnd() {
    skipSpace();
    return p_ == end_;
  }
  std::string_view rest() const noexcept { return {p_, static_cast<std::size_t>(end_ - p_)}; }
  void skipBytes(std::size_t count) noexcept { p_ += count; }

  // Throws MalformedLayer("<what> at line N") for the current position.
  [[noreturn]] void fail(const char* what) const;

 private:
  void skipBlockComment();
  double outOfRangeReal(const char* next) const noexcept;
  void endNumber(const char* next) {
    if (next != end_ && (isWordByte(*next) || *next == '.' || *next == '-' || *next == '+')) {
      fail("expected a number");
    }
    p_ = next;
  }
  // Reads a quoted string from p_; decodes into `out` when given.
  void readQuoted(std::string* out);
  // Reads an asset path from p_; decodes into `out` when given.
  void readAssetPath(std::string* out);

  const char* begin_;
  const char* p_;
  const char* end_;
};

}  // namespace Tessaria::USD::USDA
