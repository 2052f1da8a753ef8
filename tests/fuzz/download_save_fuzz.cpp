// Saving a model downloaded from the marketplace: whatever the archive, the cover and the texts
// of the download, a save either fails with the program's own error and leaves the Downloads
// folder as it was, or lists a record of that model whose archive holds exactly the downloaded
// bytes; and a library read afresh from the folder lists the same records as the one that saved.
//
// The input is sections (fuzz_sections.hpp): "title", "subtitle", "tag" and "cover" set the next
// download's texts and cover; "save marketplace ID" or "save shared ID" saves its archive, the
// section's content, as the model ID. Texts that are not UTF-8 are passed over: a download's
// texts come from the marketplace's JSON replies, which hold no other.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "core/task_runner.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"
#include "library/record_writer.hpp"
#include "library/saved_model_library.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"

namespace fs = std::filesystem;

namespace {

std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const fs::path scratch = [] {
    setLogSink([](LogLevel, std::string_view) {});
    const fs::path folder = Fuzz::scratchFolder("download-save");
    // The library's settings and folders stay inside the scratch folder.
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    return folder;
  }();
  std::error_code ignored;
  const fs::path run = scratch / "run";
  fs::remove_all(run, ignored);
  SavedModelLibrary::Options options;
  options.roots = {run / "support", run / "documents"};
  options.loadsInBackground = false;
  options.languageCode = [] { return std::string("en"); };
  options.shareRoot = run / "share";
  // One runner for every run, never destroyed: the library's jobs may outlive a run's library.
  static TaskRunner* const runner = new TaskRunner(1);
  options.runner = runner;

  SavedModelLibrary library("fuzz-user", options);
  RecordWriter writer{library};
  const fs::path downloads = library.location().downloadsFolder;
  MarketplaceDownload model;
  int saves = 0;
  for (const Fuzz::Section& section : Fuzz::sections(Fuzz::text(data, size), 16)) {
    const std::string_view header = section.header;
    const bool text = header == "title" || header == "subtitle" || header == "tag";
    if ((text && !isValidUTF8(section.content)) || !isValidUTF8(header)) continue;
    if (header == "title") {
      model.title = section.content;
    } else if (header == "subtitle") {
      model.subtitle = section.content;
    } else if (header == "tag") {
      model.tags.emplace_back(section.content);
    } else if (header == "cover") {
      model.previewImageData = section.content;
    } else if (header.starts_with("save ") && ++saves <= 4) {
      const std::string_view rest = header.substr(5);
      const std::size_t space = rest.find(' ');
      const std::string_view kind = rest.substr(0, space);
      if (kind != "marketplace" && kind != "shared") continue;
      const SavedModelSource source =
          kind == "shared" ? SavedModelSource::shared : SavedModelSource::marketplace;
      model.modelID = space == std::string_view::npos ? "" : rest.substr(space + 1);
      const std::string archive(section.content);
      const std::set<std::string> before = filesIn(downloads);
      try {
        const SavedModelRecord saved = writer.saveMarketplaceDownload(archive, model, source);
        const SavedModelRecord* listed = library.record(saved.id);
        Fuzz::require(listed != nullptr && *listed == saved, "a saved download is listed");
        Fuzz::require(saved.remoteModelID == model.modelID && saved.source == source,
                      "a saved download keeps its model and source");
        Fuzz::require(Fuzz::readFileText(saved.archivePath()) == archive,
                      "a saved download's archive holds the downloaded bytes");
      } catch (const Error&) {
        Fuzz::require(filesIn(downloads) == before, "a failed save leaves Downloads as it was");
      }
    }
  }
  if (saves == 0) return 0;
  const SavedModelLibrary reread("fuzz-user", options);
  Fuzz::require(reread.downloads() == library.downloads(),
                "a library read afresh lists what the saves listed");
  return 0;
}
