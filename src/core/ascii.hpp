// ASCII case mapping of names and file extensions, where bytes beyond ASCII stay as they are, and
// the ASCII white space trimmed from names and fields.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Tessaria {

constexpr char asciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char asciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Space, tab, line feed, carriage return, vertical tab and form feed.
constexpr bool isASCIISpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The text without ASCII white space at either end.
constexpr std::string_view trimmedASCII(std::string_view text) noexcept {
  while (!text.empty() && isASCIISpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isASCIISpace(text.back())) text.remove_suffix(1);
  return text;
}

// The text with A to Z lower-cased.
inline std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

// The text with a to z upper-cased.
inline std::string asciiUppercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

// The extension of the path's last piece without its dot, ASCII lower-cased ("model.OBJ" gives
// "obj"; "" for none, and a name that only begins with a dot, ".obj", has none).
inline std::string lowerExtension(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  return extension.empty() ? std::string() : asciiLowercased(std::string_view(extension).substr(1));
}

}  // namespace Tessaria
