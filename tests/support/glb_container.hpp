// The ".glb" container around a glTF document, for the tests and benchmarks that build models in
// memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tessaria::TestingSupport {

// Appends the value as four bytes, least significant first.
inline void appendLE32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The header, the JSON chunk (the text padded with spaces to a multiple of four bytes) and the BIN
// chunk holding `bin` as given.
inline std::string glbContainer(std::string json, std::string_view bin) {
  while (json.size() % 4 != 0) json.push_back(' ');
  std::string out = "glTF";
  appendLE32(out, 2);
  appendLE32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  appendLE32(out, static_cast<std::uint32_t>(json.size()));
  out += "JSON";
  out += json;
  appendLE32(out, static_cast<std::uint32_t>(bin.size()));
  out.append("BIN\0", 4);
  out += bin;
  return out;
}

}  // namespace Tessaria::TestingSupport
