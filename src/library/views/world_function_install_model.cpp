/*
 * Keeps the state of the install sheet and moves it on in steps: a scan or a chosen folder fills
 * the world list, beginSave sets up the safety question, answerSafety turns its answer into an
 * install. The slow calls run through runDetached on copies of what they need, and their results
 * come back on the interface thread, where the fields are written. Each such answer carries a
 * lifetime token, so one that arrives after the model has gone is dropped. Changes end in notify,
 * which lets the owner redraw from the getters.
 */
#include "library/views/world_function_install_model.hpp"

#include <utility>

#include "localization/localizer.hpp"
#include "worlds/java/java_world_store.hpp"

namespace Tessaria {

namespace fs = std::filesystem;
using WorldList = std::vector<MinecraftWorldDescriptor>;

// The three store functions hold `store` by reference and `runner` is kept as a pointer, so both
// must outlive the model. Background jobs run copies of these functions, so the store must also
// outlive any job still running.
WorldFunctionInstallModel::Services WorldFunctionInstallModel::Services::standard(
    MinecraftJavaWorldStore& store, MinecraftFunctionInstaller::WorldEditSafety safety,
    TaskRunner& runner, DetachedExecutor uiThread, std::string languageCode) {
  Services services;
  services.searchedRootPaths = [&store] { return store.searchedRootPaths(); };
  services.discoverWorlds = [&store] { return store.discoverWorlds(); };
  services.chooseFolder = [&store](const fs::path& folder) { return store.chooseFolder(folder); };
  // The safety object is moved into the function itself, so an install does not depend on anything
  // the caller keeps.
  services.install = [safety = std::move(safety)](const BlockGrid& grid, const std::string& title,
                                                  const MinecraftWorldDescriptor& world,
                                                  bool deleteExisting, bool createCopy) {
    return MinecraftFunctionInstaller::install(grid, title, world, deleteExisting, createCopy,
                                               safety);
  };
  services.uiThread = std::move(uiThread);
  services.runner = &runner;
  services.languageCode = std::move(languageCode);
  return services;
}

WorldFunctionInstallModel::WorldFunctionInstallModel(std::string modelTitle,
                                                     std::shared_ptr<const BlockGrid> grid,
                                                     Services services)
    : modelTitle_(std::move(modelTitle)), grid_(std::move(grid)), services_(std::move(services)) {}

// Ends the lifetime before any field is destroyed. The answers of background work capture `this`
// and would otherwise write into a model that is gone.
WorldFunctionInstallModel::~WorldFunctionInstallModel() { lifetime_.end(); }

void WorldFunctionInstallModel::notify() {
  if (changed) changed();
}

// A list filled earlier, by a scan or a chosen folder, is kept when the sheet shows again.
void WorldFunctionInstallModel::appeared() {
  if (worlds_.empty()) scanWorlds();
}

// Sets the flag and clears both messages before the job starts, so the first redraw already shows
// the scanning state. The old worlds stay in the list until the answer comes.
void WorldFunctionInstallModel::scanWorlds() {
  isScanning_ = true;
  errorMessage_.reset();
  successMessage_.reset();
  notify();
  struct Scan {
    std::vector<std::string> roots;
    WorldList worlds;
    std::exception_ptr failure;
  };
  // Copied out so that the job never reaches through `this`, which may be gone while it runs.
  auto roots = services_.searchedRootPaths;
  auto discover = services_.discoverWorlds;
  LifetimeToken alive = lifetime_.token();
  runDetached(
      *services_.runner,
      [roots, discover] {
        Scan scan;
        scan.roots = roots();
        try {
          scan.worlds = discover();
        } catch (...) {
          // Carried as a value instead of thrown on, because a thrown error would lose the roots
          // read just before it.
          scan.failure = std::current_exception();
        }
        return scan;
      },
      std::stop_token{})
      .then(
          [this](DetachedOutcome<Scan> outcome) {
            isScanning_ = false;
            try {
              Scan scan = std::move(outcome).get();
              // Stored before the failure is raised again, so a failed search can still show where
              // it looked.
              scannedRoots_ = std::move(scan.roots);
              if (scan.failure) std::rethrow_exception(scan.failure);
              worlds_ = std::move(scan.worlds);
              // The first world found becomes the choice. With none the ID is empty, which keeps
              // canSave false.
              selectedWorldID_ = worlds_.empty() ? std::string() : worlds_.front().id;
            } catch (...) {
              worlds_.clear();
              selectedWorldID_.clear();
              errorMessage_ = localizedFailureText(std::current_exception(), services_.languageCode);
            }
            notify();
          },
          services_.uiThread, alive);
}

// Unlike a scan, a folder that holds no worlds or fails to load leaves the present list and choice
// alone. With three worlds listed and an empty folder chosen, the three stay and only the error
// line changes.
void WorldFunctionInstallModel::importWorldsFolder(const std::optional<fs::path>& folder) {
  if (!folder) return;
  auto choose = services_.chooseFolder;
  LifetimeToken alive = lifetime_.token();
  runDetached(
      *services_.runner, [choose, path = *folder] { return choose(path); }, std::stop_token{})
      .then(
          [this](DetachedOutcome<WorldList> outcome) {
            try {
              WorldList found = std::move(outcome).get();
              if (found.empty()) {
                errorMessage_ =
                    localizedString("minecraftFunction.noWorlds", {}, services_.languageCode);
              } else {
                worlds_ = std::move(found);
                selectedWorldID_ = worlds_.front().id;
                errorMessage_.reset();
              }
            } catch (...) {
              errorMessage_ = localizedFailureText(std::current_exception(), services_.languageCode);
            }
            notify();
          },
          services_.uiThread, alive);
}

void WorldFunctionInstallModel::select(const std::string& worldID) {
  selectedWorldID_ = worldID;
  notify();
}

void WorldFunctionInstallModel::setDeleteExistingFunctions(bool on) {
  deleteExistingFunctions_ = on;
  notify();
}

// Copies the chosen world, so the question keeps its subject even if the list is replaced
// meanwhile. An ID that matches no world leaves no candidate, and no question opens.
void WorldFunctionInstallModel::beginSave() {
  backupCandidate_.reset();
  for (const MinecraftWorldDescriptor& world : worlds_) {
    if (world.id == selectedWorldID_) {
      backupCandidate_ = world;
      break;
    }
  }
  notify();
}

void WorldFunctionInstallModel::answerSafety(std::optional<bool> createCopy) {
  // Taken out before anything notifies: the sheet asks whenever a candidate is set, so one left
  // here would bring the question straight back.
  std::optional<MinecraftWorldDescriptor> candidate = std::move(backupCandidate_);
  backupCandidate_.reset();
  if (candidate && createCopy) {
    install(*candidate, *createCopy);
  } else {
    notify();
  }
}

void WorldFunctionInstallModel::install(const MinecraftWorldDescriptor& world, bool createCopy) {
  // Drops the request when the choice has moved on since the question was asked, or when an
  // install is already running.
  if (world.id != selectedWorldID_ || isInstalling_) return;
  isInstalling_ = true;
  errorMessage_.reset();
  successMessage_.reset();
  const bool deleteExisting = deleteExistingFunctions_;
  notify();
  auto installer = services_.install;
  LifetimeToken alive = lifetime_.token();
  // The job holds its own share of the grid and copies of the title, world and options, so it can
  // finish even if the model goes first.
  runDetached(
      *services_.runner,
      [installer, grid = grid_, title = modelTitle_, world, deleteExisting, createCopy] {
        return installer(*grid, title, world, deleteExisting, createCopy);
      },
      std::stop_token{})
      .then(
          [this](DetachedOutcome<MinecraftFunctionInstaller::InstallResult> outcome) {
            isInstalling_ = false;
            try {
              const auto result = std::move(outcome).get();
              // The result names the world written to, which need not be one already listed. It is
              // added if new and then selected, so the picker shows where the functions went.
              const bool known =
                  std::any_of(worlds_.begin(), worlds_.end(),
                              [&](const auto& world) { return world.id == result.target.id; });
              if (!known) worlds_.push_back(result.target);
              selectedWorldID_ = result.target.id;
              successMessage_ = result.target.displayName + " · " +
                                localizedString("minecraftFunction.success",
                                                {result.functionName, result.writtenFileCount,
                                                 result.deletedFileCount},
                                                services_.languageCode);
            } catch (...) {
              errorMessage_ = localizedFailureText(std::current_exception(), services_.languageCode);
            }
            notify();
          },
          services_.uiThread, alive);
}

std::string WorldFunctionInstallModel::commandText() const {
  return "/function tessaria:" + MinecraftFunctionInstaller::functionName(modelTitle_);
}

bool WorldFunctionInstallModel::canSave() const {
  return !worlds_.empty() && !selectedWorldID_.empty() && !isScanning_ && !isInstalling_;
}

}  // namespace Tessaria
