/*
 * Drives a marketplace store against a scripted local HTTPS server and checks both what the store
 * shows and which requests it sent. A test registers its routes, starts the server and the store,
 * then runs operations whose completions arrive on the UI queue. Waiting for a completion before
 * checking is what makes the state settled. Tests about reply order hold a server answer back with
 * a mutex, a condition variable and a flag, so that they decide when the reply leaves the server.
 */
#include "marketplace/client/marketplace_store.hpp"

#include <gtest/gtest.h>

#include <condition_variable>

#include "marketplace/client/marketplace_store_test_bench.hpp"

namespace Tessaria {
namespace {

using TestingSupport::answerJSON;
using TestingSupport::MarketplaceStoreBench;
using TestingSupport::pageFrom;

// The general text for a listing that failed. The routes below answer with "Busy." and
// "Unauthorized", so matching this text also shows that the server's own wording is not passed on.
const char* const loadError = "Check your internet connection or try again in a moment.";

TEST(MarketplaceStoreTest, PagesThroughTheListing) {
  MarketplaceStoreBench bench;
  // 45 models make pages of 20, 20 and 5: a first, a middle and a short last page.
  bench.route("GET", "/api/models", [](const httplib::Request& request, httplib::Response& response) {
    answerJSON(response, 200, pageFrom(request, 45));
  });
  MarketplaceStore& store = bench.start();
  bench.run([&](auto done) { store.load("", {}, std::nullopt, false, done); });
  ASSERT_EQ(store.models().size(), 20U);
  EXPECT_EQ(store.currentOffset(), 20);
  EXPECT_TRUE(store.hasMorePages());
  EXPECT_TRUE(store.didLoadOnce());
  EXPECT_FALSE(store.isLoading());
  // The server sends "Castle" and "tower"; the store keeps tags in lower case.
  EXPECT_EQ(store.knownTags(), (std::vector<std::string>{"castle", "tower"}));
  auto requests = bench.seen("/api/models");
  ASSERT_EQ(requests.size(), 1U);
  // One more than the page size. The server returns m-0 to m-20, the store shows the first 20, and
  // the extra model only tells it that another page exists. That is why the next request starts at
  // 20 and not at 21.
  EXPECT_EQ(requests[0].query.find("limit")->second, "21");
  EXPECT_EQ(requests[0].query.find("offset")->second, "0");

  // Only the last model's appearance asks for the next page.
  bench.run([&](auto done) { store.loadNextPage("m-3", std::nullopt, done); });
  // The completion has to run even when nothing is requested, or the run above would time out.
  EXPECT_EQ(bench.seen("/api/models").size(), 1U);
  bench.run([&](auto done) { store.loadNextPage("m-19", std::nullopt, done); });
  EXPECT_EQ(store.models().size(), 40U);
  EXPECT_EQ(bench.seen("/api/models").back().query.find("offset")->second, "20");
  // Offset 40 yields m-40 to m-44, five models where 21 were asked for, so the listing ends here.
  bench.run([&](auto done) { store.loadNextPage("m-39", std::nullopt, done); });
  EXPECT_EQ(store.models().size(), 45U);
  EXPECT_FALSE(store.hasMorePages());
  EXPECT_EQ(store.modelWithID("m-44")->id, "m-44");

  // The same listing again is left as it is; a refresh or another query asks again.
  bench.run([&](auto done) { store.load("  ", {}, std::nullopt, false, done); });
  // Two blanks trim to the empty query that is already loaded, so the count stays at the three
  // page requests.
  EXPECT_EQ(bench.seen("/api/models").size(), 3U);
  bench.run([&](auto done) { store.load("", {}, std::nullopt, true, done); });
  EXPECT_EQ(bench.seen("/api/models").size(), 4U);
  // A refresh replaces the 45 loaded models with the first page instead of adding to them.
  EXPECT_EQ(store.models().size(), 20U);
  bench.run([&](auto done) { store.load(" \xC3\x84pfel", {}, std::nullopt, false, done); });
  // The bytes C3 84 are "Ä" in UTF-8: the query is trimmed, put in lower case and stripped of its
  // diacritic before it is compared and sent.
  EXPECT_EQ(store.currentQuery(), "apfel");
  EXPECT_EQ(bench.seen("/api/models").back().query.find("q")->second, "apfel");
  MarketplaceFilters filters;
  filters.maxBlockCount = 1'000;
  // Read before the load, because a changed filter has to advance the generation at least twice:
  // once for the cleared list and once for the new page.
  const std::uint64_t before = store.loadGeneration();
  bench.run([&](auto done) { store.load("apfel", filters, std::nullopt, false, done); });
  EXPECT_GT(store.loadGeneration(), before + 1) << "reset, then the page";
  EXPECT_EQ(bench.seen("/api/models").back().query.find("blockMax")->second, "1000");
}

TEST(MarketplaceStoreTest, DropsRepeatedIDsButKeepsTheServerOffset) {
  MarketplaceStoreBench bench;
  bench.route("GET", "/api/models", [](const httplib::Request& request, httplib::Response& response) {
    nlohmann::json page = pageFrom(request, 30);
    // The second page repeats the first page's last model.
    if (request.get_param_value("offset") == "20") page["items"][0] = minimalModelJSON("m-19");
    answerJSON(response, 200, page);
  });
  MarketplaceStore& store = bench.start();
  bench.run([&](auto done) { store.load("", {}, std::nullopt, false, done); });
  bench.run([&](auto done) { store.loadNextPage("m-19", std::nullopt, done); });
  // 20 models from the first page plus 10 from the second, less the repeated m-19.
  EXPECT_EQ(store.models().size(), 29U);
  // The offset counts what the server delivered, 20 + 10, not the 29 models shown. Counting the
  // shown ones would shift every later page by one and fetch a model twice.
  EXPECT_EQ(store.currentOffset(), 30);
}

TEST(MarketplaceStoreTest, RetriesAnEmptyGuestListingThenFallsBackToTheFirstPage) {
  struct Case {
    int bootstrapCount;
    std::optional<std::string> error;
  };
  // The fallback either brings three models, which clears the error, or none, which leaves the
  // listing error standing.
  const Case cases[] = {{3, std::nullopt}, {0, loadError}};
  for (const Case& c : cases) {
    // A bench per case starts the request counts at zero. It also stops its server before the case
    // that the route captures by reference goes out of scope.
    MarketplaceStoreBench bench;
    bench.route("GET", "/api/models", [](const httplib::Request&, httplib::Response& response) {
      answerJSON(response, 503, {{"error", "Busy."}});
    });
    bench.route("GET", "/api/bootstrap",
                [&c](const httplib::Request& request, httplib::Response& response) {
                  answerJSON(response, 200, pageFrom(request, c.bootstrapCount, "b"));
                });
    MarketplaceStore& store = bench.start();
    bench.run([&](auto done) { store.load("", {}, std::nullopt, false, done); });
    EXPECT_EQ(bench.seen("/api/models").size(), 4U) << "the first page and three retries";
    ASSERT_EQ(bench.seen("/api/bootstrap").size(), 1U);
    EXPECT_EQ(bench.seen("/api/bootstrap")[0].query.find("limit")->second, "21");
    EXPECT_EQ(store.models().size(), static_cast<std::size_t>(c.bootstrapCount));
    EXPECT_EQ(store.errorMessage(), c.error);
    EXPECT_TRUE(store.didLoadOnce());
  }
}

TEST(MarketplaceStoreTest, LeavesAnEmptyListingAloneWhereNoRetryIsDue) {
  MarketplaceStoreBench bench;
  bench.route("GET", "/api/models", [](const httplib::Request& request, httplib::Response& response) {
    nlohmann::json page = {{"items", nlohmann::json::array()}, {"total", 0}};
    // Suggestions are sent only for a search, so the first load below cannot pick them up.
    if (request.has_param("q")) page["suggestions"] = {minimalModelJSON("s-1")};
    answerJSON(response, 200, page);
  });
  MarketplaceStore& store = bench.start();
  // A signed-in user's empty default listing that succeeded: one request, no error.
  bench.run([&](auto done) { store.load("", {}, std::string("tok"), false, done); });
  EXPECT_EQ(bench.seen("/api/models").size(), 1U);
  EXPECT_EQ(bench.seen("/api/models")[0].token, "tok");
  EXPECT_FALSE(store.errorMessage());
  // A search that finds nothing shows the suggestions and is not retried.
  bench.run([&](auto done) { store.load("castle", {}, std::string("tok"), false, done); });
  EXPECT_EQ(bench.seen("/api/models").size(), 2U);
  ASSERT_EQ(store.suggestedModels().size(), 1U);
  // Looking a model up by ID also covers the suggestions, not just the listing.
  EXPECT_EQ(store.modelWithID("s-1")->id, "s-1");
}

TEST(MarketplaceStoreTest, DropsRepliesThatANewerRequestMadeStale) {
  MarketplaceStoreBench bench;
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  bench.route("GET", "/api/models", [&](const httplib::Request& request, httplib::Response& response) {
    if (request.get_param_value("q") == "slow") {
      // Keeps the slow answer back until the test has seen the fast one applied.
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return release; });
      answerJSON(response, 200, pageFrom(request, 5, "slow"));
      return;
    }
    answerJSON(response, 200, pageFrom(request, 3, "fast"));
  });
  MarketplaceStore& store = bench.start();
  bool slowDone = false;
  // Started without the bench's run, which would wait for a completion that cannot come before the
  // release below.
  store.load("slow", {}, std::nullopt, false, [&] { slowDone = true; });
  bench.run([&](auto done) { store.load("fast", {}, std::nullopt, false, done); });
  EXPECT_EQ(store.models().size(), 3U);
  {
    // The flag changes under the mutex so that the handler cannot miss the wake-up between testing
    // the flag and going to sleep.
    const std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  // A stale load still calls its completion. Waiting for it ensures that the old request is over
  // before the checks confirm that the fast result is untouched.
  ASSERT_TRUE(bench.ui.runUntil([&] { return slowDone; }));
  EXPECT_EQ(store.models().size(), 3U);
  EXPECT_EQ(store.models()[0].id, "fast-0");
  EXPECT_FALSE(store.isLoading());
}

// A session whose refusal by the server is seen apart from a plain sign-out.
class RefusableSession final : public UserSessionStore {
 public:
  explicit RefusableSession(AppSessionUser user) : user_(std::move(user)) {}
  const std::optional<AppSessionUser>& currentUser() const override { return user_; }
  void signOut() override { user_.reset(); }
  // Clears the user just as a sign-out does, but counts it, so a test can tell which of the two
  // the store called.
  void endRejectedSession() override {
    ++refusals;
    user_.reset();
  }
  void flushPendingLogouts() override {}
  const std::optional<std::string>& signOutWarning() const override { return none_; }
  const std::optional<std::string>& errorMessage() const override { return none_; }
  const std::optional<std::string>& infoMessage() const override { return none_; }
  int refusals = 0;

 private:
  std::optional<AppSessionUser> user_;
  // A member because three getters return it by reference; a temporary would not outlive the call.
  std::optional<std::string> none_;
};

TEST(MarketplaceStoreTest, ReportsFailuresAndSignsOutOnUnauthorized) {
  MarketplaceStoreBench bench;
  bench.route("GET", "/api/models", [](const httplib::Request& request, httplib::Response& response) {
    // Favorites succeed with an empty list, while every other listing is refused with 401.
    if (request.has_param("favorites")) {
      answerJSON(response, 200, {{"items", nlohmann::json::array()}, {"total", 0}});
      return;
    }
    answerJSON(response, 401, {{"error", "Unauthorized"}});
  });
  bench.route("GET", "/api/tags", [](const httplib::Request&, httplib::Response& response) {
    answerJSON(response, 500, {{"error", "No."}});
  });
  AppSessionUser user;
  user.userID = "u1";
  user.sessionToken = "tok";
  RefusableSession session(user);
  // Started by hand because the bench's own start builds its services without a session.
  bench.server.start();
  MarketplaceStore::Services services = bench.services();
  services.session = &session;
  // Declared after the session and the bench, so it is destroyed before both.
  MarketplaceStore store(services);
  MarketplaceFilters favourites;
  favourites.favoritesOnly = true;
  bench.run([&](auto done) { store.load("", favourites, std::string("tok"), false, done); });
  EXPECT_EQ(store.errorMessage(),
            "The favorites filter is currently unavailable. Please try again later.");
  EXPECT_TRUE(session.currentUser());
  // The session holds "tok". A 401 for a request sent with "other" reports an error but must not
  // end that session.
  bench.run([&](auto done) { store.load("castle", {}, std::string("other"), false, done); });
  EXPECT_EQ(store.errorMessage(), loadError);
  EXPECT_TRUE(session.currentUser()) << "another token's refusal is not the user's";
  bench.run([&](auto done) { store.load("castle", {}, std::string("tok"), false, done); });
  EXPECT_FALSE(session.currentUser());
  // As a refused session, so that the sign-in screen says why.
  EXPECT_EQ(session.refusals, 1);
  bench.run([&](auto done) { store.loadTags(done); });
  EXPECT_TRUE(store.knownTags().empty());
  // Rules out only the server's own text; another message may still be set from the loads before.
  EXPECT_FALSE(store.errorMessage() == std::optional<std::string>("No."));

  MarketplaceStoreBench unconfigured;
  // With no configuration the load must still complete, report an error and count as loaded once,
  // so no route is needed.
  MarketplaceStore& none = unconfigured.start(false);
  unconfigured.run([&](auto done) { none.load("", {}, std::nullopt, false, done); });
  EXPECT_EQ(none.errorMessage(), "Public models are currently unavailable.");
  EXPECT_TRUE(none.didLoadOnce());
}

// A reply that comes back after the store has gone touches nothing of it, and the step that
// waited for it is dropped unrun and freed (the leak check of the sanitizer build sees the rest):
// a listing request, and a model action.
TEST(MarketplaceStoreTest, RepliesAfterTheStoreHasGoneFreeTheWaitingRequest) {
  using Start = std::function<void(MarketplaceStore&, std::function<void()>)>;
  // Each case pairs the path to hold back with the call that requests it; both wrap the same
  // completion, whatever arguments their own callback takes.
  const std::vector<std::pair<std::string, Start>> cases = {
      {"/api/models",
       [](MarketplaceStore& store, std::function<void()> held) {
         store.load("", {}, std::nullopt, false, [held] { held(); });
       }},
      {"/api/models/m-1",
       [](MarketplaceStore& store, std::function<void()> held) {
         store.fetchModel("m-1", std::nullopt, false,
                          [held](std::variant<MarketplaceModel, std::exception_ptr>) { held(); });
       }},
  };
  for (const auto& [path, start] : cases) {
    SCOPED_TRACE(path);
    MarketplaceStoreBench bench;
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;
    bench.route("GET", path, [&](const httplib::Request& request, httplib::Response& response) {
      std::unique_lock lock(mutex);
      // Tells the test that the request is in flight, then waits for the release.
      arrived = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      answerJSON(response, 200,
                 path == "/api/models" ? pageFrom(request, 3) : minimalModelJSON("m-1"));
    });
    MarketplaceStore& store = bench.start();
    // The completion's captures live in the waiting step: they go when it is dropped.
    auto token = std::make_shared<int>(0);
    // Watches without owning. The token was moved into the completion, so it expires once the last
    // copy of that completion is destroyed.
    const std::weak_ptr<int> watched = token;
    bool completed = false;
    start(store, [token = std::move(token), &completed] { completed = true; });
    {
      std::unique_lock lock(mutex);
      // The store may go only after the request has reached the server; going earlier would not
      // exercise a late reply.
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return arrived; }));
    }
    bench.store.reset();
    {
      const std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    // Pumps the queue until the waiting step has been dropped, which shows as the token expiring;
    // the completion itself must not have run.
    EXPECT_TRUE(bench.ui.runUntil([&] { return watched.expired(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(completed);
  }
}

}  // namespace
}  // namespace Tessaria
