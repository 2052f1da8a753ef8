// Test helpers of the marketplace client: a transport that answers from a script and keeps what
// was sent, and the JSON of a small, complete model record.
#pragma once

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/json_coding.hpp"
#include "marketplace/client/marketplace_http_client.hpp"

namespace Tessaria {

// Answers each request with the next queued reply (the last one again once the queue is down
// to one) and keeps every request.
class ScriptedTransport final : public HTTPTransport {
 public:
  HTTPResponse send(const HTTPRequest& request, std::stop_token) override {
    sent.push_back(request);
    if (replies.size() > 1) {
      HTTPResponse next = replies.front();
      replies.pop_front();
      return next;
    }
    return replies.empty() ? reply : replies.front();
  }
  std::vector<HTTPRequest> sent;
  std::deque<HTTPResponse> replies;
  HTTPResponse reply{200, {}, "{}"};
};

inline MarketplaceHTTPClient marketplaceClientAt(std::string base,
                                                 std::shared_ptr<HTTPTransport> transport = {}) {
  MarketplaceAPIConfiguration configuration;
  configuration.baseURL = std::move(base);
  return MarketplaceHTTPClient(configuration, std::move(transport));
}

// A model record with every required key and none of the optional ones.
inline nlohmann::json minimalModelJSON(const std::string& id = "m-1") {
  return {{"id", id},
          {"title", "Castle"},
          {"subtitle", "A keep"},
          {"description", "Stone walls."},
          {"tags", {"castle"}},
          {"sourceKind", "conversion"},
          {"inputKind", "obj"},
          {"totalBlocks", 120},
          {"blockHeight", 8},
          {"blockWidthCross", 5},
          {"blockLength", 3},
          {"totalCommands", 12},
          {"usedFillCommands", 10},
          {"usedSetblockCommands", 2},
          {"likeCount", 4},
          {"downloadCount", 9},
          {"mesh",
           {{"available", true},
            {"url", "https://api.example.org/models/m-1/mesh"},
            {"schemaVersion", "1"},
            {"geometryVersion", "g"},
            {"blockDefinitionVersion", "b"},
            {"materialVersion", "m"},
            {"vertexCount", 8},
            {"triangleCount", 4},
            {"byteCount", 99}}},
          {"createdAt", "2026-03-01T12:30:00Z"}};
}

inline HTTPResponse jsonReply(const nlohmann::json& body, long status = 200) {
  return HTTPResponse{status, {}, body.dump()};
}

// The kind of the ClientError `work` throws.
inline MarketplaceHTTPClient::ClientError::Kind failureKind(const std::function<void()>& work) {
  try {
    work();
  } catch (const MarketplaceHTTPClient::ClientError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no ClientError";
  return MarketplaceHTTPClient::ClientError::Kind::serverError;
}

// `read` takes the whole record and refuses it with each required key missing, null or of
// another type.
inline void expectRequiredKeys(const nlohmann::json& whole, const std::vector<std::string>& keys,
                               const std::function<void(const nlohmann::json&)>& read) {
  EXPECT_NO_THROW(read(whole));
  for (const std::string& key : keys) {
    nlohmann::json missing = whole;
    missing.erase(key);
    EXPECT_THROW(read(missing), JSONDecodingError) << key << " missing";
    nlohmann::json null = whole;
    null[key] = nullptr;
    EXPECT_THROW(read(null), JSONDecodingError) << key << " null";
    nlohmann::json wrong = whole;
    wrong[key] = nlohmann::json::array({true});
    EXPECT_THROW(read(wrong), JSONDecodingError) << key << " wrong type";
  }
}

}  // namespace Tessaria
