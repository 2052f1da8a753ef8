// SNBT, the text form of NBT used in game commands: the printer for function files and the parser
// for the NBT arguments of imported .mcfunction files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The SNBT text of one value, without any white space: compound keys sorted and double-quoted,
// number suffixes b, s, L, f and d, typed arrays [B;..], [I;..], [L;..]. A list with element tag
// 10 whose element is a compound holding only the empty key prints that entry's value in its
// place (how mixed lists are kept). Throws MinecraftNBTError::malformed for a non-finite float or
// double and for a compound that holds the empty key.
std::string snbtText(const JavaNBT& value);
std::string snbtText(const JavaNBTCompound& compound);

// The text as a double-quoted SNBT string: backslash and double quote escaped, every scalar up to
// U+001F as \u and four lowercase hexadecimal digits, everything else unchanged.
std::string snbtQuotedString(std::string_view text);

// One element text per byte: the byte taken as signed, in decimal, followed by "b".
std::vector<std::string> snbtByteArrayElements(std::span<const std::uint8_t> bytes);

// Parses SNBT text (UTF-8) into the map of its root compound. The text is walked by extended
// grapheme clusters, so punctuation that carries a combining mark is no punctuation. Throws
// MinecraftNBTError::malformed for text over 16 MiB, invalid UTF-8, nesting of 64 or more, and
// every syntax fault; a word that looks numeric but has no accepted form throws
// MinecraftNBTError::unsupported with the text of "worldError.nbt.number".
JavaNBTCompound parseSNBT(std::string_view text);

// The largest SNBT text the parser accepts, in UTF-8 bytes.
inline constexpr std::size_t maxSNBTBytes = 16 * 1024 * 1024;

}  // namespace Tessaria
