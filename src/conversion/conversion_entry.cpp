#include "conversion/conversion_entry.hpp"

#include "conversion/conversion_modifiers.hpp"
#include "core/conversion_workers.hpp"
#include "core/model_file.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/minecraft_function_block_importer.hpp"
#include "importers/mesh/stl_loader.hpp"

namespace Tessaria::ModelExportService {
namespace {

using Kind = InputSource::Kind;

bool hasTriangleColors(const TriangleSoup& soup) noexcept {
  return soup.triangleColors && soup.triangleColors->size() == soup.indices.size() / 3;
}

BlockGrid functionGrid(const std::filesystem::path& url) {
  // The desktop has no sandbox: access to the file is the process's own (FolderAccessScope).
  const std::string text =
      readModelFile(url, {"mcfunction", maximumModelFileBytes, "error.file.tooLarge"});
  if (!isValidUTF8(text)) throw Error("error.file.encoding");
  return MinecraftFunctionBlockImporter::importGrid(
      text, MinecraftFunctionBlockImporter::defaultBlockLimit);
}

// The modifiers applied on another thread while the read's records go: their release (the
// allocator handing the read's memory back to the system, a millisecond or more) would otherwise
// hold up the calling thread between the assembly and the modifiers. The release takes the
// calling thread and the modifiers a helper: the records came from the calling thread's allocator
// arena, whose lock the release holds while it trims, and modifiers on the calling thread beside a
// release on another waited on that lock at each allocation (the orienting's first chunk took ten
// times as long as the others). On one thread the records go first, as they went before.
BlockGrid modifiedReleasing(BlockGrid grid, std::vector<TriangleSoup> records,
                            const ConversionOptions& options, ConversionRasterBudget& budget) {
  if (conversionWorkerCount() <= 1) {
    std::vector<TriangleSoup>().swap(records);
    return applyModifiers(std::move(grid), options, &budget);
  }
  BlockGrid modified;
  besideEachOther([&] { std::vector<TriangleSoup>().swap(records); },
                  [&] { modified = applyModifiers(std::move(grid), options, &budget); });
  return modified;
}

}  // namespace

TriangleSoup loadSTLTriangleSoup(const std::filesystem::path& url) {
  TriangleSoup soup =
      STLLoader::readSTL(readModelFile(url, {"stl", maximumModelFileBytes, "error.file.tooLarge"}));
  if (soup.positions.empty() || soup.indices.size() <= 2) throw CorruptFileError();
  return soup;
}

std::vector<TriangleSoup> readBesidePaletteSearch(InputSource::Kind kind,
                                                  const std::filesystem::path& url,
                                                  const std::vector<PaletteEntry>& palette,
                                                  ConversionServices& services) {
  if (palette.empty()) return services.readers.read(kind, url);
  std::vector<TriangleSoup> soups;
  besideEachOther([&] { soups = services.readers.read(kind, url); },
                  [&] { PaletteMatcher::make(palette, services.paletteSearches); });
  return soups;
}

BlockGrid buildGrid(const ConversionConfig& config, const std::vector<PaletteEntry>& palette,
                    ConversionServices& services) {
  const std::int64_t size = targetSize(config);
  if (size > maximumTargetSize) throw ConversionRasterBudget::Exceeded();
  ConversionRasterBudget budget;
  BlockGrid grid = dispatchConversion(config, palette, size, budget, services);
  if (budget.exceeded ||
      static_cast<std::int64_t>(grid.blocks.size()) > ConversionRasterBudget::defaultCellLimit) {
    throw ConversionRasterBudget::Exceeded();
  }
  return grid;
}

BlockGrid dispatchConversion(const ConversionConfig& config,
                             const std::vector<PaletteEntry>& palette, std::int64_t size,
                             ConversionRasterBudget& budget, ConversionServices& services) {
  const std::string baseBlock = withDefaultNamespace(config.options.baseBlockID);
  const std::filesystem::path& url = config.input.url;
  BlockGrid grid;
  switch (config.input.kind) {
    case Kind::mcfunction:
      return functionGrid(url);
    case Kind::stl: {
      const TriangleSoup soup = loadSTLTriangleSoup(url);
      if (!hasUsableTriangle({&soup, 1})) throw CorruptFileError();
      if (hasTriangleColors(soup) && !palette.empty()) {
        grid = colorGrid({&soup, 1}, size, palette, services.paletteSearches, &budget,
                         &services.memory);
      } else {
        grid = gridFromVoxels(SurfaceVoxelizer::voxelize(soup, size, std::nullopt, &budget),
                              baseBlock);
      }
      break;
    }
    case Kind::usd:
    case Kind::sceneFile:
    case Kind::ply:
    case Kind::glb:
    case Kind::gltf:
    case Kind::off:
    case Kind::amf:
    case Kind::x3d:
    case Kind::threeMF:
    case Kind::obj:
    case Kind::fbx: {
      std::vector<TriangleSoup> soups =
          readBesidePaletteSearch(config.input.kind, url, palette, services);
      if (!hasUsableTriangle(soups)) throw CorruptFileError();
      grid = colorGrid(soups, size, palette, services.paletteSearches, &budget, &services.memory);
      return modifiedReleasing(std::move(grid), std::move(soups), config.options, budget);
    }
  }
  return applyModifiers(std::move(grid), config.options, &budget);
}

BlockGrid previewFunctionGrid(const std::filesystem::path& url) { return functionGrid(url); }

BlockGrid previewSTLGrid(const TriangleSoup& soup, std::int64_t size, std::string_view baseBlockID,
                         const std::vector<PaletteEntry>& palette,
                         ExactPaletteColorSearch::Cache& searches,
                         const std::optional<SurfaceVoxelizer::QuickInfo>& summary,
                         ConversionRasterBudget* budget, ConversionMemory* memory) {
  if (hasTriangleColors(soup) && !palette.empty()) {
    return colorGrid({&soup, 1}, size, palette, searches, budget, memory);
  }
  return gridFromVoxels(SurfaceVoxelizer::voxelize(soup, size, summary, budget),
                        withDefaultNamespace(baseBlockID));
}

}  // namespace Tessaria::ModelExportService
