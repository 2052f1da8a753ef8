/*
 * Runs the queue against a local server whose routes each give one kind of reply, and checks the
 * flush's answer, the requests seen and what stays in memory and in the "pending" item. Replies
 * reach the queue only while a test runs the bench's UI calls, so whatever a test does between
 * startFlush and runUntil happens while the first request is still unanswered.
 */
#include "account/logout_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

#include "account/account_test_harness.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using TestingSupport::AccountHarness;
using TestingSupport::answerJSON;

class LogoutQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bench.route("POST", "/done", [](const auto&, auto& response) {
      answerJSON(response, 200, {{"ok", true}});
    });
    bench.route("POST", "/unauthorized", [](const auto&, auto& response) {
      answerJSON(response, 401, {{"error", "Unauthorized"}});
    });
    bench.route("POST", "/refused", [](const auto&, auto& response) {
      answerJSON(response, 200, {{"ok", false}});
    });
    bench.route("POST", "/empty", [](const auto&, auto& response) { response.status = 200; });
    // The origin is read when a request arrives, by which time the server has started.
    bench.route("POST", "/moved", [this](const auto&, auto& response) {
      response.status = 302;
      response.set_header("Location", bench.server.origin() + "/done");
    });
    // Here "ok" is a string, which must not pass for the boolean.
    bench.route("POST", "/wrong-type", [](const auto&, auto& response) {
      answerJSON(response, 200, {{"ok", "true"}});
    });
    bench.server.start();
  }

  // Each call builds a new queue over the same secret items, so a second queue finds what an
  // earlier one stored, as a later run of the program would.
  std::unique_ptr<SessionLogoutQueue> makeQueue() {
    auto storage = std::make_unique<KeychainSessionLogoutStorage>(
        bench.secrets.item("pending"), bench.secrets.item("legacy"),
        [] { return SessionClock::now(); });
    return std::make_unique<SessionLogoutQueue>(
        bench.transport, std::move(storage), TestingSupport::testTaskRunner(), bench.ui.post(),
        [] { return SessionClock::now(); });
  }

  // A negative `fromNow` gives an entry that has already expired.
  PendingSessionLogout entry(std::string token, std::string path,
                             std::chrono::hours fromNow = std::chrono::hours(1)) {
    return {std::move(token), SessionClock::now() + fromNow, bench.server.origin() + path};
  }

  // Starts a flush whose answer lands in the returned slot.
  static std::shared_ptr<std::optional<bool>> startFlush(SessionLogoutQueue& queue) {
    // Empty until the flush answers, which lets a test tell "no answer yet" from false. The
    // callback shares ownership, so the slot outlives this function.
    auto answer = std::make_shared<std::optional<bool>>();
    queue.flush([answer](bool completed) { *answer = completed; });
    return answer;
  }

  // If no answer comes, the expectation fails and false is returned, so the caller goes on without
  // reading an empty slot.
  bool flush(SessionLogoutQueue& queue) {
    const auto answer = startFlush(queue);
    EXPECT_TRUE(bench.ui.runUntil([&] { return answer->has_value(); }));
    return answer->value_or(false);
  }

  AccountHarness bench;
};

// The cases share one token and one store. An entry left over by a refused case is replaced when
// the next case enqueues the same token, so each round sends to its own path only.
TEST_F(LogoutQueueTest, RepliesThatCountAsDoneAndRepliesThatKeepTheEntry) {
  struct Case {
    const char* path;
    bool done;
  };
  const Case cases[] = {{"/done", true},    {"/unauthorized", true}, {"/refused", false},
                        {"/empty", false},  {"/moved", false},       {"/wrong-type", false},
                        {"/missing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto queue = makeQueue();
    queue->enqueue(entry("token", c.path));
    EXPECT_EQ(flush(*queue), c.done);
    EXPECT_EQ(queue->hasEntries(), !c.done);
    EXPECT_EQ(bench.secrets.contents("pending").has_value(), !c.done);
    const auto seen = bench.seen(c.path);
    // This path has no route, so only the outcome is checked for it and not the recorded request.
    if (std::string_view(c.path) == "/missing") continue;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().sessionToken, "token");
    EXPECT_TRUE(seen.back().body.empty());
  }
  // The redirect was not followed: the token reached one address only.
  EXPECT_EQ(bench.seen("/done").size(), 1u);
}

// The two entries end differently: the expired one is removed from memory and storage, while the
// plain HTTP one stays queued, and that alone makes the flush answer false.
TEST_F(LogoutQueueTest, PlainHTTPIsNeverSentAndExpiredEntriesAreDroppedUnsent) {
  auto queue = makeQueue();
  PendingSessionLogout plain = entry("plain", "/done");
  plain.url = "http://127.0.0.1:" + std::to_string(bench.server.port()) + "/done";
  queue->enqueue(plain);
  queue->enqueue(entry("old", "/done", std::chrono::hours(-1)));
  EXPECT_FALSE(flush(*queue));
  EXPECT_TRUE(bench.seen().empty());
  const auto stored = decodePendingLogouts(*bench.secrets.contents("pending"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].token, "plain");
  EXPECT_EQ(stored[0].url, plain.url);
}

// The second flush joins the pass of the first, so two entries give two requests and both callers
// get the same answer. The third flush finds nothing left and answers true without sending, which
// keeps the count at 2.
TEST_F(LogoutQueueTest, TwoFlushesTogetherSendEachEntryOnce) {
  auto queue = makeQueue();
  queue->enqueue(entry("a", "/done"));
  queue->enqueue(entry("b", "/done"));
  const auto first = startFlush(*queue);
  const auto second = startFlush(*queue);
  ASSERT_TRUE(bench.ui.runUntil([&] { return first->has_value() && second->has_value(); }));
  EXPECT_TRUE(**first);
  EXPECT_TRUE(**second);
  EXPECT_EQ(bench.seen("/done").size(), 2u);
  EXPECT_TRUE(flush(*queue));
  EXPECT_EQ(bench.seen("/done").size(), 2u);
}

// Entry "b" is not there when the pass starts. It is found because the queue searches its entries
// again after the reply to "a".
TEST_F(LogoutQueueTest, AnEntryEnqueuedDuringAPassIsSentByIt) {
  auto queue = makeQueue();
  queue->enqueue(entry("a", "/done"));
  const auto flushing = startFlush(*queue);
  // The first request is in flight now.
  queue->enqueue(entry("b", "/done"));
  ASSERT_TRUE(bench.ui.runUntil([&] { return flushing->has_value(); }));
  EXPECT_TRUE(**flushing);
  EXPECT_EQ(bench.seen("/done").size(), 2u);
  EXPECT_FALSE(queue->hasEntries());
}

// The pass has recorded "a" with /refused, so the entry for /done counts as untried. The first
// reply leaves it queued, the next step sends it, and its success empties memory and storage: one
// request to each address.
TEST_F(LogoutQueueTest, ATokenQueuedAgainForAnotherAddressDuringAPassIsSentThere) {
  auto queue = makeQueue();
  queue->enqueue(entry("a", "/refused"));
  const auto flushing = startFlush(*queue);
  // The refused request is in flight now; the same token is queued again for an address that
  // accepts it.
  queue->enqueue(entry("a", "/done"));
  ASSERT_TRUE(bench.ui.runUntil([&] { return flushing->has_value(); }));
  EXPECT_TRUE(**flushing);
  EXPECT_EQ(bench.seen("/refused").size(), 1u);
  EXPECT_EQ(bench.seen("/done").size(), 1u);
  EXPECT_FALSE(queue->hasEntries());
  EXPECT_FALSE(bench.secrets.contents("pending").has_value());
}

TEST_F(LogoutQueueTest, EntriesOfAnEarlierRunJoinAndAFailingStoreKeepsThemInMemory) {
  // This queue is gone at the end of the statement, so its entry can reach the next queue through
  // storage only.
  makeQueue()->enqueue(entry("earlier", "/done"));
  auto queue = makeQueue();
  EXPECT_TRUE(flush(*queue));
  EXPECT_EQ(bench.seen("/done").size(), 1u);

  // With reads failing, enqueue gives up at the load, yet the entry is already in memory, so
  // hasEntries stays true while persistenceUnavailable reports the failure.
  bench.secrets.setFailures({.read = true, .write = true, .remove = true});
  queue->enqueue(entry("c", "/refused"));
  EXPECT_TRUE(queue->persistenceUnavailable());
  EXPECT_TRUE(queue->hasEntries());
  EXPECT_FALSE(flush(*queue));
  bench.secrets.setFailures({});
  // A save that works is enough to clear the flag; no flush is needed.
  queue->enqueue(entry("d", "/done"));
  EXPECT_FALSE(queue->persistenceUnavailable());
}

}  // namespace
}  // namespace Tessaria
