// The support desk on Qt's offscreen platform over the program's store and the stand-in: a
// request chosen in the inbox opens in its place and goes back to a reloaded inbox, a closing
// action returns by itself, and the sender blocks open from the inbox and from the detail;
// snapshots of the inbox with its sender button in light and dark, English and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "marketplace/views/support_inbox_view.hpp"
#include "marketplace/views/support_senders_view.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/ui_colors.hpp"
#include "stand_in_screen_test_support.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

class SupportDeskScreenTest : public StandIn::MarketplaceStandIn {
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
  std::unique_ptr<SupportDeskView> open(const std::string& code = "en") {
    auto desk = std::make_unique<SupportDeskView>(SupportDeskView::Services{
        *store, [this] { return token; }, code, {}, [](const QString&) { return true; }});
    desk->resize(1280, 860);
    desk->show();
    settle(*desk);
    return desk;
  }
  static void settle(const SupportDeskView& desk) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !desk.inbox()->paging().isLoading() && (!desk.detail() || !desk.detail()->isBusy());
        },
        30000));
    QApplication::processEvents();
  }
  static QPushButton* row(const SupportDeskView& desk, const std::string& id) {
    const auto& items = desk.inbox()->paging().items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& r) { return r.id == id; });
    if (found == items.end()) return nullptr;
    return desk.inbox()->rows().at(static_cast<std::size_t>(found - items.begin()));
  }

  std::unique_ptr<MarketplaceStore> store;
  std::string admin;
  std::optional<std::string> token;
};

TEST_F(SupportDeskScreenTest, ARequestOpensInPlaceOfTheInboxAndGoesBack) {
  const auto id = server_->fileSupportMail("sam@example.org", "Export broke", "It stops at 80 %.");
  ASSERT_TRUE(id);
  auto desk = open();
  QPushButton* chosen = row(*desk, *id);
  ASSERT_NE(chosen, nullptr);
  chosen->click();
  ASSERT_NE(desk->detail(), nullptr);
  EXPECT_FALSE(desk->inbox()->isVisible());
  settle(*desk);
  EXPECT_EQ(desk->detail()->request().id, *id);

  // The sender blocks open for the requester.
  desk->detail()->senderButton()->click();
  ASSERT_NE(desk->senders(), nullptr);
  EXPECT_TRUE(desk->senders()->view()->isRequestMode());
  EXPECT_EQ(desk->senders()->view()->emailField()->text(), "sam@example.org");
  desk->senders()->view()->closeButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(desk->senders(), nullptr);

  // A closing action returns to the inbox, which no longer lists the request among the new.
  desk->detail()->actionButton("mark_done")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return desk->detail() == nullptr; }, 30000));
  settle(*desk);
  EXPECT_TRUE(desk->inbox()->isVisible());
  EXPECT_EQ(row(*desk, *id), nullptr);

  // From the inbox the sheet edits any address.
  desk->inbox()->sendersButton()->click();
  ASSERT_NE(desk->senders(), nullptr);
  EXPECT_FALSE(desk->senders()->view()->isRequestMode());
  EXPECT_TRUE(desk->senders()->view()->emailField()->text().isEmpty());
  desk->senders()->view()->closeButton()->click();
  QApplication::processEvents();

  // Another account finds the desk afresh when it shows again: no request, no sheet.
  row(*desk, desk->inbox()->paging().items().front().id)->click();
  desk->detail()->senderButton()->click();
  ASSERT_NE(desk->senders(), nullptr);
  desk->hide();
  token = session("other-desk@example.org", "admin");
  desk->show();
  EXPECT_EQ(desk->detail(), nullptr);
  EXPECT_EQ(desk->senders(), nullptr);
  settle(*desk);
  EXPECT_TRUE(desk->inbox()->isVisible());
  EXPECT_FALSE(desk->inbox()->paging().items().empty());
}

TEST_F(SupportDeskScreenTest, Snapshots) {
  ASSERT_TRUE(server_->fileSupportMail("sam@example.org", "Export broke after the update",
                                       "The export stops at 80 % and the log says nothing."));
  ASSERT_TRUE(server_->fileSupportMail("ada@publishers.invalid", "Please delete my account",
                                       "I withdraw from the contract.", "account"));
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto desk = open(code);
      TestingSupport::writeSnapshot(*desk, std::string("support-desk-") + (dark ? "dark" : "light") + "-" + code + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

}  // namespace
}  // namespace Tessaria
