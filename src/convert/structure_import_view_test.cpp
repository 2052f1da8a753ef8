// Structure files dropped on the Convert tab on Qt's offscreen platform: a Java and a Bedrock
// structure are read, saved into a real library and open in My Models with their blocks. With
// TESSARIA_WRITE_SNAPSHOTS=<folder> the opened models are written there as PNG files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "catalog/views/block_thumbnails.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/convert_services.hpp"
#include "convert/convert_view.hpp"
#include "convert/library_binding.hpp"
#include "convert/structure_files.hpp"
#include "library/library_test_support.hpp"
#include "library/record_writer.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "localization/language_store.hpp"
#include "platform/user_defaults.hpp"
#include "support/drop_file.hpp"
#include "support/offscreen_application.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

namespace fs = std::filesystem;

// Built from the source folder set at compile time, so the test finds its files from any working
// directory.
fs::path fixture(std::string_view name) {
  return fs::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/fuzz" / name;
}

TEST(StructureImportView, DroppedStructuresBecomeModelsThatOpen) {
  // Qt needs the application object before the first widget is created. It is deleted by hand at
  // the end.
  QApplication* application = TestingSupport::makeOffscreenApplication("structure_import_view");
  TestingSupport::ScratchFolder root{"structure-import"};
  SavedModelLibrary::Options options = TestingSupport::syncOptions(root.path());
  options.uiThread = uiExecutor();
  {
    // The inner block destroys the view, the services and the library before the application goes.
    // Within it, locals die in reverse order, so the view goes before the objects it was given
    // pointers to.
    SavedModelLibrary library(std::string("user-1"), options);
    RecordWriter writer(library, {.catalog = &TestingSupport::testCatalog()});
    TestingSupport::MarkRenderer renderer;
    ModelExportService::ConversionServices conversions{TestingSupport::testTaskRunner()};
    // The last argument gives the import the real structure reader, so the dropped bytes are
    // actually parsed.
    SavedModelLibraryBinding binding(writer, renderer, conversions, &transferStructureReader());
    std::vector<std::string> opened;
    const BlockCatalog catalog{TestingSupport::testCatalog()};
    UI::BlockThumbnailCache thumbnails(catalog, TestingSupport::testTaskRunner());
    UserDefaults defaults(root.path() / "defaults.json");
    const AppLanguageStore language(defaults);
    // The detail callback only records the id, which tells the test that an import has finished.
    // Both choosers return no file, so no dialog can block the run.
    ConvertView view({
        .library = &binding,
        .gridCache = &conversions.gridCache,
        .conversions = &conversions,
        .uiThread = uiExecutor(),
        .isConvertTabSelected = [] { return true; },
        .openMyModelsDetail = [&](const std::string& id) { opened.push_back(id); },
        .resetConvertFlow = [] {},
        .languageCode = "en",
        .catalog = &catalog,
        .thumbnails = &thumbnails,
        .languageStore = &language,
        .savedLanguageCode = [] { return std::string("en"); },
        .temporaryBase = root.path() / "temporary",
        .chooseFile = [](QWidget*) { return std::optional<fs::path>(); },
        .chooseFolder = [](QWidget*) { return std::optional<fs::path>(); },
    });
    view.resize(1000, 800);
    view.show();

    const struct {
      const char* file;
      std::size_t blocks;
    } cases[] = {
        {"structure_java/small_house.nbt", 6},         // five solid cells and the chest
        {"structure_bedrock/small.mcstructure", 7},  // stone, planks and a water cell
    };
    for (const auto& entry : cases) {
      // The list keeps the ids of earlier imports, so the wait has to look for growth. A test for
      // a non-empty list would pass at once for the second file.
      const std::size_t before = opened.size();
      TestingSupport::dropFile(view, fixture(entry.file));
      // The wait keeps the event loop running, which lets the import's callbacks arrive. It gives
      // up after 30 seconds.
      ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() > before; }, 30000)) << entry.file;
      const auto id = RecordID::parse(opened.back());
      ASSERT_TRUE(id);
      const SavedModelRecord* record = library.record(*id);
      ASSERT_NE(record, nullptr) << entry.file;
      // This checks the count stored in the record. The check on the grid further down repeats it
      // with the blocks that were loaded back.
      EXPECT_EQ(record->totalBlocks, static_cast<std::int64_t>(entry.blocks)) << entry.file;

      MyModelsServices services;
      services.detail.library = &library;
      services.detail.conversions = &conversions;
      services.detail.catalog = &catalog;
      services.detail.uiThread = uiExecutor();
      services.detail.languageCode = "en";
      // Created anew for each file and destroyed at the end of the pass, so no detail page is left
      // over from the previous model.
      MyModelsView models(std::move(services));
      models.resize(900, 700);
      models.show();
      models.openModel(*record);
      ASSERT_NE(models.detail(), nullptr);
      SavedModelDetailModel& detail = models.detail()->model();
      // Waiting for an error as well as for the grid makes a failed load end the wait at once. The
      // next check then reports it.
      ASSERT_TRUE(QTest::qWaitFor([&] { return detail.grid() != nullptr || detail.loadError(); },
                                  30000));
      ASSERT_FALSE(detail.loadError()) << entry.file;
      EXPECT_EQ(detail.grid()->blocks.size(), entry.blocks) << entry.file;
      // The name comes from the file's stem, so small_house.nbt gives
      // "structure-import-small_house.png".
      if (const auto png = TestingSupport::snapshotFile(
              "structure-import-" + fs::path(entry.file).stem().string() + ".png")) {
        // Gives the event loop half a second to draw the model before the picture is taken.
        QTest::qWait(500);
        models.grab().save(QString::fromStdString(png->string()));
      }
    }
  }
  // Comes after the inner block because widgets must not outlive the application object.
  delete application;
}

}  // namespace
}  // namespace Tessaria
