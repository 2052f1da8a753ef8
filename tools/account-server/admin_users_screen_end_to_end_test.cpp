// The administrators' user list on Qt's offscreen platform over the program's store and the
// seeded stand-in: the first page and the next one when the end of the list comes into view,
// the search once the typing settles, a card that opens the account's profile, and the
// admin-only panel for anyone else; snapshots in light and dark, English and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <set>

#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin_users_view.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "stand_in_screen_test_support.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/offscreen_application.hpp"
#include "support/snapshots.hpp"

namespace tessaria {
namespace {

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new testing_support::StandInScreenApplication("admin-users"));

class AdminUsersScreenTest : public accountserver::MarketplaceStandIn {
 protected:
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    for (int i = 0; i < 24; ++i) session("member" + std::to_string(i) + "@example.org");
    viewer.email = "desk@example.org";
    viewer.sessionToken = session(viewer.email, "admin");
    viewer.userID = userID(viewer.email);
    viewer.role = AppUserRole::admin;
    store = testing_support::makeStandInScreenStore(server_->apiBaseURL());
  }
  void TearDown() override {
    // Replies still on their way find the screen gone.
    testing_support::finishRequests(*store);
    MarketplaceStandIn::TearDown();
  }

  std::unique_ptr<AdminUsersView> open(const std::string& code = "en") {
    auto view = std::make_unique<AdminUsersView>(AdminUsersView::Services{
        *store, [this] { return viewer; }, code, [this](const MarketplaceUserProfile& p) { opened = p.id; }});
    view->resize(1100, 800);
    view->show();
    view->reload();
    return view;
  }
  static void waitFor(const AdminUsersView& view) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.paging().isLoading() && !view.paging().isLoadingMore(); }, 30000));
  }

  std::unique_ptr<MarketplaceStore> store;
  AppSessionUser viewer;
  std::string opened;
};

TEST_F(AdminUsersScreenTest, PagesSearchesAndOpensAProfile) {
  auto view = open();
  waitFor(*view);
  ASSERT_EQ(view->paging().users().size(), 20u);
  EXPECT_TRUE(view->paging().hasMore());
  EXPECT_EQ(view->countLabel()->text(), "20 users");
  view->loadMoreIfNeeded();
  waitFor(*view);
  const std::size_t all = view->paging().users().size();
  EXPECT_GT(all, 20u);
  // No account twice, whatever the pages held.
  std::set<std::string> ids;
  for (const auto& u : view->paging().users()) ids.insert(u.id);
  EXPECT_EQ(ids.size(), all);

  view->searchField()->setText("  member7@example.org ");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->paging().users().size() < all && !view->paging().isLoading(); }, 30000));
  ASSERT_EQ(view->paging().users().size(), 1u);
  QApplication::processEvents();
  ASSERT_EQ(view->cards().size(), 1u);
  view->cards()[0]->click();
  EXPECT_EQ(opened, userID("member7@example.org"));
}

TEST_F(AdminUsersScreenTest, AnyoneButAnAdministratorSeesTheAdminOnlyPanel) {
  viewer.role = AppUserRole::standard;
  auto view = open();
  EXPECT_FALSE(view->paging().isLoading());
  ASSERT_NE(view->stateTitle(), nullptr);
  EXPECT_EQ(view->stateTitle()->text(), "Admin only");
  EXPECT_TRUE(view->paging().users().empty());
}

TEST_F(AdminUsersScreenTest, Snapshots) {
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(ui::uiPalette(dark));
      auto view = open(code);
      waitFor(*view);
      testing_support::writeSnapshot(*view, std::string("admin-users-") + (dark ? "dark" : "light") + "-" + code + ".png");
    }
  }
  QApplication::setPalette(ui::uiPalette(false));
}

}  // namespace
}  // namespace tessaria
