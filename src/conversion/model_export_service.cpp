/*
 * Turns a model file into a block grid and a grid into a saved archive with a preview image.
 * Readers sit in a shared table by input kind; dispatchConversion picks the reading and voxelizing
 * path, and buildGrid wraps it with the size and cell limits. A save starts from a cached grid or
 * runs buildGrid in a detached task, encodes in another, then renders on the UI thread and reports
 * through one completion callback. Preview entry points share the same helpers, so that they
 * choose between coloured and plain grids as the save does.
 */
#include "conversion/model_export_service.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "catalog/block_catalog_store.hpp"
#include "conversion/conversion_modifiers.hpp"
#include "conversion/grid_cache.hpp"
#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "export/export_names.hpp"
#include "export/placement_commands.hpp"
#include "importers/mesh/amf_loader.hpp"
#include "importers/mesh/minecraft_function_block_importer.hpp"
#include "importers/mesh/obj_assembly.hpp"
#include "importers/mesh/obj_files.hpp"
#include "importers/mesh/off_loader.hpp"
#include "importers/mesh/ply_loader.hpp"
#include "importers/mesh/three_mf_loader.hpp"
#include "importers/mesh/x3d_loader.hpp"
#include "importers/scene/fbx_loader.hpp"
#include "importers/scene/glb_loader.hpp"
#include "importers/scene/gltf_loader.hpp"
#include "importers/scene/obj_scene_fallback.hpp"
#include "importers/scene/usd_loader.hpp"
#include "platform/files.hpp"

namespace tessaria::ModelExportService {
namespace {

using Kind = InputSource::Kind;

// The budgets the conversion reads FBX files with.
constexpr FBXLoader::ImportLimits fbxImportLimits{134'217'728, 33'554'432, 67'108'864, 201'326'592,
                                                  268'435'456, 100'000,    64};

// The mutex guards both maps. They are separate because the two reader types differ, and a kind is
// looked up only in the map its caller names.
struct ReaderTable {
  std::mutex mutex;
  std::map<Kind, PrimitiveReader> primitives;
  std::map<Kind, SceneReader> scenes;
};

// The readers this build has; the rest come through registration.
ReaderTable& readers() {
  // The initializer of a local static runs once even when several threads arrive together, so the
  // built-in readers are in place before anyone can look up or replace one. The table is not
  // deleted, which keeps it usable while other statics are being destroyed.
  static ReaderTable* table = [] {
    // An OBJ file whose own parser finds no geometry gets a second reading through the bridge.
    OBJLoader::installSceneBridgeFallback();
    auto* made = new ReaderTable;
    made->primitives[Kind::glb] = [](const std::filesystem::path& url) {
      return GLBLoader::load(url);
    };
    made->primitives[Kind::gltf] = [](const std::filesystem::path& url) {
      return GLTFLoader::load(url);
    };
    made->primitives[Kind::off] = [](const std::filesystem::path& url) {
      return OFFLoader::loadPrimitives(url, false);
    };
    made->primitives[Kind::amf] = [](const std::filesystem::path& url) {
      return AMFLoader::loadPrimitives(url);
    };
    made->primitives[Kind::x3d] = [](const std::filesystem::path& url) {
      return X3DLoader::loadPrimitives(url);
    };
    made->primitives[Kind::obj] = [](const std::filesystem::path& url) {
      return OBJLoader::loadPrimitives(url);
    };
    made->primitives[Kind::threeMF] = [](const std::filesystem::path& url) {
      return ThreeMFLoader::loadPrimitives(url);
    };
    made->primitives[Kind::fbx] = [](const std::filesystem::path& url) {
      return FBXLoader::loadPrimitives(url, fbxImportLimits);
    };
    // USD and Collada through the platform's scene reader; 3DS, Blender and Alembic, and Collada
    // files it cannot open, go on to the import bridge inside it.
    made->scenes[Kind::usd] = [](const std::filesystem::path& url) {
      return USDLoader::loadPrimitives(url);
    };
    // This copies the reader as it is now. Registering another reader for usd later leaves
    // sceneFile with this one, so both kinds have to be registered to change both.
    made->scenes[Kind::sceneFile] = made->scenes[Kind::usd];
    return made;
  }();
  return *table;
}

// Runs the reader registered for the kind (taken out of the table under its lock).
template <class Reader>
auto runRegistered(std::map<Kind, Reader> ReaderTable::*table, Kind kind,
                   const std::filesystem::path& url) {
  // The reader is copied under the lock and called after it is released. A long load therefore
  // does not block other lookups, and a reader may itself register or run readers without
  // deadlocking on the mutex.
  Reader reader;
  {
    ReaderTable& readerTable = readers();
    const std::lock_guard lock(readerTable.mutex);
    const auto& map = readerTable.*table;
    // find is used because operator[] would add an empty reader for each unknown kind.
    const auto found = map.find(kind);
    if (found != map.end()) reader = found->second;
  }
  // Reached both for a kind with no entry and for one registered with an empty function.
  if (!reader) throw FormatUnavailable(inputKindName({kind, url}));
  return reader(url);
}

std::string readModelFile(const std::filesystem::path& url) {
  return readFileBytes(url, maximumModelFileBytes);
}

// The colours count only when there is exactly one per triangle: 12 indices make 4 triangles and
// need 4 colours. With 3 or 5 the soup is treated as uncoloured, so code that indexes colours by
// triangle never meets a mismatched list.
bool hasTriangleColors(const SurfaceVoxelizer::TriangleSoup& soup) noexcept {
  return soup.triangleColors && soup.triangleColors->size() == soup.indices.size() / 3;
}

BlockGrid functionGrid(const std::filesystem::path& url) {
  // The desktop has no sandbox: access to the file is the process's own (FolderAccessScope).
  const std::string text = readModelFile(url);
  // The encoding is checked on the whole text before parsing, so a file in another encoding gets
  // its own error instead of a parser's.
  if (!isValidUTF8(text)) throw Error("error.file.encoding");
  return MinecraftFunctionBlockImporter::importGrid(
      text, MinecraftFunctionBlockImporter::defaultBlockLimit);
}

}  // namespace

// Replaces any reader already held for the kind, built-in ones included, and applies to loads that
// look the kind up afterwards. dispatchConversion reads mcfunction, stl and ply files directly, so
// a reader registered for one of those does not change a conversion.
void registerPrimitiveReader(InputSource::Kind kind, PrimitiveReader reader) {
  ReaderTable& table = readers();
  const std::lock_guard lock(table.mutex);
  table.primitives[kind] = std::move(reader);
}

void registerSceneReader(InputSource::Kind kind, SceneReader reader) {
  ReaderTable& table = readers();
  const std::lock_guard lock(table.mutex);
  table.scenes[kind] = std::move(reader);
}

std::vector<GLBLoader::PrimitiveSoup> loadPrimitiveSoups(InputSource::Kind kind,
                                                         const std::filesystem::path& url) {
  return runRegistered(&ReaderTable::primitives, kind, url);
}

std::vector<USDLoader::PrimitiveSoup> loadScenePrimitives(InputSource::Kind kind,
                                                          const std::filesystem::path& url) {
  return runRegistered(&ReaderTable::scenes, kind, url);
}

SurfaceVoxelizer::TriangleSoup loadSTLTriangleSoup(const std::filesystem::path& url) {
  SurfaceVoxelizer::TriangleSoup soup = SurfaceVoxelizer::readSTL(readModelFile(url));
  // A triangle needs three indices, so a file yielding two or fewer is reported as corrupt here,
  // before voxelizing.
  if (soup.positions.empty() || soup.indices.size() <= 2) throw CorruptFileError();
  return soup;
}

// A missing target and any value below 2 become 1: 0, 1 and -5 all give 1, while 2 stays 2. There
// is no upper bound here; buildGrid rejects sizes that are too large.
std::int64_t targetSize(const ConversionConfig& config) noexcept {
  if (!config.targetMaxEdgeBlocks || *config.targetMaxEdgeBlocks < 2) return 1;
  return *config.targetMaxEdgeBlocks;
}

BlockGrid buildGrid(const ConversionConfig& config, const std::vector<PaletteEntry>& palette) {
  const std::int64_t size = targetSize(config);
  // Tested before the file is opened, so an excessive size costs no reading or rasterizing.
  if (size > maximumTargetSize) throw ConversionRasterBudget::Exceeded();
  ConversionRasterBudget budget;
  BlockGrid grid = dispatchConversion(config, palette, size, budget);
  // The flag and the block count are both needed. Function files are imported without the budget,
  // so only the count can catch them, while a set flag rejects a grid even if the blocks it holds
  // are within the limit.
  if (budget.exceeded ||
      static_cast<std::int64_t>(grid.blocks.size()) > ConversionRasterBudget::defaultCellLimit) {
    throw ConversionRasterBudget::Exceeded();
  }
  return grid;
}

BlockGrid dispatchConversion(const ConversionConfig& config,
                             const std::vector<PaletteEntry>& palette, std::int64_t size,
                             ConversionRasterBudget& budget) {
  const std::string baseBlock = withDefaultNamespace(config.options.baseBlockID);
  const std::filesystem::path& url = config.input.url;
  BlockGrid grid;
  switch (config.input.kind) {
    case Kind::mcfunction:
      // Returns straight from the switch: a function file already names its blocks and positions,
      // so the target size, the palette and the modifiers at the end are not applied to it.
      return functionGrid(url);
    case Kind::stl: {
      const TriangleSoup soup = loadSTLTriangleSoup(url);
      if (!hasUsableTriangle({&soup, 1})) throw CorruptFileError();
      // Without usable colours, or with no palette to match them against, the mesh is filled with
      // the base block alone. previewSTLGrid makes the same choice, and the two have to stay alike
      // for the preview to show what is saved.
      if (hasTriangleColors(soup) && !palette.empty()) {
        grid = colorGrid({&soup, 1}, size, palette, &budget);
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
      // PLY goes straight to its loader, usd and sceneFile through the scene readers, and the rest
      // through the primitive readers. All three give the same soup type, so the steps below need
      // not know the format.
      const std::vector<TriangleSoup> soups = config.input.kind == Kind::ply
                                                  ? PLYLoader::loadPrimitives(url)
                                              : config.input.kind == Kind::usd ||
                                                      config.input.kind == Kind::sceneFile
                                                  ? loadScenePrimitives(config.input.kind, url)
                                                  : loadPrimitiveSoups(config.input.kind, url);
      if (!hasUsableTriangle(soups)) throw CorruptFileError();
      // The base block is not passed here. It takes part through the palette, which
      // paletteBlockIDs fills with it when the user chose no palette.
      grid = colorGrid(soups, size, palette, &budget);
      break;
    }
  }
  return applyModifiers(std::move(grid), config.options, &budget);
}

// Gives one entry per id in the same order, duplicates included. A block that the catalog lacks or
// has no average colour for, or a call without a catalog, keeps opaque white.
std::vector<PaletteEntry> normalizedPaletteIDs(const std::vector<std::string>& ids,
                                               const BlockCatalogStore* catalog) {
  std::vector<PaletteEntry> palette;
  palette.reserve(ids.size());
  for (const std::string& id : ids) {
    PaletteEntry entry{withDefaultNamespace(id), {1, 1, 1, 1}};
    if (catalog != nullptr) {
      // Block states are cut off for the lookup only: minecraft:oak_log[axis=y] is looked up as
      // minecraft:oak_log, while the entry keeps the full id. Without a bracket, find returns npos
      // and substr takes the whole id.
      const std::string key = entry.blockID.substr(0, entry.blockID.find('['));
      const auto found = catalog->entries().find(key);
      if (found != catalog->entries().end() && found->second.avgColor) {
        const auto& c = *found->second.avgColor;
        // Dividing after the cast keeps the fraction, so a channel of 51 becomes 0.2 and 255
        // becomes 1.
        entry.color = {static_cast<float>(c.r) / 255, static_cast<float>(c.g) / 255,
                       static_cast<float>(c.b) / 255, static_cast<float>(c.a) / 255};
      }
    }
    palette.push_back(std::move(entry));
  }
  return palette;
}

// The empty list for function files means that no colours are matched. For other kinds the result
// has at least one entry, so a coloured STL saved without a chosen palette still goes through
// colorGrid, with the base block as its only choice.
std::vector<PaletteEntry> paletteBlockIDs(const ConversionConfig& config,
                                          const BlockCatalogStore* catalog) {
  if (config.input.kind == Kind::mcfunction) return {};
  if (config.options.paletteBlockIDs.empty()) {
    return normalizedPaletteIDs({config.options.baseBlockID}, catalog);
  }
  return normalizedPaletteIDs(config.options.paletteBlockIDs, catalog);
}

// stem drops only the last extension, so castle.v2.stl gives castle.v2 to the slug. The display
// name plays no part here; it affects only the metadata.
std::string exportBaseName(const ConversionConfig& config) {
  return fileSlug(config.input.url.stem().string());
}

std::string sourceFilename(const ConversionConfig& config) {
  if (config.displayFilename) {
    std::string trimmed = trimmedBlockText(*config.displayFilename);
    // A display name that is blank after trimming counts as absent, and the name from the path is
    // used.
    if (!trimmed.empty()) return trimmed;
  }
  return config.input.url.filename().string();
}

// The result goes into the grid cache key and the archive's metadata, so changing a name changes
// both.
std::string inputKindName(const InputSource& input) {
  switch (input.kind) {
    case Kind::stl:
      return "stl";
    case Kind::glb:
      return "glb";
    case Kind::gltf:
      return "gltf";
    case Kind::usd:
      return lowerExtension(input.url) == "usdz" ? "usdz" : "usd";
    case Kind::ply:
      return "ply";
    case Kind::off:
      return "off";
    case Kind::amf:
      return "amf";
    case Kind::x3d:
      return "x3d";
    case Kind::sceneFile:
      // A scene file is named by its own extension, because this one kind stands for several
      // formats.
      return lowerExtension(input.url);
    case Kind::threeMF:
      return "3mf";
    case Kind::obj:
      return "obj";
    case Kind::fbx:
      return lowerExtension(input.url) == "fmx" ? "fmx" : "fbx";
    case Kind::mcfunction:
      return "mcfunction";
  }
  return {};
}

BlockGrid previewFunctionGrid(const std::filesystem::path& url) { return functionGrid(url); }

// Unlike buildGrid, this neither looks at the budget's exceeded flag nor applies modifiers; both
// are left to the caller.
BlockGrid previewSTLGrid(const SurfaceVoxelizer::TriangleSoup& soup, std::int64_t size,
                         std::string_view baseBlockID, const std::vector<PaletteEntry>& palette,
                         const std::optional<SurfaceVoxelizer::QuickInfo>& summary,
                         ConversionRasterBudget* budget) {
  if (hasTriangleColors(soup) && !palette.empty()) return colorGrid({&soup, 1}, size, palette, budget);
  return gridFromVoxels(SurfaceVoxelizer::voxelize(soup, size, summary, budget),
                        withDefaultNamespace(baseBlockID));
}

EncodedBlockArchive encodeBlockArchive(const BlockGrid& grid,
                                       const BlockArchiveCodec::Metadata& metadata) {
  // The commands are built before the archive and moved into it. The callback gives that pass a
  // place to notice that the save was cancelled.
  auto commands =
      McFunctionExporter::placementCommandsCancellable(grid, [] { checkCancellation(); });
  BlockArchiveCodec::EncodedArchive encoded =
      BlockArchiveCodec::encodeGrid(grid, metadata, std::move(commands));
  // Only the bytes and the final metadata are returned, so the archive's other contents are not
  // carried back to the UI thread.
  return {std::move(encoded.data), std::move(encoded.archive.metadata)};
}

// The catalog and the renderer are held by address, not copied, so both must stay alive until the
// completion has been called. The completion receives either the saved archive or an
// exception_ptr. A failure while the save is being set up is reported from within this call, so
// the caller has to be ready for the completion before this function returns.
void exportBlockArchive(const ConversionConfig& config, const BlockCatalogStore* catalog,
                        PreviewImageRenderer& renderer, DetachedExecutor uiThread,
                        std::function<void(SaveOutcome)> completion) {
  // The state that the callbacks share once this function has returned. Each callback holds the
  // shared_ptr, which keeps the configuration, grid and completion alive until the last one is
  // gone.
  struct Save {
    ConversionConfig config;
    const BlockCatalogStore* catalog;
    PreviewImageRenderer* renderer;
    DetachedExecutor uiThread;
    std::function<void(SaveOutcome)> completion;
    std::stop_token token;
    // Shared read-only with the encoding task.
    std::shared_ptr<const BlockGrid> grid;
    std::optional<MeshData> mesh;
    std::string baseName;
  };
  // The stop token is read here, in the caller's context, and kept so that the second task,
  // started from a callback, obeys the same cancellation as the first. The initializers follow the
  // order of the fields; the last three are filled in later.
  auto save = std::make_shared<Save>(Save{config,
                                          catalog,
                                          &renderer,
                                          std::move(uiThread),
                                          std::move(completion),
                                          currentStopToken(),
                                          {},
                                          {},
                                          {}});
  auto fail = [save](std::exception_ptr error) { save->completion(std::move(error)); };

  // After the grid: encode in a second detached task, then draw the image on the UI thread.
  auto encodeAndFinish = [save, fail] {
    save->baseName = exportBaseName(save->config);
    BlockArchiveCodec::Metadata metadata;
    // Rounded down to whole seconds, so the stored time carries no fraction.
    metadata.createdAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    metadata.sourceFilename = sourceFilename(save->config);
    metadata.inputKind = inputKindName(save->config.input);
    metadata.targetMaxEdgeBlocks = save->config.targetMaxEdgeBlocks;
    metadata.estimatedBlockCount = save->config.estimatedBlockCount;
    metadata.totalBlocks = static_cast<std::int64_t>(save->grid->blocks.size());
    // The task gets its own reference to the grid and a copy of the metadata. It does not touch
    // the Save object, which stays with the callbacks.
    runDetached([grid = save->grid, metadata] { return encodeBlockArchive(*grid, metadata); },
                save->token)
        .then(
            [save, fail](DetachedOutcome<EncodedBlockArchive> outcome) {
              // Covers taking the encoded result as well as rendering, so an exception from either
              // reaches the completion instead of escaping into the executor.
              try {
                EncodedBlockArchive encoded = std::move(outcome).get();
                const BlockGrid& grid = *save->grid;
                const V3i extent = grid.bounds.size();
                std::optional<BlockCatalogStore> made;
                // A default catalog is built only when the caller gave none. It lives in this
                // callback's scope, which outlasts the render call that refers to it.
                if (save->catalog == nullptr) made.emplace();
                const BlockCatalogStore& shown = save->catalog != nullptr ? *save->catalog : *made;
                SavedBlockArchive result;
                result.previewImageData =
                    save->renderer->render(grid, save->mesh ? &*save->mesh : nullptr, shown, 512);
                result.blockArchiveFilename = save->baseName + ".blockarchive";
                result.blockArchiveData = std::move(encoded.data);
                result.totalBlocks = static_cast<std::int64_t>(grid.blocks.size());
                // Height is the y extent, width is x and length is z.
                result.blockHeight = extent.y;
                result.blockWidthCross = extent.x;
                result.blockLength = extent.z;
                // The command counts come from the metadata that the encoder returned, since the
                // one filled in above has none.
                result.totalCommands = encoded.metadata.totalCommands;
                result.usedFillCommands = encoded.metadata.fillCommands;
                result.usedSetblockCommands = encoded.metadata.setblockCommands;
                save->completion(std::move(result));
              } catch (...) {
                fail(std::current_exception());
              }
            },
            save->uiThread);
  };

  try {
    // A cached grid skips both the palette lookup and the conversion task and goes straight to
    // encoding.
    if (std::optional<CachedGrid> cached = cachedGrid(config)) {
      save->grid = std::make_shared<const BlockGrid>(std::move(cached->grid));
      save->mesh = std::move(cached->mesh);
      encodeAndFinish();
      return;
    }
    // Resolved before the task starts, so the conversion works on a plain copy of the palette and
    // never reads the caller's catalog from another thread.
    const std::vector<PaletteEntry> palette = paletteBlockIDs(config, catalog);
    runDetached([config, palette] { return buildGrid(config, palette); }, save->token)
        .then(
            [save, fail, encodeAndFinish](DetachedOutcome<BlockGrid> outcome) {
              try {
                save->grid = std::make_shared<const BlockGrid>(std::move(outcome).get());
                encodeAndFinish();
              } catch (...) {
                fail(std::current_exception());
              }
            },
            save->uiThread);
  } catch (...) {
    fail(std::current_exception());
  }
}

}  // namespace tessaria::ModelExportService
