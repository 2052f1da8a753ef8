// The state and the flow of the "Save as World Function" sheet, without widgets: the Java worlds
// offered (found automatically or in a folder the user chose), the choice of one, the safety
// question about a playable copy, the optional removal of earlier functions, the install on a
// background task and the lines that report it. The sheet renders this state after every change.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/block_grid.hpp"
#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/functions/function_installer.hpp"

namespace Tessaria {

class MinecraftJavaWorldStore;

class WorldFunctionInstallModel {
 public:
  struct Services {
    // The launcher folders the automatic scan searches, as text.
    std::function<std::vector<std::string>()> searchedRootPaths;
    // All Java worlds found, in the store's order; may throw.
    std::function<std::vector<MinecraftWorldDescriptor>()> discoverWorlds;
    // The worlds of a folder the user chose; the folder is remembered only when it holds some.
    // Throws when it cannot be remembered.
    std::function<std::vector<MinecraftWorldDescriptor>(const std::filesystem::path&)> chooseFolder;
    // The install itself; runs on a background task.
    std::function<MinecraftFunctionInstaller::InstallResult(
        const BlockGrid&, const std::string& title, const MinecraftWorldDescriptor&,
        bool deleteExisting, bool createCopy)>
        install;
    // Runs a function on the interface thread later.
    DetachedExecutor uiThread;
    // The runner of the scans and the install; required, outlives the model.
    TaskRunner* runner = nullptr;
    std::string languageCode = "en";

    // The store's calls and the installer through `safety`.
    static Services standard(MinecraftJavaWorldStore& store,
                             MinecraftFunctionInstaller::WorldEditSafety safety, TaskRunner& runner,
                             DetachedExecutor uiThread, std::string languageCode);
  };

  WorldFunctionInstallModel(std::string modelTitle, std::shared_ptr<const BlockGrid> grid,
                            Services services);
  ~WorldFunctionInstallModel();
  WorldFunctionInstallModel(const WorldFunctionInstallModel&) = delete;
  WorldFunctionInstallModel& operator=(const WorldFunctionInstallModel&) = delete;

  // Called after every change of the state below.
  std::function<void()> changed;

  // The sheet came on screen: scans when the list is empty.
  void appeared();
  void scanWorlds();
  // The folder picker's answer: a folder, or none when it was cancelled.
  void importWorldsFolder(const std::optional<std::filesystem::path>& folder);
  void select(const std::string& worldID);
  void setDeleteExistingFunctions(bool on);
  // Opens the safety question for the selected world.
  void beginSave();
  // The safety question's answers: install with or without a copy, or cancel.
  void answerSafety(std::optional<bool> createCopy);
  void install(const MinecraftWorldDescriptor& world, bool createCopy);

  const std::string& modelTitle() const { return modelTitle_; }
  const std::vector<MinecraftWorldDescriptor>& worlds() const { return worlds_; }
  const std::string& selectedWorldID() const { return selectedWorldID_; }
  const std::vector<std::string>& scannedRoots() const { return scannedRoots_; }
  bool deleteExistingFunctions() const { return deleteExistingFunctions_; }
  const std::optional<MinecraftWorldDescriptor>& backupCandidate() const { return backupCandidate_; }
  bool isScanning() const { return isScanning_; }
  bool isInstalling() const { return isInstalling_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  const std::optional<std::string>& successMessage() const { return successMessage_; }
  // "/function tessaria:" + the title's function name.
  std::string commandText() const;
  bool canSave() const;
  const std::string& languageCode() const { return services_.languageCode; }

 private:
  void notify();

  std::string modelTitle_;
  std::shared_ptr<const BlockGrid> grid_;
  Services services_;
  std::vector<MinecraftWorldDescriptor> worlds_;
  std::string selectedWorldID_;
  std::vector<std::string> scannedRoots_;
  bool deleteExistingFunctions_ = false;
  std::optional<MinecraftWorldDescriptor> backupCandidate_;
  bool isScanning_ = false;
  bool isInstalling_ = false;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> successMessage_;
  // Cleared when the model goes, so late answers of background work are dropped.
  Lifetime lifetime_;
};

}  // namespace Tessaria
