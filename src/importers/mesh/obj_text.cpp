/*
 * Turns the raw bytes of OBJ and MTL files into lines, words, numbers and paths, and supplies the
 * name matching used to pair images with materials. Text read through a ModelRoot is decoded to
 * UTF-8, cut into logical lines, then into words, which the number and corner parsers take one at
 * a time. Many functions return views into the caller's text, so that text must outlive them.
 * Malformed numbers give an empty result or index 0 instead of an exception, leaving the decision
 * to the caller. The last functions sort faces into lists by material name and merge material
 * tables.
 */
#include "importers/mesh/obj_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

#include "core/model_source_dependencies.hpp"
#include "core/utf8.hpp"
#include "core/utf8_scalars.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "platform/heap_memory.hpp"

namespace Tessaria::OBJLoader {
namespace fs = std::filesystem;
namespace {

// The bytes converted with an ICU converter that stops at the first byte it cannot map; none
// then.
std::optional<std::string> convertStrict(const char* encoding, std::string_view bytes) {
  // Goes through UTF-16, ICU's own form: bytes to UTF-16 with the strict converter, then UTF-16 to
  // UTF-8.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(encoding, &status),
                                                               ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  // By default ICU puts a substitute character in place of a bad byte and reports success; the
  // stop callback turns that into an error, so that decodeText can try the next encoding.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // One UTF-16 unit per input byte is enough for the encodings used here, and the extra unit
  // leaves room for the terminator.
  std::u16string wide(bytes.size() + 1, u'\0');
  const std::int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(wide.data()),
                                            static_cast<std::int32_t>(wide.size()), bytes.data(),
                                            static_cast<std::int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  std::int32_t needed = 0;
  // The measuring call has no buffer, so it reports an overflow even when all is well. Its status
  // is kept apart and not tested; only the length it stores in needed matters.
  UErrorCode sizing = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &needed, reinterpret_cast<const UChar*>(wide.data()), length, &sizing);
  out.resize(static_cast<std::size_t>(needed));
  status = U_ZERO_ERROR;
  // The buffer has exactly the measured size, without room for a terminator. ICU reports that as a
  // warning, which U_FAILURE does not count as an error.
  u_strToUTF8(out.data(), needed, &needed, reinterpret_cast<const UChar*>(wide.data()), length,
              &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

constexpr std::array<bool, 256> spaceTable = [] {
  std::array<bool, 256> table{};
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
  for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// The width of the newline character that starts at `p` (1 to 3 bytes), or 0.
std::size_t newlineWidth(const unsigned char* p, const unsigned char* end) noexcept {
  // Reads *p without a check, so p must lie before end; the longer forms test the remaining length
  // before looking further.
  const unsigned char c = *p;
  // Covers line feed, vertical tab, form feed and carriage return. Each is a break of its own, so
  // CR LF counts as two and puts an empty line between.
  if (c >= 0x0A && c <= 0x0D) return 1;
  // C2 85 is U+0085, and E2 80 A8 and E2 80 A9 are U+2028 and U+2029. Other characters with the
  // same first byte, such as C2 A9, give 0 and stay in the line.
  if (c == 0xC2) return end - p >= 2 && p[1] == 0x85 ? 2 : 0;
  if (c == 0xE2) return end - p >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9) ? 3 : 0;
  return 0;
}

bool endsWithMTL(std::string_view text) {
  if (text.size() < 4) return false;
  // The cut is made by bytes and may split a character; lowercased copies such stray bytes
  // unchanged, so the comparison simply fails.
  const std::string tail = lowercased(text.substr(text.size() - 4));
  return tail == ".mtl";
}

bool isDigitsOnly(std::string_view word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isLetterOrNumber(UChar32 c) {
  // The alphabetic property leaves out digits, so the number categories are tested as well. They
  // include signs such as a superscript two, not just 0 to 9.
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const std::int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Calls `visit(codePoint, bytes)` for each code point of UTF-8 text; invalid bytes come as
// U+FFFD with their one byte.
template <typename Visit>
void forEachCodePoint(std::string_view text, Visit&& visit) {
  // Invalid bytes arrive as a negative value and are folded into U+FFFD, so visitors get a valid
  // code point. A real U+FFFD takes three bytes, so the length of bytes still tells the two apart.
  forEachScalar(text, [&](UChar32 c, std::string_view bytes) { visit(c < 0 ? 0xFFFD : c, bytes); });
}

void appendCodePoint(std::string& out, UChar32 c) {
  char buffer[4];
  std::int32_t length = 0;
  UBool error = false;
  // Sets the error flag instead of writing when c has no UTF-8 form, such as a surrogate; nothing
  // is appended then.
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, c, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// Written in lower case because they are compared with words of a lowercased name; "2k" is not
// digits only and would otherwise count as part of the name.
constexpr std::array<std::string_view, 5> resolutionTags = {"1k", "2k", "4k", "8k", "16k"};

}  // namespace

// The order matters: each encoding is tried only when the one before refuses the bytes, and Latin
// 1 accepts everything, so it must come last. A byte E9 followed by a line feed, for example, is
// neither UTF-8 nor Shift_JIS and becomes "é".
std::string decodeText(std::string_view bytes) {
  if (isValidUTF8(bytes)) return std::string(bytes);
  if (std::optional<std::string> text = convertStrict("Shift_JIS", bytes)) return *std::move(text);
  if (std::optional<std::string> text = convertStrict("ISO-8859-1", bytes)) return *std::move(text);
  // Latin 1 maps every byte; this stays for a converter that fails to open.
  std::string out;
  // In Latin 1 the byte value is the code point, so E9 becomes U+00E9, written as C3 A9.
  for (const char c : bytes) appendCodePoint(out, static_cast<unsigned char>(c));
  return out;
}

void recordDependency(const fs::path& path) noexcept {
  if (ModelSourceDependencies::Recorder* recorder = ModelSourceDependencies::currentRecorder()) {
    recorder->record(path);
  }
}

std::optional<std::string> readTextFile(const fs::path& file, const ModelRoot& root,
                                        std::int64_t limit) {
  // Recorded before the read, so that a file which is absent or refused is noted as a dependency
  // too.
  recordDependency(file);
  const std::optional<std::vector<std::uint8_t>> bytes = root.read(file, limit);
  if (!bytes) return std::nullopt;
  return decodeText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// The line is a view either of the source text or of joined_, and a later call may overwrite
// joined_; copy it to keep it longer. Pieces ending in a backslash gather in pending_ until one
// without it arrives: "f 1 2 \" followed by "3" comes out as "f 1 2 3".
bool LogicalLines::next(std::string_view& line) {
  while (!done_) {
    const auto* begin = reinterpret_cast<const unsigned char*>(rest_.data());
    const auto* end = begin + rest_.size();
    // The bytes that may end a line are those nextBreakCandidate finds.
    std::size_t at = 0;
    std::size_t width = 0;
    while ((at = nextBreakCandidate(rest_, at)) < rest_.size()) {
      // A candidate may be just the first byte of an ordinary character. Width 0 moves the search
      // on by one byte, and a width still 0 after the loop means that the text ran out.
      width = newlineWidth(begin + at, end);
      if (width != 0) break;
      ++at;
    }
    const std::string_view physical = rest_.substr(0, at);
    // The piece after the last break is still delivered, even when empty: "a" with a line feed
    // gives "a" and then "". Setting done_ makes the call after it stop.
    if (width == 0) {
      done_ = true;
      rest_ = {};
    } else {
      rest_.remove_prefix(physical.size() + width);
    }
    // Trimming serves to find the backslash, so blanks after it do not hide it. A line without one
    // is handed out untrimmed.
    const std::string_view trimmed = trimmedOBJ(physical);
    if (!trimmed.empty() && trimmed.back() == '\\') {
      pending_ += trimmedOBJ(trimmed.substr(0, trimmed.size() - 1));
      pending_ += ' ';
      continue;
    }
    if (!pending_.empty()) {
      joined_.assign(pending_);
      joined_ += physical;
      pending_.clear();
      line = joined_;
      return true;
    }
    line = physical;
    return true;
  }
  // Reached when the last piece ended in a backslash with nothing to join: what was gathered comes
  // out as a line of its own.
  if (!pending_.empty()) {
    joined_.swap(pending_);
    pending_.clear();
    line = joined_;
    return true;
  }
  return false;
}

// Copies every line, since the views from next do not last beyond the following call.
std::vector<std::string> logicalLines(std::string_view text) {
  std::vector<std::string> lines;
  LogicalLines reader(text);
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  return lines;
}

std::string_view trimmedOBJ(std::string_view text) noexcept {
  while (!text.empty() && isOBJSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isOBJSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view statementText(std::string_view line) noexcept {
  // The cut falls at the first "#" wherever it stands, even inside quotes or a name: "usemtl a#1"
  // gives "usemtl a".
  const std::size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  return trimmedOBJ(line);
}

// Reuses the caller's vector, so its memory serves line after line. Once maxWords is reached, the
// rest of the text is left unread; the words are views into text.
void splitOBJWords(std::string_view text, std::vector<std::string_view>& words,
                   std::size_t maxWords) {
  words.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  const auto space = [](char c) { return spaceTable[static_cast<unsigned char>(c)]; };
  while (p < end && words.size() < maxWords) {
    while (p < end && space(*p)) ++p;
    const char* start = p;
    while (p < end && !space(*p)) ++p;
    if (p > start) words.emplace_back(start, static_cast<std::size_t>(p - start));
  }
}

std::vector<std::string> quotedTokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  bool inside = false;
  for (const char c : text) {
    if (c == '"') {
      // A quote switches the mode without starting a new token: a"b c" gives the single token "ab
      // c". An empty pair gives none, and an unclosed quote runs to the end of the text.
      inside = !inside;
      if (!inside && !current.empty()) tokens.push_back(std::exchange(current, {}));
    } else if (!inside && isOBJSpace(c)) {
      if (!current.empty()) tokens.push_back(std::exchange(current, {}));
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

// Makes written references comparable as paths: "..\tex\a.png" in quotes becomes ../tex/a.png.
// Blanks are trimmed before the quotes, so blanks inside the quotes remain part of the name.
std::string normalizedReference(std::string_view reference) {
  std::string_view text = trimmedOBJ(reference);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

fs::path referencePath(const std::string& normalized, const fs::path& baseFolder) {
  if (!normalized.empty() && normalized.front() == '/') return fs::path(normalized);
  return baseFolder / normalized;
}

// Names may contain blanks without quotes, so the readings are tried from the most certain to the
// least. An existing file with the whole text as its name wins. Otherwise "a.mtl b.mtl" gives two
// names because both end in .mtl, while "my lib.mtl" stays one name because "my" does not.
// Anything else is split at blanks outside quotes.
std::vector<std::string> materialLibraryArguments(std::string_view rest, const fs::path& baseFolder,
                                                  const ModelRoot& root) {
  const std::string_view trimmed = trimmedOBJ(rest);
  if (trimmed.empty()) return {};
  const fs::path whole = referencePath(normalizedReference(trimmed), baseFolder);
  // Recorded before the check, so the dependency is noted even when no such file exists yet.
  recordDependency(whole);
  if (root.exists(whole)) return {std::string(trimmed)};
  std::vector<std::string> tokens = quotedTokens(trimmed);
  if (tokens.size() >= 2 && std::all_of(tokens.begin(), tokens.end(),
                                        [](const std::string& t) { return endsWithMTL(t); })) {
    return tokens;
  }
  if (endsWithMTL(trimmed)) return {std::string(trimmed)};
  return quotedTokens(rest);
}

std::optional<float> parseFloatWord(std::string_view word) noexcept {
  if (word.empty()) return std::nullopt;
  // A plain decimal, nearly every coordinate: from_chars would round it the same way.
  if (float value = 0; readDecimal(word, value)) return value;
  // from_chars takes neither a leading "+" nor a "0x" prefix, so both are removed here and the
  // sign is applied at the end.
  bool negative = false;
  std::string_view body = word;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
    // A second sign must be refused here, since from_chars would accept the minus in "+-5". The
    // same goes for a sign after "0x".
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  }
  std::chars_format format = std::chars_format::general;
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    body.remove_prefix(2);
    format = std::chars_format::hex;
    if (body.front() == '+' || body.front() == '-') return std::nullopt;
  }
  float value = 0;
  const char* end = body.data() + body.size();
  auto [ptr, error] = std::from_chars(body.data(), end, value, format);
  // from_chars leaves value untouched in this case, so the number is read again as a double: 1e39
  // becomes infinity and 1e-60 becomes zero.
  if (error == std::errc::result_out_of_range) {
    // Beyond the float range: the nearest float of the double value (infinity or zero).
    double wide = 0;
    auto [widePtr, wideError] = std::from_chars(body.data(), end, wide, format);
    if (widePtr != end) return std::nullopt;
    if (wideError == std::errc::result_out_of_range) {
      // Beyond the double range too: a negative exponent means zero, any other infinity.
      const std::size_t exponent =
          body.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
      // The sign after the exponent letter decides: 1e-400 gives 0 and 1e400 gives infinity.
      const bool tiny = exponent != std::string_view::npos && exponent + 1 < body.size() &&
                        body[exponent + 1] == '-';
      wide = tiny ? 0.0 : HUGE_VAL;
    }
    value = static_cast<float>(wide);
    ptr = widePtr;
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  // The whole word must be used up, so "1.5abc" is refused and not read as 1.5.
  if (ptr != end) return std::nullopt;
  return negative ? -value : value;
}

// Expects the colour components alone, without the position before them. One unreadable component
// among the first three rejects the colour.
std::optional<ColorRGBA> parseVertexColor(std::span<const std::string_view> values) noexcept {
  if (values.size() < 3) return std::nullopt;
  ColorRGBA color{0, 0, 0, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<float> value = parseFloatWord(values[i]);
    if (!value) return std::nullopt;
    color[i] = *value;
  }
  if (values.size() >= 4) {
    // An unreadable fourth value is ignored and alpha stays 1.
    if (const std::optional<float> alpha = parseFloatWord(values[3])) color[3] = *alpha;
  }
  for (float& c : color) {
    // Each component is judged by itself: above 1 it is taken on a scale to 255, so 128 becomes
    // about 0.502 and 300 is capped at 1, while 0.5 and 1 stay as they are. Alpha goes through the
    // same step.
    if (c > 1) {
      c = std::min(c / 255.0f, 1.0f);
    } else if (c < 0) {
      c = 0;
    }
  }
  return color;
}

namespace {

// One index piece as written, which must be a decimal integer; read without a division per digit,
// since every face corner passes through. Magnitudes past 2^31 - 1 exceed every count: 0.
std::int32_t writtenIndex(std::string_view piece) noexcept {
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return 0;
  while (piece.size() > 1 && piece.front() == '0') piece.remove_prefix(1);
  // Leading zeros are gone, so the length counts real digits. Ten digits make at most
  // 9,999,999,999, which cannot overflow the 64-bit sum.
  if (piece.size() > 10) return 0;
  std::uint64_t magnitude = 0;
  for (const char c : piece) {
    if (c < '0' || c > '9') return 0;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Capping the magnitude at 2147483647 also makes the negation below unable to overflow.
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return 0;
  const auto value = static_cast<std::int32_t>(magnitude);
  return negative ? -value : value;
}

}  // namespace

// Reads the numbers as written, without knowing how many elements exist. "5//7" gives vertex 5,
// texcoord 0 and normal 7; a vertex of 0 ends the reading at once, as the corner is useless
// without it.
OBJCornerReference parseCornerReference(std::string_view corner) noexcept {
  OBJCornerReference reference;
  const std::size_t first = corner.find('/');
  reference.vertex = writtenIndex(corner.substr(0, first));
  if (reference.vertex == 0 || first == std::string_view::npos) return reference;
  std::string_view rest = corner.substr(first + 1);
  const std::size_t second = rest.find('/');
  reference.texcoord = writtenIndex(rest.substr(0, second));
  if (second == std::string_view::npos) return reference;
  rest = rest.substr(second + 1);
  // Cuts at a further slash, so whatever follows a third one is ignored.
  reference.normal = writtenIndex(rest.substr(0, rest.find('/')));
  return reference;
}

std::optional<OBJFaceVertex> parseFaceVertex(std::string_view corner, std::size_t vertexCount,
                                             std::size_t texcoordCount,
                                             std::size_t normalCount) noexcept {
  return resolveCorner(parseCornerReference(corner), vertexCount, texcoordCount, normalCount);
}

std::optional<Vec3f> parseThreeFloats(std::span<const std::string_view> words) noexcept {
  // words[0] is the statement's keyword, so three numbers need four words; words after them are
  // ignored.
  if (words.size() < 4) return std::nullopt;
  const std::optional<float> x = parseFloatWord(words[1]);
  const std::optional<float> y = parseFloatWord(words[2]);
  const std::optional<float> z = parseFloatWord(words[3]);
  if (!x || !y || !z) return std::nullopt;
  return Vec3f{*x, *y, *z};
}

// Only builds paths, nearest folder first, and does not look at the disk. Three places in up to
// four folders give at most 12 candidates.
std::vector<fs::path> textureSearchCandidates(std::string_view name, const fs::path& start) {
  std::vector<fs::path> candidates;
  const auto add = [&](fs::path path) {
    path = path.lexically_normal();
    // Different levels can meet in one path: from /m/textures, t.png is found directly and again
    // as the textures folder of /m. Normalizing first makes both equal, and the earlier place in
    // the order is kept.
    if (std::find(candidates.begin(), candidates.end(), path) == candidates.end()) {
      candidates.push_back(std::move(path));
    }
  };
  fs::path folder = start;
  for (int level = 0; level < 4; ++level) {
    add(folder / name);
    add(folder / "textures" / name);
    add(folder / "source" / name);
    // The root folder is its own parent, so climbing on would only repeat it.
    if (!folder.has_relative_path()) break;
    folder = folder.parent_path();
  }
  return candidates;
}

std::vector<fs::path> folderAndAncestors(const fs::path& folder) {
  std::vector<fs::path> folders{folder};
  fs::path current = folder;
  // Gives the folder and up to two parents, nearest first; from /a the list is /a and /, and it
  // ends there.
  for (int level = 0; level < 2 && current.has_relative_path(); ++level) {
    current = current.parent_path();
    folders.push_back(current);
  }
  return folders;
}

std::string lowercased(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](UChar32 c, std::string_view bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if (c == 0xFFFD && bytes.size() == 1) {
      out += bytes;
    } else {
      appendCodePoint(out, u_tolower(c));
    }
  });
  return out;
}

// Any other character separates and is dropped: "Wood_Floor-01" gives "Wood", "Floor" and "01".
// Case is kept, so a caller that compares words must lowercase first.
std::vector<std::string> splitAlphanumericWords(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  forEachCodePoint(text, [&](UChar32 c, std::string_view bytes) {
    if (isLetterOrNumber(c)) {
      current += bytes;
    } else if (!current.empty()) {
      words.push_back(std::exchange(current, {}));
    }
  });
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// Gives names written differently the same key: "Wood Floor_01" and "woodfloor01" both become
// "woodfloor01".
std::string compactName(std::string_view name) {
  std::string out;
  forEachCodePoint(lowercased(name), [&](UChar32 c, std::string_view bytes) {
    if (isLetterOrNumber(c)) out += bytes;
  });
  return out;
}

// The keys must be in the form compactName gives, and both word lists in lower case. A name equal
// to a key passes at once; any other needs a colour map word. If "basecolor" is in both lists,
// "Chair_BaseColor_2k" is reduced to "chair" and passes when that is a key.
bool isRelevantTextureName(const fs::path& image, const std::set<std::string>& keys,
                           std::span<const std::string_view> colorMapWords,
                           std::span<const std::string_view> noiseWords) {
  const std::string base = image.stem().string();
  if (keys.contains(compactName(base))) return true;
  const std::vector<std::string> words = splitAlphanumericWords(lowercased(base));
  const auto inSet = [](std::span<const std::string_view> set, std::string_view word) {
    return std::find(set.begin(), set.end(), word) != set.end();
  };
  if (std::none_of(words.begin(), words.end(),
                   [&](const std::string& word) { return inSet(colorMapWords, word); })) {
    return false;
  }
  std::string joined;
  for (const std::string& word : words) {
    if (inSet(noiseWords, word) || isDigitsOnly(word) || inSet(resolutionTags, word)) continue;
    joined += word;
  }
  // Nothing left means that the name speaks only of the kind of map, as "basecolor_2k" does; it
  // contradicts no key and is accepted.
  return joined.empty() || keys.contains(joined);
}

void sortByFileName(std::vector<fs::path>& files) {
  // The stable sort keeps files whose names compare equal in the order they came in.
  std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return sortsBeforeIgnoringCase(a.filename().string(), b.filename().string());
  });
}

// Every face index lands in exactly one list, and each list is in ascending order because the
// faces are visited in file order. A model without faces gives an empty map.
std::unordered_map<std::string, std::vector<std::uint32_t>> groupFacesByMaterial(
    const OBJRawModel& model) {
  std::unordered_map<std::string, std::vector<std::uint32_t>> groups;
  if (model.faces.empty()) return groups;
  // Most models name one material: its list is every face, with no pass over their states.
  if (const std::string* sole = model.soleMaterialName()) {
    std::vector<std::uint32_t>& faces = groups[*sole];
    reserveOnHugePages(faces, model.faces.size());
    faces.resize(model.faces.size());
    std::iota(faces.begin(), faces.end(), std::uint32_t{0});
    return groups;
  }
  // Faces come in runs of one state: the name is looked up once per run (nodes do not move).
  std::uint32_t runState = UINT32_MAX;
  std::vector<std::uint32_t>* run = nullptr;
  for (std::size_t i = 0; i < model.faces.size(); ++i) {
    const OBJFace& face = model.faces[i];
    // The null test covers the first face, whose state could equal the starting value. Two states
    // may name the same material; the lookup then returns to the list already begun.
    if (run == nullptr || face.state != runState) {
      run = &groups[model.materialName(face)];
      runState = face.state;
      // Most models have one material: its list gets room for every face at once.
      if (groups.size() == 1 && run->empty()) reserveOnHugePages(*run, model.faces.size() - i);
    }
    run->push_back(static_cast<std::uint32_t>(i));
  }
  return groups;
}

// A material in parsed replaces one of the same name in table, so the order of the calls decides
// which definition stands.
void mergeMaterials(MaterialTable& table, MaterialTable parsed) {
  for (auto& [name, material] : parsed) table.insert_or_assign(name, std::move(material));
}

}  // namespace Tessaria::OBJLoader
