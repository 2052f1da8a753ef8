// The publisher profile screen on Qt's offscreen platform over the program's store and the seeded
// stand-in: the header and the models grid, the block button that hides the models and brings
// them back, the own profile's list of blocked publishers; snapshots in light and dark, English
// and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <memory>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <nlohmann/json.hpp>

#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "marketplace/views/publisher_profile_model.hpp"
#include "marketplace/views/publisher_profile_view.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "stand_in_screen_test_support.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/offscreen_application.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new TestingSupport::StandInScreenApplication("profile-screen"));

class PublisherProfileScreenTest : public StandIn::MarketplaceStandIn {
 protected:
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    viewer.email = "mia@example.org";
    viewer.displayName = "Mia";
    viewer.sessionToken = session(viewer.email);
    viewer.userID = userID(viewer.email);
    session("ada@publishers.invalid");
    store = TestingSupport::makeStandInScreenStore(server_->apiBaseURL());
  }
  void TearDown() override {
    // Replies still on their way find the screen gone.
    TestingSupport::finishRequests(*store);
    MarketplaceStandIn::TearDown();
  }

  struct Screen {
    std::unique_ptr<PublisherProfileModel> model;
    std::unique_ptr<PublisherProfileView> view;
  };
  Screen open(const std::string& id, const std::string& code = "en") {
    MarketplaceUserProfile profile;
    profile.id = id;
    Screen screen;
    screen.model = std::make_unique<PublisherProfileModel>(
        PublisherProfileModel::Services{*store,
                                        [this]() -> std::optional<AppSessionUser> { return viewer; },
                                        [code] { return code; },
                                        {},
                                        {}},
        profile);
    screen.view = std::make_unique<PublisherProfileView>(*screen.model, code);
    screen.model->setChanged([view = screen.view.get()] { view->refresh(); });
    screen.view->resize(980, 760);
    screen.view->show();
    screen.model->reload();
    return screen;
  }
  static bool settled(const Screen& s) {
    return !s.model->isLoading() && !s.model->isUpdatingBlock() && !s.model->loadingBlocks();
  }
  static void waitFor(const Screen& s) { ASSERT_TRUE(QTest::qWaitFor([&] { return settled(s); }, 30000)); }
  static void snapshot(QWidget& widget, const std::string& name) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QImage image = widget.grab().toImage();
    if (const auto file = TestingSupport::snapshotFile(name)) image.save(QString::fromStdString(file->string()));
  }

  std::unique_ptr<MarketplaceStore> store;
  AppSessionUser viewer;
};

TEST_F(PublisherProfileScreenTest, BlockingHidesThePublishersModelsUntilUnblocked) {
  auto screen = open(userID("ada@publishers.invalid"));
  ASSERT_NE(screen.view->stateTitle(), nullptr);
  EXPECT_EQ(screen.view->stateTitle()->text(), "Loading public models …");
  waitFor(screen);
  EXPECT_EQ(screen.view->nameLabel()->text(), "Ada Builder");
  EXPECT_EQ(screen.view->nameLabel()->textFormat(), Qt::PlainText);
  EXPECT_GT(screen.view->modelCardCount(), 0);
  ASSERT_NE(screen.view->blockButton(), nullptr);
  EXPECT_EQ(screen.view->blockButton()->text(), "Block publisher for me");

  screen.view->blockButton()->click();
  waitFor(screen);
  EXPECT_EQ(screen.view->modelCardCount(), 0);
  // What is drawn, not only what was built: no card but the header's is left on screen.
  const auto cards = screen.view->findChildren<UI::Card*>();
  EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [](const UI::Card* c) { return c->isVisible(); }), 1);
  EXPECT_EQ(screen.view->stateTitle(), nullptr);
  ASSERT_NE(screen.view->blockButton(), nullptr);
  EXPECT_EQ(screen.view->blockButton()->text(), "Unblock publisher");

  auto own = open(viewer.userID);
  waitFor(own);
  ASSERT_NE(own.view->blockedListToggle(), nullptr);
  own.view->blockedListToggle()->click();
  waitFor(own);
  ASSERT_EQ(own.view->unblockButtons().size(), 1u);
  // The own profile has no published models.
  ASSERT_NE(own.view->stateTitle(), nullptr);
  EXPECT_EQ(own.view->stateTitle()->text(), "No published models yet");

  screen.view->blockButton()->click();
  waitFor(screen);
  EXPECT_GT(screen.view->modelCardCount(), 0);
  EXPECT_EQ(screen.view->blockButton()->text(), "Block publisher for me");
}

// A model held for review after its publication stays listed to its publisher, marked as awaiting
// its review; his public models carry no mark.
TEST_F(PublisherProfileScreenTest, AHeldModelIsListedToItsPublisherAsAwaitingReview) {
  const std::string admin = session("desk@example.org", "admin");
  const std::string adaID = userID("ada@publishers.invalid");
  const nlohmann::json listed = call("GET", "users/" + adaID + "/models?offset=0&limit=50").body["items"];
  ASSERT_GE(listed.size(), 2u);
  const std::string held = listed[0]["id"];
  ASSERT_EQ(call("POST", "models/" + held + "/moderation", admin,
                 nlohmann::json{{"action", "hold_model"}, {"note", "Checking"}})
                .status,
            200);
  viewer.email = "ada@publishers.invalid";
  viewer.displayName = "Ada Builder";
  viewer.sessionToken = session(viewer.email);
  viewer.userID = adaID;
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + code);
      QApplication::setPalette(UI::uiPalette(dark));
      auto own = open(adaID, code);
      waitFor(own);
      const auto& models = own.model->models();
      ASSERT_EQ(models.size(), listed.size()) << "the held model stays listed to its publisher";
      // The header counts the uploads the profile lists, the held one among them.
      EXPECT_EQ(own.model->profile().modelCount, static_cast<std::int64_t>(models.size()));
      const std::string mark = localizedString("saved.upload.status.underReview", {}, code);
      for (std::size_t i = 0; i < models.size(); ++i) {
        const std::string spoken = own.view->modelCards().at(i)->accessibleDescription().toStdString();
        EXPECT_EQ(spoken.find(mark) != std::string::npos, models[i].id == held) << models[i].id << ": " << spoken;
      }
      snapshot(*own.view, std::string("profile-held-") + (dark ? "dark-" : "light-") + code + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

TEST_F(PublisherProfileScreenTest, Snapshots) {
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      const std::string suffix = std::string(dark ? "dark" : "light") + "-" + code + ".png";
      auto screen = open(userID("ada@publishers.invalid"), code);
      waitFor(screen);
      snapshot(*screen.view, "profile-publisher-" + suffix);
      // The previous round may have left the publisher blocked for this viewer.
      if (screen.model->profile().viewerHasBlockedPublisher != true) {
        screen.view->blockButton()->click();
        waitFor(screen);
      }
      snapshot(*screen.view, "profile-blocked-" + suffix);
      screen.view->blockButton()->click();
      waitFor(screen);
      auto own = open(viewer.userID, code);
      waitFor(own);
      own.view->blockedListToggle()->click();
      waitFor(own);
      snapshot(*own.view, "profile-own-" + suffix);
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// Each card shows the model's cover through the store's cover loader, square and as wide as the
// card's inside, the likes over its top-trailing corner; every card is at least 198 high, and a
// card grows with its width so that the square fits.
TEST_F(PublisherProfileScreenTest, TheModelCardsShowTheirCoversSquareAndAtLeast198High) {
  auto covers = std::make_shared<MarketplaceCoverImages>(store->covers(), TestingSupport::qtExecutor());
  int requested = 0;
  const PublisherProfileView::CoverLoad load = [&](const MarketplaceModel& model,
                                                   std::function<void(const QImage&)> arrived) {
    ++requested;
    covers->load(model, viewer.sessionToken, std::move(arrived));
  };
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      SCOPED_TRACE(code + (dark ? " dark" : " light"));
      QApplication::setPalette(UI::uiPalette(dark));
      MarketplaceUserProfile profile;
      profile.id = userID("ada@publishers.invalid");
      PublisherProfileModel model(PublisherProfileModel::Services{*store,
                                                                  [this]() -> std::optional<AppSessionUser> {
                                                                    return viewer;
                                                                  },
                                                                  [code] { return code; },
                                                                  {},
                                                                  {}},
                                  profile);
      PublisherProfileView view(model, code, load);
      model.setChanged([&view] { view.refresh(); });
      view.resize(980, 900);
      view.show();
      model.reload();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading() && view.modelCardCount() > 0; }, 30000));
      ASSERT_FALSE(model.models().empty());
      for (const MarketplaceModel& shown : model.models()) ASSERT_TRUE(shown.previewImageURL) << shown.id;
      // Every cover arrives and is drawn.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            for (const MarketplaceModel& shown : model.models())
              if (view.cover(shown.id).isNull()) return false;
            return true;
          },
          30000));
      QApplication::processEvents();
      for (QPushButton* card : view.modelCards()) {
        EXPECT_GE(card->height(), 198);
        // The inset, the square as wide as the inside, the title and the figures.
        EXPECT_EQ(card->height(), std::max(198, 12 + (card->width() - 24) + 8 + 20 + 8 + 16 + 12));
        EXPECT_FALSE(card->accessibleDescription().isEmpty());
      }
      // The picture of the first card: its cover's middle is the cover's, not the placeholder's.
      QPushButton* first = view.modelCards().front();
      const QImage drawn = first->grab().toImage();
      const QImage cover = view.cover(model.models().front().id);
      const QColor middle = drawn.pixelColor(drawn.width() / 2, 12 + (first->width() - 24) / 2);
      const QColor expected = cover.pixelColor(cover.width() / 2, cover.height() / 2);
      EXPECT_NEAR(middle.red(), expected.red(), 40);
      EXPECT_NEAR(middle.green(), expected.green(), 40);
      EXPECT_NEAR(middle.blue(), expected.blue(), 40);
      snapshot(view, "profile-cards-" + std::string(dark ? "dark" : "light") + "-" + code + ".png");
      // A narrow card keeps its minimum height.
      view.resize(520, 900);
      QApplication::processEvents();
      QApplication::processEvents();
      for (QPushButton* card : view.modelCards()) EXPECT_GE(card->height(), 198);
      snapshot(view, "profile-cards-narrow-" + std::string(dark ? "dark" : "light") + "-" + code + ".png");
      TestingSupport::finishRequests(*store);
    }
  }
  EXPECT_GT(requested, 0);
  QApplication::setPalette(UI::uiPalette(false));
}

}  // namespace
}  // namespace Tessaria
