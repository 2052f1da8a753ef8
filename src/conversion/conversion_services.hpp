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
class TaskRunner;
}

namespace Tessaria::ModelExportService {

struct ConversionServices {
  explicit ConversionServices(TaskRunner& jobs) : runner(jobs) {}

  // Has the conversions' working memory mapped and touched up to its bound on the runner, once the
  // program has time to spare, so that the first conversion does not wait for the system to
  // clear it.
  void prepareMemory();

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
