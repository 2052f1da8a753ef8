/*
 * Checks the router's rules without a window: FakeTimers supplies the scheduler, and time passes
 * only when a test advances it. Tables of cases cover the tab rule, upload suspensions and banner
 * durations, with a fresh router for each case so that no state carries over. The other tests run
 * several operations on one router, because there the order of the steps is what matters.
 */
#include "app/app_router.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "conversion/grid_cache.hpp"
#include "support/fake_timers.hpp"

namespace Tessaria {
namespace {

using namespace std::chrono_literals;

using TestingSupport::FakeTimers;

// The router is const, so no operation can run before the checks: the getters return the initial
// values.
TEST(AppRouter, StartsOnTheHomeTabWithNothingOpen) {
  FakeTimers timers;
  ModelExportService::GridCache gridCache;
  const AppRouter router(timers.scheduler(), gridCache);
  EXPECT_EQ(router.selectedTab(), AppTab::home);
  EXPECT_FALSE(router.showSettings());
  EXPECT_FALSE(router.showMarketplaceUpload());
  EXPECT_FALSE(router.bannerMessage());
  EXPECT_EQ(router.bannerKind(), AppRouter::BannerKind::warning);
}

TEST(AppRouter, TabRule) {
  // expectedTab alone cannot tell a tab that was kept from one that was left and restored;
  // settingsStayOpen can, as the panel closes on the second path.
  struct Case {
    const char* what;
    AppTab from;
    std::function<void(AppRouter&)> action;
    AppTab expectedTab;
    bool settingsStayOpen;
  };
  // The two My Models detail cases differ only in the starting tab: from My Models nothing changes
  // and the settings stay, from Convert the tab changes and they close. The marketplace cases pair
  // up the same way around home.
  const Case cases[] = {
      {"the generator's slot keeps the tab and closes the settings", AppTab::convert,
       [](AppRouter& r) { r.setSelectedTab(AppTab::aiTessaria); }, AppTab::convert, false},
      {"the generator's slot from home", AppTab::home,
       [](AppRouter& r) { r.setSelectedTab(AppTab::aiTessaria); }, AppTab::home, false},
      {"the selected tab again leaves the settings open", AppTab::convert,
       [](AppRouter& r) { r.setSelectedTab(AppTab::convert); }, AppTab::convert, true},
      {"another tab closes the settings", AppTab::home,
       [](AppRouter& r) { r.setSelectedTab(AppTab::MyModels); }, AppTab::MyModels, false},
      {"an administrators' tab like any other", AppTab::MyModels,
       [](AppRouter& r) { r.setSelectedTab(AppTab::adminHistory); }, AppTab::adminHistory, false},
      {"My Models detail while on My Models", AppTab::MyModels,
       [](AppRouter& r) { r.openMyModelsDetail("saved-1"); }, AppTab::MyModels, true},
      {"My Models detail from Convert", AppTab::convert,
       [](AppRouter& r) { r.openMyModelsDetail("saved-1"); }, AppTab::MyModels, false},
      {"a marketplace model from Convert", AppTab::convert,
       [](AppRouter& r) { r.openMarketplaceModel("m-1"); }, AppTab::home, false},
      {"a marketplace model while on home", AppTab::home,
       [](AppRouter& r) { r.openMarketplaceModel("m-1"); }, AppTab::home, true},
  };
  for (const Case& c : cases) {
    FakeTimers timers;
    ModelExportService::GridCache gridCache;
    AppRouter router(timers.scheduler(), gridCache);
    // The starting tab comes before the settings, since a change of tab would close the panel
    // again and the cases that expect it open would fail.
    router.setSelectedTab(c.from);
    router.setShowSettings(true);
    c.action(router);
    EXPECT_EQ(router.selectedTab(), c.expectedTab) << c.what;
    EXPECT_EQ(router.showSettings(), c.settingsStayOpen) << c.what;
  }
}

// My Models must find the id already set when its tab appears; the home view finds its tab
// first. Observers see each operation as one change, after both assignments.
TEST(AppRouter, OpeningAModelSetsTheTabAndIdBeforeObserversHear) {
  FakeTimers timers;
  ModelExportService::GridCache gridCache;
  AppRouter router(timers.scheduler(), gridCache);
  std::vector<std::pair<AppTab, std::string>> seen;
  // Records what an observer can read at the moment of the notification. The My Models id wins
  // over the marketplace id, and an empty text stands for neither.
  router.changes().observe([&] {
    seen.emplace_back(router.selectedTab(), router.myModelsDetailModelID().value_or(
                                                router.marketplaceDetailModelID().value_or("")));
  });
  router.openMyModelsDetail("saved-1");
  // Without this the last entry would read "saved-1", because openMarketplaceModel leaves the My
  // Models id alone and the observer prefers it.
  router.clearMyModelsDetail();
  router.openMarketplaceModel("m-1");
  // Three operations give exactly three entries. A notification between the tab and the id would
  // add one and break the comparison.
  const std::vector<std::pair<AppTab, std::string>> expected{
      {AppTab::MyModels, "saved-1"}, {AppTab::MyModels, ""}, {AppTab::home, "m-1"}};
  EXPECT_EQ(seen, expected);
}

TEST(AppRouter, UploadRequestRespectsASuspension) {
  // A fixed instant passed in as the current time, so the one-second steps around it do not depend
  // on the clock.
  const auto now = std::chrono::system_clock::time_point(1'800'000'000s);
  struct Case {
    const char* what;
    std::optional<std::chrono::system_clock::time_point> suspendedUntil;
    bool notice;
  };
  // The boundary is strict: a suspension ending at now + 1s still blocks, one ending exactly at
  // now no longer does.
  const Case cases[] = {
      {"no user or no suspension", std::nullopt, false},
      {"suspended for one more second", now + 1s, true},
      {"suspension ending now", now, false},
      {"suspension over", now - 1s, false},
  };
  for (const Case& c : cases) {
    FakeTimers timers;
    ModelExportService::GridCache gridCache;
    AppRouter router(timers.scheduler(), gridCache);
    router.requestMarketplaceUpload("saved-7", c.suspendedUntil, now);
    // Exactly one of the notice and the sheet shows; a blocked request leaves no preselected model
    // behind either.
    EXPECT_EQ(router.showUploadSuspensionNotice(), c.notice) << c.what;
    EXPECT_EQ(router.showMarketplaceUpload(), !c.notice) << c.what;
    EXPECT_EQ(router.marketplaceUploadModelID(),
              c.notice ? std::nullopt : std::optional<std::string>("saved-7"))
        << c.what;
  }
}

TEST(AppRouter, ResetForAnotherUserStartsClean) {
  FakeTimers timers;
  ModelExportService::GridCache gridCache;
  AppRouter router(timers.scheduler(), gridCache);
  router.openMyModelsDetail("saved-1");
  // Moves to home but keeps the My Models id, so both detail ids are set when the reset runs.
  router.openMarketplaceModel("m-1");
  router.requestMarketplaceUpload("saved-2", std::nullopt, std::chrono::system_clock::now());
  // Any tab but home will do, so that the return to home shows; the settings are opened after it
  // because the change closes them.
  router.setSelectedTab(AppTab::convert);
  router.setShowSettings(true);
  // Success is not the initial kind, so the check for warning below proves that the reset restored
  // it.
  router.showBanner("Saved", AppRouter::BannerKind::success, 5);
  gridCache.store({}, BlockGrid{}, nullptr);
  const std::uint64_t token = router.convertFlowResetToken();

  router.resetForUserChange();
  EXPECT_EQ(router.selectedTab(), AppTab::home);
  EXPECT_FALSE(router.showSettings());
  EXPECT_FALSE(router.showMarketplaceUpload());
  EXPECT_FALSE(router.marketplaceUploadModelID());
  EXPECT_FALSE(router.myModelsDetailModelID());
  EXPECT_FALSE(router.marketplaceDetailModelID());
  EXPECT_FALSE(router.bannerMessage());
  EXPECT_EQ(router.bannerKind(), AppRouter::BannerKind::warning);
  EXPECT_NE(router.convertFlowResetToken(), token);
  // A grid converted for the previous user is converted again, not taken from the cache.
  EXPECT_FALSE(gridCache.holdsEntry());
}

// A is shown at 0 s and B at 2 s. A's timer fires at 5 s, finds B's text and does nothing; B goes
// at 7 s.
TEST(AppRouter, BannerTimersClearOnlyTheirOwnText) {
  FakeTimers timers;
  ModelExportService::GridCache gridCache;
  AppRouter router(timers.scheduler(), gridCache);
  router.showBanner("A", AppRouter::BannerKind::success, 5);
  EXPECT_EQ(timers.pending.front().due, 5'000'000'000ns);
  timers.advance(2s);
  router.showBanner("B", AppRouter::BannerKind::warning, 5);
  timers.advance(3s);  // A's timer: B stays.
  EXPECT_EQ(router.bannerMessage(), "B");
  timers.advance(2s);  // B's own five seconds.
  EXPECT_FALSE(router.bannerMessage());

  // The same text twice: the first timer clears it early, whatever the kind.
  router.showBanner("C", AppRouter::BannerKind::warning, 5);
  // The first C has one second left when the second is shown, so the text disappears one second
  // later instead of five. The comparison ignores the kind, which is why success does not protect
  // it.
  timers.advance(4s);
  router.showBanner("C", AppRouter::BannerKind::success, 5);
  timers.advance(1s);
  EXPECT_FALSE(router.bannerMessage());
  // Clearing puts the kind back as well, here from success.
  EXPECT_EQ(router.bannerKind(), AppRouter::BannerKind::warning);
}

// 0.0000000019 s is 1.9 ns and must arrive as 1, not 2. A negative or NaN duration still schedules
// its action, with no delay.
TEST(AppRouter, BannerDurationsAreTruncatedToNanosecondsAndNeverNegative) {
  const std::vector<std::pair<double, std::chrono::nanoseconds>> cases{
      {5.0, 5'000'000'000ns}, {0.0000000019, 1ns}, {-1.0, 0ns}, {std::nan(""), 0ns}};
  for (const auto& [seconds, expected] : cases) {
    FakeTimers timers;
    ModelExportService::GridCache gridCache;
    AppRouter router(timers.scheduler(), gridCache);
    router.showBanner("x", AppRouter::BannerKind::warning, seconds);
    // Stops the test before front() would be called on an empty list.
    ASSERT_EQ(timers.pending.size(), 1U);
    EXPECT_EQ(timers.pending.front().due, expected) << seconds;
  }
  FakeTimers timers;
  ModelExportService::GridCache gridCache;
  AppRouter router(timers.scheduler(), gridCache);
  // Multiplied by 1e9 this exceeds the range of a double and becomes infinity, which must end at
  // the longest delay rather than in a cast.
  router.showBanner("x", AppRouter::BannerKind::warning, 1e300);
  EXPECT_EQ(timers.pending.front().due, std::chrono::nanoseconds::max());
}

}  // namespace
}  // namespace Tessaria
