// The model upload of MarketplaceHTTPClient: the submission's JSON body, then its packages.
#include <nlohmann/json.hpp>

#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_cover_loader.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"
#include "marketplace/client/marketplace_upload_records.hpp"
#include "platform/json_depth.hpp"

namespace Tessaria {

namespace {

using ClientError = MarketplaceHTTPClient::ClientError;
using Violation = MarketplaceUploadLimits::Violation;
using DTO = MarketplaceHTTPClient::MarketplaceModelDTO;

// Turns any failure to parse or read the model, including JSON nested too deeply, into the single
// error invalidResponse.
DTO decodeModel(const HTTPResponse& response) {
  try {
    return DTO::fromJson(parseJSONWithinDepth(response.body, MarketplaceHTTPClient::maximumReplyDepth));
  } catch (...) {
    throw ClientError(ClientError::Kind::invalidResponse);
  }
}

// A reply without a list of received packages counts as holding none, so each package of the draft
// is then sent.
bool holds(const DTO& reply, MarketplaceArtifactKind kind) {
  if (!reply.receivedArtifacts) return false;
  const auto& received = *reply.receivedArtifacts;
  return std::find(received.begin(), received.end(), rawValue(kind)) != received.end();
}

}  // namespace

// Sends one package and returns the model as the server describes it afterwards. An empty or
// oversized package is refused before a request is built.
DTO MarketplaceHTTPClient::uploadArtifact(const MarketplaceUploadArtifact& artifact,
                                          const std::string& modelID, const std::string& token,
                                          std::stop_token stop) const {
  if (artifact.data.empty() || artifact.data.size() > MarketplaceUploadLimits::maximumArtifactBytes) {
    throw Violation(Violation::Kind::artifact);
  }
  HTTPRequest request = makeRequest(
      "models/" + pathSegment(modelID) + "/artifacts/" + std::string(rawValue(artifact.kind)), "PUT",
      {{"filename", artifact.filename},
       {"targetVersion", artifact.targetVersion},
       {"generatorVersion", artifact.generatorVersion}},
      token);
  request.headers.emplace_back("Content-Type", "application/zip");
  request.body = artifact.data;
  const HTTPResponse response = transport_->send(request, stop);
  // Comes before decoding, so a refused upload is reported as such and not as an unreadable model.
  validate(response, true);
  return decodeModel(response);
}

// Posts the submission, sends the packages the server lacks, then checks that the last reply
// confirms publication or review. The uploadID also addresses the packages.
MarketplaceModel MarketplaceHTTPClient::upload(
    const MarketplaceUploadDraft& draft, const std::string& uploadID, const std::string& token,
    const std::function<void(const MarketplaceModel&)>& onResume, MarketplaceCoverLoader& covers,
    std::stop_token stop) const {
  const nlohmann::json body = UploadRequestBody::fromDraft(draft, uploadID);
  HTTPRequest request = makeRequest("models", "POST", {}, token);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = body.dump();
  // Measured on the finished JSON text, so the growth from base64 and escaping counts towards the
  // limit.
  if (request.body.size() > MarketplaceUploadLimits::maximumUploadBodyBytes) {
    throw Violation(Violation::Kind::request);
  }
  const HTTPResponse response = transport_->send(request, stop);
  validate(response, true);
  DTO latest = decodeModel(response);

  // Kept apart from latest, which the loop below overwrites; its cover address is needed again at
  // the end.
  MarketplaceModel first = makeModel(latest);
  std::optional<std::string> coverBytes;
  if (response.status == 200) {
    // A submission the server holds already: this upload resumes it.
    first.previewImageData = latest.submittedCover.value_or(std::string());
    coverBytes = latest.submittedCover;
    // Runs before any package is sent, so the caller learns of the resumed model and its stored
    // cover early. The callback may be empty.
    if (onResume) onResume(first);
  } else {
    coverBytes = draft.previewImageData;
  }

  for (const MarketplaceUploadArtifact& artifact : draft.artifacts) {
    // Judged by the newest reply. If that lists only java-datapack, a draft with java-datapack and
    // bedrock-mcpack sends just the second.
    if (holds(latest, artifact.kind)) continue;
    latest = uploadArtifact(artifact, uploadID, token, stop);
  }

  const bool accepted = latest.uploadPublished.value_or(false) || latest.uploadUnderReview.value_or(false);
  // For a draft without packages this is true, so the flags of the first reply decide alone.
  const bool everyPackage = std::all_of(draft.artifacts.begin(), draft.artifacts.end(),
                                        [&](const auto& artifact) { return holds(latest, artifact.kind); });
  if (!accepted || !everyPackage) {
    throw ClientError::localized("market.upload.publicationPending");
  }

  MarketplaceModel final = makeModel(latest);
  if (!final.previewImageURL) return final;
  const MarketplaceCoverRequest cover{*final.previewImageURL, token};
  // The bytes in hand stand for the cover only while its address is unchanged. A new address, or a
  // resumed submission without a stored cover, leads to a load instead.
  if (first.previewImageURL == final.previewImageURL && coverBytes) {
    covers.storeCover(*coverBytes, cover);
    final.previewImageData = *coverBytes;
    return final;
  }
  final.previewImageData = covers.loadData(cover, stop)->data();
  return final;
}

}  // namespace Tessaria
