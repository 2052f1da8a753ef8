// The sender blocks on Qt's offscreen platform over the program's store and the stand-in: an
// address blocked after the confirmation (its mailed-in requests are then refused) and unblocked
// with an empty note, the trimmed address sent, paging with load more, the request mode fixed to
// the requester's address, and an answer for an account that left dropped; snapshots in light
// and dark, English and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/support_senders_view.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/ui_colors.hpp"
#include "stand_in_screen_test_support.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

class SupportSendersScreenTest : public StandIn::MarketplaceStandIn {
 protected:
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    admin = session("desk@example.org", "admin");
    token = admin;
    store = TestingSupport::makeStandInScreenStore(server_->apiBaseURL());
  }
  void TearDown() override {
    // Replies still on their way find the screen gone.
    TestingSupport::finishRequests(*store);
    MarketplaceStandIn::TearDown();
  }

  std::unique_ptr<SupportSendersView> open(std::string email = "", std::optional<std::string> requestID = std::nullopt,
                                           const std::string& code = "en") {
    auto view = std::make_unique<SupportSendersView>(
        SupportSendersView::Services{*store, [this] { return token; }, code,
                                     [this](const QString&, const QString& message, const QString& confirm, bool) {
                                       questions.push_back(message.toStdString());
                                       confirmations.push_back(confirm.toStdString());
                                       return true;
                                     },
                                     [this] { ++dismissed; }},
        std::move(email), std::move(requestID));
    view->resize(680, 650);
    view->show();
    waitFor(*view);
    return view;
  }
  static void waitFor(const SupportSendersView& view) {
    // Loads start once the typing settles (the first a moment after the sheet shows).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !view.isWaitingForTyping() && !view.list().isLoading() && !view.list().isSaving(); }, 30000));
    // New rows show once the event loop has run.
    QApplication::processEvents();
  }
  static const MarketplaceSupportSender* listed(const SupportSendersView& view, const std::string& email) {
    const auto& items = view.list().items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& s) { return s.email == email; });
    return found == items.end() ? nullptr : &*found;
  }
  void block(const std::string& email) {
    EXPECT_EQ(call("POST", "admin/support-senders", admin,
                   nlohmann::json{{"email", email}, {"blocked", true}, {"reason", "Bulk"}})
                  .status,
              200);
  }

  std::unique_ptr<MarketplaceStore> store;
  std::string admin;
  std::optional<std::string> token;
  std::vector<std::string> questions;
  std::vector<std::string> confirmations;
  int dismissed = 0;
};

TEST_F(SupportSendersScreenTest, ASenderIsBlockedAndUnblocked) {
  auto view = open();
  // The address goes out trimmed; the reason needs three characters to block.
  view->emailField()->setText("  noise@example.org ");
  view->reasonField()->setPlainText(" ab ");
  EXPECT_FALSE(view->blockButton()->isEnabled());
  EXPECT_FALSE(view->unblockButton()->isEnabled()) << "an address without a block has nothing to lift";
  view->reasonField()->setPlainText("Bulk mail");
  ASSERT_TRUE(view->blockButton()->isEnabled());
  view->blockButton()->click();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("noise@example.org"), std::string::npos);
  EXPECT_EQ(confirmations[0], "Block sender");
  EXPECT_FALSE(view->closeButton()->isEnabled()) << "the sheet stays while the decision is sent";
  waitFor(*view);
  ASSERT_FALSE(view->list().error()) << *view->list().error();
  EXPECT_EQ(view->list().success(), "Sender blocked. No account suspension was applied.");
  EXPECT_TRUE(view->reasonField()->toPlainText().isEmpty());
  const auto* entry = listed(*view, "noise@example.org");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->blocked);
  EXPECT_EQ(entry->reason, "Bulk mail");
  EXPECT_FALSE(server_->fileSupportMail("noise@example.org", "Hi", "Buy")) << "a blocked sender mails in vain";

  // Unblocking with an empty note.
  EXPECT_TRUE(view->unblockButton()->isEnabled());
  view->unblockButton()->click();
  EXPECT_EQ(confirmations.back(), "Unblock sender");
  waitFor(*view);
  ASSERT_FALSE(view->list().error()) << *view->list().error();
  EXPECT_EQ(view->list().success(), "Sender unblocked. New support messages are allowed again.");
  EXPECT_FALSE(listed(*view, "noise@example.org")->blocked);
  EXPECT_TRUE(server_->fileSupportMail("noise@example.org", "Hi", "Sorry"));

  // Picking a row takes its address and clears the success text.
  ASSERT_FALSE(view->selectButtons().empty());
  view->selectButtons().front()->click();
  EXPECT_EQ(view->emailField()->text().toStdString(), view->list().items().front().email);
  EXPECT_FALSE(view->list().success());

  // The server refuses an address that is none: the text stays for another try.
  view->emailField()->setText("not an address");
  view->reasonField()->setPlainText("Bulk mail");
  view->blockButton()->click();
  waitFor(*view);
  EXPECT_TRUE(view->list().error());
  EXPECT_EQ(view->reasonField()->toPlainText(), "Bulk mail");
  view->closeButton()->click();
  EXPECT_EQ(dismissed, 1);
}

TEST_F(SupportSendersScreenTest, TheListSearchesAndPages) {
  for (int i = 0; i < 55; ++i) block("bulk" + std::to_string(i) + "@paging.example");
  auto view = open();
  view->searchField()->setText("paging.example");
  waitFor(*view);
  EXPECT_EQ(view->list().items().size(), 50u);
  ASSERT_NE(view->loadMoreButton(), nullptr);
  view->loadMoreButton()->click();
  waitFor(*view);
  EXPECT_EQ(view->list().items().size(), 55u);
  EXPECT_EQ(view->loadMoreButton(), nullptr);
  view->searchField()->setText("bulk7@");
  waitFor(*view);
  ASSERT_EQ(view->list().items().size(), 1u);
  EXPECT_EQ(view->list().items()[0].email, "bulk7@paging.example");
  view->searchField()->setText("nothing.like.this");
  waitFor(*view);
  EXPECT_TRUE(view->list().items().empty());
  bool emptyShown = false;
  for (const QLabel* label : view->findChildren<QLabel*>())
    emptyShown |= label->isVisible() && label->text().startsWith("No matching entries.");
  EXPECT_TRUE(emptyShown);
}

TEST_F(SupportSendersScreenTest, FromARequestTheAddressIsFixed) {
  block("sam@example.org");
  auto view = open("sam@example.org", "request-1");
  EXPECT_TRUE(view->isRequestMode());
  EXPECT_FALSE(view->emailField()->isEnabled());
  EXPECT_FALSE(view->searchField()->isEnabled());
  EXPECT_TRUE(view->selectButtons().empty());
  ASSERT_EQ(view->list().items().size(), 1u);
  EXPECT_TRUE(view->list().items()[0].blocked);
  // Without a requester address both decisions stay off.
  auto none = open("", "request-2");
  none->reasonField()->setPlainText("Bulk mail");
  EXPECT_FALSE(none->blockButton()->isEnabled());
  EXPECT_FALSE(none->unblockButton()->isEnabled());
}

TEST_F(SupportSendersScreenTest, AnAnswerForAnAccountThatLeftIsDropped) {
  auto view = open("noise@example.org");
  view->reasonField()->setPlainText("Bulk mail");
  view->blockButton()->click();
  token = session("other-desk@example.org", "admin");
  waitFor(*view);
  EXPECT_FALSE(view->list().success());
  EXPECT_FALSE(view->list().error());
  // Signed out: nothing loads and nothing is said.
  token.reset();
  view->searchField()->setText("noise");
  waitFor(*view);
  EXPECT_FALSE(view->list().error());
}

TEST_F(SupportSendersScreenTest, ARefusalIsShownInTheServersWords) {
  token = session("mia@example.org");
  auto view = open("", std::nullopt, "de");
  ASSERT_TRUE(view->list().error());
  EXPECT_EQ(*view->list().error(), "Forbidden");
}

// The seeded old automatic entry is recorded as blocked, yet inactive: the server lets its mail
// through, so its row reads "Not blocked" beside the note, and there is no block to lift.
TEST_F(SupportSendersScreenTest, AnOldAutomaticEntryReadsAsInactiveAndTheSearchNamesSenders) {
  struct Case {
    std::string code, search, state, legacy;
  };
  for (const Case& c : {Case{"en", "Search senders", "Not blocked",
                             "Old automatic entry \u2014 inactive. Review before explicitly blocking."},
                        Case{"de", "Absender suchen", "Nicht gesperrt",
                             "Alter automatischer Eintrag \u2013 inaktiv. Vor einer ausdr\u00FCcklichen Sperre bitte "
                             "pr\u00FCfen."}}) {
    auto view = open("spam@example.invalid", std::nullopt, c.code);
    EXPECT_EQ(view->searchField()->placeholderText().toStdString(), c.search);
    const auto* entry = listed(*view, "spam@example.invalid");
    ASSERT_NE(entry, nullptr) << "seeded";
    EXPECT_EQ(entry->source, "legacy");
    EXPECT_TRUE(entry->blocked) << "as recorded";
    std::vector<std::string> shown;
    for (const QLabel* label : view->findChildren<QLabel*>())
      if (label->isVisible()) shown.push_back(label->text().toStdString());
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.legacy), shown.end()) << c.code;
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.state), shown.end()) << c.code;
    EXPECT_EQ(std::find(shown.begin(), shown.end(), c.code == "de" ? "Gesperrt" : "Blocked"), shown.end()) << c.code;
    EXPECT_FALSE(view->unblockButton()->isEnabled()) << "no block in force to lift";
  }
  EXPECT_TRUE(server_->fileSupportMail("spam@example.invalid", "Hi", "Hello")) << "the server lets it through";
}

TEST_F(SupportSendersScreenTest, Snapshots) {
  block("noise@example.org");
  call("POST", "admin/support-senders", admin,
       nlohmann::json{{"email", "old-friend@example.org"}, {"blocked", false}, {"reason", "Reviewed, a customer"}});
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open("", std::nullopt, code);
      TestingSupport::writeSnapshot(*view, std::string("support-senders-") + (dark ? "dark" : "light") + "-" + code + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

}  // namespace
}  // namespace Tessaria
