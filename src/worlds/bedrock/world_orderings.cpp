/*
 * Ranks world folders and world descriptors by modification time, and bookmark keys and column
 * entries by size. Times travel as optionals from the folder's stat result into worldTimePrecedes,
 * which both the folder sort and the descriptor order call. The key order rests on graphemeCount.
 * Nothing here keeps state between calls.
 */
#include "worlds/bedrock/world_orderings.hpp"

#include <sys/stat.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "nbt/java_nbt.hpp"

namespace Tessaria {

std::optional<WorldTime> folderModificationTime(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  const auto since = std::chrono::seconds(info.st_mtim.tv_sec) +
                     std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

bool worldTimePrecedes(const std::optional<WorldTime>& a, const std::optional<WorldTime>& b) {
  // Testing a first makes two absent times answer false both ways, as a strict weak ordering
  // needs.
  if (!a) return false;
  if (!b) return true;
  return *a > *b;
}

void sortWorldFoldersNewestFirst(std::vector<std::filesystem::path>& folders) {
  std::vector<std::pair<std::optional<WorldTime>, std::filesystem::path>> timed;
  timed.reserve(folders.size());
  // std::move is only a cast here; the path is moved inside emplace_back, after its time has been
  // read.
  for (auto& folder : folders) timed.emplace_back(folderModificationTime(folder), std::move(folder));
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
    return worldTimePrecedes(a.first, b.first);
  });
  folders.clear();
  for (auto& [time, folder] : timed) folders.push_back(std::move(folder));
}

bool probeWorldPrecedes(const MinecraftWorldDescriptor& a, const MinecraftWorldDescriptor& b) {
  // An absent time stands as the minimum, so two worlds without times tie and fall to their ids.
  if (a.lastModified.value_or(std::chrono::system_clock::time_point::min()) ==
      b.lastModified.value_or(std::chrono::system_clock::time_point::min())) {
    // Compound keys and world ids share the system's text order.
    return compareNBTKeys(a.id, b.id) < 0;
  }
  return worldTimePrecedes(a.lastModified, b.lastModified);
}

std::size_t graphemeCount(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without an iterator code points are counted: e plus a combining accent gives 2 instead of 1.
  if (U_FAILURE(status) || !breaks) return static_cast<std::size_t>(unicode.countChar32());
  breaks->setText(unicode);
  std::size_t count = 0;
  // Each later boundary closes one cluster: "ab" yields 1, 2, DONE, so 2; empty text yields 0.
  breaks->first();
  while (breaks->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

bool bookmarkKeyPrecedes(std::string_view a, std::string_view b) {
  return graphemeCount(a) > graphemeCount(b);
}

bool columnEntryPrecedes(const std::pair<std::int64_t, BlockID>& a,
                         const std::pair<std::int64_t, BlockID>& b) {
  return a.first > b.first;
}

}  // namespace Tessaria
