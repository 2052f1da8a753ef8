// What the tests that run against the stand-in share: a server with its test endpoints and
// quick password hashes, the CA the clients trust, the mailed codes, and a browser that passes
// the bot check and follows the page's redirect back to the program's loopback listener.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "account_server.hpp"
#include "platform/http.hpp"
#include "scripted_browser.hpp"

namespace Tessaria::StandIn {

inline const std::string& standInAuthority() {
  static const std::string file = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/ca.pem";
  return file;
}

// Started on a free port of 127.0.0.1.
inline std::unique_ptr<AccountServer> startTestServer() {
  AccountServerOptions options;
  options.certificateFile = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/server.pem";
  options.keyFile = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/server.key";
  options.testEndpoints = true;
  options.passwordIterations = 1000;
  auto server = std::make_unique<AccountServer>(options);
  server->start();
  return server;
}

inline httplib::Client standInClient(const AccountServer& server) {
  httplib::Client client(server.rootURL());
  client.set_ca_cert_path(standInAuthority());
  client.enable_server_certificate_verification(true);
  return client;
}

// The code of the last mail to `to`; empty when none was sent.
inline std::string lastMailedCode(const AccountServer& server, const std::string& to) {
  const auto reply = standInClient(server).Get("/test/outbox?to=" + to);
  const auto messages = nlohmann::json::parse(reply->body)["messages"];
  return messages.empty() ? std::string() : messages.back()["code"].get<std::string>();
}

// A browser that opens each page on a thread of its own, submits its form with the fields
// `answer` gives for the page's address, and follows the redirect back to the program's loopback
// listener. The caller joins `visits`.
inline std::function<bool(const std::string&)> answeringBrowser(
    std::vector<std::thread>& visits,
    std::function<std::map<std::string, std::string>(const std::string& url)> answer) {
  return [&visits, answer = std::move(answer)](const std::string& url) {
    visits.emplace_back([url, fields = answer(url)] {
      const auto passed = ScriptedBrowser(standInAuthority()).submit(url, fields);
      ASSERT_TRUE(passed && passed->location);
      const auto back = splitURL(*passed->location);
      ASSERT_TRUE(back && back->port);
      httplib::Client(back->host, *back->port).Get(back->path + "?" + back->query.value_or(""));
    });
    return true;
  };
}

// The bot check passed.
inline std::function<bool(const std::string&)> passingBotCheck(std::vector<std::thread>& visits) {
  return answeringBrowser(visits, [](const std::string&) {
    return std::map<std::string, std::string>{{"action", "verify"}};
  });
}

}  // namespace Tessaria::StandIn
