/*
 * Works out the naming and the figures of library records, and which records and files belong in
 * the list. The functions keep no state and touch no files: they work from their arguments, and
 * the localized texts follow the caller's language code. Deduplication relies on the newest-first
 * sort, so the order of the records decides which of several duplicates survives.
 */
#include "library/library_naming.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "core/ascii.hpp"
#include "core/utf8_scalars.hpp"
#include "localization/localizer.hpp"

namespace Tessaria::LibraryNaming {
namespace fs = std::filesystem;

ModelInputKind inputKind(const ConversionConfig& config) {
  using Kind = InputSource::Kind;
  switch (config.input.kind) {
    case Kind::stl: return ModelInputKind::stl;
    case Kind::glb:
    case Kind::gltf: return ModelInputKind::glb;
    case Kind::usd: return ModelInputKind::usd;
    case Kind::ply: return ModelInputKind::ply;
    case Kind::off: return ModelInputKind::off;
    case Kind::amf: return ModelInputKind::amf;
    case Kind::x3d: return ModelInputKind::x3d;
    case Kind::threeMF: return ModelInputKind::threeMF;
    case Kind::obj: return ModelInputKind::obj;
    case Kind::fbx: return ModelInputKind::fbx;
    case Kind::mcfunction: return ModelInputKind::mcfunction;
    // A scene file does not say which model format it is, so it leaves the switch and is judged by
    // its extension below; an extension that names no input kind gives `unknown`.
    case Kind::sceneFile: break;
  }
  return inputKindFromRaw(lowerExtension(config.input.url)).value_or(ModelInputKind::unknown);
}

std::string conversionSubtitle(const ConversionConfig& config, std::int64_t commandCount,
                               std::string_view languageCode) {
  if (config.targetMaxEdgeBlocks) {
    // The arguments are positional: the edge length comes first, then the command count, so a
    // localized text must use them in that order.
    return localizedString("library.subtitle.sized", {*config.targetMaxEdgeBlocks, commandCount},
                           languageCode);
  }
  return localizedString("library.subtitle.unsized", {commandCount}, languageCode);
}

std::string commandsSubtitle(std::int64_t commandCount, std::string_view languageCode) {
  return localizedString("library.subtitle.commands", {commandCount}, languageCode);
}

// Keeps only the letters of the stem and joins the runs with single blanks: "castle_old-2.stl"
// gives "castle old", while "123.stl" has no letters and gets the localized fallback.
std::string defaultTitle(std::string_view fileName, std::string_view languageCode) {
  const std::string stem = fs::path(std::string(fileName)).stem().string();
  std::string title;
  bool pendingBlank = false;
  forEachScalar(stem, [&](UChar32 c, std::string_view piece) {
    if (c >= 0 && u_isalpha(c)) {
      // The blank is held back until the next letter arrives, so a run of other characters yields
      // one blank and the title neither starts nor ends with one.
      if (pendingBlank && !title.empty()) title.push_back(' ');
      pendingBlank = false;
      title.append(piece);
    } else {
      pendingBlank = true;
    }
  });
  if (title.empty()) return localizedString("saved.model", {}, languageCode);
  return title;
}

// "BlockArchive · 12 commands" becomes "12 commands". Without a separator after the word, as in
// "BlockArchive 12", the subtitle is returned unchanged, because the word may then be part of a
// real text.
std::string withoutArchiveLead(const std::string& subtitle) {
  if (!subtitle.starts_with("BlockArchive")) return subtitle;
  std::string_view rest = std::string_view(subtitle).substr(std::string_view("BlockArchive").size());
  const auto skipBlanks = [&rest] {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' ||
                             rest.front() == '\r')) {
      rest.remove_prefix(1);
    }
  };
  skipBlanks();
  bool separated = false;
  // The dot and the bullet take more than one byte in UTF-8, so whole strings are compared and
  // removed. Only one separator is taken off.
  for (std::string_view separator : {"\u00B7", "\u2022", "-"}) {
    if (rest.starts_with(separator)) {
      rest.remove_prefix(separator.size());
      separated = true;
      break;
    }
  }
  if (!separated) return subtitle;
  skipBlanks();
  return std::string(rest);
}

DerivedStats deriveStats(const BlockGrid& grid,
                         const std::vector<McFunctionExporter::PlacementCommand>& commands) {
  DerivedStats stats;
  stats.model = ModelStatistics::of(static_cast<std::int64_t>(grid.blocks.size()), grid.bounds);
  stats.commands = static_cast<std::int64_t>(commands.size());
  // A command that covers more than a single cell counts as a fill: of 5 commands with 3 single
  // cells, 2 are fills.
  stats.fills = static_cast<std::int64_t>(
      std::count_if(commands.begin(), commands.end(),
                    [](const McFunctionExporter::PlacementCommand& c) { return !c.isSingleCell(); }));
  return stats;
}

void applyStats(SavedModelRecord& record, const DerivedStats& stats) {
  record.totalBlocks = stats.model.blocks;
  record.blockWidthCross = stats.model.width;
  record.blockHeight = stats.model.height;
  record.blockLength = stats.model.length;
  record.totalCommands = stats.commands;
  record.usedFillCommands = stats.fills;
  // Taken as the remainder, so that fills and setblocks always add up to the total: 5 commands
  // with 2 fills leave 3.
  record.usedSetblockCommands = stats.commands - stats.fills;
}

bool isDebugGalleryFile(const fs::path& file, const fs::path& downloadsFolder,
                        const std::set<std::string>& existingPaths) {
  // A comparison of path text only; links are not resolved. `downloadsFolder` must come without a
  // trailing separator, since "a/" and "a" stay different after normalising.
  if (file.parent_path().lexically_normal() != downloadsFolder.lexically_normal()) return false;
  constexpr std::string_view galleryName = "block-shape-gallery-all-blocks";
  const std::string stem = file.stem().string();
  if (!stem.starts_with(galleryName)) return false;
  const std::string_view rest = std::string_view(stem).substr(galleryName.size());
  if (!rest.empty()) {
    // What follows the name must be empty or a dash with digits: "" and "-3" pass, "-", "-3b" and
    // "s" do not.
    if (rest.size() < 2 || rest.front() != '-') return false;
    if (!std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
  }
  // The name alone is not enough; the matching CSV must exist too. The lookup is by exact string,
  // so `existingPaths` must hold paths spelled as `downloadsFolder` joined with the file name.
  return existingPaths.contains((downloadsFolder / (stem + "-index.csv")).string());
}

void sortNewestFirst(std::vector<SavedModelRecord>& records) {
  // Stable, so records with the same time keep their order, which also settles which of two
  // equally old duplicates is kept.
  std::stable_sort(records.begin(), records.end(),
                   [](const SavedModelRecord& a, const SavedModelRecord& b) {
                     return a.createdAt > b.createdAt;
                   });
}

std::vector<SavedModelRecord> deduplicatedRecords(std::vector<SavedModelRecord> records) {
  // Must come before the loop, which keeps the first record it meets for an id or key; sorted this
  // way, that is the newest.
  sortNewestFirst(records);
  std::set<RecordID> seenIDs;
  std::set<std::string> seenKeys;
  std::vector<SavedModelRecord> kept;
  kept.reserve(records.size());
  for (auto& record : records) {
    if (!seenIDs.insert(record.id).second) continue;
    // The folder is left out of the key, so the same file name under two folders counts as one
    // archive. Records with an empty archive path share the empty name too.
    std::string key = fs::path(record.archivePath()).filename().string();
    if (record.remoteModelID && (record.source == SavedModelSource::marketplace ||
                                 record.source == SavedModelSource::shared)) {
      // Downloads of different remote models may share a file name and are both kept. A file name
      // contains no "/", so the longer key cannot equal a plain one.
      key.append("/").append(rawValue(record.source)).append("/").append(*record.remoteModelID);
    }
    if (!seenKeys.insert(std::move(key)).second) continue;
    kept.push_back(std::move(record));
  }
  return kept;
}

}  // namespace Tessaria::LibraryNaming
