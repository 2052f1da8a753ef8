/*
 * Drives a shell through sign-ins, tab changes and a fake clock, and checks what it asks of the
 * library, the marketplace listing and the upload poll. The services it is given only record their
 * calls, so a test changes the router or the session and then reads the counters and vectors. A
 * user signed in before `start` is found when the shell appears, while one signed in later
 * exercises its reaction to a change. A sync stays open until the test answers it, which lets time
 * pass in between.
 */
#include "app/app_shell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "conversion/grid_cache.hpp"
#include "support/fake_timers.hpp"

namespace Tessaria {
namespace {

using namespace std::chrono_literals;
using TestingSupport::FakeTimers;

struct SyncRequest {
  std::chrono::nanoseconds at;
  std::string userID;
  std::string token;
  bool onlyPending;
};

AppSessionUser user(std::string id, std::string token, bool guest = false) {
  AppSessionUser result;
  result.userID = std::move(id);
  result.isGuest = guest;
  result.sessionToken = std::move(token);
  return result;
}

// A shell over a local session, with the marketplace and library calls recorded. Syncs are
// answered by the test through `answer`.
struct ShellFixture : ::testing::Test {
  FakeTimers timers;
  ModelExportService::GridCache gridCache;
  AppRouter router{timers.scheduler(), gridCache};
  LocalSessionStore session;
  std::vector<std::optional<std::string>> libraryOwners;
  int listingResets = 0;
  int searchesForgotten = 0;
  std::vector<SyncRequest> syncs;
  // One callback per entry of `syncs`, at the same index. They stay here after use, so a test can
  // still call one whose polling has ended.
  std::vector<std::function<void(bool)>> answers;
  // Declared last, so it is destroyed first: the router and session it refers to must outlive it.
  // Optional, so that a test can sign in before it exists or destroy it early.
  std::optional<AppShell> shell;

  void start() {
    shell.emplace(router, session,
                  ShellServices{
                      .setLibraryOwner =
                          [this](const std::optional<std::string>& id) { libraryOwners.push_back(id); },
                      .resetListing = [this] { ++listingResets; },
                      .forgetSearch = [this] { ++searchesForgotten; },
                      .syncUploadStatuses =
                          [this](const std::string& id, const std::string& token, bool onlyPending,
                                 std::function<void(bool)> done) {
                            syncs.push_back({timers.now, id, token, onlyPending});
                            answers.push_back(std::move(done));
                          },
                      .scheduler = timers.scheduler(),
                  });
    shell->appeared();
  }
  // Answers the newest sync, so at least one must have been recorded.
  void answer(bool succeeded) { answers.back()(succeeded); }
};

TEST_F(ShellFixture, TheGateShowsUntilSomeoneSignsIn) {
  start();
  EXPECT_TRUE(shell->showsLoginGate());
  EXPECT_EQ(libraryOwners, (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(listingResets, 0);  // No token, and none was loaded.
  session.signIn(user("ann", "t1"));
  EXPECT_FALSE(shell->showsLoginGate());
  // Same id and token as before; only the guest flag differs.
  session.signIn(user("ann", "t1", true));
  EXPECT_FALSE(shell->showsLoginGate());  // A guest is signed in too.
}

TEST_F(ShellFixture, AFirstSignInKeepsTheRouterAndASignOutResetsIt) {
  start();
  router.setSelectedTab(AppTab::convert);
  router.setShowSettings(true);
  router.setPublisherProfileOverlay("someone");
  session.signIn(user("ann", "t1"));
  EXPECT_EQ(router.selectedTab(), AppTab::convert);
  EXPECT_TRUE(router.showSettings());
  // The first sign-in keeps the tab and the open settings but closes an open profile.
  EXPECT_FALSE(router.publisherProfileOverlay());
  EXPECT_EQ(libraryOwners.back(), "ann");
  EXPECT_EQ(shell->listingSessionToken(), "t1");
  EXPECT_EQ(listingResets, 1);
  EXPECT_EQ(searchesForgotten, 0);

  // Signing out while the world placement and a profile are open.
  router.setWorldPlacementOverlay("castle");
  router.setPublisherProfileOverlay("bob");
  // Only a change of this value matters, so it is read just before the sign-out.
  const std::uint64_t convertFlow = router.convertFlowResetToken();
  session.signOut();
  EXPECT_TRUE(shell->showsLoginGate());
  EXPECT_FALSE(router.worldPlacementOverlay());
  EXPECT_FALSE(router.publisherProfileOverlay());
  EXPECT_EQ(router.selectedTab(), AppTab::home);
  EXPECT_FALSE(router.showSettings());
  EXPECT_NE(router.convertFlowResetToken(), convertFlow);
  EXPECT_EQ(libraryOwners.back(), std::nullopt);
  EXPECT_EQ(shell->listingSessionToken(), std::nullopt);
  // One reset for none to t1, the second for t1 back to none.
  EXPECT_EQ(listingResets, 2);
  EXPECT_EQ(searchesForgotten, 1) << "the marketplace search goes with the account";

  // The overlays do not come back with the next user.
  session.signIn(user("bob", "t2"));
  EXPECT_FALSE(router.worldPlacementOverlay());
  EXPECT_EQ(libraryOwners.back(), "bob");
}

TEST_F(ShellFixture, ASwitchOfUserResetsAndANewSessionOnlyReloadsTheListing) {
  session.signIn(user("ann", "t1"));
  start();
  // The user was there before the shell, so appearing takes the listing from no token to t1.
  EXPECT_EQ(listingResets, 1);
  router.setSelectedTab(AppTab::MyModels);
  session.signIn(user("bob", "t2"));
  EXPECT_EQ(router.selectedTab(), AppTab::home);
  EXPECT_EQ(listingResets, 2);
  EXPECT_EQ(searchesForgotten, 1);
  const std::size_t owners = libraryOwners.size();
  router.setSelectedTab(AppTab::convert);
  // Same user, new token: the tab stays and the library owner is not set again, but the listing
  // starts over.
  session.signIn(user("bob", "t3"));
  EXPECT_EQ(router.selectedTab(), AppTab::convert);
  EXPECT_EQ(libraryOwners.size(), owners);
  EXPECT_EQ(listingResets, 3);
  EXPECT_EQ(shell->listingSessionToken(), "t3");
}

TEST_F(ShellFixture, PollsEverySixtySecondsAfterEachAnswerWhileMyModelsIsInFront) {
  session.signIn(user("ann", "t1"));
  start();
  EXPECT_TRUE(syncs.empty());  // Home is in front.
  router.setSelectedTab(AppTab::MyModels);
  // The sync goes out within the tab change itself; the clock has not moved yet.
  ASSERT_EQ(syncs.size(), 1U);
  EXPECT_FALSE(syncs[0].onlyPending);  // The first sync asks about every linked upload.
  EXPECT_EQ(syncs[0].userID, "ann");
  EXPECT_EQ(syncs[0].token, "t1");

  // The answer takes 5 seconds; the next sync comes 60 seconds after it, not after the start.
  timers.advance(5s);
  answer(false);  // A failure is silent and keeps asking about every upload.
  // The answer came at 5 s, so the next sync is due at 65 s; this stops at 64 s.
  timers.advance(59s);
  EXPECT_EQ(syncs.size(), 1U);
  timers.advance(1s);
  ASSERT_EQ(syncs.size(), 2U);
  EXPECT_EQ(syncs[1].at, 65s);
  EXPECT_FALSE(syncs[1].onlyPending);
  answer(true);
  timers.advance(60s);
  ASSERT_EQ(syncs.size(), 3U);
  EXPECT_TRUE(syncs[2].onlyPending);  // After one success, only pending uploads.
  // A failure after a success does not go back to asking about every upload.
  answer(false);
  timers.advance(60s);
  ASSERT_EQ(syncs.size(), 4U);
  EXPECT_TRUE(syncs[3].onlyPending);
  // No answer, no next sync.
  timers.advance(600s);
  EXPECT_EQ(syncs.size(), 4U);
}

TEST_F(ShellFixture, PollingStopsAtOnceAndStartsAnew) {
  session.signIn(user("ann", "t1"));
  start();
  // One way to end the polling and the way back to it. `resume` must leave a signed-in non-guest
  // on My Models in an active window.
  struct Case {
    const char* what;
    std::function<void()> stop;
    std::function<void()> resume;
  };
  const Case cases[] = {
      {"another tab", [&] { router.setSelectedTab(AppTab::convert); },
       [&] { router.setSelectedTab(AppTab::MyModels); }},
      {"the window inactive", [&] { shell->setSceneActive(false); },
       [&] { shell->setSceneActive(true); }},
      {"a guest", [&] { session.signIn(user("ann", "t1", true)); },
       [&] {
         session.signIn(user("ann", "t1"));
         router.setSelectedTab(AppTab::MyModels);
       }},
      {"signed out", [&] { session.signOut(); },
       [&] {
         // Signing out put the router back on the home tab, so signing in alone would not start
         // the polling.
         session.signIn(user("ann", "t1"));
         router.setSelectedTab(AppTab::MyModels);
       }},
  };
  // Opens the sync that the first round answers; each later round answers the one opened by the
  // `resume` before it.
  router.setSelectedTab(AppTab::MyModels);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(syncs.empty());
    // A success moves the polling on to pending uploads only, so that the return to all uploads
    // after `resume` can be seen.
    answer(true);
    timers.advance(60s);
    ASSERT_TRUE(syncs.back().onlyPending);
    const std::size_t before = syncs.size();
    // Stopped while a sync is waiting for its answer, and again while waiting for the clock.
    c.stop();
    // This answer belongs to polling that has ended: it must not schedule another sync, and 120 s
    // would be time enough for one.
    answer(true);
    timers.advance(120s);
    EXPECT_EQ(syncs.size(), before);
    EXPECT_FALSE(shell->uploadStatusSyncUser());
    c.resume();
    ASSERT_EQ(syncs.size(), before + 1);
    // Polling that starts again forgets the earlier success and asks about every upload.
    EXPECT_FALSE(syncs.back().onlyPending);
  }
}

TEST_F(ShellFixture, GuestsNeverPoll) {
  session.signIn(user("guest", "g1", true));
  start();
  router.setSelectedTab(AppTab::MyModels);
  // A first sync would have come with the tab change; the hour also rules out a delayed one.
  timers.advance(3600s);
  EXPECT_TRUE(syncs.empty());
  EXPECT_FALSE(shell->uploadStatusSyncUser());
}

TEST_F(ShellFixture, ANewTokenRestartsThePollingWithTheNewSession) {
  session.signIn(user("ann", "t1"));
  start();
  router.setSelectedTab(AppTab::MyModels);
  // Leaves the 60 s wait of t1 running when the token changes.
  answer(true);
  session.signIn(user("ann", "t2"));
  ASSERT_EQ(syncs.size(), 2U);
  EXPECT_EQ(syncs[1].token, "t2");
  EXPECT_FALSE(syncs[1].onlyPending);
  timers.advance(60s);  // The old session's wait was cancelled.
  // The sync for t2 is still unanswered, so a third one could only come from the wait of t1.
  EXPECT_EQ(syncs.size(), 2U);
}

TEST_F(ShellFixture, AnswersAfterTheShellWentAreIgnored) {
  session.signIn(user("ann", "t1"));
  start();
  router.setSelectedTab(AppTab::MyModels);
  // A copy that outlives the shell, as a request still under way would hold it.
  std::function<void(bool)> late = answers.back();
  shell.reset();
  late(true);
  timers.advance(120s);
  EXPECT_EQ(syncs.size(), 1U);
}

}  // namespace
}  // namespace Tessaria
