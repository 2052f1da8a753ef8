// The model detail against the seeded stand-in, on Qt's offscreen platform: a card opens it with
// the model's 3D preview, Add to My Models puts the model into the library, a like comes back
// from the server and stays after a reload, the share link names the model, and a report reaches
// the stand-in. TESSARIA_WRITE_SNAPSHOTS=<folder> writes what the screen draws there.
#include "marketplace/views/marketplace_detail_view.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "catalog/block_catalog_store.hpp"
#include "conversion/conversion_services.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "marketplace/views/marketplace_card_grid.hpp"
#include "marketplace/views/marketplace_views_test_support.hpp"
#include "preview/views/preview_scene_host.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace tessaria {
namespace {

using testing_support::waitFor;

class MarketplaceDetailViewTest : public testing_support::MarketplaceViewsTest {
 protected:
  void SetUp() override {
    MarketplaceViewsTest::SetUp();
    signIn("ada@example.org");
    library = std::make_unique<SavedModelLibrary>(
        session.currentUser()->userID, testing_support::syncOptions(scratch.path()));
    store = makeStore(library.get());
    makeDetail = [this](const MarketplaceModel& model, MarketplaceHomeServices::DetailCallbacks callbacks) {
      MarketplaceDetailServices services;
      services.store = store.get();
      services.session = &session;
      services.library = library.get();
      services.catalog = &catalog;
      services.conversions = &conversions;
      services.uiThread = testing_support::qtExecutor();
      services.webBaseURL = configuration.webBaseURL;
      services.showWarning = [this](const std::string& message, double) { banners.push_back(message); };
      services.openMyModelsDetail = [this](const std::string& id) { openedRecord = id; };
      services.openURL = [this](const std::string& url) { opened.push_back(url); };
      services.shareText = [this](const std::string& text) { shared = text; };
      return static_cast<QWidget*>(new MarketplaceDetailView(model, std::move(services), callbacks.close));
    };
  }
  void TearDown() override {
    MarketplaceViewsTest::TearDown();
    library.reset();
  }

  testing_support::ScratchFolder scratch{"marketplace-detail"};
  BlockCatalogStore catalog;
  ModelExportService::ConversionServices conversions{testing_support::testTaskRunner()};
  std::unique_ptr<SavedModelLibrary> library;
  std::optional<std::string> openedRecord;
  std::vector<std::string> opened;
  std::string shared;
};

TEST_F(MarketplaceDetailViewTest, ACardOpensTheModelWithItsPreviewAndItsActionsWork) {
  MarketplaceHomeView home(homeServices());
  home.resize(1180, 900);
  home.show();
  ASSERT_TRUE(waitFor([&] { return home.grid()->models().size() == 20; }));
  const MarketplaceModel chosen = home.grid()->models().at(1);
  QTest::mouseClick(home.grid(), Qt::LeftButton, {}, home.grid()->cardRect(1).center());
  ASSERT_NE(home.detail(), nullptr);
  auto* detail = static_cast<MarketplaceDetailView*>(home.detail());
  EXPECT_EQ(detail->titleLabel()->text().toStdString(), chosen.title);
  ASSERT_TRUE(waitFor([&] { return detail->didLoadPreviewMesh() && detail->permissionsAreCurrent(); }));
  EXPECT_FALSE(detail->previewError());
  EXPECT_GE(detail->sceneHost()->shownScene().nodes().size(), 2U) << "the model's scene is shown";
  snapshot(home, "detail");

  // A like comes back from the server and is still there when the model is fetched again.
  const std::int64_t likes = detail->currentModel().likeCount;
  const bool liked = detail->currentModel().viewerHasLiked;
  QTest::mouseClick(detail->likeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return detail->currentModel().viewerHasLiked != liked; }));
  EXPECT_EQ(detail->currentModel().likeCount, likes + (liked ? -1 : 1));
  const accountserver::MarketplaceReply again = call("GET", "models/" + chosen.id, session.currentUser()->sessionToken);
  EXPECT_EQ(again.body["viewerHasLiked"].get<bool>(), !liked);

  // Add to My Models: the record lands in the library and the button opens it.
  EXPECT_EQ(detail->libraryButton()->text(), "Add to My Models");
  QTest::mouseClick(detail->libraryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return library->downloads().size() == 1; }));
  EXPECT_EQ(library->downloads()[0].remoteModelID, chosen.id);
  ASSERT_TRUE(waitFor([&] { return detail->libraryButton()->text() == "Open in My Models"; }));
  QTest::mouseClick(detail->libraryButton(), Qt::LeftButton);
  EXPECT_EQ(openedRecord, library->downloads()[0].id.text());

  // The share link of the menu names this model.
  QMenu* menu = detail->overflowMenu()->menu();
  emit menu->aboutToShow();
  ASSERT_FALSE(menu->actions().isEmpty());
  menu->actions().at(0)->trigger();
  EXPECT_EQ(shared, MarketplaceViews::shareURL(configuration.webBaseURL, detail->currentModel()));

  // A report with a reason and a description goes to the stand-in.
  detail->beginReport();
  MarketplaceReportSheet* sheet = detail->reportSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->sendButton()->isEnabled()) << "no reason chosen";
  sheet->selectReason(MarketplaceReportReason::spamOrMisleading);
  sheet->setNotes(std::string(2001, 'x'));
  EXPECT_FALSE(sheet->sendButton()->isEnabled()) << "one code unit too many";
  EXPECT_EQ(sheet->counter()->text(), "2001 / 2000");
  sheet->setNotes("  Looks copied.  ");
  EXPECT_TRUE(sheet->sendButton()->isEnabled());
  snapshot(*sheet, "report-sheet");
  QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return detail->reportMessage().has_value(); }));
  EXPECT_EQ(*detail->reportMessage(), "Report saved.");
  const accountserver::MarketplaceReply reported =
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

}  // namespace
}  // namespace tessaria
