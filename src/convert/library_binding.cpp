/*
 * Forwards the road's two save calls to the record writer, adding the renderer, services and
 * structure reader it was given, and wraps the caller's callback so that the outcome comes back in
 * the road's own types. Both wrappers test for the exception first and pass it on unchanged;
 * otherwise the record is reduced to its id text and title.
 */
#include "convert/library_binding.hpp"

#include "conversion/conversion_services.hpp"
#include "library/record_writer.hpp"

namespace Tessaria::Convert {

namespace {

SavedModelSummary summaryOf(const SavedModelRecord& record) {
  return {record.id.text(), record.title};
}

}  // namespace

SavedModelLibraryBinding::SavedModelLibraryBinding(
    RecordWriter& writer, ModelExportService::PreviewImageRenderer& renderer,
    ModelExportService::ConversionServices& services, StructureFileReader* structures)
    : writer_(writer), renderer_(renderer), services_(services), structures_(structures) {}

void SavedModelLibraryBinding::saveConversion(
    const ConversionConfig& config, std::stop_token stop,
    std::function<void(LibraryOutcome<SavedModelSummary>)> done) {
  // `done` moves into the lambda, so it lives as long as the writer keeps the lambda, even past
  // the return of this function.
  writer_.saveConversion(config, renderer_, services_, std::move(stop),
                         [done = std::move(done)](RecordWriter::RecordOutcome outcome) {
                           if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
                             done(*error);
                           } else {
                             done(summaryOf(std::get<SavedModelRecord>(outcome)));
                           }
                         });
}

void SavedModelLibraryBinding::saveArchive(
    const std::filesystem::path& file, std::function<void(LibraryOutcome<StructureImport>)> done) {
  writer_.saveArchive(
      file, renderer_, services_, structures_, {},
      [done = std::move(done)](
          std::variant<RecordWriter::ArchiveImport, std::exception_ptr> outcome) {
        if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
          done(*error);
          return;
        }
        auto& imported = std::get<RecordWriter::ArchiveImport>(outcome);
        // Summary and changes come from separate members, so moving the changes out leaves the
        // record intact for `summaryOf`.
        done(StructureImport{summaryOf(imported.record), std::move(imported.changes)});
      });
}

}  // namespace Tessaria::Convert
