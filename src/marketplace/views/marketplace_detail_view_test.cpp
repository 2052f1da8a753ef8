// The model detail against the seeded stand-in, on Qt's offscreen platform: a card opens it with
// the model's 3D preview, Add to My Models puts the model into the library, a like comes back
// from the server and stays after a reload, the share link names the model, a report reaches
// the stand-in, an administrator's review panel sends confirmed decisions with their reasons (a
// member sees no panel), and an owner edits the model with a cover from the snapshot picker and
// deletes it. TESSARIA_WRITE_SNAPSHOTS=<folder> writes what the screen draws there.
#include "marketplace/views/marketplace_detail_view.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "catalog/block_catalog.hpp"
#include "core/drafts.hpp"
#include "conversion/conversion_services.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "localization/localizer.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "marketplace/views/marketplace_card_grid.hpp"
#include "marketplace/views/marketplace_detail_moderation_panel.hpp"
#include "marketplace/views/published_model_editor_view.hpp"
#include "marketplace/views/upload_cover_picker.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/admin/upload_review_view.hpp"
#include "platform/image.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/button_looks.hpp"
#include "support/marketplace_views_test_support.hpp"
#include "preview/views/preview_scene_host.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using TestingSupport::waitFor;

class MarketplaceDetailViewTest : public TestingSupport::MarketplaceViewsTest {
 protected:
  // The order matters: the base class prepares the session and server first, the sign-in gives the
  // user whose ID names the library, and the store is then made with a pointer to that library.
  // SetUp is the one place that creates the library, so it keeps ada's user ID even when a test
  // signs in someone else later.
  void SetUp() override {
    MarketplaceViewsTest::SetUp();
    // Each test starts with none of the drafts another one left.
    Drafts::ofRun().clear();
    signIn("ada@example.org");
    library = std::make_unique<SavedModelLibrary>(
        session.currentUser()->userID, TestingSupport::syncOptions(scratch.path()));
    store = makeStore(library.get());
    // Captures the fixture and copies its settings into the services on each call. The result is a
    // bare QWidget pointer whose ownership passes to the caller: openDetail and the tests put it
    // into a unique_ptr, while a hosting screen receives it through its own callback.
    makeDetail = [this](const MarketplaceModel& model, MarketplaceHomeServices::DetailCallbacks callbacks) {
      MarketplaceDetailServices services;
      services.store = store.get();
      services.session = &session;
      services.library = library.get();
      services.catalog = &catalog;
      services.conversions = &conversions;
      services.uiThread = TestingSupport::qtExecutor();
      // Read at the call, so a test changes detailLanguage first and then creates the detail.
      services.languageCode = detailLanguage;
      services.runner = &TestingSupport::testTaskRunner();
      services.webBaseURL = configuration.webBaseURL;
      services.showWarning = [this](const std::string& message, double) { banners.push_back(message); };
      services.openMyModelsDetail = [this](const std::string& id) { openedRecord = id; };
      services.openURL = [this](const std::string& url) { opened.push_back(url); };
      services.shareText = [this](const std::string& text) { shared = text; };
      // The cover of what the picker shows; a plain picture where no OpenGL is at hand.
      services.captureCover = [](const RenderScene& scene) -> std::optional<std::string> {
        // renderCover may throw where nothing can be rendered. The exception is caught here so
        // that the cover steps still get a PNG and do not depend on the machine's graphics.
        try {
          return UploadCoverPicker::renderCover(TestingSupport::testTaskRunner(), scene);
        } catch (const std::exception&) {
          Image image = Image::transparent(64, 64);
          // Bytes 0, 1 and 2 of a pixel become 90 and byte 3, its alpha, becomes 255; bytes 4 to 7
          // repeat the pattern. The result is an opaque, even grey picture of 64 by 64.
          for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = i % 4 == 3 ? 255 : 90;
          return encodePNG(image);
        }
      };
      services.embedsUploadReview = embedsUploadReview;
      // Copies the function as it is now. A host's handler therefore has to be in the fixture
      // before makeDetail runs, as the upload queue's test arranges.
      services.onUploadReviewDecision = onUploadReviewDecision;
      return static_cast<QWidget*>(new MarketplaceDetailView(model, std::move(services), callbacks.close));
    };
  }
  // The library is released after the base class has torn down, because the store was made with a
  // raw pointer to it.
  void TearDown() override {
    MarketplaceViewsTest::TearDown();
    library.reset();
  }

  // The detail of a stand-in model, as a link would open it, once its permissions are in.
  std::unique_ptr<MarketplaceDetailView> openDetail(const std::string& id) {
    // The model carries just its ID, which also stands in as the title. The rest comes with the
    // screen's own fetch, so tests read currentModel() or the title label after the waits below.
    MarketplaceModel model;
    model.id = id;
    model.title = id;
    MarketplaceHomeServices::DetailCallbacks callbacks;
    // Counts the request to close and leaves the widget alone, so a test can still read the
    // detail's state after the screen has asked to go. The count runs on over the details one test
    // opens.
    callbacks.close = [this] { ++closed; };
    std::unique_ptr<MarketplaceDetailView> detail(
        static_cast<MarketplaceDetailView*>(makeDetail(model, callbacks)));
    detail->resize(1000, 760);
    detail->show();
    // An EXPECT, since gtest's ASSERT macros need a function returning void. If the wait times out
    // the failure is recorded and the detail is still returned.
    EXPECT_TRUE(waitFor([&] { return detail->permissionsAreCurrent() && detail->didLoadPreviewMesh(); }));
    return detail;
  }
  std::string statusAtStandIn(const std::string& id) {
    const auto reply = call("GET", "models/" + id + "?review=1", session.currentUser()->sessionToken);
    return reply.status == 200 ? reply.body["moderationStatus"].get<std::string>() : std::to_string(reply.status);
  }
  static QAction* menuEntry(MarketplaceDetailView& detail, const QString& title) {
    QMenu* menu = detail.overflowMenu()->menu();
    // Runs whatever the screen has connected to the opening of its menu, without showing a popup.
    // Entries are read after it, so they reflect the state the user would see now.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      if (action->text() == title) return action;
    }
    return nullptr;
  }
  // Searches the whole tree below root and returns the first button whose text matches exactly, so
  // the title has to be in the language the detail was made with. A null root, such as a dialog
  // that is not open, gives null.
  static QAbstractButton* buttonTitled(QWidget* root, const QString& title) {
    if (root == nullptr) return nullptr;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
      if (button->text() == title) return button;
    }
    return nullptr;
  }

  // Holds the library's files. Declared before library, it is destroyed after it.
  TestingSupport::ScratchFolder scratch{"marketplace-detail"};
  int closed = 0;
  std::string detailLanguage = "en";
  bool embedsUploadReview = false;
  std::function<void(const MarketplaceModel&)> onUploadReviewDecision;
  // The details hold plain pointers to the catalog and the conversions. As fixture members these
  // outlive the details that are local to a test body.
  BlockCatalog catalog{TestingSupport::testCatalog()};
  ModelExportService::ConversionServices conversions{TestingSupport::testTaskRunner()};
  std::unique_ptr<SavedModelLibrary> library;
  std::optional<std::string> openedRecord;
  std::vector<std::string> opened;
  std::string shared;
};

TEST_F(MarketplaceDetailViewTest, ACardOpensTheModelWithItsPreviewAndItsActionsWork) {
  MarketplaceHomeView home(homeServices());
  home.resize(1180, 900);
  home.show();
  // Later steps use card 1 and its rectangle, so the grid has to be filled before anything is read
  // from it.
  ASSERT_TRUE(waitFor([&] { return home.grid()->models().size() == 20; }));
  // Taken as a copy, which stays valid whatever the grid does with its list while the detail is
  // open.
  const MarketplaceModel chosen = home.grid()->models().at(1);
  // A scroll area receives mouse input on its viewport, so the click goes there, at the centre of
  // card 1. It goes through the grid's own hit handling and not through a shortcut into the home
  // view.
  QTest::mouseClick(home.grid()->viewport(), Qt::LeftButton, {}, home.grid()->cardRect(1).center());
  ASSERT_NE(home.detail(), nullptr);
  auto* detail = static_cast<MarketplaceDetailView*>(home.detail());
  EXPECT_EQ(detail->titleLabel()->text().toStdString(), chosen.title);
  ASSERT_TRUE(waitFor([&] { return detail->didLoadPreviewMesh() && detail->permissionsAreCurrent(); }));
  EXPECT_FALSE(detail->previewError());
  EXPECT_GE(detail->sceneHost()->shownScene().nodes().size(), 2U) << "the model's scene is shown";
  snapshot(home, "detail");

  // A like comes back from the server and is still there when the model is fetched again.
  const std::int64_t likes = detail->currentModel().likeCount;
  // The starting state is read and not assumed, so the check works both ways: from 12 likes an
  // unliked model has to reach 13, and one already liked has to drop to 11.
  const bool liked = detail->currentModel().viewerHasLiked;
  QTest::mouseClick(detail->likeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return detail->currentModel().viewerHasLiked != liked; }));
  EXPECT_EQ(detail->currentModel().likeCount, likes + (liked ? -1 : 1));
  // A request of its own, independent of what the screen holds, shows that the like was stored and
  // not just drawn.
  const StandIn::MarketplaceReply again = call("GET", "models/" + chosen.id, session.currentUser()->sessionToken);
  EXPECT_EQ(again.body["viewerHasLiked"].get<bool>(), !liked);

  // Add to My Models: the record lands in the library and the button opens it.
  EXPECT_EQ(detail->libraryButton()->text(), "Add to My Models");
  QTest::mouseClick(detail->libraryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return library->downloads().size() == 1; }));
  EXPECT_EQ(library->downloads()[0].remoteModelID, chosen.id);
  // A second wait, because the record can be in the library before the button has followed. The
  // next click must find the button in its new state, or it would not be the click that opens the
  // record.
  ASSERT_TRUE(waitFor([&] { return detail->libraryButton()->text() == "Open in My Models"; }));
  QTest::mouseClick(detail->libraryButton(), Qt::LeftButton);
  EXPECT_EQ(openedRecord, library->downloads()[0].id.text());

  // The share link of the menu names this model.
  QMenu* menu = detail->overflowMenu()->menu();
  emit menu->aboutToShow();
  ASSERT_FALSE(menu->actions().isEmpty());
  // Taken by position: sharing is the menu's first entry. The link is compared right after the
  // trigger, as shareText is called within it.
  menu->actions().at(0)->trigger();
  EXPECT_EQ(shared, MarketplaceViews::shareURL(configuration.webBaseURL, detail->currentModel()));

  // A report with a reason and a description goes to the stand-in.
  detail->beginReport();
  MarketplaceReportSheet* sheet = detail->reportSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->sendButton()->isEnabled()) << "no reason chosen";
  sheet->selectReason(MarketplaceReportReason::spamOrMisleading);
  // With a reason chosen the length alone decides: 2001 plain letters are 2001 code units against
  // a limit of 2000. The counter goes on showing the true length and does not cut the text.
  sheet->setNotes(std::string(2001, 'x'));
  EXPECT_FALSE(sheet->sendButton()->isEnabled()) << "one code unit too many";
  EXPECT_EQ(sheet->counter()->text(), "2001 / 2000");
  // The text has 17 characters with its outer blanks, well inside the limit, so the Send button
  // comes back without the reason being chosen again.
  sheet->setNotes("  Looks copied.  ");
  EXPECT_TRUE(sheet->sendButton()->isEnabled());
  snapshot(*sheet, "report-sheet");
  QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return detail->reportMessage().has_value(); }));
  EXPECT_EQ(*detail->reportMessage(), "Report saved.");
  // Fetched again with the viewer's own token, since viewerHasReported depends on who asks.
  const StandIn::MarketplaceReply reported =
      call("GET", "models/" + chosen.id, session.currentUser()->sessionToken);
  EXPECT_TRUE(reported.body["viewerHasReported"].get<bool>());

  // Back closes the detail.
  home.closeDetail();
  EXPECT_EQ(home.detail(), nullptr);
}

TEST_F(MarketplaceDetailViewTest, AModelWithoutAPreviewShowsWhyAndOffersARetry) {
  MarketplaceModel unknown;
  unknown.id = "no-such-model";
  unknown.title = "Gone";
  MarketplaceHomeServices::DetailCallbacks callbacks;
  std::unique_ptr<QWidget> detail(makeDetail(unknown, callbacks));
  detail->resize(900, 700);
  detail->show();
  auto* view = static_cast<MarketplaceDetailView*>(detail.get());
  ASSERT_TRUE(waitFor([&] { return view->previewError().has_value(); }));
  EXPECT_EQ(*view->previewError(), "The preview could not be loaded.");
  EXPECT_FALSE(view->permissionsAreCurrent());
  snapshot(*detail, "detail-unavailable");
}

TEST_F(MarketplaceDetailViewTest, AnAdministratorReviewsAModelUnderModerationAndAMemberSeesNoPanel) {
  signIn("moderator@example.org", AppUserRole::admin);
  const std::string admin = session.currentUser()->sessionToken;
  // Both models are put on hold through the server's own moderation action before a detail opens,
  // so the screen meets the quarantine in its first fetch. One is released below, the other
  // removed.
  for (const char* id : {"seed-001", "seed-002"}) {
    ASSERT_EQ(call("POST", std::string("models/") + id + "/moderation", admin, nlohmann::json{{"action", "hold_model"}, {"note", "Held for review."}}).status, 200);
  }

  // A model in quarantine: its status on the details button, the review panel in the details.
  {
    auto detail = openDetail("seed-001");
    EXPECT_EQ(detail->detailsButton()->text(), "Model in quarantine");
    // isHidden asks about the widget's own hidden flag, so the answer does not depend on whether
    // the window around it is on screen.
    EXPECT_TRUE(detail->libraryButton()->isHidden());
    EXPECT_TRUE(detail->overflowMenu()->isHidden());
    detail->showDetails();
    // The panel lives in the details dialog and goes with it. After a decision has closed the
    // details this pointer must not be used; the removal part below fetches the panel again each
    // time it opens them.
    MarketplaceModerationPanel* panel = detail->moderationPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->statusLabel()->text(), "Model in quarantine");
    EXPECT_EQ(panel->reportCountLabel()->text(), "2 reports");
    ASSERT_EQ(panel->reasonRows().size(), 2U);
    EXPECT_EQ(panel->reasonRows()[0].first->text(), "Copyright or licensing issue");
    EXPECT_EQ(panel->reasonRows()[1].first->text(), "Spam or misleading content");
    EXPECT_EQ(panel->reasonRows()[1].second->text(), "1");
    QTest::keyClicks(panel->reasonField(), "Original work, checked.");
    // The screen mirrors the field while it is typed in. It has to, because the decision is sent
    // after the dialog holding the field has closed.
    EXPECT_EQ(detail->moderationReason(), "Original work, checked.");
    snapshot(*detail->detailsDialog(), "moderation-panel");

    // Release asks first and sends nothing until it is confirmed.
    panel->releaseButton()->click();
    EXPECT_EQ(detail->detailsDialog(), nullptr) << "a decision closes the details";
    EXPECT_EQ(detail->pendingAdminModerationAction(), "release");
    ASSERT_NE(detail->confirmation(), nullptr);
    EXPECT_EQ(detail->confirmation()->informativeText().toStdString(),
              localizedString("admin.reports.confirm.release", {}, "en"));
    // The model is still quarantined at the server although the release is already noted as
    // pending, so the click alone has sent nothing.
    EXPECT_EQ(statusAtStandIn("seed-001"), "quarantined");
    buttonTitled(detail->confirmation(), "Confirm action")->click();
    ASSERT_TRUE(waitFor([&] { return detail->currentModel().moderationStatus == MarketplaceModerationStatus::listed; }));
    EXPECT_FALSE(detail->pendingAdminModerationAction());
    EXPECT_EQ(statusAtStandIn("seed-001"), "public");
    EXPECT_EQ(detail->detailsButton()->text(), "Details");
    EXPECT_FALSE(detail->libraryButton()->isHidden());
  }

  // A removal needs a reason: without one nothing is sent; with one the model goes and so does
  // the screen.
  {
    auto detail = openDetail("seed-002");
    detail->showDetails();
    ASSERT_NE(detail->moderationPanel(), nullptr);
    // Blanks and a line break count as no reason. The refusal comes at once, so the error is
    // checked without a wait.
    detail->moderationPanel()->reasonField()->setPlainText(" \n ");
    detail->moderationPanel()->removeButton()->click();
    ASSERT_NE(detail->confirmation(), nullptr);
    EXPECT_EQ(detail->confirmation()->text().toStdString(), localizedString("market.moderation.remove.title", {}, "en"));
    EXPECT_EQ(detail->confirmation()->buttons().size(), 5);
    buttonTitled(detail->confirmation(), "Policy violation")->click();
    EXPECT_EQ(detail->deleteError(), localizedString("moderation.reason.required", {}, "en"));
    EXPECT_FALSE(detail->isModerating());
    EXPECT_EQ(statusAtStandIn("seed-002"), "quarantined");

    // The refused attempt closed the details, so they are opened again and the panel is read anew.
    // setPlainText replaces whatever the reason field holds at that point.
    detail->showDetails();
    detail->moderationPanel()->reasonField()->setPlainText("A copy of a paid model.");
    detail->moderationPanel()->removeButton()->click();
    buttonTitled(detail->confirmation(), "Policy violation")->click();
    // True straight after the click, while the reply is still outstanding; the wait that follows
    // lets it in.
    EXPECT_TRUE(detail->isModerating());
    // The release above left the count at 0, so 1 here comes from this removal alone. The close
    // callback just counts, which is why currentModel() can still be read two lines on.
    ASSERT_TRUE(waitFor([&] { return closed == 1; }));
    EXPECT_EQ(statusAtStandIn("seed-002"), "removed");
    EXPECT_EQ(detail->currentModel().moderationStatus, MarketplaceModerationStatus::removed);
  }

  // Someone else's public model: no review panel, and a deletion without a reason is refused
  // before anything is sent.
  {
    // An administrator gets the owner's entries for another publisher's model, but unlike an owner
    // has to give a reason to delete it. This detail has none typed, so the confirmed deletion
    // stops at the error and the model stays public.
    auto detail = openDetail("seed-004");
    EXPECT_EQ(detail->detailsButton()->text(), "Details");
    EXPECT_NE(menuEntry(*detail, "Edit"), nullptr);
    QAction* remove = menuEntry(*detail, "Delete published model");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    buttonTitled(detail->confirmation(), "Delete")->click();
    EXPECT_EQ(detail->deleteError(), localizedString("moderation.reason.required", {}, "en"));
    EXPECT_EQ(detail->messagesLabel()->text().toStdString(), localizedString("moderation.reason.required", {}, "en"));
    EXPECT_EQ(statusAtStandIn("seed-004"), "public");
  }

  // A member: the ordinary details, no panel.
  signIn("member@example.org");
  auto detail = openDetail("seed-003");
  EXPECT_EQ(detail->detailsButton()->text(), "Details");
  detail->showDetails();
  ASSERT_NE(detail->detailsDialog(), nullptr);
  EXPECT_EQ(detail->moderationPanel(), nullptr);
  // Looks for the reason field by its object name as well, which would find a panel that the
  // screen shows without handing it out through moderationPanel().
  EXPECT_EQ(detail->detailsDialog()->findChild<QPlainTextEdit*>("moderation.reason"), nullptr);
}

// A new upload held for review, embedded in another screen: the preview beside the title and the
// compact review panel (Approve, no count of no reports, no abuse decision); an approval goes to
// the host, and a model with reports points to the reports inbox instead.
TEST_F(MarketplaceDetailViewTest, AnEmbeddedUploadReviewApprovesTheUploadAndHandsItBack) {
  signIn("moderator@example.org", AppUserRole::admin);
  // Set before the upload, since it is the upload that has to be held. The model is then sent by a
  // different account from the moderator who decides on it.
  ASSERT_EQ(StandIn::standInClient(*server_)
                .Post("/test/upload-review", nlohmann::json{{"reason", "image"}}.dump(), "application/json")
                ->status,
            200);
  signIn("maker@example.org");
  const auto uploaded = call("POST", "models", session.currentUser()->sessionToken,
                             StandIn::uploadBody("7c0a3e5e-1111-4c41-9a55-0d8a3f1f2b77",
                                                       StandIn::generateModel(3), {}));
  ASSERT_EQ(uploaded.status, 201) << uploaded.raw;
  MarketplaceModel model;
  model.id = uploaded.body["id"].get<std::string>();
  model.title = "Upload";
  signIn("moderator@example.org", AppUserRole::admin);
  embedsUploadReview = true;
  // Declared before the details that report into it, so it is still there when the last of them is
  // destroyed. The handler is set before makeDetail, which copies it.
  std::vector<MarketplaceModel> decided;
  onUploadReviewDecision = [&decided](const MarketplaceModel& result) { decided.push_back(result); };
  // This pass looks at the panel in two languages and decides nothing, so the upload is still held
  // when the approval below needs it.
  for (const std::string language : {"en", "de"}) {
    detailLanguage = language;
    std::unique_ptr<MarketplaceDetailView> detail(
        static_cast<MarketplaceDetailView*>(makeDetail(model, {})));
    detail->resize(900, 420);
    detail->show();
    ASSERT_TRUE(waitFor([&] { return detail->permissionsAreCurrent(); }));
    EXPECT_EQ(detail->detailsButton(), nullptr) << "no action row in the embedded review";
    EXPECT_EQ(detail->libraryButton(), nullptr);
    MarketplaceModerationPanel* panel = detail->reviewPanel();
    ASSERT_NE(panel, nullptr);
    // isVisibleTo also takes the parents up to the detail into account, so a panel inside a hidden
    // container would not pass.
    EXPECT_TRUE(panel->isVisibleTo(detail.get()));
    EXPECT_EQ(panel->releaseButton()->text().toStdString(), localizedString("admin.upload.release", {}, language));
    // The embedded form leaves out a count of zero, whereas the full panel in the table test
    // further down shows "0 reports" for a quarantined model.
    EXPECT_TRUE(panel->reportCountLabel()->isHidden()) << "no count of no reports";
    EXPECT_TRUE(panel->abuseButton()->isHidden());
    EXPECT_TRUE(detail->reviewNote()->isHidden());
    // The result is not checked: the preview matters here for the picture alone, and the panel
    // does not depend on it.
    waitFor([&] { return detail->didLoadPreviewMesh(); });
    snapshot(*detail, "detail-upload-review-" + language);
  }

  detailLanguage = "en";
  std::unique_ptr<MarketplaceDetailView> detail(static_cast<MarketplaceDetailView*>(makeDetail(model, {})));
  detail->show();
  ASSERT_TRUE(waitFor([&] { return detail->permissionsAreCurrent(); }));
  detail->reviewPanel()->releaseButton()->click();
  ASSERT_NE(detail->confirmation(), nullptr);
  // An upload's approval asks about publishing it, not about closing a report.
  EXPECT_EQ(detail->confirmation()->informativeText().toStdString(),
            localizedString("admin.upload.confirmRelease", {}, "en"));
  EXPECT_TRUE(decided.empty()) << "nothing is decided before the confirmation";
  buttonTitled(detail->confirmation(), "Confirm action")->click();
  ASSERT_TRUE(waitFor([&] { return !decided.empty(); }));
  // The host receives the model as it is after the decision, with its new status, and need not
  // fetch it to know the outcome.
  EXPECT_EQ(decided.front().moderationStatus, MarketplaceModerationStatus::listed);
  EXPECT_EQ(statusAtStandIn(model.id), "public");
  EXPECT_EQ(closed, 0) << "the host decides what follows";
  // The panel and the note take each other's place: once the model is listed there is nothing left
  // to decide, so the panel goes and the note appears.
  EXPECT_FALSE(detail->reviewPanel()->isVisibleTo(detail.get()));
  EXPECT_FALSE(detail->reviewNote()->isHidden()) << "the decided model shows its status";
}

// The reports screen's upload queue opens a held upload in the model's own detail: the compact
// review beside its 3D preview; a decision there brings the inbox back and the queue starts over.
TEST_F(MarketplaceDetailViewTest, TheUploadQueueOpensTheUploadInTheModelsDetail) {
  signIn("moderator@example.org", AppUserRole::admin);
  const std::string held = call("GET", "models?sort=newest&limit=1").body["items"][0]["id"];
  ASSERT_EQ(StandIn::standInClient(*server_)
                .Post("/test/hold-for-review", nlohmann::json{{"modelID", held}, {"reason", "image"}}.dump(),
                      "application/json")
                ->status,
            200);
  embedsUploadReview = true;
  // Builds the reports screen in one language, opens the first upload in its queue and returns the
  // screen showing that upload. Called again, it starts from a fresh screen with a fresh queue.
  const auto screenFor = [&](const std::string& language) {
    detailLanguage = language;
    auto services = ReportsScreenServices{*store, session, [language] { return language; },
                                          std::nullopt, {}, {}, {}, {}};
    services.makeReviewDetail = [this](const MarketplaceModel& model,
                                       std::function<void(const MarketplaceModel&)> decided) {
      // The screen's own handler has to be stored before makeDetail runs, since makeDetail copies
      // it into the services. In the other order the decision would go to the previous handler, or
      // to none on the first call.
      onUploadReviewDecision = std::move(decided);
      return makeDetail(model, {});
    };
    auto screen = std::make_unique<ReportsScreen>(services);
    screen->resize(1000, 760);
    screen->show();
    // The queue loads by itself after show, so the row to click appears after a wait. EXPECT is
    // used because this lambda returns the screen, which an ASSERT does not allow.
    EXPECT_TRUE(waitFor([&] { return !screen->findChildren<QPushButton*>("uploadReviewRow").isEmpty(); }));
    screen->findChildren<QPushButton*>("uploadReviewRow").front()->click();
    EXPECT_TRUE(waitFor([&] { return screen->currentWidget()->objectName() == "uploadReviewDetail"; }));
    return screen;
  };
  for (const std::string language : {"en", "de"}) {
    auto screen = screenFor(language);
    // A dynamic_cast, since the type is what is being checked: a page of another class under this
    // object name would give null.
    auto* detail = dynamic_cast<MarketplaceDetailView*>(screen->currentWidget()->findChild<QWidget*>("uploadReviewModelDetail"));
    ASSERT_NE(detail, nullptr) << "the model's own detail, not a page of its own";
    EXPECT_EQ(detail->currentModel().id, held);
    // The page names the uploader and the original file; the outside site's licence searches
    // are no control of an upload's review.
    auto* uploader = screen->currentWidget()->findChild<QLabel*>("uploadReviewUploader");
    ASSERT_NE(uploader, nullptr);
    EXPECT_EQ(uploader->text().toStdString(), detail->currentModel().ownerDisplayName.value_or(""));
    EXPECT_EQ(screen->currentWidget()->findChild<QPushButton*>("originLicensedSearch"), nullptr);
    ASSERT_TRUE(waitFor([&] { return detail->permissionsAreCurrent() && detail->didLoadPreviewMesh(); }));
    ASSERT_NE(detail->reviewPanel(), nullptr);
    EXPECT_TRUE(detail->reviewPanel()->isVisibleTo(detail));
    EXPECT_NE(detail->sceneHost(), nullptr);
    snapshot(*screen, "reports-upload-review-" + language);
  }

  auto screen = screenFor("en");
  auto* queue = screen->findChild<UploadReviewQueueView*>("uploadReviewQueue");
  ASSERT_NE(queue, nullptr);
  // The number of requests so far. The reload after the decision is recognised by a higher number,
  // since an idle queue looks the same before and after.
  const int sent = queue->requestsSent();
  auto* detail = dynamic_cast<MarketplaceDetailView*>(screen->currentWidget()->findChild<QWidget*>("uploadReviewModelDetail"));
  ASSERT_TRUE(waitFor([&] { return detail->permissionsAreCurrent(); }));
  detail->reviewPanel()->releaseButton()->click();
  ASSERT_NE(detail->confirmation(), nullptr);
  EXPECT_EQ(detail->confirmation()->informativeText().toStdString(),
            "Publish this model in the marketplace?");
  // Copied before the confirmation, because the decision brings the inbox back and the detail is
  // not read after that.
  const std::string title = detail->currentModel().title;
  buttonTitled(detail->confirmation(), "Confirm action")->click();
  // Three conditions together: the inbox is in front, the queue has sent a new request, and its
  // reply is in. Without the last two the list below could still be the one from before the
  // decision.
  ASSERT_TRUE(waitFor([&] {
    return screen->currentWidget() == static_cast<QWidget*>(screen->inbox()) && queue->requestsSent() > sent &&
           !queue->isLoading();
  }));
  EXPECT_TRUE(queue->models().empty()) << "the released upload left the queue";
  EXPECT_EQ(statusAtStandIn(held), "public");
  // The inbox says what became of the upload.
  ASSERT_NE(screen->inbox()->notice(), nullptr);
  EXPECT_EQ(screen->inbox()->notice()->message().toStdString(),
            "\u201C" + title + "\u201D is now public in the marketplace.");
  snapshot(*screen, "reports-upload-approved-en");
}

// The panel's texts and decisions by the screen's reason for showing the model.
TEST_F(MarketplaceDetailViewTest, TheReviewPanelOffersTheDecisionsTheCaseAllows) {
  // One row per case: what the panel is given (the screen's purpose, the status, the count and the
  // language), then what it has to show. The first two rows review a model, the last two a notice
  // about one.
  struct Case {
    const char* name;
    bool reviewingNotice;
    MarketplaceModerationStatus status;
    std::int64_t reports;
    std::string code;
    const char* prompt;
    const char* count;
    bool releaseEnabled;
    bool removeShown;
    // Compared just where the button is shown; in the row of the removed model the value has no
    // effect.
    bool removeEnabled;
    bool abuseEnabled;
  };
  using Status = MarketplaceModerationStatus;
  // Reviewing a model allows release and abuse, and the removal disappears once the model is
  // removed. Reviewing a notice disables release and abuse, and the removal is enabled with 0
  // reports but not with 3.
  const Case cases[] = {
      {"quarantined", false, Status::quarantined, 0, "en", "moderation.reason.input", "0 reports", true, true, true, true},
      {"removed", false, Status::removed, 1, "en", "moderation.reason.input", "1 report", true, false, false, true},
      {"notice with reports", true, Status::listed, 3, "en", "support.notice.publisherReason", "3 reports", false, true, false, false},
      {"notice without reports", true, Status::listed, 0, "de", "support.notice.publisherReason", "0 Meldungen", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarketplaceModerationPanel::Setup setup;
    setup.languageCode = c.code;
    setup.reviewingNotice = c.reviewingNotice;
    // The panel is built on its own, without a screen or a server. Language and purpose go in
    // through the setup at construction, the model afterwards.
    MarketplaceModerationPanel panel(setup);
    MarketplaceModel model;
    model.moderationStatus = c.status;
    model.reportCount = c.reports;
    // A code without a translation: the label then shows the text key itself, built from the
    // prefix and the code, so a reason new to the client stays readable.
    model.uploadReviewReason = "no_such_code";
    // 1234 is large enough to need a thousands separator, which is where the languages differ:
    // "1,234" in English, "1.234" in German. The counts need not add up to reportCount; the panel
    // shows the two separately.
    model.reportReasonCounts = {{MarketplaceReportReason::hateOrExtremism, 1234},
                                {MarketplaceReportReason::copyrightOrLicense, 2}};
    panel.setModel(model);
    panel.show();
    EXPECT_EQ(panel.reasonField()->placeholderText().toStdString(), localizedString(c.prompt, {}, c.code));
    EXPECT_EQ(panel.reportCountLabel()->text().toStdString(), c.count);
    EXPECT_EQ(panel.reviewReasonLabel()->text(), "market.upload.review.no_such_code");
    EXPECT_EQ(panel.releaseButton()->isEnabled(), c.releaseEnabled);
    EXPECT_EQ(!panel.removeButton()->isHidden(), c.removeShown);
    if (c.removeShown) {
      EXPECT_EQ(panel.removeButton()->isEnabled(), c.removeEnabled);
    }
    EXPECT_EQ(panel.abuseButton()->isEnabled(), c.abuseEnabled);
    // The reasons in the server's order, counted in the language's digits.
    ASSERT_EQ(panel.reasonRows().size(), 2U);
    EXPECT_EQ(panel.reasonRows()[0].first->text().toStdString(), localizedString("market.report.reason.hate", {}, c.code));
    EXPECT_EQ(panel.reasonRows()[0].second->text(), c.code == "de" ? "1.234" : "1,234");
  }
}

// In notice review the release and the abuse decision are out of reach, and look it in both
// schemes: neither keeps its colour (the accent's fill, the danger's outline and title), while
// the removal the notice allows keeps the danger's look.
TEST_F(MarketplaceDetailViewTest, DecisionsNoticeReviewKeepsOutOfReachLookDisabled) {
  using TestingSupport::colourShare;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // Set for the whole application before the panel is created, so its buttons are styled in that
    // scheme from the start. The light palette is put back after the loop for what follows.
    QApplication::setPalette(UI::uiPalette(dark));
    const UI::UiColors& colors = UI::uiColors(dark);
    MarketplaceModerationPanel::Setup setup;
    setup.languageCode = "en";
    setup.reviewingNotice = true;
    MarketplaceModerationPanel panel(setup);
    MarketplaceModel model;
    model.moderationStatus = MarketplaceModerationStatus::listed;
    panel.setModel(model);
    panel.resize(420, 320);
    panel.show();
    // Lets the layout and the pending style changes settle before the buttons' colours are
    // measured.
    QApplication::processEvents();
    ASSERT_FALSE(panel.abuseButton()->isEnabled());
    ASSERT_FALSE(panel.releaseButton()->isEnabled());
    ASSERT_TRUE(panel.removeButton()->isEnabled());
    EXPECT_LT(colourShare(*panel.abuseButton(), colors.danger), 0.01);
    EXPECT_LT(colourShare(*panel.releaseButton(), colors.accent), 0.01);
    // The same measure and the same limit of 0.01 as above, with the opposite result: it shows
    // that the measure does find the danger colour where a button wears it.
    EXPECT_GT(colourShare(*panel.removeButton(), colors.danger), 0.01) << "the removal stays in reach";
  }
  QApplication::setPalette(UI::uiPalette(false));
  for (const std::string code : {"en", "de"}) {
    MarketplaceModerationPanel::Setup setup;
    setup.languageCode = code;
    setup.reviewingNotice = true;
    MarketplaceModerationPanel panel(setup);
    MarketplaceModel model;
    model.moderationStatus = MarketplaceModerationStatus::listed;
    panel.setModel(model);
    panel.resize(420, 320);
    panel.show();
    snapshot(panel, "notice-review-decisions-" + code);
  }
}

// The menu's and the details button's symbols are drawn in the scheme's colours: dark on the
// light menu, light on the dark one; deletion stays red in both.
TEST_F(MarketplaceDetailViewTest, TheSymbolsFollowTheScheme) {
  // Replaces the account from SetUp with the publisher of this model, whose menu has both entries
  // the test compares.
  signIn("ada@publishers.invalid");
  auto detail = openDetail("seed-005");
  // The lightness of a symbol's drawn pixels, on average.
  const auto lightness = [](const QIcon& icon) {
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    long sum = 0;
    long count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor color = QColor::fromRgba(image.pixel(x, y));
        if (color.alpha() < 128) continue;
        sum += color.lightness();
        ++count;
      }
    }
    return count == 0 ? -1 : static_cast<int>(sum / count);
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // Changes the palette of a detail that is already open, so the symbols have to be redrawn and
    // not just drawn right the first time. The entries are looked up after the change for the same
    // reason.
    detail->setPalette(UI::uiPalette(dark));
    QApplication::processEvents();
    QAction* edit = menuEntry(*detail, "Edit");
    QAction* remove = nullptr;
    // Read from the menu as menuEntry has just left it. Calling menuEntry again would emit
    // aboutToShow a second time, which could replace the entry that edit points to.
    for (QAction* action : detail->overflowMenu()->menu()->actions()) {
      if (action->text() == "Delete published model") remove = action;
    }
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(remove, nullptr);
    const int shade = lightness(edit->icon());
    if (dark) {
      EXPECT_GT(shade, 150);
    } else {
      EXPECT_LT(shade, 100);
    }
    const QColor danger = UI::uiColors(dark).danger;
    const QImage red = remove->icon().pixmap(16, 16).toImage();
    // One fully opaque pixel whose red and green each lie less than 8 from the danger colour is
    // enough; a red of 200 would accept 193 to 207. Soft edges are skipped by the alpha check, and
    // both loops stop at the first hit.
    bool found = false;
    for (int y = 0; y < red.height() && !found; ++y) {
      for (int x = 0; x < red.width() && !found; ++x) {
        const QColor color = QColor::fromRgba(red.pixel(x, y));
        found = color.alpha() == 255 && std::abs(color.red() - danger.red()) < 8 &&
                std::abs(color.green() - danger.green()) < 8;
      }
    }
    EXPECT_TRUE(found);
  }
  snapshot(*detail, "detail-owner");
}

TEST_F(MarketplaceDetailViewTest, AnOwnerEditsTheModelWithASnapshotCoverAndDeletesIt) {
  signIn("ada@publishers.invalid");
  const std::string owner = session.currentUser()->sessionToken;
  const auto before = call("GET", "models/seed-005", owner);
  ASSERT_EQ(before.status, 200);
  // The raw bytes of the cover, kept to tell after the save whether the stored picture was really
  // replaced.
  const std::string coverBefore = call("GET", "covers/seed-005.jpg", owner).raw;
  auto detail = openDetail("seed-005");
  EXPECT_EQ(detail->titleLabel()->text().toStdString(), before.body["title"].get<std::string>());

  // Edit opens the editor over the model, with the preview mesh for the cover picker.
  QAction* edit = menuEntry(*detail, "Edit");
  ASSERT_NE(edit, nullptr);
  edit->trigger();
  ASSERT_TRUE(waitFor([&] { return detail->editor() != nullptr; }));
  PublishedModelEditorView* editor = detail->editor();
  // Selects the old title so that the typed one replaces it and is not added to it.
  editor->titleField()->selectAll();
  QTest::keyClicks(editor->titleField(), "Castle by the River");
  ASSERT_TRUE(editor->captureButton()->isEnabled());
  editor->captureButton()->click();
  ASSERT_NE(editor->picker(), nullptr);
  EXPECT_TRUE(editor->picker()->captureButton()->isEnabled()) << "a stored mesh shows at once";
  EXPECT_FALSE(editor->picker()->showsBuildingOverlay());
  snapshot(*editor->picker(), "cover-picker");
  editor->picker()->captureButton()->click();
  // The picker closes itself once the cover is taken. The editor below it stays open and goes on
  // with the new picture.
  ASSERT_TRUE(waitFor([&] { return editor->picker() == nullptr; }));
  ASSERT_FALSE(editor->screeningBox()->isHidden()) << "the picker gave a new cover";
  // The box came into view with the new cover. It is ticked first, and the Save button is checked
  // after that.
  editor->screeningBox()->click();
  ASSERT_TRUE(editor->saveButton()->isEnabled());
  editor->saveButton()->click();
  // The sheet goes once the save has been answered, and the editor goes with it, so the pointer
  // above is not used from here on.
  ASSERT_TRUE(waitFor([&] { return detail->editSheet() == nullptr; }));
  EXPECT_EQ(detail->titleLabel()->text(), "Castle by the River");
  const auto after = call("GET", "models/seed-005", owner);
  EXPECT_EQ(after.body["title"], "Castle by the River");
  const std::string coverAfter = call("GET", "covers/seed-005.jpg", owner).raw;
  EXPECT_FALSE(coverAfter.empty());
  EXPECT_NE(coverAfter, coverBefore) << "the stand-in holds the captured cover";

  // Delete asks, then the model leaves the marketplace and the screen closes.
  QAction* remove = menuEntry(*detail, "Delete published model");
  ASSERT_NE(remove, nullptr);
  remove->trigger();
  ASSERT_NE(detail->confirmation(), nullptr);
  // An owner is not asked for a reason, unlike the administrator in the moderation test, so this
  // click sends the deletion.
  buttonTitled(detail->confirmation(), "Delete")->click();
  ASSERT_TRUE(waitFor([&] { return closed == 1; }));
  // For the owner a deleted model is gone altogether, while a model removed by moderation still
  // answers an administrator with the status "removed".
  EXPECT_EQ(call("GET", "models/seed-005", owner).status, 404);
}

// The editor closed by Escape keeps what was typed and chosen for the model's next editor; its
// Cancel discards it. So the report sheet: Escape keeps the reason and the description, Cancel
// and a report sent leave none.
TEST_F(MarketplaceDetailViewTest, EscapeKeepsTheSheetsDraftsAndCancelDiscardsThem) {
  signIn("ada@publishers.invalid");
  auto detail = openDetail("seed-005");
  const QString stored = detail->titleLabel()->text();
  // Opens the editor through the menu, as a user does, and returns null if the entry is missing or
  // no editor appears; the callers assert on that. It is called anew after each closing, because
  // the earlier editor has gone with its sheet.
  const auto openEditor = [&]() -> PublishedModelEditorView* {
    QAction* edit = menuEntry(*detail, "Edit");
    if (edit == nullptr) return nullptr;
    edit->trigger();
    if (!waitFor([&] { return detail->editor() != nullptr; })) return nullptr;
    return detail->editor();
  };
  PublishedModelEditorView* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  editor->titleField()->selectAll();
  QTest::keyClicks(editor->titleField(), "Castle draft");
  QTest::keyClick(editor->titleField(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return detail->editSheet() == nullptr; }));
  editor = openEditor();
  ASSERT_NE(editor, nullptr);
  // The kept title comes back although nothing was saved: the draft belongs to the model, not to
  // the editor that was closed.
  EXPECT_EQ(editor->titleField()->text(), "Castle draft");
  EXPECT_TRUE(editor->saveButton()->isEnabled()) << "the model holds the kept title too";
  // The sheet's own close button keeps it as Escape does.
  QTest::keyClicks(editor->titleField(), " closed");
  QAbstractButton* close = nullptr;
  // Found by its class, and so is the Cancel button further down, so neither search depends on a
  // title.
  for (QAbstractButton* button : editor->findChildren<QAbstractButton*>())
    if (dynamic_cast<UI::CloseButton*>(button) != nullptr) close = button;
  ASSERT_NE(close, nullptr);
  close->click();
  ASSERT_TRUE(waitFor([&] { return detail->editSheet() == nullptr; }));
  editor = openEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->titleField()->text(), "Castle draft closed");
  QAbstractButton* cancel = nullptr;
  for (QAbstractButton* button : editor->findChildren<QAbstractButton*>())
    if (dynamic_cast<UI::InlineBackButton*>(button) != nullptr) cancel = button;
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  ASSERT_TRUE(waitFor([&] { return detail->editSheet() == nullptr; }));
  editor = openEditor();
  ASSERT_NE(editor, nullptr);
  // Back to the title the screen had at the start: no draft is left, and none of the earlier
  // closings reached the server.
  EXPECT_EQ(editor->titleField()->text(), stored);
  QTest::keyClick(editor->titleField(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return detail->editSheet() == nullptr; }));

  // The report sheet of a model the viewer may report.
  signIn("ada@example.org");
  auto reported = openDetail("seed-002");
  // Looks the field up in the sheet of the moment each time, so it can be defined before the first
  // beginReport has created a sheet.
  const auto notes = [&] { return reported->reportSheet()->findChild<QPlainTextEdit*>(); };
  reported->beginReport();
  ASSERT_NE(reported->reportSheet(), nullptr);
  reported->reportSheet()->selectReason(MarketplaceReportReason::spamOrMisleading);
  QTest::keyClicks(notes(), "draft text");
  QTest::keyClick(notes(), Qt::Key_Escape);
  // Unlike the editor's sheet, the report sheet is hidden and kept, so reportSheet() can still be
  // asked here. The next beginReport opens it for the model again.
  EXPECT_FALSE(reported->reportSheet()->isVisible());
  reported->beginReport();
  EXPECT_EQ(reported->reportSheet()->selectedReason(), MarketplaceReportReason::spamOrMisleading);
  EXPECT_EQ(notes()->toPlainText(), "draft text");
  buttonTitled(reported->reportSheet(), "Cancel")->click();
  reported->beginReport();
  // Cancel has dropped the reason as well as the text, so the sheet opens as it would for a model
  // without a draft.
  EXPECT_FALSE(reported->reportSheet()->selectedReason());
  EXPECT_EQ(notes()->toPlainText(), "");
  // Sent, it leaves no draft.
  reported->reportSheet()->selectReason(MarketplaceReportReason::spamOrMisleading);
  QTest::keyClicks(notes(), "sent text");
  QTest::mouseClick(reported->reportSheet()->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return reported->reportMessage().has_value(); }));
  // Drafts are filed under a kind and the model's ID. The lookup goes straight to that store,
  // since opening the sheet once more would show just what it chose to load.
  EXPECT_EQ(Drafts::ofRun().find("market-report", "seed-002"), nullptr);
}

// The screens in German, for a person to look at in both themes (TESSARIA_WRITE_SNAPSHOTS).
TEST_F(MarketplaceDetailViewTest, TheScreensInGerman) {
  detailLanguage = "de";
  {
    // The home view takes its language as an argument here, the detail takes it from
    // detailLanguage; both have to be set for a screen that is German throughout.
    MarketplaceHomeView home(homeServices("de"));
    home.resize(1180, 900);
    home.show();
    // Waits for 8 covers besides the 20 models, so that the picture of the grid shows covers and
    // not mostly empty cards.
    ASSERT_TRUE(waitFor([&] { return home.grid()->models().size() == 20 && home.grid()->shownCovers() >= 8; }));
    EXPECT_EQ(home.countLine()->text(), "20 geladen");
    snapshot(home, "home-wide-de");
    home.resize(640, 900);
    QApplication::processEvents();
    snapshot(home, "home-narrow-de");
    // Back to the wide layout before the click below, with the events processed, so that
    // cardRect(2) gives the card's place in the layout now on screen.
    home.resize(1180, 900);
    QApplication::processEvents();

    QTest::mouseClick(home.grid()->viewport(), Qt::LeftButton, {}, home.grid()->cardRect(2).center());
    ASSERT_NE(home.detail(), nullptr);
    auto* detail = static_cast<MarketplaceDetailView*>(home.detail());
    ASSERT_TRUE(waitFor([&] { return detail->didLoadPreviewMesh() && detail->permissionsAreCurrent(); }));
    EXPECT_EQ(detail->libraryButton()->text().toStdString(), localizedString("market.detail.addMyModels", {}, "de"));
    EXPECT_EQ(detail->detailsButton()->text().toStdString(), localizedString("model.detail.details", {}, "de"));
    snapshot(home, "detail-de");

    detail->beginReport();
    MarketplaceReportSheet* sheet = detail->reportSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->selectReason(MarketplaceReportReason::copyrightOrLicense);
    sheet->setNotes("Sieht aus wie eine Kopie.");
    EXPECT_EQ(sheet->sendButton()->text().toStdString(), localizedString("market.report.confirm.submit", {}, "de"));
    snapshot(*sheet, "report-sheet-de");
    // Closing the sheet this way sends nothing and leaves a draft for the model; SetUp clears the
    // drafts before the next test.
    sheet->close();
  }

  signIn("moderator@example.org", AppUserRole::admin);
  ASSERT_EQ(call("POST", "models/seed-001/moderation", session.currentUser()->sessionToken,
                 nlohmann::json{{"action", "hold_model"}, {"note", "Zur Prüfung."}})
                .status,
            200);
  // The block above has ended, so the home view and its detail are gone before the administrator's
  // detail is opened.
  auto detail = openDetail("seed-001");
  EXPECT_EQ(detail->detailsButton()->text().toStdString(), localizedString("market.moderation.quarantined", {}, "de"));
  detail->showDetails();
  ASSERT_NE(detail->moderationPanel(), nullptr);
  EXPECT_EQ(detail->moderationPanel()->reportCountLabel()->text(), "2 Meldungen");
  snapshot(*detail->detailsDialog(), "moderation-panel-de");
}

}  // namespace
}  // namespace Tessaria
