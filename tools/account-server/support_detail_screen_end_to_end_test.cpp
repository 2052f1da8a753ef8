// One support request on Qt's offscreen platform over the program's store and the seeded
// stand-in: the mailed-in request with its history, a reply sent after the confirmation that
// then shows in the history, case actions that change its status and lock the composer when it
// is closed, and an answer for an account that left dropped; snapshots in light and dark,
// English and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "marketplace/client/marketplace_store.hpp"
#include "localization/localizer.hpp"
#include "marketplace/views/support_desk_rules.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "marketplace_test_support.hpp"
#include "stand_in_screen_test_support.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/snapshots.hpp"

namespace tessaria {
namespace {

class SupportDetailScreenTest : public accountserver::MarketplaceStandIn {
 protected:
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    admin = session("desk@example.org", "admin");
    token = admin;
    store = testing_support::makeStandInScreenStore(server_->apiBaseURL());
    const auto id = server_->fileSupportMail("sam@example.org", "Export broke", "<p>It stops at 80 %.</p>");
    ASSERT_TRUE(id);
    bool done = false;
    store->supportRequest(*id, admin, [&](auto result) {
      if (auto* r = std::get_if<MarketplaceSupportRequest>(&result)) mailed = *r;
      done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    ASSERT_EQ(mailed.id, *id);
  }
  void TearDown() override {
    QApplication::processEvents();
    MarketplaceStandIn::TearDown();
  }

  std::unique_ptr<SupportDetailView> open(const std::string& code = "en") {
    auto view = std::make_unique<SupportDetailView>(
        SupportDetailView::Services{*store, [this] { return token; }, code,
                                    [this](const QString& q) { questions.push_back(q.toStdString()); return true; },
                                    [this](const MarketplaceSupportRequest&) { ++changes; }},
        mailed);
    view->resize(900, 1100);
    view->show();
    return view;
  }
  static void waitFor(const SupportDetailView& view) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isBusy(); }, 30000));
  }

  std::unique_ptr<MarketplaceStore> store;
  std::string admin;
  std::optional<std::string> token;
  MarketplaceSupportRequest mailed;
  std::vector<std::string> questions;
  int changes = 0;
};

TEST_F(SupportDetailScreenTest, ARepliedRequestShowsTheReplyAndActionsChangeItsStatus) {
  auto view = open();
  EXPECT_EQ(view->subjectField()->text(), "Export broke");
  EXPECT_FALSE(view->sendButton()->isEnabled());
  const auto before = view->historyRows().size();
  ASSERT_GE(before, 1u);

  view->bodyField()->setPlainText("  \n ");
  EXPECT_FALSE(view->sendButton()->isEnabled());
  view->bodyField()->setPlainText("Thanks, we are looking into it.");
  ASSERT_TRUE(view->sendButton()->isEnabled());
  view->sendButton()->click();
  EXPECT_EQ(questions.back(), localizedString("support.confirm.sendReply", {}, "en"));
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  EXPECT_GT(view->historyRows().size(), before);
  EXPECT_TRUE(view->bodyField()->toPlainText().isEmpty());
  EXPECT_EQ(view->subjectField()->text(), "Export broke");
  bool replyShown = false;
  for (const auto& m : view->request().messages) replyShown |= m.direction == "admin" && m.body == "Thanks, we are looking into it.";
  EXPECT_TRUE(replyShown);

  ASSERT_NE(view->actionButton("mark_reviewing"), nullptr);
  ASSERT_NE(view->actionButton("mark_waiting_user"), nullptr);
  view->actionButton("mark_waiting_user")->click();
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  EXPECT_EQ(view->request().status, "waiting_user");
  ASSERT_NE(view->actionButton("mark_done"), nullptr);
  view->actionButton("mark_done")->click();
  waitFor(*view);
  EXPECT_TRUE(SupportDesk::isClosed(view->request().status)) << view->request().status;
  view->bodyField()->setPlainText("one more");
  EXPECT_FALSE(view->bodyField()->isEnabled());
  EXPECT_FALSE(view->sendButton()->isEnabled());
  ASSERT_NE(view->actionButton("reactivate"), nullptr);
  view->actionButton("reactivate")->click();
  waitFor(*view);
  EXPECT_FALSE(SupportDesk::isClosed(view->request().status));
  EXPECT_EQ(view->bodyField()->toPlainText(), "one more");
  EXPECT_GE(changes, 4);

  // Rows open to their text by id.
  view->historyRows().back()->click();
  EXPECT_TRUE(view->historyRows().back()->text().startsWith(QString::fromUtf8("\u25BE")));
}

TEST_F(SupportDetailScreenTest, AnAnswerForAnAccountThatLeftIsDropped) {
  auto view = open();
  view->actionButton("mark_waiting_user")->click();
  token = session("other-desk@example.org", "admin");
  waitFor(*view);
  EXPECT_EQ(view->request().status, mailed.status);
  EXPECT_FALSE(view->errorMessage());
  EXPECT_EQ(changes, 0);
}

TEST_F(SupportDetailScreenTest, Snapshots) {
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(ui::uiPalette(dark));
      auto view = open(code);
      view->historyRows().front()->click();
      QApplication::processEvents();
      const QImage image = view->grab().toImage();
      const std::string name = std::string("support-detail-") + (dark ? "dark" : "light") + "-" + code + ".png";
      if (const auto file = testing_support::snapshotFile(name)) image.save(QString::fromStdString(file->string()));
    }
  }
  QApplication::setPalette(ui::uiPalette(false));
}

}  // namespace
}  // namespace tessaria
