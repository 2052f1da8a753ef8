/*
 * Reads the server's JSON into typed records, maps a model record into MarketplaceModel, and
 * writes the bodies of edit, report, moderation and delete requests. A model passes two stages:
 * fromJson checks the form and keeps kinds, dates and statuses as text, then makeModel interprets
 * those texts and puts a fall-back where it can't read one. A misshapen record therefore throws
 * JSONDecodingError, while an unknown word in a well-formed one does not. Nested records are read
 * by their own fromJson, and a throw in one ends the whole read. The functions share no state.
 */
#include "marketplace/client/marketplace_catalog_records.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "core/replace_text.hpp"
#include "core/unicode_text.hpp"
#include "marketplace/client/marketplace_json_reads.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "platform/http.hpp"

namespace Tessaria {

namespace {

using namespace MarketplaceJSON;

using DTO = MarketplaceHTTPClient::MarketplaceModelDTO;

}  // namespace

// Keeps two forms of each tag: the composed one to compare and sort by, the lower-cased one to
// return. For {" Castle", "castle", "", "Tower\n"} the second is a duplicate and the third is
// empty, which leaves {"castle", "tower"}.
std::vector<std::string> normalizeMarketplaceTags(const std::vector<std::string>& tags) {
  struct Entry {
    std::string composed;
    std::string tag;
  };
  std::vector<Entry> entries;
  entries.reserve(tags.size());
  for (const std::string& tag : tags) {
    // Trimming comes before the empty test, so a tag of blanks alone is dropped too.
    std::string lowered = lowercasedUnicode(trimWhitespaceAndNewlines(tag));
    if (lowered.empty()) continue;
    // Canonically equal spellings ("é" composed or as "e" and a combining accent) are one tag.
    std::string composed = canonicallyComposed(lowered);
    // The first spelling met is kept; later equal ones are discarded. The search is linear, so the
    // work grows with the square of the number of distinct tags.
    const bool seen = std::any_of(entries.begin(), entries.end(),
                                  [&](const Entry& entry) { return entry.composed == composed; });
    if (!seen) entries.push_back({std::move(composed), std::move(lowered)});
  }
  // UTF-8 byte order is the order of the scalar values.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.composed < b.composed; });
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (Entry& entry : entries) out.push_back(std::move(entry.tag));
  return out;
}

// Only source may be absent. A missing count throws and is not left at the field's default of 0.
DTO::MeshDTO DTO::MeshDTO::fromJson(const nlohmann::json& json) {
  MeshDTO mesh;
  mesh.available = requireBool(json, "available");
  mesh.url = requireString(json, "url");
  mesh.schemaVersion = requireString(json, "schemaVersion");
  mesh.geometryVersion = requireString(json, "geometryVersion");
  mesh.blockDefinitionVersion = requireString(json, "blockDefinitionVersion");
  mesh.materialVersion = requireString(json, "materialVersion");
  mesh.vertexCount = requireInt64(json, "vertexCount");
  mesh.triangleCount = requireInt64(json, "triangleCount");
  mesh.byteCount = requireInt64(json, "byteCount");
  mesh.source = optionalString(json, "source");
  return mesh;
}

// Absent optional flags stay empty here and are not turned into false; makeModel decides flag by
// flag what absence means.
DTO::PermissionsDTO DTO::PermissionsDTO::fromJson(const nlohmann::json& json) {
  PermissionsDTO permissions;
  permissions.canEditTags = optionalBool(json, "canEditTags");
  permissions.canEdit = requireBool(json, "canEdit");
  permissions.canDelete = requireBool(json, "canDelete");
  permissions.canShare = requireBool(json, "canShare");
  permissions.canLike = optionalBool(json, "canLike");
  permissions.canReport = optionalBool(json, "canReport");
  permissions.canSharePublicLink = optionalBool(json, "canSharePublicLink");
  return permissions;
}

DTO::ReportReasonCountDTO DTO::ReportReasonCountDTO::fromJson(const nlohmann::json& json) {
  return {requireString(json, "reason"), requireInt64(json, "count")};
}

DTO DTO::fromJson(const nlohmann::json& json) {
  DTO dto;
  dto.id = requireString(json, "id");
  dto.title = requireString(json, "title");
  dto.subtitle = requireString(json, "subtitle");
  dto.description = requireString(json, "description");
  // One element that is not text refuses the whole record, as in ["a", 1].
  dto.tags = stringArray(requireMember(json, "tags"), "tags");
  dto.sourceKind = requireString(json, "sourceKind");
  dto.inputKind = requireString(json, "inputKind");
  dto.sourceFilename = optionalString(json, "sourceFilename");
  dto.totalBlocks = requireInt64(json, "totalBlocks");
  dto.blockHeight = requireInt64(json, "blockHeight");
  dto.blockWidthCross = requireInt64(json, "blockWidthCross");
  dto.blockLength = requireInt64(json, "blockLength");
  dto.totalCommands = requireInt64(json, "totalCommands");
  dto.usedFillCommands = requireInt64(json, "usedFillCommands");
  dto.usedSetblockCommands = requireInt64(json, "usedSetblockCommands");
  dto.likeCount = requireInt64(json, "likeCount");
  dto.viewerHasLiked = optionalBool(json, "viewerHasLiked");
  dto.downloadCount = requireInt64(json, "downloadCount");
  dto.boostedUntil = optionalString(json, "boostedUntil");
  dto.mesh = MeshDTO::fromJson(requireMember(json, "mesh"));
  dto.createdAt = requireString(json, "createdAt");
  dto.previewImageURL = optionalString(json, "previewImageURL");
  dto.ownerUserID = optionalString(json, "ownerUserID");
  dto.ownerDisplayName = optionalString(json, "ownerDisplayName");
  dto.moderationStatus = optionalString(json, "moderationStatus");
  dto.reportCount = optionalInt64(json, "reportCount");
  // An absent list stays empty as an optional, which differs from a list of no entries. An entry
  // without its count refuses the record.
  dto.reportReasonCounts = optionalRecordArray<ReportReasonCountDTO>(json, "reportReasonCounts");
  dto.viewerHasReported = optionalBool(json, "viewerHasReported");
  // The permissions may be left out, but once given they must hold canEdit, canDelete and
  // canShare.
  if (const nlohmann::json* permissions = optionalMember(json, "permissions")) {
    dto.permissions = PermissionsDTO::fromJson(*permissions);
  }
  dto.uploadPublished = optionalBool(json, "uploadPublished");
  if (const std::optional<std::string> cover = optionalString(json, "submittedCover")) {
    dto.submittedCover = decodeBase64(*cover);
    // A failed decoding leaves the field empty, which would look like a record without a cover, so
    // it has to throw. "AAEC" decodes to the three bytes 0, 1, 2.
    if (!dto.submittedCover) throw JSONDecodingError("submittedCover");
  }
  dto.uploadUnderReview = optionalBool(json, "uploadUnderReview");
  dto.uploadReviewReason = optionalString(json, "uploadReviewReason");
  dto.receivedArtifacts = optionalStringArray(json, "receivedArtifacts");
  return dto;
}

MarketplaceHTTPClient::PageResponseDTO MarketplaceHTTPClient::PageResponseDTO::fromJson(
    const nlohmann::json& json) {
  PageResponseDTO page;
  page.items = recordArray<MarketplaceModelDTO>(requireMember(json, "items"), "items");
  page.total = requireInt64(json, "total");
  page.tags = optionalStringArray(json, "tags");
  page.suggestions = optionalRecordArray<MarketplaceModelDTO>(json, "suggestions");
  // The flag sits one level down in the JSON but directly in the page here. Without "filters" it
  // stays empty; with "filters" it is required, so an empty object there throws.
  if (const nlohmann::json* filters = optionalMember(json, "filters")) {
    page.favoritesOnly = requireBool(*filters, "favoritesOnly");
  }
  return page;
}

MarketplaceHTTPClient::TagsResponse MarketplaceHTTPClient::TagsResponse::fromJson(
    const nlohmann::json& json) {
  return {stringArray(requireMember(json, "tags"), "tags")};
}

MarketplaceHTTPClient::ReportResponse MarketplaceHTTPClient::ReportResponse::fromJson(
    const nlohmann::json& json) {
  // The values go in by position, in the order the fields are declared. The last two are both
  // optional texts, so swapping them would still compile.
  return {requireBool(json, "ok"), optionalBool(json, "alreadyReported"),
          optionalInt64(json, "reportCount"), optionalString(json, "moderationStatus"),
          optionalString(json, "reporterWarning")};
}

MarketplaceHTTPClient::DeleteResponse MarketplaceHTTPClient::DeleteResponse::fromJson(
    const nlohmann::json& json) {
  return {requireBool(json, "ok")};
}

nlohmann::json MarketplaceHTTPClient::UpdateRequestBody::toJson() const {
  // Starts as an explicit object because a default json value is null; an edit with no field set
  // must give {} and not null.
  nlohmann::json json = nlohmann::json::object();
  putOptional(json, "title", title);
  putOptional(json, "description", description);
  putOptional(json, "tags", tags);
  putOptional(json, "previewImageBase64", previewImageBase64);
  putOptional(json, "screeningNotice", screeningNotice);
  putOptional(json, "boostDurationHours", boostDurationHours);
  return json;
}

// Only the action is certain to be written; the other keys appear when they are set.
nlohmann::json MarketplaceHTTPClient::ModerationRequestBody::toJson() const {
  nlohmann::json json = {{"action", action}};
  if (independent) json["independent"] = true;
  // The enumerator needs its wire text, for example policyViolation becomes "policy_violation".
  if (reason) json["reason"] = rawValue(*reason);
  putOptional(json, "note", note);
  putOptional(json, "reportID", reportID);
  putOptional(json, "reportIDs", reportIDs);
  return json;
}

nlohmann::json MarketplaceHTTPClient::ReportRequestBody::toJson() const {
  return {{"reason", rawValue(reason)}, {"notes", notes}};
}

nlohmann::json MarketplaceHTTPClient::DeleteBody::toJson() const { return {{"note", note}}; }

// Does not carry over uploadPublished, submittedCover, uploadUnderReview or receivedArtifacts; a
// caller that needs them must read the DTO.
MarketplaceModel MarketplaceHTTPClient::makeModel(const MarketplaceModelDTO& dto) {
  MarketplaceModel model;
  model.id = dto.id;
  model.title = dto.title;
  model.subtitle = dto.subtitle;
  model.description = dto.description;
  model.tags = normalizeMarketplaceTags(dto.tags);
  // An empty address counts as none. A doubled folder is folded first, so
  // ".../covers/covers/abc.jpg" becomes ".../covers/abc.jpg", and the result is kept only if
  // splitURL can take it apart.
  if (dto.previewImageURL && !dto.previewImageURL->empty()) {
    const std::string address = replacedAll(*dto.previewImageURL, "/covers/covers/", "/covers/");
    if (splitURL(address)) model.previewImageURL = address;
  }
  // Unknown kinds do not fail the mapping: the source falls back to marketplace and the input to
  // unknown.
  model.sourceKind = savedModelSourceFromRaw(dto.sourceKind).value_or(SavedModelSource::marketplace);
  model.inputKind = inputKindFromRaw(dto.inputKind).value_or(ModelInputKind::unknown);
  model.sourceFilename = dto.sourceFilename.value_or(std::string());
  model.totalBlocks = dto.totalBlocks;
  model.blockHeight = dto.blockHeight;
  model.blockWidthCross = dto.blockWidthCross;
  model.blockLength = dto.blockLength;
  model.totalCommands = dto.totalCommands;
  model.usedFillCommands = dto.usedFillCommands;
  model.usedSetblockCommands = dto.usedSetblockCommands;
  model.likeCount = dto.likeCount;
  model.viewerHasLiked = dto.viewerHasLiked.value_or(false);
  model.downloadCount = dto.downloadCount;
  model.boostedUntil = parseDate(dto.boostedUntil);
  // An unreadable creation date becomes the current time, so mapping the same record twice can
  // give different values. An unreadable boost date just stays empty.
  model.createdAt = parseDate(dto.createdAt).value_or(SessionClock::now());
  model.ownerUserID = dto.ownerUserID;
  model.ownerDisplayName = dto.ownerDisplayName;
  // An absent status and an unknown one, such as "hidden", both end as listed.
  model.moderationStatus =
      dto.moderationStatus
          ? moderationStatusFromRaw(*dto.moderationStatus).value_or(MarketplaceModerationStatus::listed)
          : MarketplaceModerationStatus::listed;
  model.uploadReviewReason = dto.uploadReviewReason;
  model.reportCount = dto.reportCount.value_or(0);
  if (dto.reportReasonCounts) {
    // Tallies with an unknown reason are skipped while reportCount stays as sent. With 2 known and
    // 5 unknown reports the tallies add up to 2 and reportCount is still 7.
    for (const MarketplaceModelDTO::ReportReasonCountDTO& entry : *dto.reportReasonCounts) {
      if (const auto reason = reportReasonFromRaw(entry.reason)) {
        model.reportReasonCounts.push_back({*reason, entry.count});
      }
    }
  }
  model.viewerHasReported = dto.viewerHasReported.value_or(false);
  if (dto.permissions) {
    const MarketplaceModelDTO::PermissionsDTO& p = *dto.permissions;
    // Filled by position, and the order is not that of the DTO: canEditTags comes first there and
    // last here. Absent canLike and canReport become false, while the last two are passed on as
    // optionals, so absent stays distinct from false.
    model.permissions = {p.canEdit,
                         p.canDelete,
                         p.canShare,
                         p.canLike.value_or(false),
                         p.canReport.value_or(false),
                         p.canSharePublicLink,
                         p.canEditTags};
  }
  const MarketplaceModelDTO::MeshDTO& mesh = dto.mesh;
  // Also by position; the address and the four versions are all strings, so a changed order would
  // compile and mix them up.
  model.mesh = {mesh.available,       mesh.url,           mesh.schemaVersion,
                mesh.geometryVersion, mesh.blockDefinitionVersion, mesh.materialVersion,
                mesh.vertexCount,     mesh.triangleCount, mesh.byteCount,
                mesh.source};
  return model;
}

}  // namespace Tessaria
