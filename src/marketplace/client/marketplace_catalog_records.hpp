// The JSON records of published models: one model with its mesh, permissions and report tallies,
// a page of models, the known tags, the small replies of reports and deletions, and the bodies
// sent to edit, delete, report and moderate a model; with the mapping of a model record into
// MarketplaceModel and the one tag rule. Received records are strict (a required key missing,
// null or of another type refuses the whole record, JSONDecodingError), unknown keys are
// ignored; sent records write every required key and leave absent optional ones out.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/client/marketplace_model.hpp"

namespace Tessaria {

// Trimmed of white space and line breaks, lower-cased (Unicode, locale-free), empty ones dropped,
// duplicates removed, sorted by the scalar values of their composed (NFC) forms.
std::vector<std::string> normalizeMarketplaceTags(const std::vector<std::string>& tags);

struct MarketplaceHTTPClient::MarketplaceModelDTO {
  struct MeshDTO {
    bool available = false;
    std::string url;
    std::string schemaVersion;
    std::string geometryVersion;
    std::string blockDefinitionVersion;
    std::string materialVersion;
    std::int64_t vertexCount = 0;
    std::int64_t triangleCount = 0;
    std::int64_t byteCount = 0;
    std::optional<std::string> source;

    static MeshDTO fromJson(const nlohmann::json& json);
    bool operator==(const MeshDTO&) const = default;
  };
  struct PermissionsDTO {
    std::optional<bool> canEditTags;
    bool canEdit = false;
    bool canDelete = false;
    bool canShare = false;
    std::optional<bool> canLike;
    std::optional<bool> canReport;
    std::optional<bool> canSharePublicLink;

    static PermissionsDTO fromJson(const nlohmann::json& json);
    bool operator==(const PermissionsDTO&) const = default;
  };
  // The reason stays text here: the mapping drops reasons it does not know.
  struct ReportReasonCountDTO {
    std::string reason;
    std::int64_t count = 0;

    static ReportReasonCountDTO fromJson(const nlohmann::json& json);
    bool operator==(const ReportReasonCountDTO&) const = default;
  };

  std::string id;
  std::string title;
  std::string subtitle;
  std::string description;
  std::vector<std::string> tags;
  std::string sourceKind;
  std::string inputKind;
  std::optional<std::string> sourceFilename;
  std::int64_t totalBlocks = 0;
  std::int64_t blockHeight = 0;
  std::int64_t blockWidthCross = 0;
  std::int64_t blockLength = 0;
  std::int64_t totalCommands = 0;
  std::int64_t usedFillCommands = 0;
  std::int64_t usedSetblockCommands = 0;
  std::int64_t likeCount = 0;
  std::optional<bool> viewerHasLiked;
  std::int64_t downloadCount = 0;
  std::optional<std::string> boostedUntil;
  MeshDTO mesh;
  std::string createdAt;
  std::optional<std::string> previewImageURL;
  std::optional<std::string> ownerUserID;
  std::optional<std::string> ownerDisplayName;
  std::optional<std::string> moderationStatus;
  std::optional<std::int64_t> reportCount;
  std::optional<std::vector<ReportReasonCountDTO>> reportReasonCounts;
  std::optional<bool> viewerHasReported;
  std::optional<PermissionsDTO> permissions;
  std::optional<bool> uploadPublished;
  // The Base64 text decoded; a text that is no Base64 refuses the record.
  std::optional<std::string> submittedCover;
  std::optional<bool> uploadUnderReview;
  std::optional<std::string> uploadReviewReason;
  std::optional<std::vector<std::string>> receivedArtifacts;

  static MarketplaceModelDTO fromJson(const nlohmann::json& json);
  bool operator==(const MarketplaceModelDTO&) const = default;
};

struct MarketplaceHTTPClient::PageResponseDTO {
  std::vector<MarketplaceModelDTO> items;
  std::int64_t total = 0;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::vector<MarketplaceModelDTO>> suggestions;
  // The server's echo of the favourites filter it applied.
  std::optional<bool> favoritesOnly;

  static PageResponseDTO fromJson(const nlohmann::json& json);
};

struct MarketplaceHTTPClient::TagsResponse {
  std::vector<std::string> tags;

  static TagsResponse fromJson(const nlohmann::json& json);
};

struct MarketplaceHTTPClient::ReportResponse {
  bool ok = false;
  std::optional<bool> alreadyReported;
  std::optional<std::int64_t> reportCount;
  std::optional<std::string> moderationStatus;
  std::optional<std::string> reporterWarning;

  static ReportResponse fromJson(const nlohmann::json& json);
  bool operator==(const ReportResponse&) const = default;
};

struct MarketplaceHTTPClient::DeleteResponse {
  bool ok = false;

  static DeleteResponse fromJson(const nlohmann::json& json);
};

struct MarketplaceHTTPClient::UpdateRequestBody {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;
  // Already Base64 text.
  std::optional<std::string> previewImageBase64;
  std::optional<std::string> screeningNotice;
  std::optional<std::int64_t> boostDurationHours;

  nlohmann::json toJson() const;
};

struct MarketplaceHTTPClient::ModerationRequestBody {
  // Written only as true.
  bool independent = false;
  std::string action;
  std::optional<MarketplaceRemovalReason> reason;
  std::optional<std::string> note;
  std::optional<std::string> reportID;
  std::optional<std::vector<std::string>> reportIDs;

  nlohmann::json toJson() const;
};

struct MarketplaceHTTPClient::ReportRequestBody {
  MarketplaceReportReason reason = MarketplaceReportReason::otherViolation;
  // Written also when empty.
  std::string notes;

  nlohmann::json toJson() const;
};

struct MarketplaceHTTPClient::DeleteBody {
  std::string note;

  nlohmann::json toJson() const;
};

}  // namespace Tessaria
