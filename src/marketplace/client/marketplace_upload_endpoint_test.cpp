/*
 * Runs whole uploads against a scripted transport that hands out prepared replies and records what
 * was sent. A test fills the replies in the order the client will ask for them: one for the
 * submission, then one for each package still missing. It then checks the recorded requests, the
 * returned model or the error text. The last test needs no transport and covers the record that
 * describes how a view image was made.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_client_test_support.hpp"
#include "marketplace/client/marketplace_cover_loader.hpp"
#include "marketplace/client/marketplace_face_packet.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"
#include "marketplace/client/marketplace_upload_records.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using ClientError = MarketplaceHTTPClient::ClientError;
using Violation = MarketplaceUploadLimits::Violation;

// Builds a draft that passes the local checks, so a test can break one part and know what caused
// the failure. Each package is named after its kind, for example bedrock-mcpack.zip, and holds the
// two bytes "PK".
MarketplaceUploadDraft draftWith(std::vector<MarketplaceArtifactKind> kinds) {
  MarketplaceUploadDraft draft;
  draft.title = "Castle";
  draft.tags = {"castle"};
  draft.previewImageData = "cover-bytes";
  draft.sourceKind = SavedModelSource::downloadAI;
  draft.inputKind = ModelInputKind::threeMF;
  draft.archiveData = "archive";
  MeshData quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Two triangles over four corners, sharing the edge from 0 to 2. The mesh is really encoded,
  // because the preview packet is checked before anything is sent.
  quad.submeshes = {{MaterialKey::parse("minecraft:stone"), {0, 1, 2, 0, 2, 3}}};
  draft.previewMeshData = MarketplaceFacePacket::encode(quad);
  for (const MarketplaceArtifactKind kind : kinds) {
    draft.artifacts.push_back({kind, std::string(rawValue(kind)) + ".zip", "PK", "", "gen-1"});
  }
  draft.licenseConfirmed = true;
  return draft;
}

HTTPResponse modelReply(long status, const nlohmann::json& changes) {
  nlohmann::json model = minimalModelJSON("sub-1");
  // An empty brace argument arrives as JSON null, not as an empty object, and update would throw
  // on it; the guard leaves the minimal model unchanged in that case.
  if (changes.is_object()) model.update(changes);
  return jsonReply(model, status);
}

// The order of the members matters: the client is built from the transport, and the cover loader
// from both. Sharing one transport means a cover download would show up among the sent requests
// too.
struct Fixture {
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  MarketplaceHTTPClient client = marketplaceClientAt("https://api.example.org", transport);
  MarketplaceCoverLoader covers{TestingSupport::testTaskRunner(), transport, client.configuration()};
};

// A status of 201 marks a new submission, so onResume must stay silent. No package is listed in
// the first reply, so both are sent, in the draft's order.
TEST(MarketplaceUploadTest, SendsTheSubmissionThenEveryMissingPackage) {
  Fixture f;
  const nlohmann::json published = {
      {"uploadPublished", true},
      {"receivedArtifacts", {"java-datapack", "bedrock-mcpack"}},
      {"previewImageURL", "https://api.example.org/covers/sub-1.jpg"}};
  // Each reply replaces the one before. The first and last carry the same cover address, which is
  // what lets the upload reuse the draft's bytes; the middle one is not compared.
  f.transport->replies = {modelReply(201, {{"previewImageURL", "https://api.example.org/covers/sub-1.jpg"}}),
                          modelReply(200, {{"receivedArtifacts", {"java-datapack"}}}),
                          modelReply(200, published)};
  bool resumed = false;
  const MarketplaceModel model = f.client.upload(
      draftWith({MarketplaceArtifactKind::javaDatapack, MarketplaceArtifactKind::bedrockMcPack}),
      "sub-1", "tok", [&](const MarketplaceModel&) { resumed = true; }, f.covers);
  EXPECT_FALSE(resumed);
  // One submission and two packages. A fetch of the cover would have made a fourth request.
  ASSERT_EQ(f.transport->sent.size(), 3U);
  const HTTPRequest& post = f.transport->sent[0];
  EXPECT_EQ(post.url, "https://api.example.org/models");
  const nlohmann::json body = nlohmann::json::parse(post.body);
  EXPECT_FALSE(body.contains("screeningNotice"));
  EXPECT_EQ(body["viewImages"], nlohmann::json::array());
  EXPECT_EQ(body["expectedArtifacts"], (nlohmann::json{"java-datapack", "bedrock-mcpack"}));
  EXPECT_EQ(body["sourceKind"], "download_ai");
  EXPECT_EQ(body["inputKind"], "3mf");
  EXPECT_EQ(body["cc0DeclarationVersion"], "cc0-upload-v5");
  EXPECT_EQ(body["includeResumeCover"], true);
  // The base64 form of "archive": 7 bytes fill three groups, giving 12 characters, the last two of
  // them padding.
  EXPECT_EQ(body["archiveBase64"], "YXJjaGl2ZQ==");
  const HTTPRequest& put = f.transport->sent[2];
  EXPECT_EQ(put.method, "PUT");
  // An empty targetVersion is still sent, as a key without a value.
  EXPECT_EQ(put.url,
            "https://api.example.org/models/sub-1/artifacts/bedrock-mcpack?filename=bedrock-mcpack.zip"
            "&targetVersion=&generatorVersion=gen-1");
  EXPECT_EQ(put.body, "PK");
  EXPECT_EQ(put.headers.back(), (std::pair<std::string, std::string>{"Content-Type", "application/zip"}));
  // The cover address did not change: the bytes in hand are the cover, nothing is fetched.
  EXPECT_EQ(model.previewImageData, "cover-bytes");
}

// A status of 200 on the submission means the server had it already. The java-datapack is listed
// as received, so only the bedrock-mcpack follows, and being under review is enough to finish.
TEST(MarketplaceUploadTest, ResumesASubmissionTheServerHolds) {
  Fixture f;
  f.transport->replies = {
      modelReply(200, {{"receivedArtifacts", {"java-datapack"}}, {"submittedCover", "AAEC"}}),
      modelReply(200, {{"uploadUnderReview", true},
                       {"receivedArtifacts", {"java-datapack", "bedrock-mcpack"}}})};
  std::optional<MarketplaceModel> resumed;
  f.client.upload(
      draftWith({MarketplaceArtifactKind::javaDatapack, MarketplaceArtifactKind::bedrockMcPack}),
      "sub-1", "tok", [&](const MarketplaceModel& model) { resumed = model; }, f.covers);
  ASSERT_TRUE(resumed);
  // The base64 text AAEC decodes to the bytes 0, 1 and 2. The length is given because the first
  // byte is zero and would otherwise end the string at once.
  EXPECT_EQ(resumed->previewImageData, std::string("\x00\x01\x02", 3));
  ASSERT_EQ(f.transport->sent.size(), 2U);
  EXPECT_NE(f.transport->sent[1].url.find("/artifacts/bedrock-mcpack"), std::string::npos);
}

TEST(MarketplaceUploadTest, RefusesWhatCannotBeConfirmedOrSent) {
  // Reduces an upload to one text, either "succeeded" or the English message of the error, so both
  // error types can be compared alike. An exception of any other type escapes and fails the test.
  const auto failure = [](Fixture& f, MarketplaceUploadDraft draft) -> std::string {
    try {
      f.client.upload(draft, "sub-1", "tok", {}, f.covers);
    } catch (const ClientError& error) {
      return error.description("en");
    } catch (const Violation& violation) {
      return violation.description("en");
    }
    return "succeeded";
  };
  const std::string pending =
      "Publication has not been confirmed. Retry the upload to check its status and send any "
      "missing packages.";
  {
    Fixture f;  // every package sent, yet neither published nor under review
    f.transport->replies = {modelReply(201, {}), modelReply(200, {{"receivedArtifacts", {"java-datapack"}}})};
    EXPECT_EQ(failure(f, draftWith({MarketplaceArtifactKind::javaDatapack})), pending);
  }
  {
    Fixture f;  // a package listed before but not by the last reply
    // The package is listed already, so no second request is made and this single reply is also
    // the one that is judged.
    f.transport->replies = {modelReply(200, {{"receivedArtifacts", {"java-datapack"}}, {"uploadPublished", true}})};
    EXPECT_EQ(failure(f, draftWith({MarketplaceArtifactKind::javaDatapack})), "succeeded");
    f.transport->replies = {modelReply(200, {{"uploadPublished", true}})};
    EXPECT_EQ(failure(f, draftWith({})), "succeeded") << "no packages: the flag is enough";
  }
  {
    Fixture f;
    // The submission itself goes through; the empty package is only noticed when its turn comes,
    // hence one recorded request.
    MarketplaceUploadDraft empty = draftWith({MarketplaceArtifactKind::bedrockServerPack});
    empty.artifacts[0].data.clear();
    f.transport->replies = {modelReply(201, {})};
    EXPECT_EQ(failure(f, empty), Violation(Violation::Kind::artifact).description("en"));
    EXPECT_EQ(f.transport->sent.size(), 1U) << "the empty package is never sent";
  }
  {
    Fixture f;
    MarketplaceUploadDraft broken = draftWith({});
    // The right four-byte start with nothing behind it, so the packet fails on its size.
    broken.previewMeshData = "TSF1";
    EXPECT_EQ(failure(f, broken), Violation(Violation::Kind::previewMesh).description("en"));
    MarketplaceUploadDraft huge = draftWith({});
    // One byte more than 16 MiB. Like the broken preview, this stops the upload before the
    // submission is posted.
    huge.archiveData.assign(16'777'217, 'a');
    EXPECT_EQ(failure(f, huge), Violation(Violation::Kind::request).description("en"));
    EXPECT_TRUE(f.transport->sent.empty());
  }
  {
    Fixture f;  // a refused upload speaks of the upload limit
    // The body is empty, so the message has to come from the status alone.
    f.transport->replies = {HTTPResponse{413, {}, ""}};
    EXPECT_EQ(failure(f, draftWith({})), Violation(Violation::Kind::request).description("en"));
  }
}

// Absent hashes leave no key in the JSON and read back as absent, while the picture settings are
// required and a matrix of the wrong length is refused.
TEST(MarketplaceUploadTest, CodesTheViewCreationRecord) {
  MarketplaceViewCreationState state;
  state.createdAt = "2026-03-01T12:00:00Z";
  // Sixteen numbers with the translation 4, 5, 6 at positions 12 to 14. The check on index 12
  // below pins this order in the JSON.
  state.cameraWorldTransform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  state.renderSize = {512, 512};
  const nlohmann::json json = state.toJson();
  EXPECT_FALSE(json.contains("sourceArchiveSHA256"));
  EXPECT_FALSE(json.contains("materialFingerprintSHA256"));
  EXPECT_EQ(json["cameraWorldTransform"][12], 4);
  const MarketplaceViewCreationState back = MarketplaceViewCreationState::fromJson(json);
  EXPECT_EQ(back.cameraWorldTransform, state.cameraWorldTransform);
  EXPECT_FALSE(back.sourceArchiveSHA256);
  for (const char* key : {"jpegQuality", "renderSize", "platform"}) {
    // Removes one key at a time from a fresh copy, so each refusal is due to that key alone.
    nlohmann::json without = json;
    without.erase(key);
    EXPECT_THROW(MarketplaceViewCreationState::fromJson(without), JSONDecodingError) << key;
  }
  nlohmann::json shortMatrix = json;
  shortMatrix["projectionTransform"] = {1, 2, 3};
  EXPECT_THROW(MarketplaceViewCreationState::fromJson(shortMatrix), JSONDecodingError);
  // Names match exactly: an underscore in place of the hyphen, or capital letters, give no kind.
  EXPECT_EQ(artifactKindFromRaw("bedrock_mcpack"), std::nullopt);
  EXPECT_EQ(artifactKindFromRaw("Java-Datapack"), std::nullopt);
  EXPECT_EQ(artifactKindFromRaw("bedrock-server-pack"), MarketplaceArtifactKind::bedrockServerPack);

  MarketplaceUploadDraft draft = draftWith({});
  draft.screeningPermitted = true;
  // Only the first image carries a creation record, so the second must be written without that
  // key.
  draft.viewImages = {{"front", "jpg", state}, {"top", "jpg", std::nullopt}};
  const nlohmann::json body = MarketplaceHTTPClient::UploadRequestBody::fromDraft(draft, "s");
  EXPECT_EQ(body["screeningNotice"], "openai-global-v2");
  EXPECT_TRUE(body["viewImages"][0].contains("creation"));
  EXPECT_FALSE(body["viewImages"][1].contains("creation"));
}

}  // namespace
}  // namespace Tessaria
