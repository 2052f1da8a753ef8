// The downloadable packages of a model (Java data pack, Java function ZIP, Bedrock function ZIP,
// .mcpack and Bedrock server ZIP): which files each holds in which order, their README texts and
// names; and every format of a saved model at once, for the device export and the marketplace.
// Nothing here writes to disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_grid.hpp"
#include "export/bedrock_build.hpp"
#include "export/block_archive.hpp"
#include "export/java_commands.hpp"
#include "export/placement_commands.hpp"

namespace Tessaria::ModelExportService {

// A package: its file name and the archive's bytes.
struct NamedPackage {
  std::string filename;
  std::string bytes;
  bool operator==(const NamedPackage&) const = default;
};

// The Java export options of a base name and a grid's bounds: relative coordinates from the
// anchor ((min.x + max.x) / 2 truncated, min.y, min.z), or (0, 0, 0) for empty bounds, shifted by
// (0, 0, 2); 64,000 lines per file; the function namespace of the base name as the file stem.
McFunctionExporter::ExportOptions exportOptions(std::string_view baseName, const AABBInt& bounds);

// The data pack: "pack.mcmeta", the frame support tags when a command places an item frame, the
// parts "data/tessaria/function/models/<fn>/parts/part_NNN.mcfunction", their "build.mcfunction"
// and "README.txt", fn being the function folder of the identifier. Named slug +
// "-java-datapack.zip". Passes on the errors of the function writer and the side files.
NamedPackage makeJavaDatapack(const BlockGrid& grid,
                              const std::vector<McFunctionExporter::PlacementCommand>& commands,
                              std::string_view title, std::string_view identifier);

// The function files as the Java writer names them, in its order; named base name + ".zip".
NamedPackage makeJavaFunctionZip(const BlockGrid& grid,
                                 const std::vector<McFunctionExporter::PlacementCommand>& commands,
                                 std::string_view baseName);

// The Bedrock build of a grid under the function namespace of `name`, from the given commands (the
// grid's own when null). Throws UnsupportedBlock (raw: the namespace, "worldError.export.entity") when
// block-entity data sits on a cell without a block, and the errors of the Bedrock build.
BedrockFunctionExporter::BedrockBuild makeBedrockFunctions(
    const BlockGrid& grid, std::string_view name,
    const std::vector<McFunctionExporter::PlacementCommand>* commands,
    const BedrockFunctionExporter::PreparedStructures& prepared);

// The README of a Bedrock behaviour pack whose function is `packFunction`, in English and German.
std::string bedrockReadme(std::string_view packFunction);
// The README of a server package.
std::string serverReadme(std::string_view folder, std::string_view packFunction,
                         std::string_view headerUUID);

// The behaviour pack at the archive root: the pack files, "manifest.json", "README.txt". The
// function ZIP gets a fresh pack identity every time (slug + ".zip"); the .mcpack keeps the
// header UUID given when it is one (slug + ".mcpack"). An empty name means the archive's source
// file name.
NamedPackage makeBedrockFunctionZip(const BlockArchiveCodec::Archive& archive,
                                    std::string_view name = {});
NamedPackage makeMcPack(const BlockArchiveCodec::Archive& archive, std::string_view name = {},
                        const std::optional<std::string>& headerUUID = std::nullopt);

// The server package: "<pf>_behavior_pack/" with the manifest and the pack files,
// "world_behavior_packs.json" and "README.txt"; named slug + "-bedrock-server.zip".
NamedPackage makeBedrockServerPack(const BedrockFunctionExporter::BedrockBuild& output,
                                   std::string_view slug, std::string_view displayName,
                                   const std::optional<std::string>& headerUUID = std::nullopt);

// Receives one written package: folder, file name and bytes. May throw to stop the export.
using PackageWriter =
    std::function<void(const std::string& folder, const std::string& filename, const std::string& bytes)>;

// Every format of a saved model, written to "Java-Datapack", "Java-MCFunction", "Bedrock-MCPack",
// "Bedrock-MCFunction" (the same bytes as the .mcpack) and "Bedrock-Server" in that order, the
// identifier serving as the Bedrock header UUID and the data pack's function folder. Returns false
// when the model has no Bedrock form (an unsupported block or an unsupported value), after the two
// Java formats; every other error, the writer's included, is passed on. Cancellation is checked
// while the archive is expanded.
bool exportAllFormats(const BlockArchiveCodec::Archive& archive, std::string_view identifier,
                      std::string_view title, const PackageWriter& writer);

// The size limit of a marketplace package.
inline constexpr std::uint64_t marketplacePackageLimit = std::uint64_t{32} << 20;

enum class MarketplaceArtifactKind { javaDatapack, bedrockMcPack, bedrockServerPack };

struct MarketplaceUploadArtifact {
  MarketplaceArtifactKind kind = MarketplaceArtifactKind::javaDatapack;
  std::string filename;
  std::string data;
  std::string targetVersion;
  std::string generatorVersion;
  bool operator==(const MarketplaceUploadArtifact&) const = default;
};

// The Bedrock target of the marketplace packages and the generator of all of them.
inline constexpr std::string_view bedrockTargetVersion = "Bedrock 1.26.50+";
inline constexpr std::string_view packageGeneratorVersion = "tessaria-packages-v3-bedrock-states";

// The packages a published model carries: the Java data pack, then the .mcpack and the server ZIP
// when every block has a Bedrock placement, no one-block structure but water and empty ones is
// needed, no structure block carries data, and each package stays within `limit` bytes (the
// estimate of one structure line per cell refuses oversized models first). An empty name means
// the archive's source file name; `grid` stands in for the archive's when given. Passes on
// cancellation (checked per distinct block) and every error but an unsupported block.
std::vector<MarketplaceUploadArtifact> makeAllPackages(
    const BlockArchiveCodec::Archive& archive, const BlockGrid* grid, std::string_view identifier,
    std::string_view name = {}, std::uint64_t limit = marketplacePackageLimit);

}  // namespace Tessaria::ModelExportService
