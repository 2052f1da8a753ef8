// The "Save as World Function" sheet: a fixed-width column with a header, the world choice (or
// the scanning and empty states), the command the game runs, the option to remove earlier
// functions, the result lines, and a footer with the folder choice, Cancel and Save. Save asks
// whether a playable copy is made first. All state lives in WorldFunctionInstallModel.
#pragma once

#include <QDialog>
#include <QRect>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "library/views/library_view_parts.hpp"
#include "library/views/world_function_install_model.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Tessaria {
namespace UI {
struct UiColors;
}

// Where a question about the sheet stands (the top left of its frame): below the sheet where the
// screen has room, else above it, else below what it must leave in sight, else above that, else
// where it hides the least of that; inside `available` either way. Every rectangle is in screen
// coordinates: `sheet` is the sheet's frame as the window manager draws it, `keep` what the
// question must leave in sight, `box` the size of the question with its frame.
QPoint questionPosition(const QRect& sheet, const QRect& keep, QSize box, const QRect& available);

class WorldFunctionInstallSheet : public QDialog {
 public:
  WorldFunctionInstallSheet(std::string modelTitle, std::shared_ptr<const BlockGrid> grid,
                            WorldFunctionInstallModel::Services services,
                            QWidget* parent = nullptr);
  ~WorldFunctionInstallSheet() override;

  WorldFunctionInstallModel& model() { return *model_; }
  // A live switch of language: the sheet's texts again in `code`, the world chosen, the option
  // and an install under way kept.
  void setLanguage(std::string_view code);
  QPushButton* saveButton() const { return save_; }
  QPushButton* chooseFolderButton() const { return chooseFolder_; }
  QComboBox* worldPicker() const { return picker_; }
  QCheckBox* deleteCheck() const { return deleteExisting_; }
  QLabel* commandLabel() const { return command_; }
  // The game version under the command.
  QLabel* versionLabel() const { return version_; }
  // The safety question while it is shown, else null.
  QMessageBox* safetyQuestion() const { return safety_; }

  // Replaces the folder picker (tests answer it directly).
  std::function<void(std::function<void(std::optional<std::filesystem::path>)>)> chooseFolder;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  // A switch of scheme colours the sheet anew.
  void changeEvent(QEvent* event) override;

 private:
  // The sheet's parts, built once by the constructor in this order.
  void buildHeader(QVBoxLayout* outer);
  void buildStatusPage(QVBoxLayout* outer);
  void buildScanningBlock(QWidget* page, QVBoxLayout* column);
  void buildNoWorldsBlock(QWidget* page, QVBoxLayout* column);
  void buildWorldsBlock(QWidget* page, QVBoxLayout* column);
  void buildFooter(QVBoxLayout* outer);
  void render();
  void showSafetyQuestion();
  void placeSafetyQuestion();
  void buildStatus();
  // Runs `apply`, which colours a part of the sheet, and again on each switch of scheme.
  void styled(std::function<void(const UI::UiColors&, bool dark)> apply);

  std::unique_ptr<WorldFunctionInstallModel> model_;
  std::string code_;
  QWidget* closeButton_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* scanning_ = nullptr;
  QWidget* empty_ = nullptr;
  QToolButton* searchedToggle_ = nullptr;
  QLabel* searched_ = nullptr;
  QWidget* worldsGroup_ = nullptr;
  QComboBox* picker_ = nullptr;
  QLabel* command_ = nullptr;
  QLabel* version_ = nullptr;
  QCheckBox* deleteExisting_ = nullptr;
  QLabel* replaceWarning_ = nullptr;
  QLabel* success_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* chooseFolder_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  QWidget* saveSpinner_ = nullptr;
  QMessageBox* safety_ = nullptr;
  bool rendering_ = false;
  LibraryViews::WordedTexts texts_;
  std::vector<std::function<void(const UI::UiColors&, bool)>> styles_;
};

}  // namespace Tessaria
