/*
 * Answers the questions of the library's screens from records and flags passed in, keeping nothing
 * between calls. filteredModels is the main path: it normalises the search text once, drops
 * records by source with admits, and runs the costlier matchesSearch on the rest. emptyState
 * relies on hasActiveFilters, which trims the same way, so a blank search counts as no search in
 * both. Upload badges and publishing share madeHere. The two constant tables are indexed by enum
 * value, and the spans and references handed out point into them.
 */
#include "library/views/library_view_rules.hpp"

#include <algorithm>
#include <array>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"

namespace Tessaria::LibraryViews {

namespace {

// sourceFilterInfo uses the enum value as an index, so the rows must stand in the order of
// SourceFilter: marketplace is 2 and finds the third row. A new filter needs its row at the
// matching position and a larger array size.
constexpr std::array<SourceFilterInfo, 5> filterTable{{
    {SourceFilter::all, "myModels.allSources", "myModels.empty.all"},
    {SourceFilter::conversions, "myModels.conversions", "myModels.empty.conversions"},
    {SourceFilter::marketplace, "myModels.marketplace", "myModels.empty.marketplace"},
    {SourceFilter::aiSandbox, "myModels.ai", "myModels.empty.ai"},
    {SourceFilter::downloadAI, "source.downloadAI", "myModels.empty.ai"},
}};

// The same index rule holds here for ExportKind: javaRaw is 2, the third row. This is also the
// order in which exportKinds lists the exports.
constexpr std::array<ExportInfo, 3> exportTable{{
    {ExportKind::bedrockServer, "server", "saved.expert.bedrockServer", "server.rack",
     "saved.preparingServerPack", true},
    {ExportKind::bedrockRaw, "bedrock", "saved.expert.bedrockRaw", "shippingbox",
     "saved.preparingZip", false},
    {ExportKind::javaRaw, "java", "saved.expert.javaRaw", "curlybraces.square",
     "saved.preparingZip", false},
}};

bool madeHere(SavedModelSource source) {
  return source == SavedModelSource::conversion || source == SavedModelSource::aiSandbox ||
         source == SavedModelSource::downloadAI;
}

}  // namespace

std::span<const SourceFilterInfo> sourceFilters() { return filterTable; }

const SourceFilterInfo& sourceFilterInfo(SourceFilter filter) {
  return filterTable[static_cast<std::size_t>(filter)];
}

bool admits(SourceFilter filter, SavedModelSource source) {
  switch (filter) {
    case SourceFilter::all: return true;
    case SourceFilter::conversions: return source == SavedModelSource::conversion;
    case SourceFilter::marketplace:
      return source == SavedModelSource::marketplace || source == SavedModelSource::shared;
    case SourceFilter::aiSandbox: return source == SavedModelSource::aiSandbox;
    case SourceFilter::downloadAI: return source == SavedModelSource::downloadAI;
  }
  return false;
}

std::string searchQuery(std::string_view searchText) {
  return lowercasedUnicode(trimWhitespaceAndNewlines(searchText));
}

bool hasActiveFilters(SourceFilter filter, std::string_view searchText) {
  return filter != SourceFilter::all || !trimWhitespaceAndNewlines(searchText).empty();
}

bool matchesSearch(const SavedModelRecord& record, std::string_view query,
                   std::string_view languageCode) {
  const auto contains = [query](std::string_view text) {
    // Only the text is lower-cased here; the query must come in lower-cased already, as
    // searchQuery returns it, or its capitals would find nothing.
    return lowercasedUnicode(text).find(query) != std::string::npos;
  };
  if (contains(record.title) || contains(record.sourceFilename)) return true;
  if (contains(localizedString(sourceLabelKey(record.source), {}, languageCode))) return true;
  // Joining lets a query run across neighbouring tags: "medieval" and "stone wall" become
  // "medieval stone wall", which contains "medieval stone" but not "medieval wall".
  std::string tags;
  for (const std::string& tag : record.tags) {
    if (!tags.empty()) tags.push_back(' ');
    tags += tag;
  }
  return contains(tags);
}

std::vector<std::size_t> filteredModels(const std::vector<SavedModelRecord>& records,
                                        SourceFilter filter, std::string_view searchText,
                                        std::string_view languageCode) {
  const std::string query = searchQuery(searchText);
  std::vector<std::size_t> shown;
  shown.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!admits(filter, records[i].source)) continue;
    // The empty query is passed over to save work; matchesSearch would accept each record for it
    // anyway, since an empty string is found at position 0.
    if (!query.empty() && !matchesSearch(records[i], query, languageCode)) continue;
    shown.push_back(i);
  }
  return shown;
}

EmptyStateContent emptyState(bool libraryHasRecords, SourceFilter filter,
                             std::string_view searchText) {
  // Both conditions count: filters set on an empty library must not promise that resetting them
  // brings models back.
  if (libraryHasRecords && hasActiveFilters(filter, searchText)) {
    return {true, "home.noResults", "myModels.noMatchesDescription", "filters.reset"};
  }
  return {false, "myModels.noModels", sourceFilterInfo(filter).emptyDescriptionKey,
          "myModels.startConversion"};
}

SymbolLabel sourceChip(SavedModelSource source) {
  switch (source) {
    case SavedModelSource::conversion: return {"wand.and.stars", "source.conversion"};
    case SavedModelSource::aiSandbox: return {"sparkles.rectangle.stack", "source.ai"};
    case SavedModelSource::downloadAI: return {"sparkles", "source.downloadAI"};
    // Both share the chip returned after the switch, which also serves as the fallback for a value
    // outside the enum.
    case SavedModelSource::marketplace:
    case SavedModelSource::shared: break;
  }
  return {"bag", "source.marketplace"};
}

SymbolLabel uploadStatusBadge(SavedUploadStatus status) {
  switch (status) {
    case SavedUploadStatus::underReview: return {"clock", "saved.upload.status.underReview"};
    case SavedUploadStatus::published: return {"checkmark.circle", "saved.upload.status.published"};
    case SavedUploadStatus::removed: return {"minus.circle", "saved.upload.status.removed"};
    case SavedUploadStatus::unavailable: break;
  }
  return {"questionmark.circle", "saved.upload.status.unavailable"};
}

bool tracksUploadStatus(const SavedModelRecord& record) {
  return madeHere(record.source) && record.remoteModelID.has_value();
}

std::optional<SavedUploadStatus> shownUploadStatus(const SavedModelRecord& record) {
  if (!tracksUploadStatus(record)) return std::nullopt;
  return record.uploadStatus;
}

std::int64_t previewSize(const SavedModelRecord& record) {
  const std::int64_t largest =
      std::max({record.blockHeight, record.blockWidthCross, record.blockLength});
  // From 96 up the size snaps down to a step: 127 gives 96 and 4000 gives 128. Between 65 and 95
  // it passes through, so 80 stays 80, and smaller or zero sizes rise to 64.
  if (largest >= 128) return 128;
  if (largest >= 96) return 96;
  if (largest >= 65) return largest;
  return 64;
}

std::string statsSummary(const SavedModelRecord& record, std::string_view languageCode) {
  const NumberFormatter numbers = makeNumberFormatter(languageCode);
  const std::array<std::pair<std::string_view, std::int64_t>, 5> pairs{{
      {"stats.heightLabel", record.blockHeight},
      {"stats.widthLabel", record.blockWidthCross},
      {"stats.lengthLabel", record.blockLength},
      {"saved.blocks", record.totalBlocks},
      {"saved.commands", record.totalCommands},
  }};
  std::string line;
  for (const auto& [key, value] : pairs) {
    if (!line.empty()) line += " \u2022 ";
    line += localizedString(key, {}, languageCode);
    line += ": ";
    line += numbers.format(value);
  }
  return line;
}

std::optional<std::string> confirmedTitle(std::string_view draft) {
  std::string title = trimWhitespaceAndNewlines(draft);
  if (title.empty()) return std::nullopt;
  return title;
}

bool offersPublish(SavedModelSource source) { return madeHere(source); }

ActionRowState actionRowState(const DetailState& state) {
  // A grid that comes with a load error does not count as usable.
  const bool usable = state.hasGrid && !state.loadError;
  const bool exporting = state.isExportingZip || state.isExportingServerPack;
  ActionRowState row;
  // The world preview's indicator follows only the missing grid, also after a failed load.
  row.placeWorld = {true, usable, !state.hasGrid};
  row.saveWorldFunction = {true, usable && !exporting, false};
  // Publishing depends on the source alone and is hidden rather than disabled; it stays available
  // while the model loads or an export runs.
  row.publish = {offersPublish(state.source), true, false};
  // While either export runs, this action and saveWorldFunction are disabled, but the busy mark
  // appears only here. Placing the world stays possible.
  row.expertOptions = {true, usable && !exporting, exporting};
  return row;
}

PreviewStatus previewStatus(bool loadError, bool hasGrid, bool isBuildingPreview) {
  // The order sets the precedence: an error hides both loading states, and a missing grid is
  // reported before a preview build, even when both hold.
  if (loadError) return PreviewStatus::unavailable;
  if (!hasGrid) return PreviewStatus::loadingModel;
  if (isBuildingPreview) return PreviewStatus::loadingPreview;
  return PreviewStatus::none;
}

bool showsInteractionHint(bool hintWanted, bool loadError, bool hasGrid) {
  return hintWanted && hasGrid && !loadError;
}

bool showsEnvironmentToggle(bool loadError, bool hasGrid) { return hasGrid && !loadError; }

UploadEntry uploadEntry(bool uploadsSuspended, const SavedModelRecord& libraryCopy) {
  if (uploadsSuspended) return UploadEntry::requestUpload;
  if (libraryCopy.remoteModelID) return UploadEntry::alreadyUploaded;
  return UploadEntry::requestUpload;
}

std::span<const ExportInfo> exportKinds() { return exportTable; }

const ExportInfo& exportInfo(ExportKind kind) {
  return exportTable[static_cast<std::size_t>(kind)];
}

ShareExports::PackageBuilder exportBuilder(ExportKind kind) {
  switch (kind) {
    case ExportKind::bedrockServer: return ShareExports::serverPack();
    case ExportKind::bedrockRaw: return ShareExports::bedrockFunctionZip();
    // javaRaw leaves the switch so that the last return also covers values outside the enum.
    case ExportKind::javaRaw: break;
  }
  return ShareExports::javaFunctionZip();
}

}  // namespace Tessaria::LibraryViews
