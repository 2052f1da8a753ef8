/*
 * Turns titles, identifiers and paths chosen by users into names for files, functions and packs,
 * and writes conversion options as one comparable line. The name functions mostly follow one path:
 * UTF-8 into ICU text, lower case or folding, a filter by character, a cut to the length budget,
 * then trimming. Trimming comes after the cut because the cut can leave a separator at the end.
 * Where filtering may leave nothing, a fixed fallback name is returned, so those results are never
 * empty.
 */
#include "export/export_names.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

#include "export/bedrock_pack_files.hpp"

namespace Tessaria::ModelExportService {
namespace {

icu::UnicodeString lowerCased(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  return unicode;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The text without the given ASCII characters at either end.
std::string trimmed(std::string text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

bool isLetterMarkOrDigit(UChar32 c) {
  // Marks count too, so a letter followed by a combining accent is kept.
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isLowerAlphanumeric(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Diacritics and width folded away: canonical decomposition, nonspacing marks dropped, the
// full-width ASCII forms and the ideographic space mapped to ASCII, the half-width forms to their
// compatibility forms, then composed again.
icu::UnicodeString folded(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // A failure here or in a later step returns the text unfolded instead of an empty or partial
  // one.
  if (U_FAILURE(status)) return source;
  icu::UnicodeString decomposed = nfd->normalize(source, status);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    if (c >= 0xFF01 && c <= 0xFF5E) {
      // The full-width forms stand in ASCII order, 0xFEE0 higher: U+FF21 becomes 0x41, "A".
      c -= 0xFEE0;
    } else if (c == 0x3000) {
      c = ' ';
    } else if (c >= 0xFF5F && c <= 0xFFEF) {
      kept += nfkc->normalize(icu::UnicodeString(c), status);
      continue;
    }
    kept.append(c);
  }
  // Joins what the loop left apart: half-width U+FF76 and U+FF9E become U+30AB and U+3099 above,
  // and here the single U+30AC.
  icu::UnicodeString composed = nfc->normalize(kept, status);
  return U_FAILURE(status) ? source : composed;
}

}  // namespace

// Example: " My Haus (2)!" gives "-my-haus-2" in the loop and "my-haus-2" after trimming. If ICU
// cannot supply the iterator, the slug stays empty and the fallback is used.
std::string fileSlug(std::string_view title) {
  const icu::UnicodeString lower = lowerCased(title);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> clusters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  icu::UnicodeString slug;
  std::size_t slugBytes = 0;
  if (U_SUCCESS(status)) {
    clusters->setText(lower);
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
      const icu::UnicodeString cluster = lower.tempSubStringBetween(start, end);
      if (cluster == icu::UnicodeString(u" ")) {
        if (++slugBytes > maximumSlugBytes) break;
        slug.append(u'-');
        continue;
      }
      // A cluster is kept or dropped as a whole; one character that is not allowed removes it all,
      // so no stray marks remain.
      bool keep = true;
      for (int32_t i = 0; i < cluster.length() && keep;) {
        const UChar32 c = cluster.char32At(i);
        i += U16_LENGTH(c);
        keep = isLetterMarkOrDigit(c) || c == '-' || c == '_';
      }
      if (!keep) continue;
      std::string bytes;
      cluster.toUTF8String(bytes);
      // Whole characters only, so that the name stays valid UTF-8 within its budget.
      if (slugBytes + bytes.size() > maximumSlugBytes) break;
      slugBytes += bytes.size();
      slug.append(cluster);
    }
  }
  std::string result = trimmed(utf8(slug), "-_");
  return result.empty() ? "modell" : result;
}

// Each code point that is not allowed becomes one underscore, whatever its length in UTF-8: "Größe
// 2" gives "gr__e_2". Nothing is folded and the length is not limited.
std::string datapackFunctionName(std::string_view identifier) {
  const icu::UnicodeString lower = lowerCased(identifier);
  std::string name;
  for (int32_t i = 0; i < lower.length();) {
    const UChar32 c = lower.char32At(i);
    i += U16_LENGTH(c);
    const bool keep = isLowerAlphanumeric(c) || c == '.' || c == '_' || c == '-';
    name.push_back(keep ? static_cast<char>(c) : '_');
  }
  name = trimmed(std::move(name), "._-");
  return name.empty() ? "model" : name;
}

std::string foldedText(std::string_view text) { return utf8(folded(text)); }

std::string functionNamespace(std::string_view name) {
  // Folding comes first, so accented and full-width letters reach the filter as plain ones.
  icu::UnicodeString text = folded(name);
  text.toLower(icu::Locale::getRoot());
  std::string result;
  // Every scalar becomes one ASCII character, so the first 64 characters are the first 64 bytes.
  for (int32_t i = 0; i < text.length() && result.size() < 64;) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    result += BedrockFunctionExporter::namespaceCharacter(static_cast<char32_t>(c));
  }
  result = trimmed(std::move(result), "_-");
  return result.empty() ? "modell" : result;
}

// Takes the last path component without its extension and outer white space: "/a/castle.v2.stl/"
// gives "castle.v2".
std::string packDisplayName(std::string_view name) {
  std::string_view path = name;
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::string_view component = path;
  if (path != "/") {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) component = path.substr(slash + 1);
  }
  const std::size_t dot = component.rfind('.');
  // A dot at the very start or end marks no extension, so ".stl" and "castle." stay whole.
  if (dot != std::string_view::npos && dot > 0 && dot + 1 < component.size()) {
    component = component.substr(0, dot);
  }
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(component.data(), static_cast<int32_t>(component.size())));
  int32_t begin = 0;
  int32_t end = text.length();
  while (begin < end && u_isUWhiteSpace(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  while (end > begin) {
    // Steps back by a whole code point, so a surrogate pair is never split.
    const int32_t previous = text.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(text.char32At(previous))) break;
    end = previous;
  }
  std::string result = utf8(text.tempSubStringBetween(begin, end));
  return result.empty() ? "Tessaria Export" : result;
}

std::string packFunctionName(std::string_view namespaceText, std::string_view headerUUID) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(namespaceText.data(), static_cast<int32_t>(namespaceText.size())));
  // 31 code points, the underscore and the 32 hex digits of a UUID without hyphens make exactly
  // 64, so a long namespace does not push out the end of the UUID. A shorter namespace is taken
  // whole.
  icu::UnicodeString name = text.tempSubString(0, text.moveIndex32(0, 31));
  name.append(u'_');
  for (const char c : headerUUID) {
    if (c == '-') continue;
    name.append(static_cast<UChar32>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return utf8(name.tempSubString(0, name.moveIndex32(0, 64)));
}

// The sections come in a fixed order, so equal options give equal text. With nothing set the
// result is "roof=-;overlay=;random=-;layers=-"; a density of 20 with blocks a and b gives
// "random=20:a,b".
std::string modifierSignature(const ConversionOptions& options) {
  const auto joined = [](const std::vector<std::string>& texts, std::string& out) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) out += ',';
      out += texts[i];
    }
  };
  std::string signature = "roof=";
  signature += options.roofBlockID.value_or("-");
  signature += ";overlay=";
  joined(options.overlayBlockIDs, signature);
  signature += ";random=";
  if (options.randomDiscoloration) {
    signature += std::to_string(options.randomDiscoloration->densityPercent);
    signature += ':';
    joined(options.randomDiscoloration->blockIDs, signature);
  } else {
    signature += '-';
  }
  signature += ";layers=";
  // Layers that are set but hold no rules leave nothing after "layers=", which keeps them distinct
  // from the "-" of absent ones.
  if (options.heightLayers) {
    const auto& rules = options.heightLayers->rules;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (i > 0) signature += '|';
      signature += rules[i].id + ':' + rules[i].title + ':' + std::to_string(rules[i].minPercent) +
                   '-' + std::to_string(rules[i].maxPercent) + ':' + rules[i].blockID;
    }
  } else {
    signature += '-';
  }
  return signature;
}

}  // namespace Tessaria::ModelExportService
