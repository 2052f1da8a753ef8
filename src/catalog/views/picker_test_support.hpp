// The fixture of the pickers' widget tests: Qt's offscreen platform (set here for the test
// process), the shipped catalog, a language store of its own, and grabs written to
// TESSARIA_WRITE_SNAPSHOTS=<folder> when it is set.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/block_catalog.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "catalog/views/picker_option_list.hpp"
#include "localization/language_store.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/user_defaults.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/offscreen_application.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria::TestingSupport {

using namespace UI;

class PickerWidgetTest : public ::testing::Test {
 protected:
  // One application for every suite of the process, deleted before Qt's own statics go at exit.
  class Application : public ::testing::Environment {
   public:
    void TearDown() override {
      delete application_;
      application_ = nullptr;
    }
  };

  static void SetUpTestSuite() {
    if (application_ != nullptr) return;
    application_ = TestingSupport::makeOffscreenApplication("tessaria_catalog_views_tests");
    QApplication::setPalette(uiPalette(false));
    ::testing::AddGlobalTestEnvironment(new Application);
  }

  // Shows the widget, lets the pictures land, and grabs it (written out on request).
  QImage grab(QWidget& widget, const std::string& snapshotName) {
    widget.show();
    QApplication::processEvents();
    thumbnails_.waitUntilIdle();
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    if (const auto file = snapshotFile(snapshotName)) image.save(QString::fromStdString(file->string()));
    return image;
  }

  static void type(BlockSearchField* field, const QString& text) {
    field->lineEdit()->setText(text);
    QApplication::processEvents();
  }

  static bool contains(const std::vector<BlockOption>& options, std::string_view id) {
    return std::any_of(options.begin(), options.end(),
                       [&](const BlockOption& option) { return option.id == id; });
  }

  BlockPickerContext context() { return {catalog_, thumbnails_, language_}; }

  static inline QApplication* application_ = nullptr;
  TestingSupport::ScratchFolder folder_{"tessaria-pickers"};
  UserDefaults defaults_{folder_.path() / "defaults.json"};
  AppLanguageStore language_{defaults_};
  const BlockCatalog& catalog_ = TestingSupport::testCatalog();
  BlockThumbnailCache thumbnails_{catalog_, testTaskRunner()};
};

}  // namespace Tessaria::TestingSupport
