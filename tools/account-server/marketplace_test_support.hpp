// What the marketplace tests share: a seeded stand-in, sessions of each role made through the
// test endpoint, and JSON requests over real HTTPS.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "stand_in_test_support.hpp"

namespace tessaria::accountserver {

struct MarketplaceReply {
  int status = 0;
  nlohmann::json body;
  std::string raw;
  httplib::Headers headers;
};

class MarketplaceStandIn : public ::testing::Test {
 protected:
  static constexpr int kSeededModels = 40;

  void SetUp() override {
    server_ = startTestServer();
    server_->seed(kSeededModels);
  }

  // A session token of a new or existing account of that role ("standard", "guest", "admin").
  std::string session(const std::string& email, const std::string& role = "standard") {
    auto reply = standInClient(*server_).Post(
        "/test/session", nlohmann::json{{"email", email}, {"role", role}}.dump(),
        "application/json");
    EXPECT_TRUE(reply && reply->status == 200);
    const auto body = nlohmann::json::parse(reply->body);
    userIDs_[email] = body["userID"].get<std::string>();
    return body["sessionToken"].get<std::string>();
  }
  std::string userID(const std::string& email) { return userIDs_[email]; }

  // One request to ROOT/api/PATH; a JSON reply is parsed, any other kept raw.
  MarketplaceReply call(const std::string& method, const std::string& path,
                        const std::optional<std::string>& token = std::nullopt,
                        const std::optional<nlohmann::json>& body = std::nullopt,
                        httplib::Headers headers = {}) {
    auto client = standInClient(*server_);
    client.set_read_timeout(30, 0);
    if (token) headers.emplace("X-Session-Token", *token);
    const auto full = "/api/" + path;
    const std::string text = body ? body->dump() : std::string();
    httplib::Result result =
        method == "GET"      ? client.Get(full.c_str(), headers)
        : method == "POST"   ? client.Post(full.c_str(), headers, text, "application/json")
        : method == "PATCH"  ? client.Patch(full.c_str(), headers, text, "application/json")
        : method == "PUT"    ? client.Put(full.c_str(), headers, text, "application/json")
                             : client.Delete(full.c_str(), headers, text, "application/json");
    MarketplaceReply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.raw = result->body;
    reply.headers = result->headers;
    if (result->get_header_value("Content-Type").rfind("application/json", 0) == 0) {
      reply.body = nlohmann::json::parse(result->body, nullptr, false);
    }
    return reply;
  }

  std::unique_ptr<AccountServer> server_;
  std::map<std::string, std::string> userIDs_;
};

}  // namespace tessaria::accountserver
