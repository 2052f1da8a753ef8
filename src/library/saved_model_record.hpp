// One saved model of the library and its JSON form. The index file "downloads.json" is an array
// of these objects and each row of the edits table holds one. Decoding is strict: every required
// key with a value of its type, enumerations by their exact raw texts, no defaults.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/iso_date.hpp"

namespace Tessaria {

// A record's identity: 16 bytes, written as upper-case hyphenated text (8-4-4-4-12).
struct RecordID {
  std::array<std::uint8_t, 16> bytes{};

  static RecordID random();
  // Upper- or lower-case hexadecimal digits in the 8-4-4-4-12 form; none for anything else.
  static std::optional<RecordID> parse(std::string_view text);
  std::string text() const;

  auto operator<=>(const RecordID&) const = default;
};

enum class SavedModelSource : std::uint8_t { conversion, marketplace, aiSandbox, downloadAI, shared };
enum class SavedUploadStatus : std::uint8_t { underReview, published, removed, unavailable };
enum class ModelInputKind : std::uint8_t {
  stl, glb, usd, ply, off, amf, x3d, dae, threeDS, blend, abc, threeMF, obj, fbx, ai, mcfunction,
  vox, javaStructure, bedrockStructure, unknown,
};

std::string_view rawValue(SavedModelSource source);
std::string_view rawValue(SavedUploadStatus status);
std::string_view rawValue(ModelInputKind kind);
// Exact, case-sensitive matches of the raw texts.
std::optional<SavedModelSource> savedModelSourceFromRaw(std::string_view text);
std::optional<SavedUploadStatus> uploadStatusFromRaw(std::string_view text);
std::optional<ModelInputKind> inputKindFromRaw(std::string_view text);
// The localisation key of a source's label ("source.conversion"; shared shows the marketplace's).
std::string_view sourceLabelKey(SavedModelSource source);

struct SavedModelRecord {
  RecordID id;
  std::string title;
  std::string subtitle;
  std::vector<std::string> tags;
  DateSeconds createdAt{};
  std::string filePath;
  std::optional<std::string> blockArchivePath;
  std::string previewImagePath;
  std::string sourceFilename;
  std::optional<std::int64_t> estimatedBlockCount;
  SavedModelSource source = SavedModelSource::conversion;
  std::optional<ModelInputKind> inputKind;
  std::optional<std::string> remoteModelID;
  std::optional<SavedUploadStatus> uploadStatus;
  bool isFavorite = false;
  // The one artefact format, "blockArchive", has no field: it never makes records differ.
  std::int64_t totalBlocks = 0;
  std::int64_t blockHeight = 0;
  std::int64_t blockWidthCross = 0;
  std::int64_t blockLength = 0;
  std::int64_t totalCommands = 0;
  std::int64_t usedFillCommands = 0;
  std::int64_t usedSetblockCommands = 0;
  std::optional<std::string> statsSignature;

  // The archive: blockArchivePath when set, else filePath.
  const std::string& archivePath() const { return blockArchivePath ? *blockArchivePath : filePath; }
  // No remote link, and made here (conversion, AI sandbox, AI download).
  bool isUploadCandidate() const;
  // Of a source the user may upload, and linked to a marketplace model.
  bool isLinked() const;

  bool operator==(const SavedModelRecord&) const = default;
};

// The JSON object of a record: optional fields only when present, never null.
nlohmann::json recordToJSON(const SavedModelRecord& record);
// Throws JSONDecodingError naming the first offending key.
SavedModelRecord recordFromJSON(const nlohmann::json& json);

// The deepest nesting an index or a row may have (a record needs three levels).
inline constexpr int maxRecordJSONDepth = 8;
// The largest index file read (a record takes about 1 KiB; this admits about 200,000).
inline constexpr std::size_t maxIndexBytes = std::size_t{256} << 20;
// The largest edit row read.
inline constexpr std::size_t maxEditRowBytes = std::size_t{1} << 20;

// The index text: a pretty-printed array with sorted keys.
std::string encodeIndex(const std::vector<SavedModelRecord>& records);
// Throws JSONDecodingError for a text that is not an array of valid records (one bad element
// fails the whole array), and for malformed JSON, nesting beyond maxRecordJSONDepth or a text
// over maxIndexBytes.
std::vector<SavedModelRecord> decodeIndex(std::string_view text);
// One record's text, as an edit row stores it.
std::string encodeRecord(const SavedModelRecord& record);
SavedModelRecord decodeRecord(std::string_view text);

}  // namespace Tessaria
