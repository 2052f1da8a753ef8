/*
 * Converts signs from Java block entities to BedrockSign and on to Bedrock compounds, and from
 * Bedrock compounds straight to Java ones without building a BedrockSign. The first direction
 * throws on whatever it cannot carry over exactly, while the second returns none. Both rest on the
 * same colour table, byte limit and plain text check, so a text or colour accepted one way is
 * judged by the same rules the other way. The JSON functions at the end store and restore a
 * BedrockSign.
 */
#include "blockentities/signs.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <nlohmann/json.hpp>

#include "blockentities/compound_rules.hpp"
#include "blockentities/family_json.hpp"
#include "core/block_id.hpp"
#include "core/utf8.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

namespace {

// Being noreturn lets callers use an optional or pointer directly after the check that calls this.
[[noreturn]] void refuseSign() {
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.signText");
}

// The size test must come first: with a text shorter than the suffix the unsigned subtraction
// would wrap and substr would throw inside a noexcept function.
bool endsWith(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Whether the text is valid UTF-8 without "§" and without Cc or Cf characters; a line feed is
// allowed only when `lineFeeds` is set.
bool isPlainSignText(std::string_view text, bool lineFeeds) {
  return text.find("\u00A7") == std::string_view::npos && isPlainText(text, lineFeeds);
}

// A signed 32-bit value of a byte, short, int, or a long that fits.
std::optional<std::int32_t> signedColorValue(const JavaNBT& value) {
  switch (value.tag()) {
    case NBTTag::byte:
    case NBTTag::short_:
    case NBTTag::int_:
      return static_cast<std::int32_t>(*value.integerValue());
    case NBTTag::long_: {
      const std::int64_t wide = *value.longValue();
      // A long is read by its value and not by its low 32 bits. Opaque black as the int -16777216
      // is accepted, but the same bits as the long 4278190080 exceed INT32_MAX and give none.
      if (wide < INT32_MIN || wide > INT32_MAX) return std::nullopt;
      return static_cast<std::int32_t>(wide);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// The table serves both directions: signTextColor goes from name to RGB, and
// javaSignSideFromBedrock searches it by RGB. The values must therefore stay distinct, or a colour
// read from Bedrock would no longer name one dye. It is static, so the returned reference and its
// names stay valid.
const std::array<std::pair<std::string_view, std::uint32_t>, 16>& signTextColors() {
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 16> colors{{
      {"black", 0x000000},
      {"blue", 0x3C44AA},
      {"brown", 0x835432},
      {"cyan", 0x169C9C},
      {"gray", 0x474F52},
      {"green", 0x5E7C16},
      {"light_blue", 0x3AB3DA},
      {"light_gray", 0x9D9D97},
      {"lime", 0x80C71F},
      {"magenta", 0xC74EBD},
      {"orange", 0xF9801D},
      {"pink", 0xF38BAA},
      {"purple", 0x8932B8},
      {"red", 0xB02E26},
      {"white", 0xF0F0F0},
      {"yellow", 0xFED83D},
  }};
  return colors;
}

std::optional<std::uint32_t> signTextColor(std::string_view dye) noexcept {
  for (const auto& [name, rgb] : signTextColors()) {
    if (name == dye) return rgb;
  }
  return std::nullopt;
}

// Unwraps one of three accepted shapes into `text`, then runs the same plain text check on all of
// them. Styled or nested components are refused rather than flattened, because their extra content
// would be lost.
std::string plainSignLine(const JavaNBT& component) {
  std::string text;
  if (const auto plain = component.stringValue()) {
    text = std::string(*plain);
  } else if (const JavaNBTCompound* compound = component.compoundValue()) {
    const JavaNBT* wrapped = compound->size() == 1 ? compound->find("") : nullptr;
    if (wrapped != nullptr && wrapped->stringValue()) {
      text = std::string(*wrapped->stringValue());
    } else {
      if (compound->empty() || !hasOnlyKeys(*compound, {"type", "text"})) refuseSign();
      // A "type" that is not a string yields an empty optional, which also differs from "text" and
      // is refused.
      if (const JavaNBT* type = compound->find("type");
          type != nullptr && type->stringValue() != "text") {
        refuseSign();
      }
      const auto value = compound->stringValue("text");
      if (!value) refuseSign();
      text = std::string(*value);
    }
  } else {
    refuseSign();
  }
  // Line feeds are not allowed inside a single line: signSideFromJava joins lines with them, so
  // one here would later be read as a line break.
  if (!isPlainSignText(text, false)) refuseSign();
  return text;
}

std::array<std::string, 4> signLinesFromJava(const JavaNBT& messages) {
  const auto elements = messages.listValue();
  if (!elements || elements->size() != 4) refuseSign();
  std::array<std::string, 4> lines;
  for (std::size_t i = 0; i < 4; ++i) lines[i] = plainSignLine((*elements)[i]);
  return lines;
}

bool signFlagFromJava(const JavaNBT* flag) {
  if (flag == nullptr) return false;
  const std::optional<std::int8_t> value = flag->byteValue();
  if (!value || (*value != 0 && *value != 1)) refuseSign();
  return *value == 1;
}

BedrockSign::Side signSideFromJava(const JavaNBT* javaSide) {
  // An absent side is a valid blank one: no text, black and not glowing.
  if (javaSide == nullptr) return {};
  const JavaNBTCompound* side = javaSide->compoundValue();
  if (side == nullptr ||
      !hasOnlyKeys(*side, {"messages", "filtered_messages", "color", "has_glowing_text"})) {
    refuseSign();
  }
  std::array<std::string, 4> lines;
  if (const JavaNBT* messages = side->find("messages")) lines = signLinesFromJava(*messages);
  // The filtered lines have no field of their own in Side, so they are accepted only when nothing
  // is lost by dropping them. Without "messages" they are compared with four empty lines.
  if (const JavaNBT* filtered = side->find("filtered_messages")) {
    if (signLinesFromJava(*filtered) != lines) refuseSign();
  }
  // Only empty lines at the end are dropped; inner ones hold the position of later lines. For "a",
  // "", "b", "" the count becomes 3 and the text "a\n\nb". Four empty lines give an empty text.
  std::size_t count = lines.size();
  while (count > 0 && lines[count - 1].empty()) --count;
  BedrockSign::Side result;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) result.text.push_back('\n');
    result.text += lines[i];
  }
  if (const JavaNBT* color = side->find("color")) {
    const auto name = color->stringValue();
    if (!name) refuseSign();
    result.color = std::string(*name);
  }
  // The limit applies to the joined text, line feeds included. The colour is checked even when the
  // key was absent, in which case it is the default black.
  if (result.text.size() > signTextByteLimit || !signTextColor(result.color)) refuseSign();
  result.glowing = signFlagFromJava(side->find("has_glowing_text"));
  return result;
}

BedrockSign BedrockSign::fromJava(const MinecraftBlockEntityData& entity,
                                  std::string_view blockState) {
  // The registry is chosen by the entity's own data version, so block names and entity ids are
  // judged by the rules of the version that wrote them.
  const MinecraftJavaStateRegistry* registry =
      MinecraftJavaStateRegistry::registry(entity.dataVersion);
  if (registry == nullptr) refuseSign();
  const auto block = registry->blocks.find(canonicalBlockName(blockState));
  // The order matters: the iterator must be valid before it is dereferenced, and the optional id
  // must be present before it is read.
  if (block == registry->blocks.end() || !block->second.blockEntity ||
      !isSignBlockEntityID(*block->second.blockEntity)) {
    refuseSign();
  }
  const JavaNBTCompound compound = blockEntityRootCompound(entity);
  // The entity must be the kind its block carries, so a hanging sign entity on a standing sign is
  // refused. A missing id compares unequal and is refused too.
  if (compound.stringValue("id") != *block->second.blockEntity) refuseSign();
  if (!hasOnlyKeys(compound,
                   {"id", "x", "y", "z", "components", "front_text", "back_text", "is_waxed"})) {
    refuseSign();
  }
  // "components" may be present but must be empty, since BedrockSign has no field that could keep
  // its contents.
  if (compound.contains("components") && !isEmptyCompoundEntry(compound, "components")) {
    refuseSign();
  }
  BedrockSign sign;
  sign.front = signSideFromJava(compound.find("front_text"));
  sign.back = signSideFromJava(compound.find("back_text"));
  sign.waxed = signFlagFromJava(compound.find("is_waxed"));
  return sign;
}

JavaNBTCompound bedrockSignSideCompound(const BedrockSign::Side& side) {
  const std::optional<std::uint32_t> rgb = signTextColor(side.color);
  // Side is a plain struct and its colour may be any string, for instance one restored from JSON,
  // so it is checked again before writing.
  if (!rgb) throw MinecraftNBTError::malformed();
  JavaNBTCompound compound;
  compound.set("Text", JavaNBT::ofString(side.text));
  // Bedrock's colour has an alpha byte, set here to fully opaque. White F0F0F0 becomes FFF0F0F0,
  // which is stored as the signed int -986896.
  compound.set("SignTextColor", JavaNBT::ofInt(static_cast<std::int32_t>(0xFF000000U | *rgb)));
  compound.set("IgnoreLighting", JavaNBT::ofByte(side.glowing ? 1 : 0));
  // This and the next two entries are constants that do not depend on the side, and
  // javaSignSideFromBedrock does not read them back.
  compound.set("PersistFormatting", JavaNBT::ofByte(1));
  compound.set("HideGlowOutline", JavaNBT::ofByte(0));
  compound.set("TextOwner", JavaNBT::ofString(""));
  return compound;
}

JavaNBTCompound BedrockSign::blockEntityCompound(const V3i& position,
                                                 std::string_view bedrockState) const {
  const std::string name = canonicalBlockName(bedrockState);
  if (!isBedrockSignBlock(name)) throw MinecraftNBTError::malformed();
  JavaNBTCompound compound;
  setBlockEntityPosition(compound, position);
  JavaNBTCompound frontText = bedrockSignSideCompound(front);
  JavaNBTCompound backText = bedrockSignSideCompound(back);
  // The id is derived from the block name, so the same BedrockSign can be written for either kind
  // of sign.
  compound.set("id", JavaNBT::ofString(endsWith(name, "_hanging_sign") ? "HangingSign" : "Sign"));
  compound.set("isMovable", JavaNBT::ofByte(1));
  compound.set("IsWaxed", JavaNBT::ofByte(waxed ? 1 : 0));
  compound.set("FrontText", JavaNBT::ofCompound(std::move(frontText)));
  compound.set("BackText", JavaNBT::ofCompound(std::move(backText)));
  return compound;
}

// Reads one side in steps that each give none on failure: the compound, the colour, the text as a
// whole, then its lines. "Text" and "SignTextColor" are required, with no default for either.
std::optional<JavaNBTCompound> javaSignSideFromBedrock(std::string_view key,
                                                       const JavaNBTCompound& bedrock) {
  const JavaNBT* entry = bedrock.find(key);
  const JavaNBTCompound* side = entry != nullptr ? entry->compoundValue() : nullptr;
  if (side == nullptr || side->empty()) return std::nullopt;
  const auto text = side->stringValue("Text");
  const JavaNBT* colorValue = side->find("SignTextColor");
  if (!text || colorValue == nullptr) return std::nullopt;
  const std::optional<std::int32_t> argb = signedColorValue(*colorValue);
  if (!argb) return std::nullopt;
  // The mask drops the alpha byte, so -986896 becomes F0F0F0 again and colours differing only in
  // alpha read alike.
  const std::uint32_t rgb = static_cast<std::uint32_t>(*argb) & 0xFFFFFFU;
  std::optional<std::string_view> dye;
  // Only an exact RGB match counts; no nearest dye is chosen, so F0F0F1 gives none.
  for (const auto& [name, value] : signTextColors()) {
    if (value == rgb) dye = name;
  }
  if (!dye) return std::nullopt;
  // The text comes from a world: it stays characters, and what Java cannot show as plain text
  // (formatting codes, control and format characters) makes the side unreadable.
  if (text->size() > signTextByteLimit || !isPlainSignText(*text, true)) return std::nullopt;

  std::vector<JavaNBT> lines;
  std::string_view rest = *text;
  // Each pass cuts off one line, and the last has no feed after it. "a\nb" gives two lines, and an
  // empty text gives one empty line. A fourth feed starts a fifth line and is rejected, even if
  // nothing follows it.
  while (true) {
    if (lines.size() == 4) return std::nullopt;
    const std::size_t feed = rest.find('\n');
    lines.push_back(JavaNBT::ofString(rest.substr(0, feed)));
    if (feed == std::string_view::npos) break;
    rest.remove_prefix(feed + 1);
  }
  while (lines.size() < 4) lines.push_back(JavaNBT::ofString(""));

  JavaNBTCompound result;
  result.set("messages", JavaNBT::ofList(NBTTag::string, std::move(lines)));
  result.set("color", JavaNBT::ofString(*dye));
  // The flag is read leniently, unlike signFlagFromJava: a value other than 1 means not glowing
  // and does not reject the side.
  result.set("has_glowing_text", JavaNBT::ofByte(integerEntry(*side, "IgnoreLighting") == 1));
  return result;
}

std::optional<JavaNBTCompound> javaSignCompoundFromBedrock(const JavaNBTCompound& bedrock,
                                                           std::string_view javaID) {
  std::string_view bedrockID;
  if (javaID == "minecraft:sign") {
    bedrockID = "Sign";
  } else if (javaID == "minecraft:hanging_sign") {
    bedrockID = "HangingSign";
  } else {
    return std::nullopt;
  }
  // The compound must be of the kind the caller asks for; a missing id fails this comparison as
  // well.
  if (bedrock.stringValue("id") != bedrockID) return std::nullopt;
  std::optional<JavaNBTCompound> front = javaSignSideFromBedrock("FrontText", bedrock);
  if (!front) return std::nullopt;
  // Both sides have to read. One unreadable side discards the whole sign, so no half-converted
  // sign is returned.
  std::optional<JavaNBTCompound> back = javaSignSideFromBedrock("BackText", bedrock);
  if (!back) return std::nullopt;
  JavaNBTCompound result;
  result.set("id", JavaNBT::ofString(javaID));
  result.set("front_text", JavaNBT::ofCompound(std::move(*front)));
  result.set("back_text", JavaNBT::ofCompound(std::move(*back)));
  result.set("is_waxed", JavaNBT::ofByte(integerEntry(bedrock, "IsWaxed") == 1));
  return result;
}

bool isBedrockSignBlock(std::string_view name) noexcept {
  // The two bare names are listed separately because the suffixes begin with an underscore:
  // "minecraft:wall_sign" does not end in "_wall_sign".
  return name == "minecraft:standing_sign" || name == "minecraft:wall_sign" ||
         endsWith(name, "_standing_sign") || endsWith(name, "_wall_sign") ||
         endsWith(name, "_hanging_sign");
}

bool isSignBlockEntityID(std::optional<std::string_view> id) noexcept {
  return id && (*id == "minecraft:sign" || *id == "minecraft:hanging_sign");
}

nlohmann::json toJson(const BedrockSign::Side& side) {
  return nlohmann::json{{"text", side.text}, {"color", side.color}, {"glowing", side.glowing}};
}

nlohmann::json toJson(const BedrockSign& sign) {
  return nlohmann::json{
      {"front", toJson(sign.front)}, {"back", toJson(sign.back)}, {"waxed", sign.waxed}};
}

// Requires the keys and their types but does not compare the colour with the dye table; an unknown
// name is reported later, when bedrockSignSideCompound writes the side.
BedrockSign::Side bedrockSignSideFromJson(const nlohmann::json& json) {
  BedrockSign::Side side;
  side.text = requireString(json, "text");
  side.color = requireString(json, "color");
  side.glowing = requireBool(json, "glowing");
  return side;
}

// Mirrors the toJson form key for key. Nothing falls back to a default, so a key renamed in one
// function must be renamed in the other.
BedrockSign bedrockSignFromJson(const nlohmann::json& json) {
  BedrockSign sign;
  sign.front = bedrockSignSideFromJson(requireMember(json, "front"));
  sign.back = bedrockSignSideFromJson(requireMember(json, "back"));
  sign.waxed = requireBool(json, "waxed");
  return sign;
}

}  // namespace Tessaria
