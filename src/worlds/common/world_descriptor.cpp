/*
 * Compares, orders and names found worlds, remembers the chosen folder, and converts outside times
 * and positions. A remembered folder travels from the user defaults through folderBookmarkFromJson
 * and resolveFolderBookmark into a FolderAccess, which then writes its bookmark back;
 * encodeFolderBookmark and decodeFolderBookmark carry the same JSON as bytes. Values that do not
 * fit mostly come back as none, not as an exception.
 */
#include "worlds/common/world_descriptor.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/random_uuid.hpp"
#include "localization/text_case.hpp"
#include "platform/confined_files.hpp"
#include "platform/folders.hpp"
#include "platform/json_depth.hpp"
#include "platform/user_defaults.hpp"
#include "worlds/common/unfinished_copies.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

std::optional<WorldTime> worldTimeOfSeconds(double seconds) noexcept {
  // The clock counts nanoseconds in 64 bits, about 292 years either side of 1970.
  constexpr double limit = 9.0e9;
  // The finite test is needed for NaN, which compares false with the limit and would slip through.
  // The limit of 9.0e9 seconds is about 285 years, inside the clock's 292, so the cast below
  // cannot overflow.
  if (!std::isfinite(seconds) || std::abs(seconds) > limit) return std::nullopt;
  return WorldTime(
      std::chrono::duration_cast<WorldTime::duration>(std::chrono::duration<double>(seconds)));
}

namespace {

// The earliest value of the clock stands in for a missing date, which puts undated worlds last in
// a newest-first order.
WorldTime dateOrDistantPast(const std::optional<WorldTime>& date) {
  return date.value_or(WorldTime::min());
}

}  // namespace

std::string encodeFolderBookmark(const FolderBookmark& bookmark) {
  return folderBookmarkJson(bookmark).dump();
}

std::optional<FolderBookmark> decodeFolderBookmark(std::string_view bytes) {
  // A bookmark is a path and two numbers; anything far larger is no bookmark.
  if (bytes.size() > 65536) return std::nullopt;
  // Text that is too deep or malformed ends in the handlers; well-formed JSON of another shape is
  // turned away by folderBookmarkFromJson.
  try {
    return folderBookmarkFromJson(parseJSONWithinDepth(bytes, 4));
  } catch (const JSONTooDeep&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

bool MinecraftWorldDescriptor::operator==(const MinecraftWorldDescriptor& other) const {
  // Two missing accesses are equal, and one missing access differs from a present one. The null
  // test in the second half guards the dereference, which then compares folders and not pointers.
  const bool accessesEqual =
      (javaFolderAccess == nullptr) == (other.javaFolderAccess == nullptr) &&
      (javaFolderAccess == nullptr || *javaFolderAccess == *other.javaFolderAccess);
  return id == other.id && displayName == other.displayName && folderURL == other.folderURL &&
         levelDataURL == other.levelDataURL && iconURL == other.iconURL &&
         lastModified == other.lastModified && edition == other.edition && accessesEqual;
}

std::string_view editionRawValue(MinecraftWorldDescriptor::Edition edition) noexcept {
  return edition == MinecraftWorldDescriptor::Edition::java ? "java" : "bedrock";
}

std::string worldFolderName(const fs::path& folder) {
  // A path ending in "/" has an empty filename, so its parent is asked instead: "/saves/World/"
  // gives "/saves/World" and then "World".
  return (folder.has_filename() ? folder : folder.parent_path()).filename().string();
}

namespace {

// The components of a folder's path, a final "/" aside, last first.
std::vector<std::string> componentsLastFirst(const fs::path& folder) {
  std::vector<std::string> parts;
  // Normalizing works on the text alone and follows no links. The root and the empty part after a
  // final "/" are dropped, so "/games/A/saves/" becomes "saves", "A", "games".
  for (const fs::path& part : folder.lexically_normal()) {
    if (!part.empty() && part != "/" && part != ".") parts.push_back(part.string());
  }
  std::reverse(parts.begin(), parts.end());
  return parts;
}

}  // namespace

std::string distinguishingFolderPath(const fs::path& folder, const std::vector<fs::path>& others) {
  const std::vector<std::string> own = componentsLastFirst(folder);
  std::vector<std::vector<std::string>> rest;
  for (const fs::path& other : others) rest.push_back(componentsLastFirst(other));
  // Each pass compares the last `count` components; a path with fewer components cannot match. For
  // "/a/saves/W" against "/b/saves/W", counts 1 and 2 still match and count 3 differs, which gives
  // "a/saves/W".
  for (std::size_t count = 1; count <= own.size(); ++count) {
    const bool unique = std::none_of(rest.begin(), rest.end(), [&](const std::vector<std::string>& other) {
      return other.size() >= count && std::equal(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(count), other.begin());
    });
    if (!unique) continue;
    std::string shown;
    // The parts are stored last first, so counting down writes the parents before the name. The
    // index is tested before it is lowered, which ends the loop after 0 without wrapping the
    // unsigned value.
    for (std::size_t i = count; i-- > 0;) {
      shown += own[i];
      if (i > 0) shown += "/";
    }
    return shown;
  }
  // Reached when another path ends in all of this folder's components, as "/x/W" does for "/W", or
  // when the folder is the root and has none.
  return folder.string();
}

std::optional<std::string> distinguishingFolderName(const MinecraftWorldDescriptor& world,
                                                    const std::vector<MinecraftWorldDescriptor>& worlds) {
  std::vector<fs::path> others;
  for (const MinecraftWorldDescriptor& other : worlds) {
    // The id test keeps the world from being compared with itself, so `worlds` may contain it.
    if (other.id != world.id && other.displayName == world.displayName && other.edition == world.edition) {
      others.push_back(other.folderURL);
    }
  }
  if (others.empty()) return std::nullopt;
  return distinguishingFolderPath(world.folderURL, others);
}

std::optional<MinecraftWorldDescriptor::Edition> editionFromRawValue(std::string_view text) {
  if (text == "java") return MinecraftWorldDescriptor::Edition::java;
  if (text == "bedrock") return MinecraftWorldDescriptor::Edition::bedrock;
  return std::nullopt;
}

void MinecraftWorldDescriptor::FolderAccess::saveJavaFolderBookmark(UserDefaults& defaults) const {
  const std::optional<FolderBookmark> bookmark = makeFolderBookmark(url());
  if (!bookmark) throwWorldFault(WorldFault::folderBookmark);
  defaults.set(javaFolderBookmarkKey, folderBookmarkJson(*bookmark));
}

std::shared_ptr<const MinecraftWorldDescriptor::FolderAccess> restoreJavaFolderAccess(
    UserDefaults& defaults) {
  const std::optional<nlohmann::json> stored = defaults.value(javaFolderBookmarkKey);
  if (!stored) return nullptr;
  const std::optional<FolderBookmark> bookmark = folderBookmarkFromJson(*stored);
  if (!bookmark) return nullptr;
  const std::optional<fs::path> folder = resolveFolderBookmark(*bookmark);
  if (!folder) return nullptr;
  // The new bookmark is made from the resolved folder, not from the stored value, so the next
  // restore starts from where the folder was found this time.
  auto access = std::make_shared<const MinecraftWorldDescriptor::FolderAccess>(*folder);
  try {
    access->saveJavaFolderBookmark(defaults);
  } catch (const Error&) {
    // A bookmark that cannot be refreshed only leaves the old one in place.
  }
  return access;
}

bool worldDescriptorPrecedes(const MinecraftWorldDescriptor& a, const MinecraftWorldDescriptor& b) {
  const WorldTime first = dateOrDistantPast(a.lastModified);
  const WorldTime second = dateOrDistantPast(b.lastModified);
  // Two worlds without a date tie as well and are ordered by name.
  if (first == second) return sortsBeforeIgnoringCase(a.displayName, b.displayName);
  return first > second;
}

bool worldDescriptorPrecedesInFolder(const MinecraftWorldDescriptor& a,
                                     const MinecraftWorldDescriptor& b) {
  return sortsBeforeInStandardOrder(a.displayName, b.displayName);
}

bool isValidWorldPosition(double x, double y, double z) noexcept {
  const auto valid = [](double value) {
    // The limit itself is allowed: 30,000,000 passes and 30,000,000.5 does not.
    return std::isfinite(value) && std::fabs(value) <= worldCoordinateLimit;
  };
  return valid(x) && valid(y) && valid(z);
}

V3i flooredBlockPosition(double x, double y, double z) noexcept {
  const auto floored = [](double value) -> std::int64_t {
    if (!std::isfinite(value)) return 0;
    // A plain cast would cut toward zero and put -0.5 in block 0; floor puts it in block -1. Both
    // range tests must come before the cast, which is undefined for a double outside 64 bits.
    const double down = std::floor(value);
    // 2^63 is exactly representable; anything at or beyond it is held at the end of the range.
    constexpr double limit = 9223372036854775808.0;
    if (down >= limit) return std::numeric_limits<std::int64_t>::max();
    // Strictly less, unlike the test above, because -2^63 is itself a valid 64-bit value.
    if (down < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(down);
  };
  return {floored(x), floored(y), floored(z)};
}

// The path is made absolute so that it means the same folder whatever directory a later run starts
// in; mode 0700 leaves the folder to its owner alone.
std::shared_ptr<BedrockPreviewDirectory> BedrockPreviewDirectory::makeTemporaryWorkDirectory() {
  // Journaled, so that the copy of a run that was killed is removed at the next scan or edit.
  auto folder = std::make_unique<JournaledCopyFolder>(
      fs::absolute(temporaryFolder() / randomUUIDString()).lexically_normal(),
      unfinishedCopiesJournal(), 0700);
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<BedrockPreviewDirectory>(new BedrockPreviewDirectory(std::move(folder)));
}

BedrockPreviewDirectory::BedrockPreviewDirectory(std::unique_ptr<JournaledCopyFolder> folder)
    : folder_(std::move(folder)) {}

// Defined here because the header only declares JournaledCopyFolder, and the unique_ptr needs the
// complete type to delete it.
BedrockPreviewDirectory::~BedrockPreviewDirectory() = default;

const fs::path& BedrockPreviewDirectory::url() const noexcept { return folder_->path(); }

nlohmann::json folderBookmarkJson(const FolderBookmark& bookmark) {
  // Each inner list is a pair that starts with a string, so the library builds an object and not
  // an array.
  return {{"path", bookmark.path.string()}, {"device", bookmark.device}, {"inode", bookmark.inode}};
}

std::optional<FolderBookmark> folderBookmarkFromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto path = json.find("path");
  const auto device = json.find("device");
  const auto inode = json.find("inode");
  // Presence is tested before each iterator is used. Negative or fractional numbers fail the
  // unsigned test, so the conversions below cannot change a value.
  if (path == json.end() || !path->is_string() || device == json.end() ||
      !device->is_number_unsigned() || inode == json.end() || !inode->is_number_unsigned()) {
    return std::nullopt;
  }
  FolderBookmark bookmark{fs::path(path->get<std::string>()), device->get<std::uint64_t>(),
                          inode->get<std::uint64_t>()};
  // A relative path would name a different folder in each working directory.
  if (bookmark.path.empty() || !bookmark.path.is_absolute()) return std::nullopt;
  return bookmark;
}

}  // namespace Tessaria
