// The Convert road's library interface bound to the saved-model library: saves and structure
// imports go to the library's record writer with the window's cover renderer, conversion services and structure
// reader, and their records come back as the road names them.
#pragma once

#include "convert/convert_library.hpp"

namespace Tessaria {
class RecordWriter;
class StructureFileReader;
namespace ModelExportService {
class PreviewImageRenderer;
struct ConversionServices;
}  // namespace ModelExportService
}  // namespace Tessaria

namespace Tessaria::Convert {

class SavedModelLibraryBinding : public ConvertLibrary {
 public:
  // All must outlive the binding; `structures` may be null (structure files then fail).
  SavedModelLibraryBinding(RecordWriter& writer,
                           ModelExportService::PreviewImageRenderer& renderer,
                           ModelExportService::ConversionServices& services,
                           StructureFileReader* structures);

  void saveConversion(const ConversionConfig& config, std::stop_token stop,
                      std::function<void(LibraryOutcome<SavedModelSummary>)> done) override;
  void saveArchive(const std::filesystem::path& file,
                   std::function<void(LibraryOutcome<StructureImport>)> done) override;

 private:
  RecordWriter& writer_;
  ModelExportService::PreviewImageRenderer& renderer_;
  ModelExportService::ConversionServices& services_;
  StructureFileReader* structures_;
};

}  // namespace Tessaria::Convert
