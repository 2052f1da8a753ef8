// The upload screen on Qt's offscreen platform over a fake library and store: the gate, the
// empty library, the form with its chooser, texts, tags (suggested, added and removed), a cover
// captured from the 3D preview, the consent, publishing with progress, a resumed submission's
// card, the review notice and the failure alert; and snapshots of the screen, wide and narrow,
// light and dark, in English and German.
#include "marketplace/views/upload_screen_view.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <thread>
#include <tuple>

#include "catalog/block_catalog.hpp"
#include "conversion/conversion_services.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "marketplace/views/upload_screen_parts.hpp"
#include "platform/image.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/card_page_sweep.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

// Owns the QApplication for the whole test program. Googletest takes over the instance registered
// in SetUpTestSuite and calls TearDown once the tests are through, so the application outlives the
// widgets the tests keep on their stacks.
class Application : public ::testing::Environment {
 public:
  void TearDown() override {
    delete application;
    application = nullptr;
  }
  // Static because SetUpTestSuite fills it before an instance of this class exists. It stays null
  // when an application was already there, and TearDown's delete then does nothing.
  static inline QApplication* application = nullptr;
};

using TestingSupport::waitFor;

// Encodes one opaque flat colour as PNG. The grey value sets the first channel and half of it the
// second, so 120 gives pixels of 120, 60, 90 and 255. Different grey values give different bytes,
// which lets a test tell one cover from another.
std::string pngOf(int width, int height, std::uint8_t grey) {
  Image image = Image::transparent(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = grey;
    image.pixels[i + 1] = static_cast<std::uint8_t>(grey / 2);
    image.pixels[i + 2] = 90;
    image.pixels[i + 3] = 255;
  }
  return encodePNG(image);
}

// Stands in for the library, the account and the store. Tests change the members below, and the
// model reads them through callbacks that capture the fixture. Models and views must therefore go
// before the fixture does, which holds as long as they are locals of a test body.
class UploadScreenViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt allows one application object per process, so an existing one is kept and neither the
    // palette nor the environment is set up again.
    if (QApplication::instance() != nullptr) return;
    Application::application = TestingSupport::makeOffscreenApplication("tessaria_marketplace_upload_screens_tests");
    QApplication::setPalette(UI::uiPalette(false));
    ::testing::AddGlobalTestEnvironment(new Application);
  }

  SavedModelRecord record(const char* title, SavedModelSource source, int age,
                          std::optional<std::string> remote = std::nullopt) {
    SavedModelRecord r;
    r.id = RecordID::random();
    r.title = title;
    r.source = source;
    // A smaller age means a newer record: age 1 gives second 999, age 3 gives 997.
    r.createdAt = DateSeconds(std::chrono::seconds(1000 - age));
    // A remote ID marks the record as already uploaded. The tests use it to get a locked entry in
    // the chooser.
    r.remoteModelID = std::move(remote);
    r.totalBlocks = 1234;
    r.totalCommands = 56;
    return r;
  }
  // Rebuilds both lists the model reads. The services return these members by reference, so a
  // model that already exists sees the new content on its next read, but its view redraws only
  // after a change notification.
  void setRecords(std::vector<SavedModelRecord> records) {
    downloads = std::move(records);
    candidates = {};
    for (const auto& r : downloads) {
      // Shared records stay in the downloads but never become candidates, neither ready nor
      // unavailable. A library of nothing but shared models thus counts as empty on the upload
      // screen.
      if (r.source == SavedModelSource::shared) continue;
      (r.isUploadCandidate() ? candidates.ready : candidates.unavailable).push_back(r);
      candidates.byID[r.id] = r;
    }
  }
  // Builds a model whose check, grid and stored cover answer at once, inside the call. Preparing
  // the payload and uploading only park their callbacks in payloadDone, resume and uploadDone, so
  // a test decides when each stage ends. A second model that publishes overwrites the parked
  // callbacks of the first.
  std::unique_ptr<UploadScreenModel> makeModel(std::string code = "en") {
    UploadScreenModel::Services s;
    s.candidates = [this]() -> const UploadCandidates& { return candidates; };
    s.downloads = [this]() -> const std::vector<SavedModelRecord>& { return downloads; };
    s.libraryIsLoading = [] { return false; };
    s.currentUser = [this] { return user; };
    s.knownTags = [] { return std::vector<std::string>{"cabin", "castle", "cave", "tower"}; };
    s.checkUpload = [this](const SavedModelRecord&, auto done) {
      // Read when the check runs, not when the model is made, so a test has to set checkFailure
      // before the model checks its record. The same answer goes to every record.
      if (checkFailure) {
        done(checkFailure);
      } else {
        done(std::monostate{});
      }
    };
    // A wall of 4 by 3 blocks, one deep: the rows y = 0 and 1 are 8 stone blocks and the row y = 2
    // is 4 oak planks. That is enough for the cover picker to build a real preview.
    s.loadGrid = [](const SavedModelRecord&, auto done) {
      BlockGrid grid;
      for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 3; ++y) grid.setBlock({x, y, 0}, BlockID(y == 2 ? "minecraft:oak_planks" : "minecraft:stone"));
      }
      done(std::make_shared<const BlockGrid>(std::move(grid)));
    };
    s.loadStoredCover = [](const SavedModelRecord&, auto done) { done(pngOf(64, 64, 120)); };
    // Holding the completion back keeps the screen in its progress state until the test calls
    // payloadDone.
    s.preparePayload = [this](const SavedModelRecord&, const std::string&, bool, auto done) {
      payloadDone = std::move(done);
    };
    // Keeps the draft for inspection and starts nothing. The test may call resume first, to report
    // an earlier submission, and then ends the upload through uploadDone with a model or an
    // exception.
    s.upload = [this](MarketplaceUploadDraft draft, std::string, RecordID, std::string, std::string,
                      auto onResume, auto done) {
      drafts.push_back(std::move(draft));
      resume = std::move(onResume);
      uploadDone = std::move(done);
    };
    s.saveLocally = [](const MarketplaceModel&, const RecordID&, const std::string&) {};
    s.languageCode = [code] { return code; };
    s.now = [] { return SessionClock::now(); };
    // Only counts. The view stays open after a dismissal, so a test can still examine it.
    s.dismiss = [this] { ++dismissed; };
    return std::make_unique<UploadScreenModel>(std::move(s), std::nullopt);
  }
  // The picker gets pointers to the fixture's catalog and conversions, which have to outlive the
  // view. The language is given here and to makeModel separately, and a test in another language
  // must pass the same code to both.
  MarketplaceUploadView::Services viewServices(std::string code = "en") {
    MarketplaceUploadView::Services s;
    s.languageCode = code;
    s.picker.catalog = &catalog;
    s.picker.conversions = &conversions;
    s.picker.uiThread = TestingSupport::qtExecutor();
    s.picker.runner = &TestingSupport::testTaskRunner();
    s.picker.capture = capture;
    s.openAccountSettings = [this] { ++settingsOpened; };
    return s;
  }
  static void snapshot(QWidget& widget, const std::string& name) {
    // Pending layout and paint events are handled first, so the picture shows the settled screen.
    QApplication::processEvents();
    // The widget is drawn even when no file is wanted, so its painting code runs in each test that
    // takes a snapshot.
    const QImage image = widget.grab().toImage();
    if (const auto file = TestingSupport::snapshotFile(name)) image.save(QString::fromStdString(file->string()));
  }
  // Expected texts come from the localisation table rather than from literals, so rewording a
  // string does not break a test. It suits only texts without arguments.
  std::string en(std::string_view key) { return localizedString(key, {}, "en"); }

  ModelExportService::ConversionServices conversions{TestingSupport::testTaskRunner()};
  const BlockCatalog catalog{TestingSupport::testCatalog()};
  std::vector<SavedModelRecord> downloads;
  UploadCandidates candidates;
  // Signed in with the upload right by default, so tests reach the form unless they reset or
  // replace the user.
  std::optional<AppSessionUser> user = [] {
    AppSessionUser u;
    u.userID = "u1";
    u.sessionToken = "t1";
    u.backendCanUpload = true;
    return u;
  }();
  // The cover of what the preview shows; the standard one draws on the render thread.
  std::function<std::optional<std::string>(const RenderScene&)> capture =
      [](const RenderScene& scene) -> std::optional<std::string> {
    try {
      return UploadCoverPicker::renderCover(TestingSupport::testTaskRunner(), scene);
    } catch (const std::exception&) {
      // No OpenGL here: a stand-in picture keeps the screen's part of the test running.
      return pngOf(512, 512, 40);
    }
  };
  // Empty until the model prepares a payload, so a test presses Publish before calling it. The
  // same order holds for resume and uploadDone, which are set once payloadDone has led to the
  // upload.
  UploadScreenModel::Completion<UploadPayload> payloadDone;
  // What the check before an upload ends with (none: the model can go).
  std::exception_ptr checkFailure;
  std::vector<MarketplaceUploadDraft> drafts;
  std::function<void(const MarketplaceModel&)> resume;
  UploadScreenModel::Completion<MarketplaceModel> uploadDone;
  int dismissed = 0;
  int settingsOpened = 0;
};

// The progress card is as large as its text: no line of it is cut off, and a short one stays on
// one line.
void expectWholeProgressText(MarketplaceUploadView& view, bool oneLine) {
  // The card takes its size in the layout that follows the change of text, so the events run
  // before anything is measured.
  QApplication::processEvents();
  QLabel* text = nullptr;
  for (QLabel* label : view.findChildren<QLabel*>()) {
    // The label is found by its text, since the view hands out the text but not the widget. Hidden
    // labels are passed over.
    if (label->isVisible() && label->text() == view.progressText()) text = label;
  }
  // A failed ASSERT leaves only this helper. The calling test records the failure and goes on.
  ASSERT_NE(text, nullptr);
  // heightForWidth gives the height the wrapped text needs at the label's present width. A smaller
  // label would cut off its last line.
  EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->width();
  // The width of the unwrapped text is compared here, because a label that is high enough may
  // still have broken a short text into two lines.
  if (oneLine) {
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()));
  }
}

// Walks one view through its states by changing the fixture and notifying: signed out, signed in
// without the right, entitled with nothing to offer, and signed out again. The expectations follow
// the notification directly, so the view has to refresh within it.
TEST_F(UploadScreenViewTest, TheGateAndTheEmptyLibraryReplaceTheForm) {
  setRecords({record("A", SavedModelSource::conversion, 1)});
  user.reset();
  auto model = makeModel();
  MarketplaceUploadView view(*model, viewServices());
  view.resize(1100, 800);
  view.show();
  EXPECT_EQ(view.shownContent(), 0);
  snapshot(view, "upload-gate-light-en.png");
  user = AppSessionUser{};
  // A session token alone does not open the form. The gate also asks for the backend's upload
  // right.
  user->sessionToken = "t";
  model->changes().notify();
  EXPECT_EQ(view.shownContent(), 0) << "no upload right";
  user->backendCanUpload = true;
  setRecords({record("Shared", SavedModelSource::shared, 1)});
  model->changes().notify();
  EXPECT_EQ(view.shownContent(), 1);
  snapshot(view, "upload-empty-light-en.png");
  // Brings the gate back, since its button is what the rest of the test presses.
  user.reset();
  model->changes().notify();
  QPushButton* open = nullptr;
  // The gate's button has no accessor, so it is recognised by its English label.
  for (QPushButton* button : view.findChildren<QPushButton*>()) {
    if (button->text().toStdString() == en("market.auth.openAccount")) open = button;
  }
  ASSERT_NE(open, nullptr);
  open->click();
  EXPECT_EQ(dismissed, 1) << "the sheet closes";
  EXPECT_EQ(settingsOpened, 1) << "and the settings panel opens";
}

// The form's page through the widths where its cover grows with the width (0.4 of it, up to 300
// stacked and 420 in columns) and the heights around the one where its bar comes or goes: every
// size settles, and the page fills the area's width.
TEST_F(UploadScreenViewTest, TheFormsPageSettlesAroundItsBarsThreshold) {
  setRecords({record("Tower", SavedModelSource::conversion, 1)});
  auto model = makeModel();
  MarketplaceUploadView view(*model, viewServices());
  view.resize(1100, 820);
  // The view is laid out as if shown, but no window appears while it is resized many times.
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.show();
  QApplication::processEvents();
  ASSERT_EQ(view.shownContent(), 2);
  QScrollArea* area = nullptr;
  for (QScrollArea* candidate : view.findChildren<QScrollArea*>()) {
    // The view may hold more than one scroll area. The one wanted is the area whose page contains
    // the title field.
    if (candidate->widget() != nullptr && candidate->widget()->isAncestorOf(view.titleField())) area = candidate;
  }
  ASSERT_NE(area, nullptr);
  // At 0.4 of the width the stacked cover reaches its 300 at a width of 750, and the one in
  // columns its 420 at 1050. Both points lie well inside the sweep from 320 to 1300.
  EXPECT_TRUE(TestingSupport::sweepPage(view, *area, {.firstWidth = 320, .lastWidth = 1300}));
}

// One pass from a fresh form to a finished upload. The steps build on each other: the model
// chosen, the tag left over, the retyped title and the captured cover all come back in the draft
// checked near the end.
TEST_F(UploadScreenViewTest, FillsTheFormCapturesACoverAndPublishes) {
  const auto a = record("Tower", SavedModelSource::conversion, 1);
  const auto b = record("Bridge", SavedModelSource::conversion, 2);
  const auto uploaded = record("Old", SavedModelSource::conversion, 3, "m1");
  setRecords({a, b, uploaded});
  auto model = makeModel();
  MarketplaceUploadView view(*model, viewServices());
  view.resize(1100, 820);
  view.show();
  QApplication::processEvents();
  ASSERT_EQ(view.shownContent(), 2);
  EXPECT_TRUE(view.usesColumns());
  EXPECT_EQ(view.titleField()->text().toStdString(), "Tower");
  // Model and title are already there, so the missing consent is what keeps Publish off.
  EXPECT_FALSE(view.publishButton()->isEnabled());

  // The chooser offers the ready models and shows the uploaded one locked.
  QMenu* menu = view.modelChooser()->menu();
  std::vector<QAction*> enabled, disabled;
  for (QAction* action : menu->actions()) {
    // The section headings are separators, which also appear among the menu's actions and would
    // distort both counts.
    if (action->isSeparator()) continue;
    (action->isEnabled() ? enabled : disabled).push_back(action);
  }
  ASSERT_EQ(enabled.size(), 2U);
  ASSERT_EQ(disabled.size(), 1U);
  EXPECT_TRUE(disabled[0]->text().startsWith("Old"));
  enabled[1]->trigger();
  EXPECT_EQ(view.titleField()->text().toStdString(), "Bridge");

  // Tags: a suggestion replaces the selected tags while typing; a chip removes its tag.
  QTest::keyClicks(view.tagField(), "ca");
  // Of the four known tags, cabin, castle and cave begin with "ca" and tower does not, which
  // leaves three suggestions with cave at index 2.
  ASSERT_EQ(view.tagRow()->buttons().size(), 3U);
  EXPECT_EQ(view.tagRow()->buttons()[2]->text().toStdString(), "cave");
  view.tagRow()->buttons()[2]->click();
  // Taking a suggestion also empties the field, and the row returns from suggestions to the
  // selected tags.
  EXPECT_EQ(view.tagField()->text(), "");
  QTest::keyClicks(view.tagField(), "  Wrong ");
  QTest::keyClick(view.tagField(), Qt::Key_Return);
  // The typed tag loses its outer blanks but keeps its capital letter.
  EXPECT_EQ(model->selectedTags(), (TagSelection{"Wrong", "cave"}));
  ASSERT_EQ(view.tagRow()->buttons().size(), 2U);
  // Wrong stands first in the row although cave was added before it, so index 0 removes Wrong and
  // leaves cave.
  view.tagRow()->buttons()[0]->click();
  EXPECT_EQ(model->selectedTags(), TagSelection{"cave"});
  QTest::keyClicks(view.tagField(), "   ");
  EXPECT_FALSE(view.addTagButton()->isEnabled());
  view.tagField()->clear();
  // clear() is a change made by the program, which QLineEdit announces with textChanged but not
  // with textEdited. Emptying the model's input as well leaves no pending tag text, whichever
  // signal is used.
  model->setTagInput("");

  view.consentBox()->click();
  EXPECT_TRUE(view.publishButton()->isEnabled());
  // With the whole title selected, the blanks typed next replace it instead of being added to
  // "Bridge".
  view.titleField()->selectAll();
  QTest::keyClicks(view.titleField(), "   ");
  EXPECT_FALSE(view.publishButton()->isEnabled()) << "a blank title";
  // Typed after the three blanks that are already in the field. The draft further down still
  // carries "Stone Bridge", so outer blanks do not reach the upload.
  QTest::keyClicks(view.titleField(), "Stone Bridge");

  // The cover from the 3D preview; the new cover unticks the consent.
  const std::string before = view.cover()->cacheKey();
  view.captureButton()->click();
  // The grid's preview is built first: the spinner covers it and the capture waits.
  if (view.picker() != nullptr && !view.picker()->captureButton()->isEnabled()) {
    // Tested only while the capture button is off, because the preview may already be finished by
    // the time this point is reached.
    EXPECT_TRUE(view.picker()->showsBuildingOverlay());
  }
  // The preview is built through the conversion services and finishes at no fixed moment, so the
  // test waits for the button rather than for a set time.
  ASSERT_TRUE(waitFor([&] { return view.picker() != nullptr && view.picker()->captureButton()->isEnabled(); }));
  EXPECT_FALSE(view.picker()->showsBuildingOverlay());
  snapshot(*view.picker(), "upload-cover-picker-light-en.png");
  view.picker()->captureButton()->click();
  // The picker accessor turning null is the sign that the capture was taken and the picker has
  // closed.
  ASSERT_TRUE(waitFor([&] { return view.picker() == nullptr; }));
  // Has to hold before going on, since the draft check below dereferences the custom cover.
  ASSERT_TRUE(model->customCover());
  EXPECT_NE(view.cover()->cacheKey(), before);
  EXPECT_TRUE(view.cover()->showsImage());
  EXPECT_FALSE(view.consentBox()->isChecked());
  EXPECT_FALSE(view.publishButton()->isEnabled());
  // Consent is given anew for the new cover. Without it Publish would stay off and the upload
  // below would not start.
  view.consentBox()->click();
  snapshot(view, "upload-form-light-en.png");

  view.publishButton()->click();
  EXPECT_TRUE(view.showsProgress());
  EXPECT_EQ(view.progressText().toStdString(), en("market.upload.uploading"));
  EXPECT_FALSE(view.cancelButton()->isEnabled());
  expectWholeProgressText(view, true);
  snapshot(view, "upload-progress-light-en.png");
  // An empty payload is enough because the fake upload ignores it. The call leads straight into
  // that upload, so the draft is there on the next line.
  payloadDone(UploadPayload{});
  ASSERT_EQ(drafts.size(), 1U);
  EXPECT_EQ(drafts[0].title, "Stone Bridge");
  EXPECT_EQ(drafts[0].tags, std::vector<std::string>{"cave"});
  EXPECT_EQ(drafts[0].previewImageData, *model->customCover());
  MarketplaceModel published;
  published.title = "Stone Bridge";
  // The published model carries no review status, so no notice holds the screen back and it is
  // dismissed at once.
  uploadDone(published);
  EXPECT_FALSE(view.showsProgress());
  EXPECT_EQ(dismissed, 1);
}

// A model whose check finds it too complex is not called ready: the chooser says it cannot be
// published, the line under the form says why, and Publish stays off with the consent given.
TEST_F(UploadScreenViewTest, AModelTheUploadWouldRefuseIsNotCalledReady) {
  using MarketplaceUploadLimits::Violation;
  // Gift is unavailable because it was downloaded from the marketplace, whatever the check says.
  // It separates that reason from a failed check.
  setRecords({record("Tower", SavedModelSource::conversion, 1),
              record("Bridge", SavedModelSource::conversion, 2),
              record("Gift", SavedModelSource::marketplace, 3)});
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    // Set before the model is made, so that the first check of the selected record already gets
    // this answer.
    checkFailure = refused ? std::make_exception_ptr(Violation(Violation::Kind::meshComplexity))
                           : nullptr;
    auto model = makeModel();
    MarketplaceUploadView view(*model, viewServices());
    view.resize(1100, 820);
    view.show();
    QApplication::processEvents();
    // With the consent given, the result of the check alone decides whether Publish is on.
    view.consentBox()->click();
    // Only the end is compared, because a ready model's state line may have other text before the
    // word.
    EXPECT_EQ(view.chooserState()->text().endsWith(QString::fromStdString(en("market.upload.readyShort"))), !refused);
    EXPECT_EQ(view.publishButton()->isEnabled(), !refused);
    EXPECT_EQ(view.errorLine()->isVisible(), refused);
    if (refused) {
      EXPECT_EQ(view.chooserState()->text().toStdString(), en("market.upload.cannotPublishShort"));
      EXPECT_EQ(view.errorLine()->message().toStdString(),
                Violation(Violation::Kind::meshComplexity).description("en"));
      snapshot(view, "upload-refused-light-en.png");
    }
    // The chooser lists a model that cannot go under a heading of its own, with its reason, apart
    // from the available ones and from the uploaded or downloaded ones.
    std::vector<std::pair<std::string, std::vector<QString>>> sections;
    for (QAction* action : view.modelChooser()->menu()->actions()) {
      if (action->isSeparator()) {
        sections.emplace_back(action->text().toStdString(), std::vector<QString>{});
        continue;
      }
      // An entry before the first heading would have no section to go into, and back() on an empty
      // vector is undefined.
      ASSERT_FALSE(sections.empty());
      const bool available = sections.back().first == en("market.upload.availableModels");
      EXPECT_EQ(action->isEnabled(), available) << action->text().toStdString();
      sections.back().second.push_back(action->text());
    }
    const QString gift = QString::fromStdString("Gift \u00B7 " + en("market.upload.downloadedShort"));
    if (refused) {
      // The fake check refuses every record, yet only Tower, the selected model, moves to the
      // failed section. Bridge stays available, so a failure counts against the model that was
      // checked and not against the whole library.
      EXPECT_EQ(sections, (std::vector<std::pair<std::string, std::vector<QString>>>{
                              {en("market.upload.availableModels"), {"Bridge"}},
                              {en("market.upload.failedCheckModels"),
                               {QString::fromStdString("Tower \u00B7 " + en("market.upload.cannotPublishShort"))}},
                              {en("market.upload.unavailableModels"), {gift}}}));
    } else {
      EXPECT_EQ(sections, (std::vector<std::pair<std::string, std::vector<QString>>>{
                              {en("market.upload.availableModels"), {"Tower", "Bridge"}},
                              {en("market.upload.unavailableModels"), {gift}}}));
    }
  }
}

// Two models of one title are told apart in the chooser by when they were saved and their size,
// not only by the heading they stand under.
TEST_F(UploadScreenViewTest, TheChooserTellsModelsOfOneTitleApart) {
  SavedModelRecord refused = record("skull", SavedModelSource::conversion, 1);
  // The two times are 90,000 seconds apart, which is 25 hours, so the titles differ in their date
  // and not just in the time of day.
  refused.createdAt = DateSeconds(std::chrono::seconds(1'798'740'000));
  refused.totalBlocks = 602422;
  SavedModelRecord ready = record("skull", SavedModelSource::conversion, 2);
  ready.createdAt = DateSeconds(std::chrono::seconds(1'798'650'000));
  ready.totalBlocks = 3176;
  setRecords({refused, ready, record("Tower", SavedModelSource::conversion, 3)});
  checkFailure = std::make_exception_ptr(
      MarketplaceUploadLimits::Violation(MarketplaceUploadLimits::Violation::Kind::meshComplexity));
  for (const std::string code : {"en", "de"}) {
    auto model = makeModel(code);
    MarketplaceUploadView view(*model, viewServices(code));
    view.resize(1100, 820);
    view.show();
    QApplication::processEvents();
    std::vector<QString> skulls;
    for (QAction* action : view.modelChooser()->menu()->actions()) {
      if (!action->isSeparator() && action->text().startsWith("skull")) skulls.push_back(action->text());
      if (!action->isSeparator() && action->text().startsWith("Tower")) {
        EXPECT_EQ(action->text(), "Tower") << "a title of its own stays as it is";
      }
    }
    // The ready skull comes first although it is older, because the available section stands above
    // the failed one.
    ASSERT_EQ(skulls.size(), 2U) << code;
    // The grouped numbers are written out by hand, so a fault in the number formatting cannot hide
    // in the expected value as well.
    const std::string readyBlocks = code == "en" ? "3,176" : "3.176";
    const std::string refusedBlocks = code == "en" ? "602,422" : "602.422";
    const QString blocks = QString::fromStdString(localizedString("filters.blocksCount", {readyBlocks}, code));
    EXPECT_EQ(skulls[0].toStdString(),
              "skull \u00B7 " + formattedDate(ready.createdAt, true, code) + " \u00B7 " + blocks.toStdString());
    // Only the beginning is compared, because the reason for the refusal follows the last dot.
    EXPECT_TRUE(skulls[1].startsWith(QString::fromStdString(
        "skull \u00B7 " + formattedDate(refused.createdAt, true, code) + " \u00B7 " +
        localizedString("filters.blocksCount", {refusedBlocks}, code) + " \u00B7 ")))
        << skulls[1].toStdString();
    QMenu* menu = view.modelChooser()->menu();
    // popup() returns at once, whereas exec() would block the test until the menu closed.
    menu->popup(view.modelChooser()->mapToGlobal(QPoint(0, view.modelChooser()->height())));
    QApplication::processEvents();
    snapshot(*menu, "upload-chooser-same-title-light-" + code + ".png");
    menu->hide();
  }
}

// In the dark scheme a rendered cover's pale backdrop gives way to the card's tile, as on the
// model cards: the cover stands on no white square.
TEST_F(UploadScreenViewTest, ADarkSchemesCoverStandsOnNoWhiteTile) {
  Image rendered = Image::transparent(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // The model is a dark square of 63 by 63 pixels (97 to 159 both ways) in the middle of a
      // pale backdrop of 232, so the centre and the rim of the cover can be sampled separately.
      const bool model = x > 96 && x < 160 && y > 96 && y < 160;
      std::uint8_t* pixel = &rendered.pixels[(static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(x)) * 4];
      pixel[0] = pixel[1] = pixel[2] = model ? 70 : 232;
      pixel[3] = 255;
    }
  }
  setRecords({record("Tower", SavedModelSource::conversion, 1)});
  for (const bool dark : {false, true}) {
    QApplication::setPalette(UI::uiPalette(dark));
    auto model = makeModel();
    MarketplaceUploadView view(*model, viewServices());
    view.resize(1100, 820);
    view.show();
    // Hands the cover to the model directly, without opening the picker or needing a 3D preview.
    model->acceptCapturedCover(encodePNG(rendered));
    QApplication::processEvents();
    ASSERT_TRUE(view.cover()->showsImage());
    const QImage shown = view.cover()->grab().toImage();
    // Six pixels below the top, halfway across, lies on the backdrop and clear of the model. The
    // second sample, in the centre, lies on the model.
    const QColor edge = shown.pixelColor(shown.width() / 2, 6);
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    // The model is drawn at 70 and the backdrop at 232, so a limit of 100 tells them apart even if
    // scaling shifts the values a little.
    EXPECT_LT(middle.lightness(), 100) << "the model keeps its colours";
    if (dark) {
      EXPECT_LT(edge.lightness(), 90) << edge.name().toStdString();
    } else {
      EXPECT_GT(edge.lightness(), 200) << "the light scheme keeps every pixel";
    }
    snapshot(view, std::string("upload-cover-tile-") + (dark ? "dark" : "light") + "-en.png");
  }
  // The palette belongs to the whole application, so the light one is put back for the tests that
  // follow.
  QApplication::setPalette(UI::uiPalette(false));
}

// The block and command counts are grouped as the language does, as the model's detail shows them.
TEST_F(UploadScreenViewTest, TheCountsReadInTheWindowsLanguage) {
  SavedModelRecord large = record("Tower", SavedModelSource::conversion, 1);
  large.totalBlocks = 602422;
  large.totalCommands = 186492;
  setRecords({large, record("Bridge", SavedModelSource::conversion, 2),
              record("Old", SavedModelSource::conversion, 3, "m1")});
  // The tower is too complex to go: the pictures show it listed apart.
  checkFailure = std::make_exception_ptr(
      MarketplaceUploadLimits::Violation(MarketplaceUploadLimits::Violation::Kind::meshComplexity));
  // Each language runs in both schemes. The expected grouping depends on the language alone:
  // 602422 reads 602,422 in English and 602.422 in German.
  for (const auto& [code, blocks, commands, dark] :
       {std::tuple{"en", "602,422", "186,492", false}, std::tuple{"de", "602.422", "186.492", true},
        std::tuple{"en", "602,422", "186,492", true}, std::tuple{"de", "602.422", "186.492", false}}) {
    QApplication::setPalette(UI::uiPalette(dark));
    auto model = makeModel(code);
    MarketplaceUploadView view(*model, viewServices(code));
    view.resize(1100, 820);
    view.show();
    QApplication::processEvents();
    const std::string suffix = std::string(dark ? "dark-" : "light-") + code + ".png";
    snapshot(view, "upload-counts-" + suffix);
    QMenu* menu = view.modelChooser()->menu();
    menu->popup(view.modelChooser()->mapToGlobal(QPoint(0, view.modelChooser()->height())));
    QApplication::processEvents();
    snapshot(*menu, "upload-chooser-" + suffix);
    menu->hide();
    std::vector<std::string> shown;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
      // Hidden pages of the screen keep their labels too, so only those that count as visible
      // within the view are collected.
      if (label->isVisibleTo(&view)) shown.push_back(label->text().toStdString());
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), blocks), shown.end()) << code;
    EXPECT_NE(std::find(shown.begin(), shown.end(), commands), shown.end()) << code;
    // The plain digits must not appear as a label of their own, which catches a second place that
    // shows the count ungrouped.
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "602422"), shown.end()) << code;
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// Tab goes from field to field of the form and Shift+Tab back; the description takes no tab
// character.
TEST_F(UploadScreenViewTest, TabMovesThroughTheFormsFields) {
  setRecords({record("Tower", SavedModelSource::conversion, 1)});
  auto model = makeModel();
  MarketplaceUploadView view(*model, viewServices());
  view.resize(1100, 820);
  view.show();
  // Qt gives the keyboard focus only within the active window. Without this, hasFocus() could stay
  // false however the fields behave.
  view.activateWindow();
  QApplication::processEvents();
  QPlainTextEdit* description = view.findChild<QPlainTextEdit*>();
  ASSERT_NE(description, nullptr);
  description->setFocus();
  QTest::keyClicks(description, "A tall tower");
  QTest::keyClick(description, Qt::Key_Tab);
  EXPECT_FALSE(description->hasFocus());
  EXPECT_EQ(model->description(), "A tall tower");
  EXPECT_FALSE(description->toPlainText().contains('\t'));
  // Whichever field Tab reached is asked for here rather than named, so the test does not depend
  // on what follows the description.
  QWidget* next = QApplication::focusWidget();
  ASSERT_NE(next, nullptr);
  QTest::keyClick(next, Qt::Key_Backtab);
  EXPECT_TRUE(description->hasFocus());
  // The title goes on to the description.
  view.titleField()->setFocus();
  QTest::keyClick(view.titleField(), Qt::Key_Tab);
  EXPECT_FALSE(view.titleField()->hasFocus());
}

// Two views in turn: the first receives an earlier submission that is held for review, the second
// a refusal from the server. At a width of 800 the form is stacked, unlike the 1100 used
// elsewhere.
TEST_F(UploadScreenViewTest, AResumeShowsItsCardAndHeldOrFailedUploadsTheirAlerts) {
  setRecords({record("Tower", SavedModelSource::conversion, 1)});
  auto model = makeModel();
  MarketplaceUploadView view(*model, viewServices());
  view.resize(800, 820);
  view.show();
  QApplication::processEvents();
  EXPECT_FALSE(view.usesColumns());
  view.consentBox()->click();
  view.publishButton()->click();
  payloadDone(UploadPayload{});
  MarketplaceModel earlier;
  earlier.id = "m1";
  earlier.title = "Tower of old";
  earlier.description = "Sent before the cut.";
  earlier.tags = {"stone", "tower"};
  earlier.previewImageData = pngOf(64, 64, 30);
  // The quarantined status calls up the review notice, and the reason "text" picks the wording
  // stored under market.upload.notice.text.
  earlier.moderationStatus = MarketplaceModerationStatus::quarantined;
  earlier.uploadReviewReason = "text";
  // Must come while the upload is still open. The progress text and the title field then switch to
  // the earlier submission's title.
  resume(earlier);
  EXPECT_NE(view.progressText().toStdString().find("Tower of old"), std::string::npos);
  // The longer text with the title in it may wrap, so only its full height is required.
  expectWholeProgressText(view, false);
  EXPECT_EQ(view.titleField()->text().toStdString(), "Tower of old");
  snapshot(view, "upload-resuming-light-en.png");
  // The upload ends with the resumed model, so the screen shows its card and the notice instead of
  // closing. The dismissal follows once the notice is answered.
  uploadDone(earlier);
  EXPECT_TRUE(view.showsCompletedResume());
  ASSERT_NE(view.alert(), nullptr) << "the review notice";
  EXPECT_EQ(view.alert()->text().toStdString(), "\u201CTower of old\u201D is awaiting review");
  EXPECT_NE(view.alert()->informativeText().toStdString().find(en("market.upload.notice.text")), std::string::npos);
  snapshot(view, "upload-resumed-light-en.png");
  view.alert()->buttons()[0]->click();
  EXPECT_EQ(dismissed, 1);

  // A failure: its alert with the reason, then the form as it was.
  auto second = makeModel();
  // The second model publishes through the same fixture, so payloadDone and uploadDone now belong
  // to it and no longer to the first view.
  MarketplaceUploadView failing(*second, viewServices());
  failing.resize(800, 820);
  failing.show();
  failing.consentBox()->click();
  failing.publishButton()->click();
  payloadDone(UploadPayload{});
  // A conflict answer (409) with the code for a model already uploaded. The alert shows the text
  // for that code and not the raw message "x".
  uploadDone(std::make_exception_ptr(MarketplaceHTTPClient::ClientError(
      MarketplaceHTTPClient::ClientError::Kind::serverError, "x", 409, std::string(alreadyUploadedCode))));
  ASSERT_NE(failing.alert(), nullptr);
  EXPECT_EQ(failing.alert()->text().toStdString(), en("market.upload.failed"));
  EXPECT_EQ(failing.alert()->informativeText().toStdString(), en("saved.upload.alreadyUploaded"));
  // Closing the alert leaves the form open. The reason moves to the error line and the consent
  // still stands, so Publish can be pressed again.
  failing.alert()->buttons().back()->click();
  EXPECT_EQ(failing.alert(), nullptr);
  EXPECT_EQ(failing.errorLine()->message().toStdString(), en("saved.upload.alreadyUploaded"));
  EXPECT_TRUE(failing.publishButton()->isEnabled());
}

// Produces pictures and has no expectations of its own. It covers the four pairs of scheme and
// language.
TEST_F(UploadScreenViewTest, Snapshots) {
  setRecords({record("Tower", SavedModelSource::conversion, 1), record("Old", SavedModelSource::marketplace, 2)});
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      // Set before the view is built, so the widgets start out with the scheme's colours.
      QApplication::setPalette(UI::uiPalette(dark));
      auto model = makeModel(code);
      MarketplaceUploadView view(*model, viewServices(code));
      view.show();
      model->setTagInput("castle");
      model->addTypedTag();
      model->setTagInput("bridge");
      model->addTypedTag();
      model->setDescription("A tower of grey stone with an oak roof.");
      model->acceptCapturedCover(pngOf(512, 512, 150));
      model->upload();  // refused: the consent is missing
      const std::string suffix = std::string(dark ? "dark" : "light") + "-" + code + ".png";
      // The same filled view is photographed at both widths, first wide enough for columns and
      // then narrow enough to stack, so the two pictures differ only in their layout.
      view.resize(1180, 860);
      snapshot(view, "upload-wide-" + suffix);
      view.resize(720, 1000);
      snapshot(view, "upload-narrow-" + suffix);
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

}  // namespace
}  // namespace Tessaria
