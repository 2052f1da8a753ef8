// Small building blocks of the resource generator: file and JSON access, deterministic gzip,
// SHA-256, a big-endian NBT writer and block-state text helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_id.hpp"

namespace Tessaria::Resources {

// Any failed read or failed check of the generator. The generator is a developer tool run by
// hand, so its errors are plain texts for the console rather than localised messages.
class GeneratorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string readFile(const std::filesystem::path& path);
nlohmann::json readJSON(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// Compact JSON with sorted keys and a final line feed: the committed form of every table.
std::string dumpJSON(const nlohmann::json& value);

// gzip with a fixed header (no name, mtime 0, unknown OS) at level 9, so that reruns give the
// same bytes.
std::string gzipDeterministic(std::string_view data);
std::string gunzip(std::string_view data);

std::string sha256Hex(std::string_view bytes);

// A number rounded to six decimals, with negative zero folded to zero, so that geometry written
// into the tables does not carry floating-point noise from rotations.
double roundCoordinate(double value);

// Big-endian binary NBT values, enough for default block-entity data.
struct NBTNode;
using NBTNodeCompound = std::map<std::string, NBTNode>;
struct NBTNode {
  enum class Type : std::uint8_t {
    byteTag = 1,
    shortTag = 2,
    intTag = 3,
    longTag = 4,
    floatTag = 5,
    doubleTag = 6,
    byteArray = 7,
    stringTag = 8,
    listTag = 9,
    compoundTag = 10,
    intArray = 11,
    longArray = 12
  };
  Type type = Type::byteTag;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
  std::vector<std::int64_t> numbers;  // byte, int and long arrays
  Type listType = Type::byteTag;      // element type of a list; unused when empty
  std::vector<NBTNode> list;
  std::shared_ptr<NBTNodeCompound> compound;

  static NBTNode byteValue(std::int8_t value);
  static NBTNode shortValue(std::int16_t value);
  static NBTNode intValue(std::int32_t value);
  static NBTNode longValue(std::int64_t value);
  static NBTNode floatValue(float value);
  static NBTNode string(std::string value);
  static NBTNode emptyList();
  static NBTNode stringList(const std::vector<std::string>& values);
  static NBTNode intArray(std::vector<std::int64_t> values);
  static NBTNode compoundValue(NBTNodeCompound value);
};
// One root compound with an empty name, entries in sorted key order.
std::string encodeNBTRoot(const NBTNodeCompound& root);

// Block-state texts, read and written by the program's grammar (core/block_id.hpp):
// name[key=value,...] with keys ascending.
using StateProperties = BlockStateProperties;
inline std::string formatState(std::string_view name, const StateProperties& properties) {
  return formatBlockState(name, properties);
}
inline std::string stateName(std::string_view state) { return canonicalBlockName(state); }
inline StateProperties stateProperties(std::string_view state) {
  return parseBlockStateProperties(state);
}

}  // namespace Tessaria::Resources
