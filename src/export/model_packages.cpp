/*
 * Turns a block grid into placement commands, those into Java function files or a Bedrock build,
 * and packs the results with manifests and README texts into ZIP bytes held in memory. The Java
 * and Bedrock builders both go through exportOptions, so they place a model from the same anchor
 * and offset. exportAllFormats and makeAllPackages compute the command list once, share it between
 * the editions and make the Java side first, so a model without a Bedrock form still yields its
 * Java packages.
 */
#include "export/model_packages.hpp"

#include "export/bedrock_translation.hpp"

#include <cstdio>
#include <set>

#include "export/bedrock_manifest.hpp"
#include "export/datapack_files.hpp"
#include "export/export_names.hpp"
#include "export/function_files.hpp"
#include "export/zip_writer.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::ModelExportService {
namespace {

using McFunctionExporter::PlacementCommand;
using BedrockFunctionExporter::BedrockBuild;

constexpr std::string_view bedrockDescription = "Exported from Tessaria.";

// Pads to at least three digits and cuts nothing off: 7 gives "007" and 1000 gives "1000". The
// buffer holds the 20 digits of the largest 64-bit number and the terminator.
std::string threeDigits(std::size_t number) {
  char text[24];
  std::snprintf(text, sizeof text, "%03zu", number);
  return text;
}

// An ID may stand alone or carry block states after "[", so both forms are compared. Matching with
// the bracket keeps out a longer ID that merely begins with the same letters.
bool placesItemFrame(const std::vector<PlacementCommand>& commands) {
  for (const PlacementCommand& command : commands) {
    const std::string_view id = command.blockID.raw();
    if (id == "minecraft:item_frame" || id == "minecraft:glow_item_frame" ||
        id.starts_with("minecraft:item_frame[") || id.starts_with("minecraft:glow_item_frame[")) {
      return true;
    }
  }
  return false;
}

// The block count and bounds come from the grid and not from the commands, since one command may
// cover a whole box of cells. Both arguments must therefore describe the same model.
McFunctionExporter::ExportPackage javaPackage(const BlockGrid& grid,
                                              const std::vector<PlacementCommand>& commands,
                                              const McFunctionExporter::ExportOptions& options) {
  return McFunctionExporter::exportCommands(commands, static_cast<std::int64_t>(grid.blocks.size()),
                                            grid.bounds, options);
}

std::string nameOrSource(std::string_view name, const BlockArchiveCodec::Archive& archive) {
  return name.empty() ? archive.metadata.sourceFilename : std::string(name);
}

// The pack files at the root, then the manifest and the README: the .mcpack and function ZIP.
std::string behaviourPackArchive(const BedrockBuild& output, const BehaviorPackManifest& manifest) {
  // The function name depends on the manifest's header UUID, so the manifest has to exist first.
  // The same value goes to the pack writer and the README, which keeps the command a player reads
  // equal to the function in the pack.
  const std::string pf = packFunctionName(output.name, manifest.headerUUID);
  std::vector<ArchiveEntry> entries;
  for (auto& file : BedrockFunctionExporter::writeBehaviorPack(pf, output.name, output.bodies,
                                                               output.structures)) {
    entries.push_back({std::move(file.path), std::move(file.data)});
  }
  entries.push_back({"manifest.json", manifest.data});
  entries.push_back({"README.txt", bedrockReadme(pf)});
  return packageArchive(entries);
}

// Common path of the function ZIP and the .mcpack, which differ in the extension and in whether a
// header UUID is given. The slug names both the file and the functions, while the manifest shows
// the display form of the unslugged name.
NamedPackage behaviourPackFromArchive(const BlockArchiveCodec::Archive& archive,
                                      std::string_view name,
                                      const std::optional<std::string>& headerUUID,
                                      std::string_view extension) {
  const std::string chosen = nameOrSource(name, archive);
  const std::string slug = fileSlug(chosen);
  const BlockGrid grid = BlockArchiveCodec::expandForExport(archive);
  // With null commands makeBedrockFunctions derives them from the grid itself.
  const BedrockBuild output = makeBedrockFunctions(grid, slug, nullptr, {});
  const BehaviorPackManifest manifest =
      makeBehaviorPackManifest(packDisplayName(chosen), bedrockDescription, headerUUID);
  return {slug + std::string(extension), behaviourPackArchive(output, manifest)};
}

// Separates a value that Bedrock cannot express from every other NBT error: exportAllFormats
// answers the first with false and throws the rest on.
bool lacksBedrockForm(const MinecraftNBTError& error) { return error.isUnsupported(); }

// A model of several parts runs one part a tick (partsOneATick): build runs the first part at the
// player, and each step runs its part at the marker build leaves there.
std::vector<ArchiveEntry> javaBuildFunctions(const std::string& folder, const std::string& function,
                                             std::size_t parts) {
  std::string build =
      "# Tessaria Java datapack\n# Place yourself at the desired model origin, then run the "
      "function below.\n";
  // Gives the name used to call a part, not its path in the ZIP: part 2 of
  // "tessaria:models/castle" is "tessaria:models/castle/parts/part_002". The numbering from 1 and
  // the padding must match the part files that makeJavaDatapack writes, or the calls find no
  // function.
  const auto partFunction = [&](std::size_t part) {
    return function + "/parts/part_" + threeDigits(part);
  };
  const auto stepFunction = [&](std::size_t part) {
    return function + "/steps/step_" + threeDigits(part);
  };
  std::vector<ArchiveEntry> entries;
  // A single part is called directly and needs no marker or steps. With no parts at all,
  // build.mcfunction is still written and holds just its comment lines.
  if (parts <= 1) {
    if (parts == 1) build += "function " + partFunction(1) + "\n";
    entries.push_back({folder + "/build.mcfunction", std::move(build)});
    return entries;
  }
  // Tags take the function name's characters ([a-z0-9._-]) as they are.
  const std::string tag = "tessaria.build." + function.substr(function.rfind('/') + 1);
  // The tag ends in the last segment of the function name, so "tessaria:models/castle" gives
  // "tessaria.build.castle". Without a slash, rfind returns npos, adding 1 wraps to 0, and the
  // whole name is taken.
  McFunctionExporter::TickedParts ticked =
      McFunctionExporter::partsOneATick(tag, parts, partFunction, stepFunction);
  entries.push_back({folder + "/build.mcfunction", build + ticked.build});
  // Build itself runs part 1, so the first step belongs to part 2, hence i + 2: a model of three
  // parts gets step_002 and step_003. These file names must agree with what stepFunction returns.
  for (std::size_t i = 0; i < ticked.steps.size(); ++i) {
    entries.push_back({folder + "/steps/step_" + threeDigits(i + 2) + ".mcfunction",
                       std::move(ticked.steps[i])});
  }
  return entries;
}

}  // namespace

McFunctionExporter::ExportOptions exportOptions(std::string_view baseName, const AABBInt& bounds) {
  McFunctionExporter::ExportOptions options;
  // Off by default, because the function ZIP carries no tag files. makeJavaDatapack switches it on
  // when it also packs them.
  options.usesFrameSupportTags = false;
  options.relative = true;
  if (!bounds.isEmpty()) {
    // Centres the model in x and leaves y and z at their lowest cell. Bounds from x = 0 to 5 give
    // 5 / 2 = 2, and from -4 to 1 give -3 / 2 = -1, as integer division truncates toward zero.
    options.anchor = {(bounds.min.x + bounds.max.x) / 2, bounds.min.y, bounds.min.z};
  }
  options.relativeOffset = {0, 0, 2};
  options.maxLinesPerFile = 64000;
  options.baseFilename = functionNamespace(baseName);
  return options;
}

// The title shapes the file name and the description, while the identifier alone names the
// function folder. Changing a title thus leaves the command a player types as it was.
NamedPackage makeJavaDatapack(const BlockGrid& grid, const std::vector<PlacementCommand>& commands,
                              std::string_view title, std::string_view identifier) {
  const std::string slug = fileSlug(title);
  const std::string fn = datapackFunctionName(identifier);
  McFunctionExporter::ExportOptions options = exportOptions(slug, grid.bounds);
  // Must be set before javaPackage runs, since the function text is written from these options.
  // The same flag decides below whether the tag files are packed, so the two cannot disagree.
  options.usesFrameSupportTags = placesItemFrame(commands);
  const McFunctionExporter::ExportPackage package = javaPackage(grid, commands, options);

  std::vector<ArchiveEntry> entries;
  entries.push_back(
      {"pack.mcmeta", McFunctionExporter::packMcmeta("Tessaria Java datapack: " + std::string(title))});
  if (options.usesFrameSupportTags) {
    for (auto& [path, bytes] : McFunctionExporter::frameSupportTags()) {
      entries.push_back({std::move(path), std::move(bytes)});
    }
  }
  // Minecraft finds "tessaria:models/<fn>/build" under this path, so the folder and the function
  // name passed to javaBuildFunctions must keep the same tail.
  const std::string folder = "data/tessaria/function/models/" + fn;
  // The writer's own file names are ignored here: its files become part_001, part_002 and so on in
  // their order, which is also the order in which they run.
  for (std::size_t i = 0; i < package.files.size(); ++i) {
    entries.push_back(
        {folder + "/parts/part_" + threeDigits(i + 1) + ".mcfunction", package.files[i].contents});
  }
  for (ArchiveEntry& entry : javaBuildFunctions(folder, "tessaria:models/" + fn, package.files.size())) {
    entries.push_back(std::move(entry));
  }
  std::string readme =
      "Tessaria Java datapack\n\nCopy this ZIP into the world's datapacks folder, run "
      "/reload, stand at the\ndesired origin and execute:\n\n/function tessaria:models/";
  readme += fn;
  readme += "/build";
  // The same bound as in javaBuildFunctions, so the text speaks of ticks and a marker exactly when
  // steps are written.
  if (package.files.size() > 1) {
    readme += "\n\nThe model is built in ";
    readme += std::to_string(package.files.size());
    readme +=
        " parts, one part each game tick, from a marker entity left at\nyour position. Keep "
        "the area loaded until the last part has run.";
  }
  entries.push_back({"README.txt", std::move(readme)});
  return {slug + "-java-datapack.zip", packageArchive(entries)};
}

// The base name goes into the file name as it stands, so it has to be fit for one already.
// exportAllFormats passes its slug.
NamedPackage makeJavaFunctionZip(const BlockGrid& grid,
                                 const std::vector<PlacementCommand>& commands,
                                 std::string_view baseName) {
  const McFunctionExporter::ExportPackage package =
      javaPackage(grid, commands, exportOptions(baseName, grid.bounds));
  std::vector<ArchiveEntry> entries;
  for (const auto& file : package.files) entries.push_back({file.filename, file.contents});
  return {std::string(baseName) + ".zip", packageArchive(entries)};
}

BedrockBuild makeBedrockFunctions(const BlockGrid& grid, std::string_view name,
                                  const std::vector<PlacementCommand>* commands,
                                  const BedrockFunctionExporter::PreparedStructures& prepared) {
  const std::string ns = functionNamespace(name);
  // The name is of no matter for this call, as just the anchor and the offset of these options are
  // used below.
  const McFunctionExporter::ExportOptions options = exportOptions(ns, grid.bounds);
  // Checked before any command is made or copied, so a grid with data on a cell without a block is
  // refused outright.
  for (const auto [cell, data] : grid.blockEntities) {
    if (!grid.blocks.contains(cell)) {
      throw BedrockFunctionExporter::UnsupportedBlock::withKey(ns, "worldError.export.entity");
    }
  }
  const BedrockFunctionExporter::PlacementNeighbors neighbours =
      BedrockFunctionExporter::placementNeighbors(grid);
  // A given list is copied because the loop below rewrites it, and the caller's list has to stay
  // unchanged.
  std::vector<PlacementCommand> own =
      commands == nullptr ? McFunctionExporter::placementCommands(grid) : *commands;
  // Bedrock has no test blocks: they are placed as their concrete stand-ins, without their data.
  for (PlacementCommand& command : own) {
    if (auto standIn = BedrockFunctionExporter::bedrockTestBlockStandIn(command.blockID.raw())) {
      command.blockID = *standIn;
      command.blockEntity.reset();
    }
  }
  return BedrockFunctionExporter::buildCommands(own, ns, options.anchor,
                                                options.relativeOffset, neighbours, prepared);
}

std::string bedrockReadme(std::string_view packFunction) {
  return "Minecraft Bedrock 26.50 or newer / Minecraft Bedrock 26.50 oder neuer\n"
         "1. Import this pack into Minecraft / Paket in Minecraft importieren.\n"
         "2. Edit the target world and ACTIVATE this BEHAVIOR PACK / Welt bearbeiten und dieses "
         "VERHALTENSPAKET AKTIVIEREN.\n"
         "3. Enable cheats / Cheats aktivieren.\n"
         "4. Enter the world and run / Welt betreten und ausführen:\n"
         "   /function " +
         std::string(packFunction) +
         "\nLarge models build over several ticks. Keep the area loaded until complete.\n"
         "Große Modelle werden über mehrere Ticks gebaut. Bereich bis zum Abschluss geladen "
         "halten.";
}

// The UUID must be the manifest's header UUID, the one that world_behavior_packs.json also names.
// The folder is the pack's folder inside the ZIP.
std::string serverReadme(std::string_view folder, std::string_view packFunction,
                         std::string_view headerUUID) {
  return "Tessaria Bedrock Server Export\n\n1. Copy " + std::string(folder) +
         " into your Bedrock server's behavior_packs folder.\n2. Copy world_behavior_packs.json "
         "into the target world's folder, or merge its entry with an existing file.\n3. Start "
         "the server and run:\n   /function " +
         std::string(packFunction) + "\n\nPack ID: " + std::string(headerUUID) +
         "\nUse the pack_id above from manifest.header.uuid. Do not use the module UUID.";
}

NamedPackage makeBedrockFunctionZip(const BlockArchiveCodec::Archive& archive,
                                    std::string_view name) {
  return behaviourPackFromArchive(archive, name, std::nullopt, ".zip");
}

NamedPackage makeMcPack(const BlockArchiveCodec::Archive& archive, std::string_view name,
                        const std::optional<std::string>& headerUUID) {
  return behaviourPackFromArchive(archive, name, headerUUID, ".mcpack");
}

NamedPackage makeBedrockServerPack(const BedrockBuild& output, std::string_view slug,
                                   std::string_view displayName,
                                   const std::optional<std::string>& headerUUID) {
  const BehaviorPackManifest manifest = makeBehaviorPackManifest(
      displayName, "Tessaria Bedrock server behavior pack.", headerUUID);
  // Uses the UUID the manifest ended up with, not the argument, which may be absent. Function
  // name, folder, world file and README all follow from this one value.
  const std::string pf = packFunctionName(output.name, manifest.headerUUID);
  const std::string folder = pf + "_behavior_pack";
  std::vector<ArchiveEntry> entries;
  entries.push_back({folder + "/manifest.json", manifest.data});
  for (auto& file : BedrockFunctionExporter::writeBehaviorPack(pf, output.name, output.bodies,
                                                               output.structures)) {
    entries.push_back({folder + "/" + file.path, std::move(file.data)});
  }
  const auto& v = manifest.version;
  // Lies at the ZIP's root, outside the pack folder, because it belongs in the world's folder.
  // Bedrock looks a pack up by ID and version, so both are taken from the manifest: a version of
  // 1, 2, 3 is written as [1, 2, 3].
  entries.push_back({"world_behavior_packs.json",
                     "[\n  {\n    \"pack_id\": \"" + manifest.headerUUID + "\",\n    \"version\": [" +
                         std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " +
                         std::to_string(v[2]) + "]\n  }\n]"});
  entries.push_back({"README.txt", serverReadme(folder, pf, manifest.headerUUID)});
  return {std::string(slug) + "-bedrock-server.zip", packageArchive(entries)};
}

bool exportAllFormats(const BlockArchiveCodec::Archive& archive, std::string_view identifier,
                      std::string_view title, const PackageWriter& writer) {
  // The callback lets a cancelled export stop in the middle of expanding a large archive.
  const BlockGrid grid = BlockArchiveCodec::expandToGrid(archive, [] { checkCancellation(); });
  const std::vector<PlacementCommand> commands = McFunctionExporter::placementCommands(grid);
  const std::string slug = fileSlug(title);
  // Each package goes once written, so that no two are held beside the next one's making.
  {
    // The grid and the command list are reused for each format, so the archive is expanded and
    // translated once.
    const NamedPackage datapack = makeJavaDatapack(grid, commands, title, identifier);
    writer("Java-Datapack", datapack.filename, datapack.bytes);
  }
  {
    const NamedPackage functions = makeJavaFunctionZip(grid, commands, slug);
    writer("Java-MCFunction", functions.filename, functions.bytes);
  }

  std::optional<BedrockBuild> output;
  try {
    // Built after both Java packages have reached the writer, so returning false below takes
    // nothing back.
    output = makeBedrockFunctions(grid, slug, &commands, {});
  } catch (const BedrockFunctionExporter::UnsupportedBlock&) {
    return false;
  } catch (const MinecraftNBTError& error) {
    if (lacksBedrockForm(error)) return false;
    // A bare throw passes on the caught exception itself, with its dynamic type.
    throw;
  }
  const std::string display = packDisplayName(title);
  const std::string id(identifier);
  {
    // One archive serves both folders, so the .mcpack and the ZIP carry the same pack identity.
    const std::string pack =
        behaviourPackArchive(*output, makeBehaviorPackManifest(display, bedrockDescription, id));
    writer("Bedrock-MCPack", slug + ".mcpack", pack);
    writer("Bedrock-MCFunction", slug + ".zip", pack);
  }
  // Reuses the same build with the same identifier, so no second translation is needed.
  const NamedPackage server = makeBedrockServerPack(*output, slug, display, id);
  writer("Bedrock-Server", server.filename, server.bytes);
  return true;
}

std::vector<MarketplaceUploadArtifact> makeAllPackages(const BlockArchiveCodec::Archive& archive,
                                                       const BlockGrid* grid,
                                                       std::string_view identifier,
                                                       std::string_view name,
                                                       std::uint64_t limit) {
  std::optional<BlockGrid> expanded;
  // The optional owns an expanded grid until the function returns, which keeps the pointer valid.
  // When a grid is given, the archive serves merely as a source of the name.
  if (grid == nullptr) grid = &expanded.emplace(BlockArchiveCodec::expandForExport(archive));
  const std::vector<PlacementCommand> commands = McFunctionExporter::placementCommands(*grid);
  const std::string chosen = nameOrSource(name, archive);
  const std::string slug = fileSlug(chosen);
  const std::string display = packDisplayName(chosen);
  const std::string generator(packageGeneratorVersion);
  const std::string bedrockTarget(bedrockTargetVersion);

  // Made and stored before any Bedrock check, so each early return below still hands back the data
  // pack.
  NamedPackage java = makeJavaDatapack(*grid, commands, chosen, identifier);
  std::vector<MarketplaceUploadArtifact> artifacts;
  artifacts.push_back({MarketplaceArtifactKind::javaDatapack, std::move(java.filename),
                       std::move(java.bytes), McFunctionExporter::targetVersionLabel(), generator});

  // Blocks that Bedrock places only as a prepared one-block structure.
  BedrockFunctionExporter::PreparedStructures remembered;
  // Holds views of the ID text inside the commands, so that list must not change while the set is
  // in use.
  std::set<std::string_view> seen;
  for (const PlacementCommand& command : commands) {
    // Every distinct ID, states included, is translated once however many commands use it.
    if (!seen.insert(command.blockID.raw()).second) continue;
    checkCancellation();
    const auto placement = BedrockFunctionExporter::singleBlockPlacement(command.blockID);
    if (!placement) return artifacts;
    // Other kinds of placement need no preparation. These blocks are kept for the size estimate
    // and for makeBedrockFunctions.
    if (const auto* structure = std::get_if<BedrockFunctionExporter::EmptyMarketplaceBlock>(&*placement)) {
      remembered.emplace(command.blockID, *structure);
    }
  }

  // One "structure load" line per cell of a remembered block must fit the limit.
  if (!remembered.empty() && !commands.empty()) {
    // One budget for all commands together, so many small boxes can exhaust it just as one large
    // box can.
    std::uint64_t remaining = limit;
    for (const PlacementCommand& command : commands) {
      const auto found = remembered.find(command.blockID);
      if (found == remembered.end()) continue;
      // A prepared structure is shared by every command with the same block ID, so data belonging
      // to one command has no place in it.
      if (command.blockEntity) return artifacts;
      const std::string_view id = found->second.id;
      // Estimated bytes of one line. An ID of 25 characters costs 29 + 32 + 6 + 15 = 82, and one
      // of 10 or fewer costs 67. The comparison keeps the unsigned subtraction from wrapping, and
      // the fixed part keeps the cost above zero for the division below.
      const std::uint64_t cost =
          29 + 32 + std::string_view("empty_").size() + (id.size() > 10 ? id.size() - 10 : 0);
      // Both ends are inclusive, so 3 to 7 gives 5 and equal ends give 1. The minimum must not
      // exceed the maximum: dx and dy serve as divisors below and have to be at least 1.
      const auto extent = [](std::int64_t low, std::int64_t high) {
        return static_cast<std::uint64_t>(high - low) + 1;
      };
      const std::uint64_t dx = extent(command.min.x, command.max.x);
      const std::uint64_t dy = extent(command.min.y, command.max.y);
      const std::uint64_t dz = extent(command.min.z, command.max.z);
      // Whole cells the budget still pays for. With 8200 bytes left and a cost of 82 that is 100:
      // a 5 by 4 by 5 box passes, since 100 / 5 / 4 = 5, and a depth of 6 is refused.
      const std::uint64_t affordable = remaining / cost;
      // Compared factor by factor, so that no product of the extents can overflow.
      if (dx > affordable || dy > affordable / dx || dz > affordable / dx / dy) return artifacts;
      // The check above bounds this product by what remains, so the unsigned budget cannot drop
      // below zero.
      remaining -= dx * dy * dz * cost;
    }
  }

  std::optional<BedrockBuild> output;
  try {
    output = makeBedrockFunctions(*grid, slug, &commands, remembered);
  } catch (const BedrockFunctionExporter::UnsupportedBlock&) {
    // Unlike in exportAllFormats, an NBT error for an unsupported value is not caught here and
    // reaches the caller.
    return artifacts;
  }
  // Judges the finished build, because it may contain structures besides the ones prepared above.
  if (!BedrockFunctionExporter::onlyWaterOrEmptyStructures(output->structures)) return artifacts;
  const std::string id(identifier);
  std::string pack =
      behaviourPackArchive(*output, makeBehaviorPackManifest(display, bedrockDescription, id));
  // The estimate covered structure lines alone, so the real archive is measured as well.
  if (pack.size() > limit) return artifacts;
  NamedPackage server = makeBedrockServerPack(*output, slug, display, id);
  if (server.bytes.size() > limit) return artifacts;
  // Both archives have been measured by now, so the Bedrock packages are added together or not at
  // all.
  artifacts.push_back({MarketplaceArtifactKind::bedrockMcPack, slug + ".mcpack", std::move(pack),
                       bedrockTarget, generator});
  artifacts.push_back({MarketplaceArtifactKind::bedrockServerPack, std::move(server.filename),
                       std::move(server.bytes), bedrockTarget, generator});
  return artifacts;
}

}  // namespace Tessaria::ModelExportService
