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

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria {

// Properties of a state, keyed in plain byte order ("Z" before "a").
using BlockStateProperties = std::map<std::string, std::string, std::less<>>;

// The view-based splitter under every function here; callers that walk a state's pieces without
// building a map use it directly, so the whole program reads states by one grammar.

// The text before the first "[" (the whole state when there is none), without the default
// namespace.
constexpr std::string_view blockStateNameText(std::string_view state) noexcept {
  return state.substr(0, state.find('['));
}

// The text between the first "[" and the first "]" after it, when both are there.
constexpr std::optional<std::string_view> blockStatePropertyText(std::string_view state) noexcept {
  const std::size_t open = state.find('[');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = state.find(']', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return state.substr(open + 1, close - open - 1);
}

// One non-empty piece of the property text: leading "=" skipped, the key up to the next "=", the
// value (absent without "=") everything after it.
struct BlockStatePiece {
  std::string_view key;
  std::optional<std::string_view> value;

  // A piece with a non-empty key and a non-empty value: the only pieces that make properties.
  constexpr bool isPair() const noexcept {
    return !key.empty() && value.has_value() && !value->empty();
  }
};

constexpr BlockStatePiece splitBlockStatePiece(std::string_view piece) noexcept {
  const std::size_t start = piece.find_first_not_of('=');
  if (start == std::string_view::npos) return {};
  piece.remove_prefix(start);
  const std::size_t equals = piece.find('=');
  if (equals == std::string_view::npos) return {piece, std::nullopt};
  return {piece.substr(0, equals), piece.substr(equals + 1)};
}

// Calls `visit(const BlockStatePiece&)` with every non-empty piece of the property text, in order.
template <class Visit>
constexpr void forEachBlockStatePiece(std::string_view state, Visit&& visit) {
  const std::optional<std::string_view> text = blockStatePropertyText(state);
  if (!text) return;
  std::string_view rest = *text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = rest.substr(0, comma);
    if (!piece.empty()) visit(splitBlockStatePiece(piece));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

// The three air names: the one definition of air of the program. Structures drop cells of any of
// them (BlockGrid), rules that test a neighbour for air test all three, and `BlockID::isAir` alone
// asks for the plain "minecraft:air", the state of an empty cell.
inline constexpr std::array<std::string_view, 3> airBlockNames{
    "minecraft:air", "minecraft:cave_air", "minecraft:void_air"};

// True when `name` is exactly one of airBlockNames: a namespaced name without properties ("air",
// "minecraft:air[x=1]" are not air). A whole state may be given; only those three texts match.
constexpr bool isAirBlockName(std::string_view name) noexcept {
  for (const std::string_view air : airBlockNames) {
    if (name == air) return true;
  }
  return false;
}

// The namespace put in front of a block, item or entity id that writes none.
inline constexpr std::string_view defaultNamespace = "minecraft:";

// Whether the text writes a namespace: it holds a ":" anywhere (its bracketed part included).
constexpr bool hasNamespace(std::string_view text) noexcept {
  return text.find(':') != std::string_view::npos;
}

// The text with the default namespace: "minecraft:" is put in front when the text holds no ":"
// anywhere; nothing else changes ("stone[lit=true]" becomes "minecraft:stone[lit=true]").
std::string withDefaultNamespace(std::string_view text);
// withDefaultNamespace in place.
void addDefaultNamespace(std::string& text);

// The block name of a state: "minecraft:" is put in front when the whole state (its bracketed
// part included) holds no ":", then the text is cut before the first "[".
// "stone[note=a:b]" gives "stone"; "[a=b]" gives "minecraft:".
std::string canonicalBlockName(std::string_view state);

// canonicalBlockName without building a string where it can: a view into `state` when the state
// writes a namespace, else the name with "minecraft:" put in front, kept in `storage`.
std::string_view canonicalBlockNameView(std::string_view state, std::string& storage);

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

// name[key=value,...] of the pieces that are pairs, in the order given: what formatBlockState
// writes for the same pairs in that order, without building a map. No pair gives `name` alone.
std::string formatBlockStatePieces(std::string_view name, std::span<const BlockStatePiece> pieces);

// Whether `text` can stand as a name, key or value of a state and read back as itself through
// every function here: not empty, and free of "[", "]", ",", "=" and of control characters (C0,
// DEL, and C1 written as UTF-8).
bool isBlockStateToken(std::string_view text) noexcept;

// The value of one key as parseBlockStateProperties would give it (the last pair with that key),
// without building the map and without allocating. The view points into `state`.
std::optional<std::string_view> blockStateValue(std::string_view key, std::string_view state);

namespace Detail {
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
  explicit BlockID(const Detail::InternedBlockState* state) noexcept : state_(state) {}
  const Detail::InternedBlockState* state_;
};

// {"raw": text}.
nlohmann::json toJson(const BlockID& id);

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::BlockID> {
  std::size_t operator()(const Tessaria::BlockID& id) const noexcept { return id.hash(); }
};
