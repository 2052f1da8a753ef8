// The publisher profile screen on Qt's offscreen platform over the program's store and the seeded
// stand-in: the header and the models grid, the block button that hides the models and brings
// them back, the own profile's list of blocked publishers; snapshots in light and dark, English
// and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "marketplace/client/marketplace_store.hpp"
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

}  // namespace
}  // namespace Tessaria
