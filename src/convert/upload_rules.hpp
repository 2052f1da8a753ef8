// The rules of the Convert tab's file intake, without a screen: the class of a chosen file by its
// extension, the size limit and its message, the names shown for chosen and unpacked files, the
// result panel and setup page a selection leads to, and the change report of a structure import.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "localization/text_format.hpp"

namespace Tessaria::Convert {

// In this order.
enum class UploadKind : std::uint8_t { singleFile, bundle, cad, unsupported };

// The file chosen on the Convert tab.
struct UploadSelection {
  // The file to convert; for a file taken from an archive, the unpacked file.
  std::filesystem::path url;
  // The name shown to the user.
  std::string filename;
  // The lower-cased extension of `url`, without the dot.
  std::string ext;
  bool extractedFromArchive = false;
  UploadKind kind = UploadKind::unsupported;
  // The chosen file's size (an archive's own size for a file taken from it); none when unknown.
  std::optional<std::int64_t> fileSizeBytes;

  bool operator==(const UploadSelection&) const = default;
};

// The largest file the tab takes; a file of exactly this size is accepted.
inline constexpr std::int64_t maximumFileSizeBytes = 524'288'000;
// A model file above this size (strictly) gets the large-file warning.
inline constexpr std::int64_t largeFileThresholdBytes = 104'857'600;

// The limits of unpacking one archive with the archives inside it.
inline constexpr std::int64_t archiveEntryBytes = 134'217'728;
inline constexpr std::int64_t archiveTotalBytes = 536'870'912;
inline constexpr std::int64_t archiveEntryCount = 4'096;

// Files read straight into the library.
inline constexpr std::array<std::string_view, 3> structureFileExtensions{"nbt", "mcstructure",
                                                                         "vox"};
// The model files one setup page converts.
inline constexpr std::array<std::string_view, 19> modelFileExtensions{
    "glb", "gltf", "fbx", "fmx", "usd", "usda", "usdc", "usdz",  "stl", "ply",
    "off", "amf",  "x3d", "dae", "3mf", "obj",  "3ds",  "blend", "abc"};
// The extensions whose setup page is the scene-format page.
inline constexpr std::array<std::string_view, 17> sceneSetupExtensions{
    "glb", "gltf", "fbx", "fmx", "usd", "usda", "usdc",  "usdz", "ply",
    "off", "amf",  "x3d", "dae", "3mf", "3ds",  "blend", "abc"};
// The labels of the format chips under the drop zone, in order.
const std::array<std::string, 20>& supportedFormatChips();
// The list the drop zone names after "convert.supported".
inline constexpr std::string_view supportedFormatsLine =
    "glb, gltf, fbx/fmx, obj, stl, ply, off, amf, x3d, dae, 3ds, blend, abc, 3mf, usdz, usd*, zip, "
    "rar, nbt, mcstructure, vox";

// singleFile for a model extension (exact comparison), bundle for "zip" or "rar" in any case,
// else unsupported.
UploadKind uploadKindForExtension(std::string_view ext);
bool isStructureFileExtension(std::string_view lowerExt);

// The size of a regular file (links followed); none when it cannot be read.
std::optional<std::int64_t> fileSizeOf(const std::filesystem::path& file);
// "convert.fileTooLarge" with the formatted limit when `size` is known and above the limit.
std::optional<std::string> fileSizeRefusal(std::optional<std::int64_t> size,
                                           std::string_view languageCode);
bool isLargeFile(std::optional<std::int64_t> size);

// How much of a chosen model file the intake reads to tell whether it can be read at all.
inline constexpr std::size_t modelFileProbeBytes = 262'144;
// Why a chosen model file cannot be read at all, told from its first modelFileProbeBytes: an
// empty file of a model format ("convert.emptyFile"), and an OBJ whose opening holds a NUL byte
// or no OBJ statement, or that holds no vertex although it was read whole ("obj.noGeometryFound").
// None for every other file, and for one that cannot be opened (its page tells).
std::optional<std::string> modelFileRefusal(const std::filesystem::path& file,
                                            std::string_view lowerExt,
                                            std::string_view languageCode);

// Display names.
// The trimmed name's last path component, with "." and `extension` added when it has none.
std::string normalizedFilename(std::string_view name, std::string_view extension);
// Names that tools make up: empty, starting "tmp", "temp" or "untitled", long hex, a UUID.
bool isGeneratedFilename(std::string_view name);
// The name shown for a chosen file.
std::string displayFilename(const std::filesystem::path& file);
// The name shown for a file taken from an archive: the archive's name with the model's extension,
// unless the archive's name looks generated, then the model's own name.
std::string archivedModelDisplayName(const std::filesystem::path& archive,
                                     const std::filesystem::path& extracted);

// What the next-step card shows for the current selection.
enum class ResultPanel : std::uint8_t { emptyState, bundle, cad, unsupported, scene, obj, stl };
ResultPanel resultPanelFor(const std::optional<UploadSelection>& selection);
// The page pushed for a new selection (none for every kind but singleFile).
enum class SetupPage : std::uint8_t { none, scene, obj, stl };
SetupPage setupPageFor(const UploadSelection& selection);
// The symbol of a model panel.
std::string_view resultPanelIcon(ResultPanel panel);

// The unsupported-file panel's type line: "convert.type" with the extension upper-cased, or the
// text of "saved.unknown" without an extension.
std::string unsupportedTypeText(std::string_view ext, std::string_view languageCode);

// The message of the change report: "transfer.saved" with the title, then one line per change
// ("count × description") in code-point order of the change keys, joined by line feeds; a key of
// a block kept only by its look ends in that word of the language.
std::string structureImportReport(std::string_view title,
                                  const std::map<std::string, std::int64_t>& changes,
                                  std::string_view languageCode);

}  // namespace Tessaria::Convert
