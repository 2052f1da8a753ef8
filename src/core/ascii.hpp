// ASCII case mapping of names and file extensions, where bytes beyond ASCII stay as they are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaria {

constexpr char asciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char asciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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

}  // namespace tessaria
