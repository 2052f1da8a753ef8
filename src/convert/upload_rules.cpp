/*
 * Sorts a chosen file into a kind by its extension and derives from that kind the panel and setup
 * page to show, along with the texts for files that are refused. A kind from
 * uploadKindForExtension goes into an UploadSelection, which resultPanelFor turns into a panel and
 * setupPageFor, building on that panel, into a page. Display names run through normalizedFilename,
 * and isGeneratedFilename decides whether an archive's name may stand for the model inside it.
 * Model extensions must arrive in lower case, since their lists are compared exactly. Nothing is
 * kept between calls except the chip table.
 */
#include "convert/upload_rules.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include "core/ascii.hpp"
#include "localization/localizer.hpp"
#include "localization/text_case.hpp"
#include "worlds/transfer/change_tally.hpp"

namespace Tessaria::Convert {

namespace {

bool contains(const auto& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The last component of a text read as a file path: trailing slashes do not count, and a text
// of slashes alone is its own last component.
std::string_view lastPathComponent(std::string_view text) {
  // The loop below stops at one character, so "///" shrinks to "/" and not to nothing, while
  // "folder/sub/" becomes "folder/sub" and yields "sub".
  std::string_view rest = text;
  while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
  if (rest == "/") return rest;
  const std::size_t slash = rest.rfind('/');
  return slash == std::string_view::npos ? rest : rest.substr(slash + 1);
}

// Accepts lower-case hex digits only, so the caller has to lower-case the text first. The dashes
// must stand at 8, 13, 18 and 23, which gives groups of 8, 4, 4, 4 and 12 digits.
bool isUUIDText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::string pathExtension(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  // extension() includes the dot, which is cut off here. The letter case is kept, unlike in
  // lowerExtension.
  return extension.empty() ? std::string() : extension.substr(1);
}


}  // namespace

const std::array<std::string, 20>& supportedFormatChips() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid. The
  // size 20 is the 17 labels here plus the 3 structure extensions; a longer list on either side
  // needs a larger array, or the writes through `at` would pass its end.
  static const std::array<std::string, 20> chips = [] {
    constexpr std::array<std::string_view, 17> models{"GLB", "FBX", "FMX", "OBJ",   "STL", "USDZ",
                                                      "PLY", "DAE", "3DS", "BLEND", "ABC", "OFF",
                                                      "AMF", "X3D", "3MF", "ZIP",   "RAR"};
    std::array<std::string, 20> all;
    std::size_t at = 0;
    for (const std::string_view label : models) all[at++] = std::string(label);
    for (const std::string_view ext : structureFileExtensions) all[at++] = asciiUppercased(ext);
    return all;
  }();
  return chips;
}

// Structure extensions such as "nbt" come out as unsupported here, so they have to be recognised
// separately with isStructureFileExtension. No extension leads to the cad kind.
UploadKind uploadKindForExtension(std::string_view ext) {
  if (contains(modelFileExtensions, ext)) return UploadKind::singleFile;
  const std::string lower = asciiLowercased(ext);
  if (lower == "zip" || lower == "rar") return UploadKind::bundle;
  return UploadKind::unsupported;
}

bool isStructureFileExtension(std::string_view lowerExt) {
  return contains(structureFileExtensions, lowerExt);
}

std::optional<std::int64_t> fileSizeOf(const std::filesystem::path& file) {
  std::error_code error;
  // The overload with an error code reports a missing or unreadable file through `error` instead
  // of throwing.
  const auto size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

std::optional<std::string> fileSizeRefusal(std::optional<std::int64_t> size,
                                           std::string_view languageCode) {
  // An unknown size is let through: only a size known to be above the limit is refused.
  if (!size || *size <= maximumFileSizeBytes) return std::nullopt;
  return localizedString("convert.fileTooLarge",
                         {formattedFileSize(maximumFileSizeBytes, languageCode)}, languageCode);
}

bool isLargeFile(std::optional<std::int64_t> size) {
  return size && *size > largeFileThresholdBytes;
}

namespace {

// The statements of an OBJ file (and the comment), by their first word.
bool isOBJStatement(std::string_view word) {
  static constexpr std::string_view statements[] = {
      "#",     "v",      "vt",      "vn",   "vp",   "f",        "fo",        "l",
      "p",     "o",      "g",       "s",    "mg",   "usemtl",   "mtllib",    "usemap",
      "maplib", "lod",   "bevel",   "c_interp", "d_interp", "shadow_obj", "trace_obj",
      "cstype", "deg",   "bmat",    "step", "curv", "curv2",    "surf",      "parm",
      "trim",  "hole",   "scrv",    "sp",   "end",  "con",      "ctech",     "stech",
      "call",  "csh"};
  // A comment needs no space after its mark, so "#made" counts too, which the exact comparison
  // below would miss.
  if (word.starts_with('#')) return true;
  return std::find(std::begin(statements), std::end(statements), word) != std::end(statements);
}

// What the opening of an OBJ file shows: any statement, and any vertex.
struct OBJOpening {
  bool binary = false;
  bool statement = false;
  bool vertex = false;
};

// Looks at the first word of each line and collects what it finds, without checking the values
// after it. A last line cut off by the end of the probe is judged like any other.
OBJOpening scanOBJOpening(std::string_view bytes) {
  OBJOpening opening;
  opening.binary = bytes.find('\0') != std::string_view::npos;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find_first_of("\r\n");
    std::string_view line = bytes.substr(0, end);
    // Steps over one line-end character. Of a "\r\n" pair the "\n" then begins an empty line,
    // which is skipped below. Without a line end the rest is consumed, which ends the loop.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    line = trimmedASCII(line);
    if (line.empty()) continue;
    const std::string_view word = line.substr(0, line.find_first_of(" \t"));
    if (isOBJStatement(word)) opening.statement = true;
    // The whole word must match, so "vn" and "vt" lines are statements but no vertices.
    if (word == "v") opening.vertex = true;
  }
  return opening;
}

}  // namespace

std::optional<std::string> modelFileRefusal(const std::filesystem::path& file,
                                            std::string_view lowerExt,
                                            std::string_view languageCode) {
  if (uploadKindForExtension(lowerExt) != UploadKind::singleFile) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the probe is asked for, to tell a file that fits from one that goes on:
  // 262144 bytes read means the whole file was seen, 262145 means there may be more.
  std::string opening(modelFileProbeBytes + 1, '\0');
  in.read(opening.data(), static_cast<std::streamsize>(opening.size()));
  // A file shorter than the buffer sets the stream's fail state, but gcount() still tells how many
  // bytes arrived, so the padding is cut off here.
  opening.resize(static_cast<std::size_t>(in.gcount()));
  if (opening.empty()) return localizedString("convert.emptyFile", {}, languageCode);
  // The check for emptiness above applies to every model format; the content is examined for OBJ
  // alone.
  if (lowerExt != "obj") return std::nullopt;
  const bool whole = opening.size() <= modelFileProbeBytes;
  if (!whole) opening.resize(modelFileProbeBytes);
  const OBJOpening scanned = scanOBJOpening(opening);
  // A missing vertex counts only when the whole file was seen, because in a longer file the first
  // vertex may follow after the probe, for example behind a long comment.
  if (scanned.binary || !scanned.statement || (whole && !scanned.vertex)) {
    return localizedString("obj.noGeometryFound", {}, languageCode);
  }
  return std::nullopt;
}

std::string normalizedFilename(std::string_view name, std::string_view extension) {
  const std::string_view text = trimmedASCII(name);
  if (text.empty()) return {};
  std::string_view component = lastPathComponent(text);
  if (component.empty()) component = text;
  std::string result(component);
  // An extension already in the name wins, even a different one: "house.OBJ" with "zip" stays as
  // it is, while "Tower" with "obj" becomes "Tower.obj".
  if (std::filesystem::path(result).extension().empty() && !extension.empty()) {
    result += ".";
    result += extension;
  }
  return result;
}

bool isGeneratedFilename(std::string_view name) {
  const std::filesystem::path component(std::string(lastPathComponent(name)));
  // Lower-casing comes first because the prefixes, the hex test and isUUIDText all know lower-case
  // letters only.
  const std::string base = asciiLowercased(component.stem().string());
  if (base.empty()) return true;
  for (const std::string_view prefix : {"tmp", "temp", "untitled"}) {
    if (base.starts_with(prefix)) return true;
  }
  std::string hex = base;
  // Dashes are dropped before counting, so "deadbeef-cafe-babe-0000" is 20 hex digits and passes
  // the bound of 16, while "cafe-babe" has 8 and stays an ordinary name.
  std::erase(hex, '-');
  const bool allHex = std::all_of(hex.begin(), hex.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  if (!hex.empty() && allHex && hex.size() > 15) return true;
  return isUUIDText(base);
}

std::string displayFilename(const std::filesystem::path& file) {
  // The desktop has no separate localised name: the file's own name is the one candidate.
  const std::string extension = pathExtension(file);
  const std::string name = normalizedFilename(file.filename().string(), extension);
  // A path ending in a slash has an empty file name; the whole path is then used, so
  // "/models/sub/" still shows "sub".
  return name.empty() ? normalizedFilename(file.string(), extension) : name;
}

std::string archivedModelDisplayName(const std::filesystem::path& archive,
                                     const std::filesystem::path& extracted) {
  const std::string shown = displayFilename(archive);
  const std::string base =
      std::filesystem::path(std::string(lastPathComponent(shown))).stem().string();
  // isGeneratedFilename drops an extension itself, so one is added for it to drop. Without it
  // "0123456789abcdef.v2" would lose its ".v2" and be taken for plain hex.
  if (!base.empty() && !isGeneratedFilename(base + ".zip")) {
    // The borrowed name gets the extension in lower case ("Scene.GLTF" in "house.zip" shows
    // "house.gltf"), whereas the fallback below keeps the model's own spelling.
    const std::string extension = lowerExtension(extracted);
    return extension.empty() ? base : base + "." + extension;
  }
  return displayFilename(extracted);
}

// The kind decides first; the extension matters only for a single file. A single file whose
// extension has no panel of its own ends as unsupported.
ResultPanel resultPanelFor(const std::optional<UploadSelection>& selection) {
  if (!selection) return ResultPanel::emptyState;
  switch (selection->kind) {
    case UploadKind::bundle:
      return ResultPanel::bundle;
    case UploadKind::cad:
      return ResultPanel::cad;
    case UploadKind::unsupported:
      return ResultPanel::unsupported;
    case UploadKind::singleFile:
      break;
  }
  if (contains(sceneSetupExtensions, selection->ext)) return ResultPanel::scene;
  if (selection->ext == "obj") return ResultPanel::obj;
  if (selection->ext == "stl") return ResultPanel::stl;
  return ResultPanel::unsupported;
}

// The page follows from the panel, so the two cannot disagree for a single file. The other kinds
// leave at the first check.
SetupPage setupPageFor(const UploadSelection& selection) {
  if (selection.kind != UploadKind::singleFile) return SetupPage::none;
  switch (resultPanelFor(selection)) {
    case ResultPanel::scene:
      return SetupPage::scene;
    case ResultPanel::obj:
      return SetupPage::obj;
    case ResultPanel::stl:
      return SetupPage::stl;
    default:
      return SetupPage::none;
  }
}

std::string_view resultPanelIcon(ResultPanel panel) {
  switch (panel) {
    case ResultPanel::scene:
      return "cube.transparent";
    case ResultPanel::obj:
      return "shippingbox";
    case ResultPanel::stl:
      return "cube";
    default:
      // Panels without a model symbol get an empty text.
      return {};
  }
}

std::string structureImportReport(std::string_view title,
                                  const std::map<std::string, std::int64_t>& changes,
                                  std::string_view languageCode) {
  // std::map orders UTF-8 texts byte by byte, which is the order of their code points.
  std::string report = localizedString("transfer.saved", {std::string(title)}, languageCode);
  // The order comes from the untranslated keys, since changeText is applied only afterwards; the
  // lines therefore stand in the same order in every language. An empty map leaves the saved line
  // alone.
  for (const auto& [description, count] : changes) {
    // Appended piece by piece: GCC 12 takes the chained temporaries for overlapping copies.
    report.append("\n").append(std::to_string(count)).append(" \u00d7 ");
    report.append(MinecraftModelTransfer::changeText(description, languageCode));
  }
  return report;
}

std::string unsupportedTypeText(std::string_view ext, std::string_view languageCode) {
  // Full Unicode upper-casing can lengthen the text, as in "ß3d", which becomes "SS3D"; the ASCII
  // version would leave the "ß" as it is.
  const std::string type = ext.empty() ? localizedString("saved.unknown", {}, languageCode)
                                       : unicodeUppercased(ext);
  return localizedString("convert.type", {type}, languageCode);
}

}  // namespace Tessaria::Convert
