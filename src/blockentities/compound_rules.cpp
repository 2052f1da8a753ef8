/*
 * Supplies the strict checks that decide whether a compound has exactly the expected form, and the
 * writers for positions and preview states. The checks rely on typed accessors that give no value
 * for an entry of another type, so a wrong type fails just as a wrong number does. The functions
 * keep no state between calls.
 */
#include "blockentities/compound_rules.hpp"

#include <algorithm>
#include <limits>

#include "nbt/nbt_writer.hpp"

namespace Tessaria {

// Both limits are accepted: 2147483647 is returned, 2147483648 throws. The test has to come before
// the cast, which would otherwise wrap to a different position.
std::int32_t blockEntityCoordinate(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw MinecraftNBTError::malformed();
  }
  return static_cast<std::int32_t>(value);
}

void setBlockEntityPosition(JavaNBTCompound& compound, const V3i& position) {
  // If each axis were set right after its own conversion, a z out of range would leave x and y
  // behind in the caller's compound.
  const std::int32_t x = blockEntityCoordinate(position.x);
  const std::int32_t y = blockEntityCoordinate(position.y);
  const std::int32_t z = blockEntityCoordinate(position.z);
  compound.set("x", JavaNBT::ofInt(x));
  compound.set("y", JavaNBT::ofInt(y));
  compound.set("z", JavaNBT::ofInt(z));
}

bool hasIntPosition(const JavaNBTCompound& compound) {
  // This tests whether the values are present, not what they are, so a coordinate of 0 counts.
  return compound.intValue("x") && compound.intValue("y") && compound.intValue("z");
}

bool hasOnlyKeys(const JavaNBTCompound& compound, std::initializer_list<std::string_view> allowed) {
  // An empty compound passes, so callers must check separately for the keys they require.
  return std::all_of(compound.begin(), compound.end(), [&](const JavaNBTCompound::Entry& entry) {
    return std::find(allowed.begin(), allowed.end(), entry.name) != allowed.end();
  });
}

bool isEmptyCompoundList(const JavaNBT& value) {
  const auto elements = value.listValue();
  if (!elements || !elements->empty()) return false;
  const std::uint8_t tag = value.listElementTag();
  return tag == static_cast<std::uint8_t>(NBTTag::compound) ||
         tag == static_cast<std::uint8_t>(NBTTag::end);
}

bool isAbsentOrByte(const JavaNBTCompound& compound, std::string_view key, std::int8_t value) {
  const JavaNBT* entry = compound.find(key);
  // An entry of another type yields no value, which equals no byte, so it is refused and not
  // treated as absent.
  return entry == nullptr || entry->byteValue() == value;
}

bool isAbsentOrInt(const JavaNBTCompound& compound, std::string_view key, std::int32_t value) {
  const JavaNBT* entry = compound.find(key);
  return entry == nullptr || entry->intValue() == value;
}

std::optional<std::int8_t> byteInRange(const JavaNBTCompound& compound, std::string_view key,
                                       std::int8_t low, std::int8_t high) {
  const JavaNBT* entry = compound.find(key);
  const std::optional<std::int8_t> value = entry != nullptr ? entry->byteValue() : std::nullopt;
  // Both bounds are inclusive, and the test for a missing value must come first because the others
  // dereference it.
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

std::optional<std::int64_t> integerEntry(const JavaNBTCompound& compound, std::string_view key) {
  const JavaNBT* value = compound.find(key);
  return value != nullptr ? value->integerValue() : std::nullopt;
}

bool isEmptyCompoundEntry(const JavaNBTCompound& compound, std::string_view key) {
  const JavaNBT* entry = compound.find(key);
  if (entry == nullptr) return false;
  const JavaNBTCompound* inner = entry->compoundValue();
  return inner != nullptr && inner->empty();
}

bool sameEncodedCompound(const JavaNBTCompound& a, const JavaNBTCompound& b) {
  // Equal bytes need equal entry counts; a world compound with extra entries (however large) is
  // refused without being encoded.
  if (a.size() != b.size()) return false;
  try {
    // Comparing bytes makes tag types count too, so a short 0 differs from an int 0.
    return NBTWriter::encodeRoot(a, false) == NBTWriter::encodeRoot(b, false);
  } catch (const MinecraftNBTError&) {
    return false;
  }
}

std::string formatPreviewState(std::string_view name, const BlockStateProperties& properties) {
  std::string state = formatBlockState(name, properties);
  addDefaultNamespace(state);
  return state;
}

void setUnknownMarker(BlockStateProperties& properties, std::string_view key, bool known) {
  if (known) {
    // A known block carries no marker at all, not one set to "false", because
    // bedrockStatuePoseFromJava looks only for the key.
    if (const auto found = properties.find(key); found != properties.end()) properties.erase(found);
  } else {
    properties.insert_or_assign(std::string(key), "true");
  }
}

}  // namespace Tessaria
