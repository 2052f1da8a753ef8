/*
 * Converts marketplace enums and records to and from their raw text and JSON, and derives a few
 * values from them. Most enums use arrays indexed by the enum's numeric value, read by fromRaw in
 * one direction and rawOf in the other, while file type filters are found by searching a table of
 * rows. Reading is strict about required members, so a flag of the wrong type or an unknown report
 * reason throws JSONDecodingError, whereas optional members may be missing or null. The tables are
 * constants and nothing here keeps mutable state, so the functions can be called in any order.
 */
#include "marketplace/client/marketplace_model.hpp"

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "marketplace/client/marketplace_json_reads.hpp"

namespace Tessaria {

namespace {

using namespace MarketplaceJSON;

// The raw text of each case, in declaration order.
template <class Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<std::string_view, N>& raw, std::string_view text) {
  // The index found is cast straight to the enum, so the enumerators must count up from 0 without
  // gaps in the array's order: "newest" sits at index 1 of sortRaw and gives the enumerator with
  // value 1. The match is exact, including case, and unknown text gives none.
  for (std::size_t i = 0; i < N; ++i) {
    if (raw[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

// There is no range check: each enumerator needs an entry, or the read runs past the array. The
// view points at a string literal and so stays valid for the whole run.
template <class Enum, std::size_t N>
std::string_view rawOf(const std::array<std::string_view, N>& raw, Enum value) {
  return raw[static_cast<std::size_t>(value)];
}

// Position is the mapping in these arrays. Inserting or reordering an entry without the same
// change to the enum shifts the text of the cases behind it, and the compiler does not notice.
constexpr std::array<std::string_view, 3> moderationRaw{"public", "quarantined", "removed"};
constexpr std::array<std::string_view, 2> sortRaw{"popular", "newest"};
constexpr std::array<std::string_view, 6> reportRaw{
    "copyright_or_license", "nudity_or_sexual_content", "hate_or_extremism",
    "violence_or_disturbing", "spam_or_misleading", "other_violation"};
// Parallel to reportRaw, index by index: entry 3 is the violence reason in both. These are
// localisation keys, not text to display.
constexpr std::array<std::string_view, 6> reportKeys{
    "market.report.reason.copyright", "market.report.reason.nudity", "market.report.reason.hate",
    "market.report.reason.violence", "market.report.reason.spam", "market.report.reason.other"};
// A separate enum with its own numbering: "other_violation" is index 3 here but 5 among the report
// reasons, so values must not be cast from one to the other.
constexpr std::array<std::string_view, 4> removalRaw{"copyright_or_license", "policy_violation",
                                                     "spam_or_misleading", "other_violation"};
constexpr std::array<std::string_view, 4> removalKeys{
    "market.remove.reason.copyright", "market.remove.reason.policy", "market.remove.reason.spam",
    "market.remove.reason.other"};

using FileType = MarketplaceFilters::FileTypeFilter;
using SourceFilter = MarketplaceFilters::SourceKindFilter;

// Keeps what belongs to one filter in one place. The raw text cannot be derived from the display
// name: 3MF has the raw text "threeMF", while 3DS has "3ds". The input kind is empty for the "all"
// row only; "other" stands for the unknown kind.
struct FileTypeRow {
  FileType filter;
  std::string_view raw;
  std::string_view displayName;
  std::optional<ModelInputKind> inputKind;
};

// Matched by name, never by position: the input kinds are in another order.
constexpr std::array<FileTypeRow, 21> fileTypeRows{{
    {FileType::all, "all", "All", std::nullopt},
    {FileType::glb, "glb", "GLB", ModelInputKind::glb},
    {FileType::usd, "usd", "USD", ModelInputKind::usd},
    {FileType::ply, "ply", "PLY", ModelInputKind::ply},
    {FileType::off, "off", "OFF", ModelInputKind::off},
    {FileType::amf, "amf", "AMF", ModelInputKind::amf},
    {FileType::x3d, "x3d", "X3D", ModelInputKind::x3d},
    {FileType::dae, "dae", "DAE", ModelInputKind::dae},
    {FileType::threeDS, "3ds", "3DS", ModelInputKind::threeDS},
    {FileType::blend, "blend", "Blender (.blend)", ModelInputKind::blend},
    {FileType::abc, "abc", "Alembic (.abc)", ModelInputKind::abc},
    {FileType::threeMF, "threeMF", "3MF", ModelInputKind::threeMF},
    {FileType::obj, "obj", "OBJ", ModelInputKind::obj},
    {FileType::fbx, "fbx", "FBX", ModelInputKind::fbx},
    {FileType::stl, "stl", "STL", ModelInputKind::stl},
    {FileType::mcfunction, "mcfunction", "MCFunction", ModelInputKind::mcfunction},
    {FileType::vox, "vox", "MagicaVoxel (.vox)", ModelInputKind::vox},
    {FileType::javaStructure, "javaStructure", "Minecraft Java (.nbt)",
     ModelInputKind::javaStructure},
    {FileType::bedrockStructure, "bedrockStructure", "Minecraft Bedrock (.mcstructure)",
     ModelInputKind::bedrockStructure},
    {FileType::ai, "ai", "AI", ModelInputKind::ai},
    {FileType::other, "other", "Other", ModelInputKind::unknown},
}};

// Built from the rows at compile time, so the list offered to callers follows the table's order.
// The size is written out again here: if it is larger than the table the build fails, but if it is
// smaller the last rows are silently left out.
constexpr std::array<FileType, 21> fileTypeOrder = [] {
  std::array<FileType, 21> order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = fileTypeRows[i].filter;
  return order;
}();

// Sets only the order in which the filters are listed.
constexpr std::array<SourceFilter, 5> sourceFilterOrder{
    SourceFilter::all, SourceFilter::conversion, SourceFilter::marketplace, SourceFilter::aiSandbox,
    SourceFilter::downloadAI};
// Indexed by the enum's value and not by the list above, so it must follow the declaration order
// even if the listing changes.
constexpr std::array<std::string_view, 5> sourceFilterRaw{"all", "conversion", "marketplace",
                                                          "aiSandbox", "downloadAI"};

// Returns a reference into the constant table. A filter without a row falls back to the first one,
// "all", so there is always a row to refer to.
const FileTypeRow& rowOf(FileType filter) {
  for (const FileTypeRow& row : fileTypeRows) {
    if (row.filter == filter) return row;
  }
  return fileTypeRows[0];
}

}  // namespace

std::string_view rawValue(MarketplaceModerationStatus status) { return rawOf(moderationRaw, status); }
// Unknown text gives none and leaves the decision to the caller; applyingReport, for example, then
// keeps the status it had.
std::optional<MarketplaceModerationStatus> moderationStatusFromRaw(std::string_view text) {
  return fromRaw<MarketplaceModerationStatus>(moderationRaw, text);
}
std::string_view rawValue(MarketplaceSortMode mode) { return rawOf(sortRaw, mode); }
std::optional<MarketplaceSortMode> sortModeFromRaw(std::string_view text) {
  return fromRaw<MarketplaceSortMode>(sortRaw, text);
}
std::string_view rawValue(MarketplaceReportReason reason) { return rawOf(reportRaw, reason); }
std::optional<MarketplaceReportReason> reportReasonFromRaw(std::string_view text) {
  return fromRaw<MarketplaceReportReason>(reportRaw, text);
}
std::string_view titleKey(MarketplaceReportReason reason) { return rawOf(reportKeys, reason); }
std::string_view rawValue(MarketplaceRemovalReason reason) { return rawOf(removalRaw, reason); }
std::optional<MarketplaceRemovalReason> removalReasonFromRaw(std::string_view text) {
  return fromRaw<MarketplaceRemovalReason>(removalRaw, text);
}
std::string_view titleKey(MarketplaceRemovalReason reason) { return rawOf(removalKeys, reason); }

nlohmann::json toJson(const MarketplaceModelPermissions& permissions) {
  nlohmann::json json = {{"canEdit", permissions.canEdit},
                         {"canDelete", permissions.canDelete},
                         {"canShare", permissions.canShare},
                         {"canLike", permissions.canLike},
                         {"canReport", permissions.canReport}};
  // putOptional tests whether a value is present, not whether it is true, so a set false is
  // written and only an unset permission is left out. That keeps "not sent" and "false" apart when
  // the JSON is read back.
  putOptional(json, "canSharePublicLink", permissions.canSharePublicLink);
  putOptional(json, "canEditTags", permissions.canEditTags);
  return json;
}

MarketplaceModelPermissions permissionsFromJson(const nlohmann::json& json) {
  // Filled by position, so these lines must follow the member order of the struct. Swapping two of
  // the flags would still compile and would quietly exchange the permissions.
  return {requireBool(json, "canEdit"),
          requireBool(json, "canDelete"),
          requireBool(json, "canShare"),
          requireBool(json, "canLike"),
          requireBool(json, "canReport"),
          optionalBool(json, "canSharePublicLink"),
          optionalBool(json, "canEditTags")};
}

nlohmann::json toJson(const MarketplaceMeshInfo& mesh) {
  // The three counts are written even when no mesh is available, because meshInfoFromJson requires
  // them.
  nlohmann::json json = {{"available", mesh.available},
                         {"vertexCount", mesh.vertexCount},
                         {"triangleCount", mesh.triangleCount},
                         {"byteCount", mesh.byteCount}};
  putOptional(json, "url", mesh.url);
  putOptional(json, "schemaVersion", mesh.schemaVersion);
  putOptional(json, "geometryVersion", mesh.geometryVersion);
  putOptional(json, "blockDefinitionVersion", mesh.blockDefinitionVersion);
  putOptional(json, "materialVersion", mesh.materialVersion);
  putOptional(json, "source", mesh.source);
  return json;
}

MarketplaceMeshInfo meshInfoFromJson(const nlohmann::json& json) {
  MarketplaceMeshInfo mesh;
  // Only the address, the versions and the source may be missing or null. A record with
  // "available" false must still send all three counts, or it is refused.
  mesh.available = requireBool(json, "available");
  mesh.url = optionalString(json, "url");
  mesh.schemaVersion = optionalString(json, "schemaVersion");
  mesh.geometryVersion = optionalString(json, "geometryVersion");
  mesh.blockDefinitionVersion = optionalString(json, "blockDefinitionVersion");
  mesh.materialVersion = optionalString(json, "materialVersion");
  mesh.vertexCount = requireInt64(json, "vertexCount");
  mesh.triangleCount = requireInt64(json, "triangleCount");
  mesh.byteCount = requireInt64(json, "byteCount");
  mesh.source = optionalString(json, "source");
  return mesh;
}

nlohmann::json toJson(const MarketplaceReportReasonCount& count) {
  return {{"reason", rawValue(count.reason)}, {"count", count.count}};
}

MarketplaceReportReasonCount reportReasonCountFromJson(const nlohmann::json& json) {
  const std::optional<MarketplaceReportReason> reason =
      reportReasonFromRaw(requireString(json, "reason"));
  // An unknown reason refuses the record instead of being skipped: "spam" is not
  // "spam_or_misleading" and throws.
  if (!reason) throw JSONDecodingError("reason");
  return {*reason, requireInt64(json, "count")};
}

// Works on a copy and leaves this model unchanged; the caller has to store the result.
MarketplaceModel MarketplaceModel::applyingReport(
    std::optional<std::int64_t> newReportCount,
    const std::optional<std::string>& newModerationStatus) const {
  MarketplaceModel model = *this;
  // A reply without a count keeps the old one; it is not raised by one here.
  if (newReportCount) model.reportCount = *newReportCount;
  model.viewerHasReported = true;
  // Falls back to the current status, so a reply without one still goes through the same steps
  // below.
  const std::string statusText =
      newModerationStatus ? *newModerationStatus : std::string(rawValue(moderationStatus));
  // Unknown text leaves the status as it was, but the sharing rule below compares the text itself.
  // A public model that receives an unrecognised status therefore stays public in this field and
  // still loses its public link.
  if (const auto status = moderationStatusFromRaw(statusText)) model.moderationStatus = *status;
  model.permissions.canReport = false;
  // Can withdraw the permission but never grant it: the status must be "public" and the permission
  // already true. An unset permission becomes an explicit false.
  model.permissions.canSharePublicLink =
      statusText == "public" && permissions.canSharePublicLink.value_or(false);
  return model;
}

int MarketplaceFilters::activeFilterCount() const {
  // Each setting away from its default counts once, sort order included, so the result lies
  // between 0 and 6. GLB files, newest first, favourites only gives 3. A block limit at or above
  // unlimitedBlockCount counts as no filter.
  return (fileType != FileTypeFilter::all ? 1 : 0) + (sourceKind != SourceKindFilter::all ? 1 : 0) +
         (maxBlockCount < unlimitedBlockCount ? 1 : 0) +
         (sort != MarketplaceSortMode::popular ? 1 : 0) +
         (moderation != MarketplaceModerationStatus::listed ? 1 : 0) + (favoritesOnly ? 1 : 0);
}

// Both spans view constants with static lifetime, so callers may keep them.
std::span<const FileType> allFileTypeFilters() { return fileTypeOrder; }
std::span<const SourceFilter> allSourceKindFilters() { return sourceFilterOrder; }

std::string_view rawValue(FileType filter) { return rowOf(filter).raw; }
// Matches the raw text only, never the display name: "3ds" is found, while "3MF" gives none
// because that row's raw text is "threeMF".
std::optional<FileType> fileTypeFilterFromRaw(std::string_view text) {
  for (const FileTypeRow& row : fileTypeRows) {
    if (row.raw == text) return row.filter;
  }
  return std::nullopt;
}
std::string_view displayName(FileType filter) { return rowOf(filter).displayName; }
// None is returned for "all" alone; "other" gives ModelInputKind::unknown, which callers must not
// confuse with no kind.
std::optional<ModelInputKind> inputKindOf(FileType filter) { return rowOf(filter).inputKind; }

std::string_view rawValue(SourceFilter filter) { return rawOf(sourceFilterRaw, filter); }
std::optional<SourceFilter> sourceKindFilterFromRaw(std::string_view text) {
  return fromRaw<SourceFilter>(sourceFilterRaw, text);
}
std::optional<SavedModelSource> sourceOf(SourceFilter filter) {
  // There is no default label, so a compiler with switch warnings can point out a new filter that
  // is not handled. The return after the switch covers values outside the listed cases, with the
  // same result as "all".
  switch (filter) {
    case SourceFilter::all:
      return std::nullopt;
    case SourceFilter::conversion:
      return SavedModelSource::conversion;
    case SourceFilter::marketplace:
      return SavedModelSource::marketplace;
    case SourceFilter::aiSandbox:
      return SavedModelSource::aiSandbox;
    case SourceFilter::downloadAI:
      return SavedModelSource::downloadAI;
  }
  return std::nullopt;
}

}  // namespace Tessaria
