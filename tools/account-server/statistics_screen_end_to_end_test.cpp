// The administrators' statistics dashboard on Qt's offscreen platform over the program's store
// and a stand-in seeded with three models, a like and a report: the cards show the stand-in's
// figures and a listed model opens; a refresh after the server has gone keeps the figures and
// says why; a member's token gets the server's refusal, a member the admin-only placeholder, and
// an answer for a session that has ended is dropped. Snapshots in light and dark, English and
// German.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "account/session_store.hpp"
#include "marketplace/views/admin/statistics_view.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/ui_colors.hpp"
#include "stand_in_screen_test_support.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new TestingSupport::StandInScreenApplication("statistics"));

class StatisticsScreenTest : public StandIn::MarketplaceStandIn {
 protected:
  void SetUp() override {
    server_ = StandIn::startTestServer();
    // Three models by four publishers, each model liked once, two reports on the first (one
    // for legal review), and downloads of 0, 37 and 74.
    server_->seed(3);
    const std::string member = session("member@example.org");
    ASSERT_EQ(call("POST", "models/seed-002/like", member).status, 200);
    ASSERT_EQ(call("POST", "models/seed-003/report", member,
                   nlohmann::json{{"reason", "spam_or_misleading"}, {"notes", "Copied."}})
                  .status,
              200);
    signIn("desk@example.org", "admin", AppUserRole::admin);
    store = TestingSupport::makeStandInScreenStore(server_->apiBaseURL());
  }
  void TearDown() override {
    // Replies still on their way find the screen gone.
    TestingSupport::finishRequests(*store);
    MarketplaceStandIn::TearDown();
  }

  void signIn(const std::string& email, const std::string& serverRole, AppUserRole role) {
    AppSessionUser user;
    user.email = email;
    user.sessionToken = session(email, serverRole);
    user.userID = userID(email);
    user.role = role;
    sessions.signIn(user);
  }

  std::unique_ptr<StatisticsView> open(const std::string& code = "en") {
    auto view = std::make_unique<StatisticsView>(StatisticsView::Services{
        *store, sessions, TestingSupport::qtExecutor(), code,
        [this](const MarketplaceModel& model) { opened = model.id; }});
    view->resize(1180, 1500);
    view->show();
    return view;
  }
  static void waitFor(const StatisticsView& view) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.state().isLoading(); }, 30000));
    QApplication::processEvents();
  }
  static QString value(const StatisticsView& view, std::string_view key) {
    const QLabel* label = view.metricValue(key);
    return label ? label->text() : QStringLiteral("(not shown)");
  }

  std::unique_ptr<MarketplaceStore> store;
  LocalSessionStore sessions;
  std::string opened;
};

TEST_F(StatisticsScreenTest, ShowsTheStandInsFiguresAndOpensAListedModel) {
  auto view = open();
  EXPECT_TRUE(view->state().isLoading()) << "the first showing loads";
  EXPECT_FALSE(view->refreshButton()->isEnabled());
  waitFor(*view);
  ASSERT_TRUE(view->state().statistics()) << view->state().errorMessage().value_or("");
  const struct {
    std::string_view key;
    const char* shown;
  } figures[] = {
      {"statistics.uploads", "3"},
      {"statistics.downloads", "111"},
      {"statistics.likes", "4"},
      {"statistics.reports", "3"},
      // Four publishers, the member and the administrator, all new this week.
      {"statistics.users", "6"},
      {"statistics.newUsers", "6"},
      {"statistics.boosts", "0"},
      {"statistics.removed", "0"},
      {"statistics.uploads7d", "3"},
      {"statistics.moderation.openReports", "3"},
      {"statistics.moderation.urgentReports", "0"},
      {"statistics.moderation.legalReports", "1"},
      {"statistics.moderation.abusiveReports", "0"},
      {"statistics.moderation.removedByReports", "0"},
      {"statistics.moderation.reviewTime", "0.0 h"},
  };
  for (const auto& figure : figures) EXPECT_EQ(value(*view, figure.key), figure.shown) << figure.key;
  EXPECT_TRUE(value(*view, "statistics.database").endsWith(" KB") ||
              value(*view, "statistics.database").endsWith(" MB"))
      << value(*view, "statistics.database").toStdString();
  EXPECT_EQ(view->metricValue("statistics.moderation.elevatedReports"), nullptr);
  ASSERT_NE(view->generatedLabel(), nullptr);
  EXPECT_TRUE(view->generatedLabel()->text().startsWith("Generated "));
  EXPECT_EQ(view->refreshFailureLabel(), nullptr);
  EXPECT_TRUE(view->refreshButton()->isEnabled());

  // Most downloaded first with its downloads, the liked model with its likes, the model with two
  // reports before the one with one.
  const auto& rows = view->topModelRows();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_TRUE(rows[0][0]->accessibleName().endsWith(", 74")) << rows[0][0]->accessibleName().toStdString();
  ASSERT_FALSE(rows[1].empty());
  EXPECT_TRUE(rows[1][0]->accessibleName().endsWith(", 2")) << rows[1][0]->accessibleName().toStdString();
  ASSERT_EQ(rows[2].size(), 2u);
  EXPECT_TRUE(rows[2][0]->accessibleName().endsWith(", 2"));
  rows[2][0]->click();
  EXPECT_EQ(opened, "seed-001");

  // Shown again with figures held: nothing is sent.
  view->hide();
  view->show();
  EXPECT_FALSE(view->state().isLoading());
}

TEST_F(StatisticsScreenTest, ARefreshAfterTheServerHasGoneKeepsTheFiguresAndSaysWhy) {
  auto view = open();
  waitFor(*view);
  ASSERT_TRUE(view->state().statistics());
  const QString generated = view->generatedLabel()->text();
  server_->stop();
  view->refreshButton()->click();
  EXPECT_TRUE(view->state().isLoading());
  EXPECT_FALSE(view->refreshButton()->isEnabled());
  EXPECT_EQ(value(*view, "statistics.uploads"), "3") << "a refresh keeps the figures on screen";
  waitFor(*view);
  ASSERT_NE(view->refreshFailureLabel(), nullptr);
  EXPECT_FALSE(view->refreshFailureLabel()->text().isEmpty());
  EXPECT_EQ(value(*view, "statistics.uploads"), "3");
  EXPECT_EQ(view->generatedLabel()->text(), generated);
  EXPECT_TRUE(view->refreshButton()->isEnabled()) << "the administrator may try again";
  TestingSupport::writeSnapshot(*view, "statistics-refresh-failed-light-en.png");

  // With no figures held the failure takes the page.
  auto fresh = open();
  waitFor(*fresh);
  ASSERT_NE(fresh->placeholderTitle(), nullptr);
  EXPECT_EQ(fresh->placeholderTitle()->text(), "Statistics unavailable");
  EXPECT_EQ(fresh->placeholderDescription()->text().toStdString(), fresh->state().errorMessage().value_or(""));
  EXPECT_FALSE(fresh->placeholderDescription()->text().isEmpty());
  EXPECT_EQ(fresh->refreshFailureLabel(), nullptr);
}

TEST_F(StatisticsScreenTest, MembersSeeTheAdminOnlyPlaceholderOrTheServersRefusal) {
  // A member: nothing is sent, and refreshing is not offered.
  signIn("member@example.org", "standard", AppUserRole::standard);
  auto view = open();
  EXPECT_FALSE(view->state().isLoading());
  ASSERT_NE(view->placeholderTitle(), nullptr);
  EXPECT_EQ(view->placeholderTitle()->text(), "Admin only");
  EXPECT_EQ(view->placeholderDescription()->text(), "Sign in with an admin account to view these statistics.");
  EXPECT_FALSE(view->refreshButton()->isEnabled());
  TestingSupport::writeSnapshot(*view, "statistics-admin-only-light-en.png");

  // An account the program takes for an administrator, which the server does not.
  signIn("pretender@example.org", "standard", AppUserRole::admin);
  ASSERT_EQ(call("GET", "admin/statistics", sessions.currentUser()->sessionToken).status, 403);
  auto refused = open();
  waitFor(*refused);
  EXPECT_FALSE(refused->state().statistics());
  ASSERT_NE(refused->placeholderTitle(), nullptr);
  EXPECT_EQ(refused->placeholderTitle()->text(), "Statistics unavailable");
  EXPECT_EQ(refused->placeholderDescription()->text(), "Forbidden");
}

TEST_F(StatisticsScreenTest, AnAnswerForASessionThatHasEndedIsDropped) {
  auto view = open();
  ASSERT_TRUE(view->state().isLoading());
  // Signed out before the answer is handed over.
  sessions.signOut();
  waitFor(*view);
  EXPECT_FALSE(view->state().statistics());
  EXPECT_FALSE(view->state().errorMessage());
  ASSERT_NE(view->placeholderTitle(), nullptr);
  EXPECT_EQ(view->placeholderTitle()->text(), "Admin only");

  // Signed in again as an administrator: the screen loads for the new session.
  signIn("second@example.org", "admin", AppUserRole::admin);
  EXPECT_TRUE(view->state().isLoading());
  waitFor(*view);
  EXPECT_TRUE(view->state().statistics());
}

TEST_F(StatisticsScreenTest, Snapshots) {
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(code);
      waitFor(*view);
      ASSERT_TRUE(view->state().statistics());
      if (TestingSupport::snapshotFile("probe")) QTest::qWait(400);  // the covers, for the eye
      TestingSupport::writeSnapshot(*view, std::string("statistics-") + (dark ? "dark" : "light") + "-" + code + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

}  // namespace
}  // namespace Tessaria
