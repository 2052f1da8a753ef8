// The published-model editor on Qt's offscreen platform over a fake save: texts, tags added and
// removed, a cover captured from the stored mesh with its screening tick, a save refused for
// review, the boost panel, deletion, and snapshots wide and narrow, light and dark, English and
// German.
#include "marketplace/views/published_model_editor_view.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "catalog/block_catalog.hpp"
#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/views/upload_screen_parts.hpp"
#include "platform/image.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using ClientError = MarketplaceHTTPClient::ClientError;
using Changes = PublishedModelEditorModel::Changes;

// Ties the QApplication's end to googletest's global teardown, after the tests have run and before
// static objects are destroyed.
class EditorApplication : public ::testing::Environment {
 public:
  void TearDown() override {
    delete application;
    application = nullptr;
  }
  // Set by SetUpTestSuite() when it creates the application; it stays null if another suite had
  // already made one, and deleting null does nothing.
  static inline QApplication* application = nullptr;
};

using TestingSupport::waitFor;

// Encodes a 64 by 64 opaque image in a single colour. The red value is what tells covers apart:
// 200 for the online one, 30 for the capture fallback and 40 for the snapshot test.
std::string png(std::uint8_t red) {
  Image image = Image::transparent(64, 64);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = red;
    image.pixels[i + 1] = 120;
    image.pixels[i + 2] = 160;
    image.pixels[i + 3] = 255;
  }
  return encodePNG(image);
}

// Eight corners of a unit cube but only three of its faces: z = 0, z = 1 and y = 1, each as two
// triangles, 18 indices in all. The normals all point along z, which is enough for a mesh to
// capture.
MeshData cubeMesh() {
  MeshData mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  mesh.normals.assign(8, {0, 0, 1});
  mesh.submeshes = {{MaterialKey::parse("minecraft:stone"), {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 3, 2, 6, 3, 6, 7}}};
  return mesh;
}

// Runs the real view and editor model over faked services. Save and delete requests are stored
// with their callbacks, so a test decides when and how each one ends by calling saveDone or
// removeDone.
class PublishedModelEditorViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A process can hold only one QApplication, so one made by another suite is reused as it is.
    if (QApplication::instance() != nullptr) return;
    EditorApplication::application = TestingSupport::makeOffscreenApplication("tessaria_marketplace_upload_screens_tests");
    QApplication::setPalette(UI::uiPalette(false));
    ::testing::AddGlobalTestEnvironment(new EditorApplication);
  }
  // The starting point for the tests: two tags, so the next one added gets index 2, and a boost
  // with five hours left, which makes the status line begin with Active until.
  MarketplaceModel published() {
    MarketplaceModel model;
    model.id = "m1";
    model.title = "Castle";
    model.description = "Old walls by the river.";
    model.tags = {"bridge", "castle"};
    model.moderationStatus = MarketplaceModerationStatus::listed;
    model.permissions.canEdit = true;
    model.boostedUntil = SessionClock::now() + std::chrono::hours(5);
    return model;
  }
  // The admin argument turns the boost panel on. The model keeps working with lockDetected itself,
  // since a refused save sets it; the fixture member outlives the model, which is local to a test.
  std::unique_ptr<PublishedModelEditorModel> editor(MarketplaceModel model, bool admin, std::string code = "en") {
    PublishedModelEditorModel::Services s;
    // Records the request without answering it. A second save replaces saveDone, so a test must
    // answer the first before starting another.
    s.save = [this](Changes changes, auto done) {
      saved.push_back(std::move(changes));
      saveDone = std::move(done);
    };
    s.remove = [this](std::function<void(bool)> done) { removeDone = std::move(done); };
    // Of these only tower matches the typed letters to, which is why the first test expects a
    // single suggestion.
    s.knownTags = [] { return std::vector<std::string>{"castle", "cave", "tower"}; };
    s.languageCode = [code] { return code; };
    s.now = [] { return SessionClock::now(); };
    s.dismiss = [this] { ++dismissed; };
    return std::make_unique<PublishedModelEditorModel>(std::move(model), lockDetected,
                                                       PublishedModelEditorModel::Options{true, admin, true}, s);
  }
  // Leaves the close service unset, so in these tests the close button would take the Cancel path.
  // The catalog pointer refers to the fixture, which outlives the view.
  PublishedModelEditorView::Services viewServices(std::string code = "en") {
    PublishedModelEditorView::Services s;
    s.languageCode = code;
    s.picker.catalog = &catalog;
    s.picker.runner = &TestingSupport::testTaskRunner();
    // Renders the cover for real where that works and falls back to a plain image when rendering
    // throws, so the capture steps do not depend on a working renderer.
    s.picker.capture = [](const RenderScene& scene) -> std::optional<std::string> {
      try {
        return UploadCoverPicker::renderCover(TestingSupport::testTaskRunner(), scene);
      } catch (const std::exception&) {
        return png(30);
      }
    };
    s.snapshotMesh = cubeMesh();
    s.onlineCover = [](const MarketplaceModel&) { return std::optional<std::string>(png(200)); };
    return s;
  }
  // Events are processed twice because handling layout events can post further ones. The widget is
  // grabbed in any case, but an image is written only when snapshotFile() returns a path.
  static void snapshot(QWidget& widget, const std::string& name) {
    QApplication::processEvents();
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    if (const auto file = TestingSupport::snapshotFile(name)) image.save(QString::fromStdString(file->string()));
  }

  const BlockCatalog catalog{TestingSupport::testCatalog()};
  bool lockDetected = false;
  std::vector<Changes> saved;
  PublishedModelEditorModel::Completion<MarketplaceModel> saveDone;
  std::function<void(bool)> removeDone;
  int dismissed = 0;
};

// Walks through one member's edit from the first keystroke to a refused save and a second,
// successful one. Each step relies on the state left by the step before.
TEST_F(PublishedModelEditorViewTest, EditsTextsTagsAndCoverAndSavesThem) {
  auto model = editor(published(), false);
  PublishedModelEditorView view(*model, viewServices());
  view.resize(1100, 900);
  view.show();
  QApplication::processEvents();
  EXPECT_TRUE(view.usesColumns());
  EXPECT_FALSE(view.saveButton()->isEnabled());
  EXPECT_TRUE(view.boostButtons().empty()) << "members see no boost panel";

  // Selecting everything first makes the three blanks replace Castle. The next input is appended
  // to them, so the field holds blanks followed by River Castle, and the saved title below shows
  // that they were trimmed.
  view.titleField()->selectAll();
  QTest::keyClicks(view.titleField(), "   ");
  EXPECT_FALSE(view.saveButton()->isEnabled()) << "a blank title is refused";
  QTest::keyClicks(view.titleField(), "River Castle");

  // A wrong tag added by mistake is removed again; a suggestion is taken.
  QTest::keyClicks(view.tagField(), "wrong");
  ASSERT_FALSE(view.useTagButton()->isHidden());
  EXPECT_EQ(view.useTagButton()->text().toStdString(), "Use \"wrong\"");
  view.useTagButton()->click();
  // The two published tags come first and the typed one last, so index 2 is the tag to remove.
  ASSERT_EQ(view.selectedRow()->buttons().size(), 3U);
  view.selectedRow()->buttons()[2]->click();
  EXPECT_EQ(model->selectedTags(), (TagSelection{"bridge", "castle"}));
  QTest::keyClicks(view.tagField(), "to");
  ASSERT_EQ(view.suggestionRow()->buttons().size(), 1U);
  // Taking the suggestion gives bridge, castle, tower; removing index 0 leaves castle and tower,
  // the list checked after saving.
  view.suggestionRow()->buttons()[0]->click();
  view.selectedRow()->buttons()[0]->click();  // "bridge" goes

  view.captureButton()->click();
  // The picker's capture button may become enabled some time after the picker opens, so the test
  // waits for both.
  ASSERT_TRUE(waitFor([&] { return view.picker() != nullptr && view.picker()->captureButton()->isEnabled(); }));
  const std::string before = view.cover()->cacheKey();
  view.picker()->captureButton()->click();
  // The picker pointer becomes null once the view has let go of the picker, which marks the end of
  // the capture.
  ASSERT_TRUE(waitFor([&] { return view.picker() == nullptr; }));
  EXPECT_NE(view.cover()->cacheKey(), before);
  ASSERT_FALSE(view.screeningBox()->isHidden());
  EXPECT_FALSE(view.saveButton()->isEnabled()) << "the new cover needs its tick";
  view.screeningBox()->click();
  ASSERT_TRUE(view.saveButton()->isEnabled());
  snapshot(view, "editor-edited-light-en.png");
  view.saveButton()->click();
  ASSERT_EQ(saved.size(), 1U);
  EXPECT_EQ(saved[0].title, "River Castle");
  EXPECT_EQ(saved[0].tags, (std::vector<std::string>{"castle", "tower"}));
  EXPECT_TRUE(saved[0].cover && saved[0].screeningConfirmed);

  // Review began first: the texts and the cover lock, the tags can be saved again.
  saveDone(std::make_exception_ptr(ClientError(ClientError::Kind::modelContentLocked, {}, 409)));
  EXPECT_TRUE(lockDetected);
  EXPECT_TRUE(view.showsLockNotice());
  EXPECT_EQ(view.lockNotice()->accessibleName().toStdString(), localizedString("market.edit.lockedDuringSave", {}, "en"));
  EXPECT_EQ(view.titleField()->text(), "Castle");
  EXPECT_FALSE(view.titleField()->isEnabled());
  EXPECT_TRUE(view.screeningBox()->isHidden());
  EXPECT_FALSE(view.captureButton()->isEnabled());
  EXPECT_TRUE(view.errorLine()->isHidden());
  snapshot(view, "editor-locked-light-en.png");
  view.saveButton()->click();
  // Also proves that the second click reached the save service: had it not, the last entry would
  // still be the first request, which carries a title and a cover.
  EXPECT_FALSE(saved.back().title || saved.back().cover);
  saveDone(published());
  EXPECT_EQ(dismissed, 1);
}

// Covers the administrator's side: choosing a boost, a save that fails for an ordinary reason, and
// a deletion that is confirmed but fails.
TEST_F(PublishedModelEditorViewTest, BoostsFailuresAndDeletion) {
  auto model = editor(published(), true);
  PublishedModelEditorView view(*model, viewServices());
  view.resize(900, 1100);
  view.show();
  QApplication::processEvents();
  // A width of 900 lies under the 920 limit, so the cards are stacked.
  EXPECT_FALSE(view.usesColumns());
  ASSERT_EQ(view.boostButtons().size(), 4U);
  EXPECT_TRUE(view.boostStatus()->text().startsWith("Active until"));
  view.boostButtons()[3]->click();
  EXPECT_EQ(view.boostStatus()->text().toStdString(), "Will be boosted for 7 days after saving.");
  EXPECT_TRUE(view.boostButtons()[3]->isChecked());
  view.saveButton()->click();
  // The last option is seven days, and 7 times 24 is 168 hours.
  EXPECT_EQ(saved.back().boostDurationHours, 168);
  saveDone(std::make_exception_ptr(ClientError(ClientError::Kind::serverError, "down", 500)));
  EXPECT_EQ(view.errorLine()->text().toStdString(), localizedString("market.detail.saveError", {}, "en"));
  // Unlike the lock, a server error keeps the choice, so the administrator can save again without
  // choosing anew.
  EXPECT_EQ(view.boostStatus()->text().toStdString(), "Will be boosted for 7 days after saving.");

  view.deleteButton()->click();
  ASSERT_NE(view.alert(), nullptr);
  EXPECT_EQ(view.alert()->text().toStdString(), localizedString("market.detail.deletePrompt", {}, "en"));
  // The button is found by its label because QMessageBox orders its buttons by platform and role.
  for (QAbstractButton* button : view.alert()->buttons()) {
    if (button->text().toStdString() == localizedString("delete", {}, "en")) button->click();
  }
  ASSERT_TRUE(removeDone);
  // False reports a failed deletion: the error line appears and the sheet is not dismissed.
  removeDone(false);
  EXPECT_EQ(view.errorLine()->text().toStdString(), localizedString("market.detail.deleteError", {}, "en"));
  EXPECT_EQ(dismissed, 0);
}

// Two themes, two languages and two widths give eight images, each with typed input, a chosen
// boost and a new cover, so that the optional parts are visible.
TEST_F(PublishedModelEditorViewTest, Snapshots) {
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      // Set before the view is built, because the constructor reads palette colours for its icons
      // and for the delete button's style.
      QApplication::setPalette(UI::uiPalette(dark));
      auto model = editor(published(), true, code);
      PublishedModelEditorView view(*model, viewServices(code));
      view.show();
      model->setTagInput("ca");
      // 72 hours is the three-day option.
      model->chooseBoost(72);
      // A new cover shows its screening consent.
      model->acceptCapturedCover(png(40));
      const std::string suffix = std::string(dark ? "dark" : "light") + "-" + code + ".png";
      // The consent is never cut at its card's right edge, wide or narrow: the box takes no more
      // than its width, and its sentence wraps.
      const auto consentFits = [&] {
        // Lets the layout settle after the resize before anything is measured. The ASSERT below
        // returns from the lambda alone, so the snapshot that follows is still taken.
        QApplication::processEvents();
        QCheckBox* box = view.screeningBox();
        ASSERT_TRUE(box->isVisibleTo(&view));
        // A size hint larger than the actual width would mean that the box is being cut.
        EXPECT_LE(box->sizeHint().width(), box->width()) << code;
        for (QLabel* label : box->parentWidget()->findChildren<QLabel*>()) {
          if (label->isVisibleTo(&view)) {
            EXPECT_TRUE(label->wordWrap()) << code;
          }
        }
      };
      // 1180 and 720 lie on either side of the 920 limit, so one view is checked in both layouts
      // and also has to switch between them.
      view.resize(1180, 900);
      consentFits();
      snapshot(view, "editor-wide-" + suffix);
      view.resize(720, 1200);
      consentFits();
      snapshot(view, "editor-narrow-" + suffix);
    }
  }
  // The palette belongs to the whole application, so the light one is restored for tests that run
  // later.
  QApplication::setPalette(UI::uiPalette(false));
}

}  // namespace
}  // namespace Tessaria
