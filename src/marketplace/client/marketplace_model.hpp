// The marketplace's values as the program holds them: a published model with its permissions,
// mesh description and report tallies, the enumerations that classify models and reports, and
// the catalogue filter. Plain values; the wire records and their mapping are in
// marketplace_catalog_records.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_user.hpp"
#include "library/marketplace_links.hpp"
#include "library/saved_model_record.hpp"

namespace Tessaria {

// "public", "quarantined", "removed" (the library's enumeration calls the first one listed).
std::string_view rawValue(MarketplaceModerationStatus status);
std::optional<MarketplaceModerationStatus> moderationStatusFromRaw(std::string_view text);

enum class MarketplaceSortMode : std::uint8_t { popular, newest };
std::string_view rawValue(MarketplaceSortMode mode);
std::optional<MarketplaceSortMode> sortModeFromRaw(std::string_view text);

enum class MarketplaceReportReason : std::uint8_t {
  copyrightOrLicense,
  nudityOrSexualContent,
  hateOrExtremism,
  violenceOrDisturbing,
  spamOrMisleading,
  otherViolation,
};
inline constexpr std::array allReportReasons{
    MarketplaceReportReason::copyrightOrLicense, MarketplaceReportReason::nudityOrSexualContent,
    MarketplaceReportReason::hateOrExtremism,    MarketplaceReportReason::violenceOrDisturbing,
    MarketplaceReportReason::spamOrMisleading,   MarketplaceReportReason::otherViolation,
};
std::string_view rawValue(MarketplaceReportReason reason);
std::optional<MarketplaceReportReason> reportReasonFromRaw(std::string_view text);
// "market.report.reason.copyright" and the others.
std::string_view titleKey(MarketplaceReportReason reason);

enum class MarketplaceRemovalReason : std::uint8_t {
  copyrightOrLicense,
  policyViolation,
  spamOrMisleading,
  otherViolation,
};
std::string_view rawValue(MarketplaceRemovalReason reason);
std::optional<MarketplaceRemovalReason> removalReasonFromRaw(std::string_view text);
std::string_view titleKey(MarketplaceRemovalReason reason);

struct MarketplaceModelPermissions {
  bool canEdit = false;
  bool canDelete = false;
  bool canShare = false;
  bool canLike = false;
  bool canReport = false;
  // None when the server did not say.
  std::optional<bool> canSharePublicLink;
  std::optional<bool> canEditTags;

  bool operator==(const MarketplaceModelPermissions&) const = default;
};

// The server's preview mesh of a model; the texts are opaque and only carried.
struct MarketplaceMeshInfo {
  bool available = false;
  std::optional<std::string> url;
  std::optional<std::string> schemaVersion;
  std::optional<std::string> geometryVersion;
  std::optional<std::string> blockDefinitionVersion;
  std::optional<std::string> materialVersion;
  std::int64_t vertexCount = 0;
  std::int64_t triangleCount = 0;
  std::int64_t byteCount = 0;
  std::optional<std::string> source;

  bool operator==(const MarketplaceMeshInfo&) const = default;
};

struct MarketplaceReportReasonCount {
  MarketplaceReportReason reason = MarketplaceReportReason::otherViolation;
  std::int64_t count = 0;

  bool operator==(const MarketplaceReportReasonCount&) const = default;
};

// The JSON forms of the three records above: keys as the field names, required keys refused
// when missing or of another type (JSONDecodingError), optional ones written only when set.
nlohmann::json toJson(const MarketplaceModelPermissions& permissions);
MarketplaceModelPermissions permissionsFromJson(const nlohmann::json& json);
nlohmann::json toJson(const MarketplaceMeshInfo& mesh);
MarketplaceMeshInfo meshInfoFromJson(const nlohmann::json& json);
nlohmann::json toJson(const MarketplaceReportReasonCount& count);
MarketplaceReportReasonCount reportReasonCountFromJson(const nlohmann::json& json);

struct MarketplaceModel {
  std::string id;
  std::string title;
  std::string subtitle;
  std::string description;
  std::vector<std::string> tags;
  // The cover's bytes once loaded; empty until then.
  std::string previewImageData;
  std::optional<std::string> previewImageURL;
  SavedModelSource sourceKind = SavedModelSource::marketplace;
  ModelInputKind inputKind = ModelInputKind::unknown;
  std::string sourceFilename;
  std::int64_t totalBlocks = 0;
  std::int64_t blockHeight = 0;
  std::int64_t blockWidthCross = 0;
  std::int64_t blockLength = 0;
  std::int64_t totalCommands = 0;
  std::int64_t usedFillCommands = 0;
  std::int64_t usedSetblockCommands = 0;
  std::int64_t likeCount = 0;
  bool viewerHasLiked = false;
  std::int64_t downloadCount = 0;
  std::optional<SessionTime> boostedUntil;
  SessionTime createdAt{};
  std::optional<std::string> ownerUserID;
  std::optional<std::string> ownerDisplayName;
  MarketplaceModerationStatus moderationStatus = MarketplaceModerationStatus::listed;
  std::optional<std::string> uploadReviewReason;
  std::int64_t reportCount = 0;
  std::vector<MarketplaceReportReasonCount> reportReasonCounts;
  bool viewerHasReported = false;
  MarketplaceModelPermissions permissions;
  MarketplaceMeshInfo mesh;

  // The model after the viewer's accepted report: the given count (else the old one), the
  // status named by the given text when it is one of the three (else the old one), reported,
  // no further report, and a public link only while still public and allowed before.
  MarketplaceModel applyingReport(std::optional<std::int64_t> newReportCount,
                                  const std::optional<std::string>& newModerationStatus) const;

  bool operator==(const MarketplaceModel&) const = default;
};

struct MarketplaceFilters {
  enum class SourceKindFilter : std::uint8_t { all, conversion, marketplace, aiSandbox, downloadAI };
  enum class FileTypeFilter : std::uint8_t {
    all, glb, usd, ply, off, amf, x3d, dae, threeDS, blend, abc, threeMF, obj, fbx, stl,
    mcfunction, vox, javaStructure, bedrockStructure, ai, other,
  };

  // The top of the block-count range: no limit.
  static constexpr std::int64_t unlimitedBlockCount = 250'000;

  FileTypeFilter fileType = FileTypeFilter::all;
  SourceKindFilter sourceKind = SourceKindFilter::all;
  std::int64_t maxBlockCount = unlimitedBlockCount;
  MarketplaceSortMode sort = MarketplaceSortMode::popular;
  MarketplaceModerationStatus moderation = MarketplaceModerationStatus::listed;
  bool favoritesOnly = false;

  // How many of the six filters are in effect (0 to 6).
  int activeFilterCount() const;

  bool operator==(const MarketplaceFilters&) const = default;
};

std::span<const MarketplaceFilters::FileTypeFilter> allFileTypeFilters();
std::span<const MarketplaceFilters::SourceKindFilter> allSourceKindFilters();
std::string_view rawValue(MarketplaceFilters::FileTypeFilter filter);
std::optional<MarketplaceFilters::FileTypeFilter> fileTypeFilterFromRaw(std::string_view text);
// Plain text, not localised ("Blender (.blend)").
std::string_view displayName(MarketplaceFilters::FileTypeFilter filter);
// None for all; the one input kind for every other case (other selects unknown).
std::optional<ModelInputKind> inputKindOf(MarketplaceFilters::FileTypeFilter filter);
std::string_view rawValue(MarketplaceFilters::SourceKindFilter filter);
std::optional<MarketplaceFilters::SourceKindFilter> sourceKindFilterFromRaw(std::string_view text);
// The saved-model source a filter stands for; none for all.
std::optional<SavedModelSource> sourceOf(MarketplaceFilters::SourceKindFilter filter);

}  // namespace Tessaria
