// The values both world stores pass around: a found world with the access holder of the folder the
// user chose, the saved bookmark of that folder, the player as read from a world, chunk keys, a
// temporary work folder, and the fixed orders of world lists.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/geometry.hpp"
#include "platform/folder_access.hpp"

namespace Tessaria {

class UserDefaults;

using WorldTime = std::chrono::system_clock::time_point;

// The time `seconds` after 1970 as the stores and files write it, or none when it is not a number
// or lies outside the clock's range (before 1685 or after 2255): a stored value is outside data.
std::optional<WorldTime> worldTimeOfSeconds(double seconds) noexcept;

struct MinecraftWorldDescriptor {
  enum class Edition { java, bedrock };

  // Holds access to a folder the user chose for as long as some descriptor of a world found in it
  // is alive; shared by all those descriptors.
  class FolderAccess {
   public:
    // Starts access to the folder; `scoped()` tells whether that succeeded.
    explicit FolderAccess(std::filesystem::path url) : scope_(std::move(url)) {}
    FolderAccess(const FolderAccess&) = delete;
    FolderAccess& operator=(const FolderAccess&) = delete;

    const std::filesystem::path& url() const noexcept { return scope_.folder(); }
    bool scoped() const noexcept { return scope_.started(); }

    // Two accesses are equal when their folders are; `scoped` takes no part.
    bool operator==(const FolderAccess& other) const { return url() == other.url(); }

    // Stores the bookmark of this folder under javaFolderBookmarkKey, replacing the one before.
    // Throws MinecraftWorldError::malformed when no bookmark can be made (the folder is gone);
    // nothing is stored then.
    void saveJavaFolderBookmark(UserDefaults& defaults) const;

   private:
    FolderAccessScope scope_;
  };

  std::string id;
  std::string displayName;
  std::filesystem::path folderURL;
  std::filesystem::path levelDataURL;
  std::optional<std::filesystem::path> iconURL;
  std::optional<WorldTime> lastModified;
  Edition edition = Edition::java;
  std::shared_ptr<const FolderAccess> javaFolderAccess;

  // All eight fields; a folder access takes part only through its folder.
  bool operator==(const MinecraftWorldDescriptor& other) const;
};

// The name of a world's folder, the last component of its path (a final "/" aside): what tells
// worlds of one name apart in the game's folder.
std::string worldFolderName(const std::filesystem::path& folder);

// What tells `folder` apart from `others` (folders of worlds of one name): its name where no other
// has that name, else its last components with as many parent folders before the name as it
// takes ("Launcher A/saves/World Alpha"), joined by "/"; the whole path where none does.
std::string distinguishingFolderPath(const std::filesystem::path& folder,
                                     const std::vector<std::filesystem::path>& others);

// The folder that tells `world` apart from the other worlds of `worlds` with its name and edition
// (copies of one world), as the world menu shows it (distinguishingFolderPath); none when no other
// world shares them.
std::optional<std::string> distinguishingFolderName(const MinecraftWorldDescriptor& world,
                                                    const std::vector<MinecraftWorldDescriptor>& worlds);

// "java" and "bedrock"; the text of an edition and back (any other text, "Java" included, is none).
std::string_view editionRawValue(MinecraftWorldDescriptor::Edition edition) noexcept;
std::optional<MinecraftWorldDescriptor::Edition> editionFromRawValue(std::string_view text);

// The user-defaults key of the chosen Java worlds folder.
// A folder bookmark as the user defaults keep it, {"path", "device", "inode"}; none for any other
// value or a path that is not absolute.
nlohmann::json folderBookmarkJson(const FolderBookmark& bookmark);
std::optional<FolderBookmark> folderBookmarkFromJson(const nlohmann::json& json);

inline constexpr std::string_view javaFolderBookmarkKey =
    "MinecraftJavaWorldStore.selectedFolderBookmark";

// A folder bookmark as the bytes records keep (JSON text of its path, device and inode), and back;
// none for bytes that hold no bookmark.
std::string encodeFolderBookmark(const FolderBookmark& bookmark);
std::optional<FolderBookmark> decodeFolderBookmark(std::string_view bytes);

// The chosen folder as a fresh access: the saved bookmark resolved (none when there is none, when
// it cannot be read, or when the folder is gone or was replaced), and saved again at once (a
// failure there is ignored).
std::shared_ptr<const MinecraftWorldDescriptor::FolderAccess> restoreJavaFolderAccess(
    UserDefaults& defaults);

// The order of all world lists: the later modification first (a world without a date counts as
// the distant past), equal dates by name, case-insensitively in the user's locale.
bool worldDescriptorPrecedes(const MinecraftWorldDescriptor& a, const MinecraftWorldDescriptor& b);
// The order of the worlds of one folder: by name as a file manager orders names ("World 2"
// before "World 10").
bool worldDescriptorPrecedesInFolder(const MinecraftWorldDescriptor& a,
                                     const MinecraftWorldDescriptor& b);

// The player of a world.
struct MinecraftPlayerSnapshot {
  std::string dimensionID;
  double x = 0;
  double y = 0;
  double z = 0;
  double yaw = 0;
  double pitch = 0;

  bool operator==(const MinecraftPlayerSnapshot&) const = default;
};

// Every position a reader accepts lies within this distance of the origin on each axis.
inline constexpr double worldCoordinateLimit = 30'000'000;

// Whether the position is finite and within worldCoordinateLimit on every axis.
bool isValidWorldPosition(double x, double y, double z) noexcept;

// The block holding a position: each coordinate rounded toward negative infinity. A coordinate
// that is not finite counts as 0 and one beyond the 64-bit range is held at its end, so no input
// can make the conversion undefined; the readers never pass such positions.
V3i flooredBlockPosition(double x, double y, double z) noexcept;

// Chunk coordinates {x, z}: block coordinates shifted right arithmetically by 4.
struct MinecraftWorldChunkKey {
  std::int64_t x = 0;
  std::int64_t z = 0;

  bool operator==(const MinecraftWorldChunkKey&) const = default;
  static MinecraftWorldChunkKey ofBlock(std::int64_t blockX, std::int64_t blockZ) noexcept {
    return {blockX >> 4, blockZ >> 4};
  }
};

class JournaledCopyFolder;

// A fresh folder inside the system's temporary folder, removed with everything in it when the
// object goes away (a failure to remove is ignored). It is entered in the journal of unfinished
// copies while it exists, so that one a killed run left is removed later.
class BedrockPreviewDirectory {
 public:
  // Makes the folder, named by a new random UUID in upper case; throws PosixError when it cannot,
  // and the journal's failures.
  static std::shared_ptr<BedrockPreviewDirectory> makeTemporaryWorkDirectory();
  ~BedrockPreviewDirectory();
  BedrockPreviewDirectory(const BedrockPreviewDirectory&) = delete;
  BedrockPreviewDirectory& operator=(const BedrockPreviewDirectory&) = delete;

  const std::filesystem::path& url() const noexcept;

 private:
  explicit BedrockPreviewDirectory(std::unique_ptr<JournaledCopyFolder> folder);
  std::unique_ptr<JournaledCopyFolder> folder_;
};

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::MinecraftWorldChunkKey> {
  std::size_t operator()(const Tessaria::MinecraftWorldChunkKey& key) const noexcept {
    return static_cast<std::size_t>(
        Tessaria::mix64(static_cast<std::uint64_t>(key.x) * 0x9E3779B97F4A7C15ULL ^
                        static_cast<std::uint64_t>(key.z)));
  }
};
