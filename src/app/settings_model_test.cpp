/*
 * Drives the settings model against a router, a local session store and fake timers, so a banner's
 * seconds pass only when a test advances them. The tests act through the model, then read the
 * router, the session or the model itself to see what the call changed. The fixture has the panel
 * open before each test, which gives every closing something to close.
 */
#include "app/settings_model.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "conversion/grid_cache.hpp"
#include "support/fake_timers.hpp"

namespace Tessaria {
namespace {

using namespace std::chrono_literals;
using TestingSupport::FakeTimers;

// The order of the members matters: the router is built from the timers and the cache, the model
// from the router and the session. Destruction runs backwards, so the model's presenter can still
// reach the router when it goes.
struct SettingsFixture : ::testing::Test {
  FakeTimers timers;
  ModelExportService::GridCache gridCache;
  AppRouter router{timers.scheduler(), gridCache};
  LocalSessionStore session;
  SettingsModel settings{router, session};

  void SetUp() override { router.setShowSettings(true); }
};

TEST_F(SettingsFixture, WithoutAnAccountTheProfileCardWarnsForFiveSeconds) {
  AppSessionUser guest = LocalSessionStore::localUser(false);
  guest.isGuest = true;
  struct Case {
    const char* what;
    std::optional<AppSessionUser> user;
    bool logOutShown;
  };
  const Case cases[] = {{"nobody", std::nullopt, false}, {"a guest", guest, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.user) session.signIn(*c.user); else session.signOut();
    EXPECT_EQ(settings.showsLogOut(), c.logOutShown);
    settings.openOwnPublisherProfile("de");
    EXPECT_EQ(router.bannerMessage(), "Melde dich an, um dein Publisher-Profil zu öffnen.");
    EXPECT_EQ(router.bannerKind(), AppRouter::BannerKind::warning);
    EXPECT_FALSE(settings.selectedPublisherProfile());
    EXPECT_FALSE(router.publisherProfileOverlay());
    EXPECT_TRUE(router.showSettings());
    // The same five seconds the model gives the banner. It has to be gone before the next case,
    // which would otherwise pass on the message the first case left behind.
    timers.advance(5s);
    EXPECT_FALSE(router.bannerMessage());
  }
}

TEST_F(SettingsFixture, NestedScreensTakeTheCloseCommandsTarget) {
  // The last entry below needs an account: without one the profile request only shows the banner,
  // and the command would keep its target.
  session.signIn(LocalSessionStore::localUser(false));
  const std::function<void(bool)> opens[] = {
      [&](bool on) { settings.setAccountScreenShown(on); },
      [&](bool on) { settings.setLogOutConfirmationShown(on); },
      [&](bool on) { settings.setPendingWorldUndoID(on ? std::optional<std::string>("s1") : std::nullopt); },
      [&](bool on) {
        if (on) settings.openOwnPublisherProfile("en"); else settings.closePublisherProfile();
      },
  };
  for (const auto& open : opens) {
    // Also proves that the screen tried before this one gave the target back when it closed.
    EXPECT_TRUE(settings.closeCommandAvailable());
    open(true);
    EXPECT_FALSE(settings.closeCommandAvailable());
    open(false);
  }
  EXPECT_TRUE(settings.closeCommandAvailable());
  settings.closePanel();
  EXPECT_FALSE(router.showSettings());
}

TEST_F(SettingsFixture, TheOwnProfileCoversTheWindowAndAModelInItOpensOnHome) {
  session.signIn(LocalSessionStore::localUser(false));
  router.setSelectedTab(AppTab::MyModels);
  router.setShowSettings(true);
  settings.openOwnPublisherProfile("en");
  EXPECT_EQ(router.publisherProfileOverlay(), "local");
  EXPECT_FALSE(router.settingsCommandEnabled());
  settings.openModelFromProfile("castle-42");
  EXPECT_FALSE(settings.selectedPublisherProfile());
  EXPECT_FALSE(router.publisherProfileOverlay());
  EXPECT_FALSE(router.showSettings());
  EXPECT_EQ(router.selectedTab(), AppTab::home);
  EXPECT_EQ(router.marketplaceDetailModelID(), "castle-42");
}

TEST_F(SettingsFixture, LoggingOutSignsOutResetsTheRouterAndCloses) {
  session.signIn(LocalSessionStore::localUser(true));
  router.setSelectedTab(AppTab::adminReports);
  router.setShowSettings(true);
  // The timers stand still in this test, so only the reset can take this banner away, not its own
  // five seconds.
  router.showBanner("saved", AppRouter::BannerKind::success, 5);
  settings.setLogOutConfirmationShown(true);
  settings.confirmLogOut();
  EXPECT_FALSE(session.currentUser());
  EXPECT_FALSE(settings.logOutConfirmationShown());
  EXPECT_EQ(router.selectedTab(), AppTab::home);
  EXPECT_FALSE(router.bannerMessage());
  EXPECT_FALSE(router.showSettings());
}

TEST_F(SettingsFixture, AGivenCloseActionReplacesTheRoutersFlag) {
  int closed = 0;
  SettingsModel sheet(router, session, [&] { ++closed; });
  sheet.closePanel();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(router.showSettings());
}

}  // namespace
}  // namespace Tessaria
