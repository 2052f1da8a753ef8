// Block-state strings ("minecraft:oak_stairs[facing=north,half=bottom]") and the BlockID value that
// carries one: the grammar's parser and formatter, which every subsystem uses per cell.
//
// Grammar, as every function here reads it:
//   - name: everything before the first "[" (the whole string when there is none);
//   - property text: after the first "[" up to the first "]" that follows it; anything after that
//     "]" is ignored; no "[" or no "]" after it means no property text;
//   - pieces: the property text split at ","; empty pieces are dropped;
//   - a piece's leading "=" are skipped; the key runs to the next "=", the value is everything
//     after it (it may contain "="); a piece without a non-empty key and value has no pair;
//   - nothing is trimmed or unescaped.
// None of the functions fails: text outside the grammar gives an empty map or a name carried
// through unchanged.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaria {

// Properties of a state, keyed in plain byte order ("Z" before "a").
using BlockStateProperties = std::map<std::string, std::string, std::less<>>;

// The block name of a state: "minecraft:" is put in front when the whole state (its bracketed
// part included) holds no ":", then the text is cut before the first "[".
// "stone[note=a:b]" gives "stone"; "[a=b]" gives "minecraft:".
std::string canonicalBlockName(std::string_view state);

// The property pairs of a state; a later pair with the same key replaces the earlier value.
BlockStateProperties parseBlockStateProperties(std::string_view state);

// Every key of the state's property pieces in order of appearance, repeats included, with or
// without a value ("[foo]" gives {"foo"}). The views point into `state`.
std::vector<std::string_view> blockStateKeyOrder(std::string_view state);

// name[key=value,...]: the keys of `referenceState` that the map holds first, each once at its
// first appearance, then the remaining keys in byte order. An empty map gives `name` alone. The
// name and the values are written verbatim.
std::string formatBlockState(std::string_view name, const BlockStateProperties& properties,
                             std::optional<std::string_view> referenceState = std::nullopt);

// The value of one key as parseBlockStateProperties would give it (the last pair with that key),
// without building the map and without allocating. The view points into `state`.
std::optional<std::string_view> blockStateValue(std::string_view key, std::string_view state);

namespace detail {
struct InternedBlockState;
}

// One block-state string. The text is interned in a process-wide pool, so a BlockID is one pointer:
// copying, comparing and hashing cost nothing, and a million-cell grid stores no strings of its
// own. Interned texts live until the process ends; the pool is safe to use from any thread.
//
// Equality is exact equality of the text (case-sensitive, no normalisation: "a=1,b=2" and
// "b=2,a=1" differ); the hash is the hash of the text.
class BlockID {
 public:
  // The empty text "" (an id that names no block; a placeholder for containers).
  BlockID() noexcept;

  // The text with the default namespace: "minecraft:" is put in front when the text holds no ":"
  // anywhere; nothing else changes ("stone[lit=true]" becomes "minecraft:stone[lit=true]").
  explicit BlockID(std::string_view text);

  // The text exactly as given, without the default namespace (stored forms are kept as stored).
  static BlockID fromRaw(std::string_view raw);

  const std::string& raw() const noexcept;

  // canonicalBlockName of the text.
  std::string name() const { return canonicalBlockName(raw()); }
  // parseBlockStateProperties of the text.
  BlockStateProperties properties() const { return parseBlockStateProperties(raw()); }
  // True exactly for "minecraft:air" ("minecraft:cave_air" and "minecraft:void_air" are not).
  bool isAir() const noexcept;

  std::size_t hash() const noexcept;

  bool operator==(const BlockID& other) const noexcept { return state_ == other.state_; }

  // Reads {"raw": string} and keeps the text exactly, without the default namespace; other keys
  // are ignored. Throws JSONDecodingError when "raw" is missing or not a string.
  static BlockID fromJson(const nlohmann::json& json);

 private:
  explicit BlockID(const detail::InternedBlockState* state) noexcept : state_(state) {}
  const detail::InternedBlockState* state_;
};

// {"raw": text}.
nlohmann::json toJson(const BlockID& id);

}  // namespace tessaria

template <>
struct std::hash<tessaria::BlockID> {
  std::size_t operator()(const tessaria::BlockID& id) const noexcept { return id.hash(); }
};
