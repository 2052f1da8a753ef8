// Shared pieces of the library's tests and benchmarks: a record with every required field, the
// bytes of a small archive, and a library on scratch roots.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "conversion/conversion_save.hpp"
#include "library/record_writer.hpp"
#include "library/saved_model_library.hpp"
#include "library/saved_model_record.hpp"
#include "support/test_runner.hpp"

namespace Tessaria::TestingSupport {

inline DateSeconds libraryDate(std::int64_t seconds) {
  return DateSeconds(std::chrono::seconds(1'750'000'000 + seconds));
}

inline SavedModelRecord sampleRecord(std::uint8_t tag, const std::filesystem::path& folder,
                                     std::int64_t createdSeconds = 0) {
  SavedModelRecord record;
  record.id.bytes[15] = tag;
  record.id.bytes[6] = 0x40;
  record.title = "Model " + std::to_string(tag);
  record.subtitle = "1 commands";
  record.createdAt = libraryDate(createdSeconds);
  record.filePath = (folder / (record.id.text() + ".blockarchive")).string();
  record.blockArchivePath = record.filePath;
  record.previewImagePath = (folder / (record.id.text() + ".jpg")).string();
  record.sourceFilename = "model.stl";
  record.totalBlocks = 1;
  record.totalCommands = 1;
  record.usedSetblockCommands = 1;
  return record;
}

// An archive of a row of `blocks` stone blocks.
inline std::string archiveBytes(std::int64_t blocks, const std::string& sourceFilename = "a.stl",
                                std::int64_t createdSeconds = 0) {
  BlockGrid grid;
  for (std::int64_t x = 0; x < blocks; ++x) grid.setBlock({x, 0, 0}, BlockID("minecraft:stone"));
  BlockArchiveCodec::Metadata metadata;
  metadata.createdAt = libraryDate(createdSeconds);
  metadata.sourceFilename = sourceFilename;
  metadata.inputKind = "stl";
  return ModelExportService::encodeBlockArchive(grid, metadata).data;
}

inline NewRecordContent sampleContent(const std::string& sourceFilename = "Dragon_02.stl") {
  NewRecordContent content;
  content.archiveData = archiveBytes(3, sourceFilename);
  content.coverData = std::string("\xFF\xD8 cover", 8);
  content.sourceFilename = sourceFilename;
  content.inputKind = ModelInputKind::stl;
  content.subtitle = "64 blocks · 1 commands";
  content.stats = {ModelStatistics::ofSize(3, {3, 1, 1}), 1, 1};
  return content;
}

// Saves the content as a new record on the calling thread, through a writer of the library.
inline SavedModelRecord saveNow(SavedModelLibrary& library, const NewRecordContent& content) {
  return RecordWriter(library).writeNewRecordNow(content);
}

// A cover renderer without a renderer: "jpeg:" and the size, none for a grid without blocks.
class MarkRenderer : public ModelExportService::PreviewImageRenderer {
 public:
  std::optional<std::string> render(const BlockGrid& grid, const MeshData*,
                                    const BlockCatalog&, std::int64_t size) override {
    if (grid.blocks.empty()) return std::nullopt;
    return "jpeg:" + std::to_string(size);
  }
};

// A cover renderer on a machine where no picture can be drawn.
class NoContextRenderer : public ModelExportService::PreviewImageRenderer {
 public:
  std::optional<std::string> render(const BlockGrid&, const MeshData*, const BlockCatalog&,
                                    std::int64_t) override {
    throw Error("error.render.context");
  }
};

// The key of a failure, "?" for an error of another kind.
inline std::string errorKey(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.key();
  } catch (...) {
    return "?";
  }
}

inline SavedModelLibrary::Options syncOptions(const std::filesystem::path& root) {
  SavedModelLibrary::Options options;
  options.roots = {root / "support", root / "documents"};
  options.loadsInBackground = false;
  options.runner = &testTaskRunner();
  options.languageCode = [] { return std::string("en"); };
  return options;
}

// The same with results handed back through `uiThread` (a test's post queue).
inline SavedModelLibrary::Options postedOptions(const std::filesystem::path& root,
                                                DetachedExecutor uiThread) {
  SavedModelLibrary::Options options = syncOptions(root);
  options.uiThread = std::move(uiThread);
  return options;
}

}  // namespace Tessaria::TestingSupport
