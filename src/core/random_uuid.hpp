// Random version-4 UUIDs, for names that must differ between runs (staging folders, pack
// namespaces).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tessaria {

// The 16 bytes of a new random UUID with the version (4) and variant (10xx) bits set.
std::array<std::uint8_t, 16> randomUUIDBytes();

// Its 32 lower-case hexadecimal digits without hyphens.
std::string randomUUIDHex();

// Its standard 36-character text, upper-case digits in groups 8-4-4-4-12.
std::string randomUUIDString();

// Whether the text is a UUID in that upper-case canonical form.
bool isUpperCaseUUID(std::string_view text) noexcept;

}  // namespace Tessaria
