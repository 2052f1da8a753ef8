// What the Convert road's tests share: a stand-in library that records what it was asked to save
// and answers through the test's UI queue, and small ZIP and OBJ fixtures.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert_library.hpp"
#include "export/zip_writer.hpp"
#include "platform/cancellation.hpp"
#include "support/post_queue.hpp"

namespace Tessaria::Convert::Testing {

class StandInLibrary : public ConvertLibrary {
 public:
  explicit StandInLibrary(TestingSupport::PostQueue& ui) : ui_(ui) {}

  void saveConversion(const ConversionConfig& config, std::stop_token stop,
                      std::function<void(LibraryOutcome<SavedModelSummary>)> done) override {
    conversions.push_back(config);
    LibraryOutcome<SavedModelSummary> outcome = nextConversion;
    if (stop.stop_requested()) outcome = std::make_exception_ptr(CancellationError());
    if (holdConversions) {
      held.push_back([done = std::move(done), outcome] { done(outcome); });
      return;
    }
    ui_.post()([done = std::move(done), outcome] { done(outcome); });
  }

  void saveArchive(const std::filesystem::path& file,
                   std::function<void(LibraryOutcome<StructureImport>)> done) override {
    archives.push_back(file);
    ui_.post()([done = std::move(done), outcome = nextArchive] { done(outcome); });
  }

  // Answers held back by holdConversions, run in order.
  void releaseHeld() {
    while (!held.empty()) {
      auto answer = std::move(held.front());
      held.pop_front();
      answer();
    }
  }

  LibraryOutcome<SavedModelSummary> nextConversion = SavedModelSummary{"model-1", "Model"};
  LibraryOutcome<StructureImport> nextArchive = StructureImport{{"structure-1", "Structure"}, {}};
  bool holdConversions = false;
  std::vector<ConversionConfig> conversions;
  std::vector<std::filesystem::path> archives;
  std::deque<std::function<void()>> held;

 private:
  TestingSupport::PostQueue& ui_;
};

// A ZIP archive of the entries.
inline std::string zipOf(std::vector<ModelExportService::ArchiveEntry> entries) {
  return ModelExportService::zipArchive(entries);
}

// One coloured quad as an OBJ with its material library.
inline constexpr std::string_view quadOBJ =
    "mtllib quad.mtl\nv 0 0 0\nv 4 0 0\nv 4 4 0\nv 0 4 0\nusemtl red\nf 1 2 3\nf 1 3 4\n";
inline constexpr std::string_view quadMTL = "newmtl red\nKd 0.8 0.1 0.1\n";

}  // namespace Tessaria::Convert::Testing
