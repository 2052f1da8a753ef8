// The binary NBT writer in both byte orders. Its output is deterministic: compound keys are written
// in ascending order, so one tree always gives the same bytes. Data the format cannot hold is
// refused, never written lossily.
#pragma once

#include <string>
#include <string_view>

#include "nbt/java_nbt.hpp"

namespace Tessaria {

namespace NBTWriter {

// One root: tag 10, the empty name, the compound. Throws MinecraftNBTError::stringTooLong for a key
// or string over 65,535 encoded bytes and MinecraftNBTError::malformed for a list whose elements
// do not all carry its element tag (or whose element tag is not 1 to 12; 0 only when empty) and
// for text that is not valid UTF-8. Nothing is returned in part.
std::string encodeRoot(const JavaNBTCompound& compound, bool littleEndian);

// The lower operations append to `out`; on failure they may leave it partly written.
void writeCompound(const JavaNBTCompound& compound, std::string& out, bool littleEndian);
void writePayload(const JavaNBT& value, std::string& out, bool littleEndian);
void writeString(std::string_view text, std::string& out, bool littleEndian);

}  // namespace NBTWriter

// The modified UTF-8 form of UTF-8 text: U+0000 as C0 80, every supplementary character as two
// three-byte surrogates. Throws MinecraftNBTError::malformed for invalid UTF-8.
std::string encodeModifiedUTF8(std::string_view text);

}  // namespace Tessaria
