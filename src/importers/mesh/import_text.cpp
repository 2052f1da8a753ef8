#include "importers/mesh/import_text.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

#include "core/ascii.hpp"

namespace tessaria {

namespace {

int hexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexDigit(text[i + 1]);
    const int low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

namespace {

// Null when ICU cannot make one; comparing through a const collator is safe from any thread.
const icu::Collator* nameCollator() {
  static const std::unique_ptr<const icu::Collator> collator =
      []() -> std::unique_ptr<icu::Collator> {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale& locale = std::string_view(icu::Locale::getDefault().getVariant()) == "POSIX"
                                    ? icu::Locale::getRoot()
                                    : icu::Locale::getDefault();
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !made) return nullptr;
    made->setStrength(icu::Collator::SECONDARY);
    return made;
  }();
  return collator.get();
}

}  // namespace

bool sortsBeforeIgnoringCase(std::string_view a, std::string_view b) {
  const icu::Collator* collator = nameCollator();
  if (collator == nullptr) return asciiLowercased(a) < asciiLowercased(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = collator->compare(
      icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size()))),
      icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size()))),
      status);
  return U_SUCCESS(status) && result == UCOL_LESS;
}

}  // namespace tessaria
