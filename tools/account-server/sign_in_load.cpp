/*
 * Registers one account through the bot-check page and the mailed code, then signs it in from many
 * threads at once and sums up the outcome. The registration has to succeed first, since the logins
 * use its fixed address and password; a refused step throws before any thread starts. The threads
 * share one HTTP client, a barrier that sets their common start time, and a mutex that guards the
 * counts and times. Once they are joined, the times are sorted and read without the lock.
 */
#include "sign_in_load.hpp"

#include <algorithm>
#include <barrier>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "platform/http.hpp"
#include "scripted_browser.hpp"

namespace Tessaria::StandIn {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kEmail = "load@example.com";
constexpr const char* kPassword = "load test password";

// Hands back the reply whatever its status; the callers compare it with 200 themselves.
HTTPResponse post(HTTPTransport& client, const std::string& url, const json& body,
                  std::chrono::milliseconds timeout) {
  HTTPRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  request.body = body.dump();
  request.timeout = timeout;
  return client.send(request);
}

void registerAccount(const AccountServer& server, HTTPTransport& client, const SignInLoad& load) {
  const auto page = ScriptedBrowser(load.authorityFile)
                        .submit(server.apiBaseURL() + "/turnstile/email-registration?lang=en",
                                {{"action", "verify"}});
  // rfind with position 0 matches only at the very start. A location ending in "?token=abc" yields
  // "abc", passed on as it stands.
  const std::string prefix = "tessaria-turnstile://email-registration?token=";
  if (!page || !page->location || page->location->rfind(prefix, 0) != 0) {
    throw std::runtime_error("the bot check did not pass");
  }
  const auto challenge = post(client, server.apiBaseURL() + "/auth/email/register",
                              {{"ageConfirmed", true},
                               {"email", kEmail},
                               {"password", kPassword},
                               {"turnstileToken", page->location->substr(prefix.size())},
                               {"supportsEmailVerification", true},
                               {"deviceID", "load"},
                               {"deviceName", "load"}},
                              load.clientTimeout);
  if (challenge.status != 200) throw std::runtime_error("registration: " + challenge.body);
  HTTPRequest outbox;
  outbox.url = server.rootURL() + "/test/outbox?to=" + kEmail;
  const auto mails = json::parse(client.send(outbox).body)["messages"];
  // back() on an empty array is undefined, so the list is checked before the last mail's code is
  // taken.
  if (mails.empty()) throw std::runtime_error("no registration code was mailed");
  const auto verified =
      post(client, server.apiBaseURL() + "/auth/email/register/verify",
           {{"verificationToken", json::parse(challenge.body)["verificationToken"]},
            {"code", mails.back()["code"]},
            {"deviceID", "load"},
            {"deviceName", "load"}},
           load.clientTimeout);
  if (verified.status != 200) throw std::runtime_error("confirmation: " + verified.body);
}

}  // namespace

SignInLoadResult runSignInLoad(const AccountServer& server, const SignInLoad& load) {
  CurlTransport client(CurlTransport::Options{.extraCAFile = load.authorityFile});
  registerAccount(server, client, load);

  SignInLoadResult result;
  std::mutex mutex;
  std::vector<Clock::duration> times;
  times.reserve(load.signIns);
  // Set by the barrier's completion step, after the last arrival and before any thread is let go,
  // so the threads read it without the mutex.
  Clock::time_point start;
  // Every thread is up before the first request goes out, so that they arrive together.
  std::barrier ready(static_cast<std::ptrdiff_t>(load.signIns) + 1,
                     [&start]() noexcept { start = Clock::now(); });
  std::vector<std::thread> threads;
  threads.reserve(load.signIns);
  for (std::size_t i = 0; i < load.signIns; ++i) {
    // The index is copied because the loop goes on changing it; the references hold because the
    // threads are joined before this function returns.
    threads.emplace_back([&, i] {
      ready.arrive_and_wait();
      std::string failure;
      try {
        const auto reply = post(client, server.apiBaseURL() + "/auth/email/login",
                                {{"email", kEmail},
                                 {"password", kPassword},
                                 {"deviceID", "load-" + std::to_string(i)},
                                 {"deviceName", "load"}},
                                load.clientTimeout);
        if (reply.status != 200) failure = "status " + std::to_string(reply.status);
      } catch (const HTTPError& error) {
        failure = error.detail();
      }
      // Taken before the lock, so that waiting for other threads to record their results is not
      // counted.
      const auto elapsed = Clock::now() - start;
      std::lock_guard lock(mutex);
      if (failure.empty()) {
        ++result.succeeded;
        times.push_back(elapsed);
      } else {
        ++result.failed;
        if (result.failures.size() < 5) result.failures.push_back(failure);
      }
    });
  }
  // This arrival is the + 1 in the barrier's count: 1000 sign-ins need 1001 arrivals, and none
  // goes out before this one.
  ready.arrive_and_wait();
  for (auto& thread : threads) thread.join();
  result.total = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // Only successful sign-ins leave a time; without one, the three figures below stay 0.
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    result.fastest = duration_cast<milliseconds>(times.front());
    // With an even count this is the upper of the two middle times: of 4 it takes index 2, the
    // third.
    result.median = duration_cast<milliseconds>(times[times.size() / 2]);
    result.slowest = duration_cast<milliseconds>(times.back());
  }
  return result;
}

}  // namespace Tessaria::StandIn
