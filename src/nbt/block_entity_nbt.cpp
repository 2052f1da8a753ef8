/*
 * Validates, moves and stores block-entity records. blockEntityRootCompound is the gate:
 * blockEntityRelocated calls it before reading coordinates, and blockEntityDataFromJson calls it
 * before handing a record back. Coordinates are computed in 64 bits with overflow checks and
 * narrowed to 32 bits after a range check, so the casts cannot wrap. Bad NBT or coordinates end in
 * MinecraftNBTError::malformed through fail, while unusable Base64 in the JSON ends in
 * JSONDecodingError.
 */
#include "nbt/block_entity_nbt.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "nbt/nbt_reader.hpp"

namespace Tessaria {

namespace {

[[noreturn]] void fail() { throw MinecraftNBTError::malformed(); }

bool fitsInt32(std::int64_t value) noexcept {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

std::int64_t checkedSubtract(std::int64_t a, std::int64_t b) {
  std::int64_t result;
  if (__builtin_sub_overflow(a, b, &result)) fail();
  return result;
}

std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t result;
  if (__builtin_add_overflow(a, b, &result)) fail();
  return result;
}

// Subtracting from 0 goes through the overflow check, which catches the one value without a
// positive counterpart, the smallest int64.
std::int64_t checkedNegate(std::int64_t a) { return checkedSubtract(0, a); }

constexpr char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

JavaNBTCompound blockEntityRootCompound(const MinecraftBlockEntityData& data) {
  // The size limit is tested before the reader sees the buffer, so an oversized record costs no
  // parsing.
  if (data.dataVersion <= 0 || data.rotationQuarterTurns < 0 || data.rotationQuarterTurns > 3 ||
      data.nbt.size() > maxBlockEntityNBTBytes) {
    fail();
  }
  NBTReader reader(std::string_view(data.nbt), false);
  JavaNBTCompound root = reader.readRootCompound();
  // The lookups match the tag exactly, so a short or long coordinate fails here. Callers can
  // therefore dereference these four values without testing them again.
  if (!root.stringValue("id") || !root.intValue("x") || !root.intValue("y") ||
      !root.intValue("z")) {
    fail();
  }
  return root;
}

V3i rotatedFlowerPosition(const V3i& flower, const V3i& oldBlock, std::int64_t quarterTurns,
                          const V3i& newBlock) {
  const std::int64_t dx = checkedSubtract(flower.x, oldBlock.x);
  const std::int64_t dy = checkedSubtract(flower.y, oldBlock.y);
  const std::int64_t dz = checkedSubtract(flower.z, oldBlock.z);
  std::int64_t turnedX = dx;
  std::int64_t turnedZ = dz;
  // Brings any turn count into 0 to 3, as % keeps the sign of its left operand: -1 gives (-1 + 4)
  // % 4 = 3, and 5 gives 1. An offset of (2, -1) in x and z then becomes (1, 2) after one turn,
  // (-2, 1) after two and (-1, -2) after three.
  switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
      turnedX = checkedNegate(dz);
      turnedZ = dx;
      break;
    case 2:
      turnedX = checkedNegate(dx);
      turnedZ = checkedNegate(dz);
      break;
    case 3:
      turnedX = dz;
      turnedZ = checkedNegate(dx);
      break;
    default:
      break;
  }
  const V3i result{checkedAdd(newBlock.x, turnedX), checkedAdd(newBlock.y, dy),
                   checkedAdd(newBlock.z, turnedZ)};
  if (!fitsInt32(result.x) || !fitsInt32(result.y) || !fitsInt32(result.z)) fail();
  return result;
}

JavaNBTCompound blockEntityRelocated(const MinecraftBlockEntityData& data, const V3i& position) {
  if (!fitsInt32(position.x) || !fitsInt32(position.y) || !fitsInt32(position.z)) fail();
  JavaNBTCompound root = blockEntityRootCompound(data);
  // Taken before x, y and z are overwritten below, because the flower's offset is measured from
  // the old block.
  const V3i oldBlock{*root.intValue("x"), *root.intValue("y"), *root.intValue("z")};
  if (*root.stringValue("id") == "minecraft:beehive") {
    if (const JavaNBT* flowerValue = root.find("flower_pos")) {
      const auto flower = flowerValue->intArrayValue();
      if (!flower || flower->size() != 3) fail();
      // flower is a view into root's own array, so the new position is worked out in full before
      // set replaces that value.
      const V3i moved = rotatedFlowerPosition(V3i{(*flower)[0], (*flower)[1], (*flower)[2]},
                                              oldBlock, data.rotationQuarterTurns, position);
      root.set("flower_pos", JavaNBT::ofIntArray({static_cast<std::int32_t>(moved.x),
                                                  static_cast<std::int32_t>(moved.y),
                                                  static_cast<std::int32_t>(moved.z)}));
    }
  }
  root.set("x", JavaNBT::ofInt(static_cast<std::int32_t>(position.x)));
  root.set("y", JavaNBT::ofInt(static_cast<std::int32_t>(position.y)));
  root.set("z", JavaNBT::ofInt(static_cast<std::int32_t>(position.z)));
  return root;
}

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto byteAt = [&](std::size_t k) {
    // Going through unsigned char stops a byte such as 0xFF from sign-extending into the
    // neighbouring bits of v.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
    out.push_back(base64Alphabet[(v >> 18) & 63]);
    out.push_back(base64Alphabet[(v >> 12) & 63]);
    out.push_back(base64Alphabet[(v >> 6) & 63]);
    out.push_back(base64Alphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two bytes remain. For "f" (0x66) v is 0x660000, whose top two digits are 25 and 32,
    // giving "Zg==".
    const std::uint32_t v = (byteAt(i) << 16) | (rest == 2 ? byteAt(i + 1) << 8 : 0);
    out.push_back(base64Alphabet[(v >> 18) & 63]);
    out.push_back(base64Alphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? base64Alphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  static const std::array<std::int8_t, 256> values = [] {
    std::array<std::int8_t, 256> table{};
    // '=' keeps -1 as well, so padding anywhere but the end of the last group is refused like a
    // foreign character.
    table.fill(-1);
    for (int k = 0; k < 64; ++k)
      table[static_cast<unsigned char>(base64Alphabet[k])] = static_cast<std::int8_t>(k);
    return table;
  }();
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      std::int8_t digit = 0;
      // Padding positions skip the table and add zero bits, so v always spans 24 bits and the byte
      // shifts below stay the same.
      if (k < 4 - padding) {
        digit = values[c];
        if (digit < 0) return std::nullopt;
      }
      v = (v << 6) | static_cast<std::uint32_t>(digit);
    }
    out.push_back(static_cast<char>((v >> 16) & 0xFF));
    if (padding < 2) out.push_back(static_cast<char>((v >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(v & 0xFF));
  }
  return out;
}

nlohmann::json toJson(const MinecraftBlockEntityData& data) {
  return nlohmann::json{{"dataVersion", data.dataVersion},
                        {"nbt", encodeBase64(data.nbt)},
                        {"rotationQuarterTurns", data.rotationQuarterTurns}};
}

MinecraftBlockEntityData blockEntityDataFromJson(const nlohmann::json& json) {
  MinecraftBlockEntityData data;
  data.dataVersion = requireInt64(json, "dataVersion");
  std::optional<std::string> bytes = decodeBase64(requireString(json, "nbt"));
  if (!bytes) throw JSONDecodingError("nbt");
  data.nbt = std::move(*bytes);
  const auto rotation = json.find("rotationQuarterTurns");
  if (rotation != json.end() && !rotation->is_null()) {
    data.rotationQuarterTurns = requireInt64(json, "rotationQuarterTurns");
  }
  (void)blockEntityRootCompound(data);
  return data;
}

}  // namespace Tessaria
