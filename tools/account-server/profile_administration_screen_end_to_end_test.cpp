// The publisher profile's administration card on Qt's offscreen platform over the program's store
// and the seeded stand-in: an administrator changes a member's role, suspends their uploads (the
// member's upload gate then refuses), runs an account intervention through its confirmation and
// an e-mail change through its checked, repeated address; a member sees no card; the published
// models load their later pages, and a failed page keeps the cards and offers a retry; snapshots
// of the card in light and dark, English and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "account/session_user.hpp"
#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/publisher_profile_admin_panel.hpp"
#include "marketplace/views/publisher_profile_view.hpp"
#include "marketplace/views/upload_screen_model.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "stand_in_screen_test_support.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/offscreen_application.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new TestingSupport::StandInScreenApplication("profile-admin"));

class ProfileAdministrationTest : public StandIn::MarketplaceStandIn {
 protected:
  void SetUp() override {
    // 100 models: 25 for each of the four seeded publishers, two pages and a bit.
    server_ = StandIn::startTestServer();
    server_->seed(100);
    admin.email = "desk@example.org";
    admin.displayName = "Desk";
    admin.sessionToken = session(admin.email, "admin");
    admin.userID = userID(admin.email);
    admin.role = AppUserRole::admin;
    memberToken = session("mia@example.org");
    // Known by id from here on.
    session("ada@publishers.invalid");
    session("bruno@publishers.invalid");
    viewer = admin;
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
    PublisherProfileAdminPanel& panel() const { return *view->adminPanel(); }
  };
  Screen open(const std::string& id, const std::string& code = "en", QSize size = {1100, 900}) {
    MarketplaceUserProfile profile;
    profile.id = id;
    Screen screen;
    screen.model = std::make_unique<PublisherProfileModel>(
        PublisherProfileModel::Services{*store,
                                        [this]() -> std::optional<AppSessionUser> { return viewer; },
                                        [code] { return code; },
                                        [this](const MarketplaceUserProfile& p) { updates.push_back(p); },
                                        {}},
        profile);
    screen.view = std::make_unique<PublisherProfileView>(*screen.model, code);
    screen.model->setChanged([view = screen.view.get()] { view->refresh(); });
    screen.view->resize(size);
    screen.view->show();
    screen.model->reload();
    waitFor(screen);
    return screen;
  }
  static bool settled(const Screen& s) {
    const auto& m = *s.model;
    return !m.isLoading() && !m.isLoadingMore() && !m.isUpdatingRole() && !m.isUpdatingSuspension() &&
           !m.runningAccountAction();
  }
  static void waitFor(const Screen& s) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(s); }, 30000));
    QApplication::processEvents();
  }
  static void type(QPlainTextEdit* field, const QString& text) {
    field->setFocus();
    field->setPlainText(text);
  }
  std::string member() { return userID("mia@example.org"); }

  std::unique_ptr<MarketplaceStore> store;
  AppSessionUser admin;
  AppSessionUser viewer;
  std::string memberToken;
  std::vector<MarketplaceUserProfile> updates;
};

TEST_F(ProfileAdministrationTest, AnAdministratorChangesTheRoleAndAMemberSeesNoCard) {
  auto screen = open(member());
  ASSERT_NE(screen.view->adminPanel(), nullptr);
  EXPECT_TRUE(screen.panel().roleButton(AppUserRole::standard)->isChecked());
  EXPECT_FALSE(screen.panel().saveRoleButton()->isEnabled());
  screen.panel().roleButton(AppUserRole::admin)->click();
  QApplication::processEvents();
  ASSERT_TRUE(screen.panel().saveRoleButton()->isEnabled());
  screen.panel().saveRoleButton()->click();
  waitFor(screen);
  EXPECT_EQ(screen.model->profile().role, AppUserRole::admin);
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back().role, AppUserRole::admin);
  EXPECT_TRUE(screen.panel().roleButton(AppUserRole::admin)->isChecked());
  EXPECT_EQ(call("GET", "users/" + member(), admin.sessionToken).body["role"], "admin");

  // A reply that arrives after another account signed in changes nothing but the busy flag.
  screen.panel().roleButton(AppUserRole::standard)->click();
  QApplication::processEvents();
  screen.panel().saveRoleButton()->click();
  viewer.sessionToken = session("other-desk@example.org", "admin");
  waitFor(screen);
  EXPECT_EQ(screen.model->profile().role, AppUserRole::admin);
  EXPECT_FALSE(screen.model->roleUpdateError());
  viewer = admin;

  // On the own profile the role stays as it is.
  auto own = open(admin.userID);
  EXPECT_FALSE(own.panel().roleButton(AppUserRole::admin)->isEnabled());
  EXPECT_FALSE(own.panel().saveRoleButton()->isEnabled());

  viewer.role = AppUserRole::standard;
  viewer.sessionToken = memberToken;
  viewer.userID = member();
  auto asMember = open(userID("ada@publishers.invalid"));
  EXPECT_EQ(asMember.view->adminPanel(), nullptr);
}

TEST_F(ProfileAdministrationTest, SuspendedUploadsReachTheMembersUploadGate) {
  auto screen = open(member());
  EXPECT_EQ(screen.panel().suspensionStatus()->text(), "Uploads are currently allowed for this account.");
  screen.panel().suspensionButton(true)->click();
  QApplication::processEvents();
  // Without a reason nothing is sent.
  screen.panel().saveSuspensionButton()->click();
  QApplication::processEvents();
  ASSERT_NE(screen.panel().errorLine("suspension"), nullptr);
  EXPECT_EQ(screen.panel().errorLine("suspension")->text(),
            "Please enter a specific reason (maximum 2,000 characters).");
  EXPECT_FALSE(screen.model->profile().uploadSuspendedUntil);
  EXPECT_TRUE(screen.panel().suspensionButton(true)->isChecked());

  type(screen.panel().reasonField(), "Repeated uploads of other people's builds.");
  screen.panel().saveSuspensionButton()->click();
  waitFor(screen);
  ASSERT_TRUE(screen.model->profile().uploadSuspendedUntil);
  EXPECT_TRUE(screen.panel().suspensionStatus()->text().startsWith("Uploads are blocked until "));
  EXPECT_FALSE(screen.panel().saveSuspensionButton()->isEnabled());
  // The reason stays for the next action.
  EXPECT_EQ(screen.panel().reasonField()->toPlainText(), "Repeated uploads of other people's builds.");

  // The member's own account now says so where an upload starts.
  const auto me = call("GET", "auth/me", memberToken);
  ASSERT_EQ(me.status, 200);
  AppSessionUser current;
  const AppSessionUser user = sessionUserFromMeResponse(MeResponse::fromJSON(me.body), current);
  const auto now = SessionClock::now();
  EXPECT_FALSE(accountAllowsUpload(user, now));
  EXPECT_EQ(uploadGateTitle(user, now, "en"), localizedString("market.auth.uploadSuspendedTitle", {}, "en"));
}

TEST_F(ProfileAdministrationTest, InterventionsGoThroughTheirConfirmationAndAddressCheck) {
  auto screen = open(member());
  auto& dialogs = screen.view->adminDialogs();
  EXPECT_FALSE(screen.panel().accountButton("account_suspend")->isEnabled());
  EXPECT_FALSE(screen.panel().accountButton("account_unsuspend")->isEnabled());
  type(screen.panel().reasonField(), "Threats against other members.");
  ASSERT_TRUE(screen.panel().accountButton("account_suspend")->isEnabled());

  // Cancelling the suspension's confirmation sends nothing and switches the age review off.
  screen.panel().ageReviewToggle()->click();
  screen.panel().accountButton("account_suspend")->click();
  QApplication::processEvents();
  ASSERT_TRUE(dialogs.confirmation()->isVisible());
  EXPECT_TRUE(dialogs.confirmationMessage()->text().startsWith("Fully suspend this account"));
  dialogs.confirmation()->reject();
  QApplication::processEvents();
  EXPECT_FALSE(screen.model->pendingAccountAction());
  EXPECT_FALSE(screen.panel().ageReviewToggle()->isChecked());
  EXPECT_FALSE(screen.model->profile().accountRestriction);

  screen.panel().ageReviewToggle()->click();
  screen.panel().accountButton("account_suspend")->click();
  QApplication::processEvents();
  dialogs.confirmButton()->click();
  waitFor(screen);
  ASSERT_TRUE(screen.model->profile().accountRestriction);
  ASSERT_NE(screen.panel().resultLine(), nullptr);
  EXPECT_EQ(screen.panel().resultLine()->text(), "Fully suspend account");
  EXPECT_TRUE(screen.panel().reasonField()->toPlainText().isEmpty());
  EXPECT_FALSE(screen.panel().ageReviewToggle()->isChecked());
  EXPECT_NE(screen.view->findChild<QLabel*>("profile.admin.accountSuspended"), nullptr);
  EXPECT_TRUE(screen.panel().accountButton("account_unsuspend")->isEnabled());

  // The e-mail change checks the address's form, then asks for it again with the trimmed one.
  type(screen.panel().reasonField(), "Owner asked for the new address.");
  screen.panel().accountButton("account_email_change")->click();
  QApplication::processEvents();
  ASSERT_TRUE(dialogs.addressPrompt()->isVisible());
  EXPECT_EQ(dialogs.addressField()->text(), "mia@example.org");
  dialogs.addressField()->setText("  not an address ");
  dialogs.applyAddressButton()->click();
  QApplication::processEvents();
  EXPECT_TRUE(dialogs.addressError()->isVisible());
  EXPECT_EQ(dialogs.addressField()->text(), "  not an address ");
  dialogs.addressField()->setText("  mia.new@example.org\n");
  dialogs.applyAddressButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(dialogs.addressMessage()->text(), "Type the address again to confirm: mia.new@example.org");
  EXPECT_TRUE(dialogs.addressField()->text().isEmpty());
  dialogs.addressField()->setText("mia.old@example.org");
  dialogs.applyAddressButton()->click();
  QApplication::processEvents();
  EXPECT_TRUE(dialogs.addressError()->isVisible());
  EXPECT_FALSE(screen.model->runningAccountAction());
  dialogs.addressField()->setText(" mia.new@example.org ");
  dialogs.applyAddressButton()->click();
  QApplication::processEvents();
  EXPECT_FALSE(dialogs.addressPrompt()->isVisible());
  waitFor(screen);
  EXPECT_EQ(screen.model->profile().email, "mia.new@example.org");
  EXPECT_EQ(screen.panel().resultLine()->text(), "Change email");

  // The own account can be neither marked for deletion nor transferred.
  auto own = open(admin.userID);
  for (const char* action : {"account_delete_mark", "account_transfer_to_email", "account_email_change"})
    EXPECT_FALSE(own.panel().accountButton(action)->isEnabled()) << action;
  EXPECT_TRUE(own.panel().accountButton("account_prepare_export")->isEnabled());
}

// An administrator who blocked a member personally opens the member from a copy that does not
// say which server it came from (as the user list's): the profile is the server's all the same,
// no warning speaks of an old server, a note says the administrator's own block hides the models,
// and the panel's actions stay at hand. Unblocked, the models come back and the note goes.
TEST_F(ProfileAdministrationTest, TheAdministratorsOwnBlockHidesTheModelsAndSaysSo) {
  const auto ada = userID("ada@publishers.invalid");
  ASSERT_EQ(call("PUT", "users/" + ada + "/personal-block", admin.sessionToken).status, 200);
  for (const std::string code : {"en", "de"}) {
    updates.clear();
    auto screen = open(ada, code);
    EXPECT_EQ(screen.model->profile().moderationVersion, 1) << code;
    EXPECT_EQ(screen.model->profile().displayName, "Ada Builder") << code;
    EXPECT_EQ(screen.model->profile().email, "ada@publishers.invalid") << code;
    ASSERT_FALSE(updates.empty()) << code;
    EXPECT_EQ(updates.back().moderationVersion, 1) << code;
    EXPECT_EQ(screen.model->profile().viewerHasBlockedPublisher, true) << code;
    EXPECT_EQ(screen.view->modelCardCount(), 0) << code;
    const QString warning = QString::fromStdString(localizedString("moderation.server.updateRequired", {}, code));
    for (const auto* label : screen.view->findChildren<QLabel*>())
      EXPECT_NE(label->text(), warning) << code;
    const auto* note = screen.view->findChild<QLabel*>("profile.blockHidesModels");
    ASSERT_NE(note, nullptr) << code;
    EXPECT_EQ(note->text(), QString::fromStdString(localizedString("market.user.blockHidesModels", {}, code)));
    ASSERT_NE(screen.view->blockButton(), nullptr) << code;
    EXPECT_EQ(screen.view->blockButton()->text(), QString::fromStdString(localizedString("market.user.unblock", {}, code)));
    EXPECT_TRUE(screen.view->blockButton()->isEnabled()) << code;
    type(screen.panel().reasonField(), "Threats against other members.");
    QApplication::processEvents();
    for (const char* action : {"account_suspend", "account_password_reset", "account_prepare_export"})
      EXPECT_TRUE(screen.panel().accountButton(action)->isEnabled()) << action << " " << code;
  }
  auto screen = open(ada);
  screen.view->blockButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.view->modelCardCount() > 0 && settled(screen); }, 30000));
  EXPECT_EQ(screen.view->findChild<QLabel*>("profile.blockHidesModels"), nullptr);
  EXPECT_EQ(screen.view->blockButton()->text(), "Block publisher for me");
}

TEST_F(ProfileAdministrationTest, PublishedModelsLoadTheirLaterPages) {
  auto screen = open(userID("ada@publishers.invalid"), "en", {1100, 700});
  ASSERT_EQ(screen.view->modelCardCount(), 20);
  ASSERT_TRUE(screen.model->hasMorePages());
  // Unsaved choices in the pickers outlast the page that scrolling brings.
  screen.panel().roleButton(AppUserRole::admin)->click();
  screen.panel().suspensionButton(true)->click();
  QApplication::processEvents();
  // Scrolling to the end brings the last card into view and the next page with it.
  auto* bar = screen.view->scrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum());
  waitFor(screen);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.view->modelCardCount() == 25 && settled(screen); }, 30000));
  EXPECT_FALSE(screen.model->hasMorePages());
  EXPECT_EQ(screen.model->nextOffset(), 25);
  std::set<std::string> ids;
  for (const auto& m : screen.model->models()) ids.insert(m.id);
  EXPECT_EQ(ids.size(), 25u);
  EXPECT_EQ(screen.model->selectedRole(), AppUserRole::admin);
  EXPECT_TRUE(screen.model->uploadSuspensionIsOn());
  EXPECT_TRUE(screen.panel().roleButton(AppUserRole::admin)->isChecked());

  // A next page that fails keeps the cards and offers to ask again.
  auto other = open(userID("bruno@publishers.invalid"), "en", {1100, 700});
  ASSERT_EQ(other.view->modelCardCount(), 20) << other.model->errorMessage().value_or("") << " "
                                              << other.model->models().size();
  server_->stop();
  auto* otherBar = other.view->scrollArea()->verticalScrollBar();
  otherBar->setValue(otherBar->maximum());
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.model->loadMoreError().has_value(); }, 30000));
  QApplication::processEvents();
  EXPECT_EQ(other.view->modelCardCount(), 20);
  EXPECT_TRUE(other.model->hasMorePages());
  ASSERT_NE(other.view->retryButton(), nullptr);
  other.view->retryButton()->click();
  EXPECT_TRUE(other.model->isLoadingMore());
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.model->loadMoreError().has_value(); }, 30000));
  EXPECT_EQ(other.view->modelCardCount(), 20);
}

TEST_F(ProfileAdministrationTest, Snapshots) {
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto screen = open(member(), code, {1100, 1250});
      type(screen.panel().reasonField(), code == "de" ? "Wiederholte Uploads fremder Bauten." : "Repeated uploads of other people's builds.");
      QApplication::processEvents();
      TestingSupport::writeSnapshot(*screen.view,
                                     std::string("profile-admin-") + (dark ? "dark" : "light") + "-" + code + ".png");
    }
  }
  // A publisher the administrator blocked personally, at the window's size.
  const auto ada = userID("ada@publishers.invalid");
  ASSERT_EQ(call("PUT", "users/" + ada + "/personal-block", admin.sessionToken).status, 200);
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto screen = open(ada, code, {1000, 700});
      TestingSupport::writeSnapshot(*screen.view, std::string("profile-admin-blocked-") + (dark ? "dark" : "light") +
                                                      "-" + code + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

}  // namespace
}  // namespace Tessaria
