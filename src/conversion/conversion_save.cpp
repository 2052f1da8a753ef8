/*
 * Carries a conversion from its configuration to an archive with a cover and statistics.
 * exportBlockArchive gathers what the later steps need in one shared ArchiveSave, gets the grid
 * from the cache or a detached build, and passes on to encodeAndFinish, which encodes and draws at
 * the same time. The grid must be set before encodeAndFinish runs, since the metadata and both
 * tasks read it. Results and errors leave through the same completion, errors as exception
 * pointers.
 */
#include "conversion/conversion_save.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include "catalog/block_catalog.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_modifiers.hpp"
#include "conversion/conversion_palette.hpp"
#include "export/export_names.hpp"
#include "export/placement_commands.hpp"
#include "platform/image.hpp"

namespace Tessaria::ModelExportService {

std::string exportBaseName(const ConversionConfig& config) {
  return fileSlug(config.input.url.stem().string());
}

std::string sourceFilename(const ConversionConfig& config) {
  if (config.displayFilename) {
    std::string trimmed = trimmedBlockText(*config.displayFilename);
    if (!trimmed.empty()) return trimmed;
  }
  return config.input.url.filename().string();
}

EncodedBlockArchive encodeBlockArchive(const BlockGrid& grid,
                                       const BlockArchiveCodec::Metadata& metadata) {
  auto commands =
      McFunctionExporter::placementCommandsCancellable(grid, [] { checkCancellation(); });
  BlockArchiveCodec::EncodedArchive encoded =
      BlockArchiveCodec::encodeGrid(grid, metadata, std::move(commands));
  // The metadata comes from the encoded archive and not from the argument, because savedArchive
  // reads the command counts from it.
  return {std::move(encoded.data), std::move(encoded.archive.metadata)};
}

namespace {

// The placeholder's picture: the preview background with a pale block in the middle, its three
// visible faces a shade apart and outlined a little darker.
Image placeholderPicture() {
  constexpr std::int32_t side = 512;
  Image image = Image::transparent(side, side);
  struct Point {
    double x, y;
  };
  const Point top{256, 136}, upperRight{360, 196}, lowerRight{360, 316}, bottom{256, 376},
      lowerLeft{152, 316}, upperLeft{152, 196}, middle{256, 256};
  struct Face {
    std::array<Point, 4> corners;
    std::array<std::uint8_t, 3> colour;
  };
  // Each face lists its corners clockwise as seen on the screen (y grows downwards); inside relies
  // on this order.
  const std::array<Face, 3> faces{{{{top, upperRight, middle, upperLeft}, {236, 239, 243}},
                                   {{upperLeft, middle, bottom, lowerLeft}, {232, 235, 240}},
                                   {{middle, upperRight, lowerRight, bottom}, {228, 232, 237}}}};
  // Positive when p lies on the inner side of the edge from a to b. For top to upperRight and the
  // point middle it is 104 * 120 - 60 * 0 = 12480.
  const auto cross = [](Point a, Point b, Point p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  };
  const auto inside = [&](const Face& face, Point p) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (cross(face.corners[i], face.corners[(i + 1) % 4], p) < 0) return false;
    }
    return true;
  };
  const auto nearEdge = [](const Face& face, Point p) {
    for (std::size_t i = 0; i < 4; ++i) {
      const Point a = face.corners[i], b = face.corners[(i + 1) % 4];
      const double dx = b.x - a.x, dy = b.y - a.y;
      // The place of p along the edge as a fraction, held to 0 to 1 so that past an end the
      // distance is taken to the corner and not to the endless line.
      const double t =
          std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
      // Compares squares to spare the root: 2.25 is 1.5 squared, so the outline reaches 1.5 pixels
      // to either side of an edge.
      if (ex * ex + ey * ey <= 2.25) return true;
    }
    return false;
  };
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) {
      // The pixel is judged by its centre, half a unit in from its corner.
      const Point p{x + 0.5, y + 0.5};
      std::array<std::uint8_t, 3> colour{242, 244, 247};
      for (const Face& face : faces) {
        // The outline wins over the fill: a fill does not end the loop, so the edge of a later
        // face can still replace it.
        if (nearEdge(face, p)) {
          colour = {216, 221, 228};
          break;
        }
        if (inside(face, p)) colour = face.colour;
      }
      std::uint8_t* pixel = image.pixel(x, y);
      pixel[0] = colour[0];
      pixel[1] = colour[1];
      pixel[2] = colour[2];
      pixel[3] = 255;
    }
  }
  return image;
}

}  // namespace

const std::string& placeholderCoverImage() {
  // Drawn and encoded on the first call only. The initialisation of a local static is thread-safe,
  // which matters because drawCover runs on the runner's threads, and the returned reference stays
  // valid afterwards.
  static const std::string jpeg = encodeJPEG(placeholderPicture(), 0.82);
  return jpeg;
}

DrawnCover drawCover(PreviewImageRenderer& renderer, const BlockGrid& grid, const MeshData* mesh,
                     const BlockCatalog& catalog, std::int64_t size) {
  try {
    return {renderer.render(grid, mesh, catalog, size), false};
  } catch (const Error& error) {
    if (error.key() != "error.render.context") throw;
    // The renderer may report the missing context before it looks at its input, so the case of
    // nothing to draw is settled here too: no data and no placeholder.
    if (grid.blocks.empty() || size < 1) return {};
    return {placeholderCoverImage(), true};
  }
}

namespace {

// One save on its way: what the steps after the grid read, shared by their tasks.
struct ArchiveSave {
  ConversionConfig config;
  // The catalog, the renderer and the runner are plain pointers that the save does not own.
  const BlockCatalog* catalog;
  PreviewImageRenderer* renderer;
  DetachedExecutor uiThread;
  TaskRunner* runner;
  std::function<void(SaveOutcome)> completion;
  // Read once when the save starts, so that the encoding task, which may be started from a later
  // UI call, still follows the caller's cancellation.
  std::stop_token token;
  // Shared read-only with the encoding task.
  std::shared_ptr<const BlockGrid> grid;
  // Stays null when the grid was built for this save and not taken from the cache; the cover is
  // then drawn from the grid alone.
  std::shared_ptr<const MeshData> mesh;
  std::string baseName;

  void fail(std::exception_ptr error) const { completion(std::move(error)); }
};

// What the encoding task gives back.
struct EncodedSave {
  EncodedBlockArchive encoded;
  DrawnCover cover;
};

BlockArchiveCodec::Metadata archiveMetadata(const ConversionConfig& config, const BlockGrid& grid) {
  BlockArchiveCodec::Metadata metadata;
  // Cut down to whole seconds: 12.9 s becomes 12 s.
  metadata.createdAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  metadata.sourceFilename = sourceFilename(config);
  metadata.inputKind = inputKindName(config.input);
  metadata.targetMaxEdgeBlocks = config.targetMaxEdgeBlocks;
  metadata.estimatedBlockCount = config.estimatedBlockCount;
  metadata.totalBlocks = static_cast<std::int64_t>(grid.blocks.size());
  return metadata;
}

// The saved archive of the grid, its encoding and its cover.
SavedBlockArchive savedArchive(const ArchiveSave& save, EncodedSave finished) {
  EncodedBlockArchive& encoded = finished.encoded;
  const BlockGrid& grid = *save.grid;
  const V3i extent = grid.bounds.size();
  SavedBlockArchive result;
  result.previewImageData = std::move(finished.cover.data);
  result.previewImageIsPlaceholder = finished.cover.placeholder;
  result.blockArchiveFilename = save.baseName + ".blockarchive";
  result.blockArchiveData = std::move(encoded.data);
  result.totalBlocks = static_cast<std::int64_t>(grid.blocks.size());
  result.blockHeight = extent.y;
  result.blockWidthCross = extent.x;
  result.blockLength = extent.z;
  result.totalCommands = encoded.metadata.totalCommands;
  result.usedFillCommands = encoded.metadata.fillCommands;
  result.usedSetblockCommands = encoded.metadata.setblockCommands;
  // The grid and the mesh are shared with the result, not copied.
  result.grid = save.grid;
  result.mesh = save.mesh;
  return result;
}

// After the grid: encode it and draw the cover side by side in detached tasks, then hand the
// result to the completion on the UI thread.
void encodeAndFinish(const std::shared_ptr<ArchiveSave>& save) {
  // Both ways to a grid pass through here, so the name is set in one place.
  save->baseName = exportBaseName(save->config);
  // The task holds its own shared pointers to the grid and the mesh and a copy of the metadata,
  // which is made before the task starts; it does not touch the ArchiveSave, which is left to the
  // continuation.
  runDetached(
      *save->runner,
      [grid = save->grid, mesh = save->mesh, metadata = archiveMetadata(save->config, *save->grid),
       renderer = save->renderer, catalog = save->catalog, runner = save->runner] {
        // The cover draws beside the encoding (the catalog of the screen is read only there).
        DetachedTask<DrawnCover> cover = runDetached(*runner, [grid, mesh, renderer, catalog] {
          // The size matches the side of the placeholder, so both kinds of cover are asked for at
          // 512.
          return drawCover(*renderer, *grid, mesh.get(), *catalog, 512);
        });
        EncodedSave finished;
        try {
          finished.encoded = encodeBlockArchive(*grid, metadata);
          // A stop that came while the archive was being encoded ends the save here, before its
          // result is put together.
          checkCancellation();
        } catch (...) {
          // The cover's task reads the renderer and the catalog: it ends before the save does.
          cover.wait();
          throw;
        }
        // Waits for the drawing if it is still going; an error from it ends the save although the
        // encoding succeeded.
        finished.cover = std::move(cover).get();
        return finished;
      },
      save->token)
      .then(
          [save](DetachedOutcome<EncodedSave> outcome) {
            try {
              // Taking the outcome inside the try turns an error of either task into a failed
              // save.
              save->completion(savedArchive(*save, std::move(outcome).get()));
            } catch (...) {
              save->fail(std::current_exception());
            }
          },
          save->uiThread);
}

}  // namespace

void exportBlockArchive(const ConversionConfig& config, const BlockCatalog& catalog,
                        PreviewImageRenderer& renderer, DetachedExecutor uiThread,
                        std::function<void(SaveOutcome)> completion, ConversionServices& services) {
  // The configuration is copied and the callbacks are moved in, since this function returns while
  // the tasks still run; the continuations keep the save alive through the shared pointer.
  auto save = std::make_shared<ArchiveSave>(ArchiveSave{config,
                                                        &catalog,
                                                        &renderer,
                                                        std::move(uiThread),
                                                        &services.runner,
                                                        std::move(completion),
                                                        currentStopToken(),
                                                        {},
                                                        {},
                                                        {}});
  try {
    // A hit takes the entry out of the cache and skips the build, so the only detached work left
    // is encoding and drawing.
    if (std::optional<CachedGrid> cached = services.gridCache.take(config)) {
      save->grid = std::move(cached->grid);
      save->mesh = std::move(cached->mesh);
      encodeAndFinish(save);
      return;
    }
    // The colours are looked up before the task starts, and the task gets a copy of the palette,
    // so the build is not handed the catalog.
    const std::vector<PaletteEntry> palette = paletteBlockIDs(config, &catalog);
    runDetached(
        services.runner,
        [config, palette, &services] { return buildGrid(config, palette, services); }, save->token)
        .then(
            [save](DetachedOutcome<BlockGrid> outcome) {
              try {
                // From here on the grid is const, which lets the encoding and the drawing read it
                // at the same time without a lock.
                save->grid = std::make_shared<const BlockGrid>(std::move(outcome).get());
                encodeAndFinish(save);
              } catch (...) {
                save->fail(std::current_exception());
              }
            },
            save->uiThread);
  } catch (...) {
    // Errors thrown before a task takes over, such as those of the palette lookup, reach the
    // completion from here, before this function returns.
    save->fail(std::current_exception());
  }
}

}  // namespace Tessaria::ModelExportService
