// The two setup pages of the Convert road, on one shared frame: the back button, the title, the
// file card, the palette group (presets, chips, the note on an invalid palette, the custom-blocks
// button) or the inline block picker, and the start card. The scene-format page prepares its
// file (staging, copying or in place) and offers the model-folder choice for formats with side
// files; the OBJ page stages the OBJ with its side files. Start pushes the size step with the
// finished configuration. Preparation runs off the UI thread and applies only while the page
// shows the same request.
#pragma once

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "catalog/block_catalog.hpp"
#include "catalog/block_picker_rules.hpp"
#include "convert/convert_services.hpp"
#include "convert/model_preparation.hpp"
#include "convert/setup_palette.hpp"
#include "core/conversion_config.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Tessaria {
class AppLanguageStore;
}
namespace Tessaria::UI {
class InlineBlockPickerMultiPanel;
}

namespace Tessaria::Convert {

// What the Convert tab hands a setup page from its selection.
struct SetupInputs {
  std::string filename;
  bool extractedFromArchive = false;
  std::optional<std::filesystem::path> sourceURL;
  std::optional<std::int64_t> sourceFileSizeBytes;
  bool opensBlockPickerOnAppear = true;
  // Keeps the selection's files (an unpacked archive) on disk while the page lives.
  std::shared_ptr<const void> files;
};

class PaletteSection;

class SetupPageBase : public QWidget {
 public:
  ~SetupPageBase() override;

  SetupPalette& palette() { return palette_; }
  const SetupPalette& palette() const { return palette_; }
  const BlockCatalog& catalog() const { return catalog_; }
  QPushButton* startButton() const { return start_; }
  // The palette as the presets, chips and picker show and edit it.
  const BlockSelection& shownSelection() const { return shownSelection_; }
  UI::InlineBlockPickerMultiPanel* blockPicker() const { return picker_; }
  const std::optional<ConversionConfig>& pendingConfig() const { return pendingConfig_; }
  ModelPreparation& preparation() { return *preparation_; }
  const ModelPreparation& preparation() const { return *preparation_; }
  // Redraws every part from the page's state.
  void refresh();
  // The palette chosen on the page this one replaces (another language or scheme).
  void restorePalette(SetupPalette::Choice choice);

 protected:
  SetupPageBase(SetupInputs inputs, const ConvertViewServices& services,
                ModelPreparation::Work work, QWidget* parent);

  // The page's title, the content of its file card, whether Start is enabled, the Start action.
  virtual QString title() const = 0;
  virtual void fillFileCard(QVBoxLayout* card) = 0;
  virtual bool canStart() const = 0;
  virtual void start() = 0;
  // Pushes the size step with `config`.
  void handOver(ConversionConfig config);
  void openInitialPickerIfNeeded();
  QLabel* fileNameRow(const QString& name, QWidget* parent) const;

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  SetupInputs inputs_;
  ConvertViewServices services_;
  std::string languageCode_;

 private:
  void build();
  void selectionEdited();

  BlockCatalog catalog_;
  SetupPalette palette_;
  const AppLanguageStore& language_;
  BlockSelection shownSelection_;
  bool syncingSelection_ = false;
  std::unique_ptr<ModelPreparation> preparation_;
  std::optional<ConversionConfig> pendingConfig_;
  QLabel* title_ = nullptr;
  QWidget* fileCard_ = nullptr;
  QVBoxLayout* fileCardLayout_ = nullptr;
  QWidget* fileCardContent_ = nullptr;
  PaletteSection* paletteSection_ = nullptr;
  UI::InlineBlockPickerMultiPanel* picker_ = nullptr;
  QPushButton* start_ = nullptr;
  std::shared_ptr<SetupPageBase*> self_;
};

// The page of glb, gltf, fbx, fmx, the USD files, ply, off, amf, x3d, dae, 3mf, 3ds, blend, abc.
class SceneSetupView : public SetupPageBase {
 public:
  SceneSetupView(SetupInputs inputs, const ConvertViewServices& services,
                 QWidget* parent = nullptr);

  const std::shared_ptr<const ModelFolderAccess>& modelFolderAccess() const {
    return modelFolderAccess_;
  }
  bool modelFolderError() const { return modelFolderError_; }
  std::optional<std::filesystem::path> modelFolder() const;
  // The folder chooser's outcome (a folder, or none when it was cancelled).
  void chooseModelFolder(const std::optional<std::filesystem::path>& folder);

 protected:
  QString title() const override;
  void fillFileCard(QVBoxLayout* card) override;
  bool canStart() const override;
  void start() override;

 private:
  std::string formatExtension() const;
  bool offersModelFolder() const;

  std::shared_ptr<const ModelFolderAccess> modelFolderAccess_;
  bool modelFolderError_ = false;
};

class ObjSetupView : public SetupPageBase {
 public:
  // The edge a start hands on; the size step sets the size the user chooses.
  static constexpr std::int64_t recommendedMaxEdge = 96;

  ObjSetupView(SetupInputs inputs, const ConvertViewServices& services, QWidget* parent = nullptr);

 protected:
  QString title() const override;
  void fillFileCard(QVBoxLayout* card) override;
  bool canStart() const override;
  void start() override;
};

}  // namespace Tessaria::Convert
