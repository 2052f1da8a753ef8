/*
 * Drives the export sheet and its model through whole exports, from typing a code to the file on
 * disk, and checks texts, visibility and what is kept or forgotten. The code check, the ZIP build
 * and usually the save panel are lambdas that record their input in the fixture and answer from
 * its fields. Exports still pass through a task runner and the Qt executor, so each test starts
 * one, waits until the model is no longer busy, and only then looks at the results.
 */
#include "library/views/device_export_sheet.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <thread>

#include "library/views/sheet_test_support.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/cancellation.hpp"
#include "platform/http.hpp"
#include "platform/ui/file_chooser.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
namespace dx = DeviceModelExport;
using TestingSupport::waitFor;

// Holds the answers the services give and the record of what they were asked. The lambdas capture
// the fixture and read its fields at each call, so a test can change the user, failure or
// destination between two exports of one open sheet. `resolved_` and `owners_` are filled from the
// background task: set the answers before starting an export and read the records only after the
// wait.
class DeviceExportSheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestingSupport::SheetApplication::ensure(); }
  // The palette belongs to the whole application and some tests leave it dark, so each test starts
  // again from the light one.
  void SetUp() override { QApplication::setPalette(UI::uiPalette(false)); }

  // A finished export of one file in its own work folder.
  dx::ExportedZip finishedZip(std::int64_t javaOnly) {
    // The counter gives every export its own folder, the first being "work-1", so one document's
    // cleanup cannot remove another's file.
    const fs::path work = scratch_.path() / ("work-" + std::to_string(++exports_));
    fs::create_directories(work);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // document is made.
    std::ofstream(work / "Tessaria.zip") << "zip bytes";
    return dx::ExportedZip(work, javaOnly, 0);
  }

  DeviceExportModel::Services services(std::string code = "en") {
    DeviceExportModel::Services s;
    s.currentUser = [this] { return user_; };
    s.resolveOwner = [this](const std::string& pasted, std::stop_token) {
      resolved_.push_back(pasted);
      if (resolveFailure_) std::rethrow_exception(resolveFailure_);
      return std::string("owner-1");
    };
    s.makeZip = [this](const std::string& owner) {
      owners_.push_back(owner);
      return finishedZip(javaOnly_);
    };
    s.chooseSaveFile = [this](const std::string& name, auto done) {
      suggested_ = name;
      // Answers within the call, unlike a real panel. finishSave() has therefore run before the
      // model's continuation returns, and a test that sees the model idle also sees the final
      // outcome.
      done(destination_);
    };
    s.uiThread = TestingSupport::qtExecutor();
    s.runner = TestingSupport::SheetApplication::runner;
    s.languageCode = std::move(code);
    return s;
  }

  TestingSupport::ScratchFolder scratch_{"device-export-sheet"};
  std::optional<DeviceExportModel::SignedInUser> user_;
  std::exception_ptr resolveFailure_;
  std::vector<std::string> resolved_;
  std::vector<std::string> owners_;
  std::int64_t javaOnly_ = 0;
  int exports_ = 0;
  std::string suggested_;
  std::optional<fs::path> destination_;
};

// Follows the whole path without an account: blank code, usable code, owner lookup, ZIP, save and
// closing. Two Java-only models make the outcome the limited line with the number 2.
TEST_F(DeviceExportSheetTest, ASignedOutExportNeedsACodeAndSavesTheZip) {
  javaOnly_ = 2;
  destination_ = scratch_.path() / "Saved.zip";
  DeviceExportSheet sheet(std::nullopt, services());
  sheet.show();
  ASSERT_NE(sheet.codeField(), nullptr);
  EXPECT_EQ(sheet.codeField()->echoMode(), QLineEdit::Password);
  // Blanks alone must not enable Save.
  sheet.codeField()->setText("  \n ");
  EXPECT_FALSE(sheet.saveButton()->isEnabled());
  sheet.codeField()->setText(" the-code ");
  ASSERT_TRUE(sheet.saveButton()->isEnabled());
  sheet.saveButton()->click();
  ASSERT_TRUE(waitFor([&] { return !sheet.model().isBusy(); }));
  // The blanks around the code are still there: they matter only to the check that enables Save,
  // and the lookup receives the text as typed.
  EXPECT_EQ(resolved_, std::vector<std::string>{" the-code "});
  EXPECT_EQ(owners_, std::vector<std::string>{"owner-1"});
  EXPECT_EQ(suggested_, "Tessaria.zip");
  EXPECT_EQ(sheet.messageLabel()->text(), "ZIP saved. Bedrock formats were limited for 2 model(s).");
  // The sheet says where the ZIP went and shows its folder on request.
  ASSERT_TRUE(sheet.savedRow()->isVisible());
  EXPECT_EQ(sheet.savedRow()->line()->text().toStdString(), "Saved to " + destination_->string());
  EXPECT_EQ(sheet.savedRow()->file(), destination_);
  EXPECT_TRUE(sheet.savedRow()->showInFolderButton()->isVisible());
  std::ifstream saved(*destination_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "zip bytes");
  // The work folder goes with the saved document.
  EXPECT_FALSE(fs::exists(scratch_.path() / "work-1"));
  TestingSupport::writeSnapshot(sheet, "device-export-saved-light-en.png");

  // Closing the sheet forgets the code.
  sheet.hide();
  EXPECT_TRUE(sheet.model().code().empty());
  EXPECT_TRUE(sheet.codeField()->text().isEmpty());
}

// A live switch of language and scheme words and colours the open sheet anew: its texts, the
// saved ZIP's line and the outcome; the code typed stays.
TEST_F(DeviceExportSheetTest, ASwitchOfLanguageAndSchemeRewordsTheOpenSheetAndKeepsTheCode) {
  // A finished save comes first, so that the outcome and the saved row have texts to be worded
  // again.
  destination_ = scratch_.path() / "Saved.zip";
  DeviceExportSheet sheet(std::nullopt, services("en"));
  sheet.show();
  sheet.codeField()->setText("the-code");
  sheet.saveButton()->click();
  ASSERT_TRUE(waitFor([&] { return !sheet.model().isBusy(); }));
  ASSERT_EQ(sheet.messageLabel()->text(), "ZIP saved.");
  // Searches all labels of the sheet, because the title and contents labels have no accessor.
  const auto shows = [&](const QString& text) {
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
      if (label->text() == text) return true;
    }
    return false;
  };
  const struct {
    const char* code;
    bool dark;
    QString title, save, saved;
  } cases[] = {
      {"de", true, QString::fromUtf8("Ger\u00e4temodelle exportieren"), "ZIP speichern", "ZIP gespeichert."},
      {"en", false, "Export device models", "Save ZIP", "ZIP saved."},
  };
  // The sheet starts in English and light, goes to German and dark and then back, so each step
  // changes both language and scheme, and the second shows that nothing sticks from the first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TestingSupport::switchLanguageAndScheme(sheet, c.code, c.dark);
    EXPECT_EQ(sheet.windowTitle(), c.title);
    EXPECT_TRUE(shows(c.title));
    EXPECT_TRUE(shows(UI::localized("deviceExport.contents", c.code)));
    EXPECT_EQ(sheet.saveButton()->text(), c.save);
    EXPECT_TRUE(sheet.saveButton()->styleSheet().contains(UI::uiColors(c.dark).accent.name()));
    EXPECT_EQ(sheet.codeField()->placeholderText(), UI::localized("deviceExport.codePlaceholder", c.code));
    EXPECT_EQ(sheet.messageLabel()->text(), c.saved);
    EXPECT_EQ(sheet.savedRow()->line()->text().toStdString(),
              localizedString("saved.export.savedTo", {destination_->string()}, c.code));
    EXPECT_EQ(sheet.savedRow()->showInFolderButton()->text(), UI::localized("saved.export.showInFolder", c.code));
    // The code and the saved file are state rather than wording and must come through both
    // switches unchanged.
    EXPECT_EQ(sheet.codeField()->text(), "the-code");
    EXPECT_EQ(sheet.savedRow()->file(), destination_);
    TestingSupport::writeSnapshot(sheet, std::string("device-export-switched-") + (c.dark ? "dark-" : "light-") +
                                             c.code + ".png");
  }
}

// Throws each failure from the code lookup and checks the line the model ends with, without a
// sheet. A refused connection reads the same as the unavailable case, an invalid library the same
// as an unrelated error, and a cancellation leaves the line empty.
TEST_F(DeviceExportSheetTest, FailuresEndInOneLine) {
  const struct {
    std::exception_ptr failure;
    std::string message;
  } cases[] = {
      {std::make_exception_ptr(dx::Failure(dx::Failure::Case::invalidCode)),
       "The code is invalid or has expired. Check your withdrawal email."},
      {std::make_exception_ptr(dx::Failure(dx::Failure::Case::unavailable)),
       "Verification is temporarily unavailable. Please reconnect and try again."},
      {std::make_exception_ptr(HTTPError(HTTPError::Kind::cannotConnect, "")),
       "Verification is temporarily unavailable. Please reconnect and try again."},
      {std::make_exception_ptr(dx::Failure(dx::Failure::Case::noModels)),
       "There are no models for this account on this device."},
      {std::make_exception_ptr(dx::Failure(dx::Failure::Case::invalidLibrary)),
       "The device export could not finish. Please try again or contact support."},
      {std::make_exception_ptr(Error("error.file.write", {std::string("x")})),
       "The device export could not finish. Please try again or contact support."},
      {std::make_exception_ptr(CancellationError()), ""},
  };
  for (const auto& c : cases) {
    resolveFailure_ = c.failure;
    // A new model for each case, so no line can be left over from the one before.
    DeviceExportModel model(std::nullopt, services());
    model.setCode("code");
    model.startExport();
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    EXPECT_EQ(model.message(), c.message);
    EXPECT_FALSE(model.hasDocument());
  }
}

// Covers the account path: no code field, Save enabled from the start, and the session checked
// only when an export begins.
TEST_F(DeviceExportSheetTest, TheSignedInOwnerExportsWithoutACodeWhileStillSignedIn) {
  destination_ = std::nullopt;  // the save panel is cancelled
  DeviceExportSheet sheet(std::string("owner-1"), services());
  sheet.show();
  EXPECT_EQ(sheet.codeField(), nullptr);
  EXPECT_TRUE(sheet.saveButton()->isEnabled());

  // Nobody signed in, another account, and a guest with the right id: all three are turned away
  // before the runner is used, which is why `owners_` is still empty after the loop, and none
  // leaves a message.
  for (const auto& who : {std::optional<DeviceExportModel::SignedInUser>{},
                          std::optional<DeviceExportModel::SignedInUser>{{"owner-2", false}},
                          std::optional<DeviceExportModel::SignedInUser>{{"owner-1", true}}}) {
    user_ = who;
    sheet.saveButton()->click();
    ASSERT_TRUE(waitFor([&] { return !sheet.model().isBusy(); }));
    EXPECT_TRUE(sheet.model().message().empty());
  }
  EXPECT_TRUE(owners_.empty());

  user_ = DeviceExportModel::SignedInUser{"owner-1", false};
  sheet.saveButton()->click();
  ASSERT_TRUE(waitFor([&] { return !sheet.model().isBusy(); }));
  EXPECT_EQ(owners_, std::vector<std::string>{"owner-1"});
  // With an owner id the code lookup is skipped altogether.
  EXPECT_TRUE(resolved_.empty());
  // The panel answered with no destination, so the finished ZIP was dropped and nothing is
  // reported.
  EXPECT_FALSE(sheet.model().hasDocument());
  EXPECT_TRUE(sheet.model().message().empty());
}

// The ZIP's save dialog opens where the last chooser of the run was left, not in the home
// folder, and the next one opens where the ZIP went.
TEST_F(DeviceExportSheetTest, TheSaveDialogOpensWhereTheLastChooserWasLeft) {
  const fs::path earlier = scratch_.path() / "earlier";
  const fs::path kept = scratch_.path() / "kept";
  fs::create_directories(earlier);
  fs::create_directories(kept);
  UI::rememberChooserFolder(earlier);
  user_ = DeviceExportModel::SignedInUser{"owner-1", false};
  DeviceExportModel::Services desktop = services();
  // Without a chooser the sheet installs its own, which opens the desktop dialog this test is
  // about.
  desktop.chooseSaveFile = {};
  DeviceExportSheet sheet(std::string("owner-1"), std::move(desktop));
  sheet.show();
  sheet.saveButton()->click();
  QFileDialog* dialog = nullptr;
  // The dialog appears only after the export has finished. It is a child of the sheet, so it can
  // be polled for among the sheet's children.
  ASSERT_TRUE(waitFor([&] {
    for (QFileDialog* shown : sheet.findChildren<QFileDialog*>()) {
      if (shown->isVisible()) dialog = shown;
    }
    return dialog != nullptr;
  }));
  EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), earlier);
  dialog->selectFile(QString::fromStdString((kept / "Tessaria.zip").string()));
  // QFileDialog narrows accept() to protected, while it is public in QDialog; the call is virtual,
  // so the file dialog's own version still runs.
  static_cast<QDialog*>(dialog)->accept();
  // Waits for the saved row and not for the busy state, which ended before the dialog was shown.
  ASSERT_TRUE(waitFor([&] { return sheet.savedRow()->isVisible(); }));
  EXPECT_TRUE(fs::exists(kept / "Tessaria.zip"));
  EXPECT_EQ(UI::nextChooserFolder(), kept);
}

// Takes pictures of the code, failure and saved states in each of the four pairings of scheme and
// language, with three exports on one sheet per pairing.
TEST_F(DeviceExportSheetTest, Snapshots) {
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      const std::string suffix = std::string(dark ? "dark" : "light") + "-" + code + ".png";
      DeviceExportSheet sheet(std::nullopt, services(code));
      sheet.show();
      sheet.codeField()->setText("secret");
      TestingSupport::writeSnapshot(sheet, "device-export-code-" + suffix);
      resolveFailure_ = std::make_exception_ptr(dx::Failure(dx::Failure::Case::invalidCode));
      sheet.saveButton()->click();
      ASSERT_TRUE(waitFor([&] { return !sheet.model().isBusy(); }));
      TestingSupport::writeSnapshot(sheet, "device-export-invalid-" + suffix);
      // Lets the next export succeed. The code is not typed again, because a failed export leaves
      // it in the field and the model.
      resolveFailure_ = nullptr;
      EXPECT_FALSE(sheet.savedRow()->isVisible());
      destination_ = scratch_.path() / ("Saved-" + code + ".zip");
      sheet.saveButton()->click();
      ASSERT_TRUE(waitFor([&] { return !sheet.model().isBusy(); }));
      ASSERT_TRUE(sheet.savedRow()->isVisible());
      EXPECT_EQ(sheet.savedRow()->line()->text().toStdString(),
                localizedString("saved.export.savedTo", {destination_->string()}, code));
      TestingSupport::writeSnapshot(sheet, "device-export-saved-" + suffix);
      // A new export forgets the line until it has saved again.
      destination_ = std::nullopt;
      sheet.saveButton()->click();
      ASSERT_TRUE(waitFor([&] { return !sheet.model().isBusy(); }));
      // The row is gone although the second export did save: starting the third cleared the saved
      // file, and its cancelled panel set no new one.
      EXPECT_FALSE(sheet.savedRow()->isVisible());
    }
  }
}

}  // namespace
}  // namespace Tessaria
