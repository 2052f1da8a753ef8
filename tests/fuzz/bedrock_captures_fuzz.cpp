// The captured columns of a Bedrock world, read from the JSON texts a game script leaves in the
// world's "DynamicProperties" record: whatever the capture index and the probe manifest hold,
// the read ends without an error, and every tile it gives lies in its own column, from its lowest
// corner to its highest, at most two to a column.
//
// The input is sections (fuzz_sections.hpp): "index" and "probe" with the JSON text of the capture
// index and of the probe manifest (each stored as a string property under its pack id, as the
// script stores it), "record" with a whole record's bytes in place of the one those make, and
// "dimension NAME" with "overworld" (the default), "the_nether" or "the_end".
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"
#include "nbt/java_nbt.hpp"
#include "nbt/nbt_writer.hpp"
#include "worlds/bedrock/capture/capture_columns.hpp"
#include "worlds/leveldb/leveldb_test_writer.hpp"

namespace fs = std::filesystem;

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const fs::path scratch = Fuzz::scratchFolder("bedrock-captures");
  std::string dimension = "minecraft:overworld";
  std::optional<std::string> record;
  JavaNBTCompound root;
  const auto property = [&root](std::string_view pack, std::string_view name, std::string_view text) {
    JavaNBTCompound entry;
    if (const JavaNBT* existing = root.find(pack)) entry = *existing->compoundValue();
    entry.set(name, JavaNBT::ofString(text));
    root.set(pack, JavaNBT::ofCompound(std::move(entry)));
  };
  try {
    for (const Fuzz::Section& section : Fuzz::sections(Fuzz::text(data, size), 8)) {
      if (section.header == "index") {
        property(bedrockCapturePackUUID, captureIndexProperty, section.content);
      } else if (section.header == "probe") {
        property(bedrockProbePackUUID, probeManifestProperty, section.content);
      } else if (section.header == "record") {
        record = std::string(section.content);
      } else if (section.header.starts_with("dimension ")) {
        dimension = "minecraft:" + std::string(section.header.substr(10));
      }
    }
    if (!record) record = NBTWriter::encodeRoot(root, true);
  } catch (const std::exception&) {
    // Text the NBT writer refuses (not UTF-8, too long) is no record a world can hold.
    return 0;
  }
  if (dimension != "minecraft:overworld" && dimension != "minecraft:the_nether" &&
      dimension != "minecraft:the_end") {
    return 0;
  }

  const fs::path folder = scratch / "db";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  using namespace LDB::Testing;
  writeDatabase(folder, {}, 0,
                {buildWriteBatch(1, {{LDB::ValueType::value, "DynamicProperties", *record}})});
  const auto db = BedrockLevelDB::open(folder);
  // Only the database's read errors may leave, and this one reads.
  const BedrockCapturedColumns columns = readCaptures(*db, dimension);
  for (const auto& [key, tiles] : columns) {
    Fuzz::require(!tiles.empty() && tiles.size() <= 2, "one or two tiles to a column");
    for (const BedrockCaptureTile& tile : tiles) {
      Fuzz::require(!tile.id.empty(), "every tile names its template");
      Fuzz::require(tile.from.x <= tile.to.x && tile.from.y <= tile.to.y && tile.from.z <= tile.to.z,
                    "a tile runs from its lowest corner to its highest");
      Fuzz::require(floorDiv(tile.from.x, 16) == key.first && floorDiv(tile.to.x, 16) == key.first &&
                        floorDiv(tile.from.z, 16) == key.second && floorDiv(tile.to.z, 16) == key.second,
                    "every tile lies in its own column");
    }
  }
  return 0;
}
