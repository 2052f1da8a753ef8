// The road's library interface over the saved-model library: a finished configuration is
// converted and saved as a record the road names by its id and title, and a file the library does
// not import fails with the library's own error.
#include "convert/library_binding.hpp"

#include <gtest/gtest.h>

#include "conversion/conversion_services.hpp"
#include "convert/convert_test_support.hpp"
#include "library/library_test_support.hpp"
#include "library/record_writer.hpp"
#include "library/saved_model_library.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

TEST(LibraryBinding, SavesAConversionAndReportsTheLibrarysErrors) {
  TestingSupport::ScratchFolder root{"convert-library"};
  TestingSupport::PostQueue ui;
  SavedModelLibrary::Options options = TestingSupport::syncOptions(root.path());
  // Outcomes arrive through this queue, so nothing reaches the callbacks below until `runUntil`
  // pumps it.
  options.uiThread = ui.post();
  SavedModelLibrary library(std::string("user-1"), options);
  RecordWriter writer(library, {.catalog = &TestingSupport::testCatalog()});
  TestingSupport::MarkRenderer renderer;
  ModelExportService::ConversionServices services{TestingSupport::testTaskRunner()};
  // The null structure reader is allowed here: the first save is a model conversion, and the
  // second file is expected to fail.
  SavedModelLibraryBinding binding(writer, renderer, services, nullptr);

  ConversionConfig config;
  // The material file is written before the model beside it, so both are on disk when the
  // conversion starts.
  root.write("quad.mtl", Testing::quadMTL);
  config.input = {InputSource::Kind::obj, root.write("quad.obj", Testing::quadOBJ)};
  config.options.baseBlockID = "minecraft:stone";
  config.options.paletteBlockIDs = {"minecraft:stone"};
  config.displayFilename = "Lamp";
  config.targetMaxEdgeBlocks = 8;
  std::optional<LibraryOutcome<SavedModelSummary>> saved;
  binding.saveConversion(config, {}, [&](auto outcome) { saved = std::move(outcome); });
  // The optional tells "not called back yet" from "called back with an error"; the variant alone
  // could not.
  ASSERT_TRUE(ui.runUntil([&] { return saved.has_value(); }));
  const auto* summary = std::get_if<SavedModelSummary>(&*saved);
  // The streamed message is evaluated only when the assertion fails. The variant then holds the
  // exception, so `std::get` finds what it asks for.
  ASSERT_NE(summary, nullptr) << TestingSupport::errorKey(std::get<std::exception_ptr>(*saved));
  // Parsing the reported id and looking it up shows that the summary's text form leads back to the
  // stored record.
  const SavedModelRecord* record = library.record(*RecordID::parse(summary->id));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(summary->title, record->title);

  std::optional<LibraryOutcome<StructureImport>> imported;
  // A one-byte text file travels the error branch of `saveArchive`: the library's exception must
  // arrive as the outcome, with its key unchanged.
  binding.saveArchive(root.write("notes.txt", "x"),
                      [&](auto outcome) { imported = std::move(outcome); });
  ASSERT_TRUE(ui.runUntil([&] { return imported.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(*imported));
  EXPECT_EQ(TestingSupport::errorKey(std::get<std::exception_ptr>(*imported)),
            "worldError.nbt.invalid");
}

}  // namespace
}  // namespace Tessaria
