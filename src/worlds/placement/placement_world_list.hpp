// The worlds the placement screen offers: the scan of the Java worlds, then the Bedrock worlds,
// on the task runner; the list it found and the folders it searched; and which world is chosen
// (the chosen one, else the last shown one, else the first). A plain object on its owner's
// thread: a scan's end goes to the owner, which loads the chosen world.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

class UserDefaults;

class PlacementWorldList {
 public:
  struct Services {
    // Runs a function on the owner's thread.
    DetachedExecutor post;
    // The pool the scan runs on; required, and it outlives the list.
    TaskRunner* runner = nullptr;
    std::string languageCode = "en";
    // Where the last shown world is remembered; none keeps no memory.
    UserDefaults* defaults = nullptr;
    // The folders searched for Java worlds, the Java worlds found there, and the Bedrock worlds
    // of the granted folders (none when no granted folder has a worlds folder). They run on the
    // task runner's pool.
    std::function<std::vector<std::string>()> javaSearchedRoots;
    std::function<std::vector<MinecraftWorldDescriptor>()> discoverJavaWorlds;
    std::function<std::optional<std::vector<MinecraftWorldDescriptor>>()> scanBedrockWorlds;
  };

  // How a scan ended. A failed Java scan lists no world and says why; a failed Bedrock scan
  // keeps the Java worlds and says why; a cancelled scan changes nothing.
  struct ScanEnd {
    // The world to show, chosen from the new list (none: the list is empty).
    std::optional<MinecraftWorldDescriptor> preferred;
    std::optional<std::string> javaError;
    std::optional<std::string> bedrockError;
    // The scan failed as a whole (not a cancellation).
    std::optional<std::string> error;
  };

  // The key of the last shown world's id.
  static constexpr std::string_view lastShownWorldKey = "tessaria.worldPreview.lastShownWorldID";

  explicit PlacementWorldList(Services services) : services_(std::move(services)) {}
  PlacementWorldList(const PlacementWorldList&) = delete;
  PlacementWorldList& operator=(const PlacementWorldList&) = delete;

  // Lists the Java worlds, then the Bedrock worlds; `finished` hears how it ended, on the
  // owner's thread, while the list lives. A new scan replaces a running one.
  void scan(std::function<void(ScanEnd)> finished);
  // Stops a running scan; its end is never reported.
  void stopScan();
  bool isScanning() const noexcept { return scanning_ != nullptr; }
  bool hasCompletedScan() const noexcept { return hasCompletedScan_; }
  const std::vector<std::string>& scannedRoots() const noexcept { return scannedRoots_; }

  const std::vector<MinecraftWorldDescriptor>& worlds() const noexcept { return worlds_; }
  void setWorlds(std::vector<MinecraftWorldDescriptor> worlds) { worlds_ = std::move(worlds); }
  // Lists `world` unless a world of its id is listed already.
  void add(const MinecraftWorldDescriptor& world);
  // The listed world of this id.
  std::optional<MinecraftWorldDescriptor> find(const std::string& id) const;

  const std::string& selectedWorldID() const noexcept { return selectedWorldID_; }
  void select(std::string id) { selectedWorldID_ = std::move(id); }
  // The world of `worlds` to show: the chosen one, else the last shown one, else the first.
  std::optional<MinecraftWorldDescriptor> preferredWorld(
      const std::vector<MinecraftWorldDescriptor>& worlds) const;
  // Remembers the world shown now for the next time the screen opens.
  void rememberShown(const MinecraftWorldDescriptor& world) const;

 private:
  Services services_;
  Lifetime lifetime_;
  std::shared_ptr<std::stop_source> scanning_;
  bool hasCompletedScan_ = false;
  std::vector<std::string> scannedRoots_;
  std::vector<MinecraftWorldDescriptor> worlds_;
  std::string selectedWorldID_;
};

}  // namespace Tessaria
