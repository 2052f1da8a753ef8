#include "importers/mesh/x3d_attribute_scan.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ascii.hpp"
#include "importers/mesh/xml_node_store.hpp"

namespace Tessaria::X3DLoader {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The bytes that end a name in a tag: what may follow it, and the bytes that make the tag one the
// scan does not follow. A table: every name of the text is scanned.
bool endsName(char c) noexcept {
  static constexpr auto ends = [] {
    std::array<bool, 256> table{};
    for (const char b : std::string_view(" \t\n\r=/><\"'?"))
      table[static_cast<unsigned char>(b)] = true;
    return table;
  }();
  return ends[static_cast<unsigned char>(c)];
}

// Attribute names of number lists. The reader reads those it knows (coordIndex, point, colorIndex,
// color) only as number lists, which take tabs, line breaks, carriage returns, spaces and commas
// alike as separators, so that expat's normalisation of the first three to spaces changes no
// number; the others it does not read.
constexpr std::string_view listKeys[] = {"coordIndex",  "point",         "colorIndex", "color",
                                         "normalIndex", "texCoordIndex", "vector",     "index"};

bool isListKey(std::string_view key) noexcept {
  return std::find(std::begin(listKeys), std::end(listKeys), key) != std::end(listKeys);
}

// Digits, signs, '.', 'e', 'E', commas and XML white space.
bool isListByte(char c) noexcept {
  static constexpr auto listBytes = [] {
    std::array<bool, 256> table{};
    for (const char b : std::string_view("0123456789+-.eE, \t\n\r")) {
      table[static_cast<unsigned char>(b)] = true;
    }
    return table;
  }();
  return listBytes[static_cast<unsigned char>(c)];
}

// Whether every byte is a list byte: 64 bytes a step with SSE2 (the values are most of the text).
bool holdsOnlyListBytes(std::string_view value) noexcept {
  const char* p = value.data();
  const char* const end = p + value.size();
#if defined(__SSE2__)
  // Signed comparisons: bytes from 0x80 on are negative, below each range.
  const auto listBytes = [](const char* at) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto is = [&](char b) { return _mm_cmpeq_epi8(c, _mm_set1_epi8(b)); };
    const auto within = [&](char low, char high) {
      return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(low - 1))),
                           _mm_cmplt_epi8(c, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    // '+' to '9' but '/'; 'e' or 'E'; space, tab, line feed or carriage return.
    const __m128i number = _mm_andnot_si128(is('/'), within('+', '9'));
    const __m128i exponent =
        _mm_cmpeq_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
    const __m128i space = _mm_or_si128(_mm_or_si128(is(' '), is('\r')), within('\t', '\n'));
    return _mm_or_si128(_mm_or_si128(number, exponent), space);
  };
  for (; end - p >= 64; p += 64) {
    const __m128i all = _mm_and_si128(_mm_and_si128(listBytes(p), listBytes(p + 16)),
                                      _mm_and_si128(listBytes(p + 32), listBytes(p + 48)));
    if (_mm_movemask_epi8(all) != 0xFFFF) return false;
  }
#endif
  return std::all_of(p, end, isListByte);
}

// Whether the text holds a run of list bytes long enough to be lifted, checked a block at a time
// before the scan (which a document of short lists would not repay): such a run covers at least
// three whole blocks.
constexpr std::size_t block = 64;
static_assert(liftedValueBytes >= 4 * block - 1);

bool mayHoldLongList(std::string_view text) noexcept {
  std::size_t run = 0;
  for (std::size_t at = 0; text.size() - at >= block; at += block) {
    run = holdsOnlyListBytes(text.substr(at, block)) ? run + 1 : 0;
    if (run == 3) return true;
  }
  return false;
}

void skipSpace(std::string_view text, std::size_t& at) noexcept {
  while (at < text.size() && isXMLSpace(text[at])) ++at;
}

// The name from `at` to the first byte that ends one (empty for none); `at` moves past it.
std::string_view name(std::string_view text, std::size_t& at) noexcept {
  const std::size_t start = at;
  while (at < text.size() && !endsName(text[at])) ++at;
  return text.substr(start, at - start);
}

// `= "value"` or `= 'value'` from `at`, white space around the '=' allowed: the value between its
// quotes, `at` past the closing one; false at anything else.
bool quotedValue(std::string_view text, std::size_t& at, std::size_t& begin,
                 std::size_t& end) noexcept {
  skipSpace(text, at);
  if (at == text.size() || text[at] != '=') return false;
  ++at;
  skipSpace(text, at);
  if (at == text.size() || (text[at] != '"' && text[at] != '\'')) return false;
  begin = at + 1;
  end = text.find(text[at], begin);
  if (end == npos) return false;
  at = end + 1;
  return true;
}

// Attributes from `at` to past the first of `closes` that ends them, each after white space
// (`key="value"` or `key='value'`); `each` is given a key and its value's offsets and returns
// whether to go on. False at anything else.
template <class Each>
bool attributes(std::string_view text, std::size_t& at,
                std::initializer_list<std::string_view> closes, Each&& each) {
  while (true) {
    const std::size_t before = at;
    skipSpace(text, at);
    const std::string_view rest = text.substr(at);
    for (const std::string_view close : closes) {
      if (rest.starts_with(close)) {
        at += close.size();
        return true;
      }
    }
    if (at == before) return false;
    const std::string_view key = name(text, at);
    std::size_t begin = 0;
    std::size_t end = 0;
    if (key.empty() || !quotedValue(text, at, begin, end) || !each(key, begin, end)) return false;
  }
}

// A start tag from its '<' at `at` to past its `>` or `/>`, its long list values added to
// `lifted`; false at a tag the scan cannot follow.
bool startTag(std::string_view text, std::size_t& at, std::vector<LiftedValue>& lifted) {
  const std::size_t tag = at++;
  if (name(text, at).empty()) return false;
  return attributes(text, at, {">", "/>"},
                    [&](std::string_view key, std::size_t begin, std::size_t end) {
                      if (end - begin >= liftedValueBytes && isListKey(key) &&
                          holdsOnlyListBytes(text.substr(begin, end - begin))) {
                        lifted.push_back({tag, begin, end, key});
                      }
                      return true;
                    });
}

// A DOCTYPE from `at` (just past "<!DOCTYPE") to past its '>': quoted literals are passed over;
// false at an internal subset ('['), at '<' or at the end of the text.
bool doctype(std::string_view text, std::size_t& at) noexcept {
  while (at < text.size()) {
    const char c = text[at];
    if (c == '>') {
      ++at;
      return true;
    }
    if (c == '[' || c == '<') return false;
    if (c == '"' || c == '\'') {
      at = text.find(c, at + 1);
      if (at == npos) return false;
    }
    ++at;
  }
  return false;
}

// Moves `at` past the next `close` from it; false when the text holds none.
bool skipPast(std::string_view text, std::size_t& at, std::string_view close) noexcept {
  const std::size_t found = text.find(close, at);
  if (found == npos) return false;
  at = found + close.size();
  return true;
}

// Whether the document starts as a UTF-8 one, and `at` past its byte-order mark and its XML
// declaration. Expat tells UTF-16 and UTF-32 by their byte-order marks or by the NUL bytes of
// their first characters, and otherwise follows the declared encoding.
bool utf8Start(std::string_view text, std::size_t& at) {
  if (text.starts_with("\xEF\xBB\xBF")) at = 3;
  if (at == text.size() || (text[at] != '<' && !isXMLSpace(text[at])) ||
      text.substr(0, 4).find('\0') != npos) {
    return false;
  }
  const std::string_view rest = text.substr(at);
  if (!rest.starts_with("<?xml") || rest.size() < 6 || !isXMLSpace(rest[5])) return true;
  at += 5;
  return attributes(
      text, at, {"?>"}, [&](std::string_view key, std::size_t begin, std::size_t end) {
        return key != "encoding" || asciiLowercased(text.substr(begin, end - begin)) == "utf-8";
      });
}

}  // namespace

std::vector<LiftedValue> liftedListValues(std::string_view text) {
  std::vector<LiftedValue> lifted;
  std::size_t at = 0;
  if (!mayHoldLongList(text) || !utf8Start(text, at)) return {};
  while (true) {
    at = text.find('<', at);
    if (at == npos) return lifted;
    const std::string_view rest = text.substr(at);
    bool known = false;
    switch (rest.size() < 2 ? '\0' : rest[1]) {
      case '!':
        if (rest.starts_with("<!--")) {
          at += 4;
          known = skipPast(text, at, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
          at += 9;
          known = skipPast(text, at, "]]>");
        } else if (rest.starts_with("<!DOCTYPE")) {
          at += 9;
          known = doctype(text, at);
        }
        break;
      case '?':
        at += 2;
        known = skipPast(text, at, "?>");
        break;
      case '/':
        at += 2;
        known = skipPast(text, at, ">");
        break;
      default:
        known = startTag(text, at, lifted);
    }
    if (!known) return {};
  }
}

}  // namespace Tessaria::X3DLoader
