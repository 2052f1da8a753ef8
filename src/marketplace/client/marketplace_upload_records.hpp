// What one publication carries: the upload draft made from a saved model, its game packages and
// rendered views with the record of how each view was rendered, and the JSON body of the model
// creation request built from them.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/saved_model_record.hpp"
#include "marketplace/client/marketplace_http_client.hpp"

namespace Tessaria {

enum class MarketplaceArtifactKind : std::uint8_t { javaDatapack, bedrockMcPack, bedrockServerPack };
// "java-datapack", "bedrock-mcpack", "bedrock-server-pack".
std::string_view rawValue(MarketplaceArtifactKind kind);
std::optional<MarketplaceArtifactKind> artifactKindFromRaw(std::string_view text);

struct MarketplaceUploadArtifact {
  MarketplaceArtifactKind kind = MarketplaceArtifactKind::javaDatapack;
  std::string filename;
  std::string data;
  std::string targetVersion;
  std::string generatorVersion;
};

// How one view image was rendered. Every key is required when read but the two fingerprints.
struct MarketplaceViewCreationState {
  std::int64_t schemaVersion = 1;
  std::string createdAt;
  std::string appVersion;
  std::string appBuild;
  std::string platform;
  std::string rendererVersion;
  std::string materialProfileVersion;
  std::string coordinateConvention;
  std::string cropCoordinateConvention;
  std::optional<std::string> sourceArchiveSHA256;
  std::optional<std::string> materialFingerprintSHA256;
  // Column-major.
  std::array<double, 16> cameraWorldTransform{};
  std::array<double, 16> projectionTransform{};
  std::array<double, 3> boundsMin{};
  std::array<double, 3> boundsMax{};
  std::array<double, 4> cropRect{};
  std::array<double, 4> fittedImageRect{};
  std::array<double, 2> renderSize{};
  std::array<double, 2> outputSize{};
  double fieldOfViewDegrees = 0;
  double zNear = 0;
  double zFar = 0;
  double jpegQuality = 0.82;

  nlohmann::json toJson() const;
  // Throws JSONDecodingError naming the first missing or mistyped key.
  static MarketplaceViewCreationState fromJson(const nlohmann::json& json);
};

struct MarketplaceUploadViewImage {
  std::string id;
  std::string imageData;
  std::optional<MarketplaceViewCreationState> creation;
};

struct MarketplaceUploadDraft {
  std::string title;
  std::string subtitle;
  std::string description;
  std::vector<std::string> tags;
  std::string previewImageData;
  SavedModelSource sourceKind = SavedModelSource::conversion;
  ModelInputKind inputKind = ModelInputKind::unknown;
  std::string sourceFilename;
  std::string archiveData;
  std::vector<MarketplaceUploadArtifact> artifacts;
  std::string previewMeshData;
  std::vector<MarketplaceUploadViewImage> viewImages;
  std::int64_t totalBlocks = 0;
  std::int64_t blockHeight = 0;
  std::int64_t blockWidthCross = 0;
  std::int64_t blockLength = 0;
  std::int64_t totalCommands = 0;
  std::int64_t usedFillCommands = 0;
  std::int64_t usedSetblockCommands = 0;
  bool licenseConfirmed = false;
  bool screeningPermitted = false;
};

struct MarketplaceHTTPClient::UploadRequestBody {
  // Checks the packet and the parts' sizes (MarketplaceUploadLimits::Violation previewMesh or
  // request), then fills the body from the draft.
  static nlohmann::json fromDraft(const MarketplaceUploadDraft& draft, const std::string& id);
};

}  // namespace Tessaria
