// The test bench of the marketplace store: a local HTTPS API server whose answers the test
// scripts, the requests it saw, the test's UI queue and a store over them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "marketplace/client/marketplace_client_test_support.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "support/https_test_server.hpp"
#include "support/post_queue.hpp"
#include "support/test_runner.hpp"

namespace Tessaria::TestingSupport {

// Ties the server, the UI queue, the transport and the store together. Member order matters: the
// transport is built from the server's authority file, and the store uses both the transport and
// the queue. Routes run on server threads, while the test thread owns everything else.
class MarketplaceStoreBench {
 public:
  struct Seen {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> query;
    std::optional<std::string> token;
    std::string body;
  };

  MarketplaceStoreBench() {
    transport = std::make_shared<CurlTransport>(
        CurlTransport::Options{.extraCAFile = server.authorityFile()});
  }
  // The store goes first, while its server still exists. Stopping the server here also ends the
  // handlers before the mutex and the request list, which are declared after the server and so
  // destroyed before it.
  ~MarketplaceStoreBench() {
    store.reset();
    server.stop();
  }

  // Records every request before the handler answers it.
  void route(const std::string& method, const std::string& pattern,
             httplib::Server::Handler handler) {
    auto recorded = [this, handler = std::move(handler)](const httplib::Request& request,
                                                         httplib::Response& response) {
      {
        // The lock covers only the recording. Held across the handler, it would block other
        // requests and seen() for as long as a test keeps an answer back.
        const std::lock_guard lock(mutex_);
        Seen seen{request.method, request.path, {}, std::nullopt, request.body};
        for (const auto& [key, value] : request.params) seen.query.emplace(key, value);
        // No header leaves the token unset, which a test can tell from an empty one.
        if (request.has_header("X-Session-Token")) {
          seen.token = request.get_header_value("X-Session-Token");
        }
        seen_.push_back(std::move(seen));
      }
      handler(request, response);
    };
    if (method == "GET") server.routes().Get(pattern, recorded);
    if (method == "POST") server.routes().Post(pattern, recorded);
    if (method == "PUT") server.routes().Put(pattern, recorded);
    if (method == "PATCH") server.routes().Patch(pattern, recorded);
    if (method == "DELETE") server.routes().Delete(pattern, recorded);
  }

  // Returns copies in order of arrival, so a test can read them while the server goes on
  // recording. The path must match exactly: "/api/models" does not include "/api/models/m-1".
  std::vector<Seen> seen(const std::string& path) {
    const std::lock_guard lock(mutex_);
    std::vector<Seen> matching;
    for (const Seen& request : seen_) {
      if (request.path == path) matching.push_back(request);
    }
    return matching;
  }

  MarketplaceStore::Services services(bool configured = true) {
    MarketplaceStore::Services services;
    // Without a configuration the store has no server address, the case of an app whose
    // marketplace is not set up.
    if (configured) {
      MarketplaceAPIConfiguration configuration;
      configuration.baseURL = server.origin() + "/api";
      services.configuration = configuration;
    }
    services.transport = transport;
    // Completions are posted to the test's queue and run only while the test pumps it.
    services.executor = ui.post();
    services.runner = &TestingSupport::testTaskRunner();
    services.languageCode = [] { return std::string("en"); };
    // Three retries after the first attempt make four requests; the short delays keep the test
    // fast.
    services.firstPageRetryDelays = {std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                                     std::chrono::milliseconds(1)};
    return services;
  }

  MarketplaceStore& start(bool configured = true) {
    // The server starts once, but each call builds a new store, which invalidates the reference
    // returned earlier.
    if (!started_) {
      server.start();
      started_ = true;
    }
    store = std::make_unique<MarketplaceStore>(services(configured));
    return *store;
  }

  // Runs the UI queue until the operation calls its completion.
  template <class Start>
  void run(Start begin) {
    bool finished = false;
    begin([&finished] { finished = true; });
    // The assertion leaves only this function: after a timeout the test is marked failed but
    // carries on with its next line.
    ASSERT_TRUE(ui.runUntil([&] { return finished; }, std::chrono::seconds(30)));
  }

  HTTPSTestServer server;
  PostQueue ui;
  std::shared_ptr<CurlTransport> transport;
  std::unique_ptr<MarketplaceStore> store;

 private:
  // Guards the recorded requests, which server threads append to while the test thread reads them.
  std::mutex mutex_;
  std::vector<Seen> seen_;
  bool started_ = false;
};

inline void answerJSON(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

// The page of `count` models named prefix-0 and on, from the request's offset and limit.
inline nlohmann::json pageFrom(const httplib::Request& request, int count,
                               const std::string& prefix = "m") {
  const int offset = request.has_param("offset") ? std::stoi(request.get_param_value("offset")) : 0;
  const int limit = request.has_param("limit") ? std::stoi(request.get_param_value("limit")) : 21;
  // An explicit array, so that an offset past the end gives [] and not null.
  nlohmann::json items = nlohmann::json::array();
  // Both bounds apply: of 45 models, offset 20 and limit 21 give m-20 to m-40, and offset 40 gives
  // m-40 to m-44.
  for (int i = offset; i < count && i < offset + limit; ++i) {
    items.push_back(minimalModelJSON(prefix + "-" + std::to_string(i)));
  }
  // The capital in "Castle" is there to show that the store normalizes tags.
  return {{"items", items}, {"total", count}, {"tags", {"Castle", "tower"}}};
}

}  // namespace Tessaria::TestingSupport
