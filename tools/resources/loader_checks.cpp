// Every generated table is read back by the program's own loader before it is written: the bytes
// go through the same parsing, decoding and load-time checks that the program runs at start, so a
// table the program would refuse is never committed.
#include <functional>

#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/item_frames.hpp"
#include "generator.hpp"
#include "java/block_tables.hpp"
#include "java/java_state_registry.hpp"
#include "localization/localizer.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "platform/compression.hpp"
#include "platform/error.hpp"

namespace Tessaria::Resources {
namespace {

using Check = std::function<void(const std::string& bytes)>;

// A loader reports a refusal by throwing, so the wrapper drops the table it returns: coming back
// without an exception is a pass. The loader is held by value because the Check is stored and run
// after this call has ended.
template <typename Load>
Check tableCheck(Load load) {
  return [load](const std::string& bytes) { static_cast<void>(load(bytes)); };
}

// The check of a block table by its descriptor.
template <typename Descriptor>
std::pair<const std::string, Check> tableEntry() {
  // The key is the resource name without an extension, which is what checkWithProgramLoaders looks
  // up once it has cut ".json" off the file name.
  return {std::string(Descriptor::resourceName), tableCheck(&BlockTable<Descriptor>::fromBytes)};
}

// The registry decodes; every default state is its own normal form; every default block entity
// is a valid record whose "id" is the entry's type.
void checkRegistry(const std::string& bytes) {
  const auto registry = MinecraftJavaStateRegistry::fromBytes(bytes);
  for (const auto& [name, entry] : registry.blocks) {
    // Both halves are needed: the first finds a default state that normalising would change, the
    // second an entry filed under a name other than its state's own block.
    const auto normal = registry.normalizedState(entry.defaultState);
    if (normal != entry.defaultState || canonicalBlockName(normal) != name) {
      throw GeneratorError("the default state of " + name + " normalises to " + normal);
    }
    // Either both fields are set or neither is. The code below tests only the NBT and then
    // dereferences the type, so it relies on this.
    if (entry.blockEntity.has_value() != entry.defaultBlockEntityNBT.has_value()) {
      throw GeneratorError(name + " has a block-entity type without default data or the reverse");
    }
    if (!entry.defaultBlockEntityNBT) continue;
    // The record carries the registry's own data version, so the default data is read as data of
    // the release the table describes.
    const auto root =
        blockEntityRootCompound({registry.dataVersion, *entry.defaultBlockEntityNBT, 0});
    if (root.stringValue("id") != std::string_view(*entry.blockEntity)) {
      throw GeneratorError("the default block entity of " + name + " is not a " +
                           *entry.blockEntity);
    }
  }
}

// Unpacks one gzip table, with 256 << 20 = 268,435,456 bytes (256 MiB) as the size limit passed
// on. A failure becomes a GeneratorError with the English text of the cause.
std::string inflated(const std::string& bytes) {
  try {
    return inflateData(bytes, CompressionFormat::gzip, std::size_t{256} << 20);
  } catch (const Error& error) {
    throw GeneratorError("a Bedrock table does not inflate: " + localizedText(error, "en"));
  }
}

}  // namespace

void checkWithProgramLoaders(const std::vector<GeneratedFile>& files) {
  std::map<std::string, std::string> byName;
  for (const auto& file : files) byName[file.name] = file.bytes;
  // Returns a reference into byName, which is filled before and not changed afterwards. A missing
  // table is an error here, so the Bedrock files must be in every set that is checked.
  const auto bytesOf = [&](const std::string& name) -> const std::string& {
    const auto found = byName.find(name);
    if (found == byName.end()) throw GeneratorError("no generated " + name);
    return found->second;
  };

  // The Bedrock tables are read together, as the state map does.
  const auto counts =
      BedrockStateMap::parseTableCounts(bytesOf(std::string(bedrockTableCountsResource) + ".json"));
  // These parsers return a result with either a table or a refusal text, so the table must be
  // tested before it is dereferenced. The counts come first because parsing the state map takes
  // them as an argument.
  if (!counts.table) throw GeneratorError("the Bedrock table counts: " + counts.refusal);
  const auto map = BedrockStateMap::parse(
      inflated(bytesOf(std::string(bedrockStatesResource) + ".gz")),
      inflated(bytesOf(std::string(bedrockPaletteResource) + ".gz")), *counts.table);
  if (!map.table) throw GeneratorError("the Bedrock state map: " + map.refusal);

  // One entry per JSON table, keyed by resource name. A new generated table needs an entry here or
  // in meshingTableChecks, or the loop below stops with an error.
  std::map<std::string, Check> checks = {
      {std::string(MinecraftJavaStateRegistry::resourceName26_3), checkRegistry},
      {std::string(MinecraftJavaStateRegistry::resourceName1_21_10), checkRegistry},
      tableEntry<VineCeiling>(),
      tableEntry<MinecraftFenceConnections>(),
      tableEntry<MinecraftBarsConnections>(),
      tableEntry<TessariaWallConnections>(),
      tableEntry<MinecraftDirectionalCubeAppearance>(),
      tableEntry<MinecraftShelfAppearance>(),
      tableEntry<MinecraftPartialBlockAppearance>(),
      tableEntry<TessariaFrameItemCatalog>(),
      tableEntry<ConduitModelTable>(),
      tableEntry<FrameSupportTable>(),
  };
  // The temporary vector lives for the whole loop, so its functions can be moved out. emplace
  // keeps an entry that already exists under the same name.
  for (auto& [resource, meshingCheck] : meshingTableChecks()) {
    checks.emplace(resource, std::move(meshingCheck));
  }
  for (const auto& file : files) {
    if (file.name.ends_with(".gz") ||
        file.name == std::string(bedrockTableCountsResource) + ".json") {
      continue;  // read above
    }
    // This table is tab-separated text with a parser of its own that returns a refusal, so it is
    // handled apart from the JSON checks.
    if (file.name == std::string(frameItemTableResource) + ".tsv") {
      const auto table = parseFrameItemTable(file.bytes);
      if (!table.table) {
        throw GeneratorError(file.name + " is refused by the program's loader: " + table.refusal);
      }
      continue;
    }
    // "x.json" gives "x". Without ".json" in the name, rfind returns npos and substr keeps the
    // whole name, which the ends_with test below then rejects.
    const auto resource = file.name.substr(0, file.name.rfind(".json"));
    const auto check = checks.find(resource);
    if (!file.name.ends_with(".json") || check == checks.end()) {
      throw GeneratorError("no loader of the program checks " + file.name);
    }
    // The two handlers differ in where the text comes from: a BlockTableError gives its reason
    // directly, an Error has to be localised. Both messages name the file that was refused.
    try {
      check->second(file.bytes);
    } catch (const BlockTableError& error) {
      throw GeneratorError(file.name + " is refused by the program's loader: " + error.reason());
    } catch (const Error& error) {
      throw GeneratorError(file.name +
                           " is refused by the program's loader: " + localizedText(error, "en"));
    }
  }
}

}  // namespace Tessaria::Resources
