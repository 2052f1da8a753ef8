/*
 * Converts upload records to and from JSON and assembles the request that creates a model. A
 * view's creation state goes both ways, with strict reading that stops at the first bad key; a
 * draft goes one way only. The draft's sizes are checked before its binary parts are turned into
 * Base64, so an oversized draft ends in a Violation and no body. The package kinds share one table
 * of names for both directions.
 */
#include "marketplace/client/marketplace_upload_records.hpp"

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "marketplace/client/marketplace_json_reads.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

namespace {

using namespace MarketplaceJSON;

// Indexed by the numeric value of MarketplaceArtifactKind, so the order here must follow the
// enumerators. Both conversions below use it; a new kind needs its name at the same position and a
// larger array size.
constexpr std::array<std::string_view, 3> artifactRaw{"java-datapack", "bedrock-mcpack",
                                                      "bedrock-server-pack"};

// Reads an array of exactly N numbers. A shorter or longer array is refused rather than padded or
// cut, and an integer such as 1 is accepted and read as 1.0. The error names the key, not the
// index of the bad element.
template <std::size_t N>
std::array<double, N> realArray(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json& value = requireMember(json, key);
  if (!value.is_array() || value.size() != N) throw JSONDecodingError(key);
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    if (!value[i].is_number()) throw JSONDecodingError(key);
    out[i] = value[i].get<double>();
  }
  return out;
}

// Accepts integers as well as fractions, since a JSON writer may send 60 for 60.0; a number inside
// a string is refused.
double requireReal(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json& value = requireMember(json, key);
  if (!value.is_number()) throw JSONDecodingError(key);
  return value.get<double>();
}

}  // namespace

// The kind must be one of the declared enumerators, because the index is not checked.
std::string_view rawValue(MarketplaceArtifactKind kind) {
  return artifactRaw[static_cast<std::size_t>(kind)];
}

// Compares the whole text, case included: "bedrock-mcpack" is found at index 1 and becomes
// bedrockMcPack. Unknown text gives nullopt, which leaves the decision to the caller.
std::optional<MarketplaceArtifactKind> artifactKindFromRaw(std::string_view text) {
  for (std::size_t i = 0; i < artifactRaw.size(); ++i) {
    if (artifactRaw[i] == text) return static_cast<MarketplaceArtifactKind>(i);
  }
  return std::nullopt;
}

nlohmann::json MarketplaceViewCreationState::toJson() const {
  nlohmann::json json = {{"schemaVersion", schemaVersion},
                         {"createdAt", createdAt},
                         {"appVersion", appVersion},
                         {"appBuild", appBuild},
                         {"platform", platform},
                         {"rendererVersion", rendererVersion},
                         {"materialProfileVersion", materialProfileVersion},
                         {"coordinateConvention", coordinateConvention},
                         {"cropCoordinateConvention", cropCoordinateConvention},
                         {"cameraWorldTransform", cameraWorldTransform},
                         {"projectionTransform", projectionTransform},
                         {"boundsMin", boundsMin},
                         {"boundsMax", boundsMax},
                         {"cropRect", cropRect},
                         {"fittedImageRect", fittedImageRect},
                         {"renderSize", renderSize},
                         {"outputSize", outputSize},
                         {"fieldOfViewDegrees", fieldOfViewDegrees},
                         {"zNear", zNear},
                         {"zFar", zFar},
                         {"jpegQuality", jpegQuality}};
  // An absent fingerprint leaves its key out instead of writing null; fromJson reads both keys as
  // optional, so the state survives the round trip.
  if (sourceArchiveSHA256) json["sourceArchiveSHA256"] = *sourceArchiveSHA256;
  if (materialFingerprintSHA256) json["materialFingerprintSHA256"] = *materialFingerprintSHA256;
  return json;
}

MarketplaceViewCreationState MarketplaceViewCreationState::fromJson(const nlohmann::json& json) {
  MarketplaceViewCreationState state;
  // The version is stored as read and not compared with the default of 1. The reads run in this
  // order, which decides the key an error names when several are wrong.
  state.schemaVersion = requireInt64(json, "schemaVersion");
  state.createdAt = requireString(json, "createdAt");
  state.appVersion = requireString(json, "appVersion");
  state.appBuild = requireString(json, "appBuild");
  state.platform = requireString(json, "platform");
  state.rendererVersion = requireString(json, "rendererVersion");
  state.materialProfileVersion = requireString(json, "materialProfileVersion");
  state.coordinateConvention = requireString(json, "coordinateConvention");
  state.cropCoordinateConvention = requireString(json, "cropCoordinateConvention");
  state.sourceArchiveSHA256 = optionalString(json, "sourceArchiveSHA256");
  state.materialFingerprintSHA256 = optionalString(json, "materialFingerprintSHA256");
  // The template argument is the required length and has to match the member's array: 16 values
  // for a 4 by 4 matrix, 3 for a corner of the bounds, 4 for a rectangle, 2 for a size.
  state.cameraWorldTransform = realArray<16>(json, "cameraWorldTransform");
  state.projectionTransform = realArray<16>(json, "projectionTransform");
  state.boundsMin = realArray<3>(json, "boundsMin");
  state.boundsMax = realArray<3>(json, "boundsMax");
  state.cropRect = realArray<4>(json, "cropRect");
  state.fittedImageRect = realArray<4>(json, "fittedImageRect");
  state.renderSize = realArray<2>(json, "renderSize");
  state.outputSize = realArray<2>(json, "outputSize");
  state.fieldOfViewDegrees = requireReal(json, "fieldOfViewDegrees");
  state.zNear = requireReal(json, "zNear");
  state.zFar = requireReal(json, "zFar");
  state.jpegQuality = requireReal(json, "jpegQuality");
  return state;
}

nlohmann::json MarketplaceHTTPClient::UploadRequestBody::fromDraft(
    const MarketplaceUploadDraft& draft, const std::string& id) {
  // The packet comes first, so a draft that breaks both rules reports previewMesh rather than
  // request. Both checks precede the encoding, which would otherwise copy megabytes for a request
  // that cannot be sent.
  MarketplaceUploadLimits::validatePacket(draft.previewMeshData);
  // These are the raw sizes of the parts this body carries in Base64. The game packages are not
  // counted, because only their kinds go into it. A part added to the body below must be added
  // here too, or the total would miss it.
  std::vector<std::uint64_t> sizes = {draft.archiveData.size(), draft.previewImageData.size(),
                                      draft.previewMeshData.size()};
  for (const MarketplaceUploadViewImage& view : draft.viewImages) sizes.push_back(view.imageData.size());
  MarketplaceUploadLimits::checkRequestParts(sizes);

  // Starts as an explicit array, so a draft without packages sends [] and not null; the same holds
  // for the views. The kinds keep the draft's order, and duplicates are not removed.
  nlohmann::json expected = nlohmann::json::array();
  for (const MarketplaceUploadArtifact& artifact : draft.artifacts) {
    expected.push_back(rawValue(artifact.kind));
  }
  nlohmann::json views = nlohmann::json::array();
  for (const MarketplaceUploadViewImage& view : draft.viewImages) {
    nlohmann::json entry = {{"id", view.id}, {"imageBase64", encodeBase64(view.imageData)}};
    // A view without a creation record is still sent, just without this key.
    if (view.creation) entry["creation"] = view.creation->toJson();
    views.push_back(std::move(entry));
  }
  nlohmann::json body = {{"id", id},
                         {"title", draft.title},
                         {"subtitle", draft.subtitle},
                         {"description", draft.description},
                         {"tags", draft.tags},
                         {"sourceKind", rawValue(draft.sourceKind)},
                         {"inputKind", rawValue(draft.inputKind)},
                         {"sourceFilename", draft.sourceFilename},
                         {"totalBlocks", draft.totalBlocks},
                         {"blockHeight", draft.blockHeight},
                         {"blockWidthCross", draft.blockWidthCross},
                         {"blockLength", draft.blockLength},
                         {"totalCommands", draft.totalCommands},
                         {"usedFillCommands", draft.usedFillCommands},
                         {"usedSetblockCommands", draft.usedSetblockCommands},
                         {"licenseConfirmed", draft.licenseConfirmed},
                         {"cc0DeclarationVersion", "cc0-upload-v5"},
                         {"includeResumeCover", true},
                         {"expectedArtifacts", std::move(expected)},
                         {"archiveBase64", encodeBase64(draft.archiveData)},
                         {"previewImageBase64", encodeBase64(draft.previewImageData)},
                         {"previewMeshBase64", encodeBase64(draft.previewMeshData)},
                         {"viewImages", std::move(views)}};
  // The notice is named only when the draft permits screening. Otherwise the key is missing
  // altogether, which differs from sending false or an empty text.
  if (draft.screeningPermitted) body["screeningNotice"] = "openai-global-v2";
  return body;
}

}  // namespace Tessaria
