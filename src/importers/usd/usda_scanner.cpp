/*
 * Reads or skips single tokens of a USD text layer: names, strings, asset paths, scene paths and
 * whole bracketed groups. The methods share the cursor p_, which moves towards end_; they mostly
 * scan ahead with a local pointer and move p_ once the token is complete, so fail() reports an
 * unclosed token at the line where it opens. readQuoted and readAssetPath serve reading and
 * skipping alike: with a null output they find the end and keep nothing.
 */
#include "importers/usd/usda_scanner.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/import_types.hpp"
#include "core/utf8.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::USD::USDA {

namespace {

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and never
// reach 0x80. Pure ASCII is valid UTF-8, so callers validate only when this is true.
bool hasHighByte(std::string_view text) noexcept {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

bool isIdentifier(std::string_view text) noexcept {
  if (text.empty() || !isNameStartByte(text.front())) return false;
  if (!std::all_of(text.begin(), text.end(), isWordByte)) return false;
  return !hasHighByte(text) || isValidUTF8(text);
}

bool isVariantName(std::string_view text) noexcept {
  if (text.empty()) return false;
  const bool allowed = std::all_of(text.begin(), text.end(), [](char c) {
    return isWordByte(c) || c == '-' || c == '|' || c == '.';
  });
  return allowed && (!hasHighByte(text) || isValidUTF8(text));
}

// Matches whole words: "def" is not found in "default", because a word byte follows. The word
// itself is not consumed.
bool Scanner::peekWord(std::string_view word) {
  skipSpace();
  const auto left = static_cast<std::size_t>(end_ - p_);
  if (left < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
  return left == word.size() || !isWordByte(p_[word.size()]);
}

std::string_view Scanner::name(const char* what, bool namespaced, bool dotted) {
  skipSpace();
  if (p_ == end_ || !isNameStartByte(*p_)) fail(what);
  const char* s = p_;
  for (;;) {
    while (s != end_ && isWordByte(*s)) ++s;
    if (s == end_) break;
    // A separator counts only when a name part follows it ("a:b", "Ns::Type", "pkg.Type").
    std::size_t separator = 0;
    if (namespaced && *s == ':') separator = (end_ - s >= 2 && s[1] == ':') ? 2 : 1;
    if (dotted && *s == '.') separator = 1;
    // The separator is left to the caller unless a name part follows, so "a:" yields "a" and p_
    // stays at the colon. The length test must come first, as it keeps s[separator] inside the
    // text.
    if (separator == 0 || end_ - s <= static_cast<std::ptrdiff_t>(separator) ||
        !isNameStartByte(s[separator])) {
      break;
    }
    s += separator;
  }
  const std::string_view text(p_, static_cast<std::size_t>(s - p_));
  if (hasHighByte(text) && !isValidUTF8(text)) fail("a name that is not valid UTF-8");
  p_ = s;
  return text;
}

std::string Scanner::quoted() {
  if (peek() != '"' && peek() != '\'') fail("expected a quoted string");
  std::string out;
  readQuoted(&out);
  // p_ is already behind the string here, so this error names the line where the string ends.
  if (hasHighByte(out) && !isValidUTF8(out)) fail("a string that is not valid UTF-8");
  return out;
}

void Scanner::skipQuoted() {
  if (peek() != '"' && peek() != '\'') fail("expected a quoted string");
  readQuoted(nullptr);
}

void Scanner::readQuoted(std::string* out) {
  const char quote = *p_;
  const bool triple = end_ - p_ >= 3 && p_[1] == quote && p_[2] == quote;
  const char* s = p_ + (triple ? 3 : 1);
  // Start of the plain bytes not yet copied. They are appended in one piece before an escape and
  // at the closing quote; after an escape, run restarts behind it.
  const char* run = s;
  for (;;) {
    if (s == end_) fail("a string without its closing quote");
    const char c = *s;
    if (c == quote) {
      if (!triple || (end_ - s >= 3 && s[1] == quote && s[2] == quote)) break;
      ++s;
    } else if (c == '\\') {
      if (out) out->append(run, s);
      if (++s == end_) fail("a string without its closing quote");
      const char e = *s++;
      char decoded = e;
      switch (e) {
        case 'n':
          decoded = '\n';
          break;
        case 't':
          decoded = '\t';
          break;
        case 'r':
          decoded = '\r';
          break;
        case 'a':
          decoded = '\a';
          break;
        case 'b':
          decoded = '\b';
          break;
        case 'f':
          decoded = '\f';
          break;
        case 'v':
          decoded = '\v';
          break;
        case 'x':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
          // "\x" and one or two hexadecimal digits, or one to three octal digits.
          const bool hex = e == 'x';
          // For octal the first digit is e itself, already passed, hence s - 1. The cap on the
          // digits makes "\x414" the byte 0x41 followed by a plain "4".
          const char* digits = hex ? s : s - 1;
          const std::ptrdiff_t most = std::min<std::ptrdiff_t>(hex ? 2 : 3, end_ - digits);
          unsigned value = 0;
          const auto [next, error] = std::from_chars(digits, digits + most, value, hex ? 16 : 8);
          if (error != std::errc()) fail("a string with a broken escape");
          s = next;
          // Three octal digits can exceed a byte: "\777" is 0x1FF and is cut to 0xFF.
          decoded = static_cast<char>(value & 0xFF);
          break;
        }
        case '\n':
        case '\r':
          if (!triple) fail("a line end inside a string");
          break;
        default:
          break;
      }
      if (out) out->push_back(decoded);
      run = s;
    } else if (!triple && (c == '\n' || c == '\r')) {
      fail("a line end inside a string");
    } else {
      ++s;
    }
  }
  if (out) out->append(run, s);
  p_ = s + (triple ? 3 : 1);
}

std::string Scanner::assetPath() {
  if (peek() != '@') fail("expected an asset path");
  std::string out;
  readAssetPath(&out);
  if (containsASCIIControl(out)) {
    fail("an asset path with control characters");
  }
  if (hasHighByte(out) && !isValidUTF8(out)) fail("an asset path that is not valid UTF-8");
  return out;
}

void Scanner::readAssetPath(std::string* out) {
  const auto left = [&](const char* s) { return end_ - s; };
  if (left(p_) >= 3 && p_[1] == '@' && p_[2] == '@') {
    // "@@@...@@@": "@" and "@@" may appear inside, "\@@@" stands for "@@@".
    const char* s = p_ + 3;
    for (;;) {
      if (s == end_ || *s == '\n' || *s == '\r') fail("an asset path without its closing @@@");
      if (*s == '\\' && left(s) >= 4 && s[1] == '@' && s[2] == '@' && s[3] == '@') {
        if (out) out->append("@@@");
        s += 4;
      } else if (*s == '@' && left(s) >= 3 && s[1] == '@' && s[2] == '@') {
        // The closing run takes the last three of up to five "@"s.
        std::size_t run = 3;
        while (run < 5 && left(s) > static_cast<std::ptrdiff_t>(run) && s[run] == '@') ++run;
        // Extra "@"s belong to the path: "@@@a@@@@@" has a closing run of five and gives "a@@".
        if (out) out->append(run - 3, '@');
        p_ = s + run;
        return;
      } else {
        if (out) out->push_back(*s);
        ++s;
      }
    }
  }
  const char* s = p_ + 1;
  while (s != end_ && *s != '@' && *s != '\n' && *s != '\r') ++s;
  if (s == end_ || *s != '@') fail("an asset path without its closing @");
  if (out) out->assign(p_ + 1, s);
  p_ = s + 1;
}

std::string_view Scanner::scenePath() {
  if (peek() != '<') fail("expected a path");
  const char* s = p_ + 1;
  while (s != end_ && *s != '>' && *s != '<' && *s != '\n' && *s != '\r') ++s;
  if (s == end_ || *s != '>') fail("a path without its closing >");
  const std::string_view text(p_ + 1, static_cast<std::size_t>(s - p_ - 1));
  if (hasHighByte(text) && !isValidUTF8(text)) fail("a path that is not valid UTF-8");
  p_ = s + 1;
  return text;
}

// Tells, without moving p_, whether a value follows on this line. A comment, ";" or ")" counts as
// the end, as after "symmetryFunction =" with nothing behind it.
bool Scanner::restOfLineIsBlank() const noexcept {
  const char* s = p_;
  while (s != end_ && (*s == ' ' || *s == '\t')) ++s;
  return s == end_ || *s == '\n' || *s == '\r' || *s == '#' || *s == ';' || *s == ')' ||
         (*s == '/' && end_ - s >= 2 && (s[1] == '/' || s[1] == '*'));
}

// Expects p_ at an opening bracket and returns behind its partner. closers holds the brackets
// still awaited, innermost last, so "{ [ }" fails at the brace because "]" is due.
void Scanner::skipGroup(std::int64_t maxDepth) {
  std::string closers;
  std::size_t steps = 0;
  do {
    if ((++steps & 0xFFFF) == 0) checkCancellation();
    const char c = peek();
    switch (c) {
      case '\0':
        fail("a group without its closing bracket");
      case '(':
      case '[':
      case '{':
        closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
        if (static_cast<std::int64_t>(closers.size()) > maxDepth) {
          throw GLTFPackageResources::ResourceLimit();
        }
        ++p_;
        break;
      case ')':
      case ']':
      case '}':
        if (closers.empty() || closers.back() != c) fail("mismatched brackets");
        closers.pop_back();
        ++p_;
        break;
      case '"':
      case '\'':
        // Strings, asset paths and scene paths are passed as whole tokens, so brackets inside them
        // do not affect the balance.
        readQuoted(nullptr);
        break;
      case '@':
        readAssetPath(nullptr);
        break;
      case '<':
        scenePath();
        break;
      default:
        // One byte is taken in any case, so a "=" or "," also moves the loop on.
        ++p_;
        while (p_ != end_ && isWordByte(*p_)) ++p_;
        break;
    }
  } while (!closers.empty());
}

void Scanner::skipAtom() {
  skipSpace();
  const char* s = p_;
  while (s != end_ && (isWordByte(*s) || *s == '.' || *s == '-' || *s == '+' || *s == ':')) ++s;
  if (s == p_) fail("expected a value");
  const std::string_view text(p_, static_cast<std::size_t>(s - p_));
  if (hasHighByte(text) && !isValidUTF8(text)) fail("a name that is not valid UTF-8");
  p_ = s;
}

void Scanner::skipLine() noexcept {
  const void* newline = std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_));
  // A lone "\r" ends a line too.
  const char* stop = newline ? static_cast<const char*>(newline) : end_;
  // The search ends at the line feed found above, so "\r\n" stops at its "\r". The line end itself
  // is not consumed.
  const void* carriage = std::memchr(p_, '\r', static_cast<std::size_t>(stop - p_));
  p_ = carriage ? static_cast<const char*>(carriage) : stop;
}

void Scanner::skipBlockComment() {
  for (const char* s = p_ + 2; end_ - s >= 2; ++s) {
    if (s[0] == '*' && s[1] == '/') {
      p_ = s + 2;
      return;
    }
  }
  fail("a comment without its closing */");
}

// Picks the value for a number beyond the range of double by the sign of its exponent: "1e999"
// gives infinity, "-1e-999" gives -0.0.
double Scanner::outOfRangeReal(const char* next) const noexcept {
  const bool negative = *p_ == '-';
  const char* exponent = std::find_if(p_, next, [](char c) { return c == 'e' || c == 'E'; });
  const bool tiny = exponent != next && exponent + 1 != next && exponent[1] == '-';
  const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  return negative ? -magnitude : magnitude;
}

void Scanner::fail(const char* what) const {
  std::size_t line = 1;
  for (const char* s = begin_; s != p_; ++s) {
    // The "\r" of a "\r\n" pair is passed over and its "\n" counted, so the pair is one line end,
    // as is a lone "\r".
    if (*s == '\n' || (*s == '\r' && (s + 1 == p_ || s[1] != '\n'))) ++line;
  }
  throw MalformedLayer(std::string(what) + " at line " + std::to_string(line));
}

}  // namespace Tessaria::USD::USDA
