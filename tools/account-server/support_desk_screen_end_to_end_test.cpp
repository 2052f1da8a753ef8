// The support desk on Qt's offscreen platform over the program's store and the stand-in: a
// request chosen in the inbox opens in its place and goes back to a reloaded inbox, a closing
// action returns by itself, and the sender blocks open from the inbox and from the detail;
// snapshots of the inbox with its sender button in light and dark, English and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/drafts.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/support_desk_rules.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "marketplace/views/support_inbox_view.hpp"
#include "marketplace/views/support_senders_view.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/ui_colors.hpp"
#include "stand_in_screen_test_support.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

class SupportDeskScreenTest : public StandIn::MarketplaceStandIn {
 protected:
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    // Nothing typed by the tests before (the run's drafts are the process's).
    Drafts::ofRun().clear();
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
        *store, [this] { return token; }, code, {}, [](const QString&, const QString&, const QString&, bool) { return true; }});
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

// Back in the inbox from a request, by its back button or by an action that closes it, the focus
// stays on the desk: it never walks on to the control before the desk in the window (the
// sidebar's logo in the program).
TEST_F(SupportDeskScreenTest, TheFocusStaysOnTheDeskWhenTheInboxComesBack) {
  for (const char* way : {"back", "mark_done"}) {
    SCOPED_TRACE(way);
    const auto id = server_->fileSupportMail("sam@example.org", "Export broke", "It stops at 80 %.");
    ASSERT_TRUE(id);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* logo = new QPushButton("Logo");
    column->addWidget(logo);
    auto* desk = new SupportDeskView(SupportDeskView::Services{
        *store, [this] { return token; }, "en", {}, [](const QString&, const QString&, const QString&, bool) { return true; }});
    column->addWidget(desk, 1);
    window.resize(1280, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settle(*desk);
    // All by the keyboard: the request's row, then the way back.
    QPushButton* chosen = row(*desk, *id);
    ASSERT_NE(chosen, nullptr);
    chosen->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chosen, Qt::Key_Space);
    ASSERT_NE(desk->detail(), nullptr);
    settle(*desk);
    QAbstractButton* leave = desk->detail()->actionButton(way);
    if (!leave) {
      for (QAbstractButton* button : desk->detail()->findChildren<QAbstractButton*>())
        if (button->property("backAction").toBool() && button->isVisible()) leave = button;
    }
    ASSERT_NE(leave, nullptr);
    leave->setFocus(Qt::TabFocusReason);
    QTest::keyClick(leave, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk->detail() == nullptr; }, 30000));
    settle(*desk);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_NE(focus, logo) << "the focus walked out of the desk";
    EXPECT_TRUE(focus == nullptr || desk->isAncestorOf(focus))
        << (focus ? focus->metaObject()->className() : "");
  }
}

// The desk's own questions: a support action's in the kit's alert with the destructive "Confirm
// action", a reply's under "Send reply" with a plain "Send reply"; cancelled, nothing is sent.
TEST_F(SupportDeskScreenTest, ItsQuestionsNameTheirStepOnTheirButtons) {
  const auto id = server_->fileSupportMail("sam@example.org", "Export broke", "It stops at 80 %.");
  ASSERT_TRUE(id);
  struct Case {
    bool dark;
    std::string code;
    std::string step;
    QString title;
    QString confirm;
    QMessageBox::ButtonRole role;
  };
  const Case cases[] = {
      {false, "en", "mark_rejected", "Confirm support action", "Confirm action", QMessageBox::DestructiveRole},
      {true, "de", "mark_rejected", QString::fromUtf8("Support-Aktion bestätigen"), QString::fromUtf8("Aktion bestätigen"),
       QMessageBox::DestructiveRole},
      {true, "en", "reply", "Send reply", "Send reply", QMessageBox::AcceptRole},
      {false, "de", "reply", "Antwort senden", "Antwort senden", QMessageBox::AcceptRole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step + " " + c.code);
    QApplication::setPalette(UI::uiPalette(c.dark));
    auto desk = std::make_unique<SupportDeskView>(SupportDeskView::Services{*store, [this] { return token; }, c.code});
    desk->resize(1280, 860);
    desk->show();
    settle(*desk);
    row(*desk, *id)->click();
    settle(*desk);
    SupportDetailView& detail = *desk->detail();
    QString title;
    QString confirm;
    std::optional<QMessageBox::ButtonRole> role;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::RejectRole) continue;
        confirm = button->text();
        role = box->buttonRole(button);
      }
      // As the program's kit shows every message box.
      UI::styleAlert(*box);
      box->adjustSize();
      TestingSupport::writeSnapshot(*box, "support-question-" + c.step + (c.dark ? "-dark-" : "-light-") + c.code + ".png");
      box->button(QMessageBox::Cancel)->click();
    });
    if (c.step == "reply") {
      detail.bodyField()->setPlainText("Thanks.");
      detail.sendButton()->click();
    } else {
      detail.actionButton(c.step)->click();
    }
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(confirm, c.confirm);
    EXPECT_EQ(role, c.role);
    EXPECT_FALSE(detail.isBusy()) << "cancelled, nothing goes";
    EXPECT_EQ(detail.request().status, "new");
  }
  QApplication::setPalette(UI::uiPalette(false));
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

// The desk's states: a new request, one in review, one waiting for the user, a closed and a
// rejected one, each under its filter with its row's status, the detail of a closed and of a
// waiting request, and the sender blocks with a blocked and a free address; snapshots in light
// and dark, English and German.
TEST_F(SupportDeskScreenTest, TheFiltersListEachStateWithItsTextAndSnapshots) {
  const auto act = [&](const std::optional<std::string>& id, const char* action) {
    ASSERT_TRUE(id);
    EXPECT_EQ(call("POST", "admin/support/" + *id + "/action", admin, nlohmann::json{{"action", action}, {"note", ""}})
                  .status,
              200);
  };
  const auto fresh = server_->fileSupportMail("new@example.org", "Export stops at 80 %", "The export stops.");
  const auto reviewing = server_->fileSupportMail("rev@example.org", "Cover is black", "The cover stays black.");
  act(reviewing, "mark_reviewing");
  const auto waiting = server_->fileSupportMail("wait@example.org", "Which version?", "Which version do I need?");
  act(waiting, "mark_waiting_user");
  const auto done = server_->fileSupportMail("done@example.org", "Thanks", "It works now.");
  act(done, "mark_done");
  const auto rejected = server_->fileSupportMail("spam@example.net", "Buy now", "Cheap offers.");
  act(rejected, "mark_rejected");
  call("POST", "admin/support-senders", admin,
       nlohmann::json{{"email", "spam@example.net"}, {"blocked", true}, {"reason", "Bulk offers"}});
  ASSERT_TRUE(fresh && done);

  // The status shown on a request's row.
  const auto rowStatus = [](const SupportDeskView& desk, const std::string& id) -> QString {
    QPushButton* button = row(desk, id);
    if (!button) return "(not listed)";
    const auto labels = button->findChildren<QLabel*>();
    return labels.size() > 1 ? labels[1]->text() : QString();
  };
  const auto choose = [](SupportDeskView& desk, const char* value) {
    QComboBox* picker = desk.inbox()->statusPicker();
    picker->setCurrentIndex(picker->findData(QString::fromUtf8(value)));
    settle(desk);
  };
  const auto name = [](bool dark, const std::string& code, const std::string& what) {
    return "support-" + what + "-" + (dark ? "dark" : "light") + "-" + code + ".png";
  };
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto desk = open(code);
      const bool en = code == "en";
      // The waiting requests have a filter of their own, after "In Review".
      QComboBox* picker = desk->inbox()->statusPicker();
      ASSERT_EQ(picker->count(), 5);
      EXPECT_EQ(picker->itemData(2).toString(), "waiting_user");
      EXPECT_EQ(picker->itemText(2), en ? "Waiting for User" : QString::fromUtf8("Wartet auf Nutzer"));
      // The open queue: the new, the reviewed and the waiting request, each with its row text.
      EXPECT_EQ(rowStatus(*desk, *fresh), en ? "New" : "Neu");
      EXPECT_EQ(rowStatus(*desk, *reviewing), en ? "In Review" : QString::fromUtf8("In Prüfung"));
      EXPECT_EQ(rowStatus(*desk, *waiting), en ? "Waiting for User" : QString::fromUtf8("Wartet auf Nutzer"));
      EXPECT_EQ(row(*desk, *done), nullptr);
      TestingSupport::writeSnapshot(*desk, name(dark, code, "states-open"));
      choose(*desk, "in_progress");
      EXPECT_NE(row(*desk, *reviewing), nullptr);
      EXPECT_EQ(row(*desk, *fresh), nullptr);
      choose(*desk, "waiting_user");
      EXPECT_NE(row(*desk, *waiting), nullptr);
      EXPECT_EQ(row(*desk, *reviewing), nullptr);
      TestingSupport::writeSnapshot(*desk, name(dark, code, "states-waiting"));
      choose(*desk, "done");
      EXPECT_EQ(rowStatus(*desk, *done), en ? "Closed" : "Geschlossen");
      TestingSupport::writeSnapshot(*desk, name(dark, code, "states-done"));
      choose(*desk, "rejected");
      EXPECT_EQ(rowStatus(*desk, *rejected), en ? "Rejected" : "Abgelehnt");
      TestingSupport::writeSnapshot(*desk, name(dark, code, "states-rejected"));

      // A closed request offers only its reactivation; a waiting one its status group.
      choose(*desk, "done");
      row(*desk, *done)->click();
      settle(*desk);
      ASSERT_NE(desk->detail(), nullptr);
      EXPECT_NE(desk->detail()->actionButton("reactivate"), nullptr);
      EXPECT_EQ(desk->detail()->actionButton("mark_done"), nullptr);
      TestingSupport::writeSnapshot(*desk, name(dark, code, "detail-done"));
      desk->closeDetail();
      choose(*desk, "waiting_user");
      row(*desk, *waiting)->click();
      settle(*desk);
      ASSERT_NE(desk->detail(), nullptr);
      EXPECT_NE(desk->detail()->actionButton("mark_done"), nullptr);
      EXPECT_TRUE(desk->detail()->subjectField()->isEnabled());
      TestingSupport::writeSnapshot(*desk, name(dark, code, "detail-waiting"));
      desk->closeDetail();

      // The inbox a decided notice returns to says how it ended.
      MarketplaceSupportRequest decided;
      decided.category = "legal_notice";
      decided.subject = en ? "Illegal content notice: Glass dome 6" : "Meldung eines rechtswidrigen Inhalts: Glass dome 6";
      decided.requesterEmail = "reporter@example.org";
      desk->inbox()->showNotice(SupportDesk::noticeDecidedMessage(decided, code));
      QApplication::processEvents();
      TestingSupport::writeSnapshot(*desk, name(dark, code, "notice-decided"));
      desk->inbox()->clearNotice();

      // The sender blocks: the blocked address can be lifted, a free one only blocked.
      desk->inbox()->sendersButton()->click();
      ASSERT_NE(desk->senders(), nullptr);
      SupportSendersView& senders = *desk->senders()->view();
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return !senders.isWaitingForTyping() && !senders.list().isLoading() && !senders.list().items().empty(); },
          30000));
      QApplication::processEvents();
      senders.emailField()->setText("spam@example.net");
      EXPECT_TRUE(senders.unblockButton()->isEnabled());
      TestingSupport::writeSnapshot(senders, name(dark, code, "senders-blocked"));
      senders.emailField()->setText("new@example.org");
      senders.reasonField()->setPlainText(en ? "Repeated bulk mail" : "Wiederholte Massenmails");
      EXPECT_FALSE(senders.unblockButton()->isEnabled()) << "nothing to lift for a free address";
      EXPECT_TRUE(senders.blockButton()->isEnabled());
      TestingSupport::writeSnapshot(senders, name(dark, code, "senders-free"));
      senders.closeButton()->click();
      QApplication::processEvents();
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

}  // namespace
}  // namespace Tessaria
