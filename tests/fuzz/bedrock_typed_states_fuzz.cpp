// The Bedrock state in command syntax: a text it gives is valid UTF-8 without any Unicode control
// character or line or paragraph separator, whatever state it was given.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bedrock/bedrock_state_schema.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"
#include "nbt/nbt_reader.hpp"

namespace {

// In valid UTF-8: C0 controls and DEL are single bytes, C1 controls are C2 80 to C2 9F, and
// U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
bool holdsControlOrSeparator(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte < 0x20 || byte == 0x7F) return true;
    const auto next = at + 1 < text.size() ? static_cast<std::uint8_t>(text[at + 1]) : 0;
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
    if (text.substr(at, 3) == "\xE2\x80\xA8" || text.substr(at, 3) == "\xE2\x80\xA9") return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const std::optional<std::string> text =
      bedrockTypedStates(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!text) return 0;
  Fuzz::require(isValidUTF8(*text), "command text is valid UTF-8");
  Fuzz::require(!holdsControlOrSeparator(*text),
                "command text holds no control character or line separator");
  return 0;
}
