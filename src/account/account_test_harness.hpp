// The test bench of the account tests: a session store over a scratch user defaults file, an
// in-memory secure store, the test's UI queue and a local HTTPS API server whose answers the
// test scripts. Included by the account tests only.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "account/account_session_store.hpp"
#include "platform/user_defaults.hpp"
#include "support/https_test_server.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace Tessaria::TestingSupport {

// One request the server saw.
struct SeenRequest {
  std::string method;
  std::string path;
  std::string query;
  std::string body;
  std::optional<std::string> sessionToken;
  std::string contentType;
};

class AccountHarness {
 public:
  AccountHarness() {
    defaults.set("tessaria.language", "english");
    transport = std::make_shared<CurlTransport>(
        CurlTransport::Options{.extraCAFile = server.authorityFile()});
  }
  ~AccountHarness() {
    for (std::thread& visit : visits_) visit.join();
    server.stop();
  }

  // A browser that answers a sign-in page at once: `answer` gets the page's address and gives
  // the query the page sends back to the address in its "redirect_uri" item (none: the page is
  // left open). The visit runs on a thread of its own, as a browser would.
  void answerPagesWith(std::function<std::optional<std::string>(const std::string& url)> answer) {
    browser = [this, answer = std::move(answer)](const std::string& url) {
      visit(url, answer(url));
      return true;
    };
  }

  // Sends `query` back from the page at `url`, as a browser does (none: nothing is sent).
  void visit(const std::string& url, std::optional<std::string> query) {
    visits_.emplace_back([url, query = std::move(query)] {
      if (!query) return;
      const auto parts = splitURL(url);
      std::string back;
      for (const auto& [key, value] : queryItems(parts->query.value_or(""))) {
        if (key == "redirect_uri" && value) back = *value;
      }
      const auto target = splitURL(back);
      if (!target) return;
      httplib::Client loopback(target->host, *target->port);
      loopback.Get(target->path + "?" + *query);
    });
  }

  // The value of a query item of a page's address.
  static std::string item(const std::string& url, std::string_view name) {
    for (const auto& [key, value] : queryItems(splitURL(url)->query.value_or(""))) {
      if (key == name && value) return *value;
    }
    return {};
  }

  // Records every request before the handler answers it.
  void route(const std::string& method, const std::string& pattern,
             httplib::Server::Handler handler) {
    auto recorded = [this, handler = std::move(handler)](const httplib::Request& request,
                                                         httplib::Response& response) {
      {
        const std::lock_guard lock(mutex);
        SeenRequest seen{request.method, request.path, "",
                         request.body,   std::nullopt, request.get_header_value("Content-Type")};
        if (request.has_header("X-Session-Token")) {
          seen.sessionToken = request.get_header_value("X-Session-Token");
        }
        for (const auto& [key, value] : request.params) {
          seen.query += (seen.query.empty() ? "" : "&") + key + "=" + value;
        }
        seen_.push_back(std::move(seen));
      }
      handler(request, response);
    };
    if (method == "GET") server.routes().Get(pattern, recorded);
    if (method == "POST") server.routes().Post(pattern, recorded);
    if (method == "PATCH") server.routes().Patch(pattern, recorded);
  }

  std::vector<SeenRequest> seen() {
    const std::lock_guard lock(mutex);
    return seen_;
  }
  std::vector<SeenRequest> seen(const std::string& path) {
    std::vector<SeenRequest> matching;
    for (SeenRequest& request : seen()) {
      if (request.path == path) matching.push_back(std::move(request));
    }
    return matching;
  }

  MarketplaceAPIConfiguration configuration() const {
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = server.origin() + "/api";
    configuration.googleClientID = "client-1";
    configuration.googleAuthorizationEndpoint = server.origin() + "/o/oauth2/v2/auth";
    configuration.googleTokenEndpoint = server.origin() + "/token";
    return configuration;
  }

  AccountSessionStore::Services services(std::optional<MarketplaceAPIConfiguration> configuration) {
    AccountSessionStore::Services services;
    services.configuration = std::move(configuration);
    services.transport = transport;
    services.defaults = &defaults;
    services.items = secrets.factory();
    services.executor = ui.post();
    services.runner = &TestingSupport::testTaskRunner();
    services.openBrowser = [this](const std::string& url) {
      opened.push_back(url);
      return browser ? browser(url) : false;
    };
    services.deviceName = "test-host";
    services.requestTimeout = std::chrono::milliseconds(3000);
    services.logoutTimeout = std::chrono::milliseconds(3000);
    services.webAuthenticationTimeout = webAuthenticationTimeout;
    return services;
  }

  std::unique_ptr<AccountSessionStore> makeStore() {
    if (!started_) {
      server.start();
      started_ = true;
    }
    return std::make_unique<AccountSessionStore>(services(configuration()));
  }
  std::unique_ptr<AccountSessionStore> makeStoreWithout() {
    return std::make_unique<AccountSessionStore>(services(std::nullopt));
  }

  // Runs the UI queue until `done` was called.
  template <class Start>
  void run(Start start) {
    bool finished = false;
    start([&finished] { finished = true; });
    ASSERT_TRUE(ui.runUntil([&] { return finished; }, std::chrono::seconds(30)));
  }
  // How long the stores made from now on await a sign-in page.
  std::chrono::milliseconds webAuthenticationTimeout{20'000};

  // Runs what the UI queue holds for a moment (background flushes after a sign-out).
  void settle() { ui.runFor(std::chrono::milliseconds(300)); }

  ScratchFolder folder{"tessaria-account"};
  UserDefaults defaults{folder.path() / "defaults.json"};
  MemorySecretStore secrets;
  PostQueue ui;
  HTTPSTestServer server;
  std::shared_ptr<CurlTransport> transport;
  std::vector<std::string> opened;
  std::function<bool(const std::string&)> browser;

 private:
  std::mutex mutex;
  std::vector<SeenRequest> seen_;
  std::vector<std::thread> visits_;
  bool started_ = false;
};

// A sign-in reply for the user "u1" with the token, valid for a day.
inline nlohmann::json authReply(const std::string& token, const std::string& name = "Ada") {
  return {{"userID", "u1"},
          {"displayName", name},
          {"email", "ada@example.org"},
          {"isGuest", false},
          {"authProvider", "email"},
          {"role", "member"},
          {"canUpload", true},
          {"canShareModels", true},
          {"canManageAllModels", false},
          {"canViewAdminMetrics", false},
          {"sessionToken", token},
          {"expiresAt", "2099-01-01T00:00:00Z"}};
}

inline void answerJSON(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

}  // namespace Tessaria::TestingSupport
