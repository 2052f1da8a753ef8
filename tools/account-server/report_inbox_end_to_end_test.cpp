// The administrators' report inbox over the program's marketplace store against the seeded
// stand-in, on Qt's offscreen platform: an administrator's open cases show one row per model and
// every case under "all"; a row opens its report; a member's token gets the server's refusal on
// the screen. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the grabbed images there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <chrono>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/offscreen_application.hpp"
#include "support/snapshots.hpp"

namespace tessaria {
namespace {

class ReportInboxEndToEndTest : public accountserver::MarketplaceStandIn {
 protected:
  static void SetUpTestSuite() {
    application_ = testing_support::makeOffscreenApplication("tessaria_report_inbox_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  void SetUp() override {
    MarketplaceStandIn::SetUp();
    MarketplaceStore::Services services;
    services.configuration = MarketplaceAPIConfiguration{};
    services.configuration->baseURL = server_->apiBaseURL();
    services.transport = std::make_shared<CurlTransport>(
        CurlTransport::Options{.extraCAFile = accountserver::standInAuthority()});
    services.executor = [](std::function<void()> work) {
      QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    };
    services.languageCode = [] { return std::string("en"); };
    store = std::make_unique<MarketplaceStore>(services);
  }

  void signIn(const std::string& email, AppUserRole role) {
    AppSessionUser user;
    user.email = email;
    user.sessionToken = session(email, role == AppUserRole::admin ? "admin" : "standard");
    user.userID = userID(email);
    user.role = role;
    sessions.signIn(user);
  }

  std::unique_ptr<ReportInboxView> open(const std::string& language) {
    auto view = std::make_unique<ReportInboxView>(ReportInboxServices{
        *store, sessions, [language] { return language; },
        [this](const MarketplaceReportInboxItem& report) { opened.push_back(report.id); }});
    view->resize(900, 700);
    view->show();
    return view;
  }

  static bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  static QList<QFrame*> rows(QWidget& view) { return view.findChildren<QFrame*>("reportRow"); }

  static void snapshot(QWidget& view, const std::string& name) {
    QApplication::processEvents();
    if (const auto file = testing_support::snapshotFile(name))
      view.grab().toImage().save(QString::fromStdString(file->string()));
  }

  inline static QApplication* application_ = nullptr;
  LocalSessionStore sessions;
  std::unique_ptr<MarketplaceStore> store;
  std::vector<std::string> opened;
};

TEST_F(ReportInboxEndToEndTest, AdministratorTriagesOpenAndAllReports) {
  signIn("root@example.org", AppUserRole::admin);
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      QApplication::setPalette(ui::uiPalette(dark));
      auto view = open(language);
      ASSERT_TRUE(runUntil([&] { return !view->isLoading() && !view->items().empty(); }));
      ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
      // The seed's two open reports concern one model: one row.
      EXPECT_EQ(view->items().size(), 2u);
      ASSERT_TRUE(runUntil([&] { return rows(*view).size() == 1; }));
      snapshot(*view, "report-inbox-open-" + language + (dark ? "-dark" : "-light") + ".png");

      auto* status = view->findChild<QComboBox*>("reportStatus");
      status->setCurrentIndex(1);  // "all" loads at once
      ASSERT_TRUE(runUntil([&] { return !view->isLoading() && rows(*view).size() == 2; }));
      snapshot(*view, "report-inbox-all-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(ui::uiPalette(false));
  auto view = open("en");
  ASSERT_TRUE(runUntil([&] { return rows(*view).size() == 1; }));
  QTest::mouseClick(rows(*view).front(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return opened.size() == 1; }));
  EXPECT_EQ(opened.front(), view->items().front().id);
}

TEST_F(ReportInboxEndToEndTest, MembersSeeNoReportsAndTheServersRefusal) {
  // A member sends nothing: the screen asks only with an administrator's token.
  QApplication::setPalette(ui::uiPalette(false));
  signIn("mia@example.org", AppUserRole::standard);
  auto view = open("en");
  QApplication::processEvents();
  EXPECT_FALSE(view->isLoading());
  EXPECT_TRUE(view->items().empty());

  // An account the program takes for an administrator, which the server does not: its refusal
  // is shown in place of the list.
  AppSessionUser pretender = *sessions.currentUser();
  pretender.role = AppUserRole::admin;
  sessions.signIn(pretender);
  view = open("en");
  ASSERT_TRUE(runUntil([&] { return !view->isLoading() && view->errorMessage().has_value(); }));
  EXPECT_TRUE(view->items().empty());
  // The server's words of its 403, not a generic failure.
  const auto refusal = call("GET", "admin/reports", pretender.sessionToken);
  ASSERT_EQ(refusal.status, 403);
  EXPECT_EQ(*view->errorMessage(), "Forbidden");
  const auto texts = view->findChildren<QLabel*>("reportErrorText");
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts.front()->text().toStdString(), *view->errorMessage());
  EXPECT_EQ(texts.front()->textFormat(), Qt::PlainText);
  snapshot(*view, "report-inbox-refused-en-light.png");
}

}  // namespace
}  // namespace tessaria
