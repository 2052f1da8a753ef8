// The rules beneath the My Models screen and the saved-model detail, as plain functions: the
// source filter and the search of the grid, the empty states, the badges and chips of a card, the
// detail's preview size and statistics line, the state of its action row and preview overlays,
// and the packaged exports it offers. No Qt here; the widgets only draw what these decide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/saved_model_record.hpp"
#include "library/share_exports.hpp"

namespace Tessaria::LibraryViews {

// --- My Models: filter and search ---------------------------------------------------------------

// The segments of the source filter, in their order.
enum class SourceFilter : std::uint8_t { all, conversions, marketplace, aiSandbox, downloadAI };

struct SourceFilterInfo {
  SourceFilter filter;
  std::string_view labelKey;
  // The description of an empty library while this filter is set.
  std::string_view emptyDescriptionKey;
};

// Every segment, in segment order.
std::span<const SourceFilterInfo> sourceFilters();
const SourceFilterInfo& sourceFilterInfo(SourceFilter filter);
// Whether records of `source` pass the filter (the community segment takes shared records too).
bool admits(SourceFilter filter, SavedModelSource source);

// The search query: the text without white space and line breaks at both ends, lower-cased.
std::string searchQuery(std::string_view searchText);
// A filter other than all, or a search that is not blank.
bool hasActiveFilters(SourceFilter filter, std::string_view searchText);

// Whether the lower-cased query occurs in the record's title, source file name, source label in
// the language, or its tags joined by one blank (all lower-cased; no folding of accents).
bool matchesSearch(const SavedModelRecord& record, std::string_view query,
                   std::string_view languageCode);

// The positions in `records` of the records the grid shows, in the records' own order (the grid
// never sorts).
std::vector<std::size_t> filteredModels(const std::vector<SavedModelRecord>& records,
                                        SourceFilter filter, std::string_view searchText,
                                        std::string_view languageCode);

// What takes the grid's place when it shows nothing.
struct EmptyStateContent {
  // Filters hide every record (its action resets them); otherwise the library is empty (its
  // action leads to the Convert tab).
  bool noMatches = false;
  std::string_view titleKey;
  std::string_view messageKey;
  std::string_view actionKey;
  bool operator==(const EmptyStateContent&) const = default;
};
EmptyStateContent emptyState(bool libraryHasRecords, SourceFilter filter,
                             std::string_view searchText);

// --- Cards and badges ---------------------------------------------------------------------------

struct SymbolLabel {
  std::string_view symbol;
  std::string_view labelKey;
  bool operator==(const SymbolLabel&) const = default;
};

// The chip of a card's source.
SymbolLabel sourceChip(SavedModelSource source);
// The badge of an upload state ("saved.upload.status." and the case name).
SymbolLabel uploadStatusBadge(SavedUploadStatus status);
// Whether the marketplace keeps an upload state for the record: one made here (conversion, AI)
// and linked to a published model.
bool tracksUploadStatus(const SavedModelRecord& record);
// The upload state a card's corner and the detail's header show: only for records that track one
// and carry a state.
std::optional<SavedUploadStatus> shownUploadStatus(const SavedModelRecord& record);

// --- The saved-model detail ---------------------------------------------------------------------

// The preview size of a record: 64 up to 64 blocks, the size itself from 65 to 95, 96 from 96
// to 127 and 128 from 128 on, by the largest of height, width and length.
std::int64_t previewSize(const SavedModelRecord& record);

// "Height: 64 • Width: 40 • Length: 52 • Blocks: 12,480 • Commands: 1,024" in the language.
std::string statsSummary(const SavedModelRecord& record, std::string_view languageCode);

// A title the user confirmed: trimmed, or none when nothing is left.
std::optional<std::string> confirmedTitle(std::string_view draft);

// Records made here may be published; downloaded and shared ones may not.
bool offersPublish(SavedModelSource source);

// The state of the action row for the detail's state.
struct DetailState {
  bool hasGrid = false;
  bool loadError = false;
  bool isExportingZip = false;
  bool isExportingServerPack = false;
  SavedModelSource source = SavedModelSource::conversion;
};
struct ActionState {
  bool shown = true;
  bool enabled = true;
  bool busy = false;
  bool operator==(const ActionState&) const = default;
};
struct ActionRowState {
  ActionState placeWorld;
  ActionState saveWorldFunction;
  ActionState publish;
  ActionState expertOptions;
  bool operator==(const ActionRowState&) const = default;
};
ActionRowState actionRowState(const DetailState& state);

// What the preview panel shows over the scene.
enum class PreviewStatus : std::uint8_t { none, unavailable, loadingModel, loadingPreview };
PreviewStatus previewStatus(bool loadError, bool hasGrid, bool isBuildingPreview);
// The interaction hint and the scale-environment toggle need a loaded model.
bool showsInteractionHint(bool hintWanted, bool loadError, bool hasGrid);
bool showsEnvironmentToggle(bool loadError, bool hasGrid);

// What pressing Publish does: open the upload (the router shows the suspension notice for a
// suspended user, which wins over everything), or tell that the model is already uploaded.
enum class UploadEntry : std::uint8_t { requestUpload, alreadyUploaded };
UploadEntry uploadEntry(bool uploadsSuspended, const SavedModelRecord& libraryCopy);

// The packaged exports of the expert menu, in menu order.
enum class ExportKind : std::uint8_t { bedrockServer, bedrockRaw, javaRaw };
struct ExportInfo {
  ExportKind kind;
  // The library's kind text, which also names the export's folder.
  std::string_view kindText;
  std::string_view menuKey;
  std::string_view symbol;
  std::string_view statusKey;
  // Server packs have a busy flag of their own; both raw archives share one.
  bool usesServerPackFlag;
};
std::span<const ExportInfo> exportKinds();
const ExportInfo& exportInfo(ExportKind kind);
ShareExports::PackageBuilder exportBuilder(ExportKind kind);

}  // namespace Tessaria::LibraryViews
