/*
 * Rewrites the direction-dependent properties of a block state text. rotateBlockState reduces the
 * count to 0 to 3, answers zero turns at once, and otherwise parses the text into a `before` map
 * and a copy named `after`. Hanging signs with Bedrock preview keys are first tried through their
 * Bedrock form; if that gives nothing, a chain of helpers runs, taking values from `before` and
 * writing to `after`. A helper that finds no key or value it can turn leaves `after` alone. The
 * text is then rebuilt from `after`.
 */
#include "java/rotation.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/block_id.hpp"
#include "java/decimal_text.hpp"
#include "java/frames_and_banners.hpp"
#include "java/orientation_names.hpp"

namespace Tessaria {

namespace {

// Clockwise order seen from above: a turn is a step to the next index, so sorting this list would
// break each rotation.
constexpr std::array<std::string_view, 4> directions{"north", "east", "south", "west"};
// Runs parallel to directions, so one turn takes "2" (north) to "5" (east). The vertical codes "0"
// and "1" are absent, and turnInList answers nothing for them.
constexpr std::array<std::string_view, 4> bedrockFacingCodes{"2", "5", "3", "4"};
constexpr std::array<std::string_view, 4> sideKeys{"north", "east", "south", "west"};

struct FlatRailShape {
  std::string_view name;
  std::string_view first;
  std::string_view second;
};

// These are all six unordered pairs of the four directions, so a turned pair has a matching entry
// whatever the turn. The sloped "ascending_" shapes are handled apart in turnShape.
constexpr std::array<FlatRailShape, 6> flatRailShapes{{
    {"north_south", "north", "south"},
    {"east_west", "east", "west"},
    {"south_east", "south", "east"},
    {"south_west", "south", "west"},
    {"north_west", "north", "west"},
    {"north_east", "north", "east"},
}};

// The enchanting table's book angle wraps with these single-precision constants, one unit in the
// last place below the nearest floats of 2π and π; the stored angles depend on the exact values.
const float fullCircle = std::bit_cast<float>(std::uint32_t{0x40C90FDA});
// Has the same mantissa bits as fullCircle with an exponent one lower, so it is exactly half of
// it.
const float halfCircle = std::bit_cast<float>(std::uint32_t{0x40490FDA});

// The entry `turns` places after `value` in a cyclic list of four, or nothing.
std::optional<std::string_view> turnInList(const std::array<std::string_view, 4>& list,
                                           std::string_view value, std::int64_t turns) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == value) {
      // Masking with 3 also handles negative counts: "south" is index 2, and -1 & 3 is 3, so (2 +
      // 3) & 3 = 1 gives "east". The returned view points into the static table and outlives the
      // input.
      return list[(i + static_cast<std::size_t>(turns & 3)) & 3];
    }
  }
  return std::nullopt;
}

// (v + 4q) mod 16 for a sixteenth-turn value from 0 to 15; nothing for other values.
std::optional<std::string> turnSixteenths(std::string_view value, std::int64_t quarterTurns) {
  const auto v = readDecimalText(value);
  // Out-of-range values are refused rather than wrapped, so callers can leave the stored text as
  // it was: "16" stays "16".
  if (!v || *v < 0 || *v > 15) return std::nullopt;
  return std::to_string((*v + 4 * quarterTurns) % 16);
}

// A whole text in C decimal floating-point syntax (no spaces, no hexadecimal form).
std::optional<float> readFloat(std::string_view text) {
  // strtof would skip leading blanks and accept hexadecimal, so both are refused first. The empty
  // text needs its own test, as the end check below would accept it as 0.
  if (text.empty() || text.find_first_of(" \t\n\v\f\rxX") != std::string_view::npos) {
    return std::nullopt;
  }
  // A string_view need not end in a null character, which strtof relies on.
  const std::string copy(text);
  char* end = nullptr;
  const float value = std::strtof(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

// The shortest decimal text that reads back as the same float, with a digit after the point.
std::string shortestFloatText(float value) {
  // A float in fixed notation needs about fifty characters at most, even for the smallest
  // subnormal values, so to_chars cannot run out of room here.
  std::array<char, 96> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string text(buffer.data(), result.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string turnedBookAngle(float angle, std::int64_t quarterTurns) {
  const float m = std::fmod(angle, fullCircle);
  // halfCircle times 0.5f is one quarter turn. The sequence of single-precision steps affects the
  // last printed digit: from 0, three turns give 4.712389, which folds to -1.570796, not to the
  // mirror of 1.5707963.
  const float turn = static_cast<float>(quarterTurns) * halfCircle;
  float z = std::fmod(m + turn * 0.5f, fullCircle);
  // The comparison is strict, so an angle of exactly halfCircle stays positive: two turns from 0
  // give 3.1415925.
  if (z > halfCircle) z = z - fullCircle;
  return shortestFloatText(z);
}

// Hanging signs read from Bedrock worlds turn in their Bedrock form, which keeps values that the
// Java form cannot hold; nothing when the preview state has no lossless Bedrock form.
std::optional<std::string> turnedBedrockHangingSign(std::string_view state,
                                                    const BlockStateProperties& properties,
                                                    std::int64_t quarterTurns) {
  const std::optional<std::string> bedrock = bedrockHangingSignState(state);
  if (!bedrock) return std::nullopt;
  BlockStateProperties turned = parseBlockStateProperties(*bedrock);
  if (auto facing = turned.find("facing_direction"); facing != turned.end()) {
    if (auto code = turnInList(bedrockFacingCodes, facing->second, quarterTurns)) {
      facing->second = std::string(*code);
    }
  }
  if (auto angle = turned.find("ground_sign_direction"); angle != turned.end()) {
    if (const auto v = readDecimalText(angle->second)) {
      // The Bedrock form always carries 0 to 15 here; the wrap keeps any value non-negative.
      const std::int64_t wrapped = ((*v % 16) + 16 + 4 * quarterTurns) % 16;
      angle->second = std::to_string(wrapped);
    }
  }
  const std::string turnedState =
      JavaNeighbourRules::resultText(canonicalBlockName(*bedrock), turned, std::nullopt);
  // The waterlogged flag is read from the Java properties and passed beside the Bedrock text when
  // converting back. A missing key counts as false.
  const auto waterlogged = properties.find("waterlogged");
  const bool isWaterlogged = waterlogged != properties.end() && waterlogged->second == "true";
  if (auto preview = previewHangingSignState(isWaterlogged, turnedState)) return preview;
  // Nothing tells the caller to apply the general rules, while a value ends the rotation. When the
  // turned Bedrock state has no preview form, the sign therefore comes back unturned instead of
  // going through those rules.
  return std::string(state);
}

void turnBookAngle(std::string_view name, const BlockStateProperties& before,
                   BlockStateProperties& after, std::int64_t quarterTurns) {
  if (name != "minecraft:enchanting_table") return;
  const auto angle = before.find("preview_bedrock_book_rotation");
  if (angle == before.end()) return;
  const auto value = readFloat(angle->second);
  // readFloat accepts "inf" and "nan", and fmod of an infinity is NaN, so such values are stopped
  // here and keep their text.
  if (!value || !std::isfinite(*value)) return;
  after.insert_or_assign("preview_bedrock_book_rotation", turnedBookAngle(*value, quarterTurns));
}

// Items in frames lying on a floor or hanging from a ceiling turn with the frame; a map turns
// one of its eight steps per quarter turn, any other item two.
void turnFrameItem(std::string_view state, const BlockStateProperties& before,
                   BlockStateProperties& after, std::int64_t quarterTurns) {
  if (!isItemFrameState(state)) return;
  const auto facing = before.find("facing");
  if (facing == before.end() || (facing->second != "up" && facing->second != "down")) return;
  if (!before.contains("preview_stack") && !before.contains("preview_item")) return;
  std::int64_t rotation = 0;
  if (const auto stored = before.find("preview_item_rotation"); stored != before.end()) {
    // A missing or unreadable rotation counts as 0 and the key is then created: three turns of an
    // ordinary item facing up store 6.
    rotation = readDecimalText(stored->second).value_or(0);
  }
  const auto map = before.find("map");
  const std::uint64_t step = map != before.end() && map->second == "true" ? 1 : 2;
  const std::uint64_t delta = step * static_cast<std::uint64_t>(quarterTurns);
  // Unsigned arithmetic is the two's-complement sum without overflow; its three lowest bits are
  // the result modulo 8.
  const std::uint64_t sum = facing->second == "up" ? static_cast<std::uint64_t>(rotation) + delta
                                                   : static_cast<std::uint64_t>(rotation) - delta;
  after.insert_or_assign("preview_item_rotation", std::to_string(sum & 7));
}

void turnFacing(std::string_view name, const BlockStateProperties& before,
                BlockStateProperties& after, std::int64_t quarterTurns) {
  // Bedrock wall signs and banners facing down or up keep their Java facing.
  auto bedrockValueIsVertical = [&before](std::string_view key) {
    const auto value = before.find(key);
    return value != before.end() && (value->second == "0" || value->second == "1");
  };
  const bool blocked =
      (name.ends_with("_wall_sign") &&
       bedrockValueIsVertical("preview_bedrock_wall_sign_facing")) ||
      (name.ends_with("_wall_banner") && bedrockValueIsVertical("preview_bedrock_banner_facing"));
  if (blocked) return;
  // "up" and "down" pass through turnHorizontalDirection unchanged, so vertical facings need no
  // test here.
  for (std::string_view key : {std::string_view("facing"), std::string_view("horizontal_facing")}) {
    const auto value = before.find(key);
    if (value == before.end()) continue;
    after.insert_or_assign(std::string(key),
                           std::string(turnHorizontalDirection(value->second, quarterTurns)));
  }
}

void turnAxis(const BlockStateProperties& before, BlockStateProperties& after,
              std::int64_t quarterTurns) {
  if ((quarterTurns & 1) == 0) return;
  const auto axis = before.find("axis");
  if (axis == before.end()) return;
  // Both tests read `before`, so the second cannot undo the first. The axis "y" matches neither
  // and stays.
  if (axis->second == "x") after.insert_or_assign("axis", "z");
  if (axis->second == "z") after.insert_or_assign("axis", "x");
}

void turnRotation(const BlockStateProperties& before, BlockStateProperties& after,
                  std::int64_t quarterTurns) {
  const auto rotation = before.find("rotation");
  if (rotation == before.end()) return;
  if (auto turned = turnSixteenths(rotation->second, quarterTurns)) {
    after.insert_or_assign("rotation", std::move(*turned));
  }
}

void turnSideKeys(std::string_view name, const BlockStateProperties& before,
                  BlockStateProperties& after, std::int64_t quarterTurns) {
  // Fire and chorus plants keep their side keys exactly as they are.
  if (name == "minecraft:fire" || name == "minecraft:chorus_plant") return;
  // All side keys are removed before any is written. Otherwise [north=true] would become
  // [east=true,north=true] after one turn instead of [east=true]. Values such as "low" or "tall"
  // move along untouched.
  for (std::string_view side : sideKeys) {
    if (auto found = after.find(side); found != after.end()) after.erase(found);
  }
  for (std::string_view side : sideKeys) {
    const auto value = before.find(side);
    if (value == before.end()) continue;
    after.insert_or_assign(std::string(turnHorizontalDirection(side, quarterTurns)), value->second);
  }
}

void turnOrientation(const BlockStateProperties& before, BlockStateProperties& after,
                     std::int64_t quarterTurns) {
  const auto orientation = before.find("orientation");
  if (orientation == before.end()) return;
  std::string turned;
  std::string_view rest = orientation->second;
  while (!rest.empty()) {
    const std::size_t cut = rest.find('_');
    const std::string_view piece = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    // Empty pieces are dropped, so stray underscores vanish: "_west__up" becomes "north_up" after
    // one turn.
    if (piece.empty()) continue;
    if (!turned.empty()) turned += '_';
    turned += turnHorizontalDirection(piece, quarterTurns);
  }
  after.insert_or_assign("orientation", std::move(turned));
}

void turnShape(const BlockStateProperties& before, BlockStateProperties& after,
               std::int64_t quarterTurns) {
  const auto shape = before.find("shape");
  if (shape == before.end()) return;
  const std::string_view value = shape->second;
  constexpr std::string_view ascending = "ascending_";
  if (value.starts_with(ascending)) {
    std::string turned(ascending);
    turned += turnHorizontalDirection(value.substr(ascending.size()), quarterTurns);
    after.insert_or_assign("shape", std::move(turned));
    return;
  }
  // Stair shapes such as "inner_left" match no entry and stay, since they are relative to the
  // facing, which turns separately.
  for (const FlatRailShape& rail : flatRailShapes) {
    if (rail.name != value) continue;
    const std::string_view first = turnHorizontalDirection(rail.first, quarterTurns);
    const std::string_view second = turnHorizontalDirection(rail.second, quarterTurns);
    // A turned pair may come out in the other order, so both are compared: "north_east" turns to
    // east and south, which is listed as "south_east".
    for (const FlatRailShape& candidate : flatRailShapes) {
      if ((candidate.first == first && candidate.second == second) ||
          (candidate.first == second && candidate.second == first)) {
        after.insert_or_assign("shape", std::string(candidate.name));
        return;
      }
    }
    return;
  }
}

}  // namespace

std::string_view turnHorizontalDirection(std::string_view value,
                                         std::int64_t quarterTurns) noexcept {
  // For other texts the result is a view of the caller's own characters, valid only as long as
  // they are.
  return turnInList(directions, value, quarterTurns).value_or(value);
}

std::string rotateBlockState(std::int64_t quarterTurns, std::string_view state) {
  const std::int64_t q = quarterTurns & 3;
  // Returning before the parse keeps the text byte for byte. Any other count rebuilds it, which
  // can add the namespace: one turn of "stone" gives "minecraft:stone".
  if (q == 0) return std::string(state);
  const BlockStateProperties before = parseBlockStateProperties(state);

  if (before.contains("preview_bedrock_hanging_facing")) {
    if (auto sign = turnedBedrockHangingSign(state, before, q)) return std::move(*sign);
  }

  const std::string name = canonicalBlockName(state);
  // The helpers below write separate sets of keys and take their values from `before`, so no turn
  // is applied to an already turned value.
  BlockStateProperties after = before;
  turnBookAngle(name, before, after, q);
  turnFrameItem(state, before, after, q);
  turnFacing(name, before, after, q);
  turnAxis(before, after, q);
  turnRotation(before, after, q);
  turnSideKeys(name, before, after, q);
  turnOrientation(before, after, q);
  turnShape(before, after, q);
  return JavaNeighbourRules::resultText(name, after, state);
}

}  // namespace Tessaria
