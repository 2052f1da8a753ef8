// The screen that puts one saved model into a Minecraft world on this computer: the header with
// the model's title and Done, the selection panel (the world row, the status lines, the folder
// check, the messages), and the preview area (the 3D pane with its markers, the loading card or
// the empty state, the badge, the write card and the control panel). A thin layer over the
// placement view model: every decision about worlds, loading, placing and writing is the view
// model's; the screen shows its state and turns each control into one of its operations.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/block_grid.hpp"
#include "core/lifetime.hpp"
#include "worlds/bedrock/bedrock_world_probe.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/placement/placement_view_model.hpp"

class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;

namespace Tessaria {

class BlockCatalog;
class BlockTextureCache;
class UserDefaults;
class PlacementControls;
class PlacementScenePane;
class MovementKeyCapture;

namespace WorldViews {
class StatusLine;
class PreviewArea;
}  // namespace WorldViews

struct WorldPlacementScreenServices {
  // The view model's own services (post and schedule default to this screen's thread); its
  // runner runs the screen's own jobs as well.
  PlacementViewModel::Services viewModel;
  // A chosen folder's Java worlds, its access saved when it holds any; off the UI thread.
  std::function<std::vector<MinecraftWorldDescriptor>(const std::filesystem::path&)> chooseJavaFolder;
  // A chosen folder searched for Bedrock worlds; off the UI thread.
  std::function<MinecraftBedrockWorldFolderProbe::Result(const std::filesystem::path&)> scanBedrockFolder;
  // Asks the user for a folder; none when the choice was cancelled (default: the folder dialog).
  std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseFolder;
  // The run's block catalog; the screen draws with a copy of its own (none: plain colours).
  const BlockCatalog* catalog = nullptr;
  // Runs on the UI thread.
  DetachedExecutor uiThread;
  std::string languageCode = "en";
  // The screen's close action (Done and Escape).
  std::function<void()> close;
  // How long the line that a chosen folder's access was saved stays once its world shows.
  std::chrono::milliseconds folderSavedNewsTime{8000};

  // The program's Java and Bedrock stores and the run's user defaults (which outlive the
  // screen).
  static WorldPlacementScreenServices standard(MinecraftJavaWorldStore& javaStore,
                                               MinecraftBedrockWorldStore& bedrockStore, TaskRunner& runner,
                                               UserDefaults& defaults, DetachedExecutor uiThread,
                                               std::string languageCode);
};

class WorldPlacementScreen : public QWidget {
 public:
  // `modelTitle` is shown in the header and names the model in the undo records.
  WorldPlacementScreen(BlockGrid model, std::string modelTitle, WorldPlacementScreenServices services,
                       QWidget* parent = nullptr);
  // A shared model is the owner's grid itself (the saved model's detail keeps it), not a copy.
  WorldPlacementScreen(std::shared_ptr<const BlockGrid> model, std::string modelTitle,
                       WorldPlacementScreenServices services, QWidget* parent = nullptr);
  ~WorldPlacementScreen() override;

  PlacementViewModel& viewModel() { return *viewModel_; }
  // A live switch of language: the screen's texts and lines again in `code`, the loaded world,
  // the placement and the folder check's result kept.
  void setLanguage(std::string_view code);
  // Puts the placement back to its first state and scans the worlds again (the reload button and
  // the first appearance).
  void reloadWorlds();
  bool isScanningWorlds() const { return viewModel_->worldList().isScanning(); }
  bool isCheckingFolder() const { return isCheckingFolder_; }
  // The safety question while it is open.
  QMessageBox* confirmation() const { return confirmation_; }

  // For the tests.
  QComboBox* worldPicker() const { return picker_; }
  QPushButton* folderButton() const { return folderButton_; }
  QPushButton* reloadButton() const { return reloadButton_; }
  QPushButton* doneButton() const { return done_; }
  PlacementControls* controls() const { return controls_; }
  PlacementScenePane* scenePane() const { return pane_; }
  QWidget* selectionPanel() const { return selection_; }
  // The texts of the selection panel's visible lines, top to bottom.
  std::vector<QString> statusTexts() const;
  // The empty state's heading and hint while it shows.
  std::optional<QString> emptyStateText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // A theme change redraws the titles, buttons and status lines in the new palette's colours.
  void changeEvent(QEvent* event) override;

 private:
  void makeViewModel(std::shared_ptr<const BlockGrid> model, std::string modelTitle);
  QWidget* buildHeader();
  void buildSelectionPanel();
  void refresh();
  void refreshTexts();
  void refreshPicker();
  void refreshStatusLines();
  void refreshPreviewArea();
  void askSetInWorld();
  void chooseFolder();
  void checkChosenFolder(const std::filesystem::path& folder);
  void applyFolderProbeResult(std::vector<MinecraftWorldDescriptor> worlds);

  WorldPlacementScreenServices services_;
  std::string code_;
  std::string modelTitle_;
  std::unique_ptr<BlockTextureCache> catalog_;
  std::unique_ptr<PlacementViewModel> viewModel_;
  Lifetime lifetime_;
  bool didStart_ = false;
  bool isCheckingFolder_ = false;
  // The last folder check's result, worded in the language asked for (empty: none shown).
  std::function<std::string(std::string_view)> folderCheckMessage_;
  // The folder check's line says that the access was saved and waits for its world to show; each
  // new line (or none) counts one up.
  bool folderSavedNewsWaits_ = false;
  std::uint64_t folderMessageCount_ = 0;
  std::optional<std::string> confirmedWorldID_;

  QWidget* frame_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QPushButton* done_ = nullptr;
  QWidget* selection_ = nullptr;
  QLabel* worldLabel_ = nullptr;
  QComboBox* picker_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  QPushButton* reloadButton_ = nullptr;
  WorldViews::StatusLine* status_ = nullptr;
  WorldViews::StatusLine* folderChecking_ = nullptr;
  QLabel* folderMessage_ = nullptr;
  QLabel* error_ = nullptr;
  WorldViews::StatusLine* writeStatus_ = nullptr;
  WorldViews::StatusLine* unavailable_ = nullptr;
  WorldViews::StatusLine* validation_ = nullptr;
  WorldViews::PreviewArea* preview_ = nullptr;
  PlacementScenePane* pane_ = nullptr;
  PlacementControls* controls_ = nullptr;
  MovementKeyCapture* keys_ = nullptr;
  QMessageBox* confirmation_ = nullptr;
  bool refreshingPicker_ = false;
  // The world menu took the Escape key now being handled.
  bool menuTookEscape_ = false;
};

}  // namespace Tessaria
