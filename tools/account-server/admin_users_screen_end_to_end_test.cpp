// The administrators' user list on Qt's offscreen platform over the program's store and the
// seeded stand-in: the first page and the next one when the end of the list comes into view,
// the search once the typing settles, a card that opens the account's profile, and the
// admin-only panel for anyone else; snapshots in light and dark, English and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <set>

#include "localization/text_format.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin_users_view.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/ui_colors.hpp"
#include "stand_in_screen_test_support.hpp"
#include "support/offscreen_application.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

using TestingSupport::showsTheBackdropAt;

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new TestingSupport::StandInScreenApplication("admin-users"));

class AdminUsersScreenTest : public StandIn::MarketplaceStandIn {
 protected:
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    for (int i = 0; i < 24; ++i) session("member" + std::to_string(i) + "@example.org");
    viewer.email = "desk@example.org";
    viewer.sessionToken = session(viewer.email, "admin");
    viewer.userID = userID(viewer.email);
    viewer.role = AppUserRole::admin;
    store = TestingSupport::makeStandInScreenStore(server_->apiBaseURL());
  }
  void TearDown() override {
    // Replies still on their way find the screen gone.
    TestingSupport::finishRequests(*store);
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

  // Two accounts with a record: Ola's uploads are suspended; Pia reported three models, of which
  // one report was upheld and two were judged abusive (her reports are soft-shadowed for it).
  void giveRecords() {
    const std::string admin = viewer.sessionToken;
    session("ola@example.org");
    EXPECT_EQ(call("PATCH", "users/" + userID("ola@example.org"), admin,
                   nlohmann::json{{"uploadSuspended", true}, {"note", "Copies"}})
                  .status,
              200);
    const std::string pia = session("pia@example.org");
    const auto listing = call("GET", "models?sort=newest&limit=3");
    const std::string actions[] = {"remove", "reject_abusive", "reject_abusive"};
    for (int i = 0; i < 3; ++i) {
      const std::string model = listing.body["items"][i]["id"];
      EXPECT_EQ(call("POST", "models/" + model + "/report", pia,
                     nlohmann::json{{"reason", "spam_or_misleading"}, {"notes", "Spam"}})
                    .status,
                200);
      const auto reports = call("GET", "admin/reports?q=&limit=50&status=open&modelID=" + model, admin);
      std::string reportID;
      for (const auto& report : reports.body["items"])
        if (report["reporterUserID"] == userID("pia@example.org")) reportID = report["id"];
      EXPECT_FALSE(reportID.empty());
      nlohmann::json decision{{"action", actions[i]}, {"note", "Checked"}, {"reportID", reportID}};
      if (actions[i] == "remove") decision["reason"] = "spam_or_misleading";
      EXPECT_EQ(call("POST", "models/" + model + "/moderation", admin, decision).status, 200);
    }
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

TEST_F(AdminUsersScreenTest, CardsShowTheAvatarTheCreationDateAndTheReportersRecord) {
  giveRecords();
  const auto cardOf = [&](AdminUsersView& view, const std::string& email) -> QWidget* {
    view.searchField()->setText(QString::fromStdString(email));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const auto& users = view.paging().users();
          return users.size() == 1 && users[0].email == email && !view.paging().isLoading();
        },
        30000));
    QApplication::processEvents();
    return view.cards().empty() ? nullptr : view.cards()[0];
  };
  const auto marks = [](QWidget* card) {
    std::vector<std::string> texts;
    for (const auto* mark : card->findChildren<QLabel*>("adminUserMark")) texts.push_back(mark->text().toStdString());
    return texts;
  };
  auto view = open();
  waitFor(*view);
  QWidget* ola = cardOf(*view, "ola@example.org");
  ASSERT_NE(ola, nullptr);
  const auto* avatar = ola->findChild<QLabel*>("adminUserAvatar");
  ASSERT_NE(avatar, nullptr);
  EXPECT_TRUE(avatar->property("suspended").toBool()) << "the lock while uploads are suspended";
  EXPECT_EQ(avatar->toolTip(), "Suspended");
  EXPECT_EQ(marks(ola), std::vector<std::string>{"Suspended"});
  const auto* created = ola->findChild<QLabel*>("adminUserCreated");
  ASSERT_NE(created, nullptr);
  // The date in the screen's language, as every date of the program.
  EXPECT_EQ(created->text().toStdString(), formattedDate(std::chrono::system_clock::now(), false, "en"));

  QWidget* pia = cardOf(*view, "pia@example.org");
  ASSERT_NE(pia, nullptr);
  EXPECT_FALSE(pia->findChild<QLabel*>("adminUserAvatar")->property("suspended").toBool());
  EXPECT_EQ(pia->findChild<QLabel*>("adminUserAvatar")->toolTip(), "Standard");
  ASSERT_EQ(view->paging().users().size(), 1u);
  const auto& row = view->paging().users()[0];
  EXPECT_EQ(row.reporterUpheldReportCount, 1);
  EXPECT_EQ(row.reporterAbusiveReportCount, 2);
  EXPECT_FALSE(row.reportCooldownUntil) << "a cooldown takes three abusive reports";
  EXPECT_EQ(marks(pia), std::vector<std::string>{"1 upheld · 0 rejected"});
}

// In the three columns of the smallest window (a screen 810 wide) the German date and marks show
// whole inside their card: a mark that does not fit beside the date goes to the next line.
TEST_F(AdminUsersScreenTest, TheDateAndMarksShowWholeInANarrowGermanCard) {
  giveRecords();
  auto view = open("de");
  view->resize(810, 700);
  view->searchField()->setText("pia@example.org");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& users = view->paging().users();
        return users.size() == 1 && !view->paging().isLoading() && !view->cards().empty();
      },
      30000));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QWidget* card = view->cards()[0];
  int checked = 0;
  for (const char* name : {"adminUserCreated", "adminUserMark"}) {
    for (QLabel* label : card->findChildren<QLabel*>(name)) {
      ++checked;
      SCOPED_TRACE(label->text().toStdString());
      EXPECT_GE(label->width(), label->sizeHint().width()) << "squeezed";
      const QRect shown(label->mapTo(card, QPoint(0, 0)), label->size());
      EXPECT_TRUE(card->rect().contains(shown)) << "beyond the card";
    }
  }
  EXPECT_EQ(checked, 2);
}

TEST_F(AdminUsersScreenTest, Snapshots) {
  giveRecords();
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(code);
      waitFor(*view);
      // Every card's date in the screen's language ("31. Dez. 2026" under German).
      const std::string today = formattedDate(std::chrono::system_clock::now(), false, code);
      for (const auto* created : view->findChildren<QLabel*>("adminUserCreated"))
        EXPECT_EQ(created->text().toStdString(), today) << code;
      TestingSupport::writeSnapshot(*view, std::string("admin-users-") + (dark ? "dark" : "light") + "-" + code + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// The list stands on the window's own surface: the room below its cards shows what lies behind.
TEST_F(AdminUsersScreenTest, TheListShowsTheSurfaceBehindIt) {
  auto view = open();
  view->searchField()->setText("desk@example.org");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view->paging().users().size() == 1 && !view->paging().isLoading(); }, 30000));
  auto* scroll = view->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  const QRect area = scroll->geometry();
  EXPECT_TRUE(showsTheBackdropAt(*view, QPoint(area.center().x(), area.bottom() - 8)));
}

}  // namespace
}  // namespace Tessaria
