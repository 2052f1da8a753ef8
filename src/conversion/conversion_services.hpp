// What the conversions of one application share and change: the task runner their jobs run on,
// the reader table, the built palette searches, the conversions' working memory and the grid
// cache in which the preview leaves its grid for the save. The application owns one and hands it
// down; tests make their own. Nothing here is process-wide.
#pragma once

#include "catalog/exact_palette_color_search.hpp"
#include "conversion/conversion_memory.hpp"
#include "conversion/grid_cache.hpp"
#include "conversion/model_readers.hpp"

namespace Tessaria {
class BlockCatalog;
class TaskRunner;
}

namespace Tessaria::ModelExportService {

struct ConversionServices {
  explicit ConversionServices(TaskRunner& jobs) : runner(jobs) {}

  // Makes here what a first conversion would otherwise make on its way: the colour search of the
  // palette the convert screens hand a conversion by default (the catalog's standard palette, none
  // when the catalog has no such palette), then the working memory mapped and touched up to its
  // bound.
  void prepare(const BlockCatalog& catalog);
  // The same as a job of the runner, once the program has time to spare; nothing once the runner
  // stops. The job keeps its own handle of the catalog.
  void prepareOnRunner(const BlockCatalog& catalog);

  // The saves', previews' and imports' detached jobs run here; it outlives the services.
  TaskRunner& runner;
  // Safe from any thread.
  ModelReaderTable readers;
  // Safe from any thread: the conversions of one palette build its search once.
  ExactPaletteColorSearch::Cache paletteSearches;
  // Safe from any thread: the conversions' working memory (the colour lists' blocks and the
  // block map's table), kept between conversions up to its bound.
  ConversionMemory memory;
  // The UI thread's only.
  GridCache gridCache;
};

}  // namespace Tessaria::ModelExportService
