// The support inbox on Qt's offscreen platform over the program's store and the seeded stand-in:
// a request mailed in appears with its preview and requester, a status choice and a search load
// again, and someone without an administrator's session sends nothing; snapshots in light and
// dark, English and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <algorithm>

#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/support_inbox_view.hpp"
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
    ::testing::AddGlobalTestEnvironment(new TestingSupport::StandInScreenApplication("support-inbox"));

class SupportInboxScreenTest : public StandIn::MarketplaceStandIn {
 protected:
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    admin = session("desk@example.org", "admin");
    store = TestingSupport::makeStandInScreenStore(server_->apiBaseURL());
  }
  void TearDown() override {
    // Replies still on their way find the screen gone.
    TestingSupport::finishRequests(*store);
    MarketplaceStandIn::TearDown();
  }

  std::unique_ptr<SupportInboxView> open(const std::string& code = "en") {
    auto view = std::make_unique<SupportInboxView>(SupportInboxView::Services{
        *store, [this] { return token; }, code, [this](const MarketplaceSupportRequest& r) { opened = r.id; }});
    view->resize(980, 760);
    view->show();
    view->applyFilter();
    return view;
  }
  static void waitFor(const SupportInboxView& view) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.paging().isLoading() && !view.paging().isLoadingMore(); }, 30000));
  }
  static bool lists(const SupportInboxView& view, const std::string& id) {
    const auto& items = view.paging().items();
    return std::any_of(items.begin(), items.end(), [&](const auto& r) { return r.id == id; });
  }
  static bool showsText(const SupportInboxView& view, const QString& text) {
    for (const QLabel* label : view.findChildren<QLabel*>())
      if (label->isVisible() && label->text() == text) return true;
    return false;
  }

  std::unique_ptr<MarketplaceStore> store;
  std::string admin;
  std::optional<std::string> token;
  std::string opened;
};

TEST_F(SupportInboxScreenTest, AMailedInRequestAppearsAndFiltersLoadAgain) {
  const auto id = server_->fileSupportMail("sam@example.org", "Export <b>broke</b>",
                                           "<p>Hello</p>\n\n  world");
  ASSERT_TRUE(id);
  token = admin;
  auto view = open();
  waitFor(*view);
  ASSERT_TRUE(lists(*view, *id));
  QApplication::processEvents();
  // Subject verbatim and as plain text, the message previewed, the status read.
  EXPECT_TRUE(showsText(*view, "Export <b>broke</b>"));
  EXPECT_TRUE(showsText(*view, "Hello world"));
  for (const QLabel* label : view->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  const auto index = std::find_if(view->paging().items().begin(), view->paging().items().end(),
                                  [&](const auto& r) { return r.id == *id; }) - view->paging().items().begin();
  view->rows()[static_cast<std::size_t>(index)]->click();
  EXPECT_EQ(opened, *id);

  view->statusPicker()->setCurrentIndex(2);  // closed
  waitFor(*view);
  EXPECT_FALSE(lists(*view, *id));
  view->statusPicker()->setCurrentIndex(0);
  waitFor(*view);
  view->searchField()->setText("nothing like this anywhere");
  // The search waits for the typing to settle; then the inbox is empty.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->paging().items().empty() && !view->paging().isLoading(); }, 30000));
  QApplication::processEvents();
  ASSERT_NE(view->stateTitle(), nullptr);
  EXPECT_EQ(view->stateTitle()->text(), "No requests");
}

TEST_F(SupportInboxScreenTest, WithoutAnAdministratorsSessionNothingLoads) {
  auto view = open();
  EXPECT_FALSE(view->paging().isLoading());
  EXPECT_TRUE(view->paging().items().empty());
  EXPECT_FALSE(view->paging().errorMessage());
}

TEST_F(SupportInboxScreenTest, ARefusalIsShownInTheServersWords) {
  // A member's token where the window expects an administrator's: the server says why.
  token = session("mia@example.org");
  auto view = open("de");
  waitFor(*view);
  ASSERT_TRUE(view->paging().errorMessage());
  EXPECT_EQ(*view->paging().errorMessage(), "Forbidden");
  QApplication::processEvents();
  EXPECT_TRUE(showsText(*view, "Forbidden"));
}

TEST_F(SupportInboxScreenTest, Snapshots) {
  ASSERT_TRUE(server_->fileSupportMail("sam@example.org", "Export broke after the update",
                                       "<p>Hello</p> the export stops at 80 % and the log says nothing."));
  token = admin;
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(code);
      waitFor(*view);
      TestingSupport::writeSnapshot(*view, std::string("support-inbox-") + (dark ? "dark" : "light") + "-" + code + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// The list stands on the window's own surface: the room below its rows shows what lies behind.
TEST_F(SupportInboxScreenTest, TheListShowsTheSurfaceBehindIt) {
  auto view = open();
  waitFor(*view);
  auto* scroll = view->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  const QRect area = scroll->geometry();
  EXPECT_TRUE(showsTheBackdropAt(*view, QPoint(area.center().x(), area.bottom() - 8)));
}

}  // namespace
}  // namespace Tessaria
