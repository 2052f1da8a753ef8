// What the marketplace tests share: a seeded stand-in, sessions of each role made through the
// test endpoint, and JSON requests over real HTTPS.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "importers/mesh/zip_test_archive.hpp"
#include "marketplace_seed.hpp"
#include "server_crypto.hpp"
#include "stand_in_test_support.hpp"

namespace Tessaria::StandIn {

// The body of a model upload ("models") of a generated model under the submission `id`.
inline nlohmann::json uploadBody(const std::string& id, const GeneratedModel& model,
                               const std::vector<std::string>& artifacts) {
  using nlohmann::json;
  return {{"id", id},
          {"title", "  My " + model.title + "  "},
          {"subtitle", model.subtitle},
          {"description", model.description},
          {"tags", {"Castle ", "castle", "tower"}},
          {"sourceKind", "conversion"},
          {"inputKind", "obj"},
          {"sourceFilename", "castle.obj"},
          {"totalBlocks", model.blocks},
          {"blockHeight", model.height},
          {"blockWidthCross", model.width},
          {"blockLength", model.length},
          {"totalCommands", model.blocks},
          {"usedFillCommands", 0},
          {"usedSetblockCommands", model.blocks},
          {"licenseConfirmed", true},
          {"cc0DeclarationVersion", "cc0-upload-v5"},
          {"includeResumeCover", true},
          {"expectedArtifacts", artifacts},
          {"archiveBase64", base64Encode(model.archive)},
          {"previewImageBase64", base64Encode(model.cover)},
          {"previewMeshBase64", base64Encode(model.packet)},
          {"viewImages",
           json::array({{{"id", "front"},
                         {"imageBase64", base64Encode(model.cover)},
                         {"creation", {{"schemaVersion", 1}, {"boundsMin", {0, 0, 0}}}}}})}};
}

// A game package as the application sends one: a ZIP whose one stored entry holds `bytes` of
// `fill`, beside its pack description.
inline std::string packageZip(size_t bytes, char fill) {
  return TestingSupport::zipArchive({{"pack.mcmeta", R"({"pack":{"pack_format":48}})"},
                                      {"data/model.bin", std::string(bytes, fill), 0}});
}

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

}  // namespace Tessaria::StandIn
