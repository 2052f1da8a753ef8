// The built-in Bedrock state schema keyed by state key: the value type of each key and the values
// it allows, and the writer of a Bedrock state in the game's command syntax.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Tessaria {

// How a Bedrock state value is stored in a block-state compound: an NBT byte, int or string.
enum class BedrockStateType : std::uint8_t { boolean, integer, string };

// "bool", "int" or "string".
std::string_view bedrockStateTypeName(BedrockStateType type) noexcept;

using BedrockStateValueSet = std::set<std::string, std::less<>>;

// State key to its value type; 157 keys. Built on first use, read-only afterwards, safe from any
// thread. The views point at static literals.
const std::unordered_map<std::string_view, BedrockStateType>& bedrockStateTypesByKey();

// State key to the texts it allows (the same 157 keys): "false" and "true" for a boolean key,
// every decimal text from the lowest to the highest value of an integer key, the listed values of
// a string key.
const std::unordered_map<std::string_view, BedrockStateValueSet>& bedrockStateValuesByKey();

// The type of a key in the schema, or none.
std::optional<BedrockStateType> bedrockStateType(std::string_view key);

// The type of `key` among the connection properties of the Bedrock block `block` (the first row
// whose Bedrock key matches), or none when the block has no connection properties or none with
// that key.
std::optional<BedrockStateType> connectionStateType(std::string_view key, std::string_view block);

// The state in the command syntax: name["key"=value,...] with the keys in ascending order, a
// string value between double quotes and every other value bare; a state without properties
// gives its namespaced name alone. A key's type comes from the block's connection properties
// first, then from the schema; a key neither knows is written bare.
//
// The text becomes part of a command, and values are not escaped, so a state that could change
// the command's meaning gives none: a state that is not valid UTF-8; a name, key or bare value
// holding anything but ASCII letters, digits and "_", ":", ".", "-", "+", "/"; a quoted value
// holding a double quote, a backslash, a bracket, a Unicode control character (U+0000 to U+001F,
// U+007F to U+009F, line breaks among them) or a line or paragraph separator (U+2028, U+2029).
std::optional<std::string> bedrockTypedStates(std::string_view state);

}  // namespace Tessaria
