#include "convert/library_binding.hpp"

#include "conversion/conversion_services.hpp"
#include "library/saved_model_library.hpp"

namespace tessaria::convert {

namespace {

SavedModelSummary summaryOf(const SavedModelRecord& record) {
  return {record.id.text(), record.title};
}

}  // namespace

SavedModelLibraryBinding::SavedModelLibraryBinding(
    SavedModelLibrary& library, ModelExportService::PreviewImageRenderer& renderer,
    ModelExportService::ConversionServices& services, StructureFileReader* structures)
    : library_(library), renderer_(renderer), services_(services), structures_(structures) {}

void SavedModelLibraryBinding::saveConversion(
    const ConversionConfig& config, std::stop_token stop,
    std::function<void(LibraryOutcome<SavedModelSummary>)> done) {
  library_.saveConversion(config, renderer_, services_, std::move(stop),
                          [done = std::move(done)](SavedModelLibrary::RecordOutcome outcome) {
                            if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
                              done(*error);
                            } else {
                              done(summaryOf(std::get<SavedModelRecord>(outcome)));
                            }
                          });
}

void SavedModelLibraryBinding::saveArchive(
    const std::filesystem::path& file, std::function<void(LibraryOutcome<StructureImport>)> done) {
  library_.saveArchive(
      file, renderer_, services_, structures_, {},
      [done = std::move(done)](
          std::variant<SavedModelLibrary::ArchiveImport, std::exception_ptr> outcome) {
        if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
          done(*error);
          return;
        }
        auto& imported = std::get<SavedModelLibrary::ArchiveImport>(outcome);
        done(StructureImport{summaryOf(imported.record), std::move(imported.changes)});
      });
}

}  // namespace tessaria::convert
