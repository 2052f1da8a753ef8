// Small pure rules of the library: the input kind and subtitle of a saved conversion, the
// default title of a file, a grid's statistics, the developers' gallery files, and the
// de-duplication that orders every index read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_grid.hpp"
#include "core/conversion_config.hpp"
#include "core/geometry.hpp"
#include "core/model_statistics.hpp"
#include "export/placement_commands.hpp"
#include "library/saved_model_record.hpp"

namespace Tessaria::LibraryNaming {

ModelInputKind inputKind(const ConversionConfig& config);

// "128 blocks · 512 commands" or "no size · 12 commands", in the given language.
std::string conversionSubtitle(const ConversionConfig& config, std::int64_t commandCount,
                               std::string_view languageCode);
// "12 commands", the subtitle of an archive found without a record.
std::string commandsSubtitle(std::int64_t commandCount, std::string_view languageCode);

// The letters of the file's name without its extension, words joined by one blank; the
// localised "Model" when no letter is left.
std::string defaultTitle(std::string_view fileName, std::string_view languageCode);

// The subtitle without a leading "BlockArchive" and one separator ("·", "•" or "-", blanks
// around it), as archives of earlier versions and the marketplace wrote them.
std::string withoutArchiveLead(const std::string& subtitle);

// The model's statistics and those of its placement commands.
struct DerivedStats {
  ModelStatistics model;
  std::int64_t commands = 0;
  std::int64_t fills = 0;
  bool operator==(const DerivedStats&) const = default;
};
DerivedStats deriveStats(const BlockGrid& grid,
                         const std::vector<McFunctionExporter::PlacementCommand>& commands);
// Writes the statistics into the record's size, block and command fields (the cells that are
// no box are the commands without the fills).
void applyStats(SavedModelRecord& record, const DerivedStats& stats);

// A gallery archive directly in the Downloads folder, named "block-shape-gallery-all-blocks"
// with an optional "-<digits>", whose "-index.csv" table lies beside it.
bool isDebugGalleryFile(const std::filesystem::path& file,
                        const std::filesystem::path& downloadsFolder,
                        const std::set<std::string>& existingPaths);

// Newest first (stable), keeping the first record of each id and of each archive name. Names
// compare as the file system does (case-sensitive): "Tower" and "tower" are two files.
std::vector<SavedModelRecord> deduplicatedRecords(std::vector<SavedModelRecord> records);

// The library's order: by createdAt, newest first, stable.
void sortNewestFirst(std::vector<SavedModelRecord>& records);

}  // namespace Tessaria::LibraryNaming
